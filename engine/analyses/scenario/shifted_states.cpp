// What the scenario, P/L curve and P/L surface analyses share: reading and shifting a factor's
// value in the current market, the grid start and step, state numbering over the parts of a
// divided run, appending a state with its description, and the pricing results of a state.
#include <cmath>
#include <cstring>

#include "common/memory/pool_memory.h"
#include "engine/analyses/scenario/shifted_states.h"
#include "engine/compiler/dependencies.h"
#include "engine/model/control/out_of_memory.h"
#include "engine/model/options/engine_options.h"
#include "engine/model/registries/code_registries.h"
#include "engine/model/variables/linked_volatility.h"
#include "engine/output/result_datasets.h"
#include "engine/output/rskgds.h"
#include "engine/tables/analysis_processing.h"
#include "engine/tables/variable_record.h"

#include "engine/tables/project_run_records.h"
#include "engine/tables/run_block.h"
#include "engine/tables/upcall_table.h"
#include "host/missing.h"
#include "host/print.h"

namespace {

// Prefers the variable's slot in the current state (state_address[0]) over its own value field. A
// null variable gives null, so rsk_shift_get answers missing and rsk_shift_set changes nothing.
void* value_slot(const RSKVARIABLE* v) {
    if (v == nullptr) return nullptr;
    return v->run.state_address[0] != nullptr ? v->run.state_address[0] : v->value;
}

int name_length(const RSKOBJNAME& name) { return name.name.text != nullptr ? name.name.length : 0; }
const char* name_text(const RSKOBJNAME& name) { return name.name.text != nullptr ? name.name.text : ""; }

}  // namespace

// memcpy reads the eight bytes from the untyped slot whatever its alignment, and the result is the
// double as stored there.
double rsk_shift_get(const RSKVARIABLE* v) {
    const void* slot = value_slot(v);
    if (slot == nullptr) return qor::missing();
    double value;
    std::memcpy(&value, slot, sizeof value);
    return value;
}

void rsk_shift_set(RSKVARIABLE* v, double value) {
    void* slot = value_slot(v);
    if (slot != nullptr) std::memcpy(slot, &value, sizeof value);
}

// Answers 0 for a null variable, a non-array one, or an array without elements. Only then does it
// ask array_element_count.
int32_t rsk_shift_elements(const RSKVARIABLE* v) {
    if (v == nullptr || v->data_type != RSKDTYPE_ARRAY || v->elements == nullptr) return 0;
    return array_element_count(v);
}

// The window is open at both ends, so an x equal to either bound is missing, as is a missing x or
// base. For example, x = 1 and base = 100 give about 271.83.
double rsk_shift_exp(double x, double base) {
    if (qor::is_missing(x) || qor::is_missing(base) || !(x > kRskExpLow && x < kRskExpHigh)) return qor::missing();
    return std::exp(x) * base;
}

// Takes the run pool when there is one, else the current pool. A zero request, a missing pool or a
// failed allocation all end in rsknomem and null. Only a successful block adds its bytes to the
// run block's run_pool_bytes.
void* rsk_shift_alloc(RSKCON* con, size_t bytes, const char* label) {
    void* block = nullptr;
    qor_pool* pool = con->run_pool != nullptr ? con->run_pool : con->current_pool;
    if (pool != nullptr && bytes > 0) block = vmalcp_handler(pool, bytes, QOR_ALLOC_ZERO);
    if (block == nullptr) {
        rsknomem(con, bytes, label);
        return nullptr;
    }
    if (con->run_block != nullptr) con->run_block->run_pool_bytes += bytes;
    return block;
}

// The static_assert lets the item table start right after the record and the amount table right
// after the items. Counts below 1 still reserve one entry each, so both pointers stay inside the
// block. For example, 3 items and 10 amounts give sizeof(RSKGRIDWORK) + 3 * sizeof(RSKGRIDITEM) +
// 80 bytes. The fields count, amount_count and records start at zero because the allocation
// zero-fills.
RSKGRIDWORK* rsk_grid_work(RSKCON* con, int64_t items, int64_t amounts, const char* label, size_t* bytes) {
    static_assert(sizeof(RSKGRIDWORK) % alignof(RSKGRIDITEM) == 0 && sizeof(RSKGRIDITEM) % alignof(double) == 0,
                  "the tables follow the record without padding");
    const size_t item_bytes = sizeof(RSKGRIDITEM) * static_cast<size_t>(items > 0 ? items : 1);
    const size_t amount_bytes = sizeof(double) * static_cast<size_t>(amounts > 0 ? amounts : 1);
    *bytes = sizeof(RSKGRIDWORK) + item_bytes + amount_bytes;
    auto* block = static_cast<unsigned char*>(rsk_shift_alloc(con, *bytes, label));
    if (block == nullptr) return nullptr;
    auto* work = reinterpret_cast<RSKGRIDWORK*>(block);
    work->items = reinterpret_cast<RSKGRIDITEM*>(block + sizeof(RSKGRIDWORK));
    work->amounts = reinterpret_cast<double*>(block + sizeof(RSKGRIDWORK) + item_bytes);
    return work;
}

