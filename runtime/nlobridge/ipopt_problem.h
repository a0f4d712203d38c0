// The problem of a handle as the interior-point solver sees it, and one solve of it.
#pragma once
#include "host/nlo_bridge.h"

namespace qor::nlo {

// Solves the initialised problem of the handle with the settings of its technique and options;
// leaves the solution in options.solution and the final values in the state record, and
// answers the run status (QOR_NLO_*).
int solve_with_ipopt(qor_nlo_handle* handle);

}  // namespace qor::nlo
