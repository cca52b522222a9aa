#pragma once
// The files a run writes on its own account into the current directory: the
// export's text and media, HTML pages and their pictures. A file that was
// there before the run is never replaced or truncated: a name
// that holds another file gets the next name the caller offers, and when
// every name is taken the file is not written. A file this run wrote may be
// written again for the same purpose (an article converted twice gets its
// page again), and a file that already holds exactly the bytes is left as it
// is and counts as written, so running a conversion again changes nothing.
//
// A file appears under its name only once it is complete: it is written to
// a temporary, which then takes the name by link() (refused when the name
// exists) or, for the run's own file, by rename(). Outputs are not flushed
// one by one (they can be made again); sync_current_directory at the end of
// a batch run makes their names durable.

#include <string>
#include <string_view>
#include <vector>

namespace pelda::platform {

enum class OutputStatus {
    Written,   // the bytes are in the named file now
    Unchanged, // a file holding exactly these bytes was there already
    Taken,     // every name offered holds another file; nothing was written
    Failed,    // writing failed (system_error says why); nothing was written
};

struct OutputResult {
    OutputStatus status = OutputStatus::Failed;
    std::string name; // where the bytes are (Written, Unchanged)
    int system_error = 0;
    bool ok() const { return status == OutputStatus::Written || status == OutputStatus::Unchanged; }
};

struct OutputRequest {
    std::vector<std::string> names; // in order of preference
    std::string purpose;            // what the file stands for ("page:$BEGIN")
};

// `wanted`, then the names it falls back on when that is taken: the name
// with a '0' six places from its end (for names of six characters and more,
// the old converter's rule), then "stem-1.ext" to "stem-99.ext".
std::vector<std::string> free_name_candidates(const std::string& wanted);

OutputResult write_output(const OutputRequest& request, std::string_view bytes);

// A file being written for an output, not yet under any name of the
// directory: an unnamed file (O_TMPFILE) where the file system has them, so
// that a run killed meanwhile leaves nothing behind, else a temporary beside
// the first name (NAME.tmp-PID-XXXXXX, which a later start removes).
struct OutputTemporary {
    int fd = -1;          // open for reading and writing; -1 when none could be made
    std::string path;     // where a writer that opens files by name may open it
    bool unnamed = false;
};

// For a writer that must fill a file by its name (the GIF writer). Then
// place_output gives it a name of the request; the temporary is gone
// afterwards, whatever the result.
OutputTemporary create_output_temporary(const OutputRequest& request);
OutputResult place_output(const OutputRequest& request, OutputTemporary& temporary);

// The console line for an output that did not go under `wanted`: the name it
// went to instead, or that it was not written because the name is taken.
// Nothing for a file written where it was wanted, nor for a failure, which
// each caller reports in its own words.
void report_output(const std::string& wanted, const OutputResult& result);

// Set once an output was taken or failed, or a caller marked the run, so a
// batch run can end with a status that says it is incomplete.
bool outputs_incomplete();
void mark_outputs_incomplete();

// Makes the names of the run's outputs durable in one step at the end (the
// outputs themselves are not flushed one by one: they can be made again).
void sync_current_directory();

// Forgets the files this run wrote (for tests).
void reset_outputs();

} // namespace pelda::platform
