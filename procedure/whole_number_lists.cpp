// Lists of whole numbers read from a statement's text or number-list fields, each item checked
// whole and within the 32-bit range so that a typo or a decimal never becomes another count.
#include "procedure/whole_number_lists.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/print.h"
#include "procedure/operand_reading.h"

namespace zozu {

namespace {

constexpr double kLargest = 2147483647.0;
constexpr double kSmallest = -2147483648.0;

bool separator(char c) { return c == ' ' || c == '\t' || c == '\0' || c == '\n' || c == '\r'; }

// The list as written and the item of it that is refused.
void refuse(const char* option, const std::string& list, const char* owner, const std::string& item) {
    xpslog("%1z%s%s of %s: the item \"%s\" is not a whole number from -2147483648 to 2147483647; the list is refused.",
           option, list.c_str(), owner, item.c_str());
}

// A number as written: whole ones in full, others in the shortest form that reads back to them.
std::string written(double v) {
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

}  // namespace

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

bool whole_numbers_of(const statement_node* node, int field, const char* option, const char* owner,
                      std::vector<int32_t>* out) {
    out->clear();
    const operand_field* f = given_field(node, field);
    if (f == nullptr) return true;
    if (f->kind == QOR_OPERAND_NUMBER || f->kind == QOR_OPERAND_NUMBERS) {
        const double* values = static_cast<const double*>(f->value);
        const int count = f->kind == QOR_OPERAND_NUMBER ? 1 : f->used;
        for (int i = 0; i < count; ++i) {
            const double v = values[i];
            if (!(v == std::floor(v) && v >= kSmallest && v <= kLargest)) {
                std::string list = "(";
                for (int j = 0; j < count; ++j) list += (j > 0 ? " " : "") + (std::isnan(values[j]) ? std::string(".") : written(values[j]));
                refuse(option, list + ")", owner, std::isnan(v) ? std::string(".") : written(v));
                return false;
            }
            out->push_back(static_cast<int32_t>(v));
        }
        return true;
    }
    if (f->kind != QOR_OPERAND_TEXT && f->kind != QOR_OPERAND_NAMES) return true;
    const char* text = static_cast<const char*>(f->value);
    const int length = f->kind == QOR_OPERAND_TEXT ? static_cast<int>(strnlen(text, static_cast<size_t>(f->used)))
                                                   : f->used;
    for (int i = 0; i < length;) {
        if (separator(text[i])) {
            ++i;
            continue;
        }
        int end = i;
        while (end < length && !separator(text[end])) ++end;
        int32_t value = 0;
        if (!whole_number_text(text + i, end - i, &value)) {
            refuse(option, "\"" + std::string(text, static_cast<size_t>(length)) + "\"", owner,
                   std::string(text + i, static_cast<size_t>(end - i)));
            return false;
        }
        out->push_back(value);
        i = end;
    }
    return true;
}

}  // namespace zozu
