// Blocks that share their states within one call: each block takes its own states a short run
// at a time; a block with none left takes the upper half of the largest range another still has.
// Runs and shares are whole lane groups of the compiled loop over states wherever the range allows.
// A thread the system is slow to run, or a core that others slow down, then holds up no position.
#include <algorithm>
#include <atomic>

#include "engine/builtins/cashflow_evaluation.h"
#include "engine/counterparty/counterparty_run.h"
#include "engine/run/pricing.h"

namespace {

// The states the compiled loop prices at once (8 lanes with AVX-512; two groups of 4 with AVX2).
// Runs and shares are whole groups wherever the range allows: a piece shorter than a group is
// priced one state at a time, about three times the cost of a state in lanes. Quarters of what
// was left, as runs once were, cut the end of every range into such pieces, and on eight threads
// half the states of a call went one at a time.
constexpr int32_t kLaneGroup = 8;
// The run a block takes of its own states while every block still has some: long enough that
// taking it costs little beside pricing it, short enough that a block out of states soon finds
// the rest of the range to divide.
constexpr int32_t kLongRun = 2 * kLaneGroup;
// Once a block is out of states, the others take one lane group at a time, so that what they
// hold while it waits stays short.
constexpr int32_t kShortRun = kLaneGroup;
// A range is divided only when both parts keep a lane group: taking a share costs a look at
// every block's range, and a part shorter than a group would go one state at a time.
constexpr int32_t kFewestToDivide = 2 * kLaneGroup;

uint64_t pack(int32_t next, int32_t end) {
    return static_cast<uint64_t>(static_cast<uint32_t>(next)) | (static_cast<uint64_t>(static_cast<uint32_t>(end)) << 32);
}
int32_t next_of(uint64_t word) { return static_cast<int32_t>(word & 0xFFFFFFFFu); }
int32_t end_of(uint64_t word) { return static_cast<int32_t>(word >> 32); }

std::atomic_ref<uint64_t> remaining_of(RSKTHREADCTL* block) { return std::atomic_ref<uint64_t>(block->remaining); }

// Whether block b's views are those of block 0 moved on by b's first state: then any block can
// price any state of the call through its own views.
bool views_in_line(const RSKRUNBLOCK* run, int32_t blocks) {
    const RSKTHREADCTL* first = &run->thread_blocks[0];
    if (first->state_start == nullptr || first->row_start == nullptr || first->decision_start == nullptr ||
        first->status_start == nullptr || first->decision_stride != 1 || first->status_stride != 1)
        return false;
    for (int32_t i = 1; i < blocks; ++i) {
        const RSKTHREADCTL* b = &run->thread_blocks[i];
        const int64_t k = b->first_state - first->first_state;
        if (b->state_stride != first->state_stride || b->row_length != first->row_length ||
            b->decision_stride != 1 || b->status_stride != 1 ||
            b->state_start != first->state_start + k * first->state_stride ||
            b->row_start != first->row_start + k * first->row_length || b->decision_start != first->decision_start + k ||
            b->status_start != first->status_start + k)
            return false;
    }
    return true;
}

// The remaining ranges of the `running` blocks of a call set, and no block out of states. With
// every block in use running, each block's range is its own states; with fewer (a position of
// little work), the states are divided among those alone in consecutive ranges, the first ones a
// state larger, so that every state lies in the range of a block that runs: a range under
// kFewestToDivide states is never divided, and a block that did not run would leave its range
// unpriced. Any block can price any state through its views (views_in_line).
void set_ranges(RSKRUNBLOCK* run, int32_t blocks, int32_t running) {
    std::atomic_ref<uint32_t>(run->master_block->blocks_out).store(0, std::memory_order_relaxed);
    if (running >= blocks) {
        for (int32_t i = 0; i < blocks; ++i) {
            RSKTHREADCTL* b = &run->thread_blocks[i];
            const int32_t count = std::min(b->state_count, run->state_count);
            remaining_of(b).store(pack(b->first_state, b->first_state + std::max(count, 0)), std::memory_order_relaxed);
        }
        return;
    }
    const int32_t states = std::max(run->state_count, 0);
    const int32_t share = states / running, larger = states % running;
    int32_t first = run->thread_blocks[0].first_state;
    for (int32_t i = 0; i < running; ++i) {
        const int32_t count = share + (i < larger ? 1 : 0);
        remaining_of(&run->thread_blocks[i]).store(pack(first, first + count), std::memory_order_relaxed);
        first += count;
    }
}

}  // namespace

