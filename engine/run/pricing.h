// Pricing of one position: in the base state (rskexpr), in every state of the run on the
// calling thread or the worker team (rskexec, rskex1), the price post-processing and valuation
// output, action groups run once, and the state numbering with re-pricing avoidance (rskex0).
#pragma once
#include <cstdint>
#include "engine/tables/control_structure.h"
#include "engine/tables/pricing_records.h"
#include "engine/tables/run_block.h"

// ---- Pricing (all return 0, 1 after a reported failure, or a larger code passed up) ----------
// Prices the current position in the base state on the calling thread (master block, row 0).
int rskexpr(RSKCON* con);
// Prices the current position in every state of the run: the blocks, each making the decisions
// of its states (rskex0_states) and pricing them, on the calling thread (threading off) or on the
// worker team, then the blocks' lines written in state
// order, the counters added up and the valuation output (rskex2).
int rskexec(RSKCON* con);
// The pricing loop over one block; its running byte is its result. Writes only its own block.
void rskex1(RSKCON* con, RSKTHREADCTL* block);
// The worker team's task: block `index` of the run of `context` (the control structure).
void qk_rskex1(void* context, int index);
// ---- Blocks that share their states (pricing_sharing.cpp) ----------------------------------
// Before a call of `running` of the `blocks` blocks in use: whether they share their states
// (only on threads, only when nothing of a state's pricing is kept block by block: cash flows, a
// counterparty's rows), and if so the remaining ranges of the running blocks set to cover every
// state (each block's own states when all run). Blocks past `running` are not run.
bool rskex_share_states(RSKCON* con, int32_t blocks, int32_t running);
// After the wait of a call that shared: the ranges set again for the next call (the stores
// drain while the calling thread does the rest of the position and the next one's base).
void rskex_ready_shares(RSKCON* con);
// The next run of states [*first, *end) of the block's own remaining range: false when empty.
// Runs are long while every block has states of its own, shorter once one has run out, whole
// lane groups of the compiled loop after the state that binds the instance when `binds` (the
// block's first run of the call), and a rest shorter than a group is taken along.
bool rskex_take_run(RSKRUNBLOCK* run, RSKTHREADCTL* block, bool binds, int32_t* first, int32_t* end);
// A block has run out of states of its own (once per call): the others take shorter runs.
void rskex_out_of_states(RSKRUNBLOCK* run);
// For a block whose remaining range is empty: the upper half of the largest range another block
// of the call still has becomes its own; false when no range is worth dividing.
bool rskex_take_share(RSKRUNBLOCK* run, RSKTHREADCTL* taker);
// Valuation output of all states after the blocks.
int rskex2(RSKCON* con);
// Post-processing of one block's rows; sets the block's failed byte when it fails.
int rsktdPP(RSKCON* con, RSKTHREADCTL* block);
// Post-processes `count` consecutive states: rows of `row_stride` doubles starting at values
// (second values and elements in the same rows), status bytes one per state, weights every
// `weight_stride` bytes when weight_present, raw values (null: none) in the rows' last column.
int process_prices(RSKCON* con, int32_t count, double* values, double* second_values, double* elements,
                   int32_t element_count, int32_t row_stride, int32_t state_offset, int weight_present,
                   const uint8_t* weights, int32_t weight_stride, uint8_t* status, double* raw_values);
// Writes the valuation observations of `count` consecutive states (first_state -1: the base).
int output_prices(RSKCON* con, int32_t count, const double* values, const double* second_values,
                  const double* raw_values, int32_t row_stride, int32_t first_state, int weight_present,
                  const uint8_t* weights, int32_t weight_stride, const uint8_t* status, RSKRESDS* dataset);
// Fills one valuation observation and writes it (when the data set is open).
int output_obs(RSKCON* con, RSKRESDS* dataset, int32_t state, double unit_value, double value, double quantity,
               double raw_value, double weight);

// ---- Action groups run once ------------------------------------------------------------------
// The type's actions of a phase (1 before, 3 after a position): always 0 unless aborted.
int rskexab(RSKCON* con, RSKINSTTYPE* type, int phase);
// One action list with phase 2.
int rskexac(RSKCON* con, RSKACTION* list);
// rskexab for every instrument type of the run in use with actions; the largest code.
int rskexaz(RSKCON* con, int phase);
// The environment-level method lists, the flagged type actions, the second list chain (project
// methods): the program's own result.
int rskexay(RSKCON* con, int phase);  // the post-valuation and post-pricing methods, once
// The flagged type actions of every type, compiled into the run-once record and run for `phase`.
int rskexax(RSKCON* con, int phase);  // the flagged pricing actions of the types, once
int rskexaw(RSKCON* con, int phase);  // the project methods, once

