// A currency code as written, checked against the environment's currency table by the one rule
// of common/rules/currency_codes.h: what the engine's project items and runs refuse, the
// statements and the services refuse in the same words.
#pragma once
#include <string>
#include <string_view>

#include "engine/tables/control_structure.h"

// The code of `written` upper-cased into `code` (empty when nothing is written) and the refusal
// naming the text as written when it is no currency of the environment; empty when taken.
std::string rskcur_refusal(RSKCON* con, std::string_view written, char code[4]);
