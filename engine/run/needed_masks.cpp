// The pricing arguments of a run (the market variables its used types' pricing reads) and the
// needed-factor mask of a position: the factors its type's pricing reads, directly or through the
// actions it needs, and what its value reads that no method names (its conversion rate, its
// flows' rates, its quadratic factors, its references' targets), with the curves its built-ins
// reach by a reference's name, and every bit when it reads what no mask tells. A type's mask is
// built once per run; a position adds its own bits to it, and each distinct mask is kept once,
// found by its bits.
#include <cstring>
#include <strings.h>

#include <vector>

#include "engine/compiler/dependencies.h"
#include "engine/model/control/startup.h"
#include "engine/model/types/instrument_types.h"
#include "engine/model/variables/reference_key_text.h"
#include "engine/model/variables/variables.h"
#include "engine/run/mask_index.h"
#include "engine/run/pricing.h"
#include "engine/run/run_storage.h"
#include "engine/tables/compile_control.h"
#include "engine/tables/method_records.h"
#include "engine/tables/run_block.h"
#include "engine/tables/use_entries.h"

namespace {

constexpr uint32_t kRoleFxCurve = 341;

bool needs(const RSKDEPMATRIX& m, int32_t i, int32_t j) {
    if (m.bits == nullptr || i < 0 || j < 0 || i >= m.count || j >= m.count) return false;
    return (m.bits[static_cast<size_t>(i) * static_cast<size_t>(m.row_bytes) + static_cast<size_t>(j / 8)] &
            RSKRSV_BITS[j % 8]) != 0;
}

// Whether the type's pricing depends on the variable. A variable no action reads is no type's:
// what the engine reads of it for a position (the rate converting it, its flows' rates, the
// factors of its quadratic value, the targets of its references) is in that position's own bits,
// and a counterparty's score moves the position through its counterparty's rows. Taking such a
// variable as every type's would price each position of a book in many currencies again in the
// states of every other currency's rate and curve. A run whose actions were not resolved has no
// readers to tell by: every pricing argument counts as read.
bool read_by(const RSKRUNCOMPILE& compile, const RSKACTION* price, const RSKVARIABLE* v) {
    if (compile.actions_first == nullptr) return true;
    for (const RSKREADERLINK* link = v->dependencies.readers_first; link != nullptr; link = link->next) {
        const RSKACTION* reader = link->action;
        if (reader == nullptr) continue;
        if (reader == price || needs(compile.matrix, price->index, reader->index)) return true;
    }
    return false;
}

// What the actions of the type's pricing (its own method and every action it needs) call: the
// special functions, and the reference variables through which they reach curves by name.
struct PricingCalls {
    uint16_t functions = 0;
    RSKCURVEREFS refs{};
};

void add_refs(RSKCURVEREFS& into, const RSKCURVEREFS& refs, bool by_name) {
    // A method whose built-ins reach curves by name but noted none cannot tell which.
    if (refs.all || (by_name && refs.count == 0)) into.all = 1;
    for (int i = 0; i < refs.count && i < kRskCurveRefs && !into.all; ++i) {
        bool known = false;
        for (int j = 0; j < into.count && !known; ++j)
            known = std::strcmp(into.names[j], refs.names[i]) == 0 && into.key_kinds[j] == refs.key_kinds[i] &&
                    std::strcmp(into.keys[j], refs.keys[i]) == 0;
        if (known) continue;
        if (into.count >= kRskCurveRefs) {
            into.all = 1;
            break;
        }
        std::memcpy(into.names[into.count], refs.names[i], sizeof refs.names[i]);
        std::memcpy(into.keys[into.count], refs.keys[i], sizeof refs.keys[i]);
        into.key_kinds[into.count++] = refs.key_kinds[i];
    }
}

PricingCalls calls_made(const RSKRUNCOMPILE& compile, const RSKACTION* price) {
    PricingCalls calls;
    auto add = [&calls](const RSKACTION* a) {
        if (a->kind != RSKACTION_METHOD_CALL || a->target == nullptr) return;
        const auto* method = static_cast<const RSKGENTRANS*>(a->target);
        calls.functions |= method->function_use;
        add_refs(calls.refs, method->curve_refs, (method->function_use & RSKFN_CURVE_BY_NAME) != 0);
    };
    if (!price->active) return calls;
    add(price);
    for (const RSKACTION* a = compile.actions_first; a != nullptr; a = a->next)
        if (a != price && needs(compile.matrix, price->index, a->index)) add(a);
    return calls;
}


void set_bit(uint8_t* mask, int32_t bytes, int32_t position) {
    if (position < 0 || position / 8 >= bytes) return;
    mask[position / 8] |= static_cast<uint8_t>(128u >> (position % 8));
}

// The bits of a curve array: its own and each of its points'.
void set_array_bits(const RSKRUNBLOCK* run, const RSKVARIABLE* array, uint8_t* mask) {
    set_bit(mask, run->mask_bytes, array->dependencies.mask_position);
    if (array->elements == nullptr) return;
    for (uint32_t i = 0; i < array->elements_allocated; ++i)
        if (array->elements[i] != nullptr) set_bit(mask, run->mask_bytes, array->elements[i]->dependencies.mask_position);
}

bool same_name(const char* upper, const RSKNAMEREC& name) {
    return std::strlen(upper) == name.length && strncasecmp(upper, name.text, name.length) == 0;
}

// Whether a key given to the built-in finds the pair's key, as the built-in looks a curve up
// (builtin_keyed_array): one key by rskrefkey_same, so '  CRP' and ' crp ' read the curve mapped
// as CRP here as they do when the built-in runs.
bool key_finds(const RSKNAMEREC& pair_key, const char* key, int key_length) {
    return rskrefkey_same(pair_key.text, pair_key.length, key, key_length);
}

// Calls fn(reference index, pair key) for each of the array's reference pairs (the reference
// variable's name, then the key, cell by cell) whose reference is one of the noted ones.
template <typename Fn>
void for_noted_pairs(const RSKVARIABLE* array, const RSKCURVEREFS& refs, Fn fn) {
    for (const RSKNAMECELL* cell = array->reference_pairs_head; cell != nullptr && cell->next != nullptr;
         cell = cell->next->next)
        for (int i = 0; i < refs.count; ++i)
            if (same_name(refs.names[i], cell->name.name)) fn(i, cell->next->name.name);
}

// Whether the type's pricing, or an action it needs, assigns the variable: a key it assigns is not
// the position's value when the built-in reads it.
bool assigned_by(const RSKRUNCOMPILE& compile, const RSKACTION* price, const RSKVARIABLE* v) {
    auto assigns = [v](const RSKACTION* a) {
        for (const RSKUSEENTRY* use = action_uses(a); use != nullptr; use = use->next)
            if (use->output && use->variable == v) return true;
        return false;
    };
    if (assigns(price)) return true;
    for (const RSKACTION* a = compile.actions_first; a != nullptr; a = a->next)
        if (a != price && needs(compile.matrix, price->index, a->index) && assigns(a)) return true;
    return false;
}

// The curves the built-ins may reach by name: every array that a noted reference variable maps
// to the key the call gives (to any key when the compile could not tell it; every reference's
// arrays when a name was not known), and with REGISTER_FX every exchange-rate curve (the flows'
// evaluation reads the one registered). A key held in an instrument variable that the pricing
// does not assign is the position's: those arrays are kept in `keyed` for each position to add
// its own.
void set_curves_by_name(RSKCON* con, const RSKACTION* price, const PricingCalls& calls, uint8_t* mask,
                        std::vector<RSKKEYEDCURVE>* keyed) {
    const bool by_name = (calls.functions & RSKFN_CURVE_BY_NAME) != 0;
    const bool registers = (calls.functions & RSKFN_REGISTER_FX) != 0;
    if (!by_name && !registers) return;
    const RSKCURVEREFS& refs = calls.refs;
    for (const RSKVARIABLE* v = con->variables_head; v != nullptr; v = v->next) {
        if (v->kind != RSKVKIND_FACTOR || v->data_type != RSKDTYPE_ARRAY) continue;
        bool read = registers && v->role == kRoleFxCurve;
        if (by_name && v->reference_pairs_head != nullptr) {
            if (refs.all) read = true;
            for_noted_pairs(v, refs, [&](int i, const RSKNAMEREC& pair_key) {
                if (refs.key_kinds[i] == RSKCURVEKEY_ANY) read = true;
                else if (refs.key_kinds[i] == RSKCURVEKEY_LITERAL) read = read || key_finds(pair_key, refs.keys[i], static_cast<int>(std::strlen(refs.keys[i])));
                else if (!refs.all) {
                    RSKNAMEREC key_name{static_cast<uint16_t>(std::strlen(refs.keys[i])),
                                        static_cast<uint16_t>(std::strlen(refs.keys[i])), const_cast<char*>(refs.keys[i])};
                    const RSKVARIABLE* key = rskvar(con, &key_name);
                    // No variable to tell by, or one the pricing changes: every key.
                    if (key == nullptr || assigned_by(con->run_block->compile, price, key)) read = true;
                    else keyed->push_back(RSKKEYEDCURVE{key, v, pair_key.text, pair_key.length});
                }
            });
        }
        if (read) set_array_bits(con->run_block, v, mask);
    }
}

// The text of the position's value of a key variable, as the built-in is given it, and its
// length; -1 for a number or no value, which finds no curve of a character key.
int key_value(const RSKVARIABLE* key, const char** text) {
    *text = static_cast<const char*>(key->value != nullptr ? key->value : key->run.record_address);
    if (*text == nullptr || key->value_class != 2) return -1;
    return static_cast<int>(key->length);
}

// Adds to the mask the curves the position reaches by its key variables' values.
void set_keyed_curves(const RSKRUNBLOCK* run, const RSKNEEDEDMASK* own, uint8_t* mask) {
    for (int32_t i = 0; i < own->keyed_count; ++i) {
        const RSKKEYEDCURVE& k = own->keyed[i];
        const char* value = nullptr;
        const int length = key_value(k.key, &value);
        if (length < 0) continue;
        const RSKNAMEREC pair_key{static_cast<uint16_t>(k.array_key_length), static_cast<uint16_t>(k.array_key_length),
                                  const_cast<char*>(k.array_key)};
        if (key_finds(pair_key, value, length)) set_array_bits(run, k.array, mask);
    }
}

void build_mask(RSKCON* con, const RSKINSTTYPE* type, RSKNEEDEDMASK* own) {
    const RSKRUNBLOCK* run = con->run_block;
    uint8_t* mask = own->mask;
    std::memset(mask, 0, static_cast<size_t>(run->mask_bytes));
    const PricingCalls made = calls_made(run->compile, &type->price);
    const uint16_t calls = made.functions;
    // What the engine cannot tell a method reads, it takes as everything: the type is priced in
    // every state. Skipping a state is only ever done on a proof that the value is the same.
    // A state whose factors are all the base's may still change what it reads, so the mask's
    // bits alone would not do: the mask says so itself. A method named only at run time
    // (CALLSUBR of a computed name) may read anything.
    if ((calls & RSKFN_READS_UNKNOWN) != 0 || rskex_runs_unknown(run->compile, &type->price)) {
        std::memset(mask, 0xFF, static_cast<size_t>(run->mask_bytes));
        own->every_state = 1;
        return;
    }
    // A curve reached by a reference's name and a key (a currency, a literal, any character
    // value) is found as the method runs: every curve the key can find is read.
    std::vector<RSKKEYEDCURVE> keyed;
    set_curves_by_name(con, &type->price, made, mask, &keyed);
    if (!keyed.empty()) {
        auto* kept = static_cast<RSKKEYEDCURVE*>(rskmem_alloc(con, sizeof(RSKKEYEDCURVE) * keyed.size(),
                                                               "pricing work vector", RSKMEM_PRICING_RESULTS, 0));
        if (kept == nullptr) {
            // Without room to keep them, every curve the positions' keys could find is read.
            for (const RSKKEYEDCURVE& k : keyed) set_array_bits(run, k.array, mask);
        } else {
            std::memcpy(kept, keyed.data(), sizeof(RSKKEYEDCURVE) * keyed.size());
            own->keyed = kept;
            own->keyed_count = static_cast<int32_t>(keyed.size());
        }
    }
    // GET_FX_SPOT, and the cash-flow built-ins that convert flows, look exchange rates up by
    // currency while they run: which pair they reach is known only then, so every exchange-rate
    // factor is one the pricing may read.
    constexpr uint16_t kByCurrency = RSKFN_GET_FX_SPOT | RSKFN_PV_CASHFLOW | RSKFN_CASHFLOW_RATE | RSKFN_REGISTER_FX;
    const bool by_currency = (calls & kByCurrency) != 0;
    // A curve chosen while the method runs (CASHFLOW's curve arguments, PV_CASHFLOW's reference
    // curve) may be any curve: every pricing argument is one the pricing may read.
    const bool every = (calls & RSKFN_CURVE_AT_RUN) != 0;
    for (const RSKVARIABLE* v = con->variables_head; v != nullptr; v = v->next) {
        if ((v->dependencies.flags & RSKDEP_PRICE_ARG) == 0 || v->dependencies.mask_position < 0) continue;
        const bool rate = by_currency && (v->role_flags & RSKROLEF_FX) != 0;
        if (every || rate || read_by(run->compile, &type->price, v))
            set_bit(mask, run->mask_bytes, v->dependencies.mask_position);
    }
    // PV_CASHFLOW, CF_VERTICES and RLAG read the date of the state they price, and so does the
    // evaluation of a type's flows (their times to payment): none names `_date_`.
    constexpr uint16_t kByDate = RSKFN_PV_CASHFLOW | RSKFN_CF_VERTICES | RSKFN_RLAG | RSKFN_CURVE_AT_RUN;
    const RSKSYSVARS* sys = con->system_variables;
    if (sys != nullptr && sys->date != nullptr && ((calls & kByDate) != 0 || type->cash_flows))
        set_bit(mask, run->mask_bytes, sys->date->dependencies.mask_position);
}

bool has_bit(const uint8_t* mask, int32_t bytes, int32_t position) {
    return position >= 0 && position / 8 < bytes && (mask[position / 8] & (128u >> (position % 8))) != 0;
}

// The mask of a position whose value reads more than its type's methods: the type's own with the
// position's bits, found in the run's index by its bits or added to it. Positions of many
// currencies arriving in any order share one mask, and so one decision vector, per distinct set.
RSKNEEDEDMASK* position_mask(RSKCON* con, RSKNEEDEDMASK* own) {
    RSKRUNBLOCK* run = con->run_block;
    RSKPRICERUN& p = run->pricing;
    const size_t bytes = static_cast<size_t>(run->mask_bytes);
    if (p.mask_scratch == nullptr) {
        p.mask_scratch = static_cast<uint8_t*>(rskmem_alloc(con, bytes, "pricing work vector", RSKMEM_PRICING_RESULTS, 1));
        if (p.mask_scratch == nullptr) return nullptr;
    }
    uint8_t* mask = p.mask_scratch;
    if (run->position_bits_overflow) {
        std::memset(mask, 0xFF, bytes);
    } else {
        std::memcpy(mask, own->mask, bytes);
        for (int32_t i = 0; i < run->position_bit_count; ++i) set_bit(mask, run->mask_bytes, run->position_bits[i]);
        set_keyed_curves(run, own, mask);
        if (std::memcmp(mask, own->mask, bytes) == 0) return own;
    }
    return rskex_mask_index(con, own->type_number, mask, rskex_mask_hash(own->type_number, mask, bytes));
}

// Whether the position's own bits are all in its type's mask already.
bool within(const RSKRUNBLOCK* run, const uint8_t* mask) {
    if (run->position_bits_overflow) return false;
    for (int32_t i = 0; i < run->position_bit_count; ++i)
        if (!has_bit(mask, run->mask_bytes, run->position_bits[i])) return false;
    return true;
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
    p.needed = nullptr;
    if (type == nullptr || run->mask_bytes <= 0) {
        p.needed_mask = nullptr;
        return 0;
    }
    const int32_t types = run->type_count > 0 ? run->type_count : 1;
    if (p.masks_by_type == nullptr) {
        p.masks_by_type = static_cast<RSKNEEDEDMASK**>(rskmem_alloc(
            con, sizeof(RSKNEEDEDMASK*) * static_cast<size_t>(types), "pricing work vector", RSKMEM_PRICING_RESULTS, 1));
        if (p.masks_by_type == nullptr) {
            run->abort = 1;
            return 1;
        }
    }
    const int32_t number = type->run.number >= 0 && type->run.number < types ? type->run.number : 0;
    RSKNEEDEDMASK*& own = p.masks_by_type[number];
    if (own == nullptr) {
        own = rskex_new_mask(con, nullptr, number, 0);
        if (own == nullptr) {
            run->abort = 1;
            return 1;
        }
        build_mask(con, type, own);
    }
    p.needed = own->every_state || (own->keyed_count == 0 && within(run, own->mask)) ? own : position_mask(con, own);
    if (p.needed == nullptr) {
        run->abort = 1;
        return 1;
    }
    p.needed_mask = p.needed->mask;
    return 0;
}

// A method named only when it runs may read (and assign) anything.
bool rskex_runs_unknown(const RSKRUNCOMPILE& compile, const RSKACTION* price) {
    auto unknown = [](const RSKACTION* a) {
        return a->kind == RSKACTION_METHOD_CALL && a->target != nullptr &&
               static_cast<const RSKGENTRANS*>(a->target)->runs_any != 0;
    };
    if (!price->active) return false;
    if (unknown(price)) return true;
    for (const RSKACTION* a = compile.actions_first; a != nullptr; a = a->next)
        if (a != price && needs(compile.matrix, price->index, a->index) && unknown(a)) return true;
    return false;
}
