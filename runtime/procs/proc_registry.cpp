// PROC REGISTRY: the result-database registry seen and kept by hand. LIST; lists registrations,
// their databases and the metadata libraries, FIND NAME=|PATH=; finds one, REGISTER LIBRARY=ref [MDDB=member]; registers
// a library's databases (all, or one) through the registration programs, RENAME NAME= NEWNAME=;
// and DELETE NAME=; change one, MAPS; lists the published information maps. Listings go to the
// print file; every failure has a message and makes the step's code non-zero.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "host/lists.h"
#include "host/print.h"
#include "host/registry.h"
#include "runtime/procs/procedures.h"
#include "runtime/procs/step_tokens.h"
#include "runtime/storage/libraries.h"

namespace qor::runtime {

namespace {

constexpr const char* kProc = "REGISTRY";

// One statement's NAME=value options, in the order written (names upper case).
struct StatementOptions {
    std::vector<std::pair<std::string, std::string>> values;
    const std::string* get(const char* name) const {
        for (const auto& [key, value] : values)
            if (key == name) return &value;
        return nullptr;
    }
};

// Returns false so that callers can write "return error(...)"; the message goes to the log with
// the statement's line.
bool error(const std::string& text, int line) {
    xpslog("%1zPROC REGISTRY: %s on line %i.", text.c_str(), line);
    return false;
}

// Reads NAME=value pairs (a word or a quoted text each) and checks them against `allowed`.
bool read_options(const StepStatement& st, const std::vector<const char*>& allowed, StatementOptions* out) {
    // Starts at token 1, so the statement keyword itself is never read as an option.
    TokenCursor cursor(st.tokens, 1, st.line);
    while (!cursor.done()) {
        const StepToken& key = cursor.take();
        const std::string name = upper_word(key.text);
        const bool known = std::any_of(allowed.begin(), allowed.end(), [&](const char* a) { return name == a; });
        if (key.kind != StepToken::Word || !known)
            return error("\"" + key.text + "\" is not an option of " + st.keyword, key.line);
        // The value must follow "=" directly and be a word or a quoted text; punctuation there, or
        // the statement ending after "=", is refused.
        if (!cursor.accept("=") || cursor.done() || cursor.peek().kind == StepToken::Punct)
            return error(name + "= needs a value", key.line);
        // A repeated option is refused, so get() never has two entries of one name to choose
        // between.
        if (out->get(name.c_str()) != nullptr) return error(name + "= is given twice", key.line);
        out->values.push_back({name, cursor.take().text});
    }
    return true;
}

bool require(const StatementOptions& options, const char* name, const StepStatement& st) {
    // A given option with an empty value counts as missing.
    if (options.get(name) != nullptr && !options.get(name)->empty()) return true;
    return error(st.keyword + " needs " + name + "=", st.line);
}

// A registry service's failure: its text, and false.
bool failed(int rc) {
    // Logs the service's own text for the code rc, so each registry failure reads the same in
    // every statement.
    xprrlog(1, rc);
    return false;
}

void print_registration(const Registration& r, const std::vector<RegisteredDatabase>& databases) {
    xpsout("%-12s %s  (%s)", r.name.c_str(), r.path.c_str(), r.description.c_str());
    for (const RegisteredDatabase& d : databases) {
        if (d.registration != r.name) continue;
        // Variables are held as one text with single spaces between names: "A B C" has 2 spaces
        // and counts 3, and an empty text counts 0.
        const long variables = d.variables.empty() ? 0 : std::count(d.variables.begin(), d.variables.end(), ' ') + 1;
        xpsout("    %-24s tables: %s; %li variables", d.two_level.c_str(), d.tables.c_str(), variables);
    }
}

bool list_registry() {
    std::vector<Registration> registrations;
    std::vector<RegisteredDatabase> databases;
    // The whole registry is read at once; each registration then picks out its own databases from
    // the shared list.
    if (int rc = registry_list(&registrations, &databases)) return failed(rc);
    std::string file;
    registry_file(&file);
    xpsout("Result registry %s: %i registration(s), %i database(s)", file.c_str(),
           static_cast<int>(registrations.size()), static_cast<int>(databases.size()));
    for (const Registration& r : registrations) print_registration(r, databases);
    std::vector<MetadataLibrary> libraries;
    if (int rc = registry_metadata_libraries(&libraries)) return failed(rc);
    xpsout("Metadata libraries: %i", static_cast<int>(libraries.size()));
    for (const MetadataLibrary& l : libraries) xpsout("%-12s %s", l.name.c_str(), l.directory.c_str());
    return true;
}

bool list_maps() {
    std::vector<PublishedMap> maps;
    if (int rc = registry_maps(&maps)) return failed(rc);
    xpsout("Published information maps: %i", static_cast<int>(maps.size()));
    for (const PublishedMap& m : maps) xpsout("%-24s cube %s, folder %s", m.name.c_str(), m.cube.c_str(), m.folder.c_str());
    return true;
}

bool find_registration(const StepStatement& st) {
    StatementOptions options;
    if (!read_options(st, {"NAME", "PATH"}, &options)) return false;
    const std::string* name = options.get("NAME");
    const std::string* path = options.get("PATH");
    // Exactly one of the two is allowed; giving both or neither is the same error.
    if ((name == nullptr) == (path == nullptr)) return error("FIND needs either NAME= or PATH=", st.line);
    std::vector<Registration> found;
    if (name != nullptr) {
        if (int rc = registry_select("OBJNAME='" + *name + "'", &found)) return failed(rc);
    } else {
        std::error_code ec;
        // The path is made absolute and normalised first, but directory_identifier goes by device
        // and inode, so a link or relative path finds the same registration.
        const std::string id = directory_identifier(std::filesystem::absolute(*path, ec).lexically_normal().string());
        // directory_identifier gives eight blanks when the path is not a directory (and an empty
        // text if it throws); either is reported here without searching, and the step does not
        // fail.
        if (id.find_first_not_of(' ') == std::string::npos) {
            xpsout("The directory %s does not exist.", path->c_str());
            return true;
        }
        // Registrations are found by directory through this ID form, which is the same one the
        // registration program uses to look for a directory's holder.
        if (int rc = registry_select("ID='A0000001." + id + "'", &found)) return failed(rc);
    }
    if (found.empty()) {
        // Finding nothing is not a failure: the step's code stays 0.
        xpsout("No registration of %s %s.", name ? "name" : "directory", (name ? *name : *path).c_str());
        return true;
    }
    std::vector<Registration> all;
    std::vector<RegisteredDatabase> databases;
    // The databases come from a full listing because the select returns only registrations.
    if (int rc = registry_list(&all, &databases)) return failed(rc);
    for (const Registration& r : found) print_registration(r, databases);
    return true;
}

// REGISTER: the library's registration under its name and path, then its databases through the
// registration program. A name registered with another path is refused and nothing changes.
bool register_library(const StepStatement& st) {
    StatementOptions options;
    if (!read_options(st, {"LIBRARY", "MDDB"}, &options) || !require(options, "LIBRARY", st)) return false;
    const std::string libref = upper_word(*options.get("LIBRARY"));
    // The library name is checked before its directory is looked up, so a malformed name gets its
    // own message.
    if (!valid_word_name(libref, 8)) return error(libref + " is not a valid library name", st.line);
    const std::string directory = library_directory(libref);
    if (directory.empty()) return error("library " + libref + " is not assigned", st.line);
    Registration held;
    int rc = registry_find(libref, &held);
    // Refusing here leaves the registry untouched; the registration program would refuse the same
    // case with RC 7, but only after reading every database.
    if (rc == 0 && held.path != directory)
        return error("the name " + libref + " is registered with the directory " + held.path +
                         "; nothing was changed (delete or rename that registration first)",
                     st.line);
    // Not found is the normal case of a first registration and goes on; any other code is a
    // failure.
    if (rc != 0 && rc != QOR_REG_NOT_FOUND) return failed(rc);

    qor_list* arguments = nullptr;
    // slnewl is treated as failed when it returns 0 or leaves the list null.
    if (slnewl(&arguments, nullptr, 0) == 0 || arguments == nullptr) return error("not enough memory", st.line);
    // RC and RCMSG are placed first so that the program has slots to answer in; RC starts at 0.
    rc = slinsd(arguments, 0, QOR_SL_APPEND, "RC");
    if (rc == 0) rc = slinsc(arguments, " ", QOR_SL_APPEND, "RCMSG");
    if (rc == 0) rc = slinsc(arguments, libref, QOR_SL_APPEND, "REPONAME");
    // REGMDDBS registers a list of members, REGMDDB one; afxvql runs only these two names in this
    // library and catalog.
    const char* entry = "REGMDDBS";
    if (const std::string* member = options.get("MDDB")) {
        entry = "REGMDDB";
        // The program needs a two-level name and refuses one without a dot, so the library
        // reference is prefixed here.
        if (rc == 0) rc = slinsc(arguments, libref + "." + upper_word(*member), QOR_SL_APPEND, "MDDBNAME");
    } else {
        // Every database of the library, in name order.
        std::vector<std::string> members;
        std::error_code ec;
        // The error_code overload stops an unreadable directory from throwing; the loop then sees
        // no files and the library counts as empty.
        for (const auto& file : std::filesystem::directory_iterator(directory, ec))
            if (file.path().extension() == ".qor7bmdb") members.push_back(upper_word(file.path().stem().string()));
        std::sort(members.begin(), members.end());
        // With no members the program is never called; the argument list is deleted before the
        // early return.
        if (members.empty()) {
            sldel(arguments, 0);
            xpsout("The library %s holds no databases: nothing was registered.", libref.c_str());
            return true;
        }
        qor_list* names = nullptr;
        // Every step is chained on rc, so a failure skips the steps after it while still reaching
        // the cleanup below.
        if (rc == 0) rc = slnewl(&names, nullptr, 0) != 0 && names != nullptr ? 0 : 1;
        for (const std::string& m : members)
            if (rc == 0) rc = slinsc(names, m, QOR_SL_APPEND, "");
        if (rc == 0) rc = slinsl(arguments, slid(names), QOR_SL_APPEND, "MDDBS");
        if (names != nullptr) sldel(names, 0);
    }
    if (rc == 0) rc = slinsc(arguments, directory, QOR_SL_APPEND, "PATH");
    // FIRST and DEBUG are both 0, so the program does not print its argument list.
    if (rc == 0) rc = slinsd(arguments, 0, QOR_SL_APPEND, "FIRST");
    if (rc == 0) rc = slinsd(arguments, 0, QOR_SL_APPEND, "DEBUG");
    // afxvql returns 0 once it has run a program; whether the registration itself worked is read
    // from RC afterwards.
    if (rc == 0) rc = afxvql("QORHELP ", "RISKZUQ", entry, "VQL     ", arguments);
    // Starts non-zero, so if RC cannot be read back the registration counts as failed.
    double answer = 1;
    if (rc == 0) slgnd(arguments, "RC", &answer);
    // The list is deleted before either way out, on success and on failure.
    sldel(arguments, 0);
    if (rc != 0) return failed(rc);
    // The program has already logged its RCMSG; this adds the step's own message.
    if (answer != 0) return error("the databases of " + libref + " could not be registered", st.line);
    xpsout("The library %s is registered with the directory %s.", libref.c_str(), directory.c_str());
    return true;
}

bool rename_registration(const StepStatement& st) {
    StatementOptions options;
    if (!read_options(st, {"NAME", "NEWNAME"}, &options) || !require(options, "NAME", st) ||
        !require(options, "NEWNAME", st))
        return false;
    const std::string& name = *options.get("NAME");
    // A registration is named after its library: a name no library can have would never be found
    // by the library's own registration again.
    const std::string new_name = upper_word(*options.get("NEWNAME"));
    if (!valid_word_name(new_name, 8))
        return error("NEWNAME=" + *options.get("NEWNAME") + " is not a valid library name; nothing was changed",
                     st.line);
    Registration found;
    // The name is looked up as the user wrote it; only the new name is upper-cased.
    int rc = registry_find(name, &found);
    if (rc == QOR_REG_NOT_FOUND) return error("no registration is named " + upper_word(name), st.line);
    if (rc != 0) return failed(rc);
    Registration changed = found;
    changed.name = new_name;
    // The record is written back under the old name with only the name changed, so its path, ID
    // and description stay as they were.
    rc = registry_write_back(name, changed);
    // A new name that is already taken leaves the old registration as it was.
    if (rc == QOR_REG_EXISTS)
        return error("the name " + new_name + " is held by another registration; nothing was changed", st.line);
    if (rc != 0) return failed(rc);
    return true;
}

bool delete_registration(const StepStatement& st) {
    StatementOptions options;
    if (!read_options(st, {"NAME"}, &options) || !require(options, "NAME", st)) return false;
    const std::string& name = *options.get("NAME");
    // The registry service does the deletion itself; only not-found gets a message of this
    // procedure's own.
    int rc = registry_delete(name);
    if (rc == QOR_REG_NOT_FOUND) return error("no registration is named " + upper_word(name), st.line);
    if (rc != 0) return failed(rc);
    return true;
}

bool run_statement(const StepStatement& st) {
    if (st.keyword == "LIST" || st.keyword == "MAPS") {
        // The token list includes the keyword, so more than one token means options were given.
        if (st.tokens.size() > 1) return error(st.keyword + " takes no options", st.line);
        return st.keyword == "LIST" ? list_registry() : list_maps();
    }
    if (st.keyword == "FIND") return find_registration(st);
    if (st.keyword == "REGISTER") return register_library(st);
    if (st.keyword == "RENAME") return rename_registration(st);
    if (st.keyword == "DELETE") return delete_registration(st);
    return error("the statement " + st.keyword +
                     " is not valid in PROC REGISTRY (LIST, FIND, REGISTER, RENAME, DELETE and MAPS are)",
                 st.line);
}

}  // namespace

int proc_registry(qor_step* step) {
    std::vector<StepStatement> statements;
    if (!read_step_statements(step, kProc, &statements)) return 1;
    // Listings go to the print file; the destinations are given back however the step ends.
    struct PrintFileOnly {
        // Selects the print file for output and keeps the earlier destination; the destructor puts
        // it back on every way out, including the early return below.
        int previous = xpselec(0, -2);
        ~PrintFileOnly() { xpselec(0, previous); }
    } print_file_only;
    int code = 0;
    for (const StepStatement& st : statements) {
        if (st.keyword == "PROC") {
            // "PROC REGISTRY" is two tokens; anything more is an option the procedure does not
            // take.
            if (st.tokens.size() > 2) {
                error("PROC REGISTRY takes no options", st.line);
                code = 1;
            }
            continue;
        }
        // A failed statement does not stop the step: later statements still run, and the end code
        // is 1 if any statement failed.
        if (!run_statement(st)) code = 1;
    }
    return code;
}

}  // namespace qor::runtime
