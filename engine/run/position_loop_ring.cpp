// Positions in flight: the position loop with several positions priced at once, each wholly by
// one thread of the run's worker team on a block of its own, while the calling thread reads and
// prices the next positions' base states and writes the priced ones strictly in position order.
//
// A position's pricing writes much that lives once per run (the instrument record, the rows, the
// position's attributes and base values, block 0's program data, the log). Each slot of the ring
// holds its own copy of what its states' pricing reads and writes: the rows, decisions and status
// bytes, the instrument record, the numbers phase 1 and the base state left in the program's
// frame, and a copy of the run block whose pricing fields are the position's. What the analyses
// read of the run is kept with the slot when its base state is priced and put back while the
// calling thread writes it, then the newest position's put back in turn. Every line the calling
// thread writes while positions are in flight is held (qor_print_hold) and written at the place
// the position order gives it, so rows, log lines and counts are those of the loop that prices
// one position after another.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "engine/compiler/compiler_driver.h"
#include "engine/compiler/dependencies.h"
#include "engine/files/instrument_file.h"
#include "engine/model/control/startup.h"
#include "engine/model/types/instrument_types.h"
#include "engine/model/variables/variables.h"
#include "engine/run/position_loop.h"
#include "engine/run/pricing.h"
#include "engine/run/project_run_support.h"
#include "engine/run/run_storage.h"
#include "engine/tables/run_block.h"
#include "engine/tables/variable_record.h"
#include "host/compiler.h"
#include "host/missing.h"
#include "host/options.h"
#include "host/print.h"

struct RSKPOSRING;

namespace {

// A slot's way through the ring: read into it, taken by a thread, priced; free again once written.
enum : uint32_t { kFree = 0, kReady = 1, kTaken = 2, kPriced = 3 };

// How long a thread that waits polls before it sleeps: positions of a few hundred states are
// handed out and finished every few microseconds, a futex sleep and wake costs about as much.
// Only one idle worker at a time polls (work()).
constexpr auto kSpin = std::chrono::microseconds(20);

// How many workers take positions: as many as price them as fast as the calling thread hands them
// out, and one more, once a few dozen positions have measured both; the others sleep until more
// are wanted. When the calling thread is the slower (it reads, prices the base state of and writes
// every position, and adds its rows into the analyses' sums in order), the workers past that number
// only wait: on the 100,000-call surface at PAPC 8, 1.1 s of pricing took 3.2 s of processor time,
// most of it seven workers polling, yielding and being woken for positions three of them could
// price. The rates follow the run's latest positions (a new measure weighing an eighth) and the
// number is set again every kWorkersEvery hand-outs.
constexpr int64_t kWorkersEvery = 32;
constexpr double kRateWeight = 0.125;

void follow_rate(double* average, double measured) {
    *average = *average > 0 ? *average + kRateWeight * (measured - *average) : measured;
}

// What the analyses and the position's writing read of the run, as the position's base state
// left it; the pricing's run-wide counters are not part of it.
struct PositionContext {
    RSKPRICERUN pricing{};
    RSKINSTRUN valuation{};
    double position_value = 0;
    double state_date = 0;
    RSKFXENTRY* instrument_rate = nullptr;
    uint8_t instrument_failed = 0;
    uint8_t holding_refused = 0;
    double base_value_copy = 0;
    uint8_t base_failed = 0;
    uint8_t position_named = 0;
    uint8_t position_changed = 0;
    int64_t positions_counted = 0;    // numbers the position in the rows written about it
    double* results = nullptr;
    double* row0 = nullptr;
    std::vector<uint8_t> reader;   // the reader's fields (ReaderField), one after another
    // Where the position's references lie: per slot of the reference vector, its market offset
    // and its fixed cell (rsk_reference_keep).
    std::vector<int32_t> reference_offsets;
    std::vector<double*> reference_cells;
};

// The counts the reading of a position raises: put back when a position before it stops the loop.
struct LoopCounts {
    RSKPROGRESS progress{};
    int64_t instrument_errors = 0;
    double valued = 0;
    int64_t positions_counted = 0;
    int64_t unvalued[RSKUNVALUED_REASONS] = {};
    int32_t holdings_reported = 0;
    int64_t zero_quantity = 0;
    int64_t mitigants_passed = 0;
    int32_t positions_read = 0;
};

// Storage the reader fills for a position: the instrument record, the instruments buffer and the
// values of the instrument and system variables.
struct ReaderField {
    uint8_t* at;
    size_t bytes;
};

struct RingSlot {
    alignas(128) std::atomic<uint32_t> state{kFree};
    std::atomic<uint8_t> failed{0};   // the reused states' pass failed (the run is aborted)
    // What the block that priced it left for the calling thread: its lines and counts of the
    // call (the block goes on to other positions), and the block, whose run-long counts hold them.
    RSKTHREADCTL kept{};
    RSKTHREADCTL* priced_by = nullptr;
    double seconds = 0;
    RSKCON con{};                      // the run's control structure, on `run`
    std::unique_ptr<RSKRUNBLOCK> run;  // the run block, with the position's pricing fields
    std::vector<double> rows;
    std::vector<int32_t> decisions;
    std::vector<uint8_t> status;
    std::vector<uint8_t> record;
    std::vector<double> saved;         // the program's numbers, as phase 1 and the base left them
    RSKINSTTYPE* type = nullptr;
    PositionContext context;
    LoopCounts counts;
    uint64_t log_mark = 0;             // held lines up to the end of its base state
    // The position's place in the order handed out: read by workers that look for the oldest
    // ready slot while the calling thread may hand the slot out again.
    std::atomic<uint64_t> sequence{0};
};

}  // namespace

