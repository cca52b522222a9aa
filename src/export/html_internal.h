#pragma once
// What the conversion and the page writer share inside the converter.

#include <string>
#include <string_view>

namespace pelda::exporter {

// Shows a file name on line 1 of the panel buffer, where the conversion's
// notice stands, and lets the reader draw the panel.
void show_file_on_panel(const std::string& name);

// ASCII letters in lower case; the code page's own letters stay as they are.
std::string ascii_lower(std::string_view text);

} // namespace pelda::exporter
