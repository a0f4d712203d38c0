// Result sets of an output directory. A run holds the directory's lock from before it writes its
// first member until it ends, and writes everything into a staging directory inside it, which
// starts as the directory's members (hard links, catalogs copied) and which the directory's
// libraries read and write meanwhile. At its end the run switches the members it wrote, replaced
// or removed into place as one step, or drops the staging directory: the directory holds one
// run's results whole, never members of two runs, and a failed run leaves the earlier set as it
// was. The switch is written down, once the run has decided to keep its set, before it starts, so
// that a run killed while switching has it finished by the next run of the directory; a killed
// run's staging directory is removed then. An ending signal waits for a switch under way
// (switch_hold.h), and a run being ended switches nothing.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "host/files.h"
#include "host/print.h"
#include "host/save_support.h"
#include "runtime/core/service_guard.h"
#include "runtime/storage/catalog_internal.h"
#include "runtime/storage/libraries.h"
#include "runtime/storage/lock_files.h"
#include "runtime/storage/path_text.h"
#include "runtime/storage/replaced_files.h"
#include "runtime/storage/result_readers.h"
#include "runtime/storage/staging_files.h"
#include "runtime/storage/switch_hold.h"

using namespace qor::runtime;

namespace {

constexpr const char* kLockName = ".qor7olock";
constexpr const char* kStagingName = ".qor7ostage";
constexpr const char* kSwitchName = ".qor7oswitch";
constexpr const char* kCatalogEnd = ".qor7bcat";

bool ends_with(const std::string& text, const char* end) {
    const size_t n = std::strlen(end);
    return text.size() >= n && text.compare(text.size() - n, n, end) == 0;
}

}  // namespace

