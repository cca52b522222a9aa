#pragma once
// The text save (Alt+E, the menu's "Export"): the article on screen written
// as a plain text file in the program's code page.

#include <string>

namespace pelda::exporter {

// The file the text save writes for an article name ('$' included): the
// first eight characters of the name after its '$', then ".txt", reduced
// to its last path component; empty when nothing is left of it.
std::string text_save_name(const std::string& article_name);

// Writes `article_length` lines of the cell buffer (80 characters each,
// character 0 as a space, CR LF after each) to text_save_name, unless a
// file of that name exists already. Shows nothing; true when it wrote.
bool text_save(const std::string& article_name, int article_length);

} // namespace pelda::exporter
