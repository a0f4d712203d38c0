// The outputs of the pricing rows (cash-flow outputs, computed output variables), visited in row
// order, and their column names.
#include "engine/output/pricing_row_columns.h"

#include <cstdio>
#include <cstring>

#include "engine/tables/pricing_records.h"

namespace {

// A scalar takes one double. An array takes its element count when that count lies between 1 and
// 65535, else 0, which callers skip. Example: element_count 12 gives 12, while 0 or 70000 gives 0.
int32_t doubles_of(const RSKVARIABLE* v) {
    if (v->data_type != RSKDTYPE_ARRAY) return 1;
    const double n = v->element_count;
    return n > 0 && n < 65536 ? static_cast<int32_t>(n) : 0;
}

}  // namespace

void rskres_visit_cashflow_row_outputs(const RSKRUNBLOCK* run,
                                       void (*visit)(void* user, const RSKVARIABLE* variable, int32_t doubles,
                                                     int32_t row_offset),
                                       void* user) {
    const RSKROWVARIABLES& rv = run->row_variables;
    // Candidates are gathered in a fixed order: sums, derived outputs, the vector, then the mode
    // variables chosen by cashflow_mode (1 picks the first, 2 the second, 3 both).
    const RSKVARIABLE* candidates[7] = {};
    int count = 0;
    if (run->cashflow_sums)
        for (const RSKVARIABLE* v : rv.cashflow_sums) candidates[count++] = v;
    if (run->cashflow_derived)
        for (const RSKVARIABLE* v : rv.cashflow_derived) candidates[count++] = v;
    if (run->cashflow_vector) candidates[count++] = rv.cashflow_vector;
    if (run->cashflow_mode == 1 || run->cashflow_mode == 3) candidates[count++] = rv.mode_variables[0];
    if (run->cashflow_mode == 2 || run->cashflow_mode == 3) candidates[count++] = rv.mode_variables[1];
    for (int i = 0; i < count; ++i) {
        const RSKVARIABLE* v = candidates[i];
        // Skips a variable that is not placed in a row, that has a negative offset, or that takes
        // no doubles.
        if (v == nullptr || !v->run.placed_in_row || v->run.row_offset < 0 || doubles_of(v) < 1) continue;
        bool seen = false;
        // A variable that appears twice among the candidates is visited only at its first place.
        for (int j = 0; j < i && !seen; ++j) seen = candidates[j] == v;
        if (!seen) visit(user, v, doubles_of(v), v->run.row_offset);
    }
}

void rskres_visit_read_back_row_outputs(const RSKRUNBLOCK* run,
                                        void (*visit)(void* user, const RSKVARIABLE* variable, int32_t doubles,
                                                      int32_t row_offset),
                                        void* user) {
    // Wraps the caller's visitor. The cash-flow pass then forwards each variable and also records
    // up to seven of them for the duplicate check in the second loop.
    struct Seen {
        void (*visit)(void*, const RSKVARIABLE*, int32_t, int32_t);
        void* user;
        const RSKVARIABLE* cashflow[7];
        int count;
    } seen{visit, user, {}, 0};
    rskres_visit_cashflow_row_outputs(
        run,
        [](void* context, const RSKVARIABLE* v, int32_t doubles, int32_t offset) {
            Seen& s = *static_cast<Seen*>(context);
            if (s.count < 7) s.cashflow[s.count++] = v;
            s.visit(s.user, v, doubles, offset);
        },
        &seen);
    for (int32_t i = 0; i < run->row_output_count; ++i) {
        const RSKVARIABLE* v = run->row_outputs[i].variable;
        if (v == nullptr || !v->run.placed_in_row || v->run.row_offset < 0 || doubles_of(v) < 1) continue;
        // A variable several types assign is listed once per type; a cash-flow output was visited.
        bool visited = false;
        for (int j = 0; j < seen.count && !visited; ++j) visited = seen.cashflow[j] == v;
        // A variable listed earlier in row_outputs is also skipped, so each output is visited only
        // at its first listing.
        for (int32_t j = 0; j < i && !visited; ++j) visited = run->row_outputs[j].variable == v;
        if (!visited) visit(user, v, doubles_of(v), v->run.row_offset);
    }
}

// Example: variable RATE with element 3 gives "RATE_3" and returns 6, and element 0 gives "RATE".
// The name buffer needs 33 bytes because the result is terminated after at most 32 characters.
int rskres_row_output_column_name(const RSKVARIABLE* variable, int32_t element, char name[33]) {
    char text[64];
    int n = element > 0 ? std::snprintf(text, sizeof text, "%.*s_%i", variable->name.name.length,
                                        variable->name.name.text, static_cast<int>(element))
                        : std::snprintf(text, sizeof text, "%.*s", variable->name.name.length, variable->name.name.text);
    // snprintf returns the untruncated length, so the count is capped at 32. A negative return
    // gives an empty name.
    if (n > 32) n = 32;
    if (n < 0) n = 0;
    std::memcpy(name, text, static_cast<size_t>(n));
    name[n] = '\0';
    return n;
}
