// Lists of the environment's variables: the risk factors that are not curves, and the variables
// filtered by kind, data and role.
#include <cctype>
#include <string_view>

#include "component/services/engine_access.h"
#include "component/services/service_call.h"
#include "component/services/service_table.h"
#include "engine/tables/variable_record.h"

namespace {

constexpr size_t kRiskFactorNameShown = 50;
constexpr size_t kVariableNameShown = 40;
constexpr uint32_t kRoleLeftOutOfAllInstrumentData = 20;
constexpr uint32_t kRoleComputed = 204;
constexpr uint32_t kDataTypeFirst = 1;
constexpr uint32_t kStorageDouble = 2;
constexpr uint32_t kStorageChar = 3;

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
