// Catalog files as SQLite databases: opening with the checks that say why a file is not a usable
// catalog, creating (or bringing up to date) the schema, and the one-transaction reads and writes
// of whole entries.
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "host/catalog_guards.h"
#include "runtime/storage/catalog_sqlite.h"
#include "runtime/storage/libraries.h"

namespace qor::runtime {

namespace {

constexpr int kApplicationId = 0x514F5243;   // "QORC": marks a file as one of our catalogs
// Format 2 adds the change stamp; a format 1 catalog opened for update is brought up to 2.
int busy_timeout_ms = 10000;   // how long an open or commit waits for another process

// The rows live in a table of row numbers and are found through the index of their keys. Keyed
// by (name, type) themselves (format 2), a row larger than its page spills onto overflow pages,
// and SQLite reads all of such a row whenever a search compares a key with it: every look-up of
// any entry that passed a 36 MB counterparty document read the whole document. The index holds
// the keys alone, so a search reads only the row it finds.
const char* kSchema =
    "CREATE TABLE entries ("
    " name TEXT NOT NULL,"
    " type TEXT NOT NULL,"
    " description BLOB NOT NULL DEFAULT x'',"
    " created_us INTEGER NOT NULL,"
    " modified_us INTEGER NOT NULL,"
    " data BLOB NOT NULL,"
    " UNIQUE (name, type))";

// One row: the change stamp, advanced by every transaction that writes.
const char* kStateSchema =
    "CREATE TABLE catalog_state (stamp INTEGER NOT NULL);"
    "INSERT INTO catalog_state (stamp) VALUES (0)";

// Whether a catalog file lies directly in the WORK library's directory.
bool in_work_library(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return false;
    const std::string work = library_directory("WORK");
    return !work.empty() && path.compare(0, slash, work) == 0 && slash == work.size();
}

// How a writable catalog waits for the disk. Catalogs of WORK are scratch (working copies, the
// run's own lists): WORK goes with the run, so their writes need not survive a power failure.
// A result library's PROPERS catalog is written by one run, list after list, and reaches the
// disk when the run's last connection closes it: its commits need not wait each. Every other
// catalog, an environment above all, holds what a user saved: each commit is on the disk when
// it returns.
const char* synchronous_pragma(const std::string& path) {
    if (in_work_library(path)) return "PRAGMA synchronous = OFF";
    const size_t slash = path.rfind('/');
    const std::string file = path.substr(slash == std::string::npos ? 0 : slash + 1);
    if (file.size() > 8 && strncasecmp(file.c_str(), "propers.", 8) == 0) return "PRAGMA synchronous = NORMAL";
    return "PRAGMA synchronous = FULL";
}

// The entries table must have exactly our columns; anything else is not our catalog.
bool has_our_columns(sqlite3* db) {
    statement st(db, "SELECT name FROM pragma_table_info('entries') ORDER BY cid");
    if (!st) return false;
    const char* want[] = {"name", "type", "description", "created_us", "modified_us", "data"};
    size_t seen = 0;
    while (sqlite3_step(st.s) == SQLITE_ROW) {
        const unsigned char* col = sqlite3_column_text(st.s, 0);
        if (seen >= 6 || !col || std::strcmp(reinterpret_cast<const char*>(col), want[seen]) != 0)
            return false;
        ++seen;
    }
    return seen == 6;
}

// Runs change(db) (an SQLite code) in one immediate transaction; 0, or the failure reported as
// "<path> <failure>" with the transaction rolled back.
template <class Change>
int in_immediate_transaction(sqlite3* db, const std::string& path, const char* failure, Change change) {
    int rc = exec(db, "BEGIN IMMEDIATE");
    if (rc != SQLITE_OK) return fail_sqlite(db, rc, path, failure);
    rc = change();
    if (rc == SQLITE_OK) rc = exec(db, "COMMIT");
    if (rc != SQLITE_OK) {
        int code = fail_sqlite(db, rc, path, failure);
        exec(db, "ROLLBACK");
        return code;
    }
    return 0;
}

int create_schema(sqlite3* db, const std::string& path) {
    // Readers keep reading while a writer commits. The file takes the write-ahead log before its
    // first table, so that the schema is written once, through the log: switching an existing
    // file over would take a rollback-journal transaction and its waits for the disk as well.
    exec(db, "PRAGMA journal_mode = WAL");
    int rc = in_immediate_transaction(db, path, "cannot be created", [&] {
        long long tables = 0;
        int step = query_int(db, "SELECT count(*) FROM sqlite_schema", &tables);
        if (step != SQLITE_OK || tables != 0) return step;   // another process may have created it meanwhile
        step = exec(db, kSchema);
        if (step == SQLITE_OK) step = exec(db, kStateSchema);
        std::string mark = "PRAGMA application_id = " + std::to_string(kApplicationId);
        if (step == SQLITE_OK) step = exec(db, mark.c_str());
        std::string version = "PRAGMA user_version = " + std::to_string(kCatalogFormatVersion);
        if (step == SQLITE_OK) step = exec(db, version.c_str());
        return step;
    });
    return rc;
}

// Brings a format 1 catalog to format 2: the change stamp table, in one transaction.
int add_stamp(sqlite3* db, const std::string& path) {
    return in_immediate_transaction(db, path, "cannot be brought up to date", [&] {
        long long version = 0;
        int step = query_int(db, "PRAGMA user_version", &version);
        if (step != SQLITE_OK || version != 1) return step;   // another process may have done it meanwhile
        step = exec(db, kStateSchema);
        // Its entries keep their layout, which is format 2's.
        if (step == SQLITE_OK) step = exec(db, ("PRAGMA user_version = " + std::to_string(kStampFormatVersion)).c_str());
        return step;
    });
}

// Checks (and when empty and writable, creates) the catalog layout.
int check_layout(sqlite3* db, const std::string& path, bool writable) {
    long long tables = 0, app_id = 0, version = 0;
    int rc = query_int(db, "SELECT count(*) FROM sqlite_schema", &tables);
    if (rc == SQLITE_OK) rc = query_int(db, "PRAGMA application_id", &app_id);
    if (rc == SQLITE_OK) rc = query_int(db, "PRAGMA user_version", &version);
    if (rc != SQLITE_OK) return fail_sqlite(db, rc, path, "cannot be opened");
    if (tables == 0 && app_id == 0) {
        if (!writable)
            return catalog_fail(QOR_C_NOT_CATALOG, "Catalog " + path + " cannot be opened: the file is empty.");
        return create_schema(db, path);
    }
    if (app_id != kApplicationId)
        return catalog_fail(QOR_C_NOT_CATALOG,
                            "Catalog " + path + " cannot be opened: the file is a database but not a catalog.");
    if (version > kCatalogFormatVersion)
        return catalog_fail(QOR_C_NOT_CATALOG, "Catalog " + path + " cannot be opened: it was written in format " +
                                                   std::to_string(version) + ", newer than this release reads (" +
                                                   std::to_string(kCatalogFormatVersion) + ").");
    if (version < 1 || !has_our_columns(db))
        return catalog_fail(QOR_C_DAMAGED, "Catalog " + path + " cannot be opened: its entry table is missing or altered.");
    if (version == 1) {
        if (!writable) return 0;   // read as it is: its stamp reads 0
        return add_stamp(db, path);
    }
    long long rows = 0;
    rc = query_int(db, "SELECT count(*) FROM catalog_state", &rows);
    if (rc != SQLITE_OK || rows != 1)
        return catalog_fail(QOR_C_DAMAGED, "Catalog " + path + " cannot be opened: its change stamp is missing or altered.");
    return 0;
}

std::string column_bytes(sqlite3_stmt* s, int column) {
    const void* bytes = sqlite3_column_blob(s, column);
    int length = sqlite3_column_bytes(s, column);
    return bytes && length > 0 ? std::string(static_cast<const char*>(bytes), length) : std::string();
}

std::string column_text(sqlite3_stmt* s, int column) {
    const unsigned char* text = sqlite3_column_text(s, column);
    int length = sqlite3_column_bytes(s, column);
    return text ? std::string(reinterpret_cast<const char*>(text), length) : std::string();
}

int step_done(catalog_db& c, statement& st, const char* doing) {
    if (!st) return fail_sqlite(c.db, sqlite3_errcode(c.db), c.path, doing);
    int rc = sqlite3_step(st.s);
    if (rc != SQLITE_DONE) return fail_sqlite(c.db, rc, c.path, doing);
    return 0;
}

int exists_in(catalog_db& c, const std::string& name, const std::string& type, bool* exists) {
    statement st(c.db, "SELECT 1 FROM entries WHERE name = ?1 AND type = ?2");
    if (!st) return fail_sqlite(c.db, sqlite3_errcode(c.db), c.path, "cannot be read");
    sqlite3_bind_text(st.s, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st.s, 2, type.data(), static_cast<int>(type.size()), SQLITE_TRANSIENT);
    int rc = sqlite3_step(st.s);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return fail_sqlite(c.db, rc, c.path, "cannot be read");
    *exists = rc == SQLITE_ROW;
    return 0;
}

// A file cut short loses its last pages without SQLite noticing (a short read is taken as zeros):
// the page count in the header must fit in the file. The header's count is valid only when its
// version mark matches its change counter, and while a log holds pages not yet folded back into
// the file, the file may rightly be shorter.
int check_not_truncated(const std::string& path, off_t file_size) {
    unsigned char header[100];
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return 0;   // the open that follows says why
    size_t got = std::fread(header, 1, sizeof header, f);
    std::fclose(f);
    if (got < sizeof header || std::memcmp(header, "SQLite format 3", 16) != 0) return 0;
    auto be32 = [&](int at) {
        return (uint32_t{header[at]} << 24) | (uint32_t{header[at + 1]} << 16) | (uint32_t{header[at + 2]} << 8) |
               uint32_t{header[at + 3]};
    };
    uint32_t page_size = (uint32_t{header[16]} << 8) | header[17];
    if (page_size == 1) page_size = 65536;
    if (be32(92) != be32(24) || page_size < 512) return 0;
    struct stat log;
    if (stat((path + "-wal").c_str(), &log) == 0 && log.st_size > 0) return 0;
    uint64_t expected = uint64_t{be32(28)} * page_size;
    if (static_cast<uint64_t>(file_size) >= expected) return 0;
    return catalog_fail(QOR_C_DAMAGED, "Catalog " + path + " cannot be opened: the file is damaged, truncated to " +
                                           std::to_string(file_size) + " of its " + std::to_string(expected) +
                                           " bytes.");
}

// The connections this process has open, per catalog file: SQLite folds the write-ahead log back
// into the file and removes the log and its index (-wal, -shm) only when the last connection to
// the file closes, and only a connection that may write can do that.
// Never destroyed: connections kept in static objects close after the end of main.
struct open_file_counts {
    std::mutex lock;
    std::map<std::pair<uint64_t, uint64_t>, int> connections;
};
open_file_counts& open_files() {
    static open_file_counts* counts = new open_file_counts;
    return *counts;
}

void count_connection(const catalog_db& c) {
    open_file_counts& files = open_files();
    std::lock_guard<std::mutex> hold(files.lock);
    ++files.connections[{c.device, c.inode}];
}

// Whether this process has a connection open to the file.
bool open_in_this_process(const struct stat& st) {
    open_file_counts& files = open_files();
    std::lock_guard<std::mutex> hold(files.lock);
    return files.connections.count({static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)}) > 0;
}

// Whether the closing connection was the last one of this process to its file.
bool forget_connection(const catalog_db& c) {
    open_file_counts& files = open_files();
    std::lock_guard<std::mutex> hold(files.lock);
    auto at = files.connections.find({c.device, c.inode});
    if (at == files.connections.end()) return false;
    if (--at->second > 0) return false;
    files.connections.erase(at);
    return true;
}

// After the last connection of this process to a catalog closed without being able to write:
// a connection that may write, opened and closed at once, folds the log back and removes it,
// unless another process still has the file open (SQLite then leaves both). Nothing is reported:
// the log is only kept longer.
void fold_log_back(const catalog_db& c) {
    struct stat now;
    if (stat(c.path.c_str(), &now) != 0 || static_cast<uint64_t>(now.st_dev) != c.device ||
        static_cast<uint64_t>(now.st_ino) != c.inode)
        return;   // another file took its place, or it was removed
    struct stat side;
    if (stat((c.path + "-wal").c_str(), &side) != 0 && stat((c.path + "-shm").c_str(), &side) != 0) return;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(c.path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK) {
        sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        long long version = 0;
        query_int(db, "PRAGMA user_version", &version);   // a read opens the log, so that closing folds it
    }
    sqlite3_close_v2(db);
}

// A catalog is kept with a write-ahead log, and a reader shares the log's index (-shm) beside the
// file. Where that index does not exist and cannot be made (a library the user may read but not
// write), the file is opened as immutable: SQLite then reads the file alone, takes no locks and
// needs nothing beside it. The log is folded back and removed by the last writer to close, so
// the file holds every committed entry. The file name goes into a URI, its %, ? and # escaped.
std::string read_only_name(const std::string& path, int* flags, bool immutable = false) {
    const size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (!immutable && (access((path + "-shm").c_str(), F_OK) == 0 || access(directory.c_str(), W_OK) == 0))
        return path;
    std::string uri = "file:";
    for (const char c : path) {
        if (c == '%' || c == '?' || c == '#') {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
            uri += escaped;
        } else {
            uri += c;
        }
    }
    *flags |= SQLITE_OPEN_URI;
    return uri + "?immutable=1";
}

}  // namespace

