#pragma once
// Sets up the issue text and the article engine the way start-up does, from
// a text written as lines.

#include "article/article.h"
#include "issue/issue.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace pelda::article::test {

inline std::string join_lines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// A fresh issue holding `text` as a plain text file, and a fresh engine with
// its 2000 rows allocated.
inline void load_text(const std::string& text)
{
    reset();
    issue::load_text(text);
    ASSERT_TRUE(allocate_cell_buffer());
}

// The article "$A" made of these lines (first line included) and "$END".
inline std::string article(const std::vector<std::string>& lines)
{
    std::vector<std::string> all{"$A"};
    all.insert(all.end(), lines.begin(), lines.end());
    all.push_back("$END");
    return join_lines(all);
}

inline std::string row_characters(int row)
{
    std::string s;
    const Cell* cells = state.cell_buffer.row(row);
    for (int c = 0; c < row_cells; ++c)
        s += static_cast<char>(cells[c].character);
    return s;
}

inline std::vector<uint8_t> row_attributes(int row)
{
    const Cell* cells = state.cell_buffer.row(row);
    std::vector<uint8_t> a;
    for (int c = 0; c < row_cells; ++c)
        a.push_back(cells[c].attribute);
    return a;
}

} // namespace pelda::article::test
