// IMPORT: objects, variables and models copied from another environment into the current one.
// An object is read from the source's catalog by its kind's reader, defined here and stored here
// with the rights it had there; a model is copied whole, its entry set and its residual data set.
// The source is opened as OPEN opens it and each object read as loading reads it: what the user
// may not read there (the environment, or one object) is refused with 598/3804 and not copied.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "catalog/access_rights.h"
#include "catalog/catalog_lists.h"
#include "catalog/catalog_objects.h"
#include "catalog/engine_calls.h"
#include "catalog/environment.h"
#include "catalog/forms_further.h"
#include "catalog/object_frame.h"
#include "catalog/variable_storage.h"
#include "common/files/names.h"
#include "engine/tables/engine_table.h"
#include "engine/tables/instrument_files_records.h"
#include "engine/tables/instrument_types_records.h"
#include "engine/tables/object_tables.h"
#include "engine/tables/output_object_records.h"
#include "engine/tables/output_records.h"
#include "engine/tables/variable_record.h"
#include "engine/tables/variables_records.h"
#include "host/catalog.h"
#include "host/lists.h"
#include "host/print.h"
#include "catalog/model_entry_set.h"

namespace {

constexpr std::string_view kVariableEntryType = "RISK13";
constexpr int kReadRight = 4;
constexpr int kObjectThenEnvironment = 4;
constexpr int32_t kEnvironmentKind = 11;   // the environment's own INHERIT entry

std::string_view trimmed_type(const char (&type)[9]) {
    std::string_view text(type, 8);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
    return text;
}

// The names of the source's entries of one member type; false when its catalog cannot be read.
// The catalog keeps member names in upper case; with `as_written`, an entry whose description is
// its object's name in any case (as storing an object writes it) is named as its user wrote it.
bool entry_names(const RSKENV* source, std::string_view type, std::vector<std::string>* names,
                 bool as_written = false) {
    qor_catalog* catalog = nullptr;
    if (xlopen(rss_env_libref(source), rss_env_catalog(source), QOR_CO_INPUT, &catalog) != 0) return false;
    qor_member_dir* directory = nullptr;
    bool whole = false;
    if (xldopen(catalog, type, &directory) == 0) {
        qor_member_info info;
        int rc = 0;
        while ((rc = xldread(directory, &info)) == 0) {
            const bool spelled = as_written && info.description.size() == info.name.size() &&
                                 zcomstr(info.description.data(), info.name.data(),
                                         static_cast<int>(info.name.size())) == 0;
            names->push_back(spelled ? info.description : info.name);
        }
        whole = rc == static_cast<int>(QOR_C_END);
        xldclos(directory);
    }
    xlclose(catalog, 0);
    return whole;
}

// Whether the source's catalog has an entry of the kind under the name (in any case). Also true
// when the catalog cannot be listed, so that reading the entry reports what went wrong.
bool source_may_hold(const RSKENV* source, int32_t kind, const RSKNAMEREC* name) {
    char type[9] = {};
    if (rssobex(kind, type) != 0) return true;
    std::vector<std::string> names;
    if (!entry_names(source, trimmed_type(type), &names)) return true;
    for (const std::string& each : names)
        if (each.size() == name->length && zcomstr(each.data(), name->text, static_cast<int>(name->length)) == 0)
            return true;
    return false;
}

// 598/3850: the source holds no object of the kind under the name.
void report_not_in_source(const RSKENV* source, int32_t kind, const char* name, int length) {
    char kind_text[64];
    const int kind_length = rss_kind_text(kind, kind_text);
    xpmlog(598, 3850, kind_length, kind_text, length, name, static_cast<int>(source->name.name.length),
           source->name.name.text);
}

// Whether the variable is one that every environment makes for itself: of kind SYSTEM, or one of
// the built-in variables (such as _date_) that the system variable table holds.
bool built_in_variable(const RSKCON* con, const RSKVARIABLE* variable) {
    if (variable == nullptr) return false;
    if (variable->kind == RSKVKIND_SYSTEM) return true;
    if (con->system_variables == nullptr) return false;
    static_assert(sizeof(RSKSYSVARS) % sizeof(RSKVARIABLE*) == 0, "the table holds only variable pointers");
    const auto* table = reinterpret_cast<RSKVARIABLE* const*>(con->system_variables);
    for (size_t i = 0; i < sizeof(RSKSYSVARS) / sizeof(RSKVARIABLE*); ++i)
        if (table[i] == variable) return true;
    return false;
}

// The target's object of the kind under the name (its own or inherited): its name as the target
// writes it, or an empty record when the target holds none.
RSKNAMEREC held_by_target(RSKCON* con, int32_t kind, const RSKNAMEREC* name) {
    if (kind == RSKKIND_INSTTYPE) {
        if (con->current_tables == nullptr) return {};
        const auto* type = static_cast<const RSKINSTTYPE*>(
            engine_rsksym(con, &con->current_tables->tables[RSKTAB_INSTTYPES], name));
        return type != nullptr ? type->name.name : RSKNAMEREC{};
    }
    if (kind == RSKKIND_VARIABLE) {
        const auto find = engine_routine<EngineSlot::rskvar>();
        const RSKVARIABLE* variable = find != nullptr ? find(con, name) : nullptr;
        return variable != nullptr && !built_in_variable(con, variable) ? variable->name.name : RSKNAMEREC{};
    }
    RSKSYMTAB* table = rss_kind_table(con, kind);
    const auto* header = table != nullptr ? static_cast<const RSKCATOBJ*>(engine_rsksym(con, table, name)) : nullptr;
    return header != nullptr ? header->name.name : RSKNAMEREC{};
}

// 598/3860 when the target holds an object of the kind under the name: the imported one takes
// its place, and the log says so.
void report_replaced(RSKCON* con, int32_t kind, const RSKNAMEREC* name) {
    const RSKNAMEREC held = held_by_target(con, kind, name);
    if (held.text == nullptr || held.length == 0) return;
    char kind_text[64];
    const int kind_length = rss_kind_text(kind, kind_text);
    const RSKENV* target = con->held_environment != nullptr ? con->held_environment : con->current_environment;
    const int target_length = target != nullptr ? static_cast<int>(target->name.name.length) : 0;
    xpmlog(598, 3860, kind_length, kind_text, static_cast<int>(held.length), held.text, target_length,
           target != nullptr ? target->name.name.text : "");
}

// Reads the source's entry of one object into `list`; 1 after 598/3104 ("The catalog entry of ...
// cannot be read").
int read_source_entry(RSKCON* con, const RSKENV* source, int32_t kind, const RSKNAMEREC* name, qor_list_id list) {
    char entry[kRssEntryNameLimit + 1];
    const int length = rss_entry_name(source, name, kind, entry);
    qor_list* target = slistp(list);
    if (length <= 0 || target == nullptr || slofile(target, std::string_view(entry, static_cast<size_t>(length)), 'R') != 0) {
        xpmlog(598, 3104, static_cast<int>(name->length), name->text);
        return 1;
    }
    (void)con;
    return 0;
}

// Whether a stored record carries rights of its own (an owner and the active bit).
bool protected_record(const RSKSEC& security) {
    return security.owner_length > 0 && (security.rights & kRightsActive) != 0;
}

// The rights the source stores with an object, read from its entry's list into `rights`: 0 when
// the user may read the object there, 1 after 598/3804 (named) when not, as loading it would.
int readable_in_source(RSKCON* con, RSKENV* source, int32_t kind, const RSKNAMEREC* name, qor_list_id list,
                       RSKRIGHTS* rights) {
    *rights = RSKRIGHTS{};
    rsssecr(con, &rights->security, list);
    if (rsssec(con, rights, kReadRight, source, name->text, static_cast<int>(name->length), kind,
               kObjectThenEnvironment) != 0)
        return 0;
    char kind_text[64];
    const int kind_length = rss_kind_text(kind, kind_text);
    xpmlog(598, 3804, kind_length, kind_text, "read", static_cast<int>(name->length), name->text);
    return 1;
}

// An instrument type: read from the source, defined in the current environment and stored
// there as its own entry. 0 or 1.
int import_type(RSKCON* con, RSKENV* source, const RSKNAMEREC* name) {
    RSKLISTWS* workspace = rss_list_workspace(con);
    qor_list_id list = rss_new_list(workspace, "IMPORT");
    if (list == 0) return 1;
    RSKINSTTYPE* type = nullptr;
    RSKRIGHTS rights{};
    int rc = read_source_entry(con, source, RSKKIND_INSTTYPE, name, list);
    if (rc == 0) rc = readable_in_source(con, source, RSKKIND_INSTTYPE, name, list, &rights);
    if (rc == 0) {
        const uint8_t loading = con->catalog_loading;
        con->catalog_loading = 1;
        rc = rssclss(con, list, workspace, 0, 0, &type, con->current_environment) != 0 || type == nullptr ? 1 : 0;
        con->catalog_loading = loading;
        if (rc != 0) {
            xpmlog(598, 3091, static_cast<int>(name->length), name->text);
            if (type != nullptr) engine_routine<EngineSlot::rskclsf>()(con, type);
        }
    }
    if (rc == 0) {
        // Stored again with the owner and rights it had in the source, when it had any.
        if (protected_record(rights.security)) type->security = rights;
        type->security.cache = 0;
        rc = rssclsa(con, type, 0) != 0 ? 1 : 0;
    }
    rss_free_list(list);
    return rc;
}

// An instrument file keeps no files of its own here: one that names no directory has its
// members where the source keeps its instrument files (its output path, or its own directory
// when it has none), and the copy names that directory, so that runs here read them there.
void keep_source_directory(const RSKENV* source, RSKCATOBJ* header) {
    auto* file = static_cast<RSKTFILE*>(header->object);
    if (file == nullptr || file->file_name.name.length > 0) return;
    std::string_view directory = outpath_of(source);
    while (directory.size() > 1 && directory.back() == '/') directory.remove_suffix(1);
    if (directory.empty() || directory == kDefaultOutpath)
        directory = std::string_view(source->path.buffer, source->path.name.length);
    if (directory.empty() || directory.size() >= sizeof file->file_name.buffer) return;
    std::memcpy(file->file_name.buffer, directory.data(), directory.size());
    file->file_name.buffer[directory.size()] = '\0';
    file->file_name.name = RSKNAMEREC{kRskPathCapacity, static_cast<uint16_t>(directory.size()), file->file_name.buffer};
}

// A path as messages show it: neutral when the log must read the same on every machine.
std::string_view shown_path(const RSKCON* con, std::string_view path) {
    if (con->neutral_paths || con->generic) return "<System-specific pathname>";
    return path;
}

// An output becomes an output of the current environment: its directory is made where this
// environment keeps its outputs and every file of its directory in the source is copied into it,
// replacing, so that the two never share a directory (deleting the output here must not take the
// source's results). The list then names no destination, and reading it finds the new directory.
// 0; 1 when the output is skipped (598/1418: its directory is not found in the source; its
// directory cannot be made here; 598/3861: it would be the source's own); 2 when files could not
// be copied (598/3855 each; the others are copied and the output is kept).
int bring_output_directory(RSKCON* con, RSKENV* source, RSKCATOBJ* header, qor_list_id list) {
    RSOCHAR name{}, destination{};
    if (rsogetc(list, "NAME", -1, &name) != 0 || rsogetc(list, "DESTINPATH", -1, &destination) != 0) return 1;
    const auto verify = engine_routine<EngineSlot::rskoutv>();
    const auto define = engine_routine<EngineSlot::rskoutd>();
    if (verify == nullptr || define == nullptr || name.length == 0) return 1;
    const RSKNAMEREC object_name{0, static_cast<uint16_t>(name.length), const_cast<char*>(name.text)};
    const RSKNAMEREC source_destination{0, static_cast<uint16_t>(destination.length),
                                        const_cast<char*>(destination.length > 0 ? destination.text : "")};
    const auto probe = std::make_unique<RSKOUTOBJ>();
    engine_rskname(con, &probe->name, object_name.text, object_name.length);
    if (verify(con, probe.get(), source, &source_destination) != 0 || probe->path_length <= 0) {
        xpmlog(598, 1418, static_cast<int>(object_name.length), object_name.text);
        return 1;
    }
    const std::string from(probe->path_buffer, static_cast<size_t>(probe->path_length));

    RSKCATOBJ* defined = nullptr;
    const int made = define(con, &defined, &object_name, nullptr, nullptr, RSKOUTD_CREATE, header);
    const auto* output = defined != nullptr ? static_cast<const RSKOUTOBJ*>(defined->object) : nullptr;
    if (made != 0 || output == nullptr || output->path_length <= 0) return 1;
    const std::string to(output->path, static_cast<size_t>(output->path_length));
    const RSKENV* target = con->current_environment;
    const std::string_view target_name = target != nullptr ? name_of(target) : std::string_view();
    std::error_code unknown;
    if (std::filesystem::equivalent(from, to, unknown)) {
        const std::string_view shown = shown_path(con, from);
        xpmlog(598, 3861, static_cast<int>(object_name.length), object_name.text,
               static_cast<int>(source->name.name.length), source->name.name.text, static_cast<int>(shown.size()),
               shown.data(), static_cast<int>(target_name.size()), target_name.data());
        return 1;
    }
    const RSOCHAR no_destination{1, 0, ""};
    if (rsosetc(list, "DESTINPATH", -1, &no_destination) != 0) return 1;

    std::vector<std::string> failed;
    const std::string what = "The output " + std::string(object_name.text, object_name.length);
    if (copy_output_files(from, to, what, &failed) == 0) return 0;
    for (const std::string& each : failed) {
        const std::string_view shown = shown_path(con, each);
        xpmlog(598, 3855, static_cast<int>(shown.size()), shown.data(), static_cast<int>(object_name.length),
               object_name.text, static_cast<int>(target_name.size()), target_name.data());
    }
    return 2;
}

// One object: read from the source, defined in the current environment through its kind's
// reader (a half-read object goes again), then stored there. 0 or 1.
int import_object(RSKCON* con, RSKENV* source, int32_t kind, const RSKNAMEREC* name) {
    report_replaced(con, kind, name);
    if (kind == RSKKIND_INSTTYPE) return import_type(con, source, name);
    const RSSREADER reader = rss_reader_of(kind);
    if (reader == nullptr) {
        xpmlog(598, 3100, kind);
        return 1;
    }
    RSKLISTWS* workspace = rss_list_workspace(con);
    qor_list_id list = rss_new_list(workspace, "IMPORT");
    if (list == 0) return 1;
    RSKCATOBJ* header = nullptr;
    RSKRIGHTS rights{};
    int rc = read_source_entry(con, source, kind, name, list);
    if (rc == 0) rc = readable_in_source(con, source, kind, name, list, &rights);
    if (rc == 0) rc = rssofid(con, &header, name, nullptr, kind) != 0 || header == nullptr ? 1 : 0;
    int copied = 0;
    if (rc == 0 && kind == RSKKIND_OUTPUT) {
        copied = bring_output_directory(con, source, header, list);
        if (copied == 1) {
            rc = 1;
            if (header->object != nullptr) {
                rss_free_object(con, kind, header->object);
                header->object = nullptr;
            }
        }
    }
    if (rc == 0) {
        const uint8_t loading = con->catalog_loading;
        con->catalog_loading = 1;
        rc = reader(con, list, workspace, 0, 0, nullptr, header) != 0 ? 1 : 0;
        con->catalog_loading = loading;
        if (rc != 0 && header->object != nullptr) {
            rss_free_object(con, kind, header->object);
            header->object = nullptr;
        }
    }
    if (rc == 0 && kind == RSKKIND_TFILE) keep_source_directory(source, header);
    if (rc == 0) {
        // The copy keeps the owner and rights the source stored with the object; one stored
        // without them becomes the importing user's, as a definition would.
        if (protected_record(rights.security)) header->rights = rights;
        header->rights.security.read = 1;
        header->rights.cache = 0;
        rc = rssofis(con, header, 0) != 0 ? 1 : 0;
    }
    rss_free_list(list);
    return rc != 0 || copied != 0 ? 1 : 0;
}

// A variable the import brings whose key (REFNAME1, REFNAME2) names no variable of the target
// yet waits for it: the key may come later in the statement's list, or later in the source's
// entries. Defined, it would be stored naming nothing, and every later rebuild of the target's
// variables (at each save and each open) would fail on it. What waits is held per control
// structure from the start of an import to its end.
struct WaitingVariable {
    const RSKENV* environment;   // the environment of the source chain whose entry holds it
    std::string entry;
    std::string name;
    std::string keys[2];
};
std::mutex waiting_lock;
std::map<const RSKCON*, std::vector<WaitingVariable>> waiting_variables;

// The first of `keys` that names no variable of the target, or null.
const std::string* undefined_key(RSKCON* con, const std::string (&keys)[2]) {
    const auto find = engine_routine<EngineSlot::rskvar>();
    for (const std::string& key : keys) {
        if (key.empty()) continue;
        const RSKNAMEREC record{0, static_cast<uint16_t>(key.size()), const_cast<char*>(key.data())};
        if (find == nullptr || find(con, &record) == nullptr) return &key;
    }
    return nullptr;
}

// The keys of the stored variable `name` (its list `one`); one that names the variable itself
// needs nothing else, as DECLARE takes it.
void stored_keys(qor_list* one, std::string_view name, std::string (&keys)[2]) {
    const char* items[2] = {"REFNAME1", "REFNAME2"};
    for (int i = 0; i < 2; ++i) {
        std::string_view key;
        if (slsrchn(one, items[i]) <= 0 || slgnc(one, items[i], &key) != 0) continue;
        while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
        if (key.size() == name.size() && zcomstr(key.data(), name.data(), static_cast<int>(key.size())) == 0) continue;
        keys[i].assign(key);
    }
}

// The time grid a stored variable (its list `one`) is laid on, as its lag grid (LAGGRID) or as an
// array's grid (TIMEGRID), when the target does not define it; else empty.
std::string_view grid_not_defined(RSKCON* con, qor_list* one) {
    const auto find = engine_routine<EngineSlot::rsktgd>();
    for (const char* item : {"LAGGRID", "TIMEGRID"}) {
        std::string_view grid;
        if (slsrchn(one, item) <= 0 || slgnc(one, item, &grid) != 0) continue;
        while (!grid.empty() && grid.back() == ' ') grid.remove_suffix(1);
        if (grid.empty()) continue;
        const RSKNAMEREC record{0, static_cast<uint16_t>(grid.size()), const_cast<char*>(grid.data())};
        if (find == nullptr || find(con, &record) == nullptr) return grid;
    }
    return {};
}

// The variables of one packed RISK13 entry of the source whose names are wanted (every one
// when `wanted` is empty) are defined in the current environment. The largest code.
int import_variable_entry(RSKCON* con, const RSKENV* source, const std::string& entry, std::string_view wanted,
                          int* found, std::vector<std::string>* imported) {
    RSKLISTWS* workspace = rss_list_workspace(con);
    qor_list_id list = rss_new_list(workspace, "IMPORT");
    if (list == 0) return 1;
    const RSKNAMEREC member{0, static_cast<uint16_t>(entry.size()), const_cast<char*>(entry.data())};
    char full[kRssEntryNameLimit + 1];
    const int length = rss_entry_name(source, &member, RSKKIND_VARIABLE, full);
    qor_list* l = slistp(list);
    qor_list* packed = nullptr;
    int result = 0;
    if (length <= 0 || slofile(l, std::string_view(full, static_cast<size_t>(length)), 'R') != 0 ||
        slsrchn(l, "_VARLIST") <= 0 || slgnl(l, "_VARLIST", &packed) != 0 || packed == nullptr) {
        xpmlog(598, 3143, static_cast<int>(entry.size()), entry.data());
        rss_free_list(list);
        return 1;
    }
    const int count = slcnt(packed);
    for (int i = 1; i <= count; ++i) {
        std::string_view name;
        qor_list* one = nullptr;
        if (slni(packed, i, &name) != 0 || slitml(packed, i, &one) != 0 || one == nullptr) continue;
        if (!wanted.empty() && (name.size() != wanted.size() || zcomstr(name.data(), wanted.data(),
                                                                        static_cast<int>(name.size())) != 0))
            continue;
        // A variable that an environment nearer the source defines again was imported from there.
        const bool seen = std::any_of(imported->begin(), imported->end(), [&](const std::string& known) {
            return known.size() == name.size() && zcomstr(known.data(), name.data(), static_cast<int>(name.size())) == 0;
        });
        if (seen) continue;
        imported->emplace_back(name);
        ++*found;
        // Time grids come before the variables: a lag grid or an array's grid the target lacks
        // now stays lacking, and the variable is refused as DECLARE refuses it.
        if (const std::string_view grid = grid_not_defined(con, one); !grid.empty()) {
            xpmlog(598, 1633, static_cast<int>(grid.size()), grid.data(), static_cast<int>(name.size()), name.data());
            result = 1;
            continue;
        }
        WaitingVariable waiting{source, entry, std::string(name), {}};
        stored_keys(one, name, waiting.keys);
        if (undefined_key(con, waiting.keys) != nullptr) {
            const std::lock_guard<std::mutex> hold(waiting_lock);
            waiting_variables[con].push_back(std::move(waiting));
            continue;
        }
        const RSKNAMEREC key{0, static_cast<uint16_t>(name.size()), const_cast<char*>(name.data())};
        report_replaced(con, RSKKIND_VARIABLE, &key);
        RSKVARIABLE* v = nullptr;
        if (rssvars(con, slid(one), workspace, "IMPORT", -1, &v, con->current_environment) != 0 || v == nullptr) {
            xpmlog(598, 3144, static_cast<int>(entry.size()), entry.data());
            result = 1;
        }
    }
    rss_free_list(list);
    return result;
}

// Rebuilds the run-time tables of the variables after an import defined some, so that the
// objects imported after them find their variables.
void rebuild_variables(RSKCON* con) {
    con->variables_dirty = 1;
    con->variables_pending = 1;
    const auto rebuild = engine_routine<EngineSlot::rsk0>();
    if (rebuild != nullptr && rebuild(con) == 0) con->variables_pending = 0;
}

// Defines the variables that waited for their keys, round after round as the keys come. With
// `last` (every variable the import brings is in), one whose key is still defined nowhere is
// refused (598/1631) and not imported. 1 when one was refused or failed.
int settle_waiting_variables(RSKCON* con, bool last) {
    std::vector<WaitingVariable> waiting;
    {
        const std::lock_guard<std::mutex> hold(waiting_lock);
        const auto held = waiting_variables.find(con);
        if (held == waiting_variables.end()) return 0;
        waiting = std::move(held->second);
        waiting_variables.erase(held);
    }
    int result = 0, found = 0;
    for (bool progress = true; progress;) {
        progress = false;
        for (auto w = waiting.begin(); w != waiting.end();) {
            if (undefined_key(con, w->keys) != nullptr) {
                ++w;
                continue;
            }
            progress = true;
            std::vector<std::string> imported;
            if (import_variable_entry(con, w->environment, w->entry, w->name, &found, &imported) != 0) result = 1;
            w = waiting.erase(w);
        }
    }
    if (found > 0 && last) rebuild_variables(con);
    if (!last) {
        const std::lock_guard<std::mutex> hold(waiting_lock);
        if (!waiting.empty()) waiting_variables[con] = std::move(waiting);
        return result;
    }
    for (const WaitingVariable& w : waiting) {
        const std::string* key = undefined_key(con, w.keys);
        xpmlog(598, 1631, static_cast<int>(w.name.size()), w.name.data(), static_cast<int>(key->size()), key->data());
        result = 1;
    }
    return result;
}

// One model: its whole entry set copied from the source's catalog onto the same name in the
// current environment's catalog (replacing a model of that name, so none of its earlier entries
// stays), then its residual data set, so that the imported estimates keep their residuals.
// 0 or 1 after its message.
int import_model(RSKCON* con, const RSKENV* source, int32_t kind, std::string_view name) {
    RSKENV* target = con->current_environment;
    if (target == nullptr) return 1;
    if (rss_write_check(con, target) != 0) return 1;
    const int rc = mdledup(true, rss_env_libref(source), rss_env_catalog(source), name, rss_env_libref(target),
                           rss_env_catalog(target), name);
    const int length = static_cast<int>(name.size());
    if (rc == -3) {
        report_not_in_source(source, kind, name.data(), length);
        return 1;
    }
    if (rc != 0) {
        char kind_text[64];
        const int kind_length = rss_kind_text(kind, kind_text);
        xpmlog(598, 3853, kind_length, kind_text, length, name.data(), static_cast<int>(source->name.name.length),
               source->name.name.text);
        return 1;
    }
    const std::string from = outres_name(rss_env_catalog(source), name);
    const std::string to = outres_name(rss_env_catalog(target), name);
    if (copyout(rss_env_libref(source), from, rss_env_libref(target), to) != 0) {
        xpmlog(598, 3859, static_cast<int>(from.size()), from.data(), length, name.data());
        return 1;
    }
    return 0;
}

// The names of the source's models: every name with a specification entry of either type.
std::vector<std::string> source_models(const RSKENV* source) {
    std::vector<std::string> names;
    for (std::string_view type : {std::string_view("MODPARMS"), std::string_view("MODSPEC")}) {
        std::vector<std::string> of_type;
        entry_names(source, type, &of_type);
        for (std::string& each : of_type)
            if (std::find(names.begin(), names.end(), each) == names.end()) names.push_back(std::move(each));
    }
    return names;
}

// The source and the environments it inherits from, in the order objects are looked up there:
// the source first, then each environment's parents from the last to the first, depth first,
// each environment once.
void add_to_chain(RSKENV* environment, std::vector<RSKENV*>* chain) {
    if (environment == nullptr || std::find(chain->begin(), chain->end(), environment) != chain->end()) return;
    chain->push_back(environment);
    for (RSKENVCELL* cell = environment->parents_tail; cell != nullptr; cell = cell->previous)
        add_to_chain(cell->environment, chain);
}

std::vector<RSKENV*> source_chain(RSKENV* source) {
    std::vector<RSKENV*> chain;
    add_to_chain(source, &chain);
    return chain;
}

// The environment of the source's chain whose catalog holds the object, nearest first; null
// when none does.
RSKENV* holder_of(RSKENV* source, int32_t kind, const RSKNAMEREC* name) {
    for (RSKENV* environment : source_chain(source))
        if (source_may_hold(environment, kind, name)) return environment;
    return nullptr;
}

// The name of the holder's object of the kind as its user wrote it (the entry's description),
// or the name asked for when the catalog does not say.
std::string source_spelling(const RSKENV* holder, int32_t kind, std::string_view asked) {
    char type[9] = {};
    std::vector<std::string> names;
    if (rssobex(kind, type) == 0 && entry_names(holder, trimmed_type(type), &names, true))
        for (std::string& each : names)
            if (each.size() == asked.size() && zcomstr(each.data(), asked.data(), static_cast<int>(asked.size())) == 0)
                return each;
    return std::string(asked);
}

// The names of the entries of one member type along the source's chain, each once, with the
// environment nearest the source that holds it.
bool chain_entry_names(RSKENV* source, std::string_view type, std::vector<std::pair<std::string, RSKENV*>>* out) {
    for (RSKENV* environment : source_chain(source)) {
        std::vector<std::string> names;
        if (!entry_names(environment, type, &names, true)) return false;
        for (std::string& each : names) {
            const bool seen = std::any_of(out->begin(), out->end(), [&](const auto& known) {
                return known.first.size() == each.size() &&
                       zcomstr(known.first.data(), each.data(), static_cast<int>(each.size())) == 0;
            });
            if (!seen) out->emplace_back(std::move(each), environment);
        }
    }
    return true;
}

}  // namespace