// ---- State numbering and re-pricing avoidance ------------------------------------------------
// Fills the decision vector for the current position: 0, or 1 when the run is aborted.
int rskex0(RSKCON* con);
// The decisions of `count` states from `first` (within the run's states): each pricing block
// makes those of its own states, in its thread, before it prices them.
void rskex0_states(RSKCON* con, int32_t first, int32_t count);
// The same for the states of `block`, found through the block's own fields.
void rskex0_block(RSKCON* con, RSKTHREADCTL* block);
// The same for `count` states from `first`, found through `block`'s views moved on from its own
// first state (the views of every block of a call that shares its states are in line).
void rskex0_range(RSKCON* con, RSKTHREADCTL* block, int32_t first, int32_t count);
// Points the pricing's needed-factor mask at the position's: its type's (built on first use in
// the run) with the bits of what its value reads that no method names (rsktrax notes them): 0, or
// 1 (no memory; the run is aborted).
int rskex_needed_mask(RSKCON* con, const struct RSKINSTTYPE* type);
// Points the pricing at the decisions of every state for the position's needed-factor mask
// (type_decisions), made the first time a position with that mask is priced in the run; null where
// they are not the mask's alone (a counterparty's rows, too many states to keep): 0, or 1 (no
// memory; the run is aborted).
int rskex_type_decisions(RSKCON* con, const struct RSKINSTTYPE* type);
// Marks the market variables that the pricing methods of the run's used types read as pricing
// arguments (and used for price), so that they get change bits and lie in every buffered state.
// The flags are the run's own: the next run starts without them. Answers how many it marked.
int rskex_flag_pricing_arguments(RSKCON* con);
// Marks the computed output variables that the pricing methods of the run's used types assign
// as pricing arguments, so that the pricing results row gives each its place (a method writes
// the row of the state it prices), and gives each a value cell that the result data sets read
// (rskex_load_row_outputs). 0, or 1 out of memory.
int rskex_flag_pricing_outputs(RSKCON* con);
// Loads the value cell of each such variable from a row of the pricing results, before a result
// row of that state is written: the row's value when the current position's type assigns the
// variable, else missing (the row then holds what another type's position left).
void rskex_load_row_outputs(RSKCON* con, const double* row);
// The same for a row of a position of type `type`, which need not be the current position's (the
// mitigation pass writes each pair's rows after the loop).
void rskex_load_type_row_outputs(RSKCON* con, const RSKINSTTYPE* type, const double* row);
// Sets those variables' places to missing in `rows` rows from `first_row`, before a position is
// priced there: an element its methods leave unassigned is missing, never another position's.
void rskex_clear_row_outputs(RSKCON* con, double* first_row, int32_t rows);
// The result owning a state: the first with first + count > state; null past the last.
RSKANLPROC* get_res_from_num(RSKCON* con, int32_t state);
// Case, draw and horizon of a state of a simulation result (-1 when undefined).
int32_t get_case_from_num(const RSKANLPROC* result, int32_t state);
int32_t get_draw_from_num(const RSKANLPROC* result, int32_t simulation_case, int32_t state);
int32_t get_hor_from_num(const RSKANLPROC* result, int32_t simulation_case, int32_t draw, int32_t state);
// Rows of the unconditional (case 0) and representative (draw 0) states of the same horizon;
// 0 (the base row) for a negative argument.
int32_t get_uncondstate_from_num(const RSKANLPROC* result, int32_t horizon, int32_t draw);
int32_t get_condstate_from_num(const RSKANLPROC* result, int32_t simulation_case, int32_t horizon);
// The case's unconditional and representative change masks (null when the result has none).
const uint8_t* get_uncondmask_from_res(RSKCON* con, const RSKANLPROC* result, int32_t simulation_case);
const uint8_t* get_repmask_from_res(RSKCON* con, const RSKANLPROC* result, int32_t simulation_case);
// A state in the run's market-state buffer, reached through block 0's view (the blocks take
// consecutive ranges of the one buffer from state 0); null without one.
uint8_t* rskex_state(RSKRUNBLOCK* run, int32_t state);
// Whether an analysis kind orders its states as a simulation (6, 7, 8, 9, 15).
bool rsk_simulation_kind(uint32_t kind);  // whether an analysis kind is a simulation (6 to 9, 15)
int rskex_postprocess(RSKCON* con, int32_t count, double* values, double* second_values, double* elements,
                      int32_t element_count, int32_t row_stride, int32_t state_offset, int weight_present,
                      const uint8_t* weights, int32_t weight_stride, uint8_t* status, double* raw_values, int pass);
// The post-processing of one pricing block's rows (rskex_postprocess).
int rskex_block_postprocess(RSKCON* con, RSKTHREADCTL* block, int pass);
void rskex_columns(const RSKRUNBLOCK* run, double* row, RSKROWCOLUMNS* out);  // the columns of that row
void rskex_keep_line(RSKCON* con, RSKTHREADCTL* block, int kind, const char* text, int length);
void rskex_error_line(void* user, const char* line, int length);  // the error hook's sink: keeps the line as a text
// While the compiled loop over states runs several states in one call, this thread's kept lines
// take their state from the instance's state number (the loop numbers state k as k + 1); null
// ends that, and lines take the block's current state again.
void rskex_lines_follow(const cmp_instance* instance);
// Sends the PUT lines of the block's instance and the run errors of this thread to the block.
void rskex_capture(RSKCON* con, RSKTHREADCTL* block, RSKLINESINK* sink);
void rskex_release(RSKTHREADCTL* block);  // ends the capture of rskex_capture
// Writes and empties the lines of the first `blocks` blocks (calling thread) in the order of the
// states they came from: texts as they are, each failed state as 598/3404 and the action print
// while the run's failure count is below the cap.
void rskex_write_block_lines(RSKCON* con, int32_t blocks);
// The same for the lines of one block, which priced every state of its position (in flight).
void rskex_write_lines_of(RSKCON* con, RSKTHREADCTL* block);

