// Result data sets of a run: the kinds, the descriptor RSKRESDS, the column switches, the current
// row record and the row context, the row-writer interface, and the routines that open, fill and write them.
#pragma once
#include <cstddef>
#include <cstdint>
#include "common/containers/value_set.h"
#include "engine/tables/control_structure.h"
#include "engine/tables/result_datasets_records.h"

struct RSKOPTREC;

// ---- Kinds and opening (rskputd) ----

// Defines and opens the result data set of a kind for the current run. *out (may be null) is the
// descriptor on success, null for a view kind. 0, 1 for an unknown kind, else the failing code.
int rskputd(RSKCON* con, RSKRESDS** out, RSKOUTOBJ* object, int kind);
// Adds a file entry (kind 0 data set, 1 database) for the descriptor to the object's list. 0 | 1.
int add_output_file(RSKCON* con, RSKOUTOBJ* object, RSKRESDS* resds, int kind);
// The member name of a kind for the run's parts and counters into text (at least 33 bytes,
// NUL-terminated); 0, or 1 when the kind is unknown.
int rskres_member_name(const RSKRUNRESULTS* results, int kind, char* text, int size);
// The label message number of a kind, 0 when the kind is unknown.
int rskres_label_number(int kind);
// Submits the SQL views SIMREPS and OPTRESLT. 0.
int create_sim_reps(RSKCON* con, RSKOUTOBJ* object);
int create_opt_result(RSKCON* con, RSKOUTOBJ* object);

// ---- Columns ----

int define_variables(RSKCON* con, RSKRESDS* resds, const RSKVARSWITCH* sw);
int add_variable(RSKCON* con, RSKRESDS* resds, int role, const char* name, int name_length,
                 int type, const char* label, int label_length_or_number, void* slot, int length,
                 value_set* levels, const char* format, int format_length, int width,
                 int decimals);
int putd(RSKRESDS* resds, const char* name, int name_length, int type, const char* label,
         int label_length, void* slot, int length, const char* format, int format_length,
         int width, int decimals);
// Overrides a column's format from the FORMATS option; 1 when it did.
int get_format(RSKCON* con, const char* name, int name_length, char* format, int* format_length,
               int* width, int* decimals);
// The column name of percentile p ("P_005" .. "P_995") into name (at least 8 bytes). Its length.
int percentile_name(double p, char* name);

// ---- Levels and the row writer ----

int get_levels(RSKCON* con, RSKRESDS* resds, const RSKVARSWITCH* sw);
int init_levels(RSKCON* con, RSKRESDS* resds, const RSKVARSWITCH* sw);
// `area`: the analysis's area of a results cell (at its cell offset), as the writing pass gives it.
int process_analysis(RSKCON* con, RSKRESDS* resds, RSKANLPROC* analysis, void* area);
int process_simulation(RSKCON* con, RSKRESDS* resds, RSKANLPROC* analysis, void* area);
int add_level(RSKCON* con, RSKRESDS* resds);

// ---- Rows ----

// Writes the current row into the descriptor's data set. 0, or 1 for a kind it does not handle.
int rskput(RSKCON* con, RSKRESDS* resds);
// Sets ResultNumber and ResultName of the current row.
int rskputr(RSKCON* con, RSKRESDS* resds);
// The value CHANGES rows of market states give a risk factor that did not change (.N).
double rskres_no_change();
// 100 * a / |b|, missing when either is missing, b is 0 or the quotient would overflow.
double percent(double a, double b);

// Sets every number of the row template to missing and every text to blanks, and copies the
// template into the current row (done once per run, by the first rskputd at the latest).
void rskres_init_row(RSKRUNRESULTS* results);
// The run's result section (null before a run block exists).
RSKRUNRESULTS* rskres_run(RSKCON* con);
// The options the results are written under: the run's own record (the project's, with the
// options of its RUNPROJECT statement) while a run has one, else the environment's current
// record; null when neither exists.
const RSKOPTREC* rskres_options(const RSKCON* con);
