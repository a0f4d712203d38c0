// The phases after the position loop: the roll-up of the cells with the post-pricing step, the
// finish of every cell with the post-valuation step, and the output of the cells' results.
#pragma once
#include <cstdint>
#include "engine/tables/control_structure.h"
#include "engine/tables/run_finish_records.h"

// The record a run without a cross-classification gathers its positions in.
uint8_t* rsk_portfolio_record(RSKRUNBLOCK* run);

// ---- roll-up (rskrun3) ----

// Rolls record `added` into `cell`: the leading statistics, then every result not failed by
// its kind. mode 0 adds, 1 turns value-weighted variables into returns, 2 rebuilds exposure-
// weighted sums; `again` 0 for the first contribution to the cell. The largest code.
int roll_up_analysis(RSKCON* con, void* cell, void* added, int mode, int again);
// Merges a cell of an earlier part's aggregation member into `cell` as roll_up_analysis does,
// and counts the positions without a value the part's cell holds (merged_unvalued).
int merge_part_cell(RSKCON* con, void* cell, void* added, int mode, int again);
// The value-weighted step of one record and of its results. The largest code.
int process_vw(RSKCON* con, void* record, int exposure_only);
// The post-pricing methods on one record (nothing without them). The largest code.
int postprice_run(RSKCON* con, void* record);
// The post-pricing tables of the run and of its results. 0 or 1.
int prepare_postprc(RSKCON* con);

// ---- finish (rskrun4) ----

// Finishes one cell: statistics in place, then every result not failed by its kind.
int complete_analysis(RSKCON* con, void* record);

// ---- output (rskrun5) ----

// Binds the class columns of the result data sets to the aggregation's key, once per run (the
// price data sets, defined before the position loop, are the first to need them). 0 or 1.
int rsk_bind_class_columns(RSKCON* con);
// Puts the current position's class values into the aggregation's key, which the class columns
// of its rows read.
void rsk_load_position_classes(RSKCON* con);
// Defines the run's result data sets in their order; stops at the run's abort flag. 0 or the
// largest code.
int open_analysis_output(RSKCON* con);
// Writes one cell's results into every open result data set. The largest code.
int output_results(RSKCON* con, void* record);
// Writes every result not failed of one cell into one result data set. The largest code.
int output_datafile(RSKCON* con, void* record, RSKRESDS* resds);
// Writes one result of one cell into one result data set by its kind.
int output_analysis(RSKCON* con, RSKANLPROC* result, void* record, RSKRESDS* resds);
// The marking passes of the multidimensional databases around each page of the output.
int mddb_mark1(RSKCON* con);
int mddb_mark2(RSKCON* con);
