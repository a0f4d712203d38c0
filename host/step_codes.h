// What a step's end code answers for besides its handler's code: the error lines it wrote and the
// positions its runs left without a value (docs/runtime.md, "What ends a step with which code"). A
// service call of the component runs in a step record of its own and answers by the same rule.
#pragma once
#include "host/export.h"

// Positions a run of the current step left without a value, with the text of the message that
// counted them (`said`, without its number and severity; may be null): the step then ends with a
// code of at least 1. Outside a step it does nothing.
QOR_HOST_API void qor_step_left_unvalued(long positions, const char* said);

// The code the current step (or service call) ends with by what it has done so far, whatever its
// handler returns: at least 1 once it has written an ERROR line or left positions without a value,
// else 0. `said` (when given) points at the message that answers for it, without number and
// severity: the first that counted positions without a value, else the step's first error line
// ("" when the code is 0 or the line is no longer kept); valid until the next call.
QOR_HOST_API int qor_step_code(const char** said);
