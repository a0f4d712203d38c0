// The aggregation set-up of a project run (rskrung) and the report of how many cross-classification
// cells and how much memory the run may need.
#pragma once
#include <cstdint>

#include "engine/tables/control_structure.h"

struct RSKPROJECT;
struct RSKCROSSCLASS;

// Asks the aggregation engine (rskgrpd) to build the run's aggregation control over its
// cross-classification, keeps it in the run block and, with NOTES on, gives the cell report.
// 0, or the code of rskgrpd.
int rskrung(RSKCON* con, RSKPROJECT* project);

// Cells that one crossing of k class variables with the given level counts can produce over n
// instruments: the sum over every subset S of the counts of min(n, product / product over S),
// minus 1 (the grand total is counted by the caller). Computed in double.
double rskrung_crossing_cells(const double* counts, int k, double n);

// The upper bound of the cells of the cross-classification's crossings over the run's instruments
// (0 without instruments) and, with NOTES on, the cell report: the bound and its memory, 598/4122
// ("at most ... cross-classification cells of ... bytes each") and 4123 (the count is an upper bound).
// A class variable without levels is left out (598/4124 under NOTES), except "InstID",
// which counts the instruments.
double rskrung_report(RSKCON* con, const RSKPROJECT* project, const RSKCROSSCLASS* cross, int32_t cell_size,
                      int32_t instruments, const RSKNAMEREC* instrument_data);
