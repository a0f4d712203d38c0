// The 8-character identifier of a directory: made from its device and inode numbers, so that it
// stays the same while the directory exists, whatever path names it (a link, a relative path), and
// changes when a directory of the same name is made anew.
#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "host/registry.h"
#include "runtime/core/service_guard.h"

namespace {

// Letters and digits without I, L, O and U, which are easily misread: 32 symbols, 5 bits each.
constexpr char kSymbols[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

// A well-mixed 64-bit value of the two numbers (the finaliser of SplitMix64).
uint64_t mix(uint64_t device, uint64_t inode) {
    uint64_t z = device * 0x9E3779B97F4A7C15ull ^ inode;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

}  // namespace

std::string qor::runtime::directory_identifier(const std::string& path) try {
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::string(8, ' ');
    uint64_t bits = mix(static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino));
    std::string id(8, ' ');
    for (char& c : id) {
        c = kSymbols[bits & 31u];
        bits >>= 5;
    }
    return id;
}
QOR_SERVICE_CATCH(std::string())
