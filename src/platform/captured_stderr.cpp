/*
 * Sends standard error into an unnamed scratch file while a CapturedStandardError lives, and puts
 * the earlier stream back when it is destroyed. last_line reads everything written so far and
 * returns the last non-blank line, with trailing blanks removed.
 */
#include "platform/captured_stderr.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace pelda::platform {

namespace {

// An unnamed scratch file: nothing is left on disk whatever happens.
int open_scratch()
{
    const char* tmp = std::getenv("TMPDIR");
    // Only an absolute TMPDIR is used; an empty or relative one falls back to /tmp.
    std::string pattern = (tmp != nullptr && tmp[0] == '/' ? std::string(tmp) : std::string("/tmp")) +
                          "/pelda-stderr-XXXXXX";
    int fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0)
        unlink(pattern.c_str());
    return fd;
}

} // namespace

CapturedStandardError::CapturedStandardError()
{
    // Flushing first sends output already buffered to the old destination, not into the capture.
    std::fflush(stderr);
    scratch_ = open_scratch();
    if (scratch_ < 0)
        return;
    saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (saved_ < 0 || dup2(scratch_, STDERR_FILENO) < 0) {
        if (saved_ >= 0)
            close(saved_);
        saved_ = -1;
    }
}

CapturedStandardError::~CapturedStandardError()
{
    std::fflush(stderr);
    if (saved_ >= 0) {
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }
    if (scratch_ >= 0)
        close(scratch_);
}

std::string CapturedStandardError::last_line() const
{
    std::fflush(stderr);
    if (scratch_ < 0)
        return {};
    std::string text;
    char buffer[4096];
    ssize_t n;
    off_t at = 0;
    // pread reads from fixed offsets, leaving the file position that standard error writes at
    // untouched.
    while ((n = pread(scratch_, buffer, sizeof buffer, at)) > 0) {
        text.append(buffer, static_cast<size_t>(n));
        at += n;
    }
    // Example: "a\nb\n\n" gives end 2 and newline 1, so start 2 and the result "b".
    size_t end = text.find_last_not_of(" \r\n\t");
    if (end == std::string::npos)
        return {};
    size_t newline = text.find_last_of('\n', end);
    size_t start = newline == std::string::npos ? 0 : newline + 1;
    return text.substr(start, end + 1 - start);
}

} // namespace pelda::platform
