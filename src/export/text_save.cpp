#include "export/text_save.h"

#include "article/article.h"
#include "platform/files.h"

#include <algorithm>

namespace pelda::exporter {

namespace {

constexpr size_t name_characters = 8;  // the DOS name before the extension

} // namespace

std::string text_save_name(const std::string& article_name)
{
    const size_t skip = !article_name.empty() && article_name[0] == '$' ? 1 : 0;
    // Article names come from the issue, so only their last component may
    // name the file: the save never writes outside the current directory.
    const std::string stem = platform::safe_file_name(article_name.substr(skip, name_characters));
    return stem.empty() ? std::string() : stem + ".txt";
}

bool text_save(const std::string& article_name, int article_length)
{
    const std::string name = text_save_name(article_name);
    if (name.empty())
        return false;
    const article::CellBuffer& buffer = article::state.cell_buffer;
    const int lines = std::min(article_length, buffer.capacity_rows());
    std::string text;
    text.reserve(static_cast<size_t>(std::max(lines, 0)) * (article::row_cells + 2));
    for (int row = 0; row < lines; ++row) {
        for (const article::Cell* cell = buffer.row(row); cell != buffer.row(row) + article::row_cells; ++cell)
            text.push_back(cell->character == 0 ? ' ' : static_cast<char>(cell->character));
        text += "\r\n";
    }
    // Created exclusively: an existing file, even one made meanwhile, is never replaced.
    return platform::write_file_atomically(name, text, true);
}

} // namespace pelda::exporter
