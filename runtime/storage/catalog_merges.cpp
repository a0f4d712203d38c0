// Merged stamps: the change stamps given by transactions that record what a run did (the record
// of its output) rather than define something. Such a write goes in under the catalog's write lock
// whatever its writer's guard knows, and its stamp is written down in the table catalog_merges, so
// that another writer changing the catalog in place, who finds the stamp moved, can tell a run's
// record from another writer's definition and go on writing.
#include <cstdint>
#include <string>

#include "host/catalog_guards.h"
#include "runtime/core/service_guard.h"
#include "runtime/storage/catalog_sqlite.h"

namespace qor::runtime {

namespace {

// How many merged stamps a catalog keeps: a guard that knows a stamp older than the oldest kept
// is answered as left behind (a refusal, never a write past another's definition).
constexpr long long kMergesKept = 4096;

thread_local int merging_depth = 0;

}  // namespace

bool catalog_merging() noexcept { return merging_depth > 0; }

int note_merge(catalog_db& c, int64_t stamp) {
    int rc = exec(c.db, "CREATE TABLE IF NOT EXISTS catalog_merges (stamp INTEGER PRIMARY KEY)");
    if (rc == SQLITE_OK) {
        const std::string note = "INSERT OR REPLACE INTO catalog_merges (stamp) VALUES (" + std::to_string(stamp) +
                                 ");DELETE FROM catalog_merges WHERE stamp <= " +
                                 std::to_string(stamp - kMergesKept);
        rc = exec(c.db, note.c_str());
    }
    return rc == SQLITE_OK ? 0 : fail_sqlite(c.db, rc, c.path, "cannot be written");
}

bool merged_between(catalog_db& c, int64_t from, int64_t to) {
    if (to <= from) return false;
    const std::string count = "SELECT count(*) FROM catalog_merges WHERE stamp > " + std::to_string(from) +
                              " AND stamp <= " + std::to_string(to);
    long long merged = 0;
    // A catalog without the table holds no merged stamp.
    return query_int(c.db, count.c_str(), &merged) == SQLITE_OK && merged == to - from;
}

}  // namespace qor::runtime

using namespace qor::runtime;

void qor_catalog_merge_begin() { ++merging_depth; }

void qor_catalog_merge_end() {
    if (merging_depth > 0) --merging_depth;
}

int qor_catalog_merging() { return merging_depth > 0 ? 1 : 0; }

int qor_catalog_stamps_merged(qor_catalog* catalog, int64_t from, int64_t to) try {
    if (!catalog || !catalog->db) return 0;
    // One read of the table: the stamps it counts are committed.
    return merged_between(*catalog->db, from, to) ? 1 : 0;
}
QOR_SERVICE_CATCH(0)
