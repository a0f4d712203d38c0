// Stamp guards: for each catalog file a writer changes in place, the change stamp as the writer
// knows it, moved along by the writer's own commits. A write transaction checks the guard inside
// itself, under the catalog's write lock, so a writer learns of another's save without reading the
// catalog before each write. A writer is a procedure step (catalog_writers.h).
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "host/catalog.h"
#include "host/catalog_guards.h"
#include "runtime/storage/catalog_internal.h"
#include "runtime/storage/catalog_writers.h"

namespace qor::runtime {

namespace {

std::atomic<uint64_t> current_writer{0};
std::atomic<uint64_t> next_writer{1};

struct stamp_guard {
    uint64_t id = 0;                  // grows with each guard begun: the smallest is the oldest
    std::string path;                 // the catalog file, as its library and name give it
    uint64_t device = 0, inode = 0;   // the file followed
    uint64_t writer = 0;              // whose commits move it along
    int64_t known = 0;                // the stamp after the writer's last commit it followed
    bool behind = false;              // another writer committed since: never moves again
    bool enforced = false;            // the writer's transactions refuse to write past it
    // While enforced, one writable connection to the file stays open for the step's writes:
    // each then neither opens the file and checks its header again, nor syncs the directory as
    // a new connection's first commit does, nor folds the log back into the catalog (with its
    // syncs) as the file's last connection to close. A write that finds it in use by another
    // handle opens a connection of its own, as before.
    std::shared_ptr<catalog_db> pin;
};

// A long-lived process opens environments for as long as it lives: the guards are kept to a
// bound; the oldest goes first and, asked about, answers as left behind (a refusal, never a
// write past another's save).
constexpr size_t kGuardLimit = 1024;

struct guard_registry {
    std::mutex lock;
    std::vector<stamp_guard> guards;
    uint64_t next_id = 1;
};

guard_registry& registry() {
    static guard_registry r;
    return r;
}

bool follows(const stamp_guard& g, const catalog_db& c, uint64_t writer) {
    return g.device == c.device && g.inode == c.inode && g.writer == writer;
}

}  // namespace

bool guards_admit(const catalog_db& c, int64_t before) noexcept {
    if (c.device == 0 && c.inode == 0) return true;
    const uint64_t writer = current_writer.load();
    guard_registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    bool admitted = true;
    for (stamp_guard& g : r.guards) {
        if (!follows(g, c, writer)) continue;
        if (g.known != before) g.behind = true;
        if (g.behind && g.enforced) admitted = false;
    }
    return admitted;
}

void note_own_stamp(const catalog_db& c, int64_t stamp) noexcept {
    if (c.device == 0 && c.inode == 0) return;
    const uint64_t writer = current_writer.load();
    guard_registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    for (stamp_guard& g : r.guards)
        if (follows(g, c, writer) && !g.behind && g.known == stamp - 1) g.known = stamp;
}

bool guard_known(const catalog_db& c, int64_t* known) noexcept {
    if (c.device == 0 && c.inode == 0) return false;
    const uint64_t writer = current_writer.load();
    guard_registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    for (const stamp_guard& g : r.guards) {
        if (!follows(g, c, writer) || g.behind) continue;
        *known = g.known;
        return true;
    }
    return false;
}

void guards_pass_merges(const catalog_db& c, int64_t from, int64_t to) noexcept {
    const uint64_t writer = current_writer.load();
    guard_registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    for (stamp_guard& g : r.guards)
        if (follows(g, c, writer) && !g.behind && g.known == from) g.known = to;
}

uint64_t enter_catalog_writer() { return current_writer.exchange(next_writer++); }

void leave_catalog_writer(uint64_t previous) {
    const uint64_t leaving = current_writer.exchange(previous);
    std::vector<std::shared_ptr<catalog_db>> closing;   // closed once the lock is given back
    guard_registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    try {
        for (stamp_guard& g : r.guards)
            if (g.writer == leaving && g.pin) closing.push_back(std::move(g.pin));
    } catch (...) {
        // Closed under the lock below instead.
    }
    r.guards.erase(std::remove_if(r.guards.begin(), r.guards.end(),
                                  [leaving](const stamp_guard& g) { return g.writer == leaving; }),
                   r.guards.end());
}

std::shared_ptr<catalog_db> writer_connection(const std::string& path) noexcept {
    try {
        struct stat st;
        if (::stat(path.c_str(), &st) != 0) return nullptr;
        const uint64_t writer = current_writer.load();
        guard_registry& r = registry();
        std::lock_guard<std::mutex> hold(r.lock);
        for (const stamp_guard& g : r.guards) {
            if (g.writer != writer || g.path != path || !g.pin) continue;
            // The file the pin was opened on, still in its place; held by no other handle, so
            // that no one else's transaction takes this write in.
            const catalog_db& c = *g.pin;
            if (c.writable && !c.in_transaction && c.device == static_cast<uint64_t>(st.st_dev) &&
                c.inode == static_cast<uint64_t>(st.st_ino) && g.pin.use_count() == 1)
                return g.pin;
        }
    } catch (...) {
        // The write opens a connection of its own.
    }
    return nullptr;
}

}  // namespace qor::runtime

