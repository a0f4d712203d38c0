// State numbering of a run (the result owning a state, a simulation state's case, draw and
// horizon, the rows of its reference states) and the decisions of re-pricing avoidance (rskex0).
#include <algorithm>
#include <cstring>

#include "engine/compiler/dependencies.h"
#include "engine/counterparty/counterparty_run.h"
#include "engine/model/types/instrument_types.h"
#include "engine/run/pricing.h"
#include "engine/run/run_storage.h"
#include "engine/tables/analysis_processing.h"

namespace {

// D x H of a simulation result.
int32_t case_span(const RSKANLPROC* r) { return r->draws * r->horizons; }

// The change mask of a state in the market-state buffer: behind the state's header.
const uint8_t* state_mask(const uint8_t* state) { return state + sizeof(RSKSTATEHEADER); }

// Whether the position reads a factor set in mask.
bool changed(RSKCON* con, const uint8_t* needed, const uint8_t* mask) {
    const RSKRUNBLOCK* run = con->run_block;
    return rskrsvc(con, needed, mask, run->mask_bytes / 4) != 0;
}

// The decisions of the states of case `c` of a simulation result (per-state mask switch off):
// those of its first draw (the case's representative draw, priced unless the whole case is
// reused) and those of its later draws. They depend on the case's masks alone, so a block decides
// a case once, not once per state.
struct CaseDecision {
    int32_t first_draw;
    int32_t later_draws;
};

CaseDecision simulation_case_decision(RSKCON* con, const uint8_t* needed, const RSKANLPROC* r, int32_t c) {
    if (c <= 0) return {RSKDEC_PRICE, RSKDEC_PRICE};   // the unconditional case, or no case at all
    // Without the case's masks nothing shows which factors a conditional or marginal case holds
    // at their base values: reusing the unconditional state's value would give every case the
    // unconditional P/L, so each such state is priced.
    if (r->unconditional_masks == nullptr || r->representative_masks == nullptr || c >= r->mask_cases)
        return {RSKDEC_PRICE, RSKDEC_PRICE};
    // A reused state of a type with cash flows takes the base value (its flows are the base
    // case's), which in a simulated state is not the value: such a position is priced.
    const RSKINSTTYPE* type = con->run_block->pricing.type;
    if (type != nullptr && type->cash_flows) return {RSKDEC_PRICE, RSKDEC_PRICE};
    if (!changed(con, needed, get_uncondmask_from_res(con, r, c))) return {RSKDEC_BASE, RSKDEC_BASE};
    // The case's representative draw is priced; the others reuse it where it holds what they read.
    return {RSKDEC_PRICE, changed(con, needed, get_repmask_from_res(con, r, c)) ? RSKDEC_PRICE : RSKDEC_REPRESENTATIVE};
}

// The end of the states from `s` that share a case of the simulation result r (states before the
// result's first, and those of a result without cases, share case -1), at most `end`.
int32_t case_run_end(const RSKANLPROC* r, int32_t s, int32_t end) {
    int32_t run_end = std::min(end, r->first_state + r->state_count);
    const int32_t span = case_span(r);
    if (span < 1) return run_end;
    if (s < r->first_state) return std::min(run_end, r->first_state);
    const int32_t c = (s - r->first_state) / span;
    return std::min<int64_t>(run_end, static_cast<int64_t>(r->first_state) + static_cast<int64_t>(c + 1) * span);
}

// The end of case c's first draw (one state per horizon), at most `run_end`; `run_end` for case 0
// and no case, whose states all decide alike.
int32_t first_draw_end(const RSKANLPROC* r, int32_t c, int32_t run_end) {
    if (c <= 0 || r->horizons < 1) return run_end;
    const int64_t end = static_cast<int64_t>(r->first_state) + static_cast<int64_t>(c) * case_span(r) + r->horizons;
    return static_cast<int32_t>(std::min<int64_t>(run_end, end));
}

}  // namespace

bool rsk_simulation_kind(uint32_t kind) { return kind == 6 || kind == 7 || kind == 8 || kind == 9 || kind == 15; }

RSKANLPROC* get_res_from_num(RSKCON* con, int32_t state) {
    for (RSKANLPROC* r = con->run_block->pricing.results; r != nullptr; r = r->next)
        if (r->first_state + r->state_count > state) return r;
    return nullptr;
}

int32_t get_case_from_num(const RSKANLPROC* r, int32_t state) {
    const int32_t span = case_span(r);
    if (state < 0 || span < 1 || state < r->first_state) return -1;
    return (state - r->first_state) / span;
}

