// Connections shared by input opens of one catalog file while a caller's sharing scope is open:
// opening an environment runs a dozen routines that each open its catalog for reading.
#include <sys/stat.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "runtime/storage/catalog_internal.h"

namespace {

// A connection costs the schema read when it opens and the log's teardown when it closes; within
// a scope each catalog file read is opened once. Connections are kept per thread, as opened.
struct Sharing {
    int depth = 0;
    std::vector<std::shared_ptr<qor::runtime::catalog_db>> kept;
};
thread_local Sharing sharing;

}  // namespace

namespace qor::runtime {

std::shared_ptr<catalog_db> shared_input_connection(const std::string& path) {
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

void qor_catalog_share_begin() { ++sharing.depth; }

void qor_catalog_share_end() {
    if (sharing.depth > 0 && --sharing.depth == 0) sharing.kept.clear();
}
