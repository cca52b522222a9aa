/*
 * Brings the emulated PC back to power-on by calling each part's reset in turn, then forgets the
 * run's outputs and restores the default window settings.
 */
#include "platform/platform.h"

#include "platform/graphics.h"
#include "platform/internal.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/output_files.h"
#include "platform/retrace_timer.h"
#include "platform/vga.h"
#include "platform/window_settings.h"

namespace pelda::platform {

void reset()
{
    timer_reset();
    keyboard_reset();
    mouse_reset();
    graphics_reset();
    // vga_reset keeps a BIOS font given earlier, so it carries over into the next test.
    vga_reset();
    reset_retrace_pump();
    reset_outputs();
    window_settings.reset();
}

} // namespace pelda::platform
