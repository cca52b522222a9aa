/*
 * Keeps one writable font, copied from the built-in font on first use.
 */
#include "display/font.h"

namespace pelda::display {

FontTable& font_table()
{
    static FontTable current = builtin_font();
    return current;
}

} // namespace pelda::display
