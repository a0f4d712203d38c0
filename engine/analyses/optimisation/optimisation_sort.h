// The sort of the optimisation values data set when the output of a run in parts is closed.
#pragma once

#include "engine/tables/control_structure.h"

// Sorts OPTVALUE of the library `libref` (8 characters, blank-padded) by AnalysisNumber and
// AnalysisPart through generated code. 0, or the submission's code.
int sort_opt_values(RSKCON* con, const char* libref);
