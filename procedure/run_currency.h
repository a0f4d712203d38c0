// The reporting currency a statement names (CURRENCY= of PROJECT, RUNPROJECT and PRICE): the
// rule of common/rules/currency_codes.h over the environment's currency table, so that a code one
// statement refuses the others and the services refuse too, with the same words.
#pragma once
#include <string>

#include "engine/tables/control_structure.h"
#include "procedure/operand_lists.h"

namespace zozu {

// Upper-cases the code of `given` into code (NUL-terminated; empty when nothing is given) and
// answers the refusal naming the text as written when it is no currency of the environment
// (empty when it is taken or nothing is given). The caller logs the refusal as an error.
std::string run_currency_refusal(RSKCON* con, const OperandText& given, char code[4]);

// Every currency option a variable or array definition writes (CURRENCY=, TOCUR=, FROMCUR=) must
// name a currency of the environment by that one rule, whichever of them the definition keeps
// (beside TOCUR= and FROMCUR=, CURRENCY= is kept by none, and would otherwise pass unread). True
// after the refusal of the first that names none is logged as an error; options not written
// (null text) pass.
bool definition_currencies_refused(RSKCON* con, const OperandText& own, const OperandText& to,
                                   const OperandText& from);

}  // namespace zozu
