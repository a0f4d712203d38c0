// Reading and writing the entries of the persistent cache of compiled methods code.
#include "runtime/compiler/methods_cache.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

}  // namespace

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
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

}  // namespace qor::cmp
