// Finding files through the search paths: where a catalog, a data set or a plain file is found
// (SearchPath), the library and member a data set name resolves to for reading or writing
// (GetLibraryMember), and the environments, data sets or programs the search paths hold
// (GetFilesInSearch).
#include <strings.h>

#include <cctype>
#include <cstring>
#include <set>
#include <string>

#include "common/files/names.h"
#include "component/services/engine_access.h"
#include "component/services/service_call.h"
#include "component/services/service_table.h"
#include "engine/tables/catalog_table.h"
#include "engine/tables/engine_table.h"
#include "engine/tables/settings_records.h"
#include "host/files.h"

namespace {

char first_upper(const char* text) {
    return text && text[0] ? static_cast<char>(std::toupper(static_cast<unsigned char>(text[0]))) : 0;
}

std::string trimmed_libref(const char* libref) {
    std::string text(libref, strnlen(libref, 8));
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
    return text;
}

// The directory a library reference stands for (empty when it is not assigned).
std::string library_directory(const std::string& libref) {
    const char* path = nullptr;
    int length = 0;
    if (libref.empty() || zlib2ph(libref.c_str(), &path, &length) != 0 || path == nullptr) return {};
    return std::string(path, static_cast<size_t>(length));
}

bool add_path_items(qor_list* out, std::string_view path, std::string_view libref) {
    return slinsc(out, path, QOR_SL_APPEND, "PATH") == 0 && slinsc(out, libref, QOR_SL_APPEND, "LIBNAME") == 0;
}

// The file name without its extension when it ends with ".<extension>" (case ignored) and the
// rest is a valid member name; empty otherwise.
std::string member_of(std::string_view file, std::string_view extension) {
    if (file.size() <= extension.size() + 1) return {};
    const size_t dot = file.size() - extension.size() - 1;
    if (file[dot] != '.' || strncasecmp(file.data() + dot + 1, extension.data(), extension.size()) != 0) return {};
    const std::string_view name = file.substr(0, dot);
    if (check_name(name.data(), static_cast<int>(name.size())) != 0) return {};
    return std::string(name);
}

// Every file of a directory whose extension is `extension` (case ignored), by member name,
// into `names`. false when the directory cannot be assigned or listed.
bool add_directory_members(std::string_view directory, std::string_view extension, std::set<std::string>* names) {
    char fileref[9] = "        ";
    if (xxrasgn(fileref, directory.data(), static_cast<int>(directory.size()), nullptr) != 0) return false;
    qor_directory* listing = nullptr;
    const bool opened = xxrdopn(fileref, &listing) == 0;
    if (opened) {
        qor_directory_entry entry{};
        while (xxdnext(listing, &entry) == 0) {
            if (entry.is_directory) continue;
            std::string name = member_of(std::string_view(entry.name, static_cast<size_t>(entry.length)), extension);
            if (!name.empty()) names->insert(std::move(name));
        }
        xxdclos(listing);
    }
    xxrdasg(fileref);
    return opened;
}

// The extension of a member type's files ("qor7bdat" ...), without blanks.
std::string extension_of(const char* member_type) {
    char extension[9] = {};
    if (zfilext(member_type, extension) != 0) return {};
    return trimmed_libref(extension);
}

// The data sets of every library of the search paths, each name once, ascending. A library that
// stands more than once on the paths (QORHELP among them) is listed once.
bool add_data_sets(RSKCON* con, std::set<std::string>* names) {
    const std::string extension = extension_of("DATA    ");
    if (extension.empty()) return false;
    std::set<std::string> seen_directories;
    for (const RSKPATHENTRY* entry = con->search_path_head; entry; entry = entry->next) {
        const std::string directory(svc_name(entry->path));
        if (!seen_directories.insert(directory).second) continue;
        if (!add_directory_members(directory, extension, names)) return false;
    }
    return true;
}

// The program files (extension "qor") of the search path directories. A directory that cannot be
// listed is passed over (and makes the answer a failure), the walk goes on.
bool add_programs(RSKCON* con, std::set<std::string>* names) {
    bool all = true;
    for (const RSKPATHENTRY* entry = con->search_path_head; entry; entry = entry->next) {
        const std::string directory(svc_name(entry->path));
        std::set<std::string> members;
        if (!add_directory_members(directory, "qor", &members)) all = false;
        for (const std::string& member : members) names->insert(member + ".qor");
    }
    return all;
}

// The names of the environment-name table the search paths give, read again now; with `marked`
// only those with the sample mark.
bool add_environments(RSKCON* con, bool marked, std::set<std::string>* names) {
    catalog_routine<CatalogSlot::rssenla>()(con);
    int at = 0;
    while (con->environment_names && at + 2 < con->environment_names_used) {
        const int length = static_cast<unsigned char>(con->environment_names[at + 1]);
        if (!marked || con->environment_names[at] != 0)
            names->insert(std::string(con->environment_names + at + 2, static_cast<size_t>(length)));
        at += length + 3;
    }
    return true;
}

}  // namespace

