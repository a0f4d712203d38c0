// Variables, instrument types and actions (methods): read, defined from a request document, and
// the engine's rebuild marks raised so that the next run uses the new definitions.
#include <string>
#include <string_view>

#include "component/services/engine_access.h"
#include "component/services/service_call.h"
#include "component/services/service_table.h"
#include "engine/tables/catalog_table.h"
#include "engine/tables/engine_table.h"
#include "engine/tables/instrument_types_records.h"
#include "engine/tables/object_tables.h"
#include "host/kernel.h"

namespace {

int length_of(const std::string& text) { return static_cast<int>(text.size()); }

// The first default of an instrument-type request that gives neither DEFAULT_N nor DEFAULT_C: the
// catalog would skip it and name it as missing at every later load of the environment, so such a
// type is refused before anything is defined or stored. Empty when every default has its value.
std::string_view default_without_value(const qor_list* request) {
    qor_list* defaults = nullptr;
    if (slgnl(request, "DEFAULTS", &defaults) != 0 || defaults == nullptr) return {};
    for (int i = 1, n = slcnt(defaults); i <= n; ++i) {
        qor_list* one = nullptr;
        std::string_view variable;
        if (slitml(defaults, i, &one) != 0 || one == nullptr || slgnc(one, "NAME", &variable) != 0) continue;
        if (slsrchn(one, "DEFAULT_N") == 0 && slsrchn(one, "DEFAULT_C") == 0) return variable.empty() ? " " : variable;
    }
    return {};
}

}  // namespace

const char* rskuvq_GetVariable(RSKSVCCTX* context, const char* varName, uint32_t* length) {
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        RSKCON* con = c->control;
        const std::string name = varName ? varName : "";
        const RSKNAMEREC key = svc_name_record(name);
        RSKVARIABLE* variable = name.empty() ? nullptr : engine_routine<EngineSlot::rskvar>()(con, &key);
        if (!variable) {
            svc_fail(c, "%1zVariable %*s cannot be found.", length_of(name), name.data());
            return nullptr;
        }
        qor_list* out = svc_new_list(c);
        if (!out || catalog_routine<CatalogSlot::rssvarg>()(con, variable, slid(out), nullptr, nullptr, 0) != 0) {
            svc_fail(c, "Error: Cannot get variable list %*s.", length_of(name), name.data());
            return nullptr;
        }
        return out;
    });
}

namespace {

// The key (REFNAME1 or REFNAME2, the NAME= of DECLARE) of a variable request that names no
// defined variable: such a variable would be stored, and every later rebuild of the environment's
// variables would fail on it, so it is refused before anything is defined, as DECLARE refuses it.
// Empty when each key names a variable.
std::string_view undefined_key(RSKCON* con, const qor_list* request) {
    for (std::string_view item : {std::string_view("REFNAME1"), std::string_view("REFNAME2")}) {
        std::string_view key = svc_text(request, item);
        while (!key.empty() && key.front() == ' ') key.remove_prefix(1);
        while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
        if (key.empty()) continue;
        const RSKNAMEREC name = svc_name_record(key);
        if (engine_routine<EngineSlot::rskvar>()(con, &name) == nullptr) return key;
    }
    return {};
}

}  // namespace

const char* rskuvq_SetVariable(RSKSVCCTX* context, const char* classXML, uint32_t* length) {
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        if (!svc_read_request(c, classXML)) return nullptr;
        RSKCON* con = c->control;
        if (const std::string_view key = undefined_key(con, c->result); !key.empty()) {
            const std::string_view variable = svc_text(c->result, "NAME");
            svc_fail(c, "%1zVariable %*s refers to %*s, which is not defined.", static_cast<int>(variable.size()),
                     variable.data(), static_cast<int>(key.size()), key.data());
            return nullptr;
        }
        RSKVARIABLE* variable = nullptr;
        const uint32_t request = slid(c->result);
        if (catalog_routine<CatalogSlot::rssvars>()(con, request, nullptr, nullptr, 0, &variable,
                                                    con->current_environment) != 0 ||
            !variable) {
            svc_fail(c, "Error in setting variable.");
            return nullptr;
        }
        if (catalog_routine<CatalogSlot::rssvara>()(con, variable, request) != 0) {
            svc_fail(c, "%1zfail to save variable.");
            return nullptr;
        }
        // The builder defines the variable as a restored one: marked here as the client's new
        // definition, so that saving the environment stores it (else it would be lost there).
        con->variables_dirty = 1;
        con->environment_changed = 1;
        con->variables_pending = con->types_pending = con->methods_pending = 1;
        if (engine_routine<EngineSlot::rskvar0>()(con) != 0) {
            svc_fail(c, "%1zUnable to resolve dependency.");
            return nullptr;
        }
        return nullptr;
    });
}