int rssimpm(RSKCON* con, int32_t kind, const char* name, int length) {
    RSKENV* source = con != nullptr ? con->import_source : nullptr;
    if (source == nullptr) return 1;
    // Each model from the environment of the source's chain nearest the source that holds it.
    std::vector<std::pair<std::string, RSKENV*>> models;
    for (RSKENV* environment : source_chain(source))
        for (std::string& each : source_models(environment)) {
            const bool seen = std::any_of(models.begin(), models.end(), [&](const auto& known) {
                return known.first.size() == each.size() &&
                       zcomstr(known.first.data(), each.data(), static_cast<int>(each.size())) == 0;
            });
            if (!seen) models.emplace_back(std::move(each), environment);
        }
    if (name != nullptr && length > 0) {
        const std::string_view wanted(name, static_cast<size_t>(length));
        const auto match = std::find_if(models.begin(), models.end(), [&](const auto& known) {
            return known.first.size() == wanted.size() &&
                   zcomstr(known.first.data(), wanted.data(), static_cast<int>(wanted.size())) == 0;
        });
        std::vector<std::pair<std::string, RSKENV*>> one;
        // A model no environment of the chain lists is asked of the source, which says so.
        one.emplace_back(std::string(wanted), match != models.end() ? match->second : source);
        models.swap(one);
    }
    int result = 0, copied = 0;
    for (const auto& [each, holder] : models) {
        const RSKNAMEREC key{0, static_cast<uint16_t>(each.size()), const_cast<char*>(each.data())};
        report_replaced(con, kind, &key);
        if (import_model(con, holder, kind, each) != 0)
            result = 1;
        else
            ++copied;
    }
    // The copied entries become the environment's models as opening it would find them; nothing
    // else is read again, so the variables imported before stay as imported.
    if (copied > 0 && con->current_environment != nullptr && rss_index_models(con, con->current_environment) != 0)
        result = 1;
    return result;
}

