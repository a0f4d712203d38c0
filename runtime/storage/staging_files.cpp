// Staging files and work directories that outlive their process: their names with the owner's
// process id, the list of this process's staging files, and the sweeps that remove what a
// process that is gone left behind.
#include "runtime/storage/staging_files.h"

#include <memory>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace qor::runtime {

namespace {

std::mutex g_lock;
std::set<std::string> g_open;          // staging files of this process not yet renamed or removed
std::set<std::string> g_removed;       // staging files an ending signal's clean-up removed
std::atomic<unsigned long> g_counter{0};

constexpr char kStagingEnd[] = ".qortmp";
// "qorwork_<pid>_XXXXXX": a name that can also name an entry (an output whose library is WORK
// is named after its directory). Directories of earlier releases, "qorwork-<pid>-XXXXXX", are
// still swept.
constexpr char kWorkPrefix[] = "qorwork_";
constexpr char kOldWorkPrefix[] = "qorwork-";

// The process id in "<digits>-<digits>.qortmp" at the end of a name, or -1 when the name has no such
// ending. A staging name is "<place>.<pid>-<n>.qortmp".
long staging_owner(const std::string& name) {
    const size_t end_length = sizeof kStagingEnd - 1;
    if (name.size() <= end_length || name.compare(name.size() - end_length, end_length, kStagingEnd) != 0)
        return -1;
    size_t at = name.size() - end_length;
    size_t digits_end = at;
    while (at > 0 && name[at - 1] >= '0' && name[at - 1] <= '9') --at;
    if (at == digits_end || at == 0 || name[at - 1] != '-') return -1;
    size_t pid_end = at - 1;
    size_t pid_start = pid_end;
    while (pid_start > 0 && name[pid_start - 1] >= '0' && name[pid_start - 1] <= '9') --pid_start;
    if (pid_start == pid_end || pid_start == 0 || name[pid_start - 1] != '.' || pid_end - pid_start > 9) return -1;
    return std::strtol(name.c_str() + pid_start, nullptr, 10);
}

// The process id of "qorwork_<pid>_XXXXXX" (or of an earlier release's "qorwork-<pid>-XXXXXX"),
// or -1.
long work_owner(const std::string& name) {
    const size_t prefix = sizeof kWorkPrefix - 1;
    char separator = 0;
    if (name.compare(0, prefix, kWorkPrefix) == 0) separator = '_';
    else if (name.compare(0, prefix, kOldWorkPrefix) == 0) separator = '-';
    else return -1;
    size_t at = prefix;
    while (at < name.size() && name[at] >= '0' && name[at] <= '9') ++at;
    if (at == prefix || at - prefix > 9 || at >= name.size() || name[at] != separator) return -1;
    return std::strtol(name.c_str() + prefix, nullptr, 10);
}

}  // namespace

int sync_placed_name(const std::string& place) {
    size_t slash = place.find_last_of('/');
    return sync_directory_names(slash == std::string::npos ? "." : slash == 0 ? "/" : place.substr(0, slash));
}

int sync_directory_names(const std::string& directory) {
    int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

bool process_alive(long pid) {
    if (pid <= 0) return true;   // not a process id: never treated as gone
    if (pid == static_cast<long>(::getpid())) return true;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

int staging_create(const std::string& place, std::string* name) {
    std::string candidate = place + "." + std::to_string(::getpid()) + "-" +
                            std::to_string(g_counter.fetch_add(1)) + kStagingEnd;
    // Its name is noted before the file is made: noting it may run out of memory, and then no
    // file and no descriptor may be left behind. Nothing after the open allocates.
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_open.insert(candidate);
    }
    const int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        const int error = errno;
        staging_release(candidate);
        errno = error;
        return -1;
    }
    *name = std::move(candidate);
    return fd;
}

void staging_release(const std::string& name) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_open.erase(name);
}

void remove_staging_files() {
    std::lock_guard<std::mutex> guard(g_lock);
    for (const std::string& name : g_open) ::unlink(name.c_str());
    g_removed.insert(g_open.begin(), g_open.end());
    g_open.clear();
}

bool staging_removed_at_signal(const std::string& name) {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_removed.count(name) != 0;
}

int sweep_stale_staging(const std::string& directory) {
    // Closed on every way out, a thrown allocation failure included.
    const std::unique_ptr<DIR, int (*)(DIR*)> dir_held(::opendir(directory.c_str()), &::closedir);
    DIR* dir = dir_held.get();
    if (dir == nullptr) return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        const long owner = staging_owner(name);
        if (owner < 0 || process_alive(owner)) continue;
        const std::string path = directory + "/" + name;
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) continue;
        if (::unlink(path.c_str()) == 0) ++removed;
    }
    return removed;
}

std::string work_directory_pattern(const std::string& temporary_root) {
    return temporary_root + "/" + kWorkPrefix + std::to_string(::getpid()) + "_XXXXXX";
}

int sweep_stale_work_directories(const std::string& temporary_root) {
    // Closed on every way out, a thrown allocation failure included.
    const std::unique_ptr<DIR, int (*)(DIR*)> dir_held(::opendir(temporary_root.c_str()), &::closedir);
    DIR* dir = dir_held.get();
    if (dir == nullptr) return 0;
    std::vector<std::string> gone;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        const long owner = work_owner(name);
        if (owner < 0 || process_alive(owner)) continue;
        const std::string path = temporary_root + "/" + name;
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) continue;
        gone.push_back(path);
    }
    int removed = 0;
    for (const std::string& path : gone) {
        std::error_code ignored;
        if (std::filesystem::remove_all(path, ignored) > 0) ++removed;
    }
    return removed;
}

}  // namespace qor::runtime
