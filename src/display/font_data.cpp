#include "display/font.h"

namespace pelda::display {

// Replaced by the generated built-in font.
const FontTable& builtin_font()
{
    static const FontTable table{};
    return table;
}

} // namespace pelda::display