// ---- Set-up ---------------------------------------------------------------------------------
// Allocates the decision vector and status bytes for the run's states, gives each block its
// program record and line buffer, and checks that the states hold what the pricing actions
// read (else each block prices on a full vector of its own). 0, or 1 after 598/2797 ("Out of memory").
// Call it once the thread control vector is allocated and before the pricing program is
// generated (it sets the number of execution blocks). A run that asks for cash flows fails here
// until the cash-flow built-ins exist.
int rskex_alloc(RSKCON* con);
// The program records alone, one per block and the snapshot's (once per run; rskex_alloc makes
// them too): 0, or 1 with the run aborted when out of memory. The counterparty run makes them
// before the pricing does, so that it can run its methods on the buffered states.
int rskex_alloc_records(RSKCON* con);
// Binds the blocks to their program instances after generation (once per run; the pricing
// entries call it).
int rskex_bind(RSKCON* con);
// True when every market variable the run's program reads lies in the buffered part of a state,
// so that the program can run on a state where it lies in the state buffer, without a copy.
bool states_hold_what_pricing_reads(RSKCON* con);

void rskex_restore_plan(RSKCON* con, const RSKTHREADCTL* block, RSKRESTORE* out);
// After base pricing: block 0's instance data (locals and the matrices it owns, never bindings
// or run lists) copied into the snapshot instance; 0, or 1 (run aborted) without memory.
int rskex_spread(RSKCON* con);
// At the start of a block, in its thread: the snapshot's data into the block's instance; without
// memory the block keeps the error line and is marked failed (the run is aborted after the wait).
void rskex_take_snapshot(RSKCON* con, RSKTHREADCTL* block);
// Whether the type's pricing, or an action it needs, runs a method named only when it runs
// (CALLSUBR with a computed name): what that reads and assigns cannot be told (needed_masks.cpp).
bool rskex_runs_unknown(const RSKRUNCOMPILE& compile, const RSKACTION* price);
// When a pricing method of a type in use assigns an instrument variable: a copy of the
// instrument record for each pricing block (pricing_records.cpp), and which types need it
// decided. 0, or 1 without memory.
int rskex_own_records(RSKCON* con);
// Whether the type's pricing assigns instrument variables, as decided for the run: its states
// start from the block's copy of the record, so they run neither in lanes nor in flight.
bool rskex_type_assigns_record(const RSKRUNBLOCK* run, const RSKINSTTYPE* type);
// Before a state is priced: the block's copy of the instrument record taken afresh from the
// record as reading and phase 1 left it (nothing without a copy).
void rskex_fresh_record(RSKCON* con, RSKTHREADCTL* block);
// Around the base pricing of a position, when its type's pricing assigns instrument variables: the
// record as reading and phase 1 left it is kept (0, or 1 without memory), and put back after.
int rskex_keep_record(RSKCON* con);
void rskex_back_record(RSKCON* con);  // puts the kept record back
// Blocks that take states: max(1, min(thread count, state count)).
int32_t rskex_blocks_in_use(const RSKRUNBLOCK* run);
// ---- How many blocks a position is worth (pricing_granularity.cpp) -------------------------
// Of the `blocks` in use, how many price the current position: all of them until its type's
// cost per state is known, then as many as its states' work is worth, and the team only while
// it is measured faster than block 0 alone on the calling thread (1: no call of the team).
int32_t rskex_blocks_for_work(const RSKRUNBLOCK* run, int32_t blocks);
// Whether the current position's states are worth leaving the ring of positions in flight for a
// call of the whole team (a few milliseconds of work), as measured for its type; a position in
// flight is priced by one block.
bool rskex_split_states(const RSKRUNBLOCK* run);
// Whether the current position's states are worth handing to the ring (a few microseconds of work
// as measured for its type, or its type not measured yet) rather than pricing on the calling thread.
bool rskex_worth_hand_out(RSKRUNBLOCK* run);
// A steady clock's seconds, for the measures above.
double rskex_seconds_now();
// After a call of `running` blocks that took `call_seconds`: the type's costs updated, with
// block 0's seconds and states of the call (it runs on the calling thread).
void rskex_measure_work(RSKRUNBLOCK* run, int32_t running, double call_seconds, double block_seconds,
                        int64_t block_states);
// Once per run, when the blocks are bound: QOR_PRICING_BLOCKS=all makes every call run every
// block in use (the tests run threaded programs so too).
void rskex_read_block_choice(RSKRUNBLOCK* run);
