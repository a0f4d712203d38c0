// Lists of the environment's variables: the risk factors that are not curves.
#include <string_view>

#include "component/services/engine_access.h"
#include "component/services/service_call.h"
#include "component/services/service_table.h"
#include "engine/tables/variable_record.h"

namespace {

constexpr size_t kRiskFactorNameShown = 50;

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
