// The thread control vector of a run: one master block for the base state, then one block per
// pricing thread, each with its share of states and its views into the run's per-state vectors.
#pragma once
#include <cstdint>

struct cmp_instance;
struct RSKPROGRECORD;

// One block. Sizes are the natural ones of this build; the master block is the first. Each
// block starts on its own 128-byte boundary (the thread control vector is allocated so), because
// its thread writes the current pointers for every state: blocks that shared a cache line would
// make the threads wait on each other.
struct alignas(128) RSKTHREADCTL {
    int32_t thread_index;            // 0 .. n-1; the master block -1 (0 while the base is priced)
    uint8_t running;                 // 1 while the block's loop runs; its result
    uint8_t failed;                  // post-processing of the block failed
    // What the calling thread reads of a block after the wait lies in this first line, with
    // running and failed: one transfer per block, not three.
    int32_t reused_now;              // states not priced in the last call (0: no reused pass)
    int32_t priced_now;              // states priced in the last call
    int32_t lines_lost;              // lines dropped because the buffer could not grow
    // Lines kept for the calling thread, which writes them after the wait in state order: PUT
    // lines and run errors of the program, and the states that failed (598/3404 "Pricing failed in a
    // market state" and the actions).
    size_t lines_length;
    uint8_t* lines;
    size_t lines_capacity;
    cmp_instance* program;           // the block's program instance
    int32_t state_count;             // states of the block (1 in the master block)
    int32_t first_state;
    int32_t current_state;
    uint8_t* state_start;            // market-state buffer: first state, current, bytes per state
    uint8_t* state_current;
    int32_t state_stride;
    double* row_start;               // pricing results rows: first, current, doubles per row
    double* row_current;
    int32_t row_length;
    int32_t* decision_start;         // decision vector, stride 1
    int32_t* decision_current;
    int32_t decision_stride;
    uint8_t* status_start;           // status bytes, stride 1
    uint8_t* status_current;
    int32_t status_stride;
    void* extra_start;               // master block only: the delta-gamma buffer
    void* extra_current;
    int32_t extra_stride;
    int64_t priced;                  // states priced, cumulative over the run
    int64_t reused;                  // states not priced, cumulative
    double seconds;                  // wall seconds in the block, cumulative
    // ---- pricing (engine/run/pricing_*.cpp): what only this block writes ----
    double state_date;               // date of the block's current state, set for its cash flows
    uint8_t* full_vector;            // the block's own full market vector, when states are copied
    struct RSKPROGRECORD* record;    // the block's program record: instance and bound vectors
    uint8_t* own_record;             // the block's copy of the instrument record, when the pricing
                                     // assigns instrument variables (pricing_records.cpp)
    // While the block prices a position in flight (position_loop_ring.cpp): the numbers phase 1
    // and the base state left in the program's frame for that position, which its states start
    // from in place of the run's snapshot; null otherwise.
    const double* slot_saved;
    // When the blocks of a call share their states: the states this block still has to price,
    // next in the low and end in the high 32 bits, changed only by compare-and-swap. On a line of
    // its own: other threads read it when they look for states to take, and the block's thread
    // must not lose the line it writes for every state to them.
    alignas(128) uint64_t remaining;
    // The master block's alone (it prices no shared state): how many blocks of the call have
    // run out of states of their own, which makes the others take shorter runs.
    uint32_t blocks_out;
};
