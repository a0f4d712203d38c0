// The model editor's help program of the host (RISKHELP), which afxvql runs.
#pragma once
#include "host/lists.h"

namespace qor::runtime {

// Writes the help of the TOPIC item of `arguments` (the general help when it has none) and sets
// RC to 0 there. 0; 1 when RC cannot be set.
int run_help_program(qor_list* arguments);

}  // namespace qor::runtime
