// The instrument record of the pricing: when the pricing method of a type assigns an instrument
// variable, the base pricing of its positions gives the record back as it found it, and each
// block prices their states on a copy of its own, taken afresh before every state. The other
// types price on the record itself.
#include <cstring>

#include "engine/compiler/dependencies.h"
#include "engine/model/control/startup.h"
#include "engine/model/types/instrument_types.h"
#include "engine/run/pricing.h"
#include "engine/run/run_storage.h"
#include "engine/tables/run_block.h"
#include "engine/tables/use_entries.h"

namespace {

// Whether the pricing of the type assigns a variable of the instrument record. A pricing that
// runs a method named only when it runs (CALLSUBR of a computed name) may assign any: as with a
// method named in its source, each state then starts from the position's own values.
bool type_assigns_instrument_values(const RSKCON* con, const RSKINSTTYPE* t) {
    if (!t->price.active) return false;
    if (con->run_block != nullptr && rskex_runs_unknown(con->run_block->compile, &t->price)) return true;
    for (const RSKUSEENTRY* use = action_uses(&t->price); use != nullptr; use = use->next)
        if (use->output && use->variable != nullptr && use->variable->run.record_offset >= 0) return true;
    return false;
}

// Decided once per run, type by type: the types whose pricing assigns a variable of the
// instrument record (record_types, by run number), and whether any does. Only those types' states
// start from a copy of the record: the others keep the compiled loop's lanes and the ring of
// positions in flight. 0, or 1 without memory.
int decide_types(RSKCON* con) {
    RSKRUNBLOCK* run = con->run_block;
    RSKPRICERUN& p = run->pricing;
    if (p.assigns_record != 0) return 0;
    if (con->memory_block == nullptr) {
        p.assigns_record = -1;
        return 0;
    }
    const auto count = static_cast<size_t>(run->type_count > 0 ? run->type_count : 1);
    p.record_types = static_cast<uint8_t*>(rskmem_alloc(con, count, "instrument variables", RSKMEM_INSTRUMENTS, 1));
    if (p.record_types == nullptr) return 1;
    bool any = false;
    for (const RSKINSTTYPE* t = con->memory_block->types_head; t != nullptr; t = t->next) {
        if (!type_assigns_instrument_values(con, t)) continue;
        any = true;
        if (t->run.number >= 0 && static_cast<size_t>(t->run.number) < count) p.record_types[t->run.number] = 1;
    }
    p.assigns_record = any ? 1 : -1;
    return 0;
}

size_t record_bytes(const RSKRUNBLOCK* run) { return static_cast<size_t>(run->instrument_record_bytes); }

}  // namespace

bool rskex_type_assigns_record(const RSKRUNBLOCK* run, const RSKINSTTYPE* type) {
    const RSKPRICERUN& p = run->pricing;
    if (p.assigns_record < 0 || type == nullptr) return false;
    if (p.record_types == nullptr || type->run.number < 0 || type->run.number >= run->type_count) return true;
    return p.record_types[type->run.number] != 0;
}

int rskex_own_records(RSKCON* con) {
    RSKRUNBLOCK* run = con->run_block;
    if (decide_types(con) != 0) return 1;
    if (run->thread_blocks == nullptr || run->instrument_record == nullptr || run->pricing.assigns_record <= 0)
        return 0;
    // The states of a position start from the record as reading and phase 1 left it, whatever
    // the block and whatever the state priced before: the shared record is never written while
    // the blocks run.
    const size_t bytes = record_bytes(run);
    for (int32_t i = 0; i < run->thread_count; ++i) {
        run->thread_blocks[i].own_record =
            static_cast<uint8_t*>(rskmem_alloc(con, bytes, "instrument variables", RSKMEM_INSTRUMENTS, 1));
        if (run->thread_blocks[i].own_record == nullptr) return 1;
    }
    return 0;
}

void rskex_fresh_record(RSKCON* con, RSKTHREADCTL* block) {
    const RSKRUNBLOCK* run = con->run_block;
    if (block->own_record == nullptr) return;
    std::memcpy(block->own_record, run->instrument_record, record_bytes(run));
}

int rskex_keep_record(RSKCON* con) {
    RSKRUNBLOCK* run = con->run_block;
    RSKPRICERUN& p = run->pricing;
    if (decide_types(con) != 0) return 1;
    if (run->instrument_record == nullptr || !rskex_type_assigns_record(run, p.type)) return 0;
    if (p.kept_record == nullptr) {
        p.kept_record = static_cast<uint8_t*>(
            rskmem_alloc(con, record_bytes(run), "instrument variables", RSKMEM_INSTRUMENTS, 1));
        if (p.kept_record == nullptr) return 1;
    }
    std::memcpy(p.kept_record, run->instrument_record, record_bytes(run));
    return 0;
}

void rskex_back_record(RSKCON* con) {
    RSKRUNBLOCK* run = con->run_block;
    if (run->pricing.kept_record != nullptr && rskex_type_assigns_record(run, run->pricing.type))
        std::memcpy(run->instrument_record, run->pricing.kept_record, record_bytes(run));
}
