// The host's two registration programs, run through afxvql with their argument lists: REGMDDBS
// registers every database a result library holds, REGMDDB one database. Each records the
// library (name and path) and its databases (tables and variables read from each member) in the
// registry, writes the library's registry data sets CNTAINER (the repository) and MRRGSTRY (one
// observation per registered database), and answers in RC and RCMSG. Also the host's global
// lists, of which the programs' command list is number 76.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "host/lists.h"
#include "host/mddb.h"
#include "host/print.h"
#include "host/registry.h"
#include "runtime/core/service_guard.h"
#include "runtime/procs/dataset_spec.h"
#include "runtime/procs/record_io.h"
#include "runtime/registry/registry_store.h"
#include "runtime/storage/libraries.h"
#include "runtime/window/help_program.h"

namespace qor::runtime {

namespace {

using registry::upper;

// What the program was asked, read from its argument list.
struct ProgramArguments {
    std::string repository;               // REPONAME
    std::vector<std::string> members;     // MDDBS, or the member of MDDBNAME
    std::string path;                     // PATH (blank: none)
    int first = 0;
    bool debug = false;
};

std::string trimmed(std::string_view text) {
    size_t end = text.size();
    while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\0')) --end;
    size_t start = 0;
    while (start < end && text[start] == ' ') ++start;
    return std::string(text.substr(start, end - start));
}

// Reads the arguments; the error text when one is missing or malformed.
std::string read_arguments(const qor_list* list, bool one_database, ProgramArguments* a) {
    std::string_view text;
    if (slgnc(list, "REPONAME", &text) != 0) return "REPONAME is missing.";
    a->repository = upper(trimmed(text));   // blank only in a call without databases
    if (slgnc(list, "PATH", &text) == 0) a->path = trimmed(text);
    int32_t number = 0;
    if (slgni(list, "FIRST", &number) == 0) a->first = number;
    if (slgni(list, "DEBUG", &number) == 0) a->debug = number != 0;
    if (one_database) {
        if (slgnc(list, "MDDBNAME", &text) != 0) return "MDDBNAME is missing.";
        std::string two_level = upper(trimmed(text));
        size_t dot = two_level.find('.');
        if (dot == std::string::npos || dot == 0 || dot + 1 == two_level.size())
            return "MDDBNAME is not a two-level name.";
        a->members.push_back(two_level.substr(dot + 1));
        return "";
    }
    qor_list* members = nullptr;
    if (slgnl(list, "MDDBS", &members) != 0 || members == nullptr) return "MDDBS is missing.";
    for (int i = 1; i <= slcnt(members); ++i) {
        if (slitmc(members, i, &text) != 0) return "MDDBS holds an item that is not a text.";
        std::string member = upper(trimmed(text));
        if (!member.empty()) a->members.push_back(member);
    }
    return "";
}

// What the registry records of one database, read from its member.
std::string describe_database(const std::string& libref, const std::string& member, RegisteredDatabase* out) {
    MddbContents contents;
    int rc = read_mddb(libref, member, &contents);
    if (rc == 1) return "The database " + libref + "." + member + " does not exist.";
    if (rc != 0) return "The database " + libref + "." + member + " cannot be read.";
    out->member = member;
    out->two_level = libref + "." + member;
    out->label = contents.label;
    for (const MddbTable& t : contents.tables) out->tables += (out->tables.empty() ? "" : " ") + t.name;
    for (const MddbClass& c : contents.classes) out->variables += (out->variables.empty() ? "" : " ") + c.name;
    for (const MddbAnalysis& v : contents.analyses) out->variables += (out->variables.empty() ? "" : " ") + v.name;
    return "";
}

// A character variable of a registry data set at its place in the record.
ds_variable text_variable(const char* name, int length, int* offset) {
    ds_variable v;
    v.name = name;
    v.type = QOR_VAR_CHARACTER;
    v.length = length;
    v.offset = *offset;
    *offset += length;
    return v;
}

void put_text(std::vector<unsigned char>& record, const ds_variable& v, const std::string& text) {
    std::memset(record.data() + v.offset, ' ', static_cast<size_t>(v.length));
    std::memcpy(record.data() + v.offset, text.data(), std::min(text.size(), static_cast<size_t>(v.length)));
}

// Writes one registry data set of character columns; false after a logged failure.
bool write_dataset(const std::string& libref, const char* member, const std::vector<std::pair<const char*, int>>& columns,
                   const std::vector<std::vector<std::string>>& rows) {
    DatasetSpec spec;
    spec.name.libref = libref;
    spec.name.member = member;
    std::vector<ds_variable> variables;
    int offset = 0;
    for (const auto& [name, length] : columns) variables.push_back(text_variable(name, length, &offset));
    RecordWriter writer;
    if (!writer.open(spec, variables, "REGISTRY")) return false;
    std::vector<unsigned char> record(static_cast<size_t>(offset));
    for (const std::vector<std::string>& row : rows) {
        for (size_t i = 0; i < variables.size(); ++i) put_text(record, variables[i], row[i]);
        if (!writer.write(record.data())) return false;
    }
    return writer.close();
}

// The library's registry data sets, from what the registry now holds for it.
bool write_registry_datasets(const std::string& libref, const Registration& r,
                             const std::vector<RegisteredDatabase>& databases) {
    if (!write_dataset(libref, "CNTAINER", {{"OBJNAME", 60}, {"ID", 17}, {"PATH", 1024}, {"DESC", 256}},
                       {{r.name, r.id, r.path, r.description}}))
        return false;
    std::vector<std::vector<std::string>> rows;
    for (const RegisteredDatabase& d : databases)
        if (d.registration == r.name) rows.push_back({r.name, d.member, d.two_level, d.label, d.tables, d.variables});
    return write_dataset(libref, "MRRGSTRY",
                         {{"REPONAME", 60}, {"MEMNAME", 32}, {"MDDBNAME", 41}, {"LABEL", 256}, {"TABLES", 1024},
                          {"VARIABLES", 2048}},
                         rows);
}

// The program's answer in RC and RCMSG.
void answer(qor_list* list, int rc, const std::string& message) {
    slsnd(list, "RC", rc);
    slsnc(list, "RCMSG", message.empty() ? std::string_view(" ") : std::string_view(message));
    if (!message.empty()) xpslog("%1z%s", message.c_str());
}

// The text of a registry service's failure.
std::string failure_text(const char* what, int rc) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(rc));
    return std::string(what) + " failed with code " + code + ".";
}

