// The registry's object services: count, find and select registrations, create, write back
// (rename, new path), delete, refresh, and the databases, maps and metadata libraries recorded
// beside them. Each change is one transaction of its own.
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/print.h"
#include "host/registry.h"
#include "runtime/core/service_guard.h"
#include "runtime/registry/registry_store.h"

namespace qor::runtime {

namespace {

using registry::RegistryStore;
using registry::Statement;
using registry::code_of;
using registry::upper;

// Names must be 1 to 60 characters (see valid_name), and registration paths 1 to 1024 characters;
// descriptions are not limited.
constexpr size_t kNameMax = 60;
constexpr size_t kPathMax = 1024;
constexpr const char* kIdPrefix = "A0000001.";

// The stored identifier of a registration's directory: the prefix and the directory's
// identifier, or blank when the directory does not exist.
std::string id_of(const std::string& path) {
    const std::string directory = directory_identifier(path);
    // A directory identifier that is empty or all blanks counts as no directory, so the answer is
    // "" and registry_refresh then drops the registration.
    if (directory.empty() || directory.find_first_not_of(' ') == std::string::npos) return "";
    return kIdPrefix + directory;
}

bool valid_name(const std::string& name) { return !name.empty() && name.size() <= kNameMax; }

// Columns are read by position in the order kColumns selects them, so a change to one must be made
// to the other.
Registration row_of(const Statement& s) {
    Registration r;
    r.name = s.text(0);
    r.id = s.text(1);
    r.path = s.text(2);
    r.description = s.text(3);
    r.created = s.number(4);
    r.modified = s.number(5);
    return r;
}

constexpr const char* kColumns = "SELECT name, id, path, description, created, modified FROM registrations ";

// Rows of a query with at most one bound text.
int select_rows(RegistryStore& store, const std::string& sql, const std::string* value, std::vector<Registration>* out) {
    Statement s(store.db(), sql.c_str());
    // A statement that fails to prepare reports the connection's last error, mapped by code_of.
    if (!s.ok()) return code_of(sqlite3_errcode(store.db()));
    // Only ?1 is bound; a query with no placeholder is passed a null value.
    if (value != nullptr) s.bind(1, *value);
    int rc;
    while ((rc = s.step()) == SQLITE_ROW) out->push_back(row_of(s));
    return rc == SQLITE_DONE ? 0 : code_of(rc);
}

// Runs one change statement with its texts bound in order.
int run(RegistryStore& store, const char* sql, const std::vector<std::string>& texts, int* changed = nullptr) {
    Statement s(store.db(), sql);
    if (!s.ok()) return code_of(sqlite3_errcode(store.db()));
    // Texts bind to ?1, ?2 and so on in vector order.
    for (size_t i = 0; i < texts.size(); ++i) s.bind(static_cast<int>(i + 1), texts[i]);
    int rc = s.step();
    if (rc != SQLITE_DONE) return code_of(rc);
    // The change count is the rows touched by this statement alone, set only when it succeeded.
    if (changed != nullptr) *changed = sqlite3_changes(store.db());
    return 0;
}

// Opens the store for a change and begins its transaction.
int open_for_change(RegistryStore& store) {
    // With create, a missing file is made first; BEGIN IMMEDIATE then takes the write lock before
    // any read, so no other writer can slip in between a check and a change.
    if (int rc = store.open(true)) return rc;
    return store.begin();
}

// Deletes the registration of a name and its databases inside the caller's transaction.
int delete_rows(RegistryStore& store, const std::string& name, int* removed) {
    // Both deletes belong to the caller's transaction, so a failure in the second is undone with
    // the first when the store rolls back on destruction; `removed` counts only registration rows.
    if (int rc = run(store, "DELETE FROM databases WHERE registration = ?1", {name})) return rc;
    return run(store, "DELETE FROM registrations WHERE name = ?1", {name}, removed);
}

// Splits "OBJNAME='value'" or "ID='value'" (keyword case ignored, blanks around it allowed).
bool parse_condition(const std::string& condition, std::string* column, std::string* value) {
    // The first '=' splits key from value; for example " objname = 'mylib' " gives key "OBJNAME",
    // column "name" and value "MYLIB".
    size_t equals = condition.find('=');
    if (equals == std::string::npos) return false;
    std::string key = condition.substr(0, equals);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    while (!key.empty() && key.front() == ' ') key.erase(0, 1);
    key = upper(key);
    std::string rest = condition.substr(equals + 1);
    while (!rest.empty() && rest.back() == ' ') rest.pop_back();
    while (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
    // The value must be wrapped in single quotes; "''" passes with an empty value.
    if (rest.size() < 2 || rest.front() != '\'' || rest.back() != '\'') return false;
    *value = rest.substr(1, rest.size() - 2);
    // A quote inside the value is refused, so "'a'b'" fails.
    if (value->find('\'') != std::string::npos) return false;
    // Only these two fixed column names can come out, and registry_select joins the result
    // straight into its SQL.
    if (key == "OBJNAME") *column = "name";
    else if (key == "ID") *column = "id";
    else return false;
    // Names are stored upper case, so a name value is folded to match; an ID value is compared
    // exactly as given.
    if (*column == "name") *value = upper(*value);
    return true;
}

}  // namespace

int registry_count(const std::string& name, int* count) try {
    *count = 0;
    RegistryStore store;
    if (int rc = store.open(false)) return rc;
    // A missing registry file means no registrations, not an error.
    if (store.absent()) return 0;
    std::vector<Registration> rows;
    const std::string key = upper(name);
    // The name is the primary key, so the count is 0 or 1.
    if (int rc = select_rows(store, std::string(kColumns) + "WHERE name = ?1", &key, &rows)) return rc;
    *count = static_cast<int>(rows.size());
    return 0;
}
QOR_SERVICE_CATCH(QOR_REG_NO_MEMORY)

int registry_find(const std::string& name, Registration* out) try {
    RegistryStore store;
    if (int rc = store.open(false)) return rc;
    // Unlike registry_count, a missing file is reported as QOR_REG_NOT_FOUND.
    if (store.absent()) return QOR_REG_NOT_FOUND;
    std::vector<Registration> rows;
    const std::string key = upper(name);
    if (int rc = select_rows(store, std::string(kColumns) + "WHERE name = ?1", &key, &rows)) return rc;
    if (rows.empty()) return QOR_REG_NOT_FOUND;
    *out = rows.front();
    return 0;
}
QOR_SERVICE_CATCH(QOR_REG_NO_MEMORY)

int registry_select(const std::string& condition, std::vector<Registration>* out) try {
    // Cleared first, so on failure `out` holds nothing or only the rows read before it.
    out->clear();
    std::string column, value;
    if (!parse_condition(condition, &column, &value)) return QOR_REG_BAD_CONDITION;
    RegistryStore store;
    if (int rc = store.open(false)) return rc;
    if (store.absent()) return 0;
    // Registrations are returned in name order; an ID match needs the full stored text, prefix
    // included.
    return select_rows(store, std::string(kColumns) + "WHERE " + column + " = ?1 ORDER BY name", &value, out);
}
QOR_SERVICE_CATCH(QOR_REG_NO_MEMORY)

int registry_create(const std::string& name, const std::string& path, const std::string& description) try {
    // Only the name and path are checked; the description is stored as given.
    if (!valid_name(name) || path.empty() || path.size() > kPathMax) return QOR_REG_BAD_ARGUMENT;
    RegistryStore store;
    if (int rc = open_for_change(store)) return rc;
    Statement s(store.db(),
                "INSERT INTO registrations(name, id, path, description, created, modified) VALUES(?1,?2,?3,?4,?5,?5)");
    if (!s.ok()) return code_of(sqlite3_errcode(store.db()));
    // A name already present makes step fail with a constraint, mapped to QOR_REG_EXISTS, and the
    // destructor rolls back.
    s.bind(1, upper(name));
    // When the path's directory does not exist, the registration is still made, with a blank id.
    s.bind(2, id_of(path));
    s.bind(3, path);
    s.bind(4, description);
    s.bind(5, registry::now());
    int rc = s.step();
    if (rc != SQLITE_DONE) return code_of(rc);
    return store.commit();
}
QOR_SERVICE_CATCH(QOR_REG_NO_MEMORY)

int registry_write_back(const std::string& old_name, const Registration& changed) try {
    // The description and created time of `changed` are not written; only name, id, path and a new
    // modified time.
    if (!valid_name(changed.name) || changed.path.empty() || changed.path.size() > kPathMax)
        return QOR_REG_BAD_ARGUMENT;
    RegistryStore store;
    if (int rc = open_for_change(store)) return rc;
    const std::string from = upper(old_name), to = upper(changed.name);
    Statement s(store.db(), "UPDATE registrations SET name = ?1, id = ?2, path = ?3, modified = ?4 WHERE name = ?5");
    if (!s.ok()) return code_of(sqlite3_errcode(store.db()));
    s.bind(1, to);
    s.bind(2, id_of(changed.path));
    s.bind(3, changed.path);
    s.bind(4, registry::now());
    s.bind(5, from);
    int rc = s.step();
    // With an unchanged name this only means an I/O or other failure; the transaction is rolled
    // back by the destructor.
    if (rc != SQLITE_DONE) return code_of(rc);   // the new name held: a constraint, nothing changed
    // No registration had the old name.
    if (sqlite3_changes(store.db()) == 0) return QOR_REG_NOT_FOUND;
    if (from != to) {
        // Databases recorded under the new name belonged to a registration that no longer exists.
        if (int r = run(store, "DELETE FROM databases WHERE registration = ?1", {to})) return r;
        if (int r = run(store, "UPDATE databases SET registration = ?1 WHERE registration = ?2", {to, from})) return r;
    }
    return store.commit();
}
QOR_SERVICE_CATCH(QOR_REG_NO_MEMORY)

int registry_delete(const std::string& name) try {
    RegistryStore store;
    // Opened without create, so deleting from a missing registry never makes the file.
    if (int rc = store.open(false)) return rc;
    if (store.absent()) return QOR_REG_NOT_FOUND;
    if (int rc = store.begin()) return rc;
    int removed = 0;
    if (int rc = delete_rows(store, upper(name), &removed)) return rc;
    // Databases rows under the name may already be deleted here, but returning without commit
    // rolls them back.
    if (removed == 0) return QOR_REG_NOT_FOUND;
    return store.commit();
}
QOR_SERVICE_CATCH(QOR_REG_NO_MEMORY)

int registry_delete_repository(const std::string& name) try {
    RegistryStore store;
    if (int rc = store.open(false)) return rc;
    if (store.absent()) return QOR_REG_NOT_FOUND;
    if (int rc = store.begin()) return rc;
    int removed = 0;
    const std::string key = upper(name);
    if (int rc = delete_rows(store, key, &removed)) return rc;
    if (removed == 0) return QOR_REG_NOT_FOUND;
    // Metadata library rows of the same upper-case name go too; their directories on disk are left
    // in place.
    if (int rc = run(store, "DELETE FROM metadata_libraries WHERE name = ?1", {key})) return rc;
    return store.commit();
}
QOR_SERVICE_CATCH(QOR_REG_NO_MEMORY)

int registry_refresh(const std::string& name) try {
    RegistryStore store;
    if (int rc = store.open(false)) return rc;
    // A missing registry has nothing to refresh.
    if (store.absent()) return 0;
    if (int rc = store.begin()) return rc;
    std::vector<Registration> rows;
    const std::string key = upper(name);
    // "_ALL_" in any letter case selects every registration.
    const bool all = key == "_ALL_";
    if (int rc = select_rows(store, std::string(kColumns) + (all ? "ORDER BY name" : "WHERE name = ?1"),
                             all ? nullptr : &key, &rows))
        return rc;
    std::vector<std::string> dropped;
    for (const Registration& r : rows) {
        const std::string id = id_of(r.path);
        // A vanished directory drops the registration and its databases; the note text is kept for
        // later.
        if (id.empty()) {
            int removed = 0;
            if (int rc = delete_rows(store, r.name, &removed)) return rc;
            dropped.push_back(r.name + " (" + r.path + ")");
        } else if (id != r.id) {
            if (int rc = run(store, "UPDATE registrations SET id = ?1 WHERE name = ?2", {id, r.name})) return rc;
        }
    }
    // Notes are logged only after a successful commit, so a refresh that rolled back reports no
    // removals.
    if (int rc = store.commit()) return rc;
    for (const std::string& d : dropped)
        xpslog("NOTE: The registration %s was removed: its directory no longer exists.", d.c_str());
    return 0;
}
QOR_SERVICE_CATCH(QOR_REG_NO_MEMORY)

int registry_record_databases(const std::string& registration, const std::vector<RegisteredDatabase>& databases) try {
    RegistryStore store;
    if (int rc = open_for_change(store)) return rc;
    const std::string key = upper(registration);
    {
        std::vector<Registration> rows;
        // The registration's existence is checked inside the same write transaction as the
        // inserts.
        if (int rc = select_rows(store, std::string(kColumns) + "WHERE name = ?1", &key, &rows)) return rc;
        if (rows.empty()) return QOR_REG_NOT_FOUND;
    }
    // The recorded set is replaced wholesale: earlier rows of this registration go first.
    if (int rc = run(store, "DELETE FROM databases WHERE registration = ?1", {key})) return rc;
    for (const RegisteredDatabase& d : databases) {
        // Two entries whose members match after upper-casing leave only the last one.
        if (int rc = run(store,
                         "INSERT OR REPLACE INTO databases(registration, member, two_level_name, label, tables, variables)"
                         " VALUES(?1,?2,?3,?4,?5,?6)",
                         {key, upper(d.member), upper(d.two_level), d.label, d.tables, d.variables}))
            return rc;
    }
    return store.commit();
}
QOR_SERVICE_CATCH(QOR_REG_NO_MEMORY)

int registry_list(std::vector<Registration>* registrations, std::vector<RegisteredDatabase>* databases) try {
    registrations->clear();
    databases->clear();
    RegistryStore store;
    if (int rc = store.open(false)) return rc;
    if (store.absent()) return 0;
    // Registrations in name order, databases grouped by registration, then member.
    if (int rc = select_rows(store, std::string(kColumns) + "ORDER BY name", nullptr, registrations)) return rc;
    Statement s(store.db(), "SELECT registration, member, two_level_name, label, tables, variables FROM databases"
                            " ORDER BY registration, member");
    if (!s.ok()) return code_of(sqlite3_errcode(store.db()));
    int rc;
    while ((rc = s.step()) == SQLITE_ROW)
        databases->push_back({s.text(0), s.text(1), s.text(2), s.text(3), s.text(4), s.text(5)});
    return rc == SQLITE_DONE ? 0 : code_of(rc);
}
QOR_SERVICE_CATCH(QOR_REG_NO_MEMORY)

int registry_maps(std::vector<PublishedMap>* maps) try {
    maps->clear();
    RegistryStore store;
    if (int rc = store.open(false)) return rc;
    if (store.absent()) return 0;
    // Maps are listed in name order.
    Statement s(store.db(), "SELECT name, cube, folder, block, recorded FROM maps ORDER BY name");
    if (!s.ok()) return code_of(sqlite3_errcode(store.db()));
    int rc;
    while ((rc = s.step()) == SQLITE_ROW) maps->push_back({s.text(0), s.text(1), s.text(2), s.text(3), s.number(4)});
    return rc == SQLITE_DONE ? 0 : code_of(rc);
}
QOR_SERVICE_CATCH(QOR_REG_NO_MEMORY)

int registry_metadata_libraries(std::vector<MetadataLibrary>* libraries) try {
    libraries->clear();
    RegistryStore store;
    if (int rc = store.open(false)) return rc;
    if (store.absent()) return 0;
    // Libraries are listed in name order with the directory made for each.
    Statement s(store.db(), "SELECT name, directory FROM metadata_libraries ORDER BY name");
    if (!s.ok()) return code_of(sqlite3_errcode(store.db()));
    int rc;
    while ((rc = s.step()) == SQLITE_ROW) libraries->push_back({s.text(0), s.text(1)});
    return rc == SQLITE_DONE ? 0 : code_of(rc);
}
QOR_SERVICE_CATCH(QOR_REG_NO_MEMORY)

int registry_record_map(const std::string& name, const std::string& cube, const std::string& folder,
                        const std::string& block) try {
    // The map name is stored exactly as given, not upper-cased, unlike registrations.
    if (name.empty()) return QOR_REG_BAD_ARGUMENT;
    RegistryStore store;
    if (int rc = open_for_change(store)) return rc;
    // A map of the same name is replaced, and its recorded time renewed.
    Statement s(store.db(), "INSERT OR REPLACE INTO maps(name, cube, folder, block, recorded) VALUES(?1,?2,?3,?4,?5)");
    if (!s.ok()) return code_of(sqlite3_errcode(store.db()));
    s.bind(1, name);
    s.bind(2, cube);
    s.bind(3, folder);
    s.bind(4, block);
    s.bind(5, registry::now());
    int rc = s.step();
    if (rc != SQLITE_DONE) return code_of(rc);
    return store.commit();
}
QOR_SERVICE_CATCH(QOR_REG_NO_MEMORY)

int registry_metadata_library(const std::string& name, std::string* directory) try {
    // Names containing '/', '\\' or '.' are refused, so the name stays a single path component
    // under libraries.
    if (!valid_name(name) || name.find_first_of("/\\.") != std::string::npos) return QOR_REG_BAD_ARGUMENT;
    RegistryStore store;
    if (int rc = open_for_change(store)) return rc;
    std::string lower = name;
    // The directory uses the lower-case name and the row the upper-case one: "MyLib" gives
    // ".../libraries/mylib" stored as "MYLIB".
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The base is the registry file's own directory; path() always holds a '/', since open builds
    // it as directory + "/" + file name.
    const std::string base = store.path().substr(0, store.path().rfind('/'));
    const std::string made = base + "/libraries/" + lower;
    std::error_code ec;
    // The error code is ignored: an existing directory is fine, and the stat below decides.
    std::filesystem::create_directories(made, ec);
    struct stat st;
    if (::stat(made.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return QOR_REG_IO;
    if (int rc = run(store, "INSERT OR REPLACE INTO metadata_libraries(name, directory) VALUES(?1,?2)",
                     {upper(name), made}))
        return rc;
    // The directory is handed back only after the commit; a failed commit leaves the directory on
    // disk with no row.
    if (int rc = store.commit()) return rc;
    *directory = made;
    return 0;
}
QOR_SERVICE_CATCH(QOR_REG_NO_MEMORY)

}  // namespace qor::runtime
