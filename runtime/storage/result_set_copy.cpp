// A run's result set copied out of its output directory (an output brought into another
// environment, by IMPORT or a conversion): the copy is one run's set, as every reader of the
// directory reads it. An interrupted switch is finished first; every member is then opened (a
// catalog's change stamp noted) and the set checked again: a run that switched its set into place
// meanwhile has replaced a member's file or a catalog's entries, and the set is opened again. The
// files are then copied from what was opened, whatever a later run does, each staged beside its
// place and renamed in whole; a catalog gets the source's entries.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/files.h"
#include "host/print.h"
#include "runtime/core/service_guard.h"
#include "runtime/storage/replaced_files.h"
#include "runtime/storage/result_readers.h"
#include "runtime/storage/staging_files.h"

using namespace qor::runtime;

namespace {

// Times the set is opened again after a run switched it meanwhile, before the copy gives up: a
// switch takes moments, and runs into one output follow one another.
constexpr int kAttempts = 5;

// A member of the set as it was opened: a file (its descriptor and identity) or a catalog (its
// change stamp, the catalog being copied by its entries). One that cannot be read for a reason of
// its own (a damaged catalog, a file the user may not read) is named as not copied.
struct Member {
    bool catalog = false;
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
    int64_t stamp = -1;
};

struct OpenedSet {
    std::map<std::string, Member> members;
    OpenedSet() = default;
    OpenedSet(const OpenedSet&) = delete;
    OpenedSet& operator=(const OpenedSet&) = delete;
    ~OpenedSet() {
        for (auto& [name, member] : members)
            if (member.fd >= 0) ::close(member.fd);
    }
};

// Opens every member listed. False when one went away or stopped being a regular file meanwhile
// (a switch removed or replaced it): the set is opened again.
bool open_members(const std::string& directory, const std::map<std::string, ResultFileId>& names, OpenedSet* set) {
    for (const auto& listed : names) {
        const std::string& name = listed.first;
        const std::string path = directory + "/" + name;
        Member& member = set->members[name];
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
        member.device = st.st_dev;
        member.inode = st.st_ino;
        if (result_set_catalog(name)) {
            member.catalog = true;
            member.stamp = result_catalog_stamp(path);
            continue;
        }
        const char* kind = "";
        member.fd = open_regular_file(path, O_RDONLY, 0, &kind);
        if (member.fd < 0) {
            if (errno == ENOENT || *kind != '\0') return false;
            continue;
        }
        if (::fstat(member.fd, &st) != 0) return false;
        member.device = st.st_dev;
        member.inode = st.st_ino;
    }
    return true;
}

// Whether the directory still holds the set that was opened: the same members, each file the one
// opened and each catalog at the stamp it had.
bool still_the_set(const std::string& directory, const OpenedSet& set) {
    std::map<std::string, ResultFileId> names;
    std::string reason;
    if (list_result_set(directory, &names, &reason) != 0 || names.size() != set.members.size()) return false;
    for (const auto& [name, now] : names) {
        const auto opened = set.members.find(name);
        if (opened == set.members.end() || now.device != opened->second.device || now.inode != opened->second.inode)
            return false;
        if (opened->second.catalog && result_catalog_stamp(directory + "/" + name) != opened->second.stamp)
            return false;
    }
    return true;
}

bool write_all(int fd, const char* data, size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

// Copies the opened file `from` (read from its start) to `place`: staged beside it, synced and
// renamed into place. False when it failed (nothing is left behind).
bool copy_opened(int from, const std::string& place) {
    std::string staged;
    const int to = staging_create(place, &staged);
    if (to < 0) return false;
    std::vector<char> buffer(1 << 16);
    bool ok = true;
    for (off_t at = 0; ok;) {
        const ssize_t n = ::pread(from, buffer.data(), buffer.size(), at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        ok = write_all(to, buffer.data(), static_cast<size_t>(n));
        at += n;
    }
    ok = ok && ::fsync(to) == 0;
    ok = ::close(to) == 0 && ok;
    const char* kind = "";
    ok = ok && place_staged_file(staged, place, true, &kind) == 0;
    if (!ok) ::unlink(staged.c_str());
    staging_release(staged);
    return ok;
}

}  // namespace

int qor_results_copy(const char* from, const char* to, const char* what, qor_results_file_fn each_failed,
                     void* context) try {
    if (from == nullptr || to == nullptr || what == nullptr || each_failed == nullptr) return 86;
    const std::string source = from, target = to;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (settle_before_reading(source, what) != 0) {
            each_failed(context, from);
            return 1;
        }
        std::map<std::string, ResultFileId> names;
        std::string reason;
        if (list_result_set(source, &names, &reason) != 0) {
            each_failed(context, from);
            return 1;
        }
        OpenedSet set;
        if (!open_members(source, names, &set)) continue;
        // The catalogs' entries are copied before the set is checked again: a stamp that moved
        // meanwhile sends the copy round again, which replaces them.
        std::map<std::string, bool> copied;
        for (const auto& [name, member] : set.members) {
            const std::string place = target + "/" + name;
            std::string reason;
            if (member.catalog)
                copied[name] = member.stamp >= 0 && *not_regular_file(place) == '\0' &&
                               replace_result_catalog(place, source + "/" + name, &reason) == 0;
        }
        if (!still_the_set(source, set)) continue;
        int result = 0;
        for (const auto& [name, member] : set.members) {
            const bool ok = member.catalog ? copied[name]
                                           : member.fd >= 0 && copy_opened(member.fd, target + "/" + name);
            if (!ok) {
                each_failed(context, (source + "/" + name).c_str());
                result = 1;
            }
        }
        if (result == 0 && sync_directory_names(target) != 0) result = 1;
        return result;
    }
    xpslog("%1z%s cannot be read: the results in %s were put into place by other runs %d times while they were copied.",
           what, from, kAttempts);
    each_failed(context, from);
    return 1;
}
QOR_SERVICE_CATCH(QOR_FILE_NO_MEMORY)
