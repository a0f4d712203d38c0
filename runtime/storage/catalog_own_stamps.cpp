// The change stamps each writer's transactions gave each catalog file: a writer that knows every
// stamp between the one it recorded and the current one was its own can tell its own later writes
// from another's save. A writer is a procedure step (catalog_writers.h).
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "host/catalog.h"
#include "runtime/storage/catalog_internal.h"
#include "runtime/storage/catalog_writers.h"

namespace qor::runtime {

namespace {

std::atomic<uint64_t> current_writer{0};
std::atomic<uint64_t> next_writer{1};

std::mutex& stamps_lock() {
    static std::mutex lock;
    return lock;
}

// A stamp reserved by a transaction not yet committed: no writer's, as a writer's number is never
// this one.
constexpr uint64_t kUncommitted = UINT64_MAX;

// Per file (device and inode): the stamps committed in this process, each with its writer, and
// the stamps of transactions that had not committed (kUncommitted).
std::map<std::pair<uint64_t, uint64_t>, std::map<int64_t, uint64_t>>& own_stamps() {
    static std::map<std::pair<uint64_t, uint64_t>, std::map<int64_t, uint64_t>> stamps;
    return stamps;
}

}  // namespace

bool reserve_own_stamp(const catalog_db& c, int64_t stamp) noexcept {
    try {
        std::lock_guard<std::mutex> hold(stamps_lock());
        own_stamps()[{c.device, c.inode}][stamp] = kUncommitted;
        return true;
    } catch (...) {
        return false;
    }
}

void note_own_stamp(const catalog_db& c, int64_t stamp) noexcept {
    try {
        std::lock_guard<std::mutex> hold(stamps_lock());
        const auto file = own_stamps().find({c.device, c.inode});
        if (file == own_stamps().end()) return;
        const auto reserved = file->second.find(stamp);
        if (reserved != file->second.end()) reserved->second = current_writer.load();
    } catch (...) {
        // Only the lock can throw here; the stamp then stays no writer's.
    }
}

uint64_t enter_catalog_writer() { return current_writer.exchange(next_writer++); }

void leave_catalog_writer(uint64_t previous) { current_writer.store(previous); }

bool stamps_written_here(const catalog_db& c, int64_t from, int64_t to) {
    std::lock_guard<std::mutex> hold(stamps_lock());
    const auto found = own_stamps().find({c.device, c.inode});
    if (found == own_stamps().end()) return false;
    const uint64_t writer = current_writer.load();
    for (int64_t stamp = from + 1; stamp <= to; ++stamp) {
        const auto by = found->second.find(stamp);
        if (by == found->second.end() || by->second != writer) return false;
    }
    return to > from;
}

}  // namespace qor::runtime

int qor_catalog_stamps_own(qor_catalog* catalog, int64_t from, int64_t to) try {
    if (!catalog || !catalog->db) return 0;
    return qor::runtime::stamps_written_here(*catalog->db, from, to) ? 1 : 0;
} catch (...) {
    return 0;
}
