// Lock files: an exclusive flock on a small file beside what it guards, waited for up to a
// timeout, and the file removed again by the holder that releases it, so that a library keeps no
// lock files once no process uses them.
#pragma once
#include <string>

namespace qor::runtime {

enum class lock_file_result { taken, timed_out, failed };

// Takes the lock on `path` (made when missing). On `taken`, *fd holds it and the file names this
// process as its holder, followed by `identity` when one is given (what the holder does, for the
// message of a waiter that gives up). On `timed_out`, *holder says who held it ("process 1234",
// "process 1234 (identity)" or "another process"); on `failed`, *error says why. A read-only
// directory whose lock file exists is locked through a descriptor opened for reading, which
// flock allows.
lock_file_result take_lock_file(const std::string& path, int timeout_ms, int* fd, std::string* holder,
                                std::string* error, const std::string& identity = std::string());

// Removes the lock file while still holding it, then releases it. A waiter that opened the
// removed file sees, once it holds it, that the path no longer names it and takes the lock anew.
void release_lock_file(int fd, const std::string& path);

}  // namespace qor::runtime
