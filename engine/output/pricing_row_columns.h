// The cash-flow outputs that the per-state evaluation writes into a run's pricing rows (duration
// and convexity sums, their modified pair, the cash-flow sum, the simple and cumulative bucket
// amounts): ALLPRICE_V carries them beside each state's value, so that a run reading the prices
// back (the combination of analysis parts) gets every position's flows into its cells.
#pragma once

#include <cstdint>

#include "engine/tables/run_block.h"
#include "engine/tables/variable_record.h"

// Calls `visit` once for each such variable the run keeps in its rows, in row order, with the
// number of doubles it takes (an array's dimension, else 1) and its offset in a row. A variable
// the run names twice is visited once.
void rskres_visit_cashflow_row_outputs(const RSKRUNBLOCK* run,
                                       void (*visit)(void* user, const RSKVARIABLE* variable, int32_t doubles,
                                                     int32_t row_offset),
                                       void* user);

// Calls `visit` once for each output a run reading its prices back takes from ALLPRICE_V beside
// each state's value, as the run that priced them kept it in its rows: the cash-flow outputs
// above, then every computed output variable the pricing methods assign (rskex_flag_pricing_outputs),
// each once, in the order the run lists them. A rerun or combination then writes each position's
// outputs as the run that priced it did, missing where that run's are missing.
void rskres_visit_read_back_row_outputs(const RSKRUNBLOCK* run,
                                        void (*visit)(void* user, const RSKVARIABLE* variable, int32_t doubles,
                                                      int32_t row_offset),
                                        void* user);

// The column name of element `element` (1-based) of an array output, "NAME_i" cut at 32
// characters as the result data sets name array columns; the plain name when `element` is 0.
// Returns the name's length.
int rskres_row_output_column_name(const RSKVARIABLE* variable, int32_t element, char name[33]);
