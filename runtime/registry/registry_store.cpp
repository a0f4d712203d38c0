// The registry file: its place, opening it with the checks that keep a damaged or newer file
// untouched, making a new file whole, and the transaction of each change.
#include "runtime/registry/registry_store.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <ctime>

#include "host/options.h"
#include "host/registry.h"
#include "runtime/core/service_guard.h"
#include "runtime/storage/libraries.h"

namespace qor::runtime::registry {

namespace {

constexpr const char* kFileName = "registry.qor7breg";
constexpr const char* kContent = "qor result registry";

// The schema of version 1. Names are stored upper case; `id` is "A0000001." and the directory
// identifier of `path` when it was recorded.
constexpr const char* kSchema =
    "CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);"
    "INSERT INTO meta VALUES('schema_version','1'),('content','qor result registry');"
    "CREATE TABLE registrations(name TEXT PRIMARY KEY, id TEXT NOT NULL, path TEXT NOT NULL,"
    " description TEXT NOT NULL, created REAL NOT NULL, modified REAL NOT NULL);"
    "CREATE TABLE databases(registration TEXT NOT NULL, member TEXT NOT NULL, two_level_name TEXT NOT NULL,"
    " label TEXT NOT NULL, tables TEXT NOT NULL, variables TEXT NOT NULL, PRIMARY KEY(registration, member));"
    "CREATE TABLE maps(name TEXT PRIMARY KEY, cube TEXT NOT NULL, folder TEXT NOT NULL, block TEXT NOT NULL,"
    " recorded REAL NOT NULL);"
    "CREATE TABLE metadata_libraries(name TEXT PRIMARY KEY, directory TEXT NOT NULL);";

// The registry's directory: the METAREPOSITORY option when it is set, else the QORUSER library.
std::string registry_directory() {
    char buffer[1025];
    int length = 0;
    if (xoptcgt("METAREPOSITORY", buffer, sizeof buffer, &length) == 0 && length > 0 &&
        length < static_cast<int>(sizeof buffer)) {
        std::string named(buffer, static_cast<size_t>(length));
        while (!named.empty() && named.back() == ' ') named.pop_back();
        if (!named.empty()) return named;
    }
    return library_directory("QORUSER");
}

bool file_exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// The file's checks: SQLite's full consistency check (the quick one misses an index out of step
// with its table, into which a change would then be written), then the schema marker and version.
int check_file(sqlite3* db) {
    {
        Statement check(db, "PRAGMA integrity_check");
        if (!check.ok()) return code_of(sqlite3_errcode(db));
        int rc = check.step();
        if (rc != SQLITE_ROW) return code_of(rc == SQLITE_DONE ? SQLITE_CORRUPT : rc);
        if (check.text(0) != "ok") return QOR_REG_DAMAGED;
    }
    Statement meta(db, "SELECT (SELECT value FROM meta WHERE key='content'),"
                       " (SELECT value FROM meta WHERE key='schema_version')");
    if (!meta.ok()) {
        // No meta table: an SQLite file of some other kind.
        int rc = sqlite3_errcode(db);
        return rc == SQLITE_ERROR ? QOR_REG_DAMAGED : code_of(rc);
    }
    int rc = meta.step();
    if (rc != SQLITE_ROW) return code_of(rc);
    if (meta.text(0) != kContent) return QOR_REG_DAMAGED;
    const std::string version = meta.text(1);
    if (version.empty() || version.find_first_not_of("0123456789") != std::string::npos || version.size() > 6)
        return QOR_REG_DAMAGED;
    const int number = std::atoi(version.c_str());
    if (number > QOR_REGISTRY_SCHEMA) return QOR_REG_NEWER;
    if (number < 1) return QOR_REG_DAMAGED;
    return 0;
}

// A new registry written whole under a temporary name and put into place without replacing a
// file another process made meanwhile. 0 or a code.
int make_file(const std::string& path) {
    const std::string temporary = path + ".new" + std::to_string(::getpid());
    ::unlink(temporary.c_str());
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(temporary.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_close_v2(db);
    if (rc != SQLITE_OK) {
        ::unlink(temporary.c_str());
        return code_of(rc);
    }
    // link() fails when the name exists: a registry another process made first is kept.
    const int linked = ::link(temporary.c_str(), path.c_str());
    ::unlink(temporary.c_str());
    if (linked != 0 && !file_exists(path)) return QOR_REG_IO;
    return 0;
}

}  // namespace

int code_of(int sqlite_rc) {
    switch (sqlite_rc & 0xff) {
    case SQLITE_OK: case SQLITE_ROW: case SQLITE_DONE: return 0;
    case SQLITE_NOTADB: case SQLITE_CORRUPT: case SQLITE_FORMAT: case SQLITE_SCHEMA: return QOR_REG_DAMAGED;
    case SQLITE_NOMEM: return QOR_REG_NO_MEMORY;
    case SQLITE_CONSTRAINT: return QOR_REG_EXISTS;
    default: return QOR_REG_IO;
    }
}

double now() {
    // 3653 days lie between 1 January 1960 and 1 January 1970.
    return static_cast<double>(std::time(nullptr)) + 3653.0 * 86400.0;
}

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

Statement::Statement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &s_, nullptr) != SQLITE_OK) {
        sqlite3_finalize(s_);
        s_ = nullptr;
    }
}
Statement::~Statement() { sqlite3_finalize(s_); }
// A value that could not be bound (SQLite copies texts, which may fail) would run the statement
// with NULL in its place: the failure is kept and step() answers it instead.
void Statement::bind(int index, const std::string& text) {
    const int rc = sqlite3_bind_text(s_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK && bind_failure_ == SQLITE_OK) bind_failure_ = rc;
}
void Statement::bind(int index, double value) {
    const int rc = sqlite3_bind_double(s_, index, value);
    if (rc != SQLITE_OK && bind_failure_ == SQLITE_OK) bind_failure_ = rc;
}
int Statement::step() { return bind_failure_ != SQLITE_OK ? bind_failure_ : sqlite3_step(s_); }
std::string Statement::text(int column) const {
    const unsigned char* t = sqlite3_column_text(s_, column);
    return t == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(t),
                                                      static_cast<size_t>(sqlite3_column_bytes(s_, column)));
}
double Statement::number(int column) const { return sqlite3_column_double(s_, column); }