int check_stored_name(catalog_db& c, const std::string& name, const std::string& type) {
    if (catalog_name(name) == name && catalog_type(type) == type) return 0;
    return catalog_fail(QOR_C_DAMAGED, "Catalog " + c.path + " is damaged: it holds an entry named \"" +
                                           shown_name(name) + "." + shown_name(type) + "\", which no entry can be.");
}

// The code and reason for an SQLite failure on the catalog file.
int fail_sqlite(sqlite3* db, int rc, const std::string& path, const char* doing) {
    std::string what = "Catalog " + path + " " + doing + ": ";
    std::string detail = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    switch (rc & 0xFF) {
    case SQLITE_NOTADB:
        return catalog_fail(QOR_C_NOT_CATALOG, what + "the file is not a catalog (not a database).");
    case SQLITE_CORRUPT:
        return catalog_fail(QOR_C_DAMAGED, what + "the file is damaged or truncated (" + detail + ").");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    // A read that could not start in SQLite's hundred tries (about ten seconds) because another
    // process holds the log's index while it builds it (a process halted there, say): that
    // process holds a lock like any other.
    case SQLITE_PROTOCOL:
        return catalog_fail(QOR_C_LOCKED, what + "the file is locked by another process.");
    case SQLITE_NOMEM:
        return catalog_fail(QOR_C_NO_MEMORY, what + "out of memory.");
    case SQLITE_READONLY:
        return catalog_fail(QOR_C_READ_ONLY, what + "the file cannot be written (" + detail + ").");
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR:
    case SQLITE_PERM:
    case SQLITE_FULL:
        return catalog_fail(QOR_C_IO, what + detail + ".");
    default:
        return catalog_fail(QOR_C_DAMAGED, what + detail + ".");
    }
}

