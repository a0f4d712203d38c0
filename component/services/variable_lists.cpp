// Lists of the environment's variables: the risk factors that are not curves, the variables
// filtered by kind, data and role (as names or as whole definitions), the instrument variables
// with their data types, and the variables a cross-classification may use.
#include <cctype>
#include <string>
#include <string_view>

#include "component/services/engine_access.h"
#include "component/services/service_call.h"
#include "component/services/service_table.h"
#include "engine/tables/catalog_table.h"
#include "engine/tables/engine_table.h"
#include "engine/tables/variable_record.h"
#include "engine/tables/variables_records.h"

namespace {

constexpr size_t kRiskFactorNameShown = 50;
constexpr size_t kVariableNameShown = 40;
constexpr uint32_t kRoleLeftOutOfAllInstrumentData = 20;
constexpr uint32_t kRoleComputed = 204;
constexpr uint32_t kDataTypeFirst = 1;
constexpr uint32_t kStorageDouble = 2;
constexpr uint32_t kStorageChar = 3;
constexpr size_t kDataTypeColumn = 39;       // the data type starts in column 40
constexpr size_t kRepeatedNameColumn = 40;   // the name again from column 41
constexpr uint32_t kRoleInstrumentVariable = 201;
constexpr uint8_t kClassVariableFlag = 0x02;  // RSKVARIABLE::role_flags: classifies positions

char first_upper(const char* flag) {
    return flag ? static_cast<char>(std::toupper(static_cast<unsigned char>(flag[0]))) : '\0';
}

// The kind letter: A all, F risk factors that are not curves, O output, R reference (those the
// engine makes for every rebuild left out; data letter A keeps curves only, F type 1 only),
// S system, V instrument, W system or instrument; any other letter none.
bool kind_selected(const RSKVARIABLE* v, char kind, char data) {
    switch (kind) {
        case 'A': return true;
        case 'F': return v->kind == RSKVKIND_FACTOR && v->data_type != RSKDTYPE_ARRAY;
        case 'O': return v->kind == RSKVKIND_OUTPUT;
        case 'R':
            if (v->kind != RSKVKIND_REFERENCE || (v->flags3 & RSKF3_REBUILD_MADE)) return false;
            if (data == 'A') return v->data_type == RSKDTYPE_ARRAY;
            if (data == 'F') return v->data_type == kDataTypeFirst;
            return true;
        case 'S': return v->kind == RSKVKIND_SYSTEM;
        case 'V': return v->kind == RSKVKIND_INSTRUMENT;
        case 'W': return v->kind == RSKVKIND_SYSTEM || v->kind == RSKVKIND_INSTRUMENT;
        default: return false;
    }
}

// The data letter: N numeric values only, C character values only (by storage type: the other
// character forms, currency and reference strings, are neither).
bool data_selected(const RSKVARIABLE* v, char data) {
    if (data == 'N') return v->storage_type == kStorageDouble;
    if (data == 'C') return v->storage_type == kStorageChar;
    return true;
}

// A role flag of exactly "COMPUTED" (any case).
bool computed_only(const char* role_flag) {
    static constexpr std::string_view kComputed = "COMPUTED";
    const std::string_view flag = role_flag ? std::string_view(role_flag) : std::string_view();
    if (flag.size() != kComputed.size()) return false;
    for (size_t i = 0; i < flag.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(flag[i])) != kComputed[i]) return false;
    return true;
}

}  // namespace

// Risk factors in definition order, curves (array type) left out; a name is shown with at most
// 50 characters.
const char* rskuvq_GetRiskFactorList(RSKSVCCTX* context, uint32_t* length) {
    return svc_run(context, length, [](RSKSVCCTX* c) -> qor_list* {
        qor_list* out = svc_new_list(c);
        if (!out) return nullptr;
        for (const RSKVARIABLE* v = c->control->variables_head; v; v = v->next) {
            if (v->kind != RSKVKIND_FACTOR || v->data_type == RSKDTYPE_ARRAY) continue;
            const std::string_view name = svc_name(v->name);
            if (slinsc(out, name.substr(0, kRiskFactorNameShown), QOR_SL_APPEND, "") != 0) {
                svc_fail(c, "%1zCannot get complete list of risk factors.");
                return nullptr;
            }
        }
        return out;
    });
}

// The variables selected by kind, data and role letters, each an item named by the variable
// whose value is its name (at most 40 characters).
const char* rskuvq_GetVariablesList(RSKSVCCTX* context, const char* kindFlag, const char* dataFlag,
                                    const char* roleFlag, uint32_t* length) {
    const char kind = first_upper(kindFlag);
    const char data = first_upper(dataFlag);
    const bool computed = computed_only(roleFlag);
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        qor_list* out = svc_new_list(c);
        if (!out) return nullptr;
        for (const RSKVARIABLE* v = c->control->variables_head; v; v = v->next) {
            if (!kind_selected(v, kind, data) || !data_selected(v, data)) continue;
            if (kind == 'V' && data == 'A' && v->role == kRoleLeftOutOfAllInstrumentData) continue;
            if (computed && v->role != kRoleComputed) continue;
            const std::string_view name = svc_name(v->name);
            if (slinsc(out, name.substr(0, kVariableNameShown), QOR_SL_APPEND, name) != 0) {
                svc_fail(c, "%1zError: in creating list.");
                return nullptr;
            }
        }
        return out;
    });
}