int rssimp0(RSKCON* con, const char* name, int length) {
    if (con == nullptr || name == nullptr || length <= 0) return 1;
    if (con->import_source != nullptr) rssimpx(con);
    {
        const std::lock_guard<std::mutex> hold(waiting_lock);
        waiting_variables.erase(con);
    }
    RSKENV* source = nullptr;
    if (rssenvu(con, name, length, 1, &source) != 0 || source == nullptr) return 1;
    // Reading from an environment needs its read right, as opening it does.
    if (rsssec(con, &source->rights, kReadRight, source, "INHERIT", 7, kEnvironmentKind, 2) == 0) {
        xpmlog(598, 3804, 11, "environment", "read", static_cast<int>(source->name.name.length),
               source->name.name.text);
        rssenvf(con, source);
        return 1;
    }
    // The source is read with its chain, as opening it would: its parents are attached (a parent
    // that cannot be read is reported with 598/3050 and skipped), so that what it inherits is
    // found too.
    if (source->parents_head == nullptr) {
        qor_list* parents = nullptr;
        if (get_inherit(con, source, &parents, nullptr, nullptr, nullptr) == 0 && parents != nullptr)
            add_inherit(con, source, parents);
        if (parents != nullptr) sldel(parents, 0);
    }
    // Every object copied comes from one committed state of each catalog of the chain, whatever
    // a writer saves there meanwhile: the import reads each at the state it has now, to its end.
    // The environment the import writes is read as it is written.
    qor_catalog_snapshot_begin();
    for (RSKENV* environment : source_chain(source))
        if (environment != con->current_environment)
            qor_catalog_snapshot_hold(rss_env_libref(environment), rss_env_catalog(environment));
    con->import_source = source;
    return 0;
}