RegistryStore::~RegistryStore() {
    if (in_transaction_) rollback();
    if (db_ != nullptr) sqlite3_close_v2(db_);
}

int RegistryStore::open(bool create) {
    const std::string directory = registry_directory();
    if (directory.empty()) return QOR_REG_NO_PLACE;
    path_ = directory + "/" + kFileName;
    if (!file_exists(path_)) {
        if (!create) return 0;
        if (int rc = make_file(path_)) return rc;
    }
    // Never SQLITE_OPEN_CREATE here: a file removed meanwhile is not made again half-way.
    int rc = sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
        return code_of(rc);
    }
    sqlite3_busy_timeout(db_, 10000);
    // Schema changes and writes to sqlite_master are refused: a damaged file stays as it is.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    if (int checked = check_file(db_)) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
        return checked;
    }
    return 0;
}

int RegistryStore::begin() {
    int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return code_of(rc);
    in_transaction_ = true;
    return 0;
}

int RegistryStore::commit() {
    int rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        rollback();
        return code_of(rc);
    }
    in_transaction_ = false;
    return 0;
}

void RegistryStore::rollback() {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    in_transaction_ = false;
}

}  // namespace qor::runtime::registry

int qor::runtime::registry_file(std::string* path) try {
    const std::string directory = registry::registry_directory();
    if (directory.empty()) return QOR_REG_NO_PLACE;
    *path = directory + "/" + registry::kFileName;
    return 0;
}
QOR_SERVICE_CATCH(QOR_REG_NO_MEMORY)
