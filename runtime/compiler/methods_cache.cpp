// Reading and writing the entries of the persistent cache of compiled methods code.
#include "runtime/compiler/methods_cache.h"

#include "host/print.h"
#include "runtime/storage/private_directory.h"
#include "runtime/storage/replaced_files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qor::cmp {

namespace {

// The first bytes of every entry; the last byte is the layout of what follows.
constexpr char kMagic[8] = {'Q', 'O', 'R', 'M', 'C', 'O', 'D', 1};

// What precedes the payload, in this order: magic, key length (4 bytes), key, payload length
// (8 bytes), payload checksum (8 bytes), all in the machine's byte order (an entry from another
// kind of machine has another key anyway).
uint64_t checksum(const char* data, size_t n) {
    uint64_t h = 1469598103934665603ull;   // 64-bit FNV-1a
    for (size_t i = 0; i < n; ++i) {
        h ^= static_cast<unsigned char>(data[i]);
        h *= 1099511628211ull;
    }
    return h;
}

// Keys name files: only letters, digits, '-' and '_' are taken.
bool key_is_plain(const std::string& key) {
    if (key.empty() || key.size() > 200) return false;
    for (char c : key)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_'))
            return false;
    return true;
}

// mkdir -p, the directories private to the user.
bool make_directories(const std::string& path) {
    if (path.empty()) return false;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !make_directories(path.substr(0, slash))) return false;
    return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

bool write_all(int fd, const char* data, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, data, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        data += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// The entries this process has loaded or written (by path): the keys of its programs, which
// pruning leaves alone.
struct InUse {
    std::mutex lock;
    std::set<std::string> names;
    uint64_t written_since_pruned = 0;   // bytes written since the last pruning (or ever)
    bool pruned = false;
    std::set<std::string> refused_directories;   // warned of once
};
InUse& in_use() {
    static InUse* u = new InUse;   // never destroyed: entries may be loaded during the process's exit
    return *u;
}
void note_use(const std::string& directory, const std::string& key) {
    InUse& u = in_use();
    std::lock_guard<std::mutex> hold(u.lock);
    u.names.insert(cache_entry_path(directory, key));
}

// Loading an entry marks it used: its modification time is set to now, unless it was set within
// the last minute (a program's entries are loaded together).
void mark_used(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return;
    if (st.st_mtime + 60 >= std::time(nullptr)) return;
    (void)::futimens(fd, nullptr);
}

// The cache's directory opened (made first when `make`, private to the user), or -1: missing,
// or not the user's own (said once a process for each directory, as a warning; the run goes on
// without the cache).
int open_directory(const std::string& directory, bool make) {
    if (directory.empty() || (make && !make_directories(directory))) return -1;
    int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    // One that another user owns, or that others may write in, could hold code anyone put there,
    // which the process would run as its own.
    const char* why = qor::runtime::private_directory_refusal(fd);
    if (why == nullptr) return fd;
    ::close(fd);
    bool first = false;
    {
        InUse& u = in_use();
        std::lock_guard<std::mutex> hold(u.lock);
        first = u.refused_directories.insert(directory).second;
    }
    if (first) xpslog("WARNING: The methods cache %s is not used: %s.", directory.c_str(), why);
    return -1;
}

// A file of the directory open at `dir`, for reading, when it is one the user wrote: a regular file
// the user owns that no one else may write; else -1. It is never waited on (a FIFO is refused as it
// opens) and a link is not followed.
int open_own_file(int dir, const char* name, struct stat* st) {
    int fd = qor::runtime::open_regular_file_at(dir, name, O_RDONLY | O_NOFOLLOW, 0, nullptr, st);
    if (fd < 0) return -1;
    if (st->st_uid != ::geteuid() || (st->st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool read_exactly(int fd, char* to, size_t n) {
    while (n > 0) {
        ssize_t r = ::read(fd, to, n);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        to += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

// Whether the file of the directory open at `dir` is one of the cache's: the user's own, opening
// with the magic word (of any layout), so that pruning never removes a file the cache did not write.
bool is_cache_file(int dir, const char* name) {
    struct stat st {};
    int fd = open_own_file(dir, name, &st);
    if (fd < 0) return false;
    char magic[sizeof kMagic];
    const bool ours = read_exactly(fd, magic, sizeof magic) && std::memcmp(magic, kMagic, sizeof kMagic - 1) == 0;
    ::close(fd);
    return ours;
}

}  // namespace

namespace {

// prune_cache on the directory open at `dir` (which it closes).
void prune_directory(const std::string& directory, int dir, uint64_t limit) {
    DIR* d = ::fdopendir(dir);
    if (d == nullptr) {
        ::close(dir);
        return;
    }
    struct File {
        std::string name;
        uint64_t bytes;
        timespec used;
    };
    std::vector<File> files;
    uint64_t total = 0;
    const time_t hour_ago = std::time(nullptr) - 3600;
    std::set<std::string> current;
    {
        InUse& u = in_use();
        std::lock_guard<std::mutex> hold(u.lock);
        current = u.names;
    }
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        const size_t qmc = name.find(".qmc");
        if (qmc == std::string::npos || qmc == 0) continue;
        const bool temporary = name.compare(qmc, std::string::npos, ".qmc") != 0;
        if (temporary && name.compare(qmc, 9, ".qmc.tmp.") != 0) continue;
        struct stat st {};
        if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        if (!is_cache_file(dir, name.c_str())) continue;   // named like an entry, but not the cache's
        if (temporary && st.st_mtime < hour_ago) {   // its writer ended without renaming it
            (void)::unlinkat(dir, name.c_str(), 0);
            continue;
        }
        total += static_cast<uint64_t>(st.st_size);
        if (temporary || current.count(directory + "/" + name)) continue;   // being written, or one of this process's
        files.push_back({name, static_cast<uint64_t>(st.st_size), st.st_mtim});
    }
    std::sort(files.begin(), files.end(), [](const File& a, const File& b) {
        if (a.used.tv_sec != b.used.tv_sec) return a.used.tv_sec < b.used.tv_sec;
        if (a.used.tv_nsec != b.used.tv_nsec) return a.used.tv_nsec < b.used.tv_nsec;
        return a.name < b.name;
    });
    for (const File& f : files) {
        if (total <= limit) break;
        // another process may have removed it, or be reading it: a reader then loads the whole
        // entry it opened, and the next process compiles again
        if (::unlinkat(dir, f.name.c_str(), 0) == 0 || errno == ENOENT) total -= f.bytes;
    }
    ::closedir(d);
}

}  // namespace

void prune_cache(const std::string& directory, uint64_t limit) {
    const int dir = open_directory(directory, false);
    if (dir >= 0) prune_directory(directory, dir, limit);
}

std::string methods_cache_directory() {
    std::string directory;
    if (const char* set = std::getenv("QOR_METHODS_CACHE")) {
        if (*set == '\0' || std::strcmp(set, "off") == 0) return {};
        directory = set;
    } else if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/') {
        directory = std::string(xdg) + "/qor/methods";
    } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
        directory = std::string(home) + "/.cache/qor/methods";
    } else {
        return {};
    }
    // one that is there must be the user's own (one not made yet is made so by the first write)
    struct stat st {};
    if (::stat(directory.c_str(), &st) != 0) return directory;
    const int fd = open_directory(directory, false);
    if (fd < 0) return {};
    ::close(fd);
    return directory;
}

std::string cache_entry_path(const std::string& directory, const std::string& key) {
    return directory + "/" + key + ".qmc";
}

bool read_cache_entry(const std::string& directory, const std::string& key, std::string* payload) {
    if (directory.empty() || !key_is_plain(key)) return false;
    const int dir = open_directory(directory, false);
    if (dir < 0) return false;
    struct stat st {};
    const int fd = open_own_file(dir, (key + ".qmc").c_str(), &st);
    ::close(dir);
    if (fd < 0) return false;
    // no entry is larger than the whole cache: a larger file is not read at all
    if (st.st_size <= 0 || static_cast<uint64_t>(st.st_size) > kMethodsCacheLimit) {
        ::close(fd);
        return false;
    }
    mark_used(fd);
    std::string data(static_cast<size_t>(st.st_size), '\0');
    const bool read_whole = read_exactly(fd, data.data(), data.size());
    ::close(fd);
    if (!read_whole) return false;

    size_t at = 0;
    auto take = [&](void* to, size_t n) {
        if (data.size() - at < n) return false;
        std::memcpy(to, data.data() + at, n);
        at += n;
        return true;
    };
    char magic[sizeof kMagic];
    uint32_t key_length = 0;
    if (!take(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof kMagic) != 0) return false;
    if (!take(&key_length, sizeof key_length) || key_length != key.size()) return false;
    if (data.size() - at < key_length || data.compare(at, key_length, key) != 0) return false;   // a foreign entry
    at += key_length;
    uint64_t length = 0, sum = 0;
    if (!take(&length, sizeof length) || !take(&sum, sizeof sum)) return false;
    if (data.size() - at != length) return false;   // cut short, or with something after it
    if (checksum(data.data() + at, length) != sum) return false;
    payload->assign(data, at, length);
    note_use(directory, key);
    return true;
}

bool write_cache_entry(const std::string& directory, const std::string& key, const std::string& payload) {
    if (directory.empty() || !key_is_plain(key)) return false;
    const int dir = open_directory(directory, true);
    if (dir < 0) return false;
    std::string entry(kMagic, sizeof kMagic);
    uint32_t key_length = static_cast<uint32_t>(key.size());
    uint64_t length = payload.size(), sum = checksum(payload.data(), payload.size());
    entry.append(reinterpret_cast<const char*>(&key_length), sizeof key_length);
    entry += key;
    entry.append(reinterpret_cast<const char*>(&length), sizeof length);
    entry.append(reinterpret_cast<const char*>(&sum), sizeof sum);
    entry += payload;

    // a name no other writer uses, in the same directory so that the rename stays on one file system
    static std::atomic<unsigned long> written{0};
    const std::string name = key + ".qmc";
    const std::string temporary = name + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(++written);
    int fd = ::openat(dir, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        ::close(dir);
        return false;
    }
    bool ok = write_all(fd, entry.data(), entry.size());
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = ::renameat(dir, temporary.c_str(), dir, name.c_str()) == 0;
    if (!ok) {
        ::unlinkat(dir, temporary.c_str(), 0);
        ::close(dir);
        return false;
    }
    // the cache is kept to its size: pruned after the process's first write, and again after each
    // eighth of the limit it writes (a directory of thousands of entries takes milliseconds to list)
    bool prune = false;
    {
        InUse& u = in_use();
        std::lock_guard<std::mutex> hold(u.lock);
        u.names.insert(cache_entry_path(directory, key));
        u.written_since_pruned += entry.size();
        if (!u.pruned || u.written_since_pruned >= kMethodsCacheLimit / 8) {
            prune = true;
            u.pruned = true;
            u.written_since_pruned = 0;
        }
    }
    if (prune) prune_directory(directory, dir, kMethodsCacheLimit);
    else ::close(dir);
    return true;
}

}  // namespace qor::cmp
