// Lock files taken with flock and removed by their last holder (see lock_files.h).
#include "runtime/storage/lock_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace qor::runtime {

namespace {

// The longest identity a holder notes.
constexpr size_t kIdentityBytes = 400;

// The holder writes its process id into the lock file, and on the next line what it does when it
// says so, so that a waiter that gives up can say who holds it. The file's content is only ever
// this note.
void note_holder(int fd, const std::string& identity) {
    std::string text = std::to_string(static_cast<long>(getpid())) + "\n";
    if (!identity.empty()) text += identity.substr(0, kIdentityBytes) + "\n";
    if (ftruncate(fd, 0) == 0) {
        ssize_t ignored = pwrite(fd, text.data(), text.size(), 0);
        (void)ignored;
    }
}

std::string holder_of(int fd) {
    char text[kIdentityBytes + 32] = {0};
    ssize_t n = pread(fd, text, sizeof text - 1, 0);
    long pid = n > 0 ? std::strtol(text, nullptr, 10) : 0;
    if (pid <= 0) return "another process";
    std::string holder = "process " + std::to_string(pid);
    const char* line = std::strchr(text, '\n');
    if (line != nullptr && line[1] != '\0') {
        std::string identity(line + 1);
        while (!identity.empty() && (identity.back() == '\n' || identity.back() == ' ')) identity.pop_back();
        if (!identity.empty()) holder += " (" + identity + ")";
    }
    return holder;
}

// Whether `path` still names the file open on fd: a holder that released the lock removed it,
// and a later taker may have made a new one under the same name.
bool still_named(int fd, const std::string& path) {
    struct stat open_file, named;
    if (fstat(fd, &open_file) != 0 || stat(path.c_str(), &named) != 0) return false;
    return open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

}  // namespace

lock_file_result take_lock_file(const std::string& path, int timeout_ms, int* fd, std::string* holder,
                                std::string* error, const std::string& identity) {
    *fd = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        int descriptor = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        const int create_error = errno;
        if (descriptor < 0) descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);   // a directory we may only read
        if (descriptor < 0) {
            // No lock file to read: why it could not be made is the reason.
            *error = "cannot be opened: " + std::string(std::strerror(errno == ENOENT ? create_error : errno));
            return lock_file_result::failed;
        }
        while (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR) {
                *error = "cannot be taken: " + std::string(std::strerror(errno));
                close(descriptor);
                return lock_file_result::failed;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                *holder = holder_of(descriptor);
                close(descriptor);
                return lock_file_result::timed_out;
            }
            std::this_thread::sleep_for(pause);
            if (pause < std::chrono::milliseconds(50)) pause *= 2;
        }
        if (still_named(descriptor, path)) {
            note_holder(descriptor, identity);
            *fd = descriptor;
            return lock_file_result::taken;
        }
        close(descriptor);   // the holder before removed it: lock the file now under that name
    }
}

void release_lock_file(int fd, const std::string& path) {
    if (fd < 0) return;
    if (still_named(fd, path)) unlink(path.c_str());
    close(fd);
}

}  // namespace qor::runtime