// The library's registration: a directory registered under another name takes the library's
// name (one registration per directory), else a new registration is made.
int register_directory(const std::string& name, const std::string& path) {
    const std::string id = directory_identifier(path);
    std::vector<Registration> holders;
    if (id.find_first_not_of(' ') != std::string::npos) {
        if (int rc = registry_select("ID='A0000001." + id + "'", &holders)) return rc;
    }
    if (holders.size() == 1) {
        Registration renamed = holders.front();
        const std::string old_name = renamed.name;
        renamed.name = name;
        renamed.path = path;
        return registry_write_back(old_name, renamed);
    }
    return registry_create(name, path, "Repository");
}

// Runs one of the programs: the registration of the library is made (or kept), the databases
// are recorded, the data sets written.
void run_program(qor_list* list, bool one_database) {
    ProgramArguments a;
    std::string problem = read_arguments(list, one_database, &a);
    if (!problem.empty()) return answer(list, 2, "Registration: " + problem);
    if (a.debug) slput(list, "arglist", 0);
    // Called without databases (the first call of a step, or a library that holds none):
    // nothing to register.
    if (a.members.empty()) return answer(list, 0, "");
    if (a.repository.empty()) return answer(list, 2, "Registration: REPONAME is blank.");
    const std::string libref = a.repository.substr(0, 8);
    const std::string directory = library_directory(libref);
    if (directory.empty()) return answer(list, 3, "Registration: the library " + libref + " is not assigned.");
    std::string path = a.path.empty() ? directory : a.path;

    std::vector<RegisteredDatabase> databases;
    for (const std::string& member : a.members) {
        RegisteredDatabase d;
        d.registration = a.repository;
        problem = describe_database(libref, member, &d);
        if (!problem.empty()) return answer(list, 4, "Registration: " + problem);
        databases.push_back(d);
    }
    Registration existing;
    int rc = registry_find(a.repository, &existing);
    if (rc == 0 && existing.path != path)
        return answer(list, 7, "Registration: the name " + a.repository + " is registered with the directory " +
                                   existing.path + "; the registry is unchanged.");
    if (rc == QOR_REG_NOT_FOUND) rc = register_directory(a.repository, path);
    if (rc != 0) return answer(list, 5, failure_text("Registering the library", rc));
    if (one_database) {
        // The one database joins those recorded before.
        std::vector<Registration> all;
        std::vector<RegisteredDatabase> recorded;
        if ((rc = registry_list(&all, &recorded)) != 0) return answer(list, 5, failure_text("Reading the registry", rc));
        for (const RegisteredDatabase& d : recorded)
            if (d.registration == a.repository && d.member != databases.front().member) databases.push_back(d);
    }
    if ((rc = registry_record_databases(a.repository, databases)) != 0)
        return answer(list, 5, failure_text("Recording the databases", rc));
    Registration now;
    if ((rc = registry_find(a.repository, &now)) != 0) return answer(list, 5, failure_text("Reading the registry", rc));
    for (RegisteredDatabase& d : databases) d.registration = now.name;
    if (!write_registry_datasets(libref, now, databases))
        return answer(list, 6, "Registration: the registry data sets of " + libref + " cannot be written.");
    answer(list, 0, "");
}

}  // namespace