namespace {

// A blank letter counts as A.
char letter_or_all(const char* flag) {
    const char letter = first_upper(flag);
    return letter == '\0' || letter == ' ' ? 'A' : letter;
}

// The text padded with blanks up to a column (at least one blank).
std::string padded(std::string_view text, size_t column) {
    std::string out(text);
    out.append(out.size() < column ? column - out.size() : 1, ' ');
    return out;
}

bool identifies_instruments(const RSKCON* con, const RSKVARIABLE* v) {
    const RSKSYSVARS* system = con->system_variables;
    return system && (v == system->inst_type || v == system->inst_id);
}

}  // namespace

// Every selected variable as a list of its definition (as GetVariable gives it). Kind letter F
// keeps the risk factors that are not curves, V the variables instrument types resolve; data
// letter N keeps numeric, C character variables; blank letters select all.
const char* rskuvq_GetAllVariables(RSKSVCCTX* context, const char* kindFlag, const char* dataFlag,
                                   uint32_t* length) {
    const char kind = letter_or_all(kindFlag);
    const char data = letter_or_all(dataFlag);
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        qor_list* out = svc_new_list(c);
        if (!out) return nullptr;
        RSKCON* con = c->control;
        for (RSKVARIABLE* v = con->variables_head; v; v = v->next) {
            if (kind == 'F' && !(v->kind == RSKVKIND_FACTOR && v->data_type != RSKDTYPE_ARRAY)) continue;
            if (kind == 'V' && !(v->role_flags & RSKROLEF_INSTRUMENT_SIDE)) continue;
            if (!data_selected(v, data)) continue;
            qor_list* definition = svc_new_list(c);
            if (!definition) return nullptr;
            if (catalog_routine<CatalogSlot::rssvarg>()(con, v, slid(definition), nullptr, nullptr, 0) != 0 ||
                slinsl(out, slid(definition), QOR_SL_APPEND, "") != 0) {
                svc_fail(c, "Error: in creating list.");
                return nullptr;
            }
        }
        return out;
    });
}

// The variables instrument types resolve, and the two that identify an instrument (its type and
// its identifier): each named by the variable, its value the name and, from column 40, the
// description of its data type.
const char* rskuvq_GetTransVarsList(RSKSVCCTX* context, uint32_t* length) {
    return svc_run(context, length, [](RSKSVCCTX* c) -> qor_list* {
        qor_list* out = svc_new_list(c);
        if (!out) return nullptr;
        RSKCON* con = c->control;
        for (const RSKVARIABLE* v = con->variables_head; v; v = v->next) {
            if (!(v->role_flags & RSKROLEF_INSTRUMENT_SIDE) && !identifies_instruments(con, v)) continue;
            const char* type = nullptr;
            const int type_length = engine_routine<EngineSlot::rskcsdt>()(con, static_cast<int>(v->data_type), &type);
            const std::string_view name = svc_name(v->name);
            std::string value = padded(name, kDataTypeColumn);
            if (type && type_length > 0) value.append(type, static_cast<size_t>(type_length));
            if (slinsc(out, value, QOR_SL_APPEND, name) != 0) {
                svc_fail(c, "Error in creating variables list.");
                return nullptr;
            }
        }
        return out;
    });
}

// The variables that classify positions and the instrument variables proper (role VAR), named by
// the variable; the value is the name, or with a flag not beginning with N the name padded to 40
// characters and the name again.
const char* rskuvq_GetCrossClassVars(RSKSVCCTX* context, const char* nolableFlag, uint32_t* length) {
    const bool names_only = first_upper(nolableFlag) == 'N';
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        qor_list* out = svc_new_list(c);
        if (!out) return nullptr;
        for (const RSKVARIABLE* v = c->control->variables_head; v; v = v->next) {
            const bool instrument_variable = v->kind == RSKVKIND_INSTRUMENT && v->role == kRoleInstrumentVariable;
            if (!(v->role_flags & kClassVariableFlag) && !instrument_variable) continue;
            const std::string_view name = svc_name(v->name);
            const std::string value = names_only ? std::string(name) : padded(name, kRepeatedNameColumn).append(name);
            if (slinsc(out, value, QOR_SL_APPEND, name) != 0) {
                svc_fail(c, "%1zError in creating variables list.");
                return nullptr;
            }
        }
        return out;
    });
}
