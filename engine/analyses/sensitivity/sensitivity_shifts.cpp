// The services the finite-difference analyses share: shift options and sizes, factor values in
// the current market, appending and skipping states, part ranges and the price matrix.
#include "engine/analyses/sensitivity/sensitivity_shifts.h"

#include <cmath>
#include <cstring>

#include "engine/analyses/shared/analysis_phases.h"
#include "engine/analyses/scenario/shifted_states.h"
#include "engine/model/control/out_of_memory.h"
#include "engine/model/options/engine_options.h"
#include "engine/model/projects/projects.h"
#include "engine/output/rskgds.h"
#include "engine/tables/analysis_processing.h"
#include "engine/tables/variable_record.h"

#include "common/memory/pool_memory.h"
#include "engine/tables/free_lists.h"
#include "engine/tables/pricing_records.h"
#include "engine/tables/project_run_records.h"
#include "engine/tables/run_block.h"
#include "engine/tables/upcall_table.h"
#include "host/missing.h"
#include "host/pool.h"

namespace {

// Missing, 0 and values above 1 take the default; a negative value keeps its magnitude.
double option_or_default(double value, double fallback) {
    // NaN is tested apart from the missing value. For example, -0.001 becomes 0.001, while 0 or 2
    // takes the fallback.
    if (qor::is_missing(value) || std::isnan(value) || value == 0 || value > 1) return fallback;
    return std::fabs(value);
}

// The run's own options come before the run block's general options; a null connection or run
// block gives null, and the defaults then stand.
const RSKOPTREC* run_options(RSKCON* con) {
    const RSKRUNBLOCK* run = con != nullptr ? con->run_block : nullptr;
    if (run == nullptr) return nullptr;
    return run->run_options != nullptr ? run->run_options : run->options;
}

// The finite-difference analyses shift plain factors only: an array factor has no single value.
bool is_array(const RSKVARIABLE* v) { return v != nullptr && v->data_type == RSKDTYPE_ARRAY; }

}  // namespace

RSKSHIFTOPTIONS rsa_shift_options(RSKCON* con) {
    const RSKOPTREC* options = run_options(con);
    // Starting from the defaults keeps them when the run has no options.
    RSKSHIFTOPTIONS s{kRskDefaultEpsilon, kRskDefaultLowerBound};
    if (options != nullptr) {
        s.epsilon = option_or_default(options->epsilon, kRskDefaultEpsilon);
        s.lower_bound = option_or_default(options->hlwbnd, kRskDefaultLowerBound);
    }
    return s;
}

double rsa_shift(const RSKSHIFTOPTIONS* options, double x) {
    if (qor::is_missing(x)) return qor::missing();
    // For example, with x = 100 and epsilon 1e-4 the shift is 0.01. With x = 0 it is the lower
    // bound 1e-6, so a zero base value still moves.
    const double relative = std::fabs(x * options->epsilon);
    return relative > options->lower_bound ? relative : options->lower_bound;
}

// An array factor reads as missing here, so rsa_take_shifts gives it a missing base value and a
// missing shift.
double rsa_factor_value(RSKVARIABLE* factor) { return is_array(factor) ? qor::missing() : rsk_shift_get(factor); }

void rsa_set_factor(RSKVARIABLE* factor, double value) {
    if (!is_array(factor)) rsk_shift_set(factor, value);
}

// The header is copied out of the first market vector, changed and copied back whole, rather than
// written in place. Without a run block or that vector, nothing is appended and the result is 1.
int rsa_append_state(RSKCON* con, RSKVARIABLE* first, RSKVARIABLE* second, int32_t item, int reuse) {
    RSKRUNBLOCK* run = con != nullptr ? con->run_block : nullptr;
    if (run == nullptr || run->market_vectors[0] == nullptr) return 1;
    RSKSTATEHEADER header;
    std::memcpy(&header, run->market_vectors[0], sizeof header);
    header.names[0] = first;
    header.names[1] = second;
    header.item = item;
    std::memcpy(run->market_vectors[0], &header, sizeof header);
    // A new group of states (the base state, one factor's pair, a pair of factors) gets its
    // STATES_A row, which the STATES view joins to the states by analysis, part and names.
    RSKRUNBLOCK::RSKSHIFTRUN& noted = run->shifted_states;
    // A row is noted only while states are being generated, and only when (first, second) differs
    // from the last noted group. The two states of one factor's pair therefore share one STATES_A
    // row.
    if (noted.generating != nullptr && (!noted.group_noted || noted.group[0] != first || noted.group[1] != second)) {
        // A view that joins on analysis and part only gets one row for all of the analysis's
        // groups, which names no factor: the parts of a divided run make different factors.
        RSKGDSSHAPE shape;
        rskgds_shape(con, &shape);
        const bool named = shape.join_names != 0;
        rsk_note_state_row(con, noted.generating, named && first != nullptr ? &first->name : nullptr,
                           named && second != nullptr ? &second->name : nullptr, item);
        noted.group[0] = first;
        noted.group[1] = second;
        noted.group_noted = 1;
    }
    // Any nonzero result from the market upcall maps to 1.
    return rsk_upcalls.rskmktu(con, reuse) != 0 ? 1 : 0;
}

