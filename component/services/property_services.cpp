// The properties of any named object (GetProperty): its name, its description and when it was
// changed, the environment that holds it and how (new, inherited, redefined), and the rights the
// caller has on it. The type word names the kind of object, by its first eight characters.
#include <cctype>
#include <string>
#include <string_view>

#include "component/services/engine_access.h"
#include "component/services/service_call.h"
#include "component/services/service_table.h"
#include "engine/tables/catalog_records.h"
#include "engine/tables/catalog_table.h"
#include "engine/tables/engine_table.h"
#include "engine/tables/instrument_types_records.h"
#include "engine/tables/object_tables.h"
#include "engine/tables/report_index_records.h"
#include "engine/tables/variable_record.h"
#include "host/print.h"

namespace {

// The type words and the kind each names. CROSSCLASS is known by its first eight characters.
struct TypeWord {
    const char* word;   // eight characters, blank-padded
    int32_t kind;
};

constexpr TypeWord kTypeWords[] = {
    {"REPORT  ", 1},  {"FUNDCL  ", 2},  {"MODFIT  ", 4},  {"MODSPEC ", 6},  {"TRANSTYP", 8},  {"TSOURCE ", 9},
    {"FILTER  ", 10}, {"ENVIRONM", 11}, {"VARIABLE", 12}, {"TRANSDS ", 13}, {"RISKREPO", 17}, {"TIMEGRID", 18},
    {"PARAMETE", 21}, {"CALENDAR", 22}, {"TRANSTAT", 23}, {"ACTION  ", 24}, {"WEBREPOR", 25}, {"PROJECT ", 30},
    {"RISK31  ", 32}, {"DOZO32  ", 33}, {"ANALYSIS", 34}, {"CROSSCS ", 35}, {"CROSSCLA", 35}, {"PRS     ", 36},
    {"TFILE   ", 37}, {"INPUTDS ", 38}, {"OUTPUT  ", 39},
};

constexpr int32_t kEnvironmentKind = 11, kVariableKind = 12, kInstrumentTypeKind = 8, kReportIndexKind = 1;

// The kind a type word names; 0 (after a note in the log) for a word not in the table.
int32_t kind_of(std::string_view type) {
    char word[8];
    for (size_t i = 0; i < 8; ++i)
        word[i] = i < type.size() ? static_cast<char>(std::toupper(static_cast<unsigned char>(type[i]))) : ' ';
    for (const TypeWord& t : kTypeWords)
        if (std::string_view(word, 8) == t.word) return t.kind;
    xpslog("%1zUnknown type: %*s", static_cast<int>(type.size()), type.data());
    return 0;
}

// What the reply shows of an object, whatever record holds it.
struct Holder {
    std::string name;
    RSKPROPS* properties = nullptr;
    RSKRIGHTS* rights = nullptr;
    RSKENV* environment = nullptr;
    int inheritance = 0;                 // 1 new, 2 inherited, 3 redefined
    std::string member;                  // the catalog member its entry is stored under
    bool system_variable = false;        // a variable no environment owns
};

Holder of_catalog_object(RSKCATOBJ* object) {
    Holder h;
    h.name = svc_name(object->name);
    h.properties = &object->properties;
    h.rights = &object->rights;
    h.environment = object->environment;
    h.inheritance = static_cast<int>(object->state);
    h.member = object->member_name.name.length > 0 ? svc_name(object->member_name) : svc_name(object->name);
    return h;
}

RSKCATOBJ* find_catalog_object(RSKCON* con, int32_t kind, const RSKNAMEREC* key) {
    switch (kind) {
    case 2: return catalog_routine<CatalogSlot::rssfdc>()(con, key);
    case 4: return engine_routine<EngineSlot::rskmod>()(con, key);
    case 6: return engine_routine<EngineSlot::rskmsp>()(con, key);
    case 9: return engine_routine<EngineSlot::rskpos>()(con, key);
    case 10: return engine_routine<EngineSlot::rskwhr>()(con, key);
    case 13: return engine_routine<EngineSlot::rskdat>()(con, key);
    case 17: return engine_routine<EngineSlot::rskrep>()(con, key);
    case 18: return engine_routine<EngineSlot::rsktgd>()(con, key);
    case 21: return engine_routine<EngineSlot::rskpmx>()(con, key);
    case 22: return engine_routine<EngineSlot::rskcal>()(con, key);
    case 23: return engine_routine<EngineSlot::rsktsg>()(con, key);
    case 24: return svc_find_object(con, svc_name(*key), RSKTAB_GENTRANS);
    case 25: return engine_routine<EngineSlot::rskweb>()(con, key);
    case 30: return engine_routine<EngineSlot::rskprj>()(con, key);
    case 32: return catalog_routine<CatalogSlot::rssfud>()(con, key);
    case 33: return catalog_routine<CatalogSlot::rsspkg>()(con, key);
    case 34: return engine_routine<EngineSlot::rskanl>()(con, key);
    case 35: return engine_routine<EngineSlot::rskccs>()(con, key);
    case 36: return engine_routine<EngineSlot::rskprs>()(con, key);
    case 37: return engine_routine<EngineSlot::rsktdf>()(con, key);
    case 38: return engine_routine<EngineSlot::rskids>()(con, key);
    case 39: return engine_routine<EngineSlot::rskout>()(con, key);
    default: return nullptr;
    }
}

// The object of that kind and name; false when there is none (or the kind names none).
bool find(RSKCON* con, int32_t kind, std::string_view name, Holder* h) {
    const RSKNAMEREC key = svc_name_record(name);
    if (name.empty() || kind == 0 || kind == kEnvironmentKind) return false;
    if (kind == kReportIndexKind) {
        const auto* entry = static_cast<RSKREPINDEX*>(catalog_routine<CatalogSlot::rssrpt>()(con, &key));
        if (!entry) return false;
        h->name = svc_name(entry->name);
        h->environment = entry->environment;
        h->inheritance = entry->origin == RSKREPORT_FIRST_CURRENT ? 1 : entry->origin == RSKREPORT_OTHER ? 2 : 3;
        return true;
    }
    if (kind == kVariableKind) {
        RSKVARIABLE* v = engine_routine<EngineSlot::rskvar>()(con, &key);
        if (!v) return false;
        h->name = svc_name(v->name);
        h->properties = &v->properties;
        h->environment = v->environment;
        h->inheritance = static_cast<int>(v->origin);
        h->system_variable = v->environment == nullptr;
        return true;
    }
    if (kind == kInstrumentTypeKind) {
        auto* type = static_cast<RSKINSTTYPE*>(
            con->current_tables ? engine_routine<EngineSlot::rsksym>()(con, &con->current_tables->tables[RSKTAB_INSTTYPES], &key)
                                : nullptr);
        if (!type) return false;
        h->name = svc_name(type->name);
        h->properties = &type->properties;
        h->rights = &type->security;
        h->environment = type->environment;
        h->inheritance = type->inheritance;
        h->member = h->name;
        return true;
    }
    RSKCATOBJ* object = find_catalog_object(con, kind, &key);
    // Kinds 32 and 33 share one object table: the object must be of the kind asked for.
    if (!object || ((kind == 32 || kind == 33) && object->kind != kind)) return false;
    *h = of_catalog_object(object);
    return true;
}

// Properties not yet taken from the catalog are read from the object's entry first.
void take_stored_properties(RSKSVCCTX* c, int32_t kind, const Holder& h) {
    if (!h.properties || h.properties->state >= 2 || h.member.empty() || !h.environment) return;
    qor_list* entry = svc_new_list(c);
    if (!entry) return;
    const std::string name = svc_entry_name(c->control, h.environment, h.member, kind);
    if (!name.empty() && slofile(entry, name, 'R') == 0)
        catalog_routine<CatalogSlot::rssptya>()(c->control, h.properties, slid(entry));
}

std::string trimmed(const char* text, size_t size) {
    while (size > 0 && (text[size - 1] == ' ' || text[size - 1] == '\0')) --size;
    return std::string(text, size);
}

const char* inheritance_word(int inheritance) {
    switch (inheritance) {
    case 1: return "New";
    case 2: return "Inherit";
    case 3: return "Overwrite";
    default: return "*unknown*";
    }
}

// REALENV (the two-level name LIBREF.NAME), ENVNAME, ENVDESC, ENVPATH, ENVLIB of the
// environment that holds the object (the one the client opened, not the working copy the engine
// works on) and INHTYPE. A system variable has no
// environment: empty items and INHTYPE "Special".
bool add_environment_items(RSKCON* con, qor_list* out, const Holder& h) {
    if (h.system_variable || !h.environment) {
        bool ok = slinsc(out, "", QOR_SL_APPEND, "REALENV") == 0;
        for (const char* item : {"ENVNAME", "ENVDESC", "ENVPATH", "ENVLIB"})
            ok = ok && slinsc(out, "", QOR_SL_APPEND, item) == 0;
        return ok && slinsc(out, h.system_variable ? "Special" : inheritance_word(h.inheritance), QOR_SL_APPEND,
                            "INHTYPE") == 0;
    }
    const RSKENV* shown = h.environment;
    if (shown == con->current_environment && con->held_environment) shown = con->held_environment;
    const int description_length = shown->properties.description_length > 0 ? shown->properties.description_length : 0;
    return slinsc(out, std::string_view(shown->symbol, static_cast<size_t>(shown->symbol_length > 0 ? shown->symbol_length : 0)),
                  QOR_SL_APPEND, "REALENV") == 0 &&
           slinsc(out, svc_name(shown->name), QOR_SL_APPEND, "ENVNAME") == 0 &&
           slinsc(out, std::string_view(shown->description_buffer, static_cast<size_t>(description_length)),
                  QOR_SL_APPEND, "ENVDESC") == 0 &&
           slinsc(out, svc_name(shown->path), QOR_SL_APPEND, "ENVPATH") == 0 &&
           slinsc(out, trimmed(shown->libref, sizeof shown->libref), QOR_SL_APPEND, "ENVLIB") == 0 &&
           slinsc(out, inheritance_word(h.inheritance), QOR_SL_APPEND, "INHTYPE") == 0;
}

}  // namespace