qor_list* global_list(int number) try {
    // The lists live for the process, as the host's global lists do.
    static std::map<int, qor_list*>* lists = new std::map<int, qor_list*>;
    auto found = lists->find(number);
    if (found != lists->end()) return found->second;
    qor_list* list = nullptr;
    if (slnewl(&list, nullptr, 0) == 0 || list == nullptr) return nullptr;
    (*lists)[number] = list;
    return list;
}
QOR_SERVICE_CATCH(nullptr)

}  // namespace qor::runtime

int afxvql(const char* library, const char* catalog, const char* entry, const char* type, qor_list* arguments) try {
    if (library == nullptr || catalog == nullptr || entry == nullptr || type == nullptr || arguments == nullptr)
        return QOR_REG_BAD_ARGUMENT;
    const std::string name = qor::runtime::registry::upper(qor::runtime::trimmed(entry));
    // The 8-character fields may also end early with a NUL.
    auto field = [](const char* text) {
        return qor::runtime::registry::upper(qor::runtime::trimmed(std::string_view(text, strnlen(text, 8))));
    };
    const std::string catalog_name = qor::runtime::registry::upper(qor::runtime::trimmed(catalog));
    // The model editor's help program is the host's other program of the library.
    if (field(library) == "QORHELP" && catalog_name == "RISKUI" && field(type) == "VQL" && name == "RISKHELP")
        return qor::runtime::run_help_program(arguments) == 0 ? 0 : QOR_REG_NO_MEMORY;
    const bool known_place = field(library) == "QORHELP" && catalog_name == "RISKZUQ" && field(type) == "VQL";
    if (!known_place || (name != "REGMDDBS" && name != "REGMDDB")) return QOR_REG_NO_PROGRAM;
    qor::runtime::run_program(arguments, name == "REGMDDB");
    return 0;
}
QOR_SERVICE_CATCH(QOR_REG_NO_MEMORY)
