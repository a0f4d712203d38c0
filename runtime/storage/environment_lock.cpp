// The save lock of an environment: an exclusive flock on <library>/<name>.qor7block, waited for
// up to a timeout and removed with its release. The kernel releases it when the holder ends,
// however it ends (a killed holder leaves the file, which the next holder removes).
#include <new>
#include <string>

#include "host/save_support.h"
#include "runtime/core/service_guard.h"
#include "runtime/storage/catalog_internal.h"
#include "runtime/storage/libraries.h"
#include "runtime/storage/lock_files.h"

struct qor_env_lock {
    int fd = -1;
    std::string path;
    qor_env_lock() = default;
    qor_env_lock(const qor_env_lock&) = delete;
    qor_env_lock& operator=(const qor_env_lock&) = delete;
    // Removes the lock file and closes the only descriptor of the open file, which releases the flock.
    ~qor_env_lock() { qor::runtime::release_lock_file(fd, path); }
};

using namespace qor::runtime;

int qor_lock_environment(std::string_view libref, std::string_view name, int timeout_ms, qor_env_lock** out) try {
    if (!out) return static_cast<int>(QOR_C_NULL);
    *out = nullptr;
    std::string directory = library_directory(libref);
    if (directory.empty())
        return catalog_fail(QOR_C_NO_LIBRARY, "Library " + shown_name(libref) + " is not assigned.");
    std::string member = catalog_name(name);
    if (member.empty())
        return catalog_fail(QOR_C_BAD_REQUEST, "Environment name \"" + shown_name(name) + "\" is not valid.");
    for (char& c : member) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    std::string path = directory + "/" + member + ".qor7block";
    auto lock = std::unique_ptr<qor_env_lock>(new (std::nothrow) qor_env_lock);
    if (!lock) return catalog_fail(QOR_C_NO_MEMORY, "Out of memory taking the save lock of " + member + ".");
    lock->path = path;
    if (timeout_ms < 0) timeout_ms = catalog_busy_timeout();
    std::string holder, error;
    switch (take_lock_file(path, timeout_ms, &lock->fd, &holder, &error)) {
    case lock_file_result::taken:
        break;
    case lock_file_result::timed_out:
        return catalog_fail(QOR_C_LOCKED, "Environment " + member + " is being saved by " + holder +
                                              "; gave up waiting after " + std::to_string(timeout_ms) +
                                              " ms (lock " + path + ").");
    case lock_file_result::failed:
        return catalog_fail(QOR_C_IO, "The save lock " + path + " " + error + ".");
    }
    *out = lock.release();
    return 0;
}
QOR_SERVICE_CATCH(static_cast<int>(QOR_C_NO_MEMORY))

int qor_unlock_environment(qor_env_lock* lock) {
    if (!lock) return static_cast<int>(QOR_C_NULL);
    delete lock;
    return 0;
}
