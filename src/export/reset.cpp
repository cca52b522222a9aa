/*
 * Clears display state first, then drops every media entry and any HTML conversion.
 */
#include "export/media_export.h"

#include "display/display.h"
#include "export/html.h"

namespace pelda::exporter {

void reset()
{
    display::reset();
    media_table = MediaTable{};
    reset_html();
}

} // namespace pelda::exporter
