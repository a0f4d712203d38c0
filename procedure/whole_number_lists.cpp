// Lists of whole numbers read from a statement's text or number-list fields, each item checked
// whole and within the 32-bit range so that a typo or a decimal never becomes another count.
#include "procedure/whole_number_lists.h"

#include <cstring>
#include <string>

#include "common/rules/keyword_values.h"
#include "host/print.h"
#include "procedure/operand_reading.h"

namespace zozu {

namespace {

// A NUL counts as a blank, so the items of a name list parted by NULs split as blank-parted ones
// do; a text field is already cut at its first NUL further down.
bool separator(char c) { return c == ' ' || c == '\t' || c == '\0' || c == '\n' || c == '\r'; }

}  // namespace

bool refusal_logged(const std::string& refusal) {
    if (refusal.empty()) return false;
    xpslog("%1z%s", refusal.c_str());
    return true;
}

// Clears *out first, so an absent field or a field of another kind returns true with *out empty;
// when a text item is refused, *out keeps the items read before it.
bool whole_numbers_of(const statement_node* node, int field, const char* option, const char* owner,
                      std::vector<int32_t>* out) {
    out->clear();
    const operand_field* f = given_field(node, field);
    if (f == nullptr) return true;
    if (f->kind == QOR_OPERAND_NUMBER || f->kind == QOR_OPERAND_NUMBERS) {
        const double* values = static_cast<const double*>(f->value);
        const int count = f->kind == QOR_OPERAND_NUMBER ? 1 : f->used;
        const std::string refusal = qor_rules::whole_number_list_refusal(option, values, count, owner);
        if (refusal_logged(refusal)) return false;
        // Reached only after the shared rule has accepted every value, so each double is whole and
        // within int32 range and the cast keeps it exactly.
        for (int i = 0; i < count; ++i) out->push_back(static_cast<int32_t>(values[i]));
        return true;
    }
    if (f->kind != QOR_OPERAND_TEXT && f->kind != QOR_OPERAND_NAMES) return true;
    const char* text = static_cast<const char*>(f->value);
    // A text stops at its first NUL within its used bytes, while a name list takes all of them.
    // Example: "1 5 10" gives 1, 5 and 10, and "1 1.5" logs a refusal naming "1.5" and leaves 1 in
    // *out.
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
        if (!qor_rules::whole_number_text(text + i, end - i, &value)) {
            refusal_logged(qor_rules::whole_number_refusal(option, "\"" + std::string(text, static_cast<size_t>(length)) + "\"",
                                                   owner, std::string_view(text + i, static_cast<size_t>(end - i))));
            return false;
        }
        out->push_back(value);
        i = end;
    }
    return true;
}

}  // namespace zozu
