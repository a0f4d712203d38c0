// The bridge's print tables on the print file: what the solve starts from before the run,
// its history and results after it.
#pragma once
#include "host/nlo_bridge.h"

namespace qor::nlo {

// "ProblemDescription", "InputOptions", "ParameterEstimatesStart", "LinCon", "IterStart".
void print_tables_before_run(qor_nlo_handle* handle);
// "IterHist", "IterStop", "ConvergenceStatus", "ParameterEstimatesResults", "LinConSol",
// "Lagrange", "ProjGrad".
void print_tables_after_run(qor_nlo_handle* handle);

// Whether the table of that name is printed under the handle's output settings and options.
bool table_printed(const qor_nlo_handle* handle, const char* table);

}  // namespace qor::nlo