const char* rskuvq_SearchPath(RSKSVCCTX* context, const char* fileName, const char* type, uint32_t* length) {
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        RSKCON* con = c->control;
        const std::string name = fileName ? fileName : "";
        const char kind = first_upper(type);
        qor_list* out = svc_new_list(c);
        if (!out) return nullptr;
        if (kind == 0 || kind == 'E' || kind == 'D') {
            const char* member_type = kind == 'D' ? "DATASET " : "CATALOG ";
            const RSKNAMEREC spec = svc_name_record(name);
            char libref[9] = {};
            member_name member{};
            char tried[QOR_PATH_MAX] = {};
            const int rc = engine_routine<EngineSlot::rskpthg>()(con, &spec, member_type, 1, libref, &member, tried, 0);
            const std::string library = trimmed_libref(libref);
            const std::string directory = rc == 0 ? library_directory(library) : std::string();
            if (rc != 0 || directory.empty() || !add_path_items(out, directory, library)) {
                svc_fail(c, "%1zCannot find %8b name %*s.", member_type, static_cast<int>(name.size()), name.data());
                return nullptr;
            }
            return out;
        }
        // Any other type: the search path entry whose directory holds the file of that name.
        char found[QOR_PATH_MAX] = {};
        const RSKPATHENTRY* entry = name.empty() ? nullptr : engine_routine<EngineSlot::rskpthz>()(con, name.c_str(), found);
        std::string upper_type(type ? type : "");
        for (char& ch : upper_type) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        upper_type.resize(8, ' ');
        if (!entry || !add_path_items(out, svc_name(entry->path), trimmed_libref(entry->libref))) {
            svc_fail(c, "%1zCannot find %8b name %*s.", upper_type.c_str(), static_cast<int>(name.size()), name.data());
            return nullptr;
        }
        return out;
    });
}

const char* rskuvq_GetLibraryMember(RSKSVCCTX* context, const char* fileName, const char* read_writeFlag,
                                    uint32_t* length) {
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        RSKCON* con = c->control;
        const std::string name = fileName ? fileName : "";
        char libref[9] = {};
        member_name member{};
        char path[QOR_PATH_MAX] = {};
        int rc = 1;
        if (first_upper(read_writeFlag) == 'W') {
            rc = engine_routine<EngineSlot::rskpthw>()(con, name.data(), static_cast<int>(name.size()), "DATASET ",
                                                       libref, &member, path, 0);
        } else {
            const RSKNAMEREC spec = svc_name_record(name);
            rc = engine_routine<EngineSlot::rskpthg>()(con, &spec, "DATASET ", 1, libref, &member, path, 0);
        }
        int member_length = member.length > 0 ? member.length : 0;
        while (member_length > 0 && member.text[member_length - 1] == ' ') --member_length;
        qor_list* out = svc_new_list(c);
        if (!out) return nullptr;
        if (rc != 0 || member_length == 0 ||
            slinsc(out, trimmed_libref(libref), QOR_SL_APPEND, "LIBNAME") != 0 ||
            slinsc(out, std::string_view(member.text, static_cast<size_t>(member_length)), QOR_SL_APPEND, "MEMNAME") != 0) {
            svc_fail(c, "%1zCannot find data set %*s", static_cast<int>(name.size()), name.data());
            return nullptr;
        }
        return out;
    });
}

const char* rskuvq_GetFilesInSearch(RSKSVCCTX* context, const char* type, const char* sample, uint32_t* length) {
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        RSKCON* con = c->control;
        const char kind = first_upper(type);
        std::set<std::string> names;
        bool listed = true;
        if (kind == 0 || kind == 'E') listed = add_environments(con, first_upper(sample) == 'S', &names);
        else if (kind == 'D') listed = add_data_sets(con, &names);
        else if (kind == 'S') listed = add_programs(con, &names);
        qor_list* out = svc_new_list(c);
        if (!out) return nullptr;
        for (const std::string& name : names)
            if (slinsc(out, name, QOR_SL_APPEND, "") != 0) listed = false;
        if (!listed) {
            svc_fail(c, "%1zERROR in retrieving file from search paths.");
            return nullptr;
        }
        return out;
    });
}
