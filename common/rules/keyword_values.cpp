// The rules of keyword values shared by the statements and the component services:
// whole-number lists and the cash-flow distribution, each with the text of its refusal.
#include "common/rules/keyword_values.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "host/missing.h"

namespace qor_rules {

namespace {

// The bounds of int32_t held as doubles, so a value out of range is caught before any conversion.
constexpr double kLargest = 2147483647.0;
constexpr double kSmallest = -2147483648.0;

struct DistributionWord {
    const char* text;
    int code;
};
// PROR, BACK and FORW are short spellings of the full words; matching is exact and case-sensitive.
constexpr DistributionWord kDistributionWords[] = {{"PROR", 0}, {"PRORATE", 0}, {"BACK", 1}, {"BACKWARD", 1},
                                                   {"FORW", 2}, {"FORWARD", 2}, {"RATIO", 3}};

std::string text_of(std::string_view v) { return std::string(v.data(), v.size()); }

}  // namespace

// Accumulates digits in a double and stops once it passes 2147483648, so a long text cannot
// overflow; the range check after the sign takes -2147483648 but refuses +2147483648. Empty text
// or a lone sign is refused.
bool whole_number_text(const char* text, int length, int32_t* value) {
    int i = 0;
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i >= length) return false;
    double v = 0;
    for (; i < length; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
        if (v > kLargest + 1) return false;   // well past the range: no need to read on
    }
    if (negative) v = -v;
    if (v > kLargest || v < kSmallest) return false;
    *value = static_cast<int32_t>(v);
    return true;
}

// NaN fails the comparison with its floor, so a missing value is never whole; infinity passes that
// test but fails the range.
bool whole_number_value(double v) { return v == std::floor(v) && v >= kSmallest && v <= kLargest; }

// Whole values below 1e17 print without a point; others take the fewest significant digits, up to
// 17, that read back as the same double, so 0.1 prints as 0.1.
std::string written_number(double v) {
    if (std::isnan(v)) return ".";
    char buffer[40];
    if (v == std::floor(v) && std::fabs(v) < 1e17) {
        std::snprintf(buffer, sizeof buffer, "%.0f", v);
        return buffer;
    }
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(buffer, sizeof buffer, "%.*g", digits, v);
        if (std::strtod(buffer, nullptr) == v) break;
    }
    return buffer;
}

std::string whole_number_refusal(std::string_view option, std::string_view list, std::string_view owner,
                                 std::string_view item) {
    return text_of(option) + text_of(list) + " of " + text_of(owner) + ": the item \"" + text_of(item) +
           "\" is not a whole number from -2147483648 to 2147483647; the list is refused.";
}

std::string whole_number_list_refusal(std::string_view option, const double* values, int count,
                                      std::string_view owner) {
    // Refuses at the first item that is not whole, quoting the whole list in parentheses with its
    // items separated by blanks; empty when every item is whole.
    for (int i = 0; i < count; ++i) {
        if (whole_number_value(values[i])) continue;
        std::string list = "(";
        for (int j = 0; j < count; ++j) list += (j > 0 ? " " : "") + written_number(values[j]);
        return whole_number_refusal(option, list + ")", owner, written_number(values[i]));
    }
    return {};
}

int cf_distribution_code(std::string_view word) {
    for (const DistributionWord& w : kDistributionWords)
        if (word == w.text) return w.code;
    // A single digit from 0 to 3 is taken as the code itself.
    if (word.size() == 1 && word[0] >= '0' && word[0] <= '3') return word[0] - '0';
    return -1;
}

std::string cf_distribution_refusal(std::string_view written) {
    return "The value \"" + text_of(written) +
           "\" of the option CFDIST is not known: it takes PRORATE (0), BACKWARD (1), FORWARD (2) or RATIO (3).";
}

}  // namespace qor_rules