// Defaults to part 1 of 1. A divided run whose analysis_part lies outside 1..analysis_parts is
// treated as part 1.
void rsk_shift_part(RSKCON* con, int32_t* part, int32_t* parts) {
    const RSKRUNBLOCK* run = con->run_block;
    const RSKRUNPARMS* parms = run != nullptr ? run->parms : nullptr;
    *part = 1;
    *parts = 1;
    if (parms == nullptr || parms->analysis_parts <= 1) return;
    *parts = parms->analysis_parts;
    *part = parms->analysis_part >= 1 && parms->analysis_part <= parms->analysis_parts ? parms->analysis_part : 1;
}

// Dereferences con->run_block without a check, so it needs a run block.
int64_t rsk_global_states(RSKCON* con) {
    const RSKRUNBLOCK* run = con->run_block;
    return static_cast<int64_t>(run->state_buffer.append_index) + run->shifted_states.states_elsewhere;
}

void rsk_count_elsewhere(RSKCON* con, int64_t states) {
    if (states > 0) con->run_block->shifted_states.states_elsewhere += states;
}

// Integer division splits the n points into contiguous ranges that cover each point exactly once.
// For example, with n = 10 and K = 3 the parts are [0,3), [3,6) and [6,10).
void rsk_part_points(int32_t part, int32_t parts, int64_t n, int64_t* first, int64_t* end) {
    if (parts <= 1) {
        *first = 0;
        *end = n;
        return;
    }
    *first = static_cast<int64_t>(part - 1) * n / parts;
    *end = static_cast<int64_t>(part) * n / parts;
}

// The header is copied out of the raw market vector and back again. Only the two names and the
// item change, and the rest of the header keeps its bytes.
void rsk_note_factors(RSKCON* con, RSKANLPROC* run, RSKVARIABLE* first, RSKVARIABLE* second, int32_t index) {
    RSKRUNBLOCK* block = con->run_block;
    if (block->market_vectors[0] != nullptr) {
        RSKSTATEHEADER header;
        std::memcpy(&header, block->market_vectors[0], sizeof header);
        header.names[0] = first;
        header.names[1] = second;
        header.item = index;
        std::memcpy(block->market_vectors[0], &header, sizeof header);
    }
    rsk_note_state_row(con, run, first != nullptr ? &first->name : nullptr, second != nullptr ? &second->name : nullptr,
                       index);
}

namespace {

// Rows are written only while the STATES_A dataset is open and the run's options set allstates.
bool states_written(const RSKRUNBLOCK* block) {
    const RSKOPTREC* options = block->run_options;
    return block->result_sets.descriptors[RSKRES_STATES_A].open != 0 && options != nullptr && options->allstates != 0;
}

// Truncates the name to the buffer's capacity, and a null source or null text gives an empty name.
// The copy's text points at its own buffer, so it does not depend on the source staying alive.
void copy_name(RSKOBJNAME* to, const RSKOBJNAME* from) {
    const uint16_t length = from != nullptr && from->name.text != nullptr ? from->name.length : 0;
    const uint16_t kept = length < kRskObjectNameCapacity ? length : kRskObjectNameCapacity;
    if (kept > 0) std::memcpy(to->buffer, from->name.text, kept);
    to->name = RSKNAMEREC{kRskObjectNameCapacity, kept, to->buffer};
}

// Compares against a's buffer, which holds the text because copy_name points the name there. A
// null b matches only an empty name.
bool same_name(const RSKOBJNAME& a, const RSKOBJNAME* b) {
    const uint16_t length = b != nullptr && b->name.text != nullptr ? b->name.length : 0;
    return a.name.length == length && (length == 0 || std::memcmp(a.buffer, b->name.text, length) == 0);
}

}  // namespace

