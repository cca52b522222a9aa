/*
 * Shared setup for every test program, plus helpers for files, scratch directories, console
 * capture and running the built reader. A static initializer, run before main, adds three things:
 * a listener that marks when a test is running, an environment that switches to the headless
 * backend, and an atexit hook. Outside death-test children, that hook turns an exit during a test
 * into exit code 1. ScratchDir and CapturedConsole do their work in constructor and destructor.
 * run_pelda writes its script and input into the current directory, builds a shell line and passes
 * it to run_command, which reads it through a pipe.
 */
#include "support/test_support.h"

#include "backends/headless.h"
#include "platform/console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace pelda::test {

namespace fs = std::filesystem;

namespace {

// A test whose code ends the program (a failure path calling exit) would
// otherwise leave the test program with exit code 0, which reads as a pass.
// Death-test children are meant to exit and are left alone.
bool test_running = false;

class PrematureExitGuard : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { test_running = true; }
    void OnTestEnd(const ::testing::TestInfo&) override { test_running = false; }
};

void fail_premature_exit()
{
    // Death-test children run with this hook too; their exit is what EXPECT_EXIT checks, so it is
    // let through.
    if (test_running && !::testing::internal::InDeathTestChild()) {
        std::fputs("the program ended in the middle of a test\n", stderr);
        std::fflush(stdout);
        // Calling exit inside an atexit handler is undefined, so _exit ends the process at once
        // with code 1.
        _exit(1);
    }
}

// Every test program runs in-process on the headless backend.
class HeadlessBackend : public ::testing::Environment {
    void SetUp() override { backends::use_headless(); }
};

// Runs during static initialization; gtest takes ownership of the listener and the environment.
const bool guard_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new PrematureExitGuard);
    ::testing::AddGlobalTestEnvironment(new HeadlessBackend);
    std::atexit(fail_premature_exit);
    return true;
}();

} // namespace

ScratchDir::ScratchDir()
{
    previous_ = fs::current_path();
    std::string pattern = (fs::temp_directory_path() / "pelda-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so the string then holds the created directory's name.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    fs::current_path(path_);
}

ScratchDir::~ScratchDir()
{
    // Every step takes an error_code so the destructor does not throw; failures are ignored.
    std::error_code ec;
    fs::current_path(previous_, ec);
    // A test may have made files read-only; give them back before removing.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto& entry : fs::recursive_directory_iterator(path_, ec))
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

fs::path input_path(const std::string& name)
{
    return fs::path(PELDA_TEST_INPUTS) / name;
}

fs::path built_program(const std::string& name)
{
    // Tries the build directory, then tools/; if neither exists the first path is returned, so a
    // missing program fails only when run.
    for (const char* sub : {"", "tools/"}) {
        fs::path p = fs::path(PELDA_BINARY_DIR) / (std::string(sub) + name);
        if (fs::exists(p))
            return p;
    }
    return fs::path(PELDA_BINARY_DIR) / name;
}

CapturedConsole::CapturedConsole()
{
    platform::console_reset();
    platform::console_use_utf8(false);
    platform::console_capture(&text);
}

CapturedConsole::~CapturedConsole()
{
    platform::console_reset();
}

void console_to_stderr()
{
    platform::console_capture(nullptr);
    platform::console_set_stream(stderr);
    platform::console_use_utf8(false);
}

int run_pelda(const std::string& arguments, std::string* output, const std::string& script, const std::string& input)
{
    std::string command = "LC_ALL=C PELDA_VIDEO=headless ";
    if (!script.empty()) {
        // The script and input files have fixed names and overwrite earlier ones in the current
        // directory.
        write_file("pelda-script.txt", script);
        command += "PELDA_SCRIPT=pelda-script.txt ";
    }
    command += built_program("pelda").string() + " -nomidas " + arguments;
    if (!input.empty()) {
        write_file("pelda-input.txt", input);
        command += " <pelda-input.txt";
    } else {
        command += " </dev/null";
    }
    return run_command(command, output);
}

int run_command(const std::string& command, std::string* output, bool with_stderr)
{
    std::string line = command + (with_stderr ? " 2>&1" : "");
    std::FILE* pipe = popen(line.c_str(), "r");
    if (pipe == nullptr)
        return -1;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        if (output != nullptr)
            output->append(buffer, n);
    int status = pclose(pipe);
    // Returns -1 when popen fails or the command did not exit normally, for example on a signal;
    // output is appended to, not cleared.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace pelda::test
