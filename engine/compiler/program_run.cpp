// Running a generated program on one execution block's instance (rskrcmp), switching action
// blocks on and off in its run list (rskmact), and the phase letter the error hook names.
#include <cstring>

#include "engine/compiler/compiler_driver.h"
#include "engine/compiler/driver_support.h"
#include "engine/compiler/factor_arrays.h"
#include "engine/compiler/program_data_vector.h"
#include "engine/compiler/row_arrays.h"

namespace {

thread_local cmp_instance* running_instance = nullptr;

RSKCMPCON* generated_handle(RSKCON* con) {
    RSKCMPCON* h = con != nullptr ? con->compile_handle : nullptr;
    return h != nullptr && h->state == RSKCMP_GENERATED ? h : nullptr;
}

void bind(cmp_instance* instance, int slot, void* base) {
    if (slot >= 0) cmpbasev(instance)[slot] = base;
}

// Points the record's references into the market state at `market`.
void point_references(RSKPROGRECORD* record, double* market) {
    if (record->reference_offsets == nullptr || market == nullptr) return;
    auto** pointers = static_cast<char**>(record->reference_vector);
    for (int32_t k = 0; k < record->reference_slots; ++k)
        if (record->reference_offsets[k] >= 0)
            pointers[k] = reinterpret_cast<char*>(market) + record->reference_offsets[k];
}

// Whether the record is marked while its program runs.
bool shares_program(const RSKCON* con, const RSKPROGRECORD* record) {
    return con->run_compile != nullptr && con->run_compile->per_block_programs && record != nullptr;
}

// Runs the instance as bound, as the running one of this thread: 0, or 2 when the run failed.
// Inline in each caller: the pricing loop runs it for every state.
[[gnu::always_inline]] inline int run_instance(RSKPROGRECORD* record, bool shared, cmp_instance* instance,
                                               int state) {
    if (shared) record->shared_run = 1;
    cmp_instance* outer = running_instance;   // a built-in may run a program within a program
    running_instance = instance;
    const int rc = cmpfrun(instance, static_cast<double>(state));
    running_instance = outer;
    if (shared) record->shared_run = 0;
    return rc == CMP_RUN_OK || rc == CMP_RUN_ITERATION_ENDED ? 0 : 2;
}

[[gnu::always_inline]] inline int run_bound(RSKCON* con, RSKPROGRECORD* record, cmp_instance* instance, int state) {
    return run_instance(record, shares_program(con, record), instance, state);
}

// Position of entry in the active list, or -1.
int active_position(const int32_t* active, int count, int32_t entry) {
    for (int k = 0; k < count; ++k)
        if (active[k] == entry) return k;
    return -1;
}

}  // namespace

cmp_instance* rsk_running_instance() { return running_instance; }

namespace {

// Binds the instance rskrcmp runs `record` on (null: block 0 of the run) to the record's or the
// run's vectors: the instance, or null when there is no program to bind.
cmp_instance* bind_program(RSKCON* con, RSKPROGRECORD*& record) {
    RSKCMPCON* h = generated_handle(con);
    if (h == nullptr) return nullptr;
    RSKRUNCOMPILE* run = con->run_compile;
    if (record == nullptr && run != nullptr && run->programs != nullptr) record = &run->programs[0];
    // The instance is the caller's: pricing threads each run their own, nothing is switched
    // process-wide.
    cmp_instance* instance = record != nullptr && record->instance != nullptr
                                 ? record->instance
                                 : cmpinsb(h->compilation.program, record != nullptr ? record->block : 0);
    if (instance == nullptr) return nullptr;
    double* values = record != nullptr && record->value_vector ? record->value_vector
                                                               : (run != nullptr ? run->value_vector : nullptr);
    double* market = record != nullptr && record->market_vector ? record->market_vector
                                                                : (run != nullptr ? run->market_vector : nullptr);
    bind(instance, h->value_base_slot, values);
    rsk_bind_value_arrays(run, instance, values);
    bind(instance, h->market_base_slot, market);
    rsk_fill_factor_arrays(run, instance, market);
    if (record != nullptr) {
        // A reference into the market state follows the vector this call runs on.
        point_references(record, market);
        bind(instance, h->reference_base_slot, record->reference_vector);
    }
    if ((record == nullptr || record->reference_vector == nullptr) && run != nullptr)
        bind(instance, h->reference_base_slot, run->reference_vector);
    double* row = record != nullptr && record->row_vector != nullptr ? record->row_vector
                                                                     : (run != nullptr ? run->row_default : nullptr);
    if (row != nullptr) {
        bind(instance, h->row_base_slot, row);
        rsk_bind_row_arrays(run, instance, row);
    }
    return instance;
}

}  // namespace

int rskrcmp(RSKCON* con, RSKPROGRECORD* record, int state) {
    cmp_instance* instance = bind_program(con, record);
    if (instance == nullptr) return 2;
    return run_bound(con, record, instance, state);
}

int rskbcmp(RSKCON* con) {
    RSKPROGRECORD* record = nullptr;
    return bind_program(con, record) != nullptr ? 0 : 2;
}

int rskrcmp_again(RSKCON* con, RSKPROGRECORD* record, int state) {
    if (record == nullptr || record->instance == nullptr || generated_handle(con) == nullptr)
        return rskrcmp(con, record, state);
    // The market vector bound last may hold another state now: the array factors follow it.
    if (const RSKRUNCOMPILE* run = con->run_compile)
        rsk_fill_factor_arrays(run, record->instance,
                               record->market_vector != nullptr ? record->market_vector : run->market_vector);
    return run_bound(con, record, record->instance, state);
}