int32_t get_draw_from_num(const RSKANLPROC* r, int32_t simulation_case, int32_t state) {
    const int32_t span = simulation_case * case_span(r);
    if (simulation_case < 0 || state < 0 || span <= 0 || r->horizons < 1) return -1;
    const int32_t difference = state - r->first_state - span;
    return difference < 0 ? -1 : difference / r->horizons;
}

int32_t get_hor_from_num(const RSKANLPROC* r, int32_t simulation_case, int32_t draw, int32_t state) {
    if (simulation_case < 0 || draw < 0 || state < 0) return -1;
    const int32_t start = (simulation_case * r->draws + draw) * r->horizons;
    if (start <= 0) return -1;
    const int32_t horizon = state - r->first_state - start;
    return horizon < 0 ? -1 : horizon;
}

int32_t get_uncondstate_from_num(const RSKANLPROC* r, int32_t horizon, int32_t draw) {
    if (horizon < 0 || draw < 0) return 0;
    return horizon + draw * r->horizons + r->first_state + 2;
}

int32_t get_condstate_from_num(const RSKANLPROC* r, int32_t simulation_case, int32_t horizon) {
    if (horizon < 0 || simulation_case < 0) return 0;
    return horizon + simulation_case * r->horizons * r->draws + r->first_state + 2;
}

const uint8_t* get_uncondmask_from_res(RSKCON* con, const RSKANLPROC* r, int32_t simulation_case) {
    if (r->unconditional_masks == nullptr || simulation_case < 0) return nullptr;
    return r->unconditional_masks + static_cast<size_t>(simulation_case) * static_cast<size_t>(con->run_block->mask_bytes);
}

const uint8_t* get_repmask_from_res(RSKCON* con, const RSKANLPROC* r, int32_t simulation_case) {
    if (r->representative_masks == nullptr || simulation_case < 0) return nullptr;
    return r->representative_masks + static_cast<size_t>(simulation_case) * static_cast<size_t>(con->run_block->mask_bytes);
}

int rskex0(RSKCON* con) {
    RSKRUNBLOCK* run = con->run_block;
    if (run->pricing.skip) return 0;   // the position loop does not price it
    if (run->abort) return 1;
    rskex0_states(con, 0, run->state_count);
    return 0;
}

namespace {

// The decisions of states [first, first + count) into `decisions` (indexed by state), the first
// of which lies at `state` in the buffer (null: none buffered) and the next ones `stride` bytes
// apart. With `counterparty` a state whose counterparty row moved is priced.
void decide_into(RSKCON* con, int32_t* decisions, int32_t first, int32_t count, const uint8_t* state, size_t stride,
                 bool counterparty) {
    RSKRUNBLOCK* run = con->run_block;
    RSKPRICERUN& p = run->pricing;
    const uint8_t* needed = p.needed_mask;
    const int32_t end = std::min(first + count, run->state_count);
    if (run->price_all_states || run->reprice_all || (p.needed != nullptr && p.needed->every_state)) {
        std::fill(decisions + first, decisions + std::max(first, end), RSKDEC_PRICE);
        return;
    }
    if (state == nullptr) stride = 0;
    // The result owning the states, looked up again only past the end of the one found.
    const RSKANLPROC* r = nullptr;
    // rskrsvc's run-wide answer, taken once: while the run runs everything, every state changed.
    const bool everything = con->run_compile != nullptr && con->run_compile->run_everything != 0;
    const int words = run->mask_bytes / 4;
    for (int32_t s = first; s < end;) {
        if (r == nullptr || s >= r->first_state + r->state_count) r = get_res_from_num(con, s);
        const bool simulation = r != nullptr && rsk_simulation_kind(r->kind);
        if (p.per_state_masks || !simulation) {
            const bool unchanged = state != nullptr && !everything &&
                                   (needed == nullptr || !rsk_masks_meet(needed, state_mask(state), words));
            int32_t decision = unchanged ? RSKDEC_BASE : RSKDEC_PRICE;
            // The counterparty's values may move in a state where the position's risk factors do not.
            if (counterparty && decision != RSKDEC_PRICE && cpty_row_changed(con, s + 1)) decision = RSKDEC_PRICE;
            decisions[s] = decision;
            ++s;
            state += stride;
            continue;
        }
        // A simulation's states are decided a case at a time: the masks are the case's.
        const int32_t run_end = case_run_end(r, s, end);
        const int32_t c = get_case_from_num(r, s);
        const CaseDecision d = simulation_case_decision(con, needed, r, c);
        const int32_t representative_end = first_draw_end(r, c, run_end);
        if (d.first_draw == RSKDEC_PRICE && d.later_draws == RSKDEC_PRICE) {
            std::fill(decisions + s, decisions + run_end, RSKDEC_PRICE);
            state += static_cast<size_t>(run_end - s) * stride;
            s = run_end;
            continue;
        }
        for (; s < run_end; ++s, state += stride) {
            int32_t decision = s < representative_end ? d.first_draw : d.later_draws;
            if (counterparty && decision != RSKDEC_PRICE && cpty_row_changed(con, s + 1)) decision = RSKDEC_PRICE;
            decisions[s] = decision;
        }
    }
}

// The position's decisions of states [first, first + count): copied from its type's, made once
// per run, where the pricing has them; else made here.
void decide_states(RSKCON* con, int32_t first, int32_t count, const uint8_t* state, size_t stride) {
    RSKRUNBLOCK* run = con->run_block;
    RSKPRICERUN& p = run->pricing;
    if (p.type_decisions != nullptr && !cpty_rows_in_pricing(con)) {
        const int32_t end = std::min(first + count, run->state_count);
        if (end > first)
            std::memcpy(p.decisions + first, p.type_decisions + first, sizeof(int32_t) * static_cast<size_t>(end - first));
        return;
    }
    decide_into(con, p.decisions, first, count, state, stride, true);
}

}  // namespace

