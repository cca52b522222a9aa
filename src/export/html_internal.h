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

// A text file of the DOS world: every line feed becomes CR LF.
std::string dos_lines(std::string_view text);

// Text between elements: what would read as markup becomes an entity.
std::string escaped_text(std::string_view text);
// A quoted attribute value also must not end at a quote inside it.
std::string escaped_attribute(std::string_view text);

// Kamenicky text as the page writes it (ISO-8859-2, box drawing as ASCII).
std::string translated(std::string_view kamenicky);

// A page up to its preformatted text, and the end after it (line feeds).
std::string page_start(std::string_view title_kamenicky);
constexpr const char* page_end = "</PRE></TD></TR></TABLE></CENTER>\n</BODY></HTML>\n";

} // namespace pelda::exporter