// row.record is cleared before any check, so a waiting row is written at most once. When states
// are not written, the row is simply dropped.
void rsk_flush_state_row(RSKCON* con) {
    RSKRUNBLOCK* block = con->run_block;
    RSKRUNBLOCK::RSKSHIFTRUN::RSKSTATEROW& row = block->shifted_states.row;
    RSKANLPROC* run = row.record;
    row.record = nullptr;
    if (run == nullptr || !states_written(block)) return;
    RSKRUNRESULTS& results = block->result_sets;
    RSKSTATEDESC desc{};
    desc.index = row.index;
    if (run->analysis != nullptr) desc.analysis_name = run->analysis->name;
    desc.analysis_number = static_cast<int16_t>(run->ordinal);
    desc.label_number = static_cast<int16_t>(run->label);
    desc.part_index = 0;   // as the whole run numbers it: the parts' rows merge into one
    // A mixed row leaves both names empty.
    if (!row.mixed) {
        copy_name(&desc.name, &row.name);
        copy_name(&desc.name2, &row.name2);
    }
    desc.coordinate1 = -1;
    desc.coordinate2 = row.item;
    desc.coordinate3 = -1;
    // rskput takes the row from results.context.states_a. The local desc is set there only for the
    // call and the previous pointer is restored, so no pointer to this stack record remains
    // afterwards.
    const RSKSTATEDESC* saved = results.context.states_a;
    results.context.states_a = &desc;
    rskput(con, &results.descriptors[RSKRES_STATES_A]);
    results.context.states_a = saved;
}

void rsk_note_state_row(RSKCON* con, RSKANLPROC* run, const RSKOBJNAME* name, const RSKOBJNAME* name2,
                        int32_t index) {
    RSKRUNBLOCK* block = con->run_block;
    if (!states_written(block)) return;
    RSKRUNBLOCK::RSKSHIFTRUN::RSKSTATEROW& row = block->shifted_states.row;
    // There are three cases. Same analysis and same names: nothing to do. Same analysis with new
    // names when the view does not join on names: the waiting row is marked mixed and kept.
    // Otherwise: the waiting row is written and a new one starts.
    const bool same = row.record == run && same_name(row.name, name) && same_name(row.name2, name2);
    if (row.record == run && same) return;
    if (row.record == run) {
        RSKGDSSHAPE shape;
        rskgds_shape(con, &shape);
        if (!shape.join_names) {
            row.mixed = 1;   // one row for the analysis: its states do not share the names
            return;
        }
    }
    rsk_flush_state_row(con);
    row.record = run;
    copy_name(&row.name, name);
    copy_name(&row.name2, name2);
    // The global counter at this moment is the number of the group's first state, counted across
    // all parts.
    row.index = static_cast<int32_t>(rsk_global_states(con));
    row.item = index;
    row.mixed = 0;
}

int rsk_plan_states(RSKCON* con, const char* routine, int64_t states) {
    RSKRUNBLOCK* run = con->run_block;
    const int64_t total = static_cast<int64_t>(run->planned_states) + states;
    // The sum is taken in 64 bits so the limit test sees an overflow before the narrowing. For
    // example, 2,147,483,000 planned plus 1,000 gives 2,147,484,000, which fails and leaves
    // planned_states unchanged. A negative count is refused as well.
    if (states < 0 || total > 0x7fffffff) {
        xebug("%s: %lld states pass the run's limit of 2147483647 states.", routine, static_cast<long long>(total));
        return 1;
    }
    run->planned_states = static_cast<int32_t>(total);
    return 0;
}

// Any nonzero answer from rskmktu becomes 1.
int rsk_append_state(RSKCON* con, int flag) { return rsk_upcalls.rskmktu(con, flag) != 0 ? 1 : 0; }

const double* rsk_state_row(RSKCON* con, int64_t state) {
    const RSKRUNBLOCK* run = con->run_block;
    // State s is results row s + 2, so the test needs s + 2 below row_count. For example, with
    // row_doubles = 5, state 0 starts at results + 10.
    if (run->results == nullptr || state < 0 || state + 2 >= run->row_count) return nullptr;
    return run->results + static_cast<size_t>(state + 2) * static_cast<size_t>(run->row_doubles);
}

double rsk_position_base_value(RSKCON* con) { return con->run_block->loop.base_value_copy; }
double rsk_position_base_exposure(RSKCON* con) { return con->run_block->valuation.exposure; }

