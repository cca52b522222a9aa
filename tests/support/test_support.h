#pragma once
// Helpers shared by every test program.

#include <filesystem>
#include <string>

namespace pelda::test {

// A fresh empty directory that becomes the current directory for the life of
// the object; the old current directory comes back and the folder is removed.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& bytes);

// Path of a fixture under tests/<folder>/inputs.
std::filesystem::path input_path(const std::string& name);

// A program built beside the tests (tools, the reader), by target name.
std::filesystem::path built_program(const std::string& name);

// Console output collected as raw Kamenicky bytes while the object lives;
// the console goes back to its defaults afterwards.
class CapturedConsole {
public:
    CapturedConsole();
    ~CapturedConsole();
    CapturedConsole(const CapturedConsole&) = delete;
    CapturedConsole& operator=(const CapturedConsole&) = delete;
    std::string text;
};

// Sends console output to standard error, untranslated, so that death tests
// can match the messages printed on the way out.
void console_to_stderr();

// Runs the reader program in the current directory: headless, raw console
// bytes (LC_ALL=C), no music (-nomidas, so no pelda.cfg is written beside the
// program). With a script the headless backend plays it; with input, that is
// standard input (otherwise it is empty). Returns the exit status.
int run_pelda(const std::string& arguments, std::string* output, const std::string& script = "",
              const std::string& input = "");

// Runs a shell command line; returns its exit status and collects its
// standard output (and standard error when `with_stderr`).
int run_command(const std::string& command, std::string* output = nullptr, bool with_stderr = false);

} // namespace pelda::test