// type: REPORT, FUNDCL, MODFIT, MODSPEC, TRANSTYP, TSOURCE, FILTER, VARIABLE, TRANSDS, RISKREPO,
// TIMEGRID, PARAMETE(R), CALENDAR, TRANSTAT, ACTION, WEBREPOR(T), PROJECT, RISK31, DOZO32,
// ANALYSIS, CROSSCS or CROSSCLASS, PRS, TFILE, INPUTDS, OUTPUT (any case; eight characters
// compared). ENVIRONM names no object here.
const char* rskuvq_GetProperty(RSKSVCCTX* context, const char* name, const char* type, uint32_t* length) {
    const std::string object_name = name ? name : "";
    const std::string type_word = type ? type : "";
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        RSKCON* con = c->control;
        const int32_t kind = kind_of(type_word);
        Holder h;
        if (!find(con, kind, object_name, &h)) {
            svc_fail(c, "ERROR: fail to get properties of %*s", static_cast<int>(object_name.size()), object_name.data());
            return nullptr;
        }
        take_stored_properties(c, kind, h);
        qor_list* out = svc_new_list(c);
        if (!out) return nullptr;
        bool ok = slinsc(out, h.name, QOR_SL_APPEND, "NAME") == 0;
        if (ok && h.properties) ok = catalog_routine<CatalogSlot::rssptyg>()(con, h.properties, slid(out)) == 0;
        ok = ok && add_environment_items(con, out, h);
        ok = ok && catalog_routine<CatalogSlot::rssseca>()(con, h.rights, h.environment, h.name.data(),
                                                             static_cast<int>(h.name.size()), kind, 4, slid(out)) == 0;
        if (!ok) {
            svc_fail(c, "ERROR: fail to get properties of %*s", static_cast<int>(object_name.size()), object_name.data());
            return nullptr;
        }
        return out;
    });
}