using namespace qor::runtime;

namespace {

// The current writer's guard of libref.name, or null; the registry's lock is held.
stamp_guard* guard_of(guard_registry& r, std::string_view libref, std::string_view name) {
    std::string path;
    if (catalog_file_path(libref, name, &path) != 0) return nullptr;
    const uint64_t writer = current_writer.load();
    for (stamp_guard& g : r.guards)
        if (g.writer == writer && g.path == path) return &g;
    return nullptr;
}

}  // namespace

int qor_catalog_guard(qor_catalog* catalog, int64_t* stamp) try {
    if (!catalog || !catalog->db || !stamp) return static_cast<int>(QOR_C_NULL);
    const int rc = catalog_read_stamp(*catalog->db, stamp);
    if (rc != 0) return rc;
    stamp_guard g;
    g.path = catalog->db->path;
    g.device = catalog->db->device;
    g.inode = catalog->db->inode;
    g.writer = current_writer.load();
    g.known = *stamp;
    guard_registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    r.guards.erase(std::remove_if(r.guards.begin(), r.guards.end(),
                                  [&g](const stamp_guard& o) { return o.writer == g.writer && o.path == g.path; }),
                   r.guards.end());
    if (r.guards.size() >= kGuardLimit) r.guards.erase(r.guards.begin());   // the oldest
    g.id = r.next_id++;
    r.guards.push_back(std::move(g));
    return 0;
} catch (...) {
    return static_cast<int>(QOR_C_NO_MEMORY);
}

int qor_catalog_guard_state(std::string_view libref, std::string_view name, int64_t* stamp) try {
    guard_registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    const stamp_guard* g = guard_of(r, libref, name);
    if (g == nullptr) return -1;
    if (stamp) *stamp = g->known;
    return g->behind ? 1 : 0;
} catch (...) {
    return -2;
}

void qor_catalog_guard_enforce(std::string_view libref, std::string_view name) try {
    std::string path;
    {
        guard_registry& r = registry();
        std::lock_guard<std::mutex> hold(r.lock);
        stamp_guard* g = guard_of(r, libref, name);
        if (g == nullptr) return;
        g->enforced = true;
        if (g->pin) return;
        path = g->path;
    }
    // Only the file there now: a writable open of a path whose file is gone would make an empty one.
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return;
    std::shared_ptr<catalog_db> pin;
    if (open_catalog_db(path, true, &pin) != 0) return;   // not pinned: each write opens as before
    guard_registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    stamp_guard* g = guard_of(r, libref, name);
    if (g != nullptr && !g->pin && g->device == pin->device && g->inode == pin->inode) g->pin.swap(pin);
    // A pin not taken closes here, with the lock held: a connection of a file this process has
    // open elsewhere folds nothing back.
} catch (...) {
    // Not found for want of memory: its state is then asked in vain too, and refuses.
}

void qor_catalog_guard_end(std::string_view libref, std::string_view name) try {
    guard_registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    if (const stamp_guard* g = guard_of(r, libref, name)) {
        const uint64_t id = g->id;
        r.guards.erase(std::remove_if(r.guards.begin(), r.guards.end(),
                                      [id](const stamp_guard& o) { return o.id == id; }),
                       r.guards.end());
    }
} catch (...) {
    // Left to the end of the writer's step.
}

size_t qor_catalog_guard_count() {
    guard_registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    return r.guards.size();
}

// Kept for callers that compare stamps they read: every stamp after `from` up to `to` is the
// current writer's when its guard of the file followed them all.
int qor_catalog_stamps_own(qor_catalog* catalog, int64_t from, int64_t to) try {
    if (!catalog || !catalog->db || to <= from) return 0;
    guard_registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    const uint64_t writer = current_writer.load();
    for (const stamp_guard& g : r.guards)
        if (g.writer == writer && g.device == catalog->db->device && g.inode == catalog->db->inode && !g.behind &&
            g.known == to)
            return 1;
    return 0;
} catch (...) {
    return 0;
}
