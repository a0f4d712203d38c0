// Positions valued in the base case that got no value in some market states of the run's
// scenarios, sensitivities and curves, named once each with the first such state and its analysis.
#include <cstdio>

#include "engine/run/pricing.h"
#include "engine/run/project_run_support.h"
#include "engine/run/unvalued_states.h"
#include "engine/tables/analysis_processing.h"
#include "engine/tables/analysis_record.h"
#include "engine/tables/instrument_types_records.h"
#include "engine/tables/name_text.h"
#include "engine/tables/position_loop_records.h"
#include "engine/tables/pricing_records.h"
#include "engine/tables/run_block.h"
#include "engine/tables/variable_record.h"
#include "engine/tables/variables_records.h"
#include "host/missing.h"
#include "host/print.h"

namespace {

constexpr int32_t kStateReports = 20;   // positions named with 598/4814 in a run, then 598/4815

int identifier_length(const RSKVARIABLE* id, const char** text) {
    *text = "";
    if (id == nullptr || id->value == nullptr) return 0;
    *text = static_cast<const char*>(id->value);
    int n = static_cast<int>(id->length);
    while (n > 0 && ((*text)[n - 1] == ' ' || (*text)[n - 1] == 0)) --n;
    return n;
}

// Where a run-wide state lies, in words: "state k of analysis a", k counted from 1 in the analysis.
void describe_state(RSKCON* con, int32_t state, char* out, size_t capacity) {
    const RSKANLPROC* r = get_res_from_num(con, state);
    const RSKANALYSIS* a = r != nullptr ? r->analysis : nullptr;
    const int length = a != nullptr ? rsk_names::length_of(a->name) : 0;
    const char* name = a != nullptr ? rsk_names::text_of(a->name) : "";
    if (r == nullptr) {
        std::snprintf(out, capacity, "state %ld", static_cast<long>(state + 1));
        return;
    }
    std::snprintf(out, capacity, "state %ld of analysis %.*s", static_cast<long>(state - r->first_state + 1), length,
                  name);
}

// Whether a result's states are draws of a simulation (its own or one a cash-flow analysis borrows).
bool draws_states(const RSKANLPROC* r) {
    const int kind = rskrun_support::kind_of(r);
    const int tool = rskrun_support::tool_of(r);
    return rskrun_support::simulates(kind) || (kind == 13 && tool >= 4);
}

}  // namespace

void rsk_unvalued_states(RSKCON* con, const RSKINSTTYPE* type) {
    RSKRUNBLOCK* run = con->run_block;
    if (run == nullptr || run->results == nullptr || run->state_count <= 0) return;
    if (qor::is_missing(run->pricing.base_value[0])) return;   // named as a position without value
    RSKLOOPRUN& loop = run->loop;
    if (loop.states_missing_reported > kStateReports) return;
    // The states of the analyses that are no simulation: a simulation counts a replication without
    // value in NMiss, cell by cell, and its states are many, so they are not read again here.
    int64_t missing = 0, states = 0;
    int32_t first = -1;
    for (const RSKANLPROC* r = run->pricing.results; r != nullptr; r = r->next) {
        if (draws_states(r)) continue;
        const int32_t end = r->first_state + r->state_count;
        for (int32_t s = r->first_state < 0 ? 0 : r->first_state; s < end && s + 2 < run->row_count; ++s) {
            ++states;
            if (!qor::is_missing(get_state_value(run, s + 2)[0])) continue;
            if (first < 0) first = s;
            ++missing;
        }
    }
    if (missing == 0) return;
    if (loop.states_missing_reported++ == kStateReports) {
        xpmlog(598, 4815, kStateReports);
        return;
    }
    const RSKSYSVARS* sys = con->system_variables;
    const char* id = nullptr;
    const int id_length = identifier_length(sys != nullptr ? sys->inst_id : nullptr, &id);
    const RSKVARIABLE* price = sys != nullptr ? sys->value : nullptr;
    char where[256];
    describe_state(con, first, where, sizeof where);
    const int method_length = type != nullptr ? static_cast<int>(type->price.name.name.length) : 0;
    const int type_length = type != nullptr ? static_cast<int>(type->name.name.length) : 0;
    xpmlog(598, 4814, id_length, id, static_cast<long>(missing), static_cast<long>(states), method_length,
           type != nullptr ? type->price.name.name.text : "", type_length, type != nullptr ? type->name.name.text : "",
           price != nullptr ? static_cast<int>(price->name.name.length) : 7,
           price != nullptr ? price->name.name.text : "_Value_", where);
}