int rskrcmp_bind(RSKCON* con, RSKPROGRECORD* record, int state, RSKSTATEMOVE* move) {
    *move = RSKSTATEMOVE{nullptr, nullptr, -1, -1, 0, 0, 0, 0};
    const int rc = rskrcmp(con, record, state);
    RSKCMPCON* h = generated_handle(con);
    if (h == nullptr || record == nullptr || record->instance == nullptr || record->market_vector == nullptr ||
        record->row_vector == nullptr)
        return rc;
    const RSKRUNCOMPILE* run = con->run_compile;
    move->instance = record->instance;
    move->bases = cmpbasev(record->instance);
    move->market_slot = h->market_base_slot;
    move->row_slot = h->row_base_slot;
    move->references = record->reference_offsets != nullptr && record->reference_slots > 0;
    move->factor_arrays = run != nullptr && run->factor_array_count > 0;
    move->shared = shares_program(con, record);
    move->row_arrays = run != nullptr && run->row_array_count > 0;
    return rc;
}

int rskrcmp_step(RSKCON* con, const RSKSTATEMOVE* move, RSKPROGRECORD* record, int state) {
    if (move->instance == nullptr) return rskrcmp(con, record, state);
    if (move->market_slot >= 0) move->bases[move->market_slot] = record->market_vector;
    if (move->row_slot >= 0) move->bases[move->row_slot] = record->row_vector;
    if (move->row_arrays) rsk_bind_row_arrays(con->run_compile, move->instance, record->row_vector);
    if (move->references) point_references(record, record->market_vector);
    if (move->factor_arrays) rsk_fill_factor_arrays(con->run_compile, move->instance, record->market_vector);
    return run_instance(record, move->shared != 0, move->instance, state);
}

namespace {

// Whether the action has a run-list entry for the block in the generated program h.
bool entered(const RSKCMPCON* h, const RSKACTION* action, int block) {
    if (action == nullptr || block < 0 || block >= kRskBlockTypes) return false;
    const int sequence = action->sequence[block];
    return sequence > 0 && sequence <= h->action_count && h->actions[sequence - 1] == action;
}

}  // namespace

bool rskmact_entered(RSKCON* con, const RSKACTION* action, int block) {
    const RSKCMPCON* h = generated_handle(con);
    return h != nullptr && entered(h, action, block);
}

bool rskmact_runs_nothing(RSKCON* con, const RSKACTION* action, int block) {
    const RSKCMPCON* h = generated_handle(con);
    return h != nullptr && !entered(h, action, block);
}

int rskrcmp_loop_begin(const RSKSTATEMOVE* move, cmp_instance** outer) {
    if (move->instance == nullptr || move->references || move->factor_arrays || move->row_arrays || move->shared)
        return 0;
    *outer = running_instance;
    running_instance = move->instance;
    return 1;
}

void rskrcmp_loop_end(cmp_instance* outer) { running_instance = outer; }

int rskrcmp_rows_begin(const RSKSTATEMOVE* move, RSKPROGRECORD* record, cmp_instance** outer) {
    if (move->instance == nullptr || move->factor_arrays || move->row_arrays) return 0;
    if (move->shared) record->shared_run = 1;
    *outer = running_instance;
    running_instance = move->instance;
    return 1;
}

void rskrcmp_rows_end(RSKPROGRECORD* record, cmp_instance* outer) {
    record->shared_run = 0;
    running_instance = outer;
}

void rskrcmp_rows_follow(const RSKSTATEMOVE* move, const RSKPROGRECORD* record, cmp_state_loop* loop) {
    loop->follow_cells = nullptr;
    loop->follow_offsets = nullptr;
    loop->follow_count = 0;
    if (!move->references || record->reference_vector == nullptr) return;
    loop->follow_cells = static_cast<void**>(record->reference_vector);
    loop->follow_offsets = record->reference_offsets;
    loop->follow_count = record->reference_slots;
}

void rskrcmp_follow_market(RSKPROGRECORD* record) {
    point_references(record, record->market_vector);
}

void rskmact(RSKCON* con, RSKACTION* action, int block, int on, int e) {
    RSKCMPCON* h = generated_handle(con);
    if (h == nullptr || e < 0 || e >= h->execution_blocks) return;
    cmp_instance* instance = cmpinsb(h->compilation.program, e);
    const int32_t* full = h->full_run_lists + e * h->action_count;
    int32_t* active = h->active_run_lists + e * h->active_stride;
    int32_t& count = h->active_counts[e * h->active_stride];
    if (action == nullptr) {
        for (int k = 0; k < count; ++k) cmpmact(instance, active[k], 0);
        count = 0;
        if (on) {
            for (int i = 0; i < h->action_count; ++i) {
                active[i] = full[i];
                cmpmact(instance, full[i], 1);
            }
            count = h->action_count;
        }
        return;
    }
    // An action never entered for this block in this compile changes nothing.
    if (!entered(h, action, block)) return;
    int32_t entry = full[action->sequence[block] - 1];
    int at = active_position(active, count, entry);
    if (on) {
        if (at >= 0) return;   // on already: it runs once
        active[count++] = entry;
        cmpmact(instance, entry, 1);
    } else {
        if (at < 0) return;    // off already
        std::memmove(active + at, active + at + 1, sizeof(int32_t) * static_cast<size_t>(count - at - 1));
        active[--count] = 0;
        cmpmact(instance, entry, 0);
    }
}

void rskrcmp_state(RSKCON* con, char phase) {
    RSKCMPCON* h = con != nullptr ? con->compile_handle : nullptr;
    if (h != nullptr && h->extension != nullptr) h->extension->phase = phase;
}