// An undivided run, missing parameters or a part number outside 1..P all leave part 1 of 1.
void rsa_analysis_part(RSKCON* con, int32_t* part, int32_t* parts) {
    *part = 1;
    *parts = 1;
    const RSKRUNBLOCK* run = con != nullptr ? con->run_block : nullptr;
    if (run == nullptr || run->parms == nullptr || run->parms->analysis_parts <= 1) return;
    const int32_t p = run->parms->analysis_part, n = run->parms->analysis_parts;
    if (p < 1 || p > n) return;
    *part = p;
    *parts = n;
}

// For example, m = 10 and P = 3 give [0, 3), [3, 6) and [6, 10). The 64-bit product keeps (p-1)·m
// from overflowing.
void rsa_part_factors(int32_t m, int32_t part, int32_t parts, int32_t* first, int32_t* end) {
    if (parts <= 1) {
        *first = 0;
        *end = m;
        return;
    }
    *first = static_cast<int32_t>((static_cast<int64_t>(part) - 1) * m / parts);
    *end = static_cast<int32_t>(static_cast<int64_t>(part) * m / parts);
}

void rsa_state_range(RSKCON* con, int32_t m, int32_t* first, int32_t* end) {
    const RSKRUNBLOCK* run = con != nullptr ? con->run_block : nullptr;
    // Regenerate 0 takes every factor. A null run block or null parameters fall through to
    // rsa_analysis_part, which then gives 1 of 1 and so also every factor.
    if (run != nullptr && run->parms != nullptr && run->parms->regenerate == 0) {
        *first = 0;
        *end = m;
        return;
    }
    int32_t part = 1, parts = 1;
    rsa_analysis_part(con, &part, &parts);
    rsa_part_factors(m, part, parts, first, end);
}

void rsa_take_shifts(RSKCON* con, int32_t n, RSKVARIABLE* const* factors, double* base_values, double* shifts) {
    const RSKSHIFTOPTIONS options = rsa_shift_options(con);
    for (int32_t i = 0; i < n; ++i) {
        base_values[i] = rsa_factor_value(factors[i]);
        shifts[i] = rsa_shift(&options, base_values[i]);
    }
}

// Factors outside [first, end) with a base value count two states each, before or after the part,
// so the global numbering matches an undivided run. For example, with four factors and the part
// [1, 3), before and after are both 2.
int rsa_append_shift_pairs(RSKCON* con, int32_t n, RSKVARIABLE* const* factors, const double* base_values,
                           const double* shifts, int32_t first, int32_t end) {
    int64_t before = 0, after = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (qor::is_missing(base_values[i])) continue;
        if (i < first) before += 2;
        else if (i >= end) after += 2;
    }
    rsk_count_elsewhere(con, before);
    int rc = 0;
    // The loop stops at the first failed append, but the factor is still set back to x, and the
    // states after the part are still counted.
    for (int32_t i = first; i < end && rc == 0; ++i) {
        RSKVARIABLE* v = factors[i];
        const double x = base_values[i];
        if (qor::is_missing(x)) continue;
        rsa_set_factor(v, x + shifts[i]);
        rc = rsa_append_state(con, v, nullptr, i, 0);
        rsa_set_factor(v, x - shifts[i]);
        if (rc == 0) rc = rsa_append_state(con, v, nullptr, i, 1);
        rsa_set_factor(v, x);
    }
    rsk_count_elsewhere(con, after);
    return rc;
}

double rsa_state_value(RSKCON* con, int64_t state) {
    RSKRUNBLOCK* run = con != nullptr ? con->run_block : nullptr;
    // State s is row s + 2 of the price matrix; for example, state 0 reads row 2. A negative state
    // or a row at or past row_count reads as missing.
    if (run == nullptr || run->results == nullptr || state < 0 || state + 2 >= run->row_count) return qor::missing();
    return get_state_value(run, static_cast<int32_t>(state + 2))[0];
}