void rskex0_states(RSKCON* con, int32_t first, int32_t count) {
    RSKRUNBLOCK* run = con->run_block;
    const uint8_t* state = rskex_state(run, first);
    decide_states(con, first, count, state, state != nullptr ? static_cast<size_t>(run->thread_blocks->state_stride) : 0);
}

void rskex0_block(RSKCON* con, RSKTHREADCTL* block) {
    // The block's own view of its states: block 0's fields, which its thread writes at every
    // state, are not read from another core.
    decide_states(con, block->first_state, block->state_count, block->state_start,
                  static_cast<size_t>(block->state_stride));
}

void rskex0_range(RSKCON* con, RSKTHREADCTL* block, int32_t first, int32_t count) {
    const uint8_t* state = block->state_start != nullptr
                               ? block->state_start + static_cast<int64_t>(first - block->first_state) * block->state_stride
                               : nullptr;
    decide_states(con, first, count, state, static_cast<size_t>(block->state_stride));
}

int rskex_type_decisions(RSKCON* con, const RSKINSTTYPE* type) {
    RSKRUNBLOCK* run = con->run_block;
    RSKPRICERUN& p = run->pricing;
    p.type_decisions = nullptr;
    // A state's decision depends on the position's needed-factor mask, the state and the run's
    // switches; with a counterparty also on the counterparty's rows, which are the position's own.
    RSKNEEDEDMASK* needed = p.needed;
    if (type == nullptr || needed == nullptr || run->state_count <= 0 || cpty_rows_in_pricing(con)) return 0;
    // Where every state is priced, a block fills its decisions without a test: nothing to keep.
    if (run->price_all_states || run->reprice_all) return 0;
    const size_t bytes = sizeof(int32_t) * static_cast<size_t>(run->state_count);
    if (needed->decisions == nullptr) {
        // A simulation of millions of states under many masks would keep a vector per mask: past
        // this, the further masks decide their states position by position.
        constexpr size_t kMostBytes = size_t{64} << 20;
        if (p.decisions_cached_bytes + bytes > kMostBytes) return 0;
        auto* kept = static_cast<int32_t*>(rskmem_alloc(con, bytes, "pricing work vector", RSKMEM_PRICING_RESULTS, 0));
        if (kept == nullptr) {
            run->abort = 1;
            return 1;
        }
        p.decisions_cached_bytes += bytes;
        const uint8_t* states = run->state_buffer.states;
        decide_into(con, kept, 0, run->state_count, states, static_cast<size_t>(run->state_size), false);
        needed->decisions = kept;
    }
    p.type_decisions = needed->decisions;
    return 0;
}

uint8_t* rskex_state(RSKRUNBLOCK* run, int32_t state) {
    const RSKTHREADCTL* first = run->thread_blocks;
    if (first == nullptr || first->state_start == nullptr || state < 0 || state >= run->state_count) return nullptr;
    return first->state_start + static_cast<size_t>(state - first->first_state) * static_cast<size_t>(first->state_stride);
}
