// Connections shared by input opens of one catalog file while a caller's sharing scope is open:
// opening an environment runs a dozen routines that each open its catalog for reading. A scope
// may also hold a file at one committed state (an IMPORT reads its source so).
#include <sys/stat.h>

#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/service_guard.h"
#include "runtime/storage/catalog_sqlite.h"

namespace {

// A connection costs the schema read when it opens and the log's teardown when it closes; within
// a scope each catalog file read is opened once. Connections are kept per thread, as opened.
struct Sharing {
    int depth = 0;
    std::vector<std::shared_ptr<qor::runtime::catalog_db>> kept;
};
thread_local Sharing sharing;

// Connections that hold a read transaction, one per catalog file, while a snapshot scope is open.
struct Snapshots {
    int depth = 0;
    std::vector<std::shared_ptr<qor::runtime::catalog_db>> held;
};
thread_local Snapshots snapshots;

}  // namespace

namespace qor::runtime {

std::shared_ptr<catalog_db> snapshot_connection(const std::string& path) {
    if (snapshots.held.empty()) return nullptr;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return nullptr;
    for (const std::shared_ptr<catalog_db>& db : snapshots.held)
        if (db->path == path && db->device == st.st_dev && db->inode == st.st_ino) return db;
    return nullptr;
}

std::shared_ptr<catalog_db> shared_input_connection(const std::string& path) {
    if (std::shared_ptr<catalog_db> held = snapshot_connection(path)) return held;
    if (sharing.depth == 0) return nullptr;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return nullptr;
    // Only the file the connection was opened on: a file renamed into its place is another one.
    for (const std::shared_ptr<catalog_db>& db : sharing.kept)
        if (db->path == path && db->device == st.st_dev && db->inode == st.st_ino) return db;
    return nullptr;
}

void keep_input_connection(const std::shared_ptr<catalog_db>& db) {
    // A catalog of the first format is brought up to date by its first write, which a connection
    // opened before would not know: it is opened anew each time, as outside a scope.
    if (sharing.depth == 0 || db->writable || !db->has_stamp) return;
    try {
        sharing.kept.push_back(db);
    } catch (const std::bad_alloc&) {
        // Not kept: the next open makes a connection of its own.
    }
}

}  // namespace qor::runtime

using namespace qor::runtime;

void qor_catalog_share_begin() { ++sharing.depth; }

void qor_catalog_share_end() {
    if (sharing.depth > 0 && --sharing.depth == 0) sharing.kept.clear();
}

void qor_catalog_snapshot_begin() { ++snapshots.depth; }

void qor_catalog_snapshot_end() {
    if (snapshots.depth > 0 && --snapshots.depth == 0) {
        for (const std::shared_ptr<catalog_db>& db : snapshots.held) exec(db->db, "COMMIT");
        snapshots.held.clear();
    }
}

int qor_catalog_snapshot_hold(std::string_view libref, std::string_view name) try {
    if (snapshots.depth == 0) return static_cast<int>(QOR_C_BAD_REQUEST);
    std::string path;
    int code = catalog_file_path(libref, name, &path);
    if (code != 0) return code;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return 0;   // its opens say what is missing
    for (const std::shared_ptr<catalog_db>& db : snapshots.held)
        if (db->path == path && db->device == st.st_dev && db->inode == st.st_ino) return 0;
    std::shared_ptr<catalog_db> db;
    code = open_catalog_db(path, false, &db);
    if (code != 0) return code;
    // A catalog of the first format is brought up to date by its first write, which a connection
    // opened before would not know: its opens read as they come.
    if (!db->has_stamp) return 0;
    // The read transaction takes its snapshot at its first read.
    long long stamp = 0;
    if (exec(db->db, "BEGIN") != SQLITE_OK) return fail_sqlite(db->db, sqlite3_errcode(db->db), path, "cannot be read");
    const int rc = query_int(db->db, "SELECT stamp FROM catalog_state", &stamp);
    if (rc != SQLITE_OK) {
        exec(db->db, "ROLLBACK");
        return fail_sqlite(db->db, rc, path, "cannot be read");
    }
    snapshots.held.push_back(db);
    return 0;
}
QOR_SERVICE_CATCH(static_cast<int>(QOR_C_NO_MEMORY))
