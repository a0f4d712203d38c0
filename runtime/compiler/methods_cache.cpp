// Reading and writing the entries of the persistent cache of compiled methods code.
#include "runtime/compiler/methods_cache.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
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

}  // namespace

void prune_cache(const std::string& directory, uint64_t limit) {
    if (directory.empty()) return;
    DIR* d = ::opendir(directory.c_str());
    if (d == nullptr) return;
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
        if (::fstatat(::dirfd(d), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        if (temporary && st.st_mtime < hour_ago) {   // its writer ended without renaming it
            (void)::unlinkat(::dirfd(d), name.c_str(), 0);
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
        if (::unlinkat(::dirfd(d), f.name.c_str(), 0) == 0 || errno == ENOENT) total -= f.bytes;
    }
    ::closedir(d);
}

std::string methods_cache_directory() {
    if (const char* set = std::getenv("QOR_METHODS_CACHE")) {
        if (*set == '\0' || std::strcmp(set, "off") == 0) return {};
        return set;
    }
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/') return std::string(xdg) + "/qor/methods";
    if (const char* home = std::getenv("HOME"); home && *home == '/') return std::string(home) + "/.cache/qor/methods";
    return {};
}

std::string cache_entry_path(const std::string& directory, const std::string& key) {
    return directory + "/" + key + ".qmc";
}

bool read_cache_entry(const std::string& directory, const std::string& key, std::string* payload) {
    if (directory.empty() || !key_is_plain(key)) return false;
    FILE* f = std::fopen(cache_entry_path(directory, key).c_str(), "rb");
    if (!f) return false;
    mark_used(::fileno(f));
    std::string data;
    char chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) data.append(chunk, n);
    bool read_error = std::ferror(f) != 0;
    std::fclose(f);
    if (read_error) return false;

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
    if (directory.empty() || !key_is_plain(key) || !make_directories(directory)) return false;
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
    std::string temporary = cache_entry_path(directory, key) + ".tmp." + std::to_string(::getpid()) + "." +
                            std::to_string(++written);
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = write_all(fd, entry.data(), entry.size());
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = ::rename(temporary.c_str(), cache_entry_path(directory, key).c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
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
    if (prune) prune_cache(directory, kMethodsCacheLimit);
    return true;
}

}  // namespace qor::cmp
