// Positions valued in the base case that got no value in some of the run's market states, named
// once each with the first such state: its analysis and, for a simulation, its replication and
// horizon.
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

// Where a run-wide state lies, in words: "replication r at horizon h of analysis a" for a
// simulation (case c when it is a conditional or marginal one), else "state k of analysis a".
void describe_state(RSKCON* con, int32_t state, char* out, size_t capacity) {
    const RSKANLPROC* r = get_res_from_num(con, state);
    const RSKANALYSIS* a = r != nullptr ? r->analysis : nullptr;
    const int length = a != nullptr ? rsk_names::length_of(a->name) : 0;
    const char* name = a != nullptr ? rsk_names::text_of(a->name) : "";
    if (r == nullptr) {
        std::snprintf(out, capacity, "state %ld", static_cast<long>(state + 1));
        return;
    }
    // A simulation numbers its states case by case, each case draw by draw, each draw horizon by
    // horizon.
    if (rsk_simulation_kind(static_cast<uint32_t>(rskrun_support::kind_of(r))) && r->draws >= 1 && r->horizons >= 1) {
        const int64_t local = static_cast<int64_t>(state) - r->first_state;
        const int64_t span = static_cast<int64_t>(r->draws) * r->horizons;
        const int64_t c = local / span, d = (local % span) / r->horizons, h = local % r->horizons;
        if (local >= 0) {
            if (c == 0)
                std::snprintf(out, capacity, "replication %ld at horizon %ld of analysis %.*s", static_cast<long>(d + 1),
                              static_cast<long>(h + 1), length, name);
            else
                std::snprintf(out, capacity, "replication %ld at horizon %ld of case %ld of analysis %.*s",
                              static_cast<long>(d + 1), static_cast<long>(h + 1), static_cast<long>(c), length, name);
            return;
        }
    }
    std::snprintf(out, capacity, "state %ld of analysis %.*s", static_cast<long>(state - r->first_state + 1), length,
                  name);
}

}  // namespace

void rsk_unvalued_states(RSKCON* con, const RSKINSTTYPE* type) {
    RSKRUNBLOCK* run = con->run_block;
    if (run == nullptr || run->results == nullptr || run->state_count <= 0) return;
    if (qor::is_missing(run->pricing.base_value[0])) return;   // named as a position without value
    RSKLOOPRUN& loop = run->loop;
    if (loop.states_missing_reported > kStateReports) return;
    int64_t missing = 0;
    int32_t first = -1;
    for (int32_t s = 0; s < run->state_count && s + 2 < run->row_count; ++s) {
        if (!qor::is_missing(get_state_value(run, s + 2)[0])) continue;
        if (first < 0) first = s;
        ++missing;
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
    xpmlog(598, 4814, id_length, id, static_cast<long>(missing), static_cast<long>(run->state_count), method_length,
           type != nullptr ? type->price.name.name.text : "", type_length, type != nullptr ? type->name.name.text : "",
           price != nullptr ? static_cast<int>(price->name.name.length) : 7,
           price != nullptr ? price->name.name.text : "_Value_", where);
}
