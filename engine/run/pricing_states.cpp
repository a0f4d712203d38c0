// Pricing one position in every state of a run: the decisions, the blocks run on the calling
// thread or the worker team, then, on the calling thread, the blocks' lines in state order, the
// reused states' values and the counters; the pricing loop of one block (rskex1), which prices
// consecutive states in the vector lanes of the compiled program's loop over states where the
// program has them.
#include <algorithm>
#include <cstring>

#include "engine/builtins/cashflow_evaluation.h"
#include "engine/compiler/callsubr_guard.h"
#include "engine/compiler/compiler_driver.h"
#include "engine/counterparty/counterparty_run.h"
#include "engine/model/types/instrument_types.h"
#include "engine/model/variables/variables.h"
#include "engine/run/priced_values.h"
#include "engine/run/pricing.h"
#include "engine/run/run_storage.h"
#include "engine/tables/analysis_processing.h"
#include "engine/tables/variable_record.h"
#include "host/anchor.h"
#include "host/kit.h"
#include "host/missing.h"
#include "host/print.h"

namespace {

// Where a state holds its date: the date variable's offset, or -1 without one.
int64_t date_offset_of(RSKCON* con) {
    const RSKSYSVARS* sys = con->system_variables;
    const RSKVARIABLE* date = sys != nullptr ? sys->date : nullptr;
    return date != nullptr && date->run.state_offset >= 0 ? date->run.state_offset : -1;
}

// The date of a state: its date variable (at date_offset), or the run's base date without one.
double date_at(RSKCON* con, int64_t date_offset, const uint8_t* state) {
    if (date_offset < 0 || state == nullptr) return con->run_block->base_date;
    double d;
    std::memcpy(&d, state + date_offset, sizeof d);
    return d;
}

double date_of(RSKCON* con, const uint8_t* state) { return date_at(con, date_offset_of(con), state); }

// The block's instance back to the snapshot before a state (RSKRESTORE).
inline void restore_instance(const RSKRESTORE& r) {
    if (r.instance == nullptr) return;
    if (r.range_count < 0) {
        cmpinsd(r.instance, r.snapshot);
        return;
    }
    for (int32_t k = 0; k < r.range_count; ++k)
        for (int32_t i = r.ranges[2 * k]; i < r.ranges[2 * k + 1]; ++i) r.slots[i] = r.saved[i];
}

// The status of a state not priced.
uint8_t reuse_status(RSKCON* con, int32_t state, int32_t decision) {
    const RSKPRICERUN& p = con->run_block->pricing;
    const RSKANLPROC* r = get_res_from_num(con, state);
    if ((p.type != nullptr && p.type->cash_flows) || r == nullptr || !rsk_simulation_kind(r->kind)) return RSKST_BASE;
    return decision == RSKDEC_BASE ? RSKST_UNCONDITIONAL : RSKST_REPRESENTATIVE;
}

// The states the blocks priced and reused in the last call, read after the wait.
void sum_last_call(const RSKRUNBLOCK* run, int32_t blocks, int64_t* priced, int64_t* reused) {
    *priced = *reused = 0;
    for (int32_t i = 0; i < blocks; ++i) {
        *priced += run->thread_blocks[i].priced_now;
        *reused += run->thread_blocks[i].reused_now;
    }
}

// Blocks of the run that do not run in a call: nothing of theirs is counted for it. Their counts
// of the last call are cleared only when they hold some, so that the calling thread takes the
// lines of blocks that stay idle from the workers once, not at every position.
void rest_blocks(RSKRUNBLOCK* run, int32_t running, int32_t blocks) {
    for (int32_t i = running; i < blocks; ++i) {
        RSKTHREADCTL* block = &run->thread_blocks[i];
        if (block->priced_now != 0 || block->reused_now != 0) block->priced_now = block->reused_now = 0;
    }
}

}  // namespace

