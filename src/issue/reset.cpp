/*
 * Resets program state, then replaces the issue state with defaults.
 */
#include "issue/issue.h"

#include "program/program.h"

namespace pelda::issue {

void reset()
{
    program::reset();
    state = IssueState{};
}

} // namespace pelda::issue