bool rskex_share_states(RSKCON* con, int32_t blocks, int32_t running) {
    RSKRUNBLOCK* run = con->run_block;
    RSKPRICERUN& p = run->pricing;
    // Shared only among threads, and only where a state's work depends on nothing but its own
    // number: cash flows are kept block by block, and a counterparty's rows are one vector.
    bool share = run->worker_team != nullptr && run->team_workers > 0 && blocks > 1 && !rskcf_by_block(run) &&
                 !cpty_rows_in_pricing(con);
    running = std::clamp(running, 1, std::max(blocks, 1));
    // Ranges set after the last call were set for as many running blocks over as many states,
    // while the views were in line, and only assign_threads moves them.
    const bool ready = p.ready_blocks == running && p.ready_states == run->state_count;
    if (share && !ready) {
        share = views_in_line(run, blocks);
        if (share) set_ranges(run, blocks, running);
    }
    p.ready_blocks = 0;
    p.sharing = share ? 1 : 0;
    p.sharing_blocks = share ? running : 0;
    return share;
}

void rskex_ready_shares(RSKCON* con) {
    RSKRUNBLOCK* run = con->run_block;
    RSKPRICERUN& p = run->pricing;
    if (!p.sharing) return;
    set_ranges(run, run->threading ? rskex_blocks_in_use(run) : 1, p.sharing_blocks);
    p.ready_blocks = p.sharing_blocks;
    p.ready_states = run->state_count;
}

bool rskex_take_run(RSKRUNBLOCK* run, RSKTHREADCTL* block, bool binds, int32_t* first, int32_t* end) {
    std::atomic_ref<uint64_t> word = remaining_of(block);
    const bool others_out = std::atomic_ref<uint32_t>(run->master_block->blocks_out).load(std::memory_order_relaxed) > 0;
    uint64_t seen = word.load(std::memory_order_acquire);
    for (;;) {
        const int32_t next = next_of(seen), last = end_of(seen);
        if (next >= last) return false;
        // The state that binds the instance is priced alone: the groups come after it.
        const int32_t run_of = (others_out ? kShortRun : kLongRun) + (binds ? 1 : 0);
        // A rest shorter than a lane group would be priced one state at a time: taken along. A
        // block that runs alone takes its whole range at once: no other block takes a share of
        // it, and a run at a time cost it a compare-and-swap and a start of its loop per run.
        const bool alone = run->pricing.sharing_blocks <= 1;
        const int32_t take = alone || last - next < run_of + kLaneGroup ? last - next : run_of;
        if (word.compare_exchange_weak(seen, pack(next + take, last), std::memory_order_acq_rel,
                                       std::memory_order_acquire)) {
            *first = next;
            *end = next + take;
            return true;
        }
    }
}

void rskex_out_of_states(RSKRUNBLOCK* run) {
    std::atomic_ref<uint32_t>(run->master_block->blocks_out).fetch_add(1, std::memory_order_relaxed);
}

bool rskex_take_share(RSKRUNBLOCK* run, RSKTHREADCTL* taker) {
    const int32_t blocks = run->pricing.sharing_blocks;
    // Each failed attempt means another thread changed a range meanwhile: bounded all the same.
    for (int32_t attempt = 0; attempt < 4 * blocks; ++attempt) {
        RSKTHREADCTL* from = nullptr;
        uint64_t seen = 0;
        int32_t most = kFewestToDivide - 1;
        for (int32_t i = 0; i < blocks; ++i) {
            RSKTHREADCTL* b = &run->thread_blocks[i];
            if (b == taker) continue;
            const uint64_t w = remaining_of(b).load(std::memory_order_acquire);
            if (end_of(w) - next_of(w) > most) {
                most = end_of(w) - next_of(w);
                from = b;
                seen = w;
            }
        }
        if (from == nullptr) return false;
        const int32_t next = next_of(seen), last = end_of(seen);
        // The taker's upper half in whole lane groups; what stays keeps at least one group.
        const int32_t half = (last - next) / 2;
        const int32_t middle = last - (half - half % kLaneGroup);
        if (remaining_of(from).compare_exchange_strong(seen, pack(next, middle), std::memory_order_acq_rel,
                                                       std::memory_order_acquire)) {
            // The taker's own range is empty, so no other thread changes it before this store.
            remaining_of(taker).store(pack(middle, last), std::memory_order_release);
            return true;
        }
    }
    return false;
}
