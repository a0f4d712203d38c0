// The rule of a currency code written where a run is to report in it or a project is to keep it
// as its numeraire (CURRENCY= of PROJECT, RUNPROJECT and PRICE; CURRENCY of the RunProject and
// GetPrices services; NUMERAIRE of a project's stored form and of SetProjectInfo): decided here
// once, so that a code one path refuses every path refuses, with the same words naming it.
#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace qor_rules {

// Whether a code (three upper-case characters and a NUL) is a currency of the environment: the
// caller's look-up in the engine's currency table.
using CurrencyKnown = std::function<bool(const char* code)>;

// The code of `written` (blanks around it are no part of it) upper-cased into `code` (three
// characters and a NUL; empty when nothing is written), and the refusal naming the text as
// written when it is not three characters or names no currency `known` knows (EURO, EUU, GPB);
// empty when the code is taken or nothing is written. A code is never cut to its first three
// characters: EURO is no spelling of EUR.
std::string currency_refusal(std::string_view written, const CurrencyKnown& known, char code[4]);

}  // namespace qor_rules
