// The reporting currency a run statement names (CURRENCY= of PROJECT and RUNPROJECT): one rule
// for both, so that a code one statement refuses the other refuses too.
#pragma once
#include "engine/tables/control_structure.h"
#include "procedure/operand_lists.h"

namespace zozu {

// Upper-cases the first three characters of `given` into code (NUL-terminated; empty when nothing
// is given) and says whether the statement may run in it: true when nothing is given or the code
// is a currency of the environment, false for a text of another length or an unknown code. The
// caller logs the refusal with the text as written.
bool known_run_currency(RSKCON* con, const OperandText& given, char code[4]);

}  // namespace zozu
