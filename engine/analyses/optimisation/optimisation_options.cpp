// The NLOPTIONS statement's options handed to the nonlinear bridge as text: the grammar keeps a
// statement's option list as four parallel operand fields (the names, each one's value type, the
// numbers and the texts, the last two taken in order by the options that have them).
#include "engine/analyses/optimisation/optimisation_options.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int kNamesField = 40;
// Value types of the option list.
enum : int { kReal = 1, kInteger = 2, kFlag = 3, kText = 4 };

const operand_field* given(const statement_node* node, int n) {
    const operand_field* f = qor_operand(node, n);
    return f != nullptr && f->given && f->value != nullptr ? f : nullptr;
}

// The values of a name-list field, NUL-separated.
std::vector<std::string> names_of(const statement_node* node, int n) {
    std::vector<std::string> names;
    const operand_field* f = given(node, n);
    if (f == nullptr || f->kind != QOR_OPERAND_NAMES) return names;
    const char* p = static_cast<const char*>(f->value);
    const char* end = p + f->used;
    while (p < end) {
        const size_t length = strnlen(p, static_cast<size_t>(end - p));
        names.emplace_back(p, length);
        p += length + 1;
    }
    return names;
}

int numbers_of(const statement_node* node, int n, const double** values) {
    const operand_field* f = given(node, n);
    if (f == nullptr) return 0;
    *values = static_cast<const double*>(f->value);
    if (f->kind == QOR_OPERAND_NUMBER) return 1;
    return f->kind == QOR_OPERAND_NUMBERS ? f->used : 0;
}

}  // namespace

std::string rsaport_option_text(const statement_node* node) {
    std::string text;
    if (node == nullptr) return text;
    const std::vector<std::string> names = names_of(node, kNamesField);
    const std::vector<std::string> texts = names_of(node, kNamesField + 3);
    const double* types = nullptr;
    const double* numbers = nullptr;
    const int type_count = numbers_of(node, kNamesField + 1, &types);
    const int number_count = numbers_of(node, kNamesField + 2, &numbers);
    int next_number = 0;
    size_t next_text = 0;
    for (size_t i = 0; i < names.size() && static_cast<int>(i) < type_count; ++i) {
        if (!text.empty()) text += ' ';
        text += names[i];
        const int type = static_cast<int>(types[i]);
        if ((type == kReal || type == kInteger) && next_number < number_count) {
            char value[40];
            std::snprintf(value, sizeof value, "=%.17g", numbers[next_number++]);
            text += value;
        } else if (type == kText && next_text < texts.size()) {
            // Quoted, so that the bridge reads a technique or any other word as one value.
            text += "='" + texts[next_text++] + "'";
        }
    }
    return text;
}