namespace {

// The longest row the compiled loop over states takes in lanes.
constexpr int32_t kLaneRowDoubles = 64;

// What pricing states on a block needs besides the run itself: the same for every state of the
// call, so decided once when the block starts, not in the loop.
struct BlockLoop {
    RSKPROGRECORD* record;
    RSKACTION* price;
    bool counterparty_rows;          // state k prices against row k of the position's counterparty
    bool copy_states;                // each state is copied over the block's full vector
    bool fresh_record;               // the block's own instrument record, taken afresh per state
    bool state_flows;
    RSKRESTORE restore;
    RSKPRICEDRULE post;
    bool bound;                      // the record's instance bound by a first rskrcmp
    RSKSTATEMOVE move;               // how it moves to the next state once bound
    bool lanes_allowed;              // nothing per state but the move, the run and the post-processing
    int32_t lanes;                   // states the compiled loop prices at once (0: not asked, 1: none)
    double values[kLaneRowDoubles];  // the row the program writes while the compiled loop runs
    int64_t date_offset;
    int64_t priced, reused;
    double start;
};

void begin_loop(RSKCON* con, RSKTHREADCTL* block, BlockLoop* loop) {
    RSKRUNBLOCK* run = con->run_block;
    RSKPRICERUN& p = run->pricing;
    *loop = BlockLoop{};
    loop->start = rskex_seconds_now();
    loop->price = p.type != nullptr ? &p.type->price : nullptr;
    rskmact(con, loop->price, RSKBLK_MAIN, 1, block->thread_index);
    loop->record = block->record;
    loop->counterparty_rows = cpty_rows_in_pricing(con);
    loop->copy_states = block->full_vector != nullptr && run->pricing.full_vectors;
    // Only a type whose pricing assigns instrument variables starts each state from a copy.
    loop->fresh_record = block->own_record != nullptr && rskex_type_assigns_record(run, p.type);
    loop->state_flows = rskcf_state_work(run);
    rskex_restore_plan(con, block, &loop->restore);
    rskex_priced_rule(con, block, &loop->post);
    if (loop->fresh_record) loop->record->value_vector = reinterpret_cast<double*>(block->own_record);
    loop->date_offset = date_offset_of(con);
    // The compiled loop moves the market state and nothing else between states, restores
    // nothing and evaluates nothing per state; a program that runs in lanes keeps no variable
    // from one state to the next (else it has no lanes), so the restore it skips changes nothing.
    loop->lanes_allowed = !loop->counterparty_rows && !loop->copy_states && !loop->fresh_record &&
                          !loop->state_flows && run->row_doubles > 0 && run->row_doubles <= kLaneRowDoubles &&
                          run->state_size > 0;
}

// A priced state's post-processing and status (a state of the lanes, which have no cash flows:
// the block's state date is not needed).
void finish_priced(RSKCON* con, RSKTHREADCTL* block, BlockLoop& loop) {
    rskex_process_priced(con->run_block, loop.post, block);
    ++loop.priced;
    *block->status_current = RSKST_PRICED;
}

// The block's current fields moved on by `n` states.
void next_states(RSKTHREADCTL* block, int32_t n) {
    block->state_current += static_cast<int64_t>(n) * block->state_stride;
    block->row_current += static_cast<int64_t>(n) * block->row_length;
    block->decision_current += static_cast<int64_t>(n) * block->decision_stride;
    block->status_current += static_cast<int64_t>(n) * block->status_stride;
    block->current_state += n;
}

// The block's current fields moved on to the next state.
void next_state(RSKTHREADCTL* block) { next_states(block, 1); }

// The `n` states the compiled loop priced from the block's current one, post-processed and
// marked priced in one pass over their rows, and the block moved on past them: what
// finish_priced and next_state do state by state, with the row, state and status walked in
// locals. The block's state date is left alone: only a state's cash flows read it, and they
// keep a position out of the lanes; reading each state's date cost a load from a line of the
// state that the method never touched (a cache miss per state, more than the post-processing).
void finish_priced_run(RSKCON* con, RSKTHREADCTL* block, BlockLoop& loop, int32_t n) {
    if (n <= 0) return;
    const RSKRUNBLOCK* run = con->run_block;
    // A copy: the rows' stores cannot alias it, so the rule's fields stay in registers.
    const RSKPRICEDRULE rule = loop.post;
    const bool weighted = rule.weighted != 0;
    const bool weight_read = weighted && rule.weights_count != 0;
    const int64_t state_stride = block->state_stride, row_length = block->row_length,
                  status_stride = block->status_stride;
    const uint8_t* state = block->state_current;
    double* row = block->row_current;
    uint8_t* status = block->status_current;
    if (rskex_plain_rule(rule)) {
        for (int32_t k = 0; k < n; ++k, row += row_length, status += status_stride) {
            rskex_process_plain(rule, row);
            *status = RSKST_PRICED;
        }
    } else {
        for (int32_t k = 0; k < n; ++k, state += state_stride, row += row_length, status += status_stride) {
            double w = 1.0;
            if (weight_read) std::memcpy(&w, state + rule.weight_offset, sizeof w);
            rskex_process_value(run, rule, row, row + rule.second_column, row + rule.element_column,
                                rule.element_count, weighted, w, rule.raw_column >= 0 ? row + rule.raw_column : nullptr,
                                rskex_rule_rate(rule, state));
            *status = RSKST_PRICED;
        }
    }
    loop.priced += n;
    next_states(block, n);
}

// The compiled loop over `count` states from the block's current one: the market slot moved
// from state to state in the buffer, the row slot on `values`, which each state's row is copied
// into before its run and back after it, as if the program ran on the row itself. References
// into the market state follow it: each state (each lane) reads them in its own state.
cmp_state_loop compiled_loop(const BlockLoop& loop, const RSKTHREADCTL* block, int32_t count) {
    cmp_state_loop states{loop.move.market_slot,
                          count,
                          block->state_current,
                          block->state_stride,
                          const_cast<double*>(loop.values),
                          block->row_current,
                          static_cast<int64_t>(block->row_length) * static_cast<int64_t>(sizeof(double)),
                          static_cast<double>(block->current_state + 1),
                          0};
    rskrcmp_rows_follow(&loop.move, loop.record, &states);
    return states;
}

// How many states the compiled loop prices at once for this block's instance, asked once per
// call after the first state bound it: 1 when it has no lanes (the VM, or a program that cannot
// run in lanes) or the move is more than the market state and the references into it.
int32_t lanes_of(BlockLoop& loop, RSKTHREADCTL* block) {
    const RSKSTATEMOVE& m = loop.move;
    if (!loop.lanes_allowed || m.instance == nullptr || (m.market_slot < 0 && !m.references) || m.row_slot < 0 ||
        m.factor_arrays || m.row_arrays)
        return 1;
    m.bases[m.row_slot] = loop.values;   // the lanes check the record the program writes
    const cmp_state_loop probe = compiled_loop(loop, block, 0);
    const int lanes = cmpflanes(m.instance, &probe);
    m.bases[m.row_slot] = loop.record->row_vector;   // as the state priced last bound it
    return lanes;
}

// Prices `count` consecutive states to price from the block's current one through the compiled
// loop; answers how many it priced (all, unless the loop refused the call outright). A state
// whose run fails keeps what it wrote in its row and its failure mark, as on the one-state path;
// lines the run errors write while the loop runs are kept with the state that wrote them.
int32_t price_in_lanes(RSKCON* con, RSKTHREADCTL* block, BlockLoop& loop, int32_t count) {
    const RSKSTATEMOVE& m = loop.move;
    int32_t priced = 0;
    while (priced < count) {
        cmp_state_loop states = compiled_loop(loop, block, count - priced);
        m.bases[m.row_slot] = loop.values;
        cmp_instance* outer = nullptr;
        if (!rskrcmp_rows_begin(&m, loop.record, &outer)) break;
        rskex_lines_follow(m.instance);
        const int rc = cmpfloop_rows(m.instance, &states);
        rskex_lines_follow(nullptr);
        rskrcmp_rows_end(loop.record, outer);
        if (rc == 1) break;   // a call it refused: nothing ran
        finish_priced_run(con, block, loop, states.done);
        priced += states.done;
        if (rc != CMP_RUN_OK) {
            std::memcpy(block->row_current, loop.values, static_cast<size_t>(states.value_bytes));
            rskex_keep_line(con, block, RSKLINE_FAILURE, nullptr, 0);
            finish_priced(con, block, loop);
            next_state(block);
            ++priced;
        }
    }
    // The instance bound to the last state priced, as the one-state path leaves it.
    if (priced > 0) {
        loop.record->market_vector = reinterpret_cast<double*>(block->state_current - block->state_stride);
        loop.record->row_vector = block->row_current - block->row_length;
        if (m.market_slot >= 0) m.bases[m.market_slot] = loop.record->market_vector;
        if (m.references) rskrcmp_follow_market(loop.record);
    }
    m.bases[m.row_slot] = loop.record->row_vector;
    return priced;
}

// The states to price from the block's current one up to `end`, in a row.
int32_t states_to_price(const RSKTHREADCTL* block, int32_t end) {
    const int32_t* decision = block->decision_current;
    const int64_t stride = block->decision_stride;
    const int32_t most = end - block->current_state;
    int32_t n = 0;
    while (n < most && decision[n * stride] == RSKDEC_PRICE) ++n;
    return n;
}

// Prices states [first, end) on the block's instance, the block's current fields on each in turn
// (found through its views moved on from its first state).
void price_states(RSKCON* con, RSKTHREADCTL* block, BlockLoop& loop, int32_t first, int32_t end) {
    RSKRUNBLOCK* run = con->run_block;
    const int64_t k = first - block->first_state;
    block->state_current = block->state_start + k * block->state_stride;
    block->row_current = block->row_start + k * block->row_length;
    block->decision_current = block->decision_start + k * block->decision_stride;
    block->status_current = block->status_start + k * block->status_stride;
    block->current_state = first;
    RSKPROGRECORD* record = loop.record;
    for (int32_t s = first; s < end; ++s) {
        const int32_t decision = *block->decision_current;
        // Once the first state bound the instance, states to price in a row go through the
        // compiled loop when it prices several at once.
        if (decision == RSKDEC_PRICE && loop.bound && loop.lanes != 1) {
            if (loop.lanes == 0) loop.lanes = lanes_of(loop, block);
            const int32_t run_of = loop.lanes > 1 ? states_to_price(block, end) : 0;
            if (run_of >= loop.lanes && loop.lanes > 1) {
                const int32_t priced = price_in_lanes(con, block, loop, run_of);
                if (priced > 0) {
                    s += priced - 1;
                    continue;
                }
                loop.lanes = 1;
            }
        }
        if (decision != RSKDEC_PRICE) {
            *block->status_current = reuse_status(con, block->current_state, decision);
            rskcf_reuse_state(con, block);
            ++loop.reused;
        } else {
            uint8_t* market = block->state_current;
            if (loop.copy_states) {
                std::memcpy(block->full_vector, market, static_cast<size_t>(run->state_size));
                market = block->full_vector;
            }
            // Moving to the next state is two stores: the market state and the row.
            record->market_vector = reinterpret_cast<double*>(market);
            record->row_vector = block->row_current;
            if (loop.counterparty_rows) cpty_use_state_row(con, block->current_state + 1);
            restore_instance(loop.restore);
            if (loop.fresh_record) rskex_fresh_record(con, block);
            const int rc = loop.bound ? rskrcmp_step(con, &loop.move, record, block->current_state + 1)
                                      : rskrcmp_bind(con, record, block->current_state + 1, &loop.move);
            loop.bound = true;
            if (rc != 0) rskex_keep_line(con, block, RSKLINE_FAILURE, nullptr, 0);
            // Only the state's cash flows read its date: a load from a line of the state that the
            // method may never touch, so it is read for them alone.
            if (loop.state_flows) {
                block->state_date = date_at(con, loop.date_offset, block->state_current);
                rskcf_price_state(con, block);
            }
            rskex_process_priced(run, loop.post, block);
            ++loop.priced;
            *block->status_current = RSKST_PRICED;
        }
        next_state(block);
    }
}

void end_loop(RSKCON* con, RSKTHREADCTL* block, const BlockLoop& loop) {
    // Runs outside the states (the base, the phases' methods) use the run's record.
    loop.record->value_vector = con->run_block->compile.value_vector;
    // The run-wide counters are raised by the calling thread after the wait: an atomic add here
    // would pull the line of the run's pricing fields, which every block reads, from core to core.
    block->priced += loop.priced;
    block->reused += loop.reused;
    block->priced_now = static_cast<int32_t>(loop.priced);
    block->reused_now = static_cast<int32_t>(loop.reused);
    rskmact(con, loop.price, RSKBLK_MAIN, 0, block->thread_index);
    block->seconds += rskex_seconds_now() - loop.start;
}

// A block of a call whose blocks share their states: runs of its own states, then shares of
// others', each decided as it is taken. Its instance takes the snapshot before its first state;
// a block that finds nothing left prices nothing and touches nothing.
void price_shared(RSKCON* con, RSKTHREADCTL* block) {
    RSKRUNBLOCK* run = con->run_block;
    block->running = 1;
    block->priced_now = 0;
    block->reused_now = 0;
    BlockLoop loop;
    bool started = false, out = false;
    int32_t first = 0, end = 0;
    while (!block->failed) {
        if (!rskex_take_run(run, block, !started, &first, &end)) {
            if (!out) rskex_out_of_states(run);
            out = true;
            if (!rskex_take_share(run, block)) break;
            continue;
        }
        if (!started) {
            block->current_state = first;   // what the snapshot reports comes before the run
            rskex_take_snapshot(con, block);
            if (block->failed) break;   // the run is aborted after the wait
            begin_loop(con, block, &loop);
            started = true;
        }
        rskex0_range(con, block, first, end - first);
        price_states(con, block, loop, first, end);
    }
    if (started) end_loop(con, block, loop);
    block->running = 0;
}

}  // namespace