// Runs one statement that returns at most one integer; rc is the SQLite result.
int query_int(sqlite3* db, const char* sql, long long* value) {
    statement st(db, sql);
    if (!st) return sqlite3_errcode(db);
    int rc = sqlite3_step(st.s);
    if (rc == SQLITE_ROW) {
        *value = sqlite3_column_int64(st.s, 0);
        return SQLITE_OK;
    }
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

int exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

int in_transaction(catalog_db& c, const char* doing, int (*body)(catalog_db&, const void*), const void* arg) {
    if (!c.writable)
        return catalog_fail(QOR_C_READ_ONLY, "Catalog " + c.path + " was opened for input and cannot be changed.");
    // Inside the caller's transaction a failing write takes back only itself.
    const char* open = c.in_transaction ? "SAVEPOINT single_write" : "BEGIN IMMEDIATE";
    const char* undo = c.in_transaction ? "ROLLBACK TO single_write; RELEASE single_write" : "ROLLBACK";
    int rc = exec(c.db, open);
    if (rc != SQLITE_OK) return fail_sqlite(c.db, rc, c.path, doing);
    int code = 0;
    try {
        code = body(c, arg);
        if (code == 0 && !c.in_transaction) code = advance_stamp(c);
    } catch (...) {   // a body that throws (out of memory) leaves nothing open nor half-written
        exec(c.db, undo);
        if (!c.in_transaction) c.stamp_written = -1;
        throw;
    }
    if (code != 0) {
        exec(c.db, undo);
        return code;
    }
    rc = exec(c.db, c.in_transaction ? "RELEASE single_write" : "COMMIT");
    if (rc != SQLITE_OK) {
        code = fail_sqlite(c.db, rc, c.path, doing);
        exec(c.db, undo);
        c.stamp_written = -1;
        return code;
    }
    if (!c.in_transaction && c.stamp_written >= 0) note_own_stamp(c, c.stamp_written);
    if (!c.in_transaction) c.stamp_written = -1;
    return 0;
}

int advance_stamp(catalog_db& c) {
    if (!c.has_stamp) return 0;
    // The stamp as found, under the transaction's write lock: a writer that guards it learns here,
    // and only here, whether someone else wrote since its last write.
    long long before = -1;
    int rc = query_int(c.db, "SELECT stamp FROM catalog_state", &before);
    if (rc != SQLITE_OK) return fail_sqlite(c.db, rc, c.path, "cannot be written");
    if (catalog_merging()) {
        // A run's record of its output: written whatever the writer's guard knows, and its stamp
        // noted as a merge, which no writer's guard takes for another's definition.
        rc = note_merge(c, before + 1);
        if (rc != 0) return rc;
    } else {
        // Stamps given by merges since this writer last wrote leave its guard where it was.
        int64_t known = 0;
        if (guard_known(c, &known) && known < before && merged_between(c, known, before))
            guards_pass_merges(c, known, before);
        if (!guards_admit(c, before))
            return catalog_fail(QOR_C_CHANGED,
                                "Catalog " + c.path + " was changed by another writer since this one last wrote it.",
                                true);
    }
    rc = exec(c.db, "UPDATE catalog_state SET stamp = stamp + 1");
    if (rc != SQLITE_OK) return fail_sqlite(c.db, rc, c.path, "cannot be written");
    c.stamp_written = before + 1;
    return 0;
}

catalog_db::~catalog_db() {
    sqlite3_finalize(read_statement);
    sqlite3_close_v2(db);
    if (counted && forget_connection(*this) && !writable && !leave_log) {
        try {
            fold_log_back(*this);
        } catch (const std::bad_alloc&) {
            // The log stays until the next connection to the file closes.
        }
    }
}

void fold_stale_catalog_logs(const std::string& directory) {
    static const std::string kLogEnd = ".qor7bcat-wal";
    std::vector<std::string> logged;
    if (DIR* dir = ::opendir(directory.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.size() > kLogEnd.size() && name.compare(name.size() - kLogEnd.size(), kLogEnd.size(), kLogEnd) == 0)
                logged.push_back(directory + "/" + name.substr(0, name.size() - 4));
        }
        ::closedir(dir);
    }
    for (const std::string& path : logged) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) continue;
        {
            open_file_counts& files = open_files();
            std::lock_guard<std::mutex> hold(files.lock);
            if (files.connections.count({static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)}) > 0)
                continue;
        }
        catalog_db probe;
        probe.path = path;
        probe.device = static_cast<uint64_t>(st.st_dev);
        probe.inode = static_cast<uint64_t>(st.st_ino);
        fold_log_back(probe);
    }
}

