// The registry file as an open SQLite connection: where the file lies, opening it (a damaged file
// or one of a newer schema refused), making a new one whole, and one transaction per change.
#pragma once
#include <sqlite3.h>

#include <string>

namespace qor::runtime::registry {

// An open registry. Closing abandons a transaction that was not committed.
class RegistryStore {
public:
    RegistryStore() = default;
    RegistryStore(const RegistryStore&) = delete;
    RegistryStore& operator=(const RegistryStore&) = delete;
    ~RegistryStore();

    // Opens the registry file. With `create` a missing file is made (schema written whole under a
    // temporary name, then renamed into place); without it a missing file leaves the store
    // closed (absent() tells) and answers 0. 0 or a QOR_REG_* code.
    int open(bool create);
    bool absent() const { return db_ == nullptr; }
    sqlite3* db() const { return db_; }
    const std::string& path() const { return path_; }

    // BEGIN IMMEDIATE / COMMIT / ROLLBACK: 0 or QOR_REG_IO.
    int begin();
    int commit();
    void rollback();

private:
    sqlite3* db_ = nullptr;
    bool in_transaction_ = false;
    std::string path_;
};

// A prepared statement, finalized when it goes out of scope.
class Statement {
public:
    Statement(sqlite3* db, const char* sql);
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();
    bool ok() const { return s_ != nullptr; }
    void bind(int index, const std::string& text);
    void bind(int index, double value);
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step();
    std::string text(int column) const;
    double number(int column) const;

private:
    sqlite3_stmt* s_ = nullptr;
    int bind_failure_ = SQLITE_OK;
};

// What an SQLite result code means for the registry's callers.
int code_of(int sqlite_rc);

// The host date-time now (seconds since 1 January 1960).
double now();

// Upper case of ASCII letters.
std::string upper(std::string text);

}  // namespace qor::runtime::registry
