// The contract every analysis kind follows: the risk-factor entries of a definition, the run's
// factor lists built from them, the shared additive roll-up and the phase table per kind.
#pragma once
#include <cstdint>
#include "engine/output/result_datasets.h"
#include "engine/tables/analysis_phases_records.h"
#include "engine/tables/analysis_record.h"
#include "engine/tables/control_structure.h"

// ---- Definition entries (entry-table slots 315, 319 to 323) ----

// Mark-to-market (kind 1) and current exposure (kind 14): the kind only. 0.
int rsamtma(RSKCON* con, RSKANALYSIS* analysis);
int rsacexa(RSKCON* con, RSKANALYSIS* analysis);
// A plain risk factor: -1 when one of that name is listed already, 0 added, 1 out of memory.
int rsafaca(RSKCON* con, RSKANALYSIS* analysis, const RSKNAMEREC* name);
// A factor with a grid; an active entry of that name is superseded in place. 0 or 1.
int rsafacg(RSKCON* con, RSKANALYSIS* analysis, const RSKNAMEREC* name, double minimum, double maximum,
            uint32_t points, uint32_t type);
// A factor with a perturbation; a second one of that name is refused with 598/1351 (result 0).
int rsafacp(RSKCON* con, RSKANALYSIS* analysis, const RSKNAMEREC* name, double value, uint32_t type);
// A pair of factors with grids; an active pair of those names (either order) is superseded in
// its own orientation. 0 or 1.
int rsafacs(RSKCON* con, RSKANALYSIS* analysis, const RSKNAMEREC* name1, double minimum1, double maximum1,
            uint32_t points1, uint32_t type1, const RSKNAMEREC* name2, double minimum2, double maximum2,
            uint32_t points2, uint32_t type2);

// ---- Run factor lists (all clear the analysis' run factor list first) ----

// The `count` listed factors from `first`, active entries only. 0, or 1 when a name is not a
// variable of the run (598/1350) or memory runs out.
int rsafacx(RSKCON* con, RSKANLPROC* run, const RSKANLFACTOR* first, int32_t count);
// Every factor the run uses (mode 1: found by the market data; 2: marked by the model). 0 or 1.
int rsafacb(RSKCON* con, RSKANLPROC* run, int mode);
// As rsafacb (mode 0, or 1 for any other mode) in ascending market-data order. 0 or 1.
int rsafacd(RSKCON* con, RSKANLPROC* run, int mode);
// One factor of results read back: -1 when listed already, 1 not a variable, 0 added.
int rsaface(RSKCON* con, RSKANLPROC* run, const RSKNAMEREC* name, int32_t index);
// The note of the run factors no instrument uses (598/2611 "Analysis ... lists ... risk factor(s) that
// no instrument ... uses", then 2610 listing them), each listed once per run.
void warn_not_used(RSKCON* con, RSKANLPROC* run, int32_t unused);
// Clears the not-used marks of every variable: the run engine calls it before the builds.
void rsafac_clear_marks(RSKCON* con);

// ---- Shared roll-up and the kinds without phases of their own ----

// Adds the child area into the parent area, double by double; a missing element stays or
// becomes missing. Always 0.
int rsasum(RSKCON* con, RSKANLPROC* run, RSKANALYSIS* analysis, void* parent, const void* child);
// Build phase of mark-to-market: label 598/5601 ("Mark-to-Market"), nothing else. 0.
int rsamtm0(RSKCON* con, RSKANLPROC* run, RSKANALYSIS* analysis);
// Build phase of current exposure: label 598/5614 ("Current Exposure"), 24 bytes of cell, the run's
// exposure flag. 0.
int rsacex0(RSKCON* con, RSKANLPROC* run, RSKANALYSIS* analysis);

// The phases of analysis kind `kind`; for a code outside 1 to 17, 11 and 16, or a kind whose
// routines are not built, the dispatcher's internal-error line is given and null is answered.
const RSKPHASES* rsa_phases(int kind, RskDispatcher dispatcher);
