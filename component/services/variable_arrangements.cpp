// The environment's variables arranged for a client's tree views: by kind and group (with the
// list of all group names), and by kind and role (every role of the kind present, empty or not).
#include <set>
#include <string>
#include <string_view>

#include "component/services/engine_access.h"
#include "component/services/service_call.h"
#include "component/services/service_table.h"
#include "engine/tables/code_registry_rows.h"
#include "engine/tables/variable_record.h"

namespace {

// The kind lists of both arrangements, in reply order; GROUPS is only in the arrangement by group.
enum KindList { kTransField, kRfVar, kRfCurve, kReference, kSystem, kOutput, kStVar, kProjVar, kKindLists };
constexpr const char* kKindListNames[kKindLists] = {"TRANSFIELD", "RFVAR",  "RFCURVE", "REFERENCE",
                                                    "SYSTEM",     "OUTPUT", "STVAR",   "PROJVAR"};
// Where each kind list takes its roles from.
constexpr int kKindListRoles[kKindLists] = {RSKREG_RL_INSTRUMENT, RSKREG_RL_FACTOR, RSKREG_RL_FACTOR,
                                            RSKREG_RL_REFERENCE,  RSKREG_RL_SYSTEM, RSKREG_RL_OUTPUT,
                                            RSKREG_RL_STATE,      RSKREG_RL_PROJECT};

constexpr size_t kLabelColumn = 19;      // a label starts in column 20
constexpr uint32_t kRoleNotListed = 999;

// The kind list of a variable; -1 for the kinds neither arrangement shows (lagged values,
// parameter matrices, counterparty and mitigation variables).
int kind_list_of(const RSKVARIABLE* v) {
    switch (v->kind) {
        case RSKVKIND_FACTOR: return v->data_type == RSKDTYPE_ARRAY ? kRfCurve : kRfVar;
        case RSKVKIND_INSTRUMENT: return kTransField;
        case RSKVKIND_OUTPUT: return kOutput;
        case RSKVKIND_REFERENCE: return kReference;
        case RSKVKIND_SYSTEM: return kSystem;
        case RSKVKIND_STATE: return kStVar;
        case RSKVKIND_PROJECT: return kProjVar;
        default: return -1;
    }
}

// The engine's own reference variables (the standard maps) are hidden from clients.
bool hidden(const RSKVARIABLE* v) {
    return v->kind == RSKVKIND_REFERENCE && (v->flags3 & RSKF3_INTERNAL_REFERENCE);
}

// The name, and the label (when there is one) from column 20, or two blanks after a longer name.
std::string name_with_label(const RSKVARIABLE* v) {
    std::string text(svc_name(v->name));
    const RSKPROPS& label = v->properties;
    if (!label.description || label.description_length <= 0) return text;
    text.append(text.size() < kLabelColumn ? kLabelColumn - text.size() : 2, ' ');
    text.append(label.description, static_cast<size_t>(label.description_length));
    return text;
}

// The kind lists, made and added to `out` in reply order (GROUPS, when wanted, before STVAR).
bool make_kind_lists(RSKSVCCTX* c, qor_list* out, qor_list* (&lists)[kKindLists], qor_list** groups) {
    for (int k = 0; k < kKindLists; ++k) {
        if (k == kStVar && groups) {
            *groups = svc_new_list(c);
            if (!*groups || slinsl(out, slid(*groups), QOR_SL_APPEND, "GROUPS") != 0) return false;
        }
        lists[k] = svc_new_list(c);
        if (!lists[k] || slinsl(out, slid(lists[k]), QOR_SL_APPEND, kKindListNames[k]) != 0) return false;
    }
    return true;
}

const RSKROLEROW* role_rows(const RSKCON* con, int registry, int* count) {
    const RSKREGISTRY& r = con->registries[registry];
    *count = r.second_count != 0 ? r.second_count : r.count;
    return static_cast<const RSKROLEROW*>(r.rows);
}

// The name of a role of that registry: the row with the code, else row 0 (the unknown role).
std::string_view role_name(const RSKCON* con, int registry, uint32_t code) {
    int count = 0;
    const RSKROLEROW* rows = role_rows(con, registry, &count);
    if (!rows || count == 0) return {};
    for (int i = 1; i < count; ++i)
        if (rows[i].code == static_cast<int32_t>(code)) return {rows[i].name, rows[i].name_length};
    return {rows[0].name, rows[0].name_length};
}

}  // namespace

