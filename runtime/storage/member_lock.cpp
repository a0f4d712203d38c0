// The update lock of a data library member (see member_lock.h), a lock file beside the member.
#include "runtime/storage/member_lock.h"

#include "runtime/storage/catalog_internal.h"
#include "runtime/storage/libraries.h"
#include "runtime/storage/lock_files.h"

namespace qor::runtime {

// Releasing in the destructor makes the holder's scope bound both the lock and its file.
MemberUpdateLock::~MemberUpdateLock() { release_lock_file(fd, path); }

// Example: member "Sales" in a library at /data gives the lock path /data/sales.qor7mlock.
bool lock_member_for_update(std::string_view libref, std::string_view member, int timeout_ms,
                            MemberUpdateLock* lock, std::string* why) {
    std::string directory = library_directory(libref);
    if (directory.empty()) {
        *why = "the library " + std::string(libref) + " is not assigned";
        return false;
    }
    std::string file(member);
    // Only ASCII capitals are lowered, so the member name's case does not change the path.
    for (char& c : file) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    lock->path = directory + "/" + file + ".qor7mlock";
    // A negative timeout means the catalog busy timeout, and that value is also what the refusal
    // message reports.
    if (timeout_ms < 0) timeout_ms = catalog_busy_timeout();
    std::string holder, error;
    // On success, lock->fd holds the lock until the destructor runs.
    switch (take_lock_file(lock->path, timeout_ms, &lock->fd, &holder, &error)) {
    case lock_file_result::taken:
        return true;
    case lock_file_result::timed_out:
        *why = "it is being updated by " + holder + "; gave up waiting after " + std::to_string(timeout_ms) +
               " ms (lock " + lock->path + ")";
        return false;
    case lock_file_result::failed:
        *why = "its update lock " + lock->path + " " + error;
        return false;
    }
    // Returns false for a result value outside the three handled cases.
    return false;
}

}  // namespace qor::runtime
