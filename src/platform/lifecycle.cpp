/*
 * Keeps a list of clean-up callbacks, each under an integer handle. run_cleanups runs them newest
 * first and empties the list. end_program then flushes the console and exits.
 */
#include "platform/lifecycle.h"

#include "platform/console.h"

#include <cstdlib>
#include <utility>
#include <vector>

namespace pelda::platform {

namespace {

struct Cleanup {
    int handle;
    std::function<void()> run;
};

struct LifecycleState {
    std::vector<Cleanup> cleanups;
    int next_handle = 1;
};

LifecycleState lifecycle;

} // namespace

int register_cleanup(std::function<void()> cleanup)
{
    // Handles start at 1 and only grow, so none is reused.
    int handle = lifecycle.next_handle++;
    lifecycle.cleanups.push_back({handle, std::move(cleanup)});
    return handle;
}

void unregister_cleanup(int handle)
{
    // An unknown or already removed handle changes nothing.
    std::erase_if(lifecycle.cleanups, [handle](const Cleanup& c) { return c.handle == handle; });
}

void run_cleanups()
{
    // A clean-up may itself end the program; take the list first so nothing runs twice.
    std::vector<Cleanup> pending = std::move(lifecycle.cleanups);
    // A clean-up registered while this pass runs lands in the fresh list and does not run now.
    lifecycle.cleanups.clear();
    for (auto it = pending.rbegin(); it != pending.rend(); ++it)
        it->run();
}

void end_program(int exit_code)
{
    run_cleanups();
    console_flush();
    std::exit(exit_code);
}

} // namespace pelda::platform
