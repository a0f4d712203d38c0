// Lists of whole numbers that statements read from a text ("1 5 10") or from a number list:
// each item is checked to be a whole number that fits a 32-bit count (common/rules/keyword_values.h,
// the rule the component services apply too), and refused by name.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/parser.h"

namespace zozu {

// The whole numbers of the field `field` into *out (nothing when the field is not given). A text
// (or name list) holds items parted by blanks; a number or number list holds them as numbers.
// False after an error naming the option `option` with its list, the statement object `owner` and the first
// item that is not a whole number from -2147483648 to 2147483647 (a decimal, an exponent, a
// word, "1,5", a number too large for the count), which no count is quietly made of.
bool whole_numbers_of(const statement_node* node, int field, const char* option, const char* owner,
                      std::vector<int32_t>* out);

// True after logging `refusal`, the text a shared rule of common/rules answers for a value it
// refuses, as the statement's error; false (nothing logged) for an empty one, a value taken.
bool refusal_logged(const std::string& refusal);

}  // namespace zozu