const char* rskuvq_GetTransactionType(RSKSVCCTX* context, const char* className, uint32_t* length) {
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        RSKCON* con = c->control;
        const std::string name = className ? className : "";
        RSKINSTTYPE* type = name.empty() ? nullptr : engine_routine<EngineSlot::rskcls>()(con, name.data(), length_of(name));
        if (!type) {
            svc_fail(c, "%1zError: Instrument type %*s cannot be found.", length_of(name), name.data());
            return nullptr;
        }
        qor_list* out = svc_new_list(c);
        if (!out || catalog_routine<CatalogSlot::rssclsg>()(con, type, slid(out), nullptr, 0, 0) != 0) {
            svc_fail(c, "%1zError: Cannot get instrument type %*s.", length_of(name), name.data());
            return nullptr;
        }
        return out;
    });
}

const char* rskuvq_SetTransactionType(RSKSVCCTX* context, const char* inputXML, uint32_t* length) {
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        if (!svc_read_request(c, inputXML)) return nullptr;
        RSKCON* con = c->control;
        RSKINSTTYPE* type = nullptr;
        const uint32_t request = slid(c->result);
        if (const std::string_view variable = default_without_value(c->result); !variable.empty()) {
            svc_fail(c, "%1zThe default of variable %*s gives no value (DEFAULT_N or DEFAULT_C): instrument type not set.",
                     static_cast<int>(variable.size()), variable.data());
            return nullptr;
        }
        if (catalog_routine<CatalogSlot::rssclss>()(con, request, nullptr, 0, 0, &type, con->current_environment) != 0 ||
            !type) {
            svc_fail(c, "Error in setting instrument type.");
            return nullptr;
        }
        if (catalog_routine<CatalogSlot::rssclsa>()(con, type, static_cast<int>(request)) != 0) {
            svc_fail(c, "%1zfail to save instrument type.");
            return nullptr;
        }
        con->types_pending = 1;
        if (engine_routine<EngineSlot::rskclsi>()(con, type) != 0) {
            con->types_failed = 1;
            const std::string_view name = svc_name(type->name);
            svc_fail(c, "%1zcannot resolve variables and defaults for %*s.", static_cast<int>(name.size()),
                     name.data());
            return nullptr;
        }
        return c->result;
    });
}

const char* rskuvq_GetGenTransformInfo(RSKSVCCTX* context, const char* name, uint32_t* length) {
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        RSKCON* con = c->control;
        const std::string given = name ? name : "";
        RSKCATOBJ* object = nullptr;
        if (!given.empty() && con->current_tables) {
            const RSKNAMEREC key = svc_name_record(given);
            object = static_cast<RSKCATOBJ*>(
                engine_routine<EngineSlot::rsksym>()(con, &con->current_tables->tables[RSKTAB_GENTRANS], &key));
        }
        if (!object) {
            svc_fail(c, "%1zCannot find trn %*s.", length_of(given), given.data());
            return nullptr;
        }
        qor_list* out = svc_new_list(c);
        if (!out || catalog_routine<CatalogSlot::rssofil>()(con, object, slid(out)) != 0) {
            svc_fail(c, "%1zcannot get info for trn %*s.", length_of(given), given.data());
            return nullptr;
        }
        while (const int at = slsrchn(out, "SECURITIES")) slditm(out, at);
        return out;
    });
}