struct RSKPOSRING {
    RSKCON* con = nullptr;
    RSKPORTENTRY* entry = nullptr;
    std::vector<std::unique_ptr<RingSlot>> slots;
    std::vector<ReaderField> reader;
    size_t reader_bytes = 0;
    const double* snapshot_frame = nullptr;   // the run's snapshot's numbers
    int32_t frame_end = 0;
    int32_t ranges[6] = {};
    int32_t range_count = 0;
    double last_state_date = 0;
    int32_t oldest = 0;
    int32_t pending = 0;
    PositionContext live;                     // the newest position's, while an older one is written
    RingSlot* last_priced = nullptr;          // the slot of the last position priced, if in flight
    uint64_t handed_out = 0;                  // positions handed to slots
    bool every_position = false;              // QOR_POSITION_RING=all
    // The calling thread's own seconds per position handed out (its waits for a slot left out),
    // and a position's seconds on a worker: running averages, 0 until measured (kRateWeight).
    double last_hand_out = 0;                 // when the last position was handed out
    double waited = 0;                        // seconds waited for slots since then
    double hand_out_seconds = 0;
    double slot_seconds = 0;
    alignas(128) std::atomic<uint32_t> signal{0};
    std::atomic<int32_t> spinning{0};         // idle workers polling `signal` rather than asleep
    // Blocks 1 to `workers` take positions; the others sleep on it until it is raised.
    alignas(128) std::atomic<int32_t> workers{0};
    std::atomic<uint8_t> closed{0};
    // The outcome of a run of the ring.
    int result = RSKPOS_END;
    int rc = 0;
    RSKINSTTYPE* type = nullptr;
    int reuse = 0;
};

