// Computed output variables that the pricing methods assign: their place in the pricing results
// row, and the value cells the result data sets read them from, loaded from a state's row.
#include "engine/compiler/dependencies.h"
#include "engine/compiler/use_entries.h"
#include "engine/model/control/startup.h"
#include "engine/model/types/instrument_types.h"
#include "engine/run/pricing.h"
#include "engine/run/run_block.h"
#include "engine/run/run_storage.h"
#include "host/missing.h"

namespace {

constexpr uint32_t kPricingFlags = RSKDEP_PRICE_ARG | RSKDEP_USED_PRICE;

// An output variable a used type's pricing assigns. The post methods' outputs (VARPOST) keep
// storage of their own, outside the row.
bool priced_output(const RSKUSEENTRY* use) {
    const RSKVARIABLE* v = use->variable;
    return v != nullptr && use->output && v->kind == RSKVKIND_OUTPUT && v->varpost == 0 && v->value_class == 1 &&
           v->data_type != RSKDTYPE_ARRAY;
}

template <typename Visit>
void visit_priced_outputs(RSKCON* con, Visit&& visit) {
    for (RSKINSTTYPE* t = con->memory_block->types_head; t != nullptr; t = t->next) {
        if (!t->price.active) continue;   // a type no open file holds is not priced
        for (RSKUSEENTRY* use = action_uses(&t->price); use != nullptr; use = use->next)
            if (priced_output(use)) visit(t, use->variable);
    }
}

bool listed(const RSKRUNBLOCK* run, const RSKVARIABLE* v, const RSKINSTTYPE* type) {
    for (int32_t i = 0; i < run->row_output_count; ++i)
        if (run->row_outputs[i].variable == v && (type == nullptr || run->row_outputs[i].type == type)) return true;
    return false;
}

}  // namespace

int rskex_flag_pricing_outputs(RSKCON* con) {
    RSKRUNBLOCK* run = con->run_block;
    run->row_outputs = nullptr;
    run->row_output_count = 0;
    if (con->memory_block == nullptr) return 0;
    int32_t uses = 0;
    visit_priced_outputs(con, [&uses](RSKINSTTYPE*, RSKVARIABLE*) { ++uses; });
    if (uses == 0) return 0;
    run->row_outputs = static_cast<RSKROWOUTPUT*>(
        rskmem_alloc(con, sizeof(RSKROWOUTPUT) * static_cast<size_t>(uses), "pricing outputs", RSKMEM_PRICING_RESULTS, 1));
    if (run->row_outputs == nullptr) return 1;
    int rc = 0;
    visit_priced_outputs(con, [&](RSKINSTTYPE* type, RSKVARIABLE* v) {
        if (rc != 0 || listed(run, v, type)) return;
        // A variable that several types assign is flagged and given its cell once.
        if (listed(run, v, nullptr)) {
            run->row_outputs[run->row_output_count++] = RSKROWOUTPUT{type, v};
            return;
        }
        v->run.flags_added |= kPricingFlags & ~v->dependencies.flags;
        v->dependencies.flags |= kPricingFlags;
        // The result data sets write a computed variable that the run uses and that is marked
        // to be written, from its value cell.
        v->output_switch = 1;
        v->use_mask |= 1;
        if (v->value == nullptr) {
            v->value = rskmem_alloc(con, sizeof(double), "pricing outputs", RSKMEM_PRICING_RESULTS, 1);
            if (v->value == nullptr) {
                rc = 1;
                return;
            }
            v->pool_value = 1;
            *static_cast<double*>(v->value) = qor::missing();
        }
        run->row_outputs[run->row_output_count++] = RSKROWOUTPUT{type, v};
    });
    return rc;
}

void rskex_load_row_outputs(RSKCON* con, const double* row) {
    const RSKRUNBLOCK* run = con->run_block;
    if (row == nullptr) return;
    for (int32_t i = 0; i < run->row_output_count; ++i) {
        RSKVARIABLE* v = run->row_outputs[i].variable;
        if (v->value != nullptr) *static_cast<double*>(v->value) = qor::missing();
    }
    for (int32_t i = 0; i < run->row_output_count; ++i) {
        const RSKROWOUTPUT& output = run->row_outputs[i];
        RSKVARIABLE* v = output.variable;
        if (output.type != run->pricing.type || !v->run.placed_in_row || v->run.row_offset < 0 || v->value == nullptr)
            continue;
        *static_cast<double*>(v->value) = row[v->run.row_offset];
    }
}
