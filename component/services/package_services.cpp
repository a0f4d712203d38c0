// Function packages of the environment: the packages of one type or of all three types
// (GetPackageList), and the functions a package's entry holds, grouped by their kind
// (GetEntriesInPackage). The types: DOZO32 the definitions of external functions (kind 33),
// RISK31 further declarations (kind 32), FUNDCL function declarations (kind 2).
#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <string_view>

#include "component/services/engine_access.h"
#include "component/services/service_call.h"
#include "component/services/service_table.h"
#include "engine/tables/catalog_records.h"
#include "engine/tables/catalog_table.h"
#include "engine/tables/object_tables.h"

namespace {

struct PackageType {
    const char* word;
    int32_t kind;
    int table;
};

constexpr PackageType kPackageTypes[] = {
    {"DOZO32", RSKKIND_PACKAGE, RSKTAB_PACKAGES},
    {"RISK31", RSKKIND_PACKAGE2, RSKTAB_PACKAGES},
    {"FUNDCL", RSKKIND_FUNDCLASS, RSKTAB_FUNDCLASSES},
};

constexpr size_t kEntryNameLimit = 84;
constexpr char kUnspecified[] = "_UNSPECIFIED_";

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& ch : out) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return out;
}

bool same_word(std::string_view a, std::string_view b) { return upper(a) == upper(b); }

const PackageType* package_type(std::string_view word) {
    const std::string given = upper(word);
    for (const PackageType& type : kPackageTypes)
        if (given == type.word) return &type;
    return nullptr;
}

// The packages of one type into `list`: named by their entry and valued by their name, or
// (with a format flag) named by their name and valued by the name with the description.
bool add_names(RSKSVCCTX* c, qor_list* list, const PackageType& type, bool formatted) {
    RSKCON* con = c->control;
    return svc_each_object(con, type.table, [&](std::string_view name, RSKCATOBJ* object) {
        if (!object || object->kind != type.kind) return true;
        if (formatted)
            return slinsc(list, svc_name_with_description(name, object->properties), QOR_SL_APPEND, name) == 0;
        std::string entry = svc_object_entry(con, object);
        entry.resize(std::min(entry.size(), kEntryNameLimit));
        return slinsc(list, name, QOR_SL_APPEND, entry) == 0;
    });
}

// A label without the double quotes that enclose it.
std::string_view unquoted(std::string_view label) {
    if (label.size() >= 2 && label.front() == '"' && label.back() == '"') return label.substr(1, label.size() - 2);
    return label;
}

// The kind word a function's group names, or _UNSPECIFIED_.
std::string function_kind(std::string_view group) {
    while (!group.empty() && group.back() == ' ') group.remove_suffix(1);
    for (const char* kind : {"PRICING", "PRICE", "INPUT", "TRANS"})
        if (same_word(group, kind)) return kind;
    return kUnspecified;
}

}  // namespace

// type DOZO32, RISK31, FUNDCL (any case), or ALL for the three lists named by them; formatFlag
// empty: entry names; anything else: names with their descriptions.
const char* rskuvq_GetPackageList(RSKSVCCTX* context, const char* type, const char* formatFlag, uint32_t* length) {
    const std::string word = type ? type : "";
    const bool formatted = formatFlag && formatFlag[0] != '\0';
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        qor_list* out = svc_new_list(c);
        if (!out) return nullptr;
        bool ok = true;
        if (upper(word) == "ALL") {
            for (const PackageType& t : kPackageTypes) {
                qor_list* list = ok ? svc_new_list(c) : nullptr;
                ok = list && slinsl(out, slid(list), QOR_SL_APPEND, t.word) == 0 && add_names(c, list, t, formatted);
            }
        } else {
            const PackageType* t = package_type(word);
            ok = t && add_names(c, out, *t, formatted);
        }
        if (!ok) {
            svc_fail(c, "Error: in creating packages list.");
            return nullptr;
        }
        return out;
    });
}

// The functions of the package's entry (FUNCS: FNCNAME, FNCGROUP, LABEL each), as items named
// by the function with its label, in the sublist of its kind (PRICING, PRICE, INPUT, TRANS or
// _UNSPECIFIED_); TYPES names the kinds present, ascending.
const char* rskuvq_GetEntriesInPackage(RSKSVCCTX* context, const char* packageName, const char* type,
                                       uint32_t* length) {
    const std::string name = packageName ? packageName : "";
    const std::string word = type ? type : "";
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        RSKCON* con = c->control;
        const PackageType* t = package_type(word);
        const RSKNAMEREC key = svc_name_record(name);
        RSKCATOBJ* package = nullptr;
        if (t && !name.empty()) {
            if (t->kind == RSKKIND_PACKAGE) package = catalog_routine<CatalogSlot::rsspkg>()(con, &key);
            else if (t->kind == RSKKIND_PACKAGE2) package = catalog_routine<CatalogSlot::rssfud>()(con, &key);
            else package = catalog_routine<CatalogSlot::rssfdc>()(con, &key);
        }
        // Kinds 32 and 33 share one object table: the object must be of the type asked for.
        if (package && package->kind != t->kind) package = nullptr;
        if (!package) {
            svc_fail(c, "ERROR: Package %*s cannot be found.", static_cast<int>(name.size()), name.data());
            return nullptr;
        }
        qor_list* entry = svc_new_list(c);
        if (!entry) return nullptr;
        qor_list* functions = nullptr;
        if (slofile(entry, svc_object_entry(con, package), 'R') != 0 || slgnl(entry, "FUNCS", &functions) != 0 ||
            !functions) {
            svc_fail(c, "ERROR: cannot read list.");
            return nullptr;
        }
        qor_list* out = svc_new_list(c);
        qor_list* types = out ? svc_new_list(c) : nullptr;
        if (!types) return nullptr;
        std::set<std::string> kinds;
        bool ok = true;
        for (int at = 1; ok && at <= slcnt(functions); ++at) {
            qor_list* function = nullptr;
            if (slitml(functions, at, &function) != 0 || !function) continue;
            std::string_view function_name, group, label;
            if (slgnc(function, "FNCNAME", &function_name) != 0) slni(functions, at, &function_name);
            slgnc(function, "FNCGROUP", &group);
            slgnc(function, "LABEL", &label);
            const std::string kind = function_kind(group);
            qor_list* sublist = nullptr;
            if (slgnl(out, kind, &sublist) != 0 || !sublist) {
                sublist = svc_new_list(c);
                ok = sublist && slinsl(out, slid(sublist), QOR_SL_APPEND, kind) == 0;
            }
            ok = ok && slinsc(sublist, unquoted(label), QOR_SL_APPEND, function_name) == 0;
            kinds.insert(kind);
        }
        for (const std::string& kind : kinds)
            ok = ok && slinsc(types, kind, QOR_SL_APPEND, "") == 0;
        if (!ok || slinsl(out, slid(types), QOR_SL_APPEND, "TYPES") != 0) {
            svc_fail(c, "ERROR: cannot create list.");
            return nullptr;
        }
        return out;
    });
}
