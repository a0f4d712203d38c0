// The project run: the run parameters a RUNPROJECT statement or the component hands the driver,
// the instrument-file entries of a run, and the routines of the driver and its preparation steps.
#pragma once
#include <cstddef>
#include <cstdint>
#include "engine/files/instrument_file.h"
#include "engine/tables/catalog_records.h"
#include "engine/tables/control_structure.h"
#include "engine/tables/project_run_records.h"

// ---- the driver (entry-table slot 223) ----

// Runs one project: `project` is the catalog object of the project (fetched by the caller). The
// optional arguments may be null (currency: 3 characters; names: name records; library: 8
// blank-padded characters). 0 success, 1 a reported failure, 100 the results file could not be
// read, -1 no position priced; the run storage is freed whatever happened.
int rskrun(RSKCON* con, RSKCATOBJ* project, double valuation_date, const char* currency,
           const RSKNAMEREC* output_name, const RSKNAMEREC* output_path, RSKOPTREC* options,
           RSKNAMELIST* market_data, const int32_t* reports, const RSKNAMEREC* run_name, RSKRUNPARMS* parms,
           const char* output_library);

// The option block a run takes: `given` when not null, else the project's own with the
// environment's settings (libraries, saving, search, reuse, threads, progress notes) laid over it.
RSKOPTREC* rskrun_option_block(RSKCON* con, RSKPROJECT* project, RSKOPTREC* given);

// Fills `parms` with the defaults of a complete run of the project's own instrument file.
void rskrun_default_parms(RSKRUNPARMS* parms);

// ---- run preparation and market states ----

// One processing record per analysis of the project, chained in project order. 0 or the largest
// failure code.
int rskruna(RSKCON* con, RSKPROJECT* project);
// Builds every analysis's result structures and sizes the run's result storage: 0, 1, or the
// code of the results file reader.
int rskrun0(RSKCON* con, RSKPROJECT* project);
// Prices the base case and produces the market states of every analysis: 1 when a step failed.
int rskrun1(RSKCON* con, RSKPROJECT* project);
// Divides the states to price among the thread blocks (the master block prices the base case).
int assign_threads(RSKCON* con);

// Internal steps of the preparation, each 0 or 1.
int build_result(RSKCON* con, RSKANLPROC* record);
int generate_states(RSKCON* con, RSKANLPROC* record);
int read_states(RSKCON* con, RSKANLPROC* record);
int find_analysis_output(RSKCON* con, RSKANALYSIS* analysis);
int flag_zozu_factors(RSKCON* con, RSKANLPROC* record, int bit);
int allocate_results_cell(RSKCON* con);
int allocate_pricing(RSKCON* con);
int allocate_buffer(RSKCON* con);
int define_outvar0(RSKCON* con);
int getbaseOutVInfo(RSKCON* con, RSKVARIABLE* variable, int32_t name_length, const char* name, int32_t offset);

// ---- position loop, roll-up, finish and output (engine/run/, position loop and phases) ----

// Prices one instrument file: 0, the largest code of the positions' steps, 1 on a fatal step,
// or -1 when no position was valued.
int rskrun2(RSKCON* con, RSKPORTENTRY* entry);
// Roll-up with the post-pricing methods, finish with the post-valuation methods, output.
int rskrun3(RSKCON* con);  // roll-up of the cells, with the post-pricing methods
int rskrun4(RSKCON* con);  // finish of the cells, with the post-valuation methods
int rskrun5(RSKCON* con);  // output of the analyses' result data sets

// ---- driver steps ----

// The project's cash-flow settings and time buckets into the run block. 0 or 1.
int get_cf_setting(RSKCON* con, RSKPROJECT* project);
// The "_cashflow_ buffer": one section per pricing block. 0 or 1.
int prepare_cashflow(RSKCON* con);
// The cash-flow leg vectors. 0 or 1.
int prepare_cf_legs(RSKCON* con);
// Defines, fetches and opens the run's output object into slot `slot` (1 states .. 4 main). 0 or 1.
int create_outobj(RSKCON* con, RSKPROJECT* project, const RSKNAMEREC* name, const RSKNAMEREC* path,
                  const char* library, int slot);
// Tells the pricing and the results and aggregation utility members the run's analyses, parts, output library and
// states; called once the output object is open and again once the states are made.
void link_run_results(RSKCON* con);
// A run that opens no instrument file because it combines earlier parts takes what the parts'
// instrument files and market states supplied as input data, as the parts' runs did.
void flag_part_inputs(RSKCON* con);
// A run that combines aggregation parts flags the exchange rates of the book the parts priced
// (the entries' instrument file), as the parts' own runs did. 0, or 1 after a message when the
// book's information cannot be read.
int flag_part_book(RSKCON* con, const RSKRUNPARMS* parms, const RSKNAMEREC* project);
// Marks the spot-rate references of the run's exchange rates.
int flag_fx_spot(RSKCON* con);
// Prints the run summary to the output; `times` are the seven phase times in seconds.
int print_summary(RSKCON* con, const double* times);
