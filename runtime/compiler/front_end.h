// Front-end statements: the keywords a session's front end claims, with their lowering routines,
// and the rewriting of a pushed text into statements of the language before it is parsed.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "host/compiler.h"

namespace qor::cmp {

// A value of one type used where the other is wanted, noted when its statement is pushed.
struct ConversionNote {
    char to = 'n';          // 'n' text read as a number, 'c' a number used as text
    std::string what;       // the variable, or "a character expression" / "a numeric expression"
    int column = 0;         // 1-based position in the pushed text
};

struct ClaimedStatement {
    std::string keyword;     // upper case
    cmp_lower_fn lower = nullptr;
    void* context = nullptr;
};

// The text with every claimed statement replaced by its lowering (out); out equals text when
// nothing is claimed. False with message and a 1-based position in text when a lowering routine
// refuses a statement or lowerings nest too deep.
bool lower_claimed_statements(cmp_session* session, std::string_view text, std::string* out, std::string* message,
                              int* pos);

// The refusal of statement `statement` (numbered from 1 as the error hook numbers it) by the
// latest push: its message without a place and the 1-based column in the pushed text. False when
// the latest push refused no statement or another one (a run-time error, the end marker).
bool refused_statement(const cmp_session* session, int statement, std::string* message, int* column);

// The conversions between numbers and text that the latest push noted (empty after a refusal or
// before any push): what was converted and where in the pushed text, so that a front end can name
// the place in its own program.
const std::vector<ConversionNote>& conversion_notes(const cmp_session* session);

}  // namespace qor::cmp
