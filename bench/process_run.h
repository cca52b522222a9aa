#pragma once
// Running a whole program from a benchmark: started with posix_spawn (no
// shell in between, for ours or for the peer), in a given directory, with
// its standard output sent to a file, and timed by the wall clock and by the
// processor time the kernel charged to it.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

struct ProcessRun {
    std::vector<std::string> argv;
    std::string directory;
    std::string standard_output = "/dev/null";
    std::vector<std::string> environment;   // NAME=VALUE set on top of ours
    std::vector<std::string> unset;         // NAMEs removed from ours
};

struct Spawned {
    pid_t pid = -1;
    std::chrono::steady_clock::time_point started;
};

struct Finished {
    int status = -1;          // the exit code, or -1 when it did not exit normally
    double wall_ms = 0;       // from the spawn to the end
    double cpu_ms = 0;        // user and system time
};

inline std::vector<std::string> environment_for(const ProcessRun& run)
{
    std::vector<std::string> out;
    auto named = [](const std::string& entry, const std::string& name) {
        return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=';
    };
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        bool drop = false;
        for (const std::string& name : run.unset)
            drop = drop || named(entry, name);
        for (const std::string& set : run.environment)
            drop = drop || named(entry, set.substr(0, set.find('=')));
        if (!drop)
            out.push_back(entry);
    }
    out.insert(out.end(), run.environment.begin(), run.environment.end());
    return out;
}

inline Spawned spawn(const ProcessRun& run)
{
    std::vector<std::string> env = environment_for(run);
    std::vector<char*> argv_pointers, env_pointers;
    for (const std::string& a : run.argv)
        argv_pointers.push_back(const_cast<char*>(a.c_str()));
    argv_pointers.push_back(nullptr);
    for (const std::string& e : env)
        env_pointers.push_back(const_cast<char*>(e.c_str()));
    env_pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, run.standard_output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!run.directory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, run.directory.c_str());
    Spawned spawned;
    spawned.started = std::chrono::steady_clock::now();
    if (posix_spawn(&spawned.pid, argv_pointers[0], &actions, nullptr, argv_pointers.data(), env_pointers.data())
        != 0)
        spawned.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return spawned;
}

inline double ms_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

inline Finished wait_for(const Spawned& spawned)
{
    Finished finished;
    if (spawned.pid < 0)
        return finished;
    int status = 0;
    rusage usage{};
    if (wait4(spawned.pid, &status, 0, &usage) != spawned.pid)
        return finished;
    finished.wall_ms = ms_since(spawned.started);
    auto ms = [](timeval t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
    finished.cpu_ms = ms(usage.ru_utime) + ms(usage.ru_stime);
    finished.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return finished;
}

inline Finished run_to_end(const ProcessRun& run)
{
    return wait_for(spawn(run));
}

// A scratch directory, removed with what it holds when it goes.
class ScratchDirectory {
public:
    explicit ScratchDirectory(const char* stem)
    {
        const char* tmp = std::getenv("TMPDIR");
        path_ = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/pelda-bench-" + stem + "-XXXXXX";
        if (mkdtemp(path_.data()) == nullptr)
            path_.clear();
    }
    ~ScratchDirectory()
    {
        if (!path_.empty())
            run_to_end(ProcessRun{{"/bin/rm", "-rf", path_}, "", "/dev/null", {}, {}});
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

} // namespace bench