namespace {

// The objects of one kind the statement names (all of them, without a name) copied from the
// source.
int import_objects(RSKCON* con, RSKENV* source, int32_t kind, const char* name, int length) {
    if (name != nullptr && length > 0) {
        const RSKNAMEREC key{0, static_cast<uint16_t>(length), const_cast<char*>(name)};
        RSKENV* holder = holder_of(source, kind, &key);
        if (holder == nullptr) {
            report_not_in_source(source, kind, name, length);
            return 1;
        }
        // The copy is named as the source names the object, whatever case the statement used.
        const std::string spelled = source_spelling(holder, kind, std::string_view(name, static_cast<size_t>(length)));
        const RSKNAMEREC as_source{0, static_cast<uint16_t>(spelled.size()), const_cast<char*>(spelled.data())};
        return import_object(con, holder, kind, &as_source);
    }
    // Every object of the kind the source stores or inherits.
    char type[9] = {};
    if (rssobex(kind, type) != 0) return 1;
    std::vector<std::pair<std::string, RSKENV*>> names;
    if (!chain_entry_names(source, trimmed_type(type), &names)) return 1;
    int result = 0;
    for (const auto& [each, holder] : names) {
        const RSKNAMEREC key{0, static_cast<uint16_t>(each.size()), const_cast<char*>(each.data())};
        if (import_object(con, holder, kind, &key) != 0) result = 1;
    }
    return result;
}

}  // namespace

