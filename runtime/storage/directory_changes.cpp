// Files a run changed in a directory: a mark of the directory's present moment, and the removal
// of the files changed since a mark, so that a failed run can take back what it wrote.
#include <memory>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "host/files.h"
#include "runtime/core/service_guard.h"
#include "runtime/storage/path_text.h"

using namespace qor::runtime;

namespace {

int64_t changed_at(const struct stat& st) {
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// Names another writer may still be using: staging files of a member or a save in progress.
bool is_staging(const char* name) {
    return std::strstr(name, ".qortmp") != nullptr || std::strstr(name, ".qorstaged") != nullptr ||
           std::strstr(name, ".qoraside") != nullptr;
}

}  // namespace

int xxdmark(const char* path, int length, int64_t* mark) try {
    if (mark == nullptr) return QOR_FILE_FAILED;
    *mark = 0;
    std::string directory(argument_text(path, length));
    if (directory.empty()) return QOR_FILE_EMPTY_NAME;
    // The file system's clock, not the process's: a probe file written now carries the time
    // stamp that the files written after it will have at least.
    const std::string probe = directory + "/.qormark." + std::to_string(::getpid());
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return QOR_FILE_FAILED;
    struct stat st;
    const int rc = ::fstat(fd, &st);
    ::close(fd);
    ::unlink(probe.c_str());
    if (rc != 0) return QOR_FILE_FAILED;
    *mark = changed_at(st);
    return 0;
}
QOR_SERVICE_CATCH(QOR_FILE_NO_MEMORY)

int xxdprune(const char* path, int length, int64_t mark, int* removed) try {
    if (removed != nullptr) *removed = 0;
    std::string directory(argument_text(path, length));
    if (directory.empty()) return QOR_FILE_EMPTY_NAME;
    // Closed on every way out, a thrown allocation failure included.
    const std::unique_ptr<DIR, int (*)(DIR*)> listing_held(::opendir(directory.c_str()), &::closedir);
    DIR* listing = listing_held.get();
    if (listing == nullptr) return QOR_FILE_FAILED;
    int rc = 0;
    while (const dirent* entry = ::readdir(listing)) {
        if (entry->d_name[0] == '.' || is_staging(entry->d_name)) continue;
        struct stat st;
        if (::fstatat(::dirfd(listing), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode) || changed_at(st) < mark) continue;
        if (::unlinkat(::dirfd(listing), entry->d_name, 0) != 0) {
            rc = QOR_FILE_FAILED;
            continue;
        }
        if (removed != nullptr) ++*removed;
    }
    return rc;
}
QOR_SERVICE_CATCH(QOR_FILE_NO_MEMORY)
