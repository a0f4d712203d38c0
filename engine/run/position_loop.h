// The position loop of a project run and the phases after it: the instrument cache key, the
// leading statistics every cell record starts with, progress notes, portfolio-part ranges, and
// the routines that deliver positions to the cells and roll, finish and write the cells.
#pragma once
#include <cstddef>
#include <cstdint>
#include "engine/tables/control_structure.h"
#include "engine/tables/position_loop_records.h"

// ---- Leading statistics ----

// Adds one position (value and exposure, either may be missing) to a cell's statistics.
void rsk_cell_add_position(RSKCELLHEAD* cell, double value, double exposure, int signed_exposure);
// What one position adds to the exposure of its cell in the base case.
struct RSKNETPOSITION {
    double exposure;                 // its share of the netted exposure (its exposure without netting)
    double before;                   // its exposure after mitigation, before netting
    double collateral;               // the collateral its mitigation applied (gross less adjusted)
};

// Adds one position to a cell's statistics with its exposure, exposure before netting and
// collateral: the exposure sums signed (shares of netted sets may be negative), the two others
// in the positive exposure sum and the subtracted exposure.
void rsk_cell_add_netted(RSKCELLHEAD* cell, double value, const RSKNETPOSITION& exposure);
// The current position's exposure in `cell`: after its mitigation and, with the project's
// netting on and a NettingSetID, its share of its netting set's netted exposure, in the base case
// (`out`) and in the second column of every state row (until rsk_net_restore). 0, or 1 out of memory.
int rsk_net_position(RSKCON* con, const void* cell, RSKNETPOSITION* out);
// Puts back the second column of the state rows that rsk_net_position changed.
void rsk_net_restore(RSKCON* con);
// Gives the run's netting sets back (at the end of a run).
void rsk_net_free(RSKCON* con);
// Rolls record `added` into `cell`: roll-up mode 0 (add), 1 (value-weighted returns) or 2
// (exposure-weighted sums), `again` 0 for the first contribution to the cell. The post-processed
// output variables sit at their offsets after both heads. Always 0.
int roll_up_head(RSKCON* con, RSKCELLHEAD* cell, const RSKCELLHEAD* added, int mode, int again);
// The head part of the finish of one cell: mean and standard deviation in place (divisor by the
// run's VARDEF), missing minimum and maximum without a valued position, a negative exposure sum
// floored at 0.
void rsk_cell_finish_head(RSKCON* con, RSKCELLHEAD* cell);
// The value-weighted step of one record: output variables divided by the record's value sum
// or exposure basis (exposure_only: only exposure-weighted ones). 0.
int process_vw_head(RSKCON* con, RSKCELLHEAD* record, int exposure_only);

// ---- Progress notes, ranges ----

// Seconds between time-driven notes after `notes` notes: 5, 30 from 10 notes, 60 from 50, 300
// from 100, 900 from 200.
double rsk_progress_interval(int32_t notes);
// Counts one position at clock reading `now`; 1 when a note is to be given now (then the note is
// counted, the count restarts, the reference time becomes `now` and every tenth note doubles the
// spacing), else 0. A note is due when the count reaches the spacing, or, unless generic, when
// more than the interval has passed since the reference; never once every position is valued.
int rsk_progress_due(RSKPROGRESS* progress, double now, int generic, double valued, double in_file);
// The positions of part p of n over N positions: first = trunc((p-1) N / n + 1), last =
// trunc(min(p N / n, N)); one part covers 1..N with the range off. 0, or 1 for a part number
// outside 1..n.
int rsk_part_range(int32_t part, int32_t parts, double positions, int64_t* first, int64_t* last, uint8_t* range_on);
// The analysis's state range relative to its first state: 0 and states - 1. 0, or 1 when the
// range lies outside the `generated` states of the run.
int get_range(RSKCON* con, const RSKANLPROC* result, int64_t generated, int64_t* first, int64_t* last);

// ---- Instrument cache ----

// 1 when the current position's instrument equals the cached key, else 0.
int same_instru(RSKCON* con);
// Stores the current position as the cache key (an allocation failure empties the key).
void cache_instru(RSKCON* con);

// ---- The position loop ----

