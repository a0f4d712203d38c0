// SetDebugOptions: the engine's debug categories and timer from a list of sixteen numbers, as
// the DEBUG statement of a program sets them. Each item is required, in this order; at the first
// one missing the call stops and the categories read before it keep their new values.
#include "component/services/service_call.h"
#include "component/services/service_table.h"
#include "engine/tables/control_structure.h"
#include "host/missing.h"

namespace {

struct DebugItem {
    const char* name;
    uint32_t category;
};

// The items in the order they are read, each with the category of the DEBUG statement it sets.
constexpr DebugItem kDebugItems[] = {
    {"DEBUG", RSKDEBUG_ON},          {"DEBUGD", RSKDEBUG_DETAILED},      {"DEBUGA", RSKDEBUG_ANALYSIS},
    {"DEBUGC", RSKDEBUG_CODEGEN},    {"DEBUGF", RSKDEBUG_FILES},         {"DEBUGG", RSKDEBUG_GROUPS},
    {"DEBUGM", RSKDEBUG_MEMORY},     {"DEBUGO", RSKDEBUG_OUTPUT},        {"DEBUGP", RSKDEBUG_PROJECT},
    {"DEBUGR", RSKDEBUG_RESOLVE},    {"DEBUGX", RSKDEBUG_EXEC},          {"DEBUGAF", RSKDEBUG_AFTRACE},
    {"DEBUGE", RSKDEBUG_ENVIRONMENT}, {"DEBUGT", RSKDEBUG_INSTRUMENTS}, {"DEBUGV", RSKDEBUG_VARIABLES},
    {"TIMER", RSKDEBUG_TIMER},
};

}  // namespace

const char* rskuvq_SetDebugOptions(RSKSVCCTX* context, const char* returnedXML, uint32_t* length) {
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        if (!svc_read_request(c, returnedXML)) return nullptr;
        RSKCON* con = c->control;
        for (const DebugItem& item : kDebugItems) {
            double value = 0;
            // A number is the flag cut toward zero: 0.7 leaves the category off.
            if (slgnd(c->result, item.name, &value) != 0 || qor::is_missing(value)) {
                svc_fail(c, item.category == RSKDEBUG_ON ? "%1zCannot get debug options" : "%1zCannot get debugd options");
                return nullptr;
            }
            const bool on = value >= 1.0 || value <= -1.0;
            if (on) con->debug_categories |= item.category;
            else con->debug_categories &= ~item.category;
            if (item.category == RSKDEBUG_DETAILED) con->debug_detail = on ? 1 : 0;
        }
        return c->result;
    });
}
