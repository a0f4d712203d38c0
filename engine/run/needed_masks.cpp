// The pricing arguments of a run (the market variables its used types' pricing reads) and the
// needed-factor mask of a position: the ones its type's pricing reads, directly or through the
// actions it needs. A mask is built once per type and run.
#include <cstring>

#include "engine/compiler/dependencies.h"
#include "engine/model/control/startup.h"
#include "engine/model/types/instrument_types.h"
#include "engine/model/variables/variables.h"
#include "engine/run/pricing.h"
#include "engine/run/run_storage.h"
#include "engine/tables/compile_control.h"
#include "engine/tables/method_records.h"
#include "engine/tables/run_block.h"
#include "engine/tables/use_entries.h"

namespace {

bool needs(const RSKDEPMATRIX& m, int32_t i, int32_t j) {
    if (m.bits == nullptr || i < 0 || j < 0 || i >= m.count || j >= m.count) return false;
    return (m.bits[static_cast<size_t>(i) * static_cast<size_t>(m.row_bytes) + static_cast<size_t>(j / 8)] &
            RSKRSV_BITS[j % 8]) != 0;
}

// Whether the type's pricing depends on the variable. A variable no action reads is taken as
// needed: the engine itself reads it for every position (exchange rates of the conversion,
// the factors of a quadratic approximation), so a change must always price again.
bool read_by(const RSKRUNCOMPILE& compile, const RSKACTION* price, const RSKVARIABLE* v) {
    const RSKREADERLINK* link = v->dependencies.readers_first;
    if (link == nullptr) return true;
    for (; link != nullptr; link = link->next) {
        const RSKACTION* reader = link->action;
        if (reader == nullptr) continue;
        if (reader == price || needs(compile.matrix, price->index, reader->index)) return true;
    }
    return false;
}

// Whether the type's pricing method looks exchange rates up by currency while it runs
// (GET_FX_SPOT, and the cash-flow built-ins that convert flows): which pair it reaches is known
// only then, so every exchange-rate factor is one it may read. Without this, a position that
// reads its rate only through such a call kept its base value in a state that moves the rate
// alone, once any other method read the rate factor by name.
bool reads_rates_by_currency(const RSKACTION* price) {
    if (!price->active || price->kind != RSKACTION_METHOD_CALL || price->target == nullptr) return false;
    constexpr uint16_t kByCurrency = RSKFN_GET_FX_SPOT | RSKFN_PV_CASHFLOW | RSKFN_CASHFLOW_RATE | RSKFN_REGISTER_FX;
    return (static_cast<const RSKGENTRANS*>(price->target)->function_use & kByCurrency) != 0;
}

void set_bit(uint8_t* mask, int32_t bytes, int32_t position) {
    if (position < 0 || position / 8 >= bytes) return;
    mask[position / 8] |= static_cast<uint8_t>(128u >> (position % 8));
}

void build_mask(RSKCON* con, const RSKINSTTYPE* type, uint8_t* mask) {
    const RSKRUNBLOCK* run = con->run_block;
    std::memset(mask, 0, static_cast<size_t>(run->mask_bytes));
    const bool by_currency = reads_rates_by_currency(&type->price);
    for (const RSKVARIABLE* v = con->variables_head; v != nullptr; v = v->next) {
        if ((v->dependencies.flags & RSKDEP_PRICE_ARG) == 0 || v->dependencies.mask_position < 0) continue;
        const bool rate = by_currency && (v->role_flags & RSKROLEF_FX) != 0;
        if (rate || read_by(run->compile, &type->price, v)) set_bit(mask, run->mask_bytes, v->dependencies.mask_position);
    }
}

bool is_market(const RSKVARIABLE* v) { return v->kind == RSKVKIND_FACTOR || v->kind == RSKVKIND_STATE; }

// Sets the flags the run adds (remembered, so the next run starts without them); 1 when any was new.
int flag_argument(RSKVARIABLE* v, uint32_t flags) {
    if ((v->dependencies.flags & flags) == flags) return 0;
    v->run.flags_added |= flags & ~v->dependencies.flags;
    v->dependencies.flags |= flags;
    return 1;
}

}  // namespace

int rskex_flag_pricing_arguments(RSKCON* con) {
    constexpr uint32_t kFlags = RSKDEP_PRICE_ARG | RSKDEP_USED_PRICE;
    int marked = 0;
    if (con->memory_block == nullptr) return 0;
    for (RSKINSTTYPE* t = con->memory_block->types_head; t != nullptr; t = t->next) {
        if (!t->price.active) continue;   // a type no open file holds is not priced
        for (RSKUSEENTRY* use = action_uses(&t->price); use != nullptr; use = use->next) {
            RSKVARIABLE* v = use->variable;
            // The base-case indicator is 1 in the base state and 0 in every other: a pricing that
            // reads it reads it from the state it prices, where the run puts it (no action does).
            if (v != nullptr && con->system_variables != nullptr && v == con->system_variables->base_case) {
                marked += flag_argument(v, kFlags | RSKDEP_DATA);
                continue;
            }
            if (v == nullptr || !is_market(v)) continue;
            marked += flag_argument(v, kFlags);
            // A method reading an array risk factor reads its elements in every state.
            if (v->data_type == RSKDTYPE_ARRAY && v->elements != nullptr)
                for (uint32_t i = 0; i < v->elements_allocated; ++i)
                    if (v->elements[i] != nullptr && is_market(v->elements[i])) marked += flag_argument(v->elements[i], kFlags);
        }
    }
    return marked;
}

int rskex_needed_mask(RSKCON* con, const RSKINSTTYPE* type) {
    RSKRUNBLOCK* run = con->run_block;
    RSKPRICERUN& p = run->pricing;
    if (type == nullptr || run->mask_bytes <= 0) {
        p.needed_mask = nullptr;
        return 0;
    }
    const int32_t types = run->type_count > 0 ? run->type_count : 1;
    if (p.type_masks == nullptr) {
        const size_t bytes = static_cast<size_t>(types) * (static_cast<size_t>(run->mask_bytes) + 1);
        p.type_masks = static_cast<uint8_t*>(rskmem_alloc(con, bytes, "pricing work vector", RSKMEM_PRICING_RESULTS, 1));
        if (p.type_masks == nullptr) {
            run->abort = 1;
            return 1;
        }
    }
    const int32_t number = type->run.number >= 0 && type->run.number < types ? type->run.number : 0;
    // Each type's entry is a built flag followed by its mask.
    uint8_t* entry = p.type_masks + static_cast<size_t>(number) * (static_cast<size_t>(run->mask_bytes) + 1);
    if (entry[0] == 0) {
        build_mask(con, type, entry + 1);
        entry[0] = 1;
    }
    p.needed_mask = entry + 1;
    return 0;
}
