/*
 * Puts the shell and each subsystem it starts back into their start state, one reset call each.
 */
#include "shell/startup.h"

#include "config/config.h"
#include "export/media_export.h"
#include "shell/history.h"
#include "shell/html_marking.h"
#include "shell/reader.h"
#include "viewers/viewers.h"

namespace pelda::shell {

void reset()
{
    config::reset();
    viewers::reset();
    exporter::reset();
    // A fresh StartupState empties issue_name, so a later run() picks the issue again through
    // select_issue.
    startup = StartupState{};
    reset_reader();
    reset_history();
    reset_html_marks();
}

} // namespace pelda::shell
