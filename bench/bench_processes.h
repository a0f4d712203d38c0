// Child processes of the benchmarks that time whole runs: started in a directory with their
// output to a file and settings added to their environment, and reaped with what they cost
// (processor time of every thread, peak resident size) as the kernel accounts it.
#pragma once
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace bench {

// Starts argv in `dir`, its standard output and error to `out`, with the environment's
// `settings` added ("NAME=value"); the child's id, -1 when it could not start.
inline pid_t start(const std::vector<std::string>& argv, const std::filesystem::path& dir,
                   const std::filesystem::path& out, const std::vector<std::string>& settings) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    if (chdir(dir.c_str()) != 0) _exit(127);
    for (const std::string& s : settings) putenv(const_cast<char*>(s.c_str()));
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) _exit(127);
    dup2(fd, 1);
    dup2(fd, 2);
    close(fd);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

// What a child cost: its processor time (user and system, every thread), its peak resident
// size, and whether it ended with code 0.
struct Ended {
    double cpu = 0;
    double peak_mib = 0;
    bool ok = false;
};

inline Ended finish(pid_t pid) {
    Ended e;
    if (pid < 0) return e;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return e;
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); };
    e.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    e.peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;   // ru_maxrss is in KiB
    e.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return e;
}

}  // namespace bench
