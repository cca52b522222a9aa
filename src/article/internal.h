#pragma once
// What the parts of the article engine share among themselves; not for
// other folders.

#include <string>

namespace pelda::article {

void grow_cell_buffer();
// Zeroes the rows from first_row to the end of the capacity.
void clear_rows_from(int first_row);

// Copies a NUL-terminated line into a name, cut to the room of the file
// format's 128-byte buffers.
void assign_cut(std::string& into, const char* line);

// The attachment articles. Each reads its lines from the text cursor, which
// stands just after the keyword line, and returns a render result.
int export_text_attachment();
int export_binary_attachment();

} // namespace pelda::article
