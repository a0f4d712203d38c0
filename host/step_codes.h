// What a step's end code answers for besides its handler's code: positions its runs left without
// a value (docs/runtime.md, "What ends a step with which code").
#pragma once
#include "host/export.h"

// Positions a run of the current step left without a value: the step then ends with a code of at
// least 1. Outside a step it does nothing.
QOR_HOST_API void qor_step_left_unvalued(long positions);
