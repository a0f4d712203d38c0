// The variables a position data set of one format holds: the required ones (the instrument's
// type and identifier, and the columns the format itself reads) and the optional ones (the
// variables of an instrument type, or every variable instruments may carry), each in NUM or CHAR
// by its storage and always in ALL, every list ascending without duplicates.
#include <cctype>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "component/services/engine_access.h"
#include "component/services/service_call.h"
#include "component/services/service_table.h"
#include "engine/tables/engine_table.h"
#include "engine/tables/instrument_types_records.h"
#include "engine/tables/variable_record.h"
#include "engine/tables/variables_records.h"

namespace {

// Position data set formats, by their registry codes.
enum PdsFormat { kUnknownFormat = 0, kSimple = 1, kSparse = 2, kCashFlow = 3, kQuadratic = 4 };

struct PdsVariables {
    std::set<std::string> numeric, character, all;
};

void add_variable(PdsVariables* lists, const RSKVARIABLE* v) {
    if (!v) return;
    const std::string name(svc_name(v->name));
    if (v->storage_type == RSKSTORE_DOUBLE) lists->numeric.insert(name);
    if (v->storage_type == RSKSTORE_CHAR || v->storage_type == RSKSTORE_CUR_STR) lists->character.insert(name);
    lists->all.insert(name);
}

// The identifying pair, and the columns the format reads: a cash flow's currency, date and
// amount; a quadratic row's kind, factor name and value; a sparse row's kind, variable name and
// its numeric or character value.
void add_required(PdsVariables* lists, const RSKSYSVARS* sv, int format) {
    add_variable(lists, sv->inst_type);
    add_variable(lists, sv->inst_id);
    if (format == kCashFlow) {
        for (const RSKVARIABLE* v : {sv->cf_currency, sv->cf_date, sv->cf_amount}) add_variable(lists, v);
    } else if (format == kQuadratic) {
        for (const RSKVARIABLE* v : {sv->type, sv->name, sv->nvalue}) add_variable(lists, v);
    } else if (format == kSparse) {
        for (const RSKVARIABLE* v : {sv->type, sv->name, sv->nvalue, sv->cvalue}) add_variable(lists, v);
    }
}

// The variables of the type, or (without one) every variable instrument types may resolve;
// a quadratic data set also carries the risk factors that are not curves as columns.
void add_optional(PdsVariables* lists, const RSKCON* con, const RSKINSTTYPE* type, int format) {
    const RSKSYSVARS* sv = con->system_variables;
    const auto identifying = [sv](const RSKVARIABLE* v) { return v == sv->inst_type || v == sv->inst_id; };
    if (type) {
        for (const RSKVARLINK* link = type->resolved_head; link; link = link->next)
            if (!identifying(link->variable)) add_variable(lists, link->variable);
    } else {
        for (const RSKVARIABLE* v = con->variables_head; v; v = v->next) {
            const bool instrument = v->kind == RSKVKIND_INSTRUMENT || (v->role_flags & RSKROLEF_INSTRUMENT_SIDE);
            if (instrument && !identifying(v)) add_variable(lists, v);
        }
    }
    if (format != kQuadratic) return;
    for (const RSKVARIABLE* v = con->variables_head; v; v = v->next)
        if (v->kind == RSKVKIND_FACTOR && v->data_type != RSKDTYPE_ARRAY) add_variable(lists, v);
}

bool fill(qor_list* list, const std::set<std::string>& names) {
    for (const std::string& name : names)
        if (slinsc(list, name, QOR_SL_APPEND, "") != 0) return false;
    return true;
}

}  // namespace

// requiredOptional beginning with R: required variables only; with O: optional only; else both.
const char* rskuvq_GetVarsInPds(RSKSVCCTX* context, const char* format, const char* requiredOptional,
                                const char* instrumentType, uint32_t* length) {
    const std::string_view format_name = format ? format : "";
    const std::string_view type_name = instrumentType ? instrumentType : "";
    const char which = requiredOptional ? static_cast<char>(std::toupper(static_cast<unsigned char>(requiredOptional[0]))) : '\0';
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        RSKCON* con = c->control;
        const int pds_format = format_name.empty() ? kUnknownFormat
            : engine_routine<EngineSlot::rskcdpd>()(con, format_name.data(), static_cast<int>(format_name.size()));
        if (pds_format < kSimple || pds_format > kQuadratic) {
            svc_fail(c, "Unknown format: %*s.", static_cast<int>(format_name.size()), format_name.data());
            return nullptr;
        }
        const RSKINSTTYPE* type = nullptr;
        if (!type_name.empty()) {
            type = engine_routine<EngineSlot::rskcls>()(con, type_name.data(), static_cast<int>(type_name.size()));
            if (!type) {
                svc_fail(c, "Cannot find instrument type %*s.", static_cast<int>(type_name.size()), type_name.data());
                return nullptr;
            }
        }
        PdsVariables lists;
        if (con->system_variables) {
            if (which != 'O') add_required(&lists, con->system_variables, pds_format);
            if (which != 'R') add_optional(&lists, con, type, pds_format);
        }
        qor_list* out = svc_new_list(c);
        qor_list* numeric = out ? svc_new_list(c) : nullptr;
        qor_list* character = numeric ? svc_new_list(c) : nullptr;
        qor_list* all = character ? svc_new_list(c) : nullptr;
        if (!all || slinsl(out, slid(numeric), QOR_SL_APPEND, "NUM") != 0 ||
            slinsl(out, slid(character), QOR_SL_APPEND, "CHAR") != 0 || slinsl(out, slid(all), QOR_SL_APPEND, "ALL") != 0 ||
            !fill(numeric, lists.numeric) || !fill(character, lists.character) || !fill(all, lists.all)) {
            svc_fail(c, "ERROR: Unable to construct return list.");
            return nullptr;
        }
        return out;
    });
}