// Prices the states of the current position (reuse 0), or delivers again the prices kept from
// the cached identical position, scaled to the current quantity (reuse 1). 0 or 1.
int price_states(RSKCON* con, int reuse);
// Hands the current valued position to its aggregation cell (or the run's single cell) and
// writes its instrument-values and ALLPRICE_P rows. 0, or the first failing code.
int run_analysis(RSKCON* con, RSKINSTTYPE* type, int32_t* class_reports);
// Writes the ALLPRICE_P row of the current position alone: a mitigant's, which no analysis sees,
// beside the ALLPRICE_V rows its pricing wrote, so that a run reading the prices back finds it.
int rsk_write_price_row(RSKCON* con, RSKINSTTYPE* type);
// A character class variable the position's type does not define is blanked, so that its rows go
// to the blank class rather than to the one an earlier position left; said once per type.
void rsk_blank_missing_classes(RSKCON* con, RSKINSTTYPE* type, int32_t* class_reports);
// Names the current position for the rows written about it (its number in the whole file and its
// type), before it is priced, so that its ALLPRICE_V and VALUES rows carry them.
void name_position(RSKCON* con, RSKINSTTYPE* type);
// Adds the current position to one cell: its statistics, the aggregated output variables, and
// the per-position phase of every enabled analysis. 0 or the largest phase code.
int perform_analysis(RSKCON* con, RSKINSTTYPE* type, void* cell);
// Adds the blocks' counters of states priced and values delivered to the run's totals.
int get_counts(RSKCON* con);
// Whether the entry's positions are one portfolio part of a book: priced by a run of one part
// of several, or read back from one of several parts' prices by the run that combines them.
bool rsk_one_part_of_book(const RSKRUNBLOCK* run, const RSKPORTENTRY* entry);
// The judgement of a book of which no position has a value: 598/2731 with the positions read
// from the entry's file, and -1 (the run ends there). A portfolio part is no book: a share in
// which no position has a value is judged with the others by the run that combines them.
int rsk_no_position_valued(RSKCON* con, const RSKPORTENTRY* entry, double read);
// Finds where the programs read the cash-flow system variables: 0, or 1 after 670/3561 (a cash-flow
// variable that has no place in the pricing programs).
int get_cf_sym(RSKCON* con);
// The positions of the run's portfolio part in the entry's file; the reader is set to skip the
// others. 0, or 1 for a part outside its count.
int reset_positions(RSKRUNBLOCK* run, RSKPORTENTRY* entry);
// Copies the current instrument's values from where the reader put them into the instrument
// record the programs read.
void rsk_expand_instrument(RSKCON* con, RSKINSTTYPE* type);

// ---- One position of the loop, in steps (the ring of positions in flight takes them apart) ----
// What reading the next position came to.
enum : int { RSKPOS_END = 0, RSKPOS_FAILED = 1, RSKPOS_PASSED = 2, RSKPOS_READY = 3 };
// Reads the next position of the entry's file into the instrument record: RSKPOS_READY with its
// type when it is to be priced; RSKPOS_PASSED when it was left out or is a zero position
// (counted); RSKPOS_FAILED when the file cannot be read further (run aborted); RSKPOS_END.
int rsk_read_position(RSKCON* con, RSKPORTENTRY* entry, RSKINSTTYPE** type);
// The position's phase 1 and base state, its counts, and whether its prices are the cached
// identical position's (*reuse): 0 when its states come next, -1 when it is done (prices read
// back), else the code the loop ends with.
int rsk_price_head(RSKCON* con, RSKPORTENTRY* entry, RSKINSTTYPE* type, int* reuse);
// The position's states, phase 3 and analyses (or its wait for mitigation): 0, or the code the
// loop ends with.
int rsk_price_rest(RSKCON* con, RSKINSTTYPE* type, int reuse);
// The progress note after a position, when one is due.
void rsk_position_note(RSKCON* con, RSKPORTENTRY* entry);

// ---- Positions in flight (position_loop_ring.cpp) ----
struct RSKPOSRING;
// The ring of the file's loop, or null when its positions are priced one after another (no
// worker team, or something of a position's pricing that lives once per run: counterparty,
// mitigation, cash flows, prices read back, written state rows, own instrument records,
// references keyed by instruments, derivatives, program data beyond numbers).
RSKPOSRING* rsk_ring_open(RSKCON* con);
// Runs the loop with positions in flight until the file ends (RSKPOS_END), the loop stops
// (RSKPOS_FAILED, *rc its code) or a position wants the whole team for its states (RSKPOS_READY:
// its head is priced, *type and *reuse are set, and every position before it is written).
int rsk_ring_run(RSKPOSRING* ring, RSKCON* con, RSKPORTENTRY* entry, RSKINSTTYPE** type, int* reuse, int* rc);
// Before the calling thread counts a failure of the position it is reading while others are in
// flight (a base state that failed): those are written first, so that the run's failures are
// counted in position order. 0, or 1 when one of them stopped the loop.
int rsk_ring_settle(RSKCON* con);
// Frees the ring (null: nothing) and gives the blocks back their views of the run's vectors.
void rsk_ring_close(RSKPOSRING* ring, RSKCON* con);

// ---- Counterparty and mitigation around the loop ----

// Counterparty processing of the file: the counterparty methods for the entry. 0 or 1.
int start_cpty_stuff(RSKCON* con, RSKPORTENTRY* entry);
// The current position's counterparty. 0 or 1.
int read_class_cpty(RSKCON* con, RSKINSTTYPE* type);
// Ends the counterparty processing of the file.
void cleanup_cpty_stuff(RSKCON* con);
