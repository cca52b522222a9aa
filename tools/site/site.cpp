// The whole archive: issues found and given their folders, the ones that
// changed published by worker processes side by side, then the site's own
// files, its index, and the check of every link.
//
// Each issue is published in a process of its own rather than a thread: the
// libraries keep the issue text, the article index, the cell buffer, the link
// table and the media table as process-wide records, as the reader does, and
// a failing issue may end its process (a picture that cannot be written
// ends the program). Processes keep the issues apart and let one issue fail
// without taking the others along.

#include "site/site.h"
#include "site/web_font.h"

#include "export/web_page.h"
#include "issue/issue.h"
#include "platform/files.h"
#include "platform/kamenicky.h"

#include <dirent.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

namespace pelda::site {

namespace {

// One issue file found among the inputs; run_site later sets `folder` through assign_folders and
// `skipped` when its pages need no rewrite.
struct IssueInput {
    std::string path; // absolute, symbolic links resolved
    std::string number;
    // Used only to start the largest issues first; 0 when the file has no stamp.
    int64_t size = 0;
    std::string folder;
    bool skipped = false;
};

std::string absolute_path(const std::string& path)
{
    char resolved[PATH_MAX];
    // An unresolvable path yields an empty string, which collect_inputs treats as unreadable.
    if (::realpath(path.c_str(), resolved) == nullptr)
        return {};
    return resolved;
}

bool is_directory(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool make_directory(const std::string& path)
{
    // Success also when the name already exists as a directory; an existing ordinary file of that
    // name fails.
    return ::mkdir(path.c_str(), 0755) == 0 || (errno == EEXIST && is_directory(path));
}

std::vector<std::string> directory_entries(const std::string& path)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    // Sorted so that folder scans and issue order do not depend on the order readdir returns.
    std::sort(names.begin(), names.end());
    return names;
}

std::string base_name(const std::string& path)
{
    // With no '/', rfind gives npos and npos + 1 wraps to 0, so the whole path is returned.
    return path.substr(path.rfind('/') + 1);
}

// The kind and number of an issue file, read as the reader reads them.
// A file that cannot be read is not looked at: the reader's detection
// would end the program.
std::optional<issue::IssueKind> look_at(const std::string& path, std::string& number)
{
    if (!platform::open_file(path, "rb"))
        return std::nullopt;
    const issue::IssueKind kind = issue::detect_issue(path.c_str());
    // The number is read right after this file's detection, since the next look_at call detects
    // another file.
    number = issue::state.issue_number;
    return kind;
}

// Returns false when any input could not be read, but keeps collecting the rest; run_site still
// publishes them and only its exit status reflects it.
bool collect_inputs(const SiteOptions& options, std::vector<IssueInput>& issues)
{
    bool ok = true;
    std::set<std::string> seen;
    auto add = [&](const std::string& path, bool must_be_issue) {
        const std::string absolute = absolute_path(path);
        std::string number;
        const std::optional<issue::IssueKind> kind = absolute.empty() ? std::nullopt : look_at(absolute, number);
        if (!kind) {
            std::fprintf(stderr, "pelda-site: cannot read %s\n", path.c_str());
            ok = false;
            return;
        }
        // Inside a folder a plain text file is passed over silently; a file named directly is
        // taken whatever its kind.
        if (must_be_issue && *kind == issue::IssueKind::PlainText)
            return;
        // Paths are resolved first, so one file reached twice, named directly and found in a
        // folder, or through a link, is published once.
        if (!seen.insert(absolute).second)
            return;
        IssueInput input;
        input.path = absolute;
        input.number = number;
        input.size = stamp_of(absolute) ? stamp_of(absolute)->size : 0;
        issues.push_back(std::move(input));
    };
    for (const std::string& input : options.inputs) {
        if (!is_directory(input)) {
            add(input, false);
            continue;
        }
        // In a folder, only the files that are issues: an archive keeps
        // other things beside them.
        for (const std::string& name : directory_entries(input)) {
            const std::string path = input + "/" + name;
            // Only ordinary files qualify, since stamp_of is nullopt for anything else; subfolders
            // are not searched.
            if (!is_directory(path) && stamp_of(path))
                add(path, true);
        }
    }
    // Numeric order puts "9" before "10"; issues without a number go last, a number with no
    // leading digits reads as 0, and equal numbers fall back to the path.
    std::stable_sort(issues.begin(), issues.end(), [](const IssueInput& a, const IssueInput& b) {
        const long na = a.number.empty() ? LONG_MAX : std::strtol(a.number.c_str(), nullptr, 10);
        const long nb = b.number.empty() ? LONG_MAX : std::strtol(b.number.c_str(), nullptr, 10);
        return na != nb ? na < nb : a.path < b.path;
    });
    return ok;
}

// A folder of the site is ours when our record in it names this issue, or
// names an issue file that is gone (the archive moved).
bool folder_belongs_to(const std::string& folder, const std::string& source)
{
    const std::optional<Manifest> m = read_manifest(folder);
    // The root's record has an empty source path and so never makes a folder count as an issue's.
    return m && !m->source_path.empty() && (m->source_path == source || !stamp_of(m->source_path));
}

bool folder_is_free(const std::string& folder)
{
    struct stat st {};
    // lstat, so a symbolic link is never free; a missing name is free, and any other lstat failure
    // is not.
    if (::lstat(folder.c_str(), &st) != 0)
        return errno == ENOENT;
    return S_ISDIR(st.st_mode) && directory_entries(folder).empty();
}

void assign_folders(const std::string& site, std::vector<IssueInput>& issues, const RootNames& root)
{
    // The root's names are used from the start so that no issue folder is named like a root file
    // or the record.
    std::set<std::string> used = {root.index, root.stylesheet, root.script, root.font_woff2, root.font_ttf,
                                  manifest_name};
    // Folders of earlier runs first, so that an issue keeps its address.
    std::map<std::string, std::string> earlier; // issue file -> folder
    // If two folders record the same issue file, emplace keeps the first in sorted order.
    for (const std::string& name : directory_entries(site))
        if (is_directory(site + "/" + name))
            if (const std::optional<Manifest> m = read_manifest(site + "/" + name); m && !m->source_path.empty())
                earlier.emplace(m->source_path, name);
    // Issues come in sorted order, so when two want the same earlier folder, the lower number
    // keeps it.
    for (IssueInput& issue : issues) {
        const auto found = earlier.find(issue.path);
        if (found != earlier.end() && !used.contains(found->second)) {
            issue.folder = found->second;
            used.insert(issue.folder);
        }
    }
    // A new folder is named after the file: "Pelda 5.dat" gives "pelda_5.dat", and if that folder
    // holds foreign files, "pelda_5.dat-2" is tried next.
    for (IssueInput& issue : issues) {
        if (!issue.folder.empty())
            continue;
        const std::string stem = file_stem(base_name(issue.path), "cislo");
        std::string name = stem;
        for (int n = 2; used.contains(name) || !(folder_is_free(site + "/" + name) ||
                                                 folder_belongs_to(site + "/" + name, issue.path));
             ++n)
            name = stem + "-" + std::to_string(n);
        issue.folder = name;
        used.insert(name);
    }
}

// Nothing about the issue or its pages changed since the run that wrote them.
bool unchanged(const IssueInput& issue, const std::string& folder, const RootNames& root)
{
    const std::optional<Manifest> m = read_manifest(folder);
    // Any missing or failed record, a new format, another source path or a changed size or time of
    // the issue file means publishing again.
    if (!m || !m->ok || m->format != site_format || m->source_path != issue.path || stamp_of(issue.path) != m->source)
        return false;
    // A page or picture touched or removed since it was written forces a rewrite.
    for (const auto& [name, stamp] : m->files)
        if (stamp_of(folder + "/" + name) != stamp)
            return false;
    // Pages link to root files by name, so if a root name changed this run (say to pelda-2.css),
    // the issue is written again to relink.
    const std::set<std::string> root_files = {root.index, root.stylesheet, root.script};
    return std::all_of(m->root_targets.begin(), m->root_targets.end(),
                       [&](const std::string& t) { return root_files.contains(t); });
}

int cores_available()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    // Without an affinity mask, the online processors are used, kept between 1 and 1024.
    return static_cast<int>(std::clamp(::sysconf(_SC_NPROCESSORS_ONLN), 1L, 1024L));
}

struct Worker {
    pid_t pid = -1;
    // -1 when memfd_create failed; the child then prints straight to the shared standard output.
    int output = -1; // what the worker printed, shown when it fails
    size_t issue = 0;
};

void print_output_of(const Worker& worker, const std::string& label)
{
    std::string text;
    char buffer[4096];
    ::lseek(worker.output, 0, SEEK_SET);
    ssize_t n;
    while ((n = ::read(worker.output, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    if (!text.empty())
        std::fprintf(stderr, "%s: %s%s", label.c_str(), text.c_str(), text.ends_with('\n') ? "" : "\n");
}

Worker start_worker(const IssueJob& job, size_t index)
{
    Worker worker;
    worker.issue = index;
    worker.output = ::memfd_create("pelda-site-output", MFD_CLOEXEC);
    // Flushing every stream before fork keeps buffered parent output from being printed a second
    // time by the child.
    std::fflush(nullptr);
    worker.pid = ::fork();
    if (worker.pid == 0) {
        if (worker.output >= 0)
            ::dup2(worker.output, STDOUT_FILENO);
        // The child flushes and leaves through _exit, which runs no atexit handlers or static
        // destructors inherited from the parent.
        const int status = publish_issue(job);
        std::fflush(nullptr);
        ::_exit(status);
    }
    return worker;
}

// Runs the jobs, at most `jobs` at a time, the largest issues first so that
// the last to finish are short. Returns the labels of the failed ones.
std::vector<std::string> run_workers(const std::vector<IssueJob>& work, const std::vector<int64_t>& sizes, int jobs)
{
    std::vector<size_t> order(work.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Sizes run in parallel with `work`; equal sizes keep the sorted issue order.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return sizes[a] > sizes[b]; });
    std::vector<Worker> running;
    std::vector<std::string> failed;
    size_t next = 0;
    while (next < order.size() || !running.empty()) {
        while (next < order.size() && static_cast<int>(running.size()) < jobs) {
            Worker worker = start_worker(work[order[next]], order[next]);
            ++next;
            // A failed fork counts as a failure of that issue and the next job is tried.
            if (worker.pid < 0) {
                failed.push_back(work[worker.issue].folder_name + ": cannot start a process");
                continue;
            }
            running.push_back(worker);
        }
        // When every start failed nothing is running, and the outer condition ends the loop once
        // all jobs are handed out.
        if (running.empty())
            continue;
        int status = 0;
        // Waits for any child; an interrupted wait is retried, any other error ends the loop.
        const pid_t done = ::waitpid(-1, &status, 0);
        if (done < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        const auto it = std::find_if(running.begin(), running.end(), [&](const Worker& w) { return w.pid == done; });
        // A child that is not one of ours is passed over.
        if (it == running.end())
            continue;
        const std::string& label = work[it->issue].folder_name;
        // Failure is a non-zero exit or a signal; only then is the worker's captured output shown.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            print_output_of(*it, label);
            failed.push_back(label + ": publishing failed (" +
                             (WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                                : "signal " + std::to_string(WTERMSIG(status))) +
                             ")");
        }
        if (it->output >= 0)
            ::close(it->output);
        running.erase(it);
    }
    return failed;
}

std::string bytes_of(std::span<const unsigned char> data)
{
    return std::string(reinterpret_cast<const char*>(data.data()), data.size());
}

std::string issue_label(const std::string& number)
{
    return number.empty() ? "Pelda" : "Pelda " + number;
}

std::string site_index(const std::vector<IssueInput>& issues, const std::string& site, const RootNames& root)
{
    using exporter::html_escape;
    const std::string title = "Pelda \xE2\x80\x93 archiv \xC4\x8D\xC3\xADsel";
    std::string html = exporter::web_page_start(title, root.stylesheet, root.script) +
                       "<nav class=\"bar page\" aria-label=\"Navigace\"> Pelda \xE2\x94\x82 archiv "
                       "\xC4\x8D\xC3\xADsel</nav>\n"
                       "<main class=\"page\">\n<h1 class=\"sr\">" + html_escape(title) + "</h1>\n"
                       "<ul class=\"issues\">\n";
    for (const IssueInput& issue : issues) {
        // A folder without a record is still listed, with the detected number and no link or
        // picture.
        const Manifest m = read_manifest(site + "/" + issue.folder).value_or(Manifest{});
        const std::string folder = html_escape(issue.folder) + "/";
        std::string label = issue_label(m.number.empty() ? issue.number : m.number);
        if (!m.title.empty())
            label += ": " + m.title;
        html += "<li>";
        // The entry is shown as a link only when the record names a page to open first.
        if (!m.entry.empty())
            html += "<a href=\"" + folder + html_escape(m.entry) + "\">";
        html += "<span class=\"label\"> " + html_escape(label) + "</span>";
        if (!m.picture.empty())
            html += "<img src=\"" + folder + html_escape(m.picture) + "\" width=\"" +
                    std::to_string(m.picture_size.first) + "\" height=\"" + std::to_string(m.picture_size.second) +
                    "\" loading=\"lazy\" alt=\"Tituln\xC3\xAD obrazovka \xC4\x8D\xC3\xADsla\">";
        if (!m.entry.empty())
            html += "</a>";
        html += "</li>\n";
    }
    html += "</ul>\n</main>\n</body>\n</html>\n";
    return html;
}

// The links of the site's own index, and every link of the issue pages
// that leads to the site's root.
std::vector<std::string> check_root(const std::string& site, const std::string& index_html,
                                    const std::vector<IssueInput>& issues, const RootNames& root)
{
    std::vector<std::string> dead;
    for (const std::string& target : page_targets(index_html)) {
        const std::optional<std::string> path = local_target(target);
        // A local link of the index is dead when absolute, when it contains "..", or when no
        // ordinary file of that name is in the site folder; targets leaving the site are not
        // checked.
        if (path && (path->starts_with("/") || path->find("..") != std::string::npos || !stamp_of(site + "/" + *path)))
            dead.push_back(root.index + ": dead link " + target);
    }
    for (const IssueInput& issue : issues) {
        const std::optional<Manifest> m = read_manifest(site + "/" + issue.folder);
        if (!m)
            continue;
        // Checked here because the workers record root targets before the index exists.
        for (const std::string& target : m->root_targets)
            if (!stamp_of(site + "/" + target))
                dead.push_back(issue.folder + "/: dead link ../" + target);
    }
    return dead;
}

} // namespace

int run_site(const SiteOptions& options)
{
    std::error_code error;
    // The error is ignored; make_directory below decides whether the folder is usable.
    std::filesystem::create_directories(options.site, error);
    if (!make_directory(options.site)) {
        std::fprintf(stderr, "pelda-site: cannot make the folder %s\n", options.site.c_str());
        return 2;
    }
    // Absolute, so workers and records name the same site however the path was given.
    const std::string site = absolute_path(options.site);
    std::vector<IssueInput> issues;
    const bool inputs_ok = collect_inputs(options, issues);
    if (issues.empty()) {
        std::fprintf(stderr, "pelda-site: no issue to publish\n");
        return 2;
    }

    // The site's own files, each under a name nobody else holds.
    const std::optional<Manifest> previous_root = read_manifest(site);
    // The previous root record tells which files beside the issue folders this tool wrote before.
    Ownership root_files(site, previous_root ? &*previous_root : nullptr);
    NamePlan root_plan(&root_files);
    // Reserved so that no root file is given the record's name.
    root_plan.reserve(manifest_name);
    RootNames root;
    // A root name held by someone else is replaced by a suffixed one, and every page links to that
    // name.
    root.index = root_plan.claim("index", ".html");
    root.stylesheet = root_plan.claim("pelda", ".css");
    root.script = root_plan.claim("pelda", ".js");
    root.font_woff2 = root_plan.claim("pelda", ".woff2");
    root.font_ttf = root_plan.claim("pelda", ".ttf");
    std::vector<std::string> problems;
    auto write_root = [&](const std::string& name, const std::string& bytes) {
        if (!root_files.write(name, bytes))
            problems.push_back(name + ": cannot be written");
    };
    write_root(root.font_woff2, bytes_of(web_font_woff2()));
    write_root(root.font_ttf, bytes_of(web_font_ttf()));
    // The stylesheet is made from the names the fonts were actually given.
    write_root(root.stylesheet, exporter::web_stylesheet(root.font_woff2, root.font_ttf));
    write_root(root.script, exporter::web_script());

    // Folders are assigned after the root names so they avoid them.
    assign_folders(site, issues, root);
    std::vector<IssueJob> work;
    std::vector<int64_t> sizes;
    for (IssueInput& issue : issues) {
        const std::string folder = site + "/" + issue.folder;
        if (!make_directory(folder)) {
            problems.push_back(issue.folder + ": cannot make the folder");
            continue;
        }
        // An issue whose pages still match its record is skipped unless the run is forced.
        issue.skipped = !options.force && unchanged(issue, folder, root);
        if (issue.skipped)
            continue;
        work.push_back(IssueJob{issue.path, site, issue.folder, root});
        // Kept parallel to `work`, so run_workers can order jobs by index.
        sizes.push_back(issue.size);
    }
    const int jobs = options.jobs > 0 ? options.jobs : cores_available();
    for (const std::string& failure : run_workers(work, sizes, jobs))
        problems.push_back(failure);

    for (const IssueInput& issue : issues) {
        // Each worker wrote its own record, so records are read again after all have finished.
        const std::optional<Manifest> m = read_manifest(site + "/" + issue.folder);
        std::printf(" %s -> %s/ %s\n", issue.path.c_str(), issue.folder.c_str(),
                    issue.skipped ? "(unchanged)" : m && m->ok ? "" : "(with problems)");
        if (m)
            problems.insert(problems.end(), m->problems.begin(), m->problems.end());
    }
    // The index is built last because it reads every issue's record for its label, entry and
    // picture.
    const std::string index_html = site_index(issues, site, root);
    write_root(root.index, index_html);
    for (const std::string& dead : check_root(site, index_html, issues, root))
        problems.push_back(dead);
    // Root files of the previous run not written this time are removed now that the index is
    // written.
    root_files.remove_stale();
    Manifest root_manifest;
    root_manifest.format = site_format;
    // The root record's ok covers every problem, including those of issues, but not unreadable
    // inputs.
    root_manifest.ok = problems.empty();
    root_manifest.files = root_files.written();
    write_manifest(site, root_manifest);

    for (const std::string& problem : problems)
        std::fprintf(stderr, "pelda-site: %s\n", problem.c_str());
    std::fflush(stdout);
    // Exit status 1 for any problem or unreadable input; status 2 was returned earlier when no
    // site folder or no issue was found.
    if (!problems.empty() || !inputs_ok)
        return 1;
    return 0;
}

} // namespace pelda::site