int set_catalog_busy_timeout(int milliseconds) {
    int previous = busy_timeout_ms;
    busy_timeout_ms = milliseconds;
    return previous;
}

int catalog_busy_timeout() { return busy_timeout_ms; }

namespace {

int open_catalog(const std::string& path, bool writable, bool unchanged, std::shared_ptr<catalog_db>* out) {
    struct stat st;
    bool exists = stat(path.c_str(), &st) == 0;
    if (!exists && !writable)
        return catalog_fail(QOR_C_NOT_FOUND, "Catalog " + path + " does not exist.", true);
    if (exists && !S_ISREG(st.st_mode))
        return catalog_fail(QOR_C_NOT_CATALOG, "Catalog " + path + " cannot be opened: it is not a regular file.");
    // The header is read through a descriptor of its own, and closing a descriptor drops every
    // POSIX lock this process holds on the file, SQLite's included: with a connection of this
    // process open, another process could then take the file as unused, fold its log back and
    // remove it under that connection, which would read entries half old, half new. The file was
    // checked when this process opened its first connection to it.
    if (exists && !open_in_this_process(st)) {
        int code = check_not_truncated(path, st.st_size);
        if (code != 0) return code;
    }
    auto c = std::make_shared<catalog_db>();
    c->path = path;
    c->writable = writable;
    c->leave_log = unchanged;
    if (exists) {
        c->device = static_cast<uint64_t>(st.st_dev);
        c->inode = static_cast<uint64_t>(st.st_ino);
    }
    int flags = writable ? (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) : SQLITE_OPEN_READONLY;
    struct stat log;
    const bool immutable = unchanged && (stat((path + "-wal").c_str(), &log) != 0 || log.st_size == 0);
    const std::string name = writable ? path : read_only_name(path, &flags, immutable);
    int rc = sqlite3_open_v2(name.c_str(), &c->db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) return fail_sqlite(c->db, rc, path, "cannot be opened");
    sqlite3_extended_result_codes(c->db, 1);
    sqlite3_busy_timeout(c->db, busy_timeout_ms);
    // A catalog file may come from anywhere: never let its schema run code or write outside the
    // ordinary tables.
    sqlite3_db_config(c->db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(c->db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    if (writable) {
        const char* synchronous = synchronous_pragma(path);
        exec(c->db, synchronous);
        // A catalog that holds what a user saves (an environment, synced in full) has its log
        // folded back as the writes go (after about 8 pages, where SQLite waits for 1,000) and cut
        // back to 32 KB when it starts over: a step writing an environment in place needs little
        // more disk than what the environment holds, not the log of every definition it made.
        // WORK and a run's result catalog are written once a step and keep SQLite's own fold.
        if (std::strcmp(synchronous, "PRAGMA synchronous = FULL") == 0) {
            exec(c->db, "PRAGMA wal_autocheckpoint = 8");
            exec(c->db, "PRAGMA journal_size_limit = 32768");
        }
    }
    int code = check_layout(c->db, path, writable);
    if (code != 0) return code;
    long long version = 0;
    query_int(c->db, "PRAGMA user_version", &version);
    c->has_stamp = version >= kStampFormatVersion;
    if (!exists && stat(path.c_str(), &st) == 0) {   // made by this open
        c->device = static_cast<uint64_t>(st.st_dev);
        c->inode = static_cast<uint64_t>(st.st_ino);
    }
    if (c->device != 0 || c->inode != 0) {
        try {
            count_connection(*c);
            c->counted = true;
        } catch (const std::bad_alloc&) {
            // Not counted: its close leaves the log to a later connection.
        }
    }
    *out = std::move(c);
    return 0;
}

}  // namespace

int open_catalog_db(const std::string& path, bool writable, std::shared_ptr<catalog_db>* out) {
    return open_catalog(path, writable, false, out);
}

int open_catalog_db_unchanged(const std::string& path, std::shared_ptr<catalog_db>* out) {
    return open_catalog(path, false, true, out);
}

int catalog_read_entry(catalog_db& c, const std::string& name, const std::string& type, stored_entry* out,
                       bool with_data) {
    if (!with_data) {
        // A row's result columns are all read when it is stepped to: without the data its pages
        // are never read only when the statement does not name it. Asking whether a large entry
        // is there so costs no more than asking about a small one.
        statement st(c.db, "SELECT description, created_us, modified_us FROM entries WHERE name = ?1 AND type = ?2");
        if (!st) return fail_sqlite(c.db, sqlite3_errcode(c.db), c.path, "cannot be read");
        sqlite3_bind_text(st.s, 1, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
        sqlite3_bind_text(st.s, 2, type.data(), static_cast<int>(type.size()), SQLITE_STATIC);
        const int rc = sqlite3_step(st.s);
        if (rc == SQLITE_DONE) return static_cast<int>(QOR_C_NOT_FOUND);
        if (rc != SQLITE_ROW) return fail_sqlite(c.db, rc, c.path, "cannot be read");
        out->name = name;
        out->type = type;
        out->description = column_bytes(st.s, 0);
        out->created_us = sqlite3_column_int64(st.s, 1);
        out->modified_us = sqlite3_column_int64(st.s, 2);
        out->data.clear();
        return 0;
    }
    // An environment opens thousands of entries one after the other: the statement is kept. A
    // result column is copied whole into SQLite's memory before it is copied into ours: a large
    // entry of a catalog whose rows have row numbers (format 3) is read through a blob handle
    // straight into the entry's buffer instead. Small entries come as a column, since a blob
    // handle costs a statement of its own.
    if (c.read_statement == nullptr) {
        c.read_large_by_blob =
            sqlite3_prepare_v3(c.db,
                               "SELECT description, created_us, modified_us,"
                               " CASE WHEN length(data) <= 262144 THEN data END, length(data), rowid"
                               " FROM entries WHERE name = ?1 AND type = ?2",
                               -1, SQLITE_PREPARE_PERSISTENT, &c.read_statement, nullptr) == SQLITE_OK;
        if (!c.read_large_by_blob &&
            sqlite3_prepare_v3(c.db, "SELECT description, created_us, modified_us, data FROM entries WHERE name = ?1 AND type = ?2",
                               -1, SQLITE_PREPARE_PERSISTENT, &c.read_statement, nullptr) != SQLITE_OK)
            return fail_sqlite(c.db, sqlite3_errcode(c.db), c.path, "cannot be read");
    }
    sqlite3_stmt* st = c.read_statement;
    struct done_with {   // leaves the statement reset and unbound on every path
        sqlite3_stmt* s;
        ~done_with() {
            sqlite3_reset(s);
            sqlite3_clear_bindings(s);
        }
    } reset{st};
    sqlite3_bind_text(st, 1, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
    sqlite3_bind_text(st, 2, type.data(), static_cast<int>(type.size()), SQLITE_STATIC);
    int rc = sqlite3_step(st);
    if (rc == SQLITE_DONE) return static_cast<int>(QOR_C_NOT_FOUND);
    if (rc != SQLITE_ROW) return fail_sqlite(c.db, rc, c.path, "cannot be read");
    out->name = name;
    out->type = type;
    out->description = column_bytes(st, 0);
    out->created_us = sqlite3_column_int64(st, 1);
    out->modified_us = sqlite3_column_int64(st, 2);
    if (!c.read_large_by_blob || sqlite3_column_type(st, 3) != SQLITE_NULL) {
        out->data = column_bytes(st, 3);
        return 0;
    }
    // Read while the statement holds the snapshot it found the row in.
    const sqlite3_int64 length = sqlite3_column_int64(st, 4);
    struct blob_handle {   // closed on every path, a failed allocation's too
        sqlite3_blob* b = nullptr;
        ~blob_handle() { sqlite3_blob_close(b); }
    } blob;
    rc = sqlite3_blob_open(c.db, "main", "entries", "data", sqlite3_column_int64(st, 5), 0, &blob.b);
    if (rc == SQLITE_OK && sqlite3_blob_bytes(blob.b) != length) rc = SQLITE_CORRUPT;
    if (rc == SQLITE_OK) {
        out->data.resize(static_cast<size_t>(length));
        rc = sqlite3_blob_read(blob.b, out->data.data(), static_cast<int>(length), 0);
    }
    if (rc != SQLITE_OK) {
        out->data.clear();
        return fail_sqlite(c.db, rc, c.path, "cannot be read");
    }
    return 0;
}

int catalog_write_entry(catalog_db& c, const stored_entry& entry) {
    auto body = [](catalog_db& c, const void* arg) -> int {
        const stored_entry& e = *static_cast<const stored_entry*>(arg);
        statement st(c.db,
                     "INSERT INTO entries (name, type, description, created_us, modified_us, data)"
                     " VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT (name, type) DO UPDATE SET"
                     " description = excluded.description, modified_us = excluded.modified_us,"
                     " data = excluded.data");
        if (st) {
            sqlite3_bind_text(st.s, 1, e.name.data(), static_cast<int>(e.name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(st.s, 2, e.type.data(), static_cast<int>(e.type.size()), SQLITE_TRANSIENT);
            sqlite3_bind_blob(st.s, 3, e.description.data(), static_cast<int>(e.description.size()), SQLITE_STATIC);
            sqlite3_bind_int64(st.s, 4, e.created_us);
            sqlite3_bind_int64(st.s, 5, e.modified_us);
            sqlite3_bind_blob64(st.s, 6, e.data.data(), e.data.size(), SQLITE_STATIC);
        }
        return step_done(c, st, "cannot be written");
    };
    return in_transaction(c, "cannot be written", body, &entry);
}

int catalog_delete_entry(catalog_db& c, const std::string& name, const std::string& type) {
    struct args { const std::string *name, *type; } a{&name, &type};
    auto body = [](catalog_db& c, const void* arg) -> int {
        const args& a = *static_cast<const args*>(arg);
        statement st(c.db, "DELETE FROM entries WHERE name = ?1 AND type = ?2");
        if (st) {
            sqlite3_bind_text(st.s, 1, a.name->data(), static_cast<int>(a.name->size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(st.s, 2, a.type->data(), static_cast<int>(a.type->size()), SQLITE_TRANSIENT);
        }
        int code = step_done(c, st, "cannot be written");
        if (code == 0 && sqlite3_changes(c.db) == 0) return static_cast<int>(QOR_C_NOT_FOUND);
        return code;
    };
    return in_transaction(c, "cannot be written", body, &a);
}

int catalog_rename_entry(catalog_db& c, const std::string& name, const std::string& type,
                         const std::string& new_name) {
    struct args { const std::string *name, *type, *new_name; } a{&name, &type, &new_name};
    auto body = [](catalog_db& c, const void* arg) -> int {
        const args& a = *static_cast<const args*>(arg);
        bool taken = false;
        int code = exists_in(c, *a.new_name, *a.type, &taken);
        if (code != 0) return code;
        if (taken) return static_cast<int>(QOR_C_EXISTS);
        statement st(c.db, "UPDATE entries SET name = ?3 WHERE name = ?1 AND type = ?2");
        if (st) {
            sqlite3_bind_text(st.s, 1, a.name->data(), static_cast<int>(a.name->size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(st.s, 2, a.type->data(), static_cast<int>(a.type->size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(st.s, 3, a.new_name->data(), static_cast<int>(a.new_name->size()), SQLITE_TRANSIENT);
        }
        code = step_done(c, st, "cannot be written");
        if (code == 0 && sqlite3_changes(c.db) == 0) return static_cast<int>(QOR_C_NOT_FOUND);
        return code;
    };
    if (name == new_name) {
        bool exists = false;
        int code = exists_in(c, name, type, &exists);
        return code != 0 ? code : exists ? 0 : static_cast<int>(QOR_C_NOT_FOUND);
    }
    return in_transaction(c, "cannot be written", body, &a);
}

int catalog_list_entries(catalog_db& c, const std::string& type, std::vector<qor_member_info>* out) {
    statement st(c.db,
                 "SELECT name, type, description, length(data), created_us, modified_us FROM entries"
                 " WHERE ?1 = '' OR type = ?1 ORDER BY name, type");
    if (!st) return fail_sqlite(c.db, sqlite3_errcode(c.db), c.path, "cannot be read");
    sqlite3_bind_text(st.s, 1, type.data(), static_cast<int>(type.size()), SQLITE_TRANSIENT);
    out->clear();
    int rc;
    while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {
        qor_member_info info;
        info.name = column_text(st.s, 0);
        info.type = column_text(st.s, 1);
        int code = check_stored_name(c, info.name, info.type);
        if (code != 0) return code;
        info.description = column_bytes(st.s, 2);
        info.size = sqlite3_column_int64(st.s, 3);
        info.created = host_datetime_of_us(sqlite3_column_int64(st.s, 4));
        info.modified = host_datetime_of_us(sqlite3_column_int64(st.s, 5));
        out->push_back(std::move(info));
    }
    if (rc != SQLITE_DONE) return fail_sqlite(c.db, rc, c.path, "cannot be read");
    return 0;
}

int catalog_scan_entries(catalog_db& c, const std::string& type, const qor_entry_visitor& each) {
    // One pass in key order: seeking entries one by one compares keys against whole large records.
    statement st(c.db,
                 "SELECT name, description, created_us, modified_us, data FROM entries WHERE type = ?1"
                 " ORDER BY name");
    if (!st) return fail_sqlite(c.db, sqlite3_errcode(c.db), c.path, "cannot be read");
    sqlite3_bind_text(st.s, 1, type.data(), static_cast<int>(type.size()), SQLITE_TRANSIENT);
    qor_member_info info;
    info.type = type;
    int rc;
    while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {
        info.name = column_text(st.s, 0);
        int code = check_stored_name(c, info.name, info.type);
        if (code != 0) return code;
        info.description = column_bytes(st.s, 1);
        info.created = host_datetime_of_us(sqlite3_column_int64(st.s, 2));
        info.modified = host_datetime_of_us(sqlite3_column_int64(st.s, 3));
        const void* data = sqlite3_column_blob(st.s, 4);
        const int size = sqlite3_column_bytes(st.s, 4);
        info.size = size;
        code = each(info, data != nullptr && size > 0
                              ? std::string_view(static_cast<const char*>(data), static_cast<size_t>(size))
                              : std::string_view());
        if (code != 0) return code;
    }
    if (rc != SQLITE_DONE) return fail_sqlite(c.db, rc, c.path, "cannot be read");
    return 0;
}

}  // namespace qor::runtime