int rssimpo(RSKCON* con, int32_t kind, const char* name, int length) {
    RSKENV* source = con != nullptr ? con->import_source : nullptr;
    if (source == nullptr) return 1;
    // The variables come first: what still waits for its key once another kind is imported is
    // refused here, before objects that would name it.
    const int refused = settle_waiting_variables(con, true);
    return std::max(refused, import_objects(con, source, kind, name, length));
}

int rssimpv(RSKCON* con, const char* name, int length) {
    RSKENV* source = con != nullptr ? con->import_source : nullptr;
    if (source == nullptr) return 1;
    const std::string_view wanted = name != nullptr && length > 0 ? std::string_view(name, static_cast<size_t>(length))
                                                                   : std::string_view();
    int result = 0, found = 0;
    // Nearest first: a variable that the source defines again is imported as the source defines it.
    std::vector<std::string> imported;
    for (RSKENV* environment : source_chain(source)) {
        std::vector<std::string> entries;
        if (!entry_names(environment, kVariableEntryType, &entries)) return 1;
        for (const std::string& entry : entries)
            if (import_variable_entry(con, environment, entry, wanted, &found, &imported) != 0) result = 1;
        if (!wanted.empty() && found > 0) break;
    }
    if (!wanted.empty() && found == 0) {
        // The system variables are every environment's own: asking for one is no failure.
        const RSKNAMEREC key{0, static_cast<uint16_t>(length), const_cast<char*>(name)};
        const auto find = engine_routine<EngineSlot::rskvar>();
        const RSKVARIABLE* own = find != nullptr ? find(con, &key) : nullptr;
        if (built_in_variable(con, own)) {
            xpmlog(598, 3851, static_cast<int>(own->name.name.length), own->name.name.text,
                   static_cast<int>(source->name.name.length), source->name.name.text);
        } else {
            report_not_in_source(source, RSKKIND_VARIABLE, name, length);
            result = 1;
        }
    }
    // A variable that waited for a key this call brought is defined now. The imported definitions
    // are stored with the environment; the run-time tables are rebuilt at once, so that the
    // objects imported after them find their variables.
    if (settle_waiting_variables(con, false) != 0) result = 1;
    if (found > 0 || wanted.empty()) rebuild_variables(con);
    return result;
}

int rssimpx(RSKCON* con) {
    if (con == nullptr || con->import_source == nullptr) return 0;
    const int result = settle_waiting_variables(con, true);
    RSKENV* source = con->import_source;
    con->import_source = nullptr;
    qor_catalog_snapshot_end();
    rssenvf(con, source);
    return result;
}