namespace {

inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// QOR_POSITION_RING: "off" prices every position one after another; "all" hands every position
// that can be in flight to the ring, however little its work (the tests' PAPC 3 runs keep the ring
// so on their small books); otherwise a position of too little work for a hand-out is priced on
// the calling thread.
bool ring_setting_is(const char* setting) {
    char value[16] = {};
    int length = 0;
    return wzosvar("QOR_POSITION_RING", value, static_cast<int>(sizeof value), &length) == 0 &&
           std::strcmp(value, setting) == 0;
}

bool types_allow(RSKCON* con) {
    if (con->memory_block == nullptr) return false;
    for (const RSKINSTTYPE* t = con->memory_block->types_head; t != nullptr; t = t->next)
        if (t->price.active && t->cash_flows) return false;
    return true;
}

// Whether the run's positions may be in flight: everything a position's states read and write
// can be the slot's own.
bool run_allows(RSKCON* con) {
    RSKRUNBLOCK* run = con->run_block;
    const RSKPRICERUN& p = run->pricing;
    const RSKLOOPRUN& loop = run->loop;
    if (!run->threading || run->worker_team == nullptr || run->team_workers < 1 || run->thread_count < 2 ||
        run->team_blocks < run->thread_count || run->thread_blocks == nullptr || run->compile.programs == nullptr)
        return false;
    if (run->state_count <= 0 || run->results == nullptr || run->row_count < 2 || run->row_doubles <= 0 ||
        run->state_buffer.states == nullptr || run->instrument_record == nullptr)
        return false;
    if (loop.counterparty_on || loop.mitigation_on || loop.reading_prices || rskrun_has_cash_flows(con)) return false;
    // ERRORS (the base valuation data set) may stay open: its rows are written while the calling
    // thread prices each base state, in position order.
    if (p.position_sets[0] != nullptr || p.position_sets[1] != nullptr) return false;
    if (!p.bound || p.full_vectors || p.debug || p.every_block || p.snapshot == nullptr) return false;
    if (run->builtins.collect_derivatives) return false;
    return types_allow(con) && !ring_setting_is("off");
}

// The reader's fields of the run, and their bytes.
void list_reader_fields(RSKCON* con, RSKPOSRING* ring) {
    RSKRUNBLOCK* run = con->run_block;
    auto add = [&](void* at, size_t bytes) {
        if (at == nullptr || bytes == 0) return;
        ring->reader.push_back(ReaderField{static_cast<uint8_t*>(at), bytes});
        ring->reader_bytes += bytes;
    };
    // The record and the previous position's, which lies right after it.
    add(run->instrument_record, 2 * static_cast<size_t>(run->instrument_record_bytes));
    add(run->instruments_buffer, static_cast<size_t>(run->instruments_buffer_bytes));
    for (RSKVARIABLE* v = con->variables_head; v != nullptr; v = v->next)
        if (v->value != nullptr && v->storage_size > 0 && (v->kind == RSKVKIND_INSTRUMENT || v->kind == RSKVKIND_SYSTEM))
            add(v->value, v->storage_size > 8 ? v->storage_size : 8);
}

void keep_context(PositionContext* c, const RSKPOSRING* ring, RSKCON* con) {
    RSKRUNBLOCK* run = con->run_block;
    c->pricing = run->pricing;
    c->valuation = run->valuation;
    c->position_value = run->position_value;
    c->state_date = run->state_date;
    c->instrument_rate = run->instrument_rate;
    c->instrument_failed = run->instrument_failed;
    c->holding_refused = run->holding_refused;
    c->base_value_copy = run->loop.base_value_copy;
    c->base_failed = run->loop.base_failed;
    c->position_named = run->loop.position_named;
    c->position_changed = run->loop.position_changed;
    c->positions_counted = run->loop.positions_counted;
    c->results = run->results;
    c->row0 = run->row0;
    c->reader.resize(ring->reader_bytes);
    size_t at = 0;
    for (const ReaderField& f : ring->reader) {
        std::memcpy(c->reader.data() + at, f.at, f.bytes);
        at += f.bytes;
    }
    const auto slots = static_cast<size_t>(rsk_reference_slots(con));
    c->reference_offsets.resize(slots);
    c->reference_cells.resize(slots);
    rsk_reference_keep(con, c->reference_offsets.data(), c->reference_cells.data());
}

// Puts a kept context back; the pricing's run-wide counters stay as they are now.
void put_context(const PositionContext& c, const RSKPOSRING* ring, RSKCON* con) {
    RSKRUNBLOCK* run = con->run_block;
    RSKPRICERUN& p = run->pricing;
    const int32_t failures = p.failures, positions_read = p.positions_read;
    const int64_t priced = p.priced, reused = p.reused, priced_base = p.priced_base;
    const double seconds = p.seconds;
    p = c.pricing;
    p.failures = failures;
    p.positions_read = positions_read;
    p.priced = priced;
    p.reused = reused;
    p.priced_base = priced_base;
    p.seconds = seconds;
    run->valuation = c.valuation;
    run->position_value = c.position_value;
    run->state_date = c.state_date;
    run->instrument_rate = c.instrument_rate;
    run->instrument_failed = c.instrument_failed;
    run->holding_refused = c.holding_refused;
    run->loop.base_value_copy = c.base_value_copy;
    run->loop.base_failed = c.base_failed;
    run->loop.position_named = c.position_named;
    run->loop.position_changed = c.position_changed;
    run->loop.positions_counted = c.positions_counted;
    run->results = c.results;
    run->row0 = c.row0;
    size_t at = 0;
    for (const ReaderField& f : ring->reader) {
        std::memcpy(f.at, c.reader.data() + at, f.bytes);
        at += f.bytes;
    }
    // The run's own vector and block 0's, which the calling thread's methods read.
    rsk_reference_put(con, nullptr, c.reference_offsets.data(), c.reference_cells.data());
    rsk_reference_put(con, run->thread_blocks[0].record, c.reference_offsets.data(), c.reference_cells.data());
}

void keep_counts(LoopCounts* k, const RSKRUNBLOCK* run) {
    const RSKLOOPRUN& loop = run->loop;
    k->progress = loop.progress;
    k->instrument_errors = loop.instrument_errors;
    k->valued = loop.valued;
    k->positions_counted = loop.positions_counted;
    std::memcpy(k->unvalued, loop.unvalued, sizeof k->unvalued);
    k->holdings_reported = loop.holdings_reported;
    k->zero_quantity = loop.zero_quantity;
    k->mitigants_passed = loop.mitigants_passed;
    k->positions_read = run->pricing.positions_read;
}

void put_counts(const LoopCounts& k, RSKRUNBLOCK* run) {
    RSKLOOPRUN& loop = run->loop;
    loop.progress = k.progress;
    loop.instrument_errors = k.instrument_errors;
    loop.valued = k.valued;
    loop.positions_counted = k.positions_counted;
    std::memcpy(loop.unvalued, k.unvalued, sizeof k.unvalued);
    loop.holdings_reported = k.holdings_reported;
    loop.zero_quantity = k.zero_quantity;
    loop.mitigants_passed = k.mitigants_passed;
    run->pricing.positions_read = k.positions_read;
}

// The block looks at the slot's vectors: every state of the run, from state 0.
void point_at_slot(RSKTHREADCTL* block, RingSlot* slot, const RSKRUNBLOCK* run) {
    const int32_t states = run->state_count;
    block->first_state = 0;
    block->current_state = 0;
    block->state_count = states;
    block->state_stride = run->state_size;
    block->state_start = block->state_current = run->state_buffer.states;
    block->row_length = run->row_doubles;
    block->row_start = block->row_current = slot->rows.data() + 2 * static_cast<size_t>(run->row_doubles);
    block->decision_stride = 1;
    block->decision_start = block->decision_current = slot->decisions.data();
    block->status_stride = 1;
    block->status_start = block->status_current = slot->status.data();
    block->slot_saved = slot->saved.data();
    block->record->value_vector = reinterpret_cast<double*>(slot->record.data());
}

// The blocks back on the run's own vectors, for positions priced one after another.
void give_blocks_back(RSKCON* con) {
    RSKRUNBLOCK* run = con->run_block;
    for (int32_t i = 0; i < run->thread_count; ++i) {
        RSKTHREADCTL* block = &run->thread_blocks[i];
        block->slot_saved = nullptr;
        if (block->record == nullptr) continue;
        block->record->value_vector = run->compile.value_vector;
        rsk_reference_follow_run(con, block->record);
    }
    assign_threads(con);
}

// Hands the block's lines and counts of the call to the slot (the block goes on to other
// positions), the slot's empty line buffer to the block, and the block back to the run's record.
void move_results(RSKTHREADCTL* block, RingSlot* slot, const RSKRUNBLOCK* run, double seconds) {
    RSKTHREADCTL& kept = slot->kept;
    std::swap(kept.lines, block->lines);
    std::swap(kept.lines_capacity, block->lines_capacity);
    kept.lines_length = block->lines_length;
    kept.lines_lost = block->lines_lost;
    kept.priced_now = block->priced_now;
    kept.reused_now = block->reused_now;
    kept.failed = block->failed;
    block->lines_length = 0;
    block->lines_lost = 0;
    block->failed = 0;
    block->slot_saved = nullptr;
    block->record->value_vector = run->compile.value_vector;
    slot->priced_by = block;
    slot->seconds = seconds;
}

// Prices every state of the slot's position on the block of the thread that took it.
void price_slot(RSKPOSRING* ring, RingSlot* slot, RSKTHREADCTL* block) {
    RSKCON* con = &slot->con;
    RSKRUNBLOCK* run = slot->run.get();
    const double before = block->seconds;
    point_at_slot(block, slot, run);
    // A state whose method assigns no value is missing, never another position's.
    double* first_row = slot->rows.data() + 2 * static_cast<size_t>(run->row_doubles);
    const double missing = qor::missing();
    for (int32_t r = 0; r < run->row_count - 2; ++r) first_row[static_cast<size_t>(r) * static_cast<size_t>(run->row_doubles)] = missing;
    rskex_clear_row_outputs(con, first_row, run->row_count - 2);
    // The references as the position's reading placed them (the slot's run block is a copy: the
    // run's own gives the vector's layout).
    rsk_reference_put(ring->con, block->record, slot->context.reference_offsets.data(),
                      slot->context.reference_cells.data());
    qk_rskex1(con, block->thread_index);
    // The reused states take their values from the slot's own rows, all priced now.
    if (!block->failed && block->reused_now > 0 && rskex_block_postprocess(con, block, RSKPP_REUSED) != 0)
        slot->failed.store(1, std::memory_order_relaxed);
    move_results(block, slot, ring->con->run_block, block->seconds - before);
}

void finish_slot(RingSlot* slot) {
    slot->state.store(kPriced, std::memory_order_release);
    slot->state.notify_all();
}

// The oldest ready slot, taken; null when none is. The oldest first: the calling thread writes
// positions in order and waits for the oldest, which a worker should not leave behind.
RingSlot* take_ready(RSKPOSRING* ring) {
    for (;;) {
        RingSlot* oldest = nullptr;
        for (auto& s : ring->slots)
            if (s->state.load(std::memory_order_acquire) == kReady &&
                (oldest == nullptr ||
                 s->sequence.load(std::memory_order_relaxed) < oldest->sequence.load(std::memory_order_relaxed)))
                oldest = s.get();
        if (oldest == nullptr) return nullptr;
        uint32_t expected = kReady;
        if (oldest->state.compare_exchange_strong(expected, kTaken, std::memory_order_acquire)) return oldest;
    }
}

// The loop of worker `index` (block `index`): an idle worker reads nothing of its block, which the
// calling thread gives back to the run's record between positions it prices itself.
void work(RSKPOSRING* ring, int index) {
    RSKTHREADCTL* block = &ring->con->run_block->thread_blocks[index];
    for (;;) {
        const int32_t workers = ring->workers.load(std::memory_order_acquire);
        if (index > workers && !ring->closed.load(std::memory_order_acquire)) {
            ring->workers.wait(workers, std::memory_order_acquire);   // not wanted now
            continue;
        }
        const uint32_t seen = ring->signal.load(std::memory_order_acquire);
        if (RingSlot* slot = take_ready(ring)) {
            price_slot(ring, slot, block);
            finish_slot(slot);
            continue;
        }
        if (ring->closed.load(std::memory_order_acquire)) return;
        // One idle worker polls for the next position; the others go to sleep at once. Seven
        // workers polling between positions took more processor time than the pricing did when
        // the calling thread could not hand positions out as fast as they were priced; the one
        // that polls takes the next position as fast, and a hand-out wakes a sleeper only when
        // none polls (wake_workers). Sleeping is the standard library's atomic wait, whose
        // few yields before the futex keep a worker close at hand: a condition variable, asleep
        // at once, took as much processor time and half as long again.
        bool moved = false;
        if (ring->spinning.fetch_add(1, std::memory_order_seq_cst) == 0) {
            const auto until = std::chrono::steady_clock::now() + kSpin;
            while (!moved && std::chrono::steady_clock::now() < until) {
                for (int i = 0; i < 64; ++i) cpu_relax();
                moved = ring->signal.load(std::memory_order_acquire) != seen;
            }
        }
        // A hand-out raises `signal` before it looks for a polling worker. This one stops
        // polling before its last look at `signal`, in the wait: a hand-out that saw it polling
        // and woke nobody has raised `signal` by then, and the wait returns at once.
        ring->spinning.fetch_sub(1, std::memory_order_seq_cst);
        if (!moved) ring->signal.wait(seen, std::memory_order_seq_cst);
    }
}

// Tells the workers a slot is ready, or that the ring closes (all). A ready slot wakes a sleeper
// only when no worker polls: the polling one takes it, and a worker woken meanwhile would find
// nothing.
void wake_workers(RSKPOSRING* ring, bool all) {
    ring->signal.fetch_add(1, std::memory_order_seq_cst);
    if (all) ring->signal.notify_all();
    else if (ring->spinning.load(std::memory_order_seq_cst) == 0) ring->signal.notify_one();
}

// The calling thread's seconds for the position just handed out, its waits left out; every
// kWorkersEvery positions, the workers wanted: the position's seconds over the calling thread's,
// and one more, at least one and at most all.
void follow_hand_outs(RSKPOSRING* ring) {
    const double now = rskex_seconds_now();
    if (ring->last_hand_out > 0) {
        const double own = std::max(now - ring->last_hand_out - ring->waited, 0.0);
        follow_rate(&ring->hand_out_seconds, own);
    }
    ring->last_hand_out = now;
    ring->waited = 0;
    if (ring->handed_out % kWorkersEvery != 0 || !(ring->hand_out_seconds > 0) || !(ring->slot_seconds > 0)) return;
    const int32_t all = static_cast<int32_t>(ring->con->run_block->thread_count) - 1;
    const double keep_up = std::ceil(ring->slot_seconds / ring->hand_out_seconds);
    const int32_t wanted = keep_up >= all ? all : std::max<int32_t>(1, static_cast<int32_t>(keep_up) + 1);
    const int32_t now_wanted = ring->workers.load(std::memory_order_relaxed);
    if (wanted == now_wanted) return;
    ring->workers.store(wanted, std::memory_order_release);
    if (wanted > now_wanted) ring->workers.notify_all();
}

// Prices a ready slot on block 0, on the calling thread, which would otherwise wait. Block 0's
// program instance and record serve the base states and the run's methods after the loop, which
// must not find a state of another position there, nor the slot's vectors (freed with the ring):
// its data is put back as the newest base state left it (the snapshot holds that), and its
// instance bound to the run's vectors again, as that base state left it (its run lists are
// empty now: the bind runs nothing).
void price_here(RSKPOSRING* ring, RingSlot* slot) {
    RSKRUNBLOCK* run = ring->con->run_block;
    RSKTHREADCTL* block = &run->thread_blocks[0];
    price_slot(ring, slot, block);
    RSKPROGRECORD* record = block->record;
    if (run->pricing.snapshot != nullptr && record->instance != run->pricing.snapshot &&
        cmpinsd(record->instance, run->pricing.snapshot) != 0)
        slot->failed.store(1, std::memory_order_relaxed);   // out of memory: the run is aborted
    record->market_vector = reinterpret_cast<double*>(run->market_vectors[0]);
    record->row_vector = run->row0;
    if (rskrcmp(ring->con, record, 0) != 0) slot->failed.store(1, std::memory_order_relaxed);
    rsk_reference_follow_run(ring->con, record);   // the newest position's, which its reading placed
    slot->state.store(kPriced, std::memory_order_release);
}

// Waits until the slot is priced: pricing it here when no worker has taken it, so that the
// calling thread is never idle while the oldest position waits for a thread (on a machine whose
// cores others hold, the workers come late). Other ready slots are left to the workers.
void wait_priced(RSKPOSRING* ring, RingSlot* slot) {
    if (slot->state.load(std::memory_order_acquire) == kPriced) return;
    // Pricing the slot here counts as waiting too: a worker was wanted for it.
    const double began = rskex_seconds_now();
    struct Waited {
        RSKPOSRING* ring;
        double began;
        ~Waited() { ring->waited += rskex_seconds_now() - began; }
    } waited{ring, began};
    const auto until = std::chrono::steady_clock::now() + kSpin;
    for (;;) {
        uint32_t state = slot->state.load(std::memory_order_acquire);
        if (state == kPriced) return;
        if (state == kReady && slot->state.compare_exchange_strong(state, kTaken, std::memory_order_acquire)) {
            price_here(ring, slot);
            return;
        }
        if (std::chrono::steady_clock::now() < until) {
            for (int i = 0; i < 64; ++i) cpu_relax();
            continue;
        }
        if (state == kTaken) slot->state.wait(kTaken, std::memory_order_acquire);
    }
}

// Writes the oldest position in flight: its held lines, its states' lines, counts, valuation
// output, phase 3 and analyses, in the run as its base state left it. 0, or the loop's code.
int write_slot(RSKPOSRING* ring, RingSlot* slot) {
    RSKCON* con = ring->con;
    RSKRUNBLOCK* run = con->run_block;
    RSKPRICERUN& p = run->pricing;
    RSKTHREADCTL* block = &slot->kept;
    wait_priced(ring, slot);
    qor_print_hold(0);
    qor_print_release(slot->log_mark);
    keep_context(&ring->live, ring, con);
    put_context(slot->context, ring, con);
    rskex_write_lines_of(con, block);
    int rc = 0;
    if (block->failed || slot->failed.load(std::memory_order_relaxed)) {
        run->abort = 1;
        rc = 1;
    } else {
        const double seconds = slot->seconds;
        follow_rate(&ring->slot_seconds, seconds);
        p.priced += block->priced_now;
        p.reused += block->reused_now;
        p.seconds += seconds;
        if (run->timing != nullptr && p.type != nullptr) {
            RSKTYPETIMING& timing = run->timing[p.type->run.number];
            timing.seconds += seconds;
            timing.pricings += block->priced_now;
            timing.reused += block->reused_now;
        }
        rskex_measure_work(run, 1, -1, seconds, static_cast<int64_t>(block->priced_now) + block->reused_now);
        rc = rskex2(con);
        if (rc == 0 && !run->abort) {
            rskexab(con, slot->type, 3);
            if (!run->abort) rc = run_analysis(con, slot->type, &run->loop.class_reports);
        }
        if (run->abort && rc == 0) rc = 1;
    }
    put_context(ring->live, ring, con);
    slot->state.store(kFree, std::memory_order_relaxed);
    return rc;
}

// After a position stopped the loop: the positions after it are dropped unwritten, with what
// reading them counted and the lines they held; the blocks keep no count of their states.
void drop_after(RSKPOSRING* ring, const RingSlot* stopped) {
    RSKRUNBLOCK* run = ring->con->run_block;
    for (int32_t k = 0; k < ring->pending; ++k) {
        RingSlot* slot = ring->slots[static_cast<size_t>((ring->oldest + k) % static_cast<int32_t>(ring->slots.size()))].get();
        uint32_t expected = kReady;
        if (!slot->state.compare_exchange_strong(expected, kFree, std::memory_order_acquire)) {
            wait_priced(ring, slot);
            slot->priced_by->priced -= slot->kept.priced_now;
            slot->priced_by->reused -= slot->kept.reused_now;
        }
        slot->kept.lines_length = 0;
        slot->kept.lines_lost = 0;
        slot->state.store(kFree, std::memory_order_relaxed);
    }
    ring->pending = 0;
    qor_print_drop_held();
    qor_print_hold(0);
    put_counts(stopped->counts, run);
}

// Writes the oldest position in flight and frees its slot: false when it stopped the loop.
bool write_oldest(RSKPOSRING* ring) {
    RingSlot* slot = ring->slots[static_cast<size_t>(ring->oldest)].get();
    const int rc = write_slot(ring, slot);
    ring->oldest = (ring->oldest + 1) % static_cast<int32_t>(ring->slots.size());
    --ring->pending;
    if (rc == 0) return true;
    drop_after(ring, slot);
    ring->result = RSKPOS_FAILED;
    ring->rc = rc;
    return false;
}

// Every position in flight written, then every held line: false when one stopped the loop.
bool drain(RSKPOSRING* ring) {
    while (ring->pending > 0)
        if (!write_oldest(ring)) return false;
    qor_print_hold(0);
    qor_print_release(qor_print_held_mark());
    return true;
}

// Hands the position whose base state was just priced to a free slot (writing the oldest first
// when none is): false when that stopped the loop.
bool dispatch(RSKPOSRING* ring, RSKINSTTYPE* type) {
    RSKCON* con = ring->con;
    RSKRUNBLOCK* run = con->run_block;
    const uint64_t mark = qor_print_held_mark();
    LoopCounts counts;
    keep_counts(&counts, run);
    PositionContext* context = nullptr;
    if (ring->pending == static_cast<int32_t>(ring->slots.size()) && !write_oldest(ring)) return false;
    const int32_t size = static_cast<int32_t>(ring->slots.size());
    RingSlot* slot = ring->slots[static_cast<size_t>((ring->oldest + ring->pending) % size)].get();
    slot->type = type;
    slot->sequence.store(++ring->handed_out, std::memory_order_relaxed);
    slot->log_mark = mark;
    slot->counts = counts;
    slot->failed.store(0, std::memory_order_relaxed);
    context = &slot->context;
    keep_context(context, ring, con);
    context->pricing.decisions = slot->decisions.data();
    context->pricing.status = slot->status.data();
    context->pricing.sharing = 0;
    context->results = context->row0 = slot->rows.data();
    context->state_date = ring->last_state_date;
    // The base rows as the base state left them; the states' rows are the slot's own.
    std::memcpy(slot->rows.data(), run->results, 2 * sizeof(double) * static_cast<size_t>(run->row_doubles));
    std::memcpy(slot->record.data(), run->instrument_record, slot->record.size());
    for (int32_t k = 0; k < ring->range_count; ++k)
        for (int32_t i = ring->ranges[2 * k]; i < ring->ranges[2 * k + 1]; ++i) slot->saved[static_cast<size_t>(i)] = ring->snapshot_frame[i];
    RSKRUNBLOCK* own = slot->run.get();
    own->pricing = context->pricing;
    own->valuation = run->valuation;
    own->position_value = run->position_value;
    own->instrument_rate = run->instrument_rate;
    own->instrument_failed = run->instrument_failed;
    own->state_date = ring->last_state_date;
    own->abort = 0;
    slot->state.store(kReady, std::memory_order_release);
    ++ring->pending;
    ring->last_priced = slot;
    follow_hand_outs(ring);
    wake_workers(ring, false);
    return true;
}

// A position that takes over the prices of the identical one before it finds them in the run's
// rows, as that one's pricing left them: when it was in flight, they are in its slot.
void take_cached_rows(RSKPOSRING* ring) {
    RSKRUNBLOCK* run = ring->con->run_block;
    const RingSlot* slot = ring->last_priced;
    ring->last_priced = nullptr;
    if (slot == nullptr) return;
    const size_t rd = static_cast<size_t>(run->row_doubles);
    std::memcpy(run->results + 2 * rd, slot->rows.data() + 2 * rd, sizeof(double) * rd * static_cast<size_t>(run->row_count - 2));
    std::memcpy(run->pricing.decisions, slot->decisions.data(), sizeof(int32_t) * slot->decisions.size());
    std::memcpy(run->pricing.status, slot->status.data(), slot->status.size());
}

// Whether the position whose head was just priced goes into a slot. A type whose pricing assigns
// instrument variables prices each state on a copy of the run's record as reading left it, which
// the calling thread overwrites with the next position's: its positions are priced here.
bool goes_in_flight(RSKCON* con, RSKINSTTYPE* type, int reuse) {
    RSKRUNBLOCK* run = con->run_block;
    const RSKPRICERUN& p = run->pricing;
    return reuse == 0 && !run->loop.base_failed && !p.skip && !run->abort && type->price.active &&
           rskmact_runs_nothing(con, &type->price, 3) && !rskex_split_states(run) &&
           !rskex_type_assigns_record(run, type);
}

// Whether every position in flight is priced: writing them all then waits for no thread.
bool all_priced(const RSKPOSRING* ring) {
    const int32_t size = static_cast<int32_t>(ring->slots.size());
    for (int32_t k = 0; k < ring->pending; ++k)
        if (ring->slots[static_cast<size_t>((ring->oldest + k) % size)]->state.load(std::memory_order_acquire) != kPriced)
            return false;
    return true;
}

// After a head that stopped the loop: the positions before it are written first, as the loop
// would have, then its own lines; its stop stands unless one of them stopped the loop first.
void stop_after_head(RSKPOSRING* ring, int rc) {
    RSKRUNBLOCK* run = ring->con->run_block;
    if (ring->result == RSKPOS_FAILED) return;   // a position before it stopped the loop first
    const uint8_t aborted = run->abort;
    run->abort = 0;
    const bool written = drain(ring);
    run->abort = static_cast<uint8_t>(run->abort | aborted);
    if (!written) return;
    ring->result = RSKPOS_FAILED;
    ring->rc = rc;
}

// The calling thread's part: reads and prices the base state of each position in turn, hands
// those that can be in flight to slots and writes the priced ones in order. A position of too
// little work for a hand-out is priced here instead, once the positions in flight before it are
// priced (it does not wait for them: while they are not, it goes in flight too).
void drive(RSKPOSRING* ring) {
    RSKCON* con = ring->con;
    RSKRUNBLOCK* run = con->run_block;
    for (;;) {
        // Whatever is written while positions are in flight waits for their turn.
        qor_print_hold(ring->pending > 0 ? 1 : 0);
        RSKINSTTYPE* type = nullptr;
        const int read = rsk_read_position(con, ring->entry, &type);
        if (read == RSKPOS_END) {
            if (drain(ring)) ring->result = RSKPOS_END;
            break;
        }
        if (read == RSKPOS_FAILED) {
            stop_after_head(ring, 1);
            break;
        }
        if (read == RSKPOS_PASSED) continue;
        int reuse = 0;
        const int head = rsk_price_head(con, ring->entry, type, &reuse);
        if (head > 0) {
            stop_after_head(ring, head);
            break;
        }
        if (head == 0 && goes_in_flight(con, type, reuse) &&
            (ring->every_position || rskex_worth_hand_out(run) || !all_priced(ring))) {
            if (!dispatch(ring, type)) break;
            qor_print_hold(1);
            rsk_position_note(con, ring->entry);
            continue;
        }
        if (!drain(ring)) break;
        // The blocks price this one from the run's own vectors again.
        give_blocks_back(con);
        // Its states go to the run's rows unless it takes over the cached prices or has none.
        if (head == 0 && reuse) take_cached_rows(ring);
        if (head == 0 && !run->loop.base_failed) ring->last_priced = nullptr;
        if (head < 0) {
            rsk_position_note(con, ring->entry);
            continue;
        }
        if (rskex_split_states(run)) {
            // Its states are split over the whole team, after this call of it.
            ring->result = RSKPOS_READY;
            ring->type = type;
            ring->reuse = reuse;
            break;
        }
        const int rc = rsk_price_rest(con, type, reuse);
        if (rc != 0) {
            ring->result = RSKPOS_FAILED;
            ring->rc = rc;
            break;
        }
        rsk_position_note(con, ring->entry);
    }
    qor_print_hold(0);
    qor_print_release(qor_print_held_mark());
}

void ring_task(void* argument, int block) {
    auto* ring = static_cast<RSKPOSRING*>(argument);
    if (block != 0) {
        work(ring, block);
        return;
    }
    drive(ring);
    ring->closed.store(1, std::memory_order_release);
    wake_workers(ring, true);
    ring->workers.store(ring->con->run_block->thread_count, std::memory_order_release);
    ring->workers.notify_all();
}

// Whether every block can start a position's states from numbers kept for it: the program's
// data is numbers only (else only the snapshot instance holds it). Keeps where they lie.
bool frames_of_numbers(RSKPOSRING* ring, RSKRUNBLOCK* run) {
    for (int32_t b = 0; b < run->thread_count; ++b) {
        const RSKTHREADCTL& block = run->thread_blocks[b];
        if (block.record == nullptr || block.record->instance == nullptr) return false;
        double* to_slots = nullptr;
        const double* from_slots = nullptr;
        int ranges[6] = {};
        const int count = cmpinsr(block.record->instance, run->pricing.snapshot, &to_slots, &from_slots, ranges);
        if (count < 0) return false;
        ring->range_count = count;
        ring->snapshot_frame = from_slots;
        ring->frame_end = 0;
        for (int k = 0; k < 6; ++k) ring->ranges[k] = ranges[k];
        for (int k = 0; k < count; ++k) ring->frame_end = std::max(ring->frame_end, ranges[2 * k + 1]);
    }
    return true;
}

// Makes the ring's slots: twice as many as the threads, so that every thread finds a position to
// take while the calling thread writes those priced: false without the memory.
bool make_slots(RSKPOSRING* ring, RSKCON* con) try {
    RSKRUNBLOCK* run = con->run_block;
    if (!frames_of_numbers(ring, run)) return false;
    const size_t rows = static_cast<size_t>(run->row_count) * static_cast<size_t>(run->row_doubles);
    const size_t states = static_cast<size_t>(run->state_count);
    for (int32_t k = 0; k < 2 * run->thread_count; ++k) {
        auto slot = std::make_unique<RingSlot>();
        slot->run = std::make_unique<RSKRUNBLOCK>();
        slot->rows.assign(rows, 0.0);
        slot->decisions.assign(states, 0);
        slot->status.assign(states, 0);
        slot->record.assign(2 * static_cast<size_t>(run->instrument_record_bytes), 0);
        slot->saved.assign(static_cast<size_t>(std::max(ring->frame_end, 1)), 0.0);
        ring->slots.push_back(std::move(slot));
    }
    return true;
} catch (const std::bad_alloc&) {
    return false;
}

}  // namespace

