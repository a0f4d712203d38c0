// What a step's end code answers for besides its handler's code: positions its runs left without
// a value (docs/runtime.md, "What ends a step with which code"). A service call of the component
// runs in a step record of its own and answers for its runs the same way.
#pragma once
#include "host/export.h"

// Positions a run of the current step left without a value, with the text of the message that
// counted them (`said`, without its number and severity; may be null): the step then ends with a
// code of at least 1. Outside a step it does nothing.
QOR_HOST_API void qor_step_left_unvalued(long positions, const char* said);

// The positions the runs of the current step (or service call) have left without a value so far,
// with `said` (when given) pointed at the first message that counted them ("" when none).
QOR_HOST_API long qor_step_unvalued(const char** said);
