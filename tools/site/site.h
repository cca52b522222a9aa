#pragma once
// pelda-site: an archive of issues published as web pages. One folder per
// issue, pages that look like the screen, an index of the issues with their
// title screens, and a record in each folder of the files the tool wrote, so
// that a later run skips what has not changed and never replaces a file
// that someone else put there.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace pelda::site {

// Bumped whenever the pages come out differently, so that older folders
// are written again.
constexpr int site_format = 1;

// The record of a folder's files: "pelda-site.txt" in the folder.
constexpr const char* manifest_name = "pelda-site.txt";

// The site's own files beside the issue folders.
struct RootNames {
    std::string index = "index.html";
    std::string stylesheet = "pelda.css";
    std::string script = "pelda.js";
    std::string font_woff2 = "pelda.woff2";
    std::string font_ttf = "pelda.ttf";
};

// --- Files we wrote ----------------------------------------------------------

struct FileStamp {
    int64_t size = -1;
    int64_t mtime_ns = -1;
    bool operator==(const FileStamp&) const = default;
};

// The size and modification time of a file; nullopt when it is not an
// ordinary file.
std::optional<FileStamp> stamp_of(const std::string& path);

struct Manifest {
    int format = 0;
    std::string source_path; // the issue file, absolute (empty for the site's root)
    FileStamp source;
    bool ok = false;         // the run that wrote it found nothing wrong
    std::string number;      // the issue number as its banner gives it
    std::string title;       // UTF-8: the contents article's title
    std::string entry;       // the page to open first
    std::string picture;     // the title screen picture, or empty
    std::pair<int, int> picture_size; // its width and height in pixels
    std::vector<std::pair<std::string, FileStamp>> files; // name in the folder, as written
    std::vector<std::string> root_targets; // site-root files the pages link to
    std::vector<std::string> problems;     // dead links and failures, one line each
};

// Reads `folder`/pelda-site.txt; nullopt when there is none or it is not ours.
std::optional<Manifest> read_manifest(const std::string& folder);
bool write_manifest(const std::string& folder, const Manifest& manifest);
// Adds one written file to the folder's record on disk right away, so that a
// run that dies half-way still knows the file as its own next time.
void note_written_file(const std::string& folder, const std::string& name, const FileStamp& stamp);

// Which files of a folder this tool may replace: those it recorded, still as
// it wrote them. Anything else that is there belongs to someone else.
class Ownership {
public:
    Ownership(std::string folder, const Manifest* previous);

    // The name is free: nothing is there, or what is there is ours.
    bool may_write(const std::string& name) const;
    // Writes a file of ours atomically (a new name is never put over a file
    // that appeared meanwhile) and records it; a file of ours that already
    // holds exactly these bytes is left untouched. False on failure.
    bool write(const std::string& name, const std::string& bytes);
    // Removes the files of the previous run that this run did not write,
    // where they are still as we left them.
    void remove_stale() const;

    // The files written (or found as they would be written), in order.
    std::vector<std::pair<std::string, FileStamp>> written() const;
    const std::string& folder() const { return folder_; }

private:
    void record(const std::string& name, const FileStamp& stamp);

    std::string folder_;
    std::unordered_map<std::string, FileStamp> previous_;
    std::unordered_map<std::string, FileStamp> written_;
    std::vector<std::string> written_order_;
};

// --- Names ---------------------------------------------------------------------

// A name from the issue (Kamenicky) as a file name stem: Czech letters
// without their accents, lower case, [a-z0-9._-] only, never starting
// with a dot; `fallback` when nothing is left.
std::string file_stem(const std::string& kamenicky, const std::string& fallback);

// Hands out file names within one folder: each at most once (letter case
// aside, for servers on case-insensitive disks), never one that belongs to
// someone else. A taken name gets "-2", "-3"... before its extension.
class NamePlan {
public:
    explicit NamePlan(const Ownership* ownership) : ownership_(ownership) {}
    std::string claim(const std::string& stem, const std::string& extension);
    void reserve(const std::string& name);

private:
    bool free(const std::string& name) const;
    const Ownership* ownership_;
    std::set<std::string> used_; // lower case
};

// --- Links ---------------------------------------------------------------------

// The values of every href and src attribute of a page we wrote, entities
// decoded.
std::vector<std::string> page_targets(const std::string& html);

// A target that stays on this site: no scheme, no fragment-only link.
// Returns the path part (query and fragment removed, %XX decoded), or
// nullopt for targets outside the site.
std::optional<std::string> local_target(const std::string& target);

// The links and pictures of a page in `folder` that lead nowhere. A target
// inside the folder must be a file there now; "../NAME" is a file of the
// site's root, added to `root_targets` for the check once the root is
// written; anything deeper or absolute is dead, since the site has no such
// places.
std::vector<std::string> dead_targets(const std::string& folder, const std::string& html,
                                      std::set<std::string>& root_targets);

// --- One issue -------------------------------------------------------------------

struct IssueJob {
    std::string source;       // the issue file, absolute
    std::string site;         // the site's folder, absolute
    std::string folder_name;  // the issue's folder inside it
    RootNames root;
};

// Publishes one issue into its folder and writes its record. Runs in a
// process of its own: the issue text, index and cell buffer are
// process-wide. Returns the exit status for the process.
int publish_issue(const IssueJob& job);

// --- The whole site --------------------------------------------------------------

struct SiteOptions {
    std::string site;                 // -o
    std::vector<std::string> inputs;  // issue files and folders of issues
    int jobs = 0;                     // -j; 0: the cores this process may use
    bool force = false;               // write every issue again
};

int run_site(const SiteOptions& options);

} // namespace pelda::site
