// The lists of the engine's code registries: variable kinds, random generators, error models,
// market data set types and method types. Row 0 of a registry is its "unknown" entry and is not
// listed, except for the market data set types, whose row 0 is a real type. The generators'
// registry also keeps the rows of retired generators after its current ones (its second count):
// only the current ones are offered.
#include <string_view>

#include "component/services/service_call.h"
#include "component/services/service_table.h"
#include "engine/tables/code_registry_rows.h"
#include "engine/tables/control_structure.h"

namespace {

struct RegistryList {
    int registry;            // RSKREG_*
    int first_row;           // 0 or 1
    const char* failure;     // message when a name cannot be added
    bool current_rows_only;  // the generators: rows below the second count
};

// A method type left out of the list, or null to keep them all.
using RowFilter = bool (*)(int code);

template <class Row>
const char* list_registry(RSKSVCCTX* context, uint32_t* length, const RegistryList& list, RowFilter left_out) {
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        qor_list* out = svc_new_list(c);
        if (!out) return nullptr;
        const RSKREGISTRY& registry = c->control->registries[list.registry];
        const Row* rows = static_cast<const Row*>(registry.rows);
        const int rows_listed = list.current_rows_only ? registry.second_count : registry.count;
        for (int i = list.first_row; rows && i < rows_listed; ++i) {
            if (left_out && left_out(rows[i].code)) continue;
            const std::string_view name(rows[i].name, rows[i].name_length);
            if (slinsc(out, name, QOR_SL_APPEND, "") != 0) {
                svc_fail(c, list.failure);
                return nullptr;
            }
        }
        return out;
    });
}

// Transformations (5) and projects (8) do not act on instruments.
bool not_an_instrument_method(int code) { return code == 5 || code == 8; }

}  // namespace

const char* rskuvq_GetVarkindsList(RSKSVCCTX* context, uint32_t* length) {
    return list_registry<RSKCODEROW>(
        context, length, {RSKREG_VKINDS, 1, "Error: cannot get complete list of variable kinds.", false}, nullptr);
}

const char* rskuvq_GetGenerators(RSKSVCCTX* context, uint32_t* length) {
    return list_registry<RSKGENROW>(
        context, length, {RSKREG_GENERATORS, 1, "%1zError: cannot get complete list of generators.", true}, nullptr);
}

const char* rskuvq_GetErrorModels(RSKSVCCTX* context, uint32_t* length) {
    return list_registry<RSKCODEROW>(
        context, length, {RSKREG_ERRMODELS, 1, "%1zError: cannot get complete list of error models.", false}, nullptr);
}

const char* rskuvq_GetMktDsTypesList(RSKSVCCTX* context, uint32_t* length) {
    return list_registry<RSKCODEROW>(
        context, length, {RSKREG_MDSTYPES, 0, "Error: cannot get complete list of market data types.", false}, nullptr);
}

// With a flag beginning with I (either case) only the method types that act on instruments.
const char* rskuvq_GetMethodType(RSKSVCCTX* context, const char* instrumentFlag, uint32_t* length) {
    const bool instruments_only = instrumentFlag && (instrumentFlag[0] == 'I' || instrumentFlag[0] == 'i');
    return list_registry<RSKCODEROW>(context, length,
                                     {RSKREG_ACTIONS, 1, "Error: cannot get complete list of method types.", false},
                                     instruments_only ? not_an_instrument_method : nullptr);
}
