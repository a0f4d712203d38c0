// The data of the blocks' program instances: what phase 1 (a method's INST_INIT) and the base
// state leave in block 0's instance is kept in a snapshot instance; every block takes it over
// before its states and every priced state starts from it, so prices do not depend on the
// block boundaries.
#include <algorithm>

#include "engine/run/pricing.h"
#include "host/compiler.h"
#include "host/print.h"

namespace {

constexpr char kNoMemoryText[] = "ERROR: rskexpr: the program data of the pricing threads cannot be copied (out of memory).";

}  // namespace

int rskex_spread(RSKCON* con) {
    RSKRUNBLOCK* run = con->run_block;
    RSKPRICERUN& p = run->pricing;
    cmp_instance* first = run->compile.programs[0].instance;
    if (p.snapshot == nullptr || cmpinsd(p.snapshot, first) == 0) return 0;
    xpslog("%s", kNoMemoryText);
    run->abort = 1;
    return 1;
}

void rskex_take_snapshot(RSKCON* con, RSKTHREADCTL* block) {
    const RSKPRICERUN& p = con->run_block->pricing;
    if (block->slot_saved != nullptr) {
        // A position in flight: its frame of numbers, kept when its base state was priced.
        RSKRESTORE plan{};
        rskex_restore_plan(con, block, &plan);
        for (int32_t k = 0; k < plan.range_count; ++k)
            for (int32_t i = plan.ranges[2 * k]; i < plan.ranges[2 * k + 1]; ++i) plan.slots[i] = plan.saved[i];
        return;
    }
    if (p.snapshot == nullptr || block->record == nullptr || block->record->instance == p.snapshot) return;
    // In the block's own thread: the matrices grow to the snapshot's sizes here, once per
    // position, so that the copy before each state allocates nothing.
    if (cmpinsd(block->record->instance, p.snapshot) == 0) return;
    rskex_keep_line(con, block, RSKLINE_TEXT, kNoMemoryText, static_cast<int>(sizeof kNoMemoryText - 1));
    block->failed = 1;
}

void rskex_restore_plan(RSKCON* con, const RSKTHREADCTL* block, RSKRESTORE* out) {
    *out = RSKRESTORE{};
    const RSKPRICERUN& p = con->run_block->pricing;
    if (p.snapshot == nullptr || block->record == nullptr || block->record->instance == nullptr ||
        block->record->instance == p.snapshot)
        return;
    // The instance already holds matrices of the snapshot's sizes (rskex_take_snapshot): the
    // copy before each state allocates nothing. A frame of numbers only is copied in place by
    // the loop: a call for a few numbers per state cost more than the copy itself.
    out->instance = block->record->instance;
    out->snapshot = p.snapshot;
    out->range_count = cmpinsr(out->instance, p.snapshot, &out->slots, &out->saved, out->ranges);
    // A position in flight restores the numbers kept for it: the snapshot holds a later position's.
    if (block->slot_saved != nullptr && out->range_count >= 0) out->saved = block->slot_saved;
}