void rsk_report_volatility(RSKCON* con, const RSKANLPROC* run, const RSKVARIABLE* factor) {
    // The analysis type's description ("Profit/Loss Curve"): rskcsat answers its length.
    const char* type = nullptr;
    const int kind = run->analysis != nullptr ? static_cast<int>(run->analysis->kind) : 0;
    // A null text or a negative length from rskcsat falls back to an empty type.
    int type_length = rskcsat(con, kind, &type);
    if (type == nullptr || type_length < 0) {
        type = "";
        type_length = 0;
    }
    const RSKOBJNAME empty{};
    const RSKOBJNAME& analysis = run->analysis != nullptr ? run->analysis->name : empty;
    const int flen = name_length(factor->name);
    const char* ftext = name_text(factor->name);
    xpmlog(598, 2690, type_length, type, name_length(analysis), name_text(analysis), flen,
           ftext, flen, ftext, flen, ftext);
}

int check_missing_vol(RSKCON* con, const RSKANLPROC* run, const RSKVARIABLE* factor, double* volatility, int report) {
    // The value at std_address is tried first, then the linked variable's current value. Only a
    // present value above 0 is accepted, so zero or negative volatilities are reported like
    // missing ones.
    double s = factor->std_address != nullptr ? *factor->std_address : qor::missing();
    // Without a volatility in the run's volatility data, the linked volatility variable's value
    // in the current market is the factor's volatility.
    if (qor::is_missing(s)) {
        const RSKVARIABLE* linked = rsk_linked_volatility(factor);
        if (linked != nullptr) s = rsk_shift_get(linked);
    }
    if (!qor::is_missing(s) && s > 0) {
        *volatility = s;
        return 0;
    }
    if (report) rsk_report_volatility(con, run, factor);
    return 1;
}

// Worked example with n = 5, a = -0.1, z = 0.1 and base 100. A relative shift gives start 90 and
// step 100 * 0.2 / 4 = 5, so the points run from 90 to 110. An absolute shift gives start 99.9 and
// step 0.05.
int get_x_inc(RSKCON* con, const RSKANLPROC* run, const RSKVARIABLE* factor, uint32_t type, double a, double z,
              int64_t n, double base, double* start, double* step, int element) {
    // One grid point has no step: the point is the first amount.
    const double d = n > 1 ? static_cast<double>(n - 1) : 0.0;
    auto per_point = [d](double span) { return d > 0 ? span / d : 0.0; };
    switch (type) {
    case RSKSHIFT_VALUE:
        *start = a;
        *step = per_point(z - a);
        return 0;
    case RSKSHIFT_ABSOLUTE:
        *start = base + a;
        *step = per_point(z - a);
        return 0;
    case RSKSHIFT_RELATIVE:
        *start = base * (a + 1.0);
        *step = per_point(base * ((z + 1.0) - (a + 1.0)));
        return 0;
    case RSKSHIFT_VOLATILITY: {
        double s = 0;
        if (check_missing_vol(con, run, factor, &s, 1) != 0) {
            *start = base;
            *step = 0;
            return 1;
        }
        // At measurement level 2 the shift is additive in volatility units. For an element the
        // grid stays in log terms without the base. Otherwise the two ends are base * exp(a*s) and
        // base * exp(z*s), and the points are spaced evenly between them.
        if (factor->measurement_level == 2) {
            *start = a * s + base;
            *step = per_point((z - a) * s);
        } else if (element) {
            *start = a * s;   // in log terms: the state takes exp(x) times the base
            *step = per_point((z - a) * s);
        } else {
            const double lo = rsk_shift_exp(a * s, 1.0);
            const double hi = rsk_shift_exp(z * s, 1.0);
            *start = qor::is_missing(lo) ? lo : base * lo;
            *step = qor::is_missing(lo) || qor::is_missing(hi) ? qor::missing() : per_point(base * (hi - lo));
        }
        return 0;
    }
    default:
        xebug("unsupported perturbation type %u.", type);
        return 2;
    }
}

int plgrid_rollup(RSKCON* con, RSKANLPROC* run, void* parent, void* child, int mode, int) {
    // Only mode 0 rolls up; any other mode returns 0 and leaves both cells as they are.
    if (mode != 0) return 0;
    return rsasum(con, run, run != nullptr ? run->analysis : nullptr, parent, child);
}

int plgrid_positions(RSKCON* con, RSKANLPROC* run, void* area, int64_t first, int64_t last) {
    auto* work = static_cast<RSKGRIDWORK*>(run->work);
    if (work == nullptr || area == nullptr) return 1;
    int64_t state = run->first_state;
    // first and last count from the analysis's first state and are made absolute here. The shared
    // state cursor lets each item continue where the previous one stopped, and a nonzero answer
    // from rsk_grid_range ends the loop once a state passes last.
    first += state;
    last += state;
    for (int32_t i = 0; i < work->count; ++i)
        if (rsk_grid_range(con, run, work->items[i], first, last, area, &state) != 0) return 0;
    return 0;
}