// Each kind list holds one sublist per group, named by the group, with the variables' names and
// labels; GROUPS lists every group name once, ascending. Hidden reference variables are left out.
const char* rskuvq_GetVariablesByGroups(RSKSVCCTX* context, uint32_t* length) {
    return svc_run(context, length, [](RSKSVCCTX* c) -> qor_list* {
        qor_list* out = svc_new_list(c);
        if (!out) return nullptr;
        qor_list* lists[kKindLists] = {};
        qor_list* groups = nullptr;
        if (!make_kind_lists(c, out, lists, &groups)) {
            svc_fail(c, "%1zError: cannot create list.");
            return nullptr;
        }
        std::set<std::string> group_names;
        for (const RSKVARIABLE* v = c->control->variables_head; v; v = v->next) {
            const int k = kind_list_of(v);
            if (k < 0 || hidden(v)) continue;
            const std::string_view group(v->group, static_cast<size_t>(v->group_length > 0 ? v->group_length : 0));
            qor_list* members = nullptr;
            if (slgnl(lists[k], group, &members) != 0 || !members) {
                members = svc_new_list(c);
                if (!members || slinsl(lists[k], slid(members), QOR_SL_APPEND, group) != 0) members = nullptr;
            }
            if (!members || slinsc(members, name_with_label(v), QOR_SL_APPEND, "") != 0) {
                svc_fail(c, "%1zError: in creating list.");
                return nullptr;
            }
            group_names.emplace(group);
        }
        for (const std::string& group : group_names) {
            if (slinsc(groups, group, QOR_SL_APPEND, "") != 0) {
                svc_fail(c, "%1zError: in creating list.");
                return nullptr;
            }
        }
        return out;
    });
}

// Each kind list holds one sublist per role of its kind (empty ones too), named by the role,
// with the names of the variables of that role. A variable whose role the kind does not know
// fails the reply, unless its role is the one never listed (999). Hidden reference variables
// are left out here too: they have no role a client could see.
const char* rskuvq_GetVariablesByRoles(RSKSVCCTX* context, uint32_t* length) {
    return svc_run(context, length, [](RSKSVCCTX* c) -> qor_list* {
        qor_list* out = svc_new_list(c);
        if (!out) return nullptr;
        qor_list* lists[kKindLists] = {};
        if (!make_kind_lists(c, out, lists, nullptr)) {
            svc_fail(c, "ERROR: cannot create list.");
            return nullptr;
        }
        for (int k = 0; k < kKindLists; ++k) {
            int count = 0;
            const RSKROLEROW* rows = role_rows(c->control, kKindListRoles[k], &count);
            for (int i = 1; rows && i < count; ++i) {
                qor_list* role = svc_new_list(c);
                if (!role || slinsl(lists[k], slid(role), QOR_SL_APPEND,
                                    std::string_view(rows[i].name, rows[i].name_length)) != 0) {
                    svc_fail(c, "ERROR: cannot create roles list.");
                    return nullptr;
                }
            }
        }
        for (const RSKVARIABLE* v = c->control->variables_head; v; v = v->next) {
            const int k = kind_list_of(v);
            if (k < 0 || hidden(v)) continue;
            qor_list* members = nullptr;
            if (slgnl(lists[k], role_name(c->control, kKindListRoles[k], v->role), &members) != 0 || !members) {
                if (v->role == kRoleNotListed) continue;
                svc_fail(c, "ERROR: cannot create list.");
                return nullptr;
            }
            if (slinsc(members, svc_name(v->name), QOR_SL_APPEND, "") != 0) {
                svc_fail(c, "ERROR: cannot create list.");
                return nullptr;
            }
        }
        return out;
    });
}
