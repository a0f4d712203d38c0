// The evaluation of a position's cash flows in one market state (times to payment, yield, present
// values, conversion into the reporting currency, gap buckets, duration and convexity) and the
// rows of the cash-flow result data set, kept per pricing block and written in state order.
#pragma once
#include <cstddef>
#include <cstdint>
#include "engine/tables/cashflow_evaluation_records.h"

// The evaluation of one position in one state, with the block's work section. 0, or 1 after the
// counted failure of a missing or negative count.
int process_cashflow(RSKCFSETTINGS* settings, RSKCFWORK* work, const RSKCFCALL* call, RSKCFFLOWS* flows);
// Converts each leg's amounts in place by the rate of its date: the curve's rate for a date after
// the state date, else the state's single rate. Each leg's count is stored in `numbers`.
int process_cf_legs(RSKCFLEG* legs, int32_t leg_count, int32_t* numbers, double state_date, double rate,
                    const RSKCFCURVE* fx_curve);
// Keeps the rows of evaluated flows (R = the larger of the flow count and the largest leg count).
// Legs are read from `legs` with `leg_counts`, or from the base record when `legs_from_base`.
int output_cashflow(const RSKCFSETTINGS* settings, double yield, int32_t count, const double* dates,
                    const double* amounts, const double* present_values, const double* repricing,
                    const double* second, const double* converted, const double* converted_second,
                    const double* pass_through, double rate, int32_t state_index, double state_date,
                    const RSKCFLEG* legs, int32_t leg_count, int legs_from_base, double quantity, RSKCFROWS* rows);
// Keeps the rows of the base record for a state that reuses the base value.
int output_baseCF(const RSKCFSETTINGS* settings, int32_t state_index, double state_date, RSKCFROWS* rows);

// The base record for `flows` flows and `legs` legs from the general pool (598/2797, "Out of memory",
// on failure).
RSKCFBASE* rskcf_base_alloc(RSKCON* con, int32_t flows, int32_t legs);
void rskcf_base_free(RSKCFBASE* base);  // gives a base record back to the general pool
// Writes the kept rows through the result writer in the order they were kept and empties the list.
int rskcf_write_rows(RSKCON* con, RSKCFROWS* rows, RSKRESDS* resds);
// The same rows written and kept: the base state's rows go to INSTCFS before CASHFLOW.
int rskcf_put_rows(RSKCON* con, const RSKCFROWS* rows, RSKRESDS* resds);
// Gives the rows' memory back.
void rskcf_rows_free(RSKCFROWS* rows);
// The cash-flow year fraction of a date: (date - state date) / 365.25.
double rskcf_years(double date, double state_date);
// A name "_cashflow_.<leg>.<part>" (any case) declared for the compile: the count as a number
// and the other parts as vectors of the cash-flow object's dimension, on each instance's own
// storage; in a run (list_in_run) the leg joins the run's leg list once. 1 when the name is a
// leg's (declared, or refused with its message), 0 for any other name. The compile that makes a
// method's stored form declares the names only: its session ends before any run reads a leg.
int rskcf_declare_leg(RSKCON* con, cmp_session* session, const char* name, int length, bool list_in_run = true);
// The length of a leg's vectors: the declared dimension of the cash-flow object.
int rskcf_leg_dimension(const RSKCON* con);
// The legs of the run as one instance holds them after its pricing: count, dates, amounts and
// notes read in place (at most kRskCfLegsMost). The number of legs.
int32_t rskcf_instance_legs(RSKCON* con, cmp_instance* instance, RSKCFLEG* legs);
// After a state's evaluation: every leg's count 0 and its vectors missing again, so a state
// never sees (or converts again) another state's legs.
void rskcf_clear_legs(RSKCON* con, cmp_instance* instance);
// Gives the run's leg list back.
void rskcf_release_legs(RSKCON* con);

// ---- the run's side ----

// Completes the run's settings once the "_cashflow_ buffer" exists: the cut points and intervals
// of the time buckets, each block's rows and the base record. 0, or 1 after 598/2797 ("Out of memory").
int rskcf_prepare(RSKCON* con);
// Gives back what rskcf_prepare and the blocks' rows took from the general pool.
void rskcf_release(RSKCON* con);
// The work section of an execution block (the base state is priced with block 0's), or null.
RSKCFWORK* rskcf_section(RSKCON* con, int block);
// A new position: no block keeps an exchange-rate curve registered by the previous one.
void rskcf_position_start(RSKCON* con);
// After base pricing: evaluates the base state into row 0 when the run asks for cash flows and
// the position has flows, and writes its rows. The result is the evaluation's.
int rskcf_price_base(RSKCON* con);
// After a state is priced on `block`: evaluates it into the block's current row (the cash-flow
// outputs become the sums, or 0.0 and factor 1.0 without an evaluation) and keeps its rows.
void rskcf_price_state(RSKCON* con, RSKTHREADCTL* block);
// Whether rskcf_price_state has anything to do in this run (the same for all its states): the
// pricing loop asks once and passes the call over otherwise.
bool rskcf_state_work(const RSKRUNBLOCK* run);
// Whether the states' cash flows are kept block by block (evaluated or written as base flows of
// reused states): the blocks must then price the states of their own ranges, in order.
bool rskcf_by_block(const RSKRUNBLOCK* run);
// A state of `block` that reuses the base value keeps the base record's rows for itself.
void rskcf_reuse_state(RSKCON* con, RSKTHREADCTL* block);
// After the wait: writes the kept rows of the first `blocks` blocks, in block (state) order.
int rskcf_write_blocks(RSKCON* con, int32_t blocks);
