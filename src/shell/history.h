#pragma once
// The reader's history: one entry for every article on the way from the
// first one to the article being read, each with the view it was left in.

#include <array>
#include <cstdint>
#include <string>

namespace pelda::shell {

constexpr int history_capacity = 40;

struct HistoryEntry {
    int32_t mouse_column = 40;
    int32_t mouse_row = 15;       // half the screen lines
    int32_t position = 0;         // the screen driver's position
    int32_t start_row = 8;        // the hardware-scroll driver's start row
    int32_t selected_link = -1;
    std::string article;          // with its leading '$'
};

struct History {
    std::array<HistoryEntry, history_capacity> entries;
    int history_top = 0;  // the entry of the article being read; below 0 the reader ends
};

extern History history;

// One entry for `first_article` at the bottom, as at start-up.
void reset_history(const std::string& first_article = "$BEGIN");

// An entry as it is made for an article not yet read: the mouse in the
// middle of the screen, the article from its top, nothing selected.
HistoryEntry new_history_entry(const std::string& article);

// The entry of the article being read.
HistoryEntry& history_top_entry();

// Moves to a new entry above the top. The history keeps forty entries:
// from the fortieth, the oldest is dropped to make room.
void push_history(const HistoryEntry& entry);

} // namespace pelda::shell
