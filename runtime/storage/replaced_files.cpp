// Putting a finished file in place of the one a step replaces: the check that the target is a
// regular file or free, the rename (or the no-replace rename), and the whole write of a text
// through a staging file; and the open of a file to read that takes only a regular file.
#include "runtime/storage/replaced_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "host/print.h"
#include "runtime/storage/staging_files.h"

namespace qor::runtime {

const char* not_regular_kind(unsigned mode) {
    if (S_ISREG(mode)) return "";
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "a special file";
}

const char* not_regular_file(const std::string& place) {
    struct stat info;
    if (::lstat(place.c_str(), &info) != 0) return "";
    return not_regular_kind(info.st_mode);
}

int open_regular_file(const std::string& path, int flags, unsigned mode, const char** kind) {
    return open_regular_file_at(AT_FDCWD, path.c_str(), flags, mode, kind, nullptr);
}

int open_regular_file_at(int dir, const char* name, int flags, unsigned mode, const char** kind,
                         struct ::stat* status_out) {
    const int fd = ::openat(dir, name, flags | O_NONBLOCK | O_CLOEXEC, static_cast<mode_t>(mode));
    struct stat info;
    if (fd < 0) {
        // a directory opened for writing, a socket: refused by the open itself
        const int error = errno;
        const int follow = (flags & O_NOFOLLOW) != 0 ? AT_SYMLINK_NOFOLLOW : 0;
        if ((error == EISDIR || error == ENXIO) && ::fstatat(dir, name, &info, follow) == 0 &&
            !S_ISREG(info.st_mode)) {
            if (kind != nullptr) *kind = not_regular_kind(info.st_mode);
            errno = 0;
            return -1;
        }
        errno = error;
        return -1;
    }
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        if (kind != nullptr) *kind = not_regular_kind(info.st_mode);
        errno = 0;
        return -1;
    }
    // The flag only kept the open from waiting: reads and writes of a regular file wait as usual.
    const int status = ::fcntl(fd, F_GETFL);
    if (status == -1 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    if (status_out != nullptr) *status_out = info;
    return fd;
}

std::string not_regular_file_refusal(const std::string& place, const char* kind) {
    return place + " is " + kind + ", not a regular file: only a regular file is written or replaced";
}

void log_not_regular_file(const std::string& who, const std::string& place, const char* kind) {
    xpslog("%1z%s: %s.", who.c_str(), not_regular_file_refusal(place, kind).c_str());
}

int place_staged_file(const std::string& staged, const std::string& place, bool replace, const char** kind) {
    // Checked just before the rename: what a user put there since the step began counts too.
    const char* what = not_regular_file(place);
    if (*what != '\0') {
        if (kind != nullptr) *kind = what;
        return kPlaceNotRegular;
    }
    if (replace) return ::rename(staged.c_str(), place.c_str()) == 0 ? 0 : errno;
    if (::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, place.c_str(), RENAME_NOREPLACE) == 0) return 0;
    const int error = errno;
    if (error != EINVAL && error != ENOSYS && error != ENOTSUP) return error;
    if (::link(staged.c_str(), place.c_str()) != 0) return errno;
    ::unlink(staged.c_str());
    return 0;
}

int write_file_replacing(const std::string& place, const std::string& text, const char** kind) {
    const char* what = not_regular_file(place);
    if (*what != '\0') {
        if (kind != nullptr) *kind = what;
        return kPlaceNotRegular;
    }
    std::string staged;
    const int fd = staging_create(place, &staged);
    if (fd < 0) return errno;
    int error = 0;
    std::size_t written = 0;
    while (error == 0 && written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) error = n < 0 ? errno : EIO;
        else written += static_cast<std::size_t>(n);
    }
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0) error = place_staged_file(staged, place, true, kind);
    if (error != 0) ::unlink(staged.c_str());
    staging_release(staged);
    return error;
}

}  // namespace qor::runtime
