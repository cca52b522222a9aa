#pragma once
// The program's entry: the command line, the help text, the choice of the
// issue file and the start-up steps up to the article index, then a batch
// mode or the reader.

#include <string>
#include <vector>

namespace pelda::shell {

struct StartupState {
    std::string issue_name;      // the issue file; empty until given or chosen
    std::string module_argument; // module or playlist named on the command line
    std::string program_path;    // the first command-line word
};

extern StartupState startup;

// The reset of the whole program, for tests: the resets of config, viewers
// and export (and through them of every folder below), then start-up, the
// reader, the history and the HTML marks as at start.
void reset();

void print_help();

// Reads the command-line words (after the program name) into the options
// and the startup strings. An unknown option prints the help and ends.
void parse_command_line(const std::vector<std::string>& words);

// Lists the pelda.* issue candidates of the current directory and sets the
// issue name, asking on standard input when there are several.
void select_issue();

// Free memory, mouse, header, body, index and the batch modes.
void run_startup();

// The interactive start: music (unless -nomidas), the graphics library, the
// keyboard, the history and the display, then the reader until it ends.
[[noreturn]] void start_reader();

// The whole program; returns its exit code.
int run(int argc, char** argv);

} // namespace pelda::shell
