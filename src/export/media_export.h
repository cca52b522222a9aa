#pragma once
// The media scan and the -export mode: every picture, animation and binary
// attachment the issue text refers to, with its place and size in the issue
// file, and the writing of the issue's text and media to the current directory.

#include "platform/output_files.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pelda::exporter {

struct MediaEntry {
    std::string name; // output file name, lower case, as the text gives it
    int64_t offset;   // absolute position in the issue file
    int64_t size;     // derived from the next entry's offset after the scan
};

struct MediaTable {
    std::vector<MediaEntry> entries;
};

extern MediaTable media_table;

// The export folder's reset, for tests: display::reset(), then no media
// table and no HTML conversion under way.
void reset();

// Fills the media table from the issue text (empty for an issue without media).
void media_scan();

// Writes the issue text and every media entry, reporting one line per file.
void export_issue();

// The bytes of one media item as the issue file holds them. `complete` is
// false when the item lies outside the file or could not be read whole.
struct MediaBytes {
    std::string bytes;
    bool complete = false;
};
MediaBytes media_item_bytes(const MediaEntry& entry);

// Copies one media item out of the issue file under `wanted`, or under a
// free name when `wanted` holds another file (the export's rule: a ".gif"
// name gets the signature "GIF87a"). `complete` is false when the item lies
// outside the issue file or could not be read; what could be read is still
// written.
struct MediaCopy {
    platform::OutputResult output;
    bool complete = false;
};
MediaCopy copy_media_item(const MediaEntry& entry, const std::string& wanted);

} // namespace pelda::exporter