void* rsa_run_alloc(RSKCON* con, size_t bytes, const char* label) {
    qor_pool* pool = con->run_pool != nullptr ? con->run_pool : con->current_pool;
    // The run pool is used when there is one, otherwise the current pool. The connection must not
    // be null.
    void* block = bytes > 0 ? vmalcp_handler(pool, bytes, 0) : nullptr;
    if (block == nullptr) {
        rsknomem(con, bytes, label);
        return nullptr;
    }
    // The block is zeroed and its size added to the run's pool total.
    std::memset(block, 0, bytes);
    if (con->run_block != nullptr) con->run_block->run_pool_bytes += bytes;
    return block;
}

void* rsa_shift_block(RSKCON* con, size_t record_bytes, int32_t n, const char* label, RSKSHIFTBLOCKS* out) {
    // A negative n counts as 0. For example, n = 3 and a 40-byte record give pointers at bytes
    // 40..63 and 12 doubles from byte 64, so the four blocks start 0, 3, 6 and 9 doubles in.
    const size_t count = n > 0 ? static_cast<size_t>(n) : 0;
    const size_t pointers = sizeof(RSKVARIABLE*) * count;
    auto* block = static_cast<unsigned char*>(rsa_run_alloc(con, record_bytes + pointers + 4 * sizeof(double) * count, label));
    if (block == nullptr) return nullptr;
    out->factors = reinterpret_cast<RSKVARIABLE**>(block + record_bytes);
    auto* doubles = reinterpret_cast<double*>(block + record_bytes + pointers);
    for (size_t i = 0; i < 4 * count; ++i) doubles[i] = qor::missing();
    for (size_t b = 0; b < 4; ++b) out->blocks[b] = doubles + b * count;
    return block;
}

int rsa_append_run_factor(RSKCON* con, RSKANLPROC* run, RSKVARIABLE* variable, int32_t index) {
    RSKRUNBLOCK* block = con->run_block;
    if (block == nullptr) return 1;
    size_t bytes = 0;
    qor_pool* pool = con->run_pool != nullptr ? con->run_pool : con->current_pool;
    RSKRUNFACTOR* factor = rsk_take_free(block->free_run_factors, pool, kRskRunFactorChunk, &bytes);
    if (factor == nullptr) {
        rsknomem(con, bytes, "run factor list");
        return 1;
    }
    factor->next = nullptr;
    factor->variable = variable;
    factor->index = index;
    // The first append sets the head; every append sets the tail and raises the count, so the list
    // keeps its append order.
    if (run->run_factors_tail == nullptr) run->run_factors_head = factor;
    else run->run_factors_tail->next = factor;
    run->run_factors_tail = factor;
    ++run->run_factor_count;
    return 0;
}

double rsa_cell_get(const void* area, int64_t index) {
    double value;
    // The index counts doubles, so index 3 is byte offset 24. memcpy is used because the area may
    // sit on a 4-byte boundary.
    std::memcpy(&value, static_cast<const unsigned char*>(area) + index * static_cast<int64_t>(sizeof(double)),
                sizeof value);
    return value;
}

void rsa_cell_put(void* area, int64_t index, double value) {
    std::memcpy(static_cast<unsigned char*>(area) + index * static_cast<int64_t>(sizeof(double)), &value,
                sizeof value);
}

void rsa_cell_add(void* area, int64_t index, double value) {
    const double sum = rsa_cell_get(area, index);
    // A missing sum stays missing, so a slot once marked missing ignores every later addition;
    // rsadel2 relies on this to drop a slot for the whole cell.
    if (qor::is_missing(sum)) return;
    rsa_cell_put(area, index, qor::is_missing(value) ? qor::missing() : sum + value);
}

int rsa_analysis_name(const RSKANLPROC* run, const char** text) {
    // Without a run or analysis, the text is empty and the length is 0.
    if (run == nullptr || run->analysis == nullptr) {
        *text = "";
        return 0;
    }
    *text = run->analysis->name.name.text != nullptr ? run->analysis->name.name.text : "";
    return run->analysis->name.name.length;
}

int rsa_project_name(const RSKANLPROC* run, const char** text) {
    // Without a run or project, the text is empty and the length is 0.
    if (run == nullptr || run->project == nullptr) {
        *text = "";
        return 0;
    }
    *text = run->project->name.name.text != nullptr ? run->project->name.name.text : "";
    return run->project->name.name.length;
}
