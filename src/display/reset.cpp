/*
 * Puts the article and every display module back to their start-up state, then reinstalls the
 * built-in font.
 */
#include "display/display.h"

#include "article/article.h"
#include "display/font.h"
#include "display/mouse_cell.h"
#include "display/panel.h"
#include "display/screen_driver.h"
#include "display/status_bar.h"

namespace pelda::display {

void reset()
{
    article::reset();
    display_state.reset();
    mouse_cell.reset();
    reset_screen_drivers();
    reset_panel();
    reset_panel_hooks();
    font_table() = builtin_font();
}

} // namespace pelda::display
