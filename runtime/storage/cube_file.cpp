// Writing and checking cube files (runtime/storage/cube_file.h).
#include "runtime/storage/cube_file.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "runtime/storage/replaced_files.h"
#include "runtime/storage/staging_files.h"

namespace qor::runtime {

namespace {

// Wraps the name in double quotes and doubles each quote inside it, so a table or column name
// holding a quote, a blank or a keyword stays one identifier in the generated SQL: a"b becomes
// "a""b".
std::string quoted_identifier(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values, which
// it does not accept.
std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// On failure *reason gets the message sqlite3_exec produced or, when it gave none, the
// connection's last error; the message is freed on both paths.
bool run(sqlite3* db, const std::string& sql, std::string* reason) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return true;
    *reason = message != nullptr ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    return false;
}

// Creates the table with one TEXT or REAL column per CubeColumn and inserts every row through a
// single prepared INSERT holding one ? per column. The first failing step ends the table with its
// reason, and the statement is finalized either way.
bool write_table(sqlite3* db, const CubeTable& table, std::string* reason) {
    std::string create = "CREATE TABLE " + quoted_identifier(table.name) + " (";
    std::string insert = "INSERT INTO " + quoted_identifier(table.name) + " VALUES (";
    for (size_t i = 0; i < table.columns.size(); ++i) {
        create += (i ? ", " : "") + quoted_identifier(table.columns[i].name) + (table.columns[i].text ? " TEXT" : " REAL");
        insert += i ? ", ?" : "?";
    }
    if (!run(db, create + ")", reason)) return false;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, (insert + ")").c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        *reason = sqlite3_errmsg(db);
        return false;
    }
    bool ok = true;
    for (const auto& row : table.rows) {
        // The reset lets the one statement step again for the next row.
        sqlite3_reset(statement);
        // Values past the table's column count are ignored; binding positions are 1-based, hence i
        // + 1.
        for (size_t i = 0; i < row.size() && i < table.columns.size(); ++i) {
            const int at = static_cast<int>(i) + 1;
            if (row[i].null) sqlite3_bind_null(statement, at);
            else if (row[i].is_text) sqlite3_bind_text(statement, at, row[i].text.c_str(), static_cast<int>(row[i].text.size()), SQLITE_TRANSIENT);
            else sqlite3_bind_double(statement, at, row[i].number);
        }
        if (sqlite3_step(statement) != SQLITE_DONE) {
            *reason = sqlite3_errmsg(db);
            ok = false;
            break;
        }
    }
    sqlite3_finalize(statement);
    return ok;
}

}  // namespace

// Trailing slashes are stripped but a lone "/" is kept: directory "/data//" and cube "ABC" give
// "/data/abc.qor7bcube".
std::string cube_file_path(const std::string& directory, const std::string& cube) {
    std::string place = directory;
    while (place.size() > 1 && place.back() == '/') place.pop_back();
    return place + "/" + lower(cube) + kCubeExtension;
}

// The tables go into a staging file: the format version is set, then every table is written in one
// transaction. Only when all of that and the close succeed is the staging file placed over place;
// otherwise it is removed, so place keeps its old content. The staging name is released on every
// path past its creation.
bool write_cube_file(const std::string& place, const std::vector<CubeTable>& tables, std::string* reason) {
    std::string staging;
    const int fd = staging_create(place, &staging);
    if (fd < 0) {
        *reason = std::strerror(errno);
        return false;
    }
    // SQLite opens the staged file by name, and without SQLITE_OPEN_CREATE it needs the file
    // staging_create already made.
    close(fd);
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2(staging.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    if (!ok) *reason = db != nullptr ? sqlite3_errmsg(db) : "out of memory";
    ok = ok && run(db, "PRAGMA user_version = " + std::to_string(kCubeFormatVersion), reason);
    ok = ok && run(db, "BEGIN", reason);
    for (const CubeTable& table : tables) ok = ok && write_table(db, table, reason);
    ok = ok && run(db, "COMMIT", reason);
    // A failing close replaces the reason only when nothing failed before, so the first reason is
    // the one reported.
    if (db != nullptr && sqlite3_close(db) != SQLITE_OK && ok) {
        *reason = "the file could not be closed";
        ok = false;
    }
    const char* kind = "";
    // place_staged_file runs only after a complete write; a destination that is not a regular file
    // gets the worded refusal, any other error its strerror text.
    const int error = ok ? place_staged_file(staging, place, true, &kind) : 0;
    if (error != 0) {
        *reason = error == kPlaceNotRegular ? not_regular_file_refusal(place, kind) : std::strerror(error);
        ok = false;
    }
    if (ok) {
        sync_placed_name(place);
    } else {
        std::remove(staging.c_str());
    }
    staging_release(staging);
    return ok;
}

std::string cube_file_refusal(const std::string& place) {
    const char* kind = not_regular_file(place);
    return *kind == '\0' ? std::string() : "it is " + std::string(kind) + ", not a regular file";
}

// The refusal is asked first, so a FIFO or the like is never opened. The file must then report a
// user_version of at most kCubeFormatVersion and hold exactly one schema object named cube.
bool check_cube_file(const std::string& place, std::string* reason) {
    *reason = cube_file_refusal(place);
    if (!reason->empty()) return false;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(place.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        *reason = db != nullptr ? sqlite3_errmsg(db) : "out of memory";
        // sqlite3_close also releases the handle that a failed open can still hand back.
        sqlite3_close(db);
        return false;
    }
    bool ok = false;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &statement, nullptr) != SQLITE_OK ||
        sqlite3_step(statement) != SQLITE_ROW) {
        *reason = "it is not a cube file (" + std::string(sqlite3_errmsg(db)) + ")";
    } else if (sqlite3_column_int(statement, 0) > kCubeFormatVersion) {
        *reason = "it was written in a newer format (" + std::to_string(sqlite3_column_int(statement, 0)) + ")";
    } else {
        sqlite3_finalize(statement);
        statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master WHERE name = 'cube'", -1, &statement, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_int(statement, 0) == 1)
            ok = true;
        else
            *reason = "it is not a cube file (no cube table)";
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return ok;
}

bool cube_table_exists(const std::string& place, const std::string& table) {
    sqlite3* db = nullptr;
    bool found = false;
    // A refused or unopenable file counts as holding no table; db stays null then, which
    // sqlite3_close accepts.
    if (cube_file_refusal(place).empty() && sqlite3_open_v2(place.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE",
                               -1, &statement, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(statement, 1, table.c_str(), static_cast<int>(table.size()), SQLITE_TRANSIENT);
            found = sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_int(statement, 0) == 1;
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return found;
}

std::vector<std::string> cube_table_names(const std::string& place) {
    std::vector<std::string> names;
    sqlite3* db = nullptr;
    if (cube_file_refusal(place).empty() && sqlite3_open_v2(place.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        // Names are upper-cased by SQLite and sorted on that upper-cased form.
        if (sqlite3_prepare_v2(db, "SELECT upper(name) FROM sqlite_master WHERE type = 'table' ORDER BY 1", -1,
                               &statement, nullptr) == SQLITE_OK)
            while (sqlite3_step(statement) == SQLITE_ROW)
                names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return names;
}

}  // namespace qor::runtime