void qk_rskex1(void* context, int index) {
    auto* con = static_cast<RSKCON*>(context);
    RSKTHREADCTL* block = &con->run_block->thread_blocks[index];
    RskCallsubrPricing pricing(con->run_block->pricing.type);
    RSKLINESINK sink{};
    rskex_capture(con, block, &sink);
    if (con->run_block->pricing.sharing) {
        price_shared(con, block);
    } else {
        block->current_state = block->first_state;
        rskex_take_snapshot(con, block);
        rskex0_block(con, block);
        rskex1(con, block);
    }
    rskex_release(block);
}

void rskex1(RSKCON* con, RSKTHREADCTL* block) {
    RSKRUNBLOCK* run = con->run_block;
    block->running = 1;
    block->priced_now = 0;
    block->reused_now = 0;
    if (block->failed) return;
    BlockLoop loop;
    begin_loop(con, block, &loop);
    const int32_t count = std::min(block->state_count, run->state_count);
    price_states(con, block, loop, block->first_state, block->first_state + std::max(count, 0));
    end_loop(con, block, loop);
    block->running = 0;
}

int rskexec(RSKCON* con) {
    RSKRUNBLOCK* run = con->run_block;
    RSKPRICERUN& p = run->pricing;
    if (run->abort) return 1;
    if (p.debug && p.positions_read < 50) xpslog("Debug note: rskexec entered.");
    if (rskex_bind(con) != 0) return 1;
    // A skipped position is not priced: its decisions are not made (rskex0 leaves them).
    if (p.skip) return rskex2(con);
    const double start = rskex_seconds_now();
    const int32_t blocks = run->threading ? rskex_blocks_in_use(run) : 1;
    p.sharing = 0;
    if (run->state_count > 0) {
        // Block 0 on the calling thread, the others on the run's worker team (made once per
        // run); without a team every block runs here, in order. A block that ended abnormally
        // (the kit logged why) leaves the run without its states' values.
        // The counterparty variables are one vector that holds the row of the state being
        // priced: a position with a counterparty has its blocks run here, one after another.
        if (cpty_rows_in_pricing(con)) {
            for (int32_t i = 0; i < blocks; ++i) qk_rskex1(con, i);
            cpty_use_state_row(con, 0);
        } else {
            // A position of little work runs on fewer blocks, down to block 0 alone on this
            // thread; block 0's time measures what a state of the type costs.
            const int32_t worth = rskex_blocks_for_work(run, blocks);
            RSKTHREADCTL* first = &run->thread_blocks[0];
            const double first_before = first->seconds;
            int team_rc = 0;
            int32_t running = worth == 1 ? 1 : blocks;
            if (rskex_share_states(con, blocks, worth)) {
                running = p.sharing_blocks;
                rest_blocks(run, running, blocks);
                if (running == 1)
                    qk_rskex1(con, 0);
                else
                    team_rc = rskteam_run(con, qk_rskex1, con, running);
            } else if (worth == 1) {
                // Blocks that cannot share run their own states, one after another, here.
                for (int32_t i = 0; i < blocks; ++i) qk_rskex1(con, i);
            } else {
                team_rc = rskteam_run(con, qk_rskex1, con, blocks);
            }
            rskex_ready_shares(con);
            if (team_rc != 0) {
                rskex_write_block_lines(con, blocks);
                run->abort = 1;
                return 1;
            }
            rskex_measure_work(run, running, rskex_seconds_now() - start, first->seconds - first_before,
                               static_cast<int64_t>(first->priced_now) + first->reused_now);
        }
    }
    // After the wait, on the calling thread: lines in state order, then the reused states, whose
    // reference rows may lie in other blocks.
    rskex_write_block_lines(con, blocks);
    rskcf_write_blocks(con, blocks);
    const double elapsed = rskex_seconds_now() - start;
    p.seconds += elapsed;
    RSKTYPETIMING* timing = run->timing != nullptr && p.type != nullptr ? &run->timing[p.type->run.number] : nullptr;
    if (timing != nullptr) timing->seconds += elapsed;
    int rc = 0;
    for (int32_t i = 0; i < blocks; ++i) {
        RSKTHREADCTL* block = &run->thread_blocks[i];
        rc = std::max<int>(rc, block->running);
        if (block->failed) {
            run->abort = 1;
            return 1;
        }
    }
    int64_t priced = 0, reused = 0;
    if (run->state_count > 0) sum_last_call(run, blocks, &priced, &reused);
    // Reused states take their reference values block by block. Blocks that shared their
    // states count what each priced, not what lies in its range: any reuse in the call then
    // sends every block through the pass, which passes priced states over.
    for (int32_t i = 0; i < blocks && reused > 0; ++i)
        if ((p.sharing || run->thread_blocks[i].reused_now > 0) &&
            rskex_block_postprocess(con, &run->thread_blocks[i], RSKPP_REUSED) != 0) {
            run->abort = 1;
            return 1;
        }
    // The run's state date is the last state's.
    if (run->state_count > 0) run->state_date = date_of(con, rskex_state(run, run->state_count - 1));
    p.priced += priced;
    p.reused += reused;
    if (timing != nullptr) {
        timing->pricings += priced;
        timing->reused += reused;
    }
    return std::max(rc, rskex2(con));
}
