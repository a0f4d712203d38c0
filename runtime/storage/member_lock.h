// The update lock of a data library member: held by a step that reads a member and writes it
// back (PROC APPEND), so that two processes updating one member take turns instead of the later
// replacement silently dropping what the earlier one added.
#pragma once
#include <string>
#include <string_view>

#include "host/export.h"

namespace qor::runtime {

// Held while it lives; the lock file <library directory>/<lower-case member>.qor7mlock goes
// with its release (and with the holder's end, however it ends, the lock itself).
struct MemberUpdateLock {
    int fd = -1;
    std::string path;
    MemberUpdateLock() = default;
    MemberUpdateLock(const MemberUpdateLock&) = delete;
    MemberUpdateLock& operator=(const MemberUpdateLock&) = delete;
    QOR_HOST_API ~MemberUpdateLock();
};

// Takes the lock of `member` in library `libref`, waiting up to timeout_ms (negative: the
// catalog busy timeout, 10 seconds) for another holder. false with *why (a sentence naming the
// holder and the wait, or why the lock file cannot be used) when it is not taken.
QOR_HOST_API bool lock_member_for_update(std::string_view libref, std::string_view member, int timeout_ms,
                                         MemberUpdateLock* lock, std::string* why);

}  // namespace qor::runtime
