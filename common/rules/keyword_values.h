// The rules of keyword values that the ZOZU statements and the component services both apply:
// the items of a whole-number list and a project's cash-flow distribution (a simulation's counts
// are in simulation_counts.h).
// Each check answers the refusal's text (empty when the value is taken), which the statement logs
// and the service answers with its failed status, so that the two paths cannot drift apart.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace qor_rules {

// One item as written: true and *value when it is an optional sign and decimal digits whose
// value lies in the 32-bit range.
bool whole_number_text(const char* text, int length, int32_t* value);
// True when `value` is a whole number from -2147483648 to 2147483647.
bool whole_number_value(double value);
// The number as written: whole ones in full, others in the shortest form that reads back to
// them, "." for a missing (NaN) value.
std::string written_number(double value);
// The refusal of the list `list` (as written, with its brackets or quotes) of the option
// `option` ("HORIZON=") of `owner`, whose item `item` is not a whole number.
std::string whole_number_refusal(std::string_view option, std::string_view list, std::string_view owner,
                                 std::string_view item);
// The refusal of a list of numbers, naming its first item that is not a whole number; empty
// when every item is one.
std::string whole_number_list_refusal(std::string_view option, const double* values, int count,
                                      std::string_view owner);

// The cash-flow distribution (CFDIST) a word or code names: PRORATE (PROR) 0, BACKWARD (BACK) 1,
// FORWARD (FORW) 2, RATIO 3, or the digits 0 to 3; upper case expected. -1 when it names none.
int cf_distribution_code(std::string_view word);
// The refusal of a CFDIST value (as written) that names no distribution.
std::string cf_distribution_refusal(std::string_view written);

}  // namespace qor_rules
