/*
 * Keeps the global history array. Reset puts one fresh entry at slot 0, and push writes above the
 * top. The top entry is always read through a clamped index.
 */
#include "shell/history.h"

#include "display/display.h"

#include <algorithm>

namespace pelda::shell {

History history;

void reset_history(const std::string& first_article)
{
    history = History{};
    history.entries[0] = new_history_entry(first_article);
}

HistoryEntry new_history_entry(const std::string& article)
{
    HistoryEntry entry;
    entry.mouse_row = display::display_state.screen_lines / 2;
    entry.article = article;
    return entry;
}

HistoryEntry& history_top_entry()
{
    // Clamped so that a top below zero, left by going back past the first article, still names a
    // real entry.
    return history.entries[static_cast<size_t>(std::clamp(history.history_top, 0, history_capacity - 1))];
}

void push_history(const HistoryEntry& entry)
{
    // With the top at 39 the array is full: rotating drops slot 0, the top becomes 38, and the new
    // entry lands in slot 39.
    if (history.history_top >= history_capacity - 1) {
        std::rotate(history.entries.begin(), history.entries.begin() + 1, history.entries.end());
        history.history_top = history_capacity - 2;
    }
    history.entries[static_cast<size_t>(++history.history_top)] = entry;
}

} // namespace pelda::shell
