// The instrument record of the pricing: when a pricing method assigns an instrument variable,
// the base pricing gives the record back as it found it, and each block prices its states on a
// copy of its own, taken afresh before every state.
#include <cstring>

#include "engine/compiler/dependencies.h"
#include "engine/model/control/startup.h"
#include "engine/model/types/instrument_types.h"
#include "engine/run/pricing.h"
#include "engine/run/run_storage.h"
#include "engine/tables/run_block.h"
#include "engine/tables/use_entries.h"

namespace {

// Whether the pricing of a type in use assigns a variable of the instrument record. A pricing
// that runs a method named only when it runs (CALLSUBR of a computed name) may assign any: as
// with a method named in its source, each state then starts from the position's own values.
bool pricing_assigns_instrument_values(const RSKCON* con) {
    if (con->memory_block == nullptr) return false;
    for (const RSKINSTTYPE* t = con->memory_block->types_head; t != nullptr; t = t->next) {
        if (!t->price.active) continue;
        if (con->run_block != nullptr && rskex_runs_unknown(con->run_block->compile, &t->price)) return true;
        for (const RSKUSEENTRY* use = action_uses(&t->price); use != nullptr; use = use->next)
            if (use->output && use->variable != nullptr && use->variable->run.record_offset >= 0) return true;
    }
    return false;
}

// Decided once per run: whether the pricing assigns a variable of the instrument record.
bool assigns_record(RSKCON* con) {
    RSKPRICERUN& p = con->run_block->pricing;
    if (p.assigns_record == 0) p.assigns_record = pricing_assigns_instrument_values(con) ? 1 : -1;
    return p.assigns_record > 0;
}

size_t record_bytes(const RSKRUNBLOCK* run) { return static_cast<size_t>(run->instrument_record_bytes); }

}  // namespace

int rskex_own_records(RSKCON* con) {
    RSKRUNBLOCK* run = con->run_block;
    if (run->thread_blocks == nullptr || run->instrument_record == nullptr || !assigns_record(con)) return 0;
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
    if (run->instrument_record == nullptr || !assigns_record(con)) return 0;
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
    if (run->pricing.kept_record != nullptr && run->pricing.assigns_record > 0)
        std::memcpy(run->instrument_record, run->pricing.kept_record, record_bytes(run));
}