namespace qor::runtime {

bool result_set_member(const std::string& name) {
    if (name.empty() || name[0] == '.') return false;
    if (name.find(".qortmp") != std::string::npos || name.find(".qorstaged") != std::string::npos ||
        name.find(".qoraside") != std::string::npos)
        return false;
    return !ends_with(name, "-wal") && !ends_with(name, "-shm") && !ends_with(name, "-journal");
}

bool result_set_catalog(const std::string& name) { return ends_with(name, kCatalogEnd); }

int64_t result_catalog_stamp(const std::string& path) {
    std::shared_ptr<catalog_db> db;
    if (open_catalog_db_unchanged(path, &db) != 0) return -1;
    int64_t stamp = 0;
    return catalog_read_stamp(*db, &stamp) == 0 ? stamp : -1;
}

int list_result_set(const std::string& directory, std::map<std::string, ResultFileId>* out, std::string* reason) {
    const std::unique_ptr<DIR, int (*)(DIR*)> held(::opendir(directory.c_str()), &::closedir);
    if (held == nullptr) {
        *reason = directory + " cannot be listed: " + std::strerror(errno);
        return QOR_FILE_FAILED;
    }
    while (const dirent* entry = ::readdir(held.get())) {
        const std::string name = entry->d_name;
        if (!result_set_member(name)) continue;
        struct stat st;
        if (::fstatat(::dirfd(held.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        (*out)[name] = ResultFileId{st.st_dev, st.st_ino};
    }
    return 0;
}

int replace_result_catalog(const std::string& to, const std::string& from, std::string* reason) {
    std::shared_ptr<catalog_db> source, target;
    int rc = open_catalog_db_unchanged(from, &source);
    if (rc == 0) rc = open_catalog_db(to, true, &target);
    if (rc == 0) rc = catalog_replace_all(*target, *source);
    if (rc != 0) *reason = std::string("catalog ") + to + ": " + qor_catalog_error_text();
    return rc;
}

}  // namespace qor::runtime

namespace {

std::string errno_text(const std::string& what, int error) { return what + ": " + std::strerror(error); }

// One step of a switch: M moves the staged file into place, C replaces the catalog in place with
// the staged one's entries, R removes the file from its place.
struct SwitchStep {
    char what;
    std::string name;
};

// Carries out the steps of a switch. The catalogs come first: their replace is the only step that
// writes data (and so can fail for want of space); when one fails, the steps before it were
// catalogs too and nothing else has moved. The renames and removals cannot fail for want of space.
// A step already done (a switch being finished) is passed over. A member's place that holds what
// is not a regular file (a FIFO, a directory, a link a user put there) stops the switch before
// anything moves: renamed over, it would be lost.
int apply_switch(const std::string& directory, const std::string& staging, const std::vector<SwitchStep>& steps,
                 bool* moved, std::string* reason) {
    *moved = false;
    for (const SwitchStep& step : steps) {
        const std::string place = directory + "/" + step.name;
        const char* kind = step.what == 'M' ? not_regular_file(place) : "";
        if (*kind == '\0' || ::access((staging + "/" + step.name).c_str(), F_OK) != 0) continue;
        *reason = not_regular_file_refusal(place, kind);
        return QOR_FILE_FAILED;
    }
    for (const SwitchStep& step : steps) {
        if (step.what != 'C' || ::access((staging + "/" + step.name).c_str(), F_OK) != 0) continue;
        if (replace_result_catalog(directory + "/" + step.name, staging + "/" + step.name, reason) != 0) return QOR_FILE_FAILED;
        *moved = true;
    }
    int rc = 0;
    for (const SwitchStep& step : steps) {
        const std::string place = directory + "/" + step.name;
        if (step.what == 'M') {
            const std::string staged = staging + "/" + step.name;
            if (::access(staged.c_str(), F_OK) != 0) continue;
            if (::rename(staged.c_str(), place.c_str()) != 0) {
                *reason = errno_text(place + " cannot be put in place", errno);
                rc = QOR_FILE_FAILED;
                continue;
            }
        } else if (step.what == 'R') {
            if (::unlink(place.c_str()) != 0 && errno != ENOENT) {
                *reason = errno_text(place + " cannot be removed", errno);
                rc = QOR_FILE_FAILED;
                continue;
            }
            if (result_set_catalog(step.name)) {
                ::unlink((place + "-wal").c_str());
                ::unlink((place + "-shm").c_str());
            }
        } else {
            continue;
        }
        *moved = true;
        qor_crash_point(QOR_CRASH_RESULTS_SWITCH);
    }
    const int unsynced = sync_directory_names(directory);
    if (unsynced != 0 && rc == 0) {
        *reason = errno_text(directory + " cannot be synced", unsynced);
        rc = QOR_FILE_FAILED;
    }
    return rc;
}

// The record of a switch: whose set it puts in place ("W <who>"), then its steps, one a line.
// Written whole (a staging file synced, renamed into place, the directory synced) before the
// switch starts, once the run has decided to keep its set.
int write_switch(const std::string& staging, const std::string& who, const std::vector<SwitchStep>& steps,
                 std::string* reason) {
    const std::string record = staging + "/" + kSwitchName;
    std::string text = "W " + who + "\n";
    for (const SwitchStep& step : steps) text += std::string(1, step.what) + " " + step.name + "\n";
    int error = write_file_replacing(record, text, nullptr);
    if (error == 0) error = sync_directory_names(staging);
    if (error != 0) {
        *reason = errno_text(record + " cannot be written", error == kPlaceNotRegular ? EEXIST : error);
        ::unlink(record.c_str());
        return QOR_FILE_FAILED;
    }
    return 0;
}

std::vector<SwitchStep> read_switch(const std::string& staging, std::string* who) {
    std::vector<SwitchStep> steps;
    std::ifstream in(staging + "/" + kSwitchName);
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() > 2 && line[1] == ' ' && (line[0] == 'M' || line[0] == 'C' || line[0] == 'R'))
            steps.push_back(SwitchStep{line[0], line.substr(2)});
        else if (line.size() > 2 && line[0] == 'W' && line[1] == ' ')
            *who = line.substr(2);
    }
    return steps;
}

// What a run killed while it held the directory left there: a switch it had written down (the
// run had decided to keep its set) is finished, and *who says whose set that is; a staging
// directory without one is removed. The caller holds the lock.
int settle(const std::string& directory, int* settled, std::string* who, std::string* reason) {
    *settled = QOR_RESULTS_CLEAN;
    const std::string staging = directory + "/" + kStagingName;
    struct stat st;
    if (::lstat(staging.c_str(), &st) != 0) return 0;
    if (S_ISDIR(st.st_mode) && ::access((staging + "/" + kSwitchName).c_str(), F_OK) == 0) {
        bool moved = false;
        *who = "an earlier run";
        if (apply_switch(directory, staging, read_switch(staging, who), &moved, reason) != 0) return QOR_FILE_FAILED;
        *settled = QOR_RESULTS_FINISHED;
    } else {
        *settled = QOR_RESULTS_SWEPT;
    }
    if (qor_remove_tree(staging) != 0) {
        *reason = staging + " cannot be removed";
        return QOR_FILE_FAILED;
    }
    return 0;
}

// Puts the directory's file `name` into the staging directory: a catalog as a copy of its entries
// (it is changed in place), any other file as a second name of it (every writer replaces a member
// by a rename and never changes it in place), or as a copy where the file system has no links.
int stage_file(const std::string& directory, const std::string& staging, const std::string& name,
               std::string* reason) {
    const std::string from = directory + "/" + name, to = staging + "/" + name;
    if (result_set_catalog(name)) return replace_result_catalog(to, from, reason);
    if (::link(from.c_str(), to.c_str()) == 0) return 0;
    if (errno != EXDEV && errno != EPERM && errno != EMLINK && errno != ENOTSUP && errno != EOPNOTSUPP) {
        *reason = errno_text(to + " cannot be made", errno);
        return QOR_FILE_FAILED;
    }
    if (qor_stage_file(from, to) != 0) {
        *reason = to + " cannot be copied";
        return QOR_FILE_FAILED;
    }
    return 0;
}

void put_text(const std::string& text, char* out, int size) {
    if (out == nullptr || size <= 0) return;
    const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

}  // namespace

struct qor_result_set {
    int lock_fd = -1;
    std::string lock_path;
    std::string directory;
    std::string staging;
    std::string who;                           // the run, as its lock names it
    bool staged = false;                       // the directory's libraries use the staging directory
    std::map<std::string, ResultFileId> earlier;     // the directory's set when staging began
    std::map<std::string, int64_t> catalogs;   // its catalogs, with the stamps of their staged copies

    qor_result_set() = default;
    qor_result_set(const qor_result_set&) = delete;
    qor_result_set& operator=(const qor_result_set&) = delete;
    // The staging directory goes before the lock: whoever takes the lock next finds none but a
    // killed run's.
    ~qor_result_set() {
        if (staged) stage_directory(directory, "");
        if (!staging.empty()) qor_remove_tree(staging);
        release_lock_file(lock_fd, lock_path);
    }
};

namespace {

// Writes down the switch and carries it out. 0; QOR_FILE_FAILED when nothing was switched (the
// record goes with the staging directory: the earlier set stands); QOR_RESULTS_UNFINISHED when it
// stopped part way (the staging directory and its record stay for the next run to finish).
int switch_set(qor_result_set& set, const std::vector<SwitchStep>& steps, std::string* why) {
    if (write_switch(set.staging, set.who, steps, why) != 0) return QOR_FILE_FAILED;
    bool moved = false;
    if (apply_switch(set.directory, set.staging, steps, &moved, why) == 0) {
        // The switch is whole: its record goes before the switch is said to have ended, so a run
        // that a signal ends at once after it leaves nothing for the next run to finish.
        ::unlink((set.staging + "/" + kSwitchName).c_str());
        return 0;
    }
    if (!moved) return QOR_FILE_FAILED;
    set.staging.clear();
    return QOR_RESULTS_UNFINISHED;
}

}  // namespace

namespace qor::runtime {

int settle_before_reading(const std::string& directory, const std::string& member) {
    if (directory.empty()) return 0;
    const std::string record = directory + "/" + kStagingName + "/" + kSwitchName;
    struct stat st;
    if (::lstat(record.c_str(), &st) != 0) return 0;
    // A record of a switch means a run is switching now (it ends within moments) or was killed
    // while it switched (its lock went with it). Whoever holds the lock next finishes the switch
    // before anything else: this reader when it gets the lock, a run that has it otherwise.
    const std::string lock_path = directory + "/" + kLockName;
    int fd = -1;
    std::string holder, why;
    const int waited_ms = 100;
    lock_file_result got = lock_file_result::timed_out;
    for (int left = catalog_busy_timeout(); left > 0 && got == lock_file_result::timed_out; left -= waited_ms) {
        if (::lstat(record.c_str(), &st) != 0) return 0;   // finished by the run that holds the lock
        got = take_lock_file(lock_path, waited_ms, &fd, &holder, &why, "a reader of " + member);
    }
    std::string reason;
    int settled = QOR_RESULTS_CLEAN;
    if (got == lock_file_result::taken) {
        std::string who;
        const int rc = settle(directory, &settled, &who, &reason);
        release_lock_file(fd, lock_path);
        if (rc == 0) {
            // "The data set RES.SCEN" opens the ERROR below; here it follows a semicolon
            std::string reader = member;
            if (reader.compare(0, 4, "The ") == 0) reader[0] = 't';
            if (settled == QOR_RESULTS_FINISHED)
                xpslog("%3zThe results in %s, which %s had begun to put into place when it was interrupted, are "
                       "now all in place; %s is read from them.",
                       directory.c_str(), who.c_str(), reader.c_str());
            return 0;
        }
    } else if (got == lock_file_result::timed_out) {
        if (::lstat(record.c_str(), &st) != 0) return 0;
        reason = "the directory is held by " + holder;
    } else {
        reason = "the lock " + lock_path + " " + why;
    }
    xpslog("%1z%s cannot be read: the results in %s were being put into place when their run was interrupted, and "
           "they cannot be put into place before reading (%s). Run the project into the output again, or read "
           "them where the directory can be written.",
           member.c_str(), directory.c_str(), reason.c_str());
    return QOR_FILE_FAILED;
}

}  // namespace qor::runtime

int qor_results_stage(const char* directory, int length, const char* identity, int timeout_ms, qor_result_set** out,
                      int* settled, char* reason, int reason_size) try {
    if (out == nullptr || settled == nullptr) return 86;
    *out = nullptr;
    *settled = QOR_RESULTS_CLEAN;
    put_text("", reason, reason_size);
    const std::string place = absolute_path(argument_text(directory, length));
    if (place.empty()) return QOR_FILE_EMPTY_NAME;
    std::unique_ptr<qor_result_set> set(new qor_result_set);
    set->directory = place;
    set->lock_path = place + "/" + kLockName;
    set->who = identity != nullptr && identity[0] != '\0' ? identity : "a run";
    std::string holder, why, finished;
    if (timeout_ms < 0) timeout_ms = catalog_busy_timeout();
    switch (take_lock_file(set->lock_path, timeout_ms, &set->lock_fd, &holder, &why, identity != nullptr ? identity : "")) {
    case lock_file_result::taken:
        break;
    case lock_file_result::timed_out:
        put_text(holder, reason, reason_size);
        return QOR_RESULTS_BUSY;
    case lock_file_result::failed:
        put_text("the lock " + set->lock_path + " " + why, reason, reason_size);
        return QOR_FILE_FAILED;
    }
    if (settle(place, settled, &finished, &why) != 0) {
        put_text(why, reason, reason_size);
        return QOR_FILE_FAILED;
    }
    if (*settled == QOR_RESULTS_FINISHED) put_text(finished, reason, reason_size);
    const std::string staging = place + "/" + kStagingName;
    struct stat st;
    if (::stat(place.c_str(), &st) != 0 || ::mkdir(staging.c_str(), st.st_mode & 07777) != 0) {
        put_text(errno_text(staging + " cannot be made", errno), reason, reason_size);
        return QOR_FILE_FAILED;
    }
    set->staging = staging;
    if (list_result_set(place, &set->earlier, &why) != 0) {
        put_text(why, reason, reason_size);
        return QOR_FILE_FAILED;
    }
    for (const auto& [name, id] : set->earlier) {
        (void)id;
        if (stage_file(place, staging, name, &why) != 0) {
            put_text(why, reason, reason_size);
            return QOR_FILE_FAILED;
        }
        if (result_set_catalog(name)) set->catalogs[name] = result_catalog_stamp(staging + "/" + name);
    }
    stage_directory(place, staging);
    set->staged = true;
    *out = set.release();
    return 0;
}
QOR_SERVICE_CATCH(QOR_FILE_NO_MEMORY)

int qor_results_keep(qor_result_set* set, int* changed, char* reason, int reason_size) try {
    if (set == nullptr) return 86;
    const std::unique_ptr<qor_result_set> held(set);
    if (changed != nullptr) *changed = 0;
    put_text("", reason, reason_size);
    stage_directory(set->directory, "");
    set->staged = false;
    std::map<std::string, ResultFileId> now;
    std::string why;
    if (list_result_set(set->staging, &now, &why) != 0) {
        put_text(why, reason, reason_size);
        return QOR_FILE_FAILED;
    }
    // What the run wrote (new or replaced members), what it removed, and the catalogs it changed.
    std::vector<SwitchStep> steps;
    for (const auto& [name, id] : now) {
        if (result_set_catalog(name)) {
            const auto copied = set->catalogs.find(name);
            if (copied == set->catalogs.end() || copied->second < 0 ||
                result_catalog_stamp(set->staging + "/" + name) != copied->second)
                steps.push_back(SwitchStep{'C', name});
            continue;
        }
        const auto earlier = set->earlier.find(name);
        if (earlier == set->earlier.end() || earlier->second.device != id.device || earlier->second.inode != id.inode)
            steps.push_back(SwitchStep{'M', name});
    }
    for (const auto& [name, id] : set->earlier) {
        (void)id;
        if (now.count(name) == 0) steps.push_back(SwitchStep{'R', name});
    }
    if (changed != nullptr) *changed = static_cast<int>(steps.size());
    if (steps.empty()) return 0;
    // From the record on, the switch runs to its end: a signal that ends the run waits for it.
    // A run already being ended switches nothing: its set is taken back.
    // The guard ends the switch however this scope is left, an exception included.
    switch_guard guard(set->who);
    if (!guard.begun()) {
        if (changed != nullptr) *changed = 0;
        put_text("the run is being stopped", reason, reason_size);
        return QOR_FILE_FAILED;
    }
    const int rc = switch_set(*set, steps, &why);
    guard.done(rc == 0                          ? switch_outcome::kept
               : rc == QOR_RESULTS_UNFINISHED ? switch_outcome::in_part
                                              : switch_outcome::not_switched);
    put_text(why, reason, reason_size);
    return rc;
}
QOR_SERVICE_CATCH(QOR_FILE_NO_MEMORY)

int qor_results_drop(qor_result_set* set) try {
    if (set == nullptr) return 86;
    const std::unique_ptr<qor_result_set> held(set);
    stage_directory(set->directory, "");
    set->staged = false;
    const int rc = qor_remove_tree(set->staging);
    set->staging.clear();
    return rc == 0 ? 0 : QOR_FILE_FAILED;
}
QOR_SERVICE_CATCH(QOR_FILE_NO_MEMORY)

int qor_results_written(const qor_result_set* set, qor_results_file_fn each, void* context, char* staging,
                        int staging_size) try {
    put_text(set != nullptr ? set->staging : std::string(), staging, staging_size);
    if (set == nullptr || set->staging.empty()) return 0;
    std::map<std::string, ResultFileId> now;
    std::string why;
    if (list_result_set(set->staging, &now, &why) != 0) return 0;
    int count = 0;
    for (const auto& [name, id] : now) {
        if (result_set_catalog(name)) continue;
        const auto earlier = set->earlier.find(name);
        if (earlier != set->earlier.end() && earlier->second.device == id.device && earlier->second.inode == id.inode)
            continue;
        ++count;
        if (each != nullptr) each(context, (set->staging + "/" + name).c_str());
    }
    return count;
}
QOR_SERVICE_CATCH(0)

int qor_results_earlier(const qor_result_set* set, int untouched, qor_results_member_fn each, void* context) try {
    if (set == nullptr) return 0;
    if (untouched == 0) return static_cast<int>(set->earlier.size());
    std::map<std::string, ResultFileId> now;
    std::string why;
    if (list_result_set(set->staging, &now, &why) != 0) return 0;
    int count = 0;
    for (const auto& [name, id] : set->earlier) {
        const auto staged = now.find(name);
        if (result_set_catalog(name) || staged == now.end() || staged->second.device != id.device ||
            staged->second.inode != id.inode)
            continue;
        ++count;
        struct stat st;
        if (each != nullptr && ::stat((set->staging + "/" + name).c_str(), &st) == 0)
            each(context, name.c_str(), static_cast<long long>(st.st_mtime));
    }
    return count;
}
QOR_SERVICE_CATCH(0)