RSKPOSRING* rsk_ring_open(RSKCON* con) try {
    if (!run_allows(con)) return nullptr;
    auto ring = std::make_unique<RSKPOSRING>();
    ring->con = con;
    if (!make_slots(ring.get(), con)) return nullptr;
    list_reader_fields(con, ring.get());
    ring->every_position = ring_setting_is("all");
    // The states' date the loop leaves after a position: the last state's, the same for every one.
    ring->last_state_date = con->run_block->state_date;
    return ring.release();
} catch (const std::bad_alloc&) {
    return nullptr;
}

int rsk_ring_run(RSKPOSRING* ring, RSKCON* con, RSKPORTENTRY* entry, RSKINSTTYPE** type, int* reuse, int* rc) {
    RSKRUNBLOCK* run = con->run_block;
    ring->entry = entry;
    ring->result = RSKPOS_END;
    ring->rc = 0;
    ring->type = nullptr;
    ring->reuse = 0;
    ring->oldest = 0;
    ring->pending = 0;
    ring->last_priced = nullptr;
    ring->closed.store(0, std::memory_order_relaxed);
    // Every worker takes positions until the rates are measured again.
    ring->workers.store(run->thread_count - 1, std::memory_order_relaxed);
    ring->last_hand_out = ring->waited = 0;
    ring->hand_out_seconds = ring->slot_seconds = 0;
    // Each slot's thread reads the run through a copy of its own: the calling thread goes on
    // changing the run's pricing fields for the next positions.
    for (auto& slot : ring->slots) {
        *slot->run = *run;
        slot->con = *con;
        slot->con.run_block = slot->run.get();
        slot->run->results = slot->run->row0 = slot->rows.data();
        slot->run->compile.value_vector = reinterpret_cast<double*>(slot->record.data());
        slot->state.store(kFree, std::memory_order_relaxed);
    }
    run->pricing.team_busy = 1;
    run->pricing.ring = ring;
    const int team_rc = rskteam_run(con, ring_task, ring, run->thread_count);
    run->pricing.ring = nullptr;
    run->pricing.team_busy = 0;
    give_blocks_back(con);
    if (team_rc != 0) {
        // A block that ended abnormally (the kit logged why): the run cannot be trusted further.
        run->abort = 1;
        *rc = 1;
        return RSKPOS_FAILED;
    }
    *rc = ring->rc;
    *type = ring->type;
    *reuse = ring->reuse;
    return ring->result;
}

int rsk_ring_settle(RSKCON* con) {
    RSKPOSRING* ring = con->run_block->pricing.ring;
    if (ring == nullptr || ring->pending == 0) return 0;
    const uint8_t aborted = con->run_block->abort;
    const bool written = drain(ring);
    con->run_block->abort = static_cast<uint8_t>(con->run_block->abort | aborted);
    return written ? 0 : 1;
}

void rsk_ring_close(RSKPOSRING* ring, RSKCON* con) {
    if (ring == nullptr) return;
    qor_print_hold(0);
    qor_print_release(qor_print_held_mark());
    give_blocks_back(con);
    delete ring;
}
