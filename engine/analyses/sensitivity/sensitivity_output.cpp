// Sensitivity analysis output: the rows of SENS, SENS2 and COMBINE, the risk-factor columns of
// SUMMARY, and the level rows of the result writer's level pass.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/analyses/shared/factor_rows.h"
#include "engine/analyses/sensitivity/sensitivity.h"
#include "engine/analyses/sensitivity/sensitivity_shifts.h"
#include "engine/output/result_datasets.h"
#include "engine/tables/analysis_processing.h"
#include "engine/tables/variable_record.h"
#include "host/missing.h"
#include "host/print.h"

namespace {

// The most characters of the instrument id that are kept ahead of the block number; the buffer
// adds 16 bytes for the number and the terminator.
constexpr int kInstIdText = 250;

// The name's length without its trailing blanks; a null text counts as length 0, so that id takes
// the "DG_" form below. For example, "BOND  " with length 6 gives 4.
int stripped(const RSKNAMEREC& name) {
    int length = name.text != nullptr ? name.length : 0;
    while (length > 0 && name.text[length - 1] == ' ') --length;
    return length;
}

// Copies the value into factor i's own value slot; a null factor, a factor without a slot and an
// array factor are skipped. rsadel7 calls this directly, so nothing restores those slots there.
void put_column(const RSKSENSWORK* w, int32_t i, double value) {
    RSKVARIABLE* v = w->factors[i];
    if (v != nullptr && v->value != nullptr && v->data_type != RSKDTYPE_ARRAY) std::memcpy(v->value, &value, sizeof value);
}

// The risk-factor columns of a row read the factors' value slots: each value is put there for
// the row and the slots' own values are put back afterwards.
struct Columns {
    const RSKSENSWORK* w;
    std::vector<double> saved;
    // Saves every factor's current slot value. The destructor writes them back, so the factors
    // hold their market values again on every return from the function that owns the object.
    // Copying is deleted so the restore happens only once.
    explicit Columns(const RSKSENSWORK* work) : w(work), saved(static_cast<size_t>(work->n)) {
        for (int32_t i = 0; i < w->n; ++i) saved[static_cast<size_t>(i)] = get(i);
    }
    ~Columns() {
        for (int32_t i = 0; i < w->n; ++i) put(i, saved[static_cast<size_t>(i)]);
    }
    Columns(const Columns&) = delete;
    Columns& operator=(const Columns&) = delete;
    // A factor without a numeric slot reads as missing; putting that back later is harmless
    // because put_column skips such factors.
    double get(int32_t i) const {
        const RSKVARIABLE* v = w->factors[i];
        double value = qor::missing();
        if (v != nullptr && v->value != nullptr && v->data_type != RSKDTYPE_ARRAY) std::memcpy(&value, v->value, sizeof value);
        return value;
    }
    void put(int32_t i, double value) const { put_column(w, i, value); }
};

// The cell holds the position value at slot 0, factor i's delta at 1+2i and its gamma at 2+2i,
// then the cross gammas from 1+2n. For example, with n = 3 the deltas sit at 1, 3, 5, the gammas
// at 2, 4, 6, and the pairs start at 7.
double base_value(const void* area) { return rsa_cell_get(area, 0); }
double delta_of(const void* area, int32_t i) { return rsa_cell_get(area, 1 + 2 * static_cast<int64_t>(i)); }
double gamma_of(const void* area, int32_t i) { return rsa_cell_get(area, 2 + 2 * static_cast<int64_t>(i)); }
// The mixed gamma of factors i and j; the own gamma where they are the same factor.
double pair_gamma(const RSKSENSWORK* w, const void* area, int32_t i, int32_t j) {
    if (i == j) return gamma_of(area, i);
    const int32_t low = std::min(i, j), high = std::max(i, j);
    // Ordering the pair as (low, high) makes (i, j) and (j, i) read the same cell.
    return rsa_cell_get(area, 1 + 2 * static_cast<int64_t>(w->n) + rsadel_pair_slot(low, high));
}
// A factor's base value as rows report it (the time factor: the analysis date).
double factor_base(const RSKSENSWORK* w, int32_t i) {
    // With theta on, the time factor is the last of the n factors.
    return w->theta && i == w->n - 1 ? w->analysis_date : w->base_values[i];
}

RSKRUNRESULTS* results_of(RSKCON* con) { return rskres_run(con); }

const RSKSENSWORK* work_of(const RSKANLPROC* run) {
    return run != nullptr ? static_cast<const RSKSENSWORK*>(run->work) : nullptr;
}

}  // namespace

// Writes the SENS rows. A VALUE row puts the base values in the factor columns and the position
// value in value. A DELTA row and a GAMMA row put the deltas and gammas in those columns. With
// cross gammas, one extra row per factor i holds its mixed gammas with each j. Returns 1 when
// there is no work, no results or no area.
int rsadel5(RSKCON* con, RSKANLPROC* run, void* area, RSKROWWRITER writer, RSKRESDS* resds) {
    const RSKSENSWORK* w = work_of(run);
    RSKRUNRESULTS* r = results_of(con);
    if (w == nullptr || r == nullptr || area == nullptr) return 1;
    RSKROWVALUES& row = r->row;
    const int32_t block = ++r->context.row_counter;
    const RSKANLSENS& s = run->analysis->sensitivity;
    if (s.instrument_type.name.length > 0) rsa_put_text(row.inst_type, sizeof row.inst_type, s.instrument_type.name.text, s.instrument_type.name.length);
    else rsa_put_text(row.inst_type, sizeof row.inst_type, "DELTA_GAMMA", 11);
    char id[kInstIdText + 16];
    const int id_length = std::min(stripped(s.instrument_id.name), kInstIdText);
    // The block number follows the stripped id, left-aligned in six places. For example, id "BOND"
    // and block 12 give "BOND12    ", and no id gives "DG_12    ".
    const int written = id_length > 0 ? std::snprintf(id, sizeof id, "%.*s%-6i", id_length, s.instrument_id.name.text, block)
                                      : std::snprintf(id, sizeof id, "DG_%-6i", block);
    // snprintf returns the length it would have written, so the count is clamped to what the
    // buffer holds.
    rsa_put_text(row.inst_id, sizeof row.inst_id, id, std::min<int>(written, static_cast<int>(sizeof id) - 1));
    // The VALUE, DELTA and GAMMA rows name no factor; only the cross-gamma rows set one.
    rsa_put_factor(row.name, row.label, nullptr);

    Columns columns(w);
    int rc = 0;
    for (int32_t i = 0; i < w->n; ++i) columns.put(i, factor_base(w, i));
    rsa_put_text(row.type, sizeof row.type, "VALUE   ", 8);
    row.value = base_value(area);
    // Every write receives the return code gathered so far, and the returned code replaces it.
    rc = rsa_write_row(con, writer, resds, rc);
    for (int32_t i = 0; i < w->n; ++i) columns.put(i, delta_of(area, i));
    rsa_put_text(row.type, sizeof row.type, "DELTA   ", 8);
    // Only the VALUE row carries the position value; the GAMMA row keeps this missing value.
    row.value = qor::missing();
    rc = rsa_write_row(con, writer, resds, rc);
    for (int32_t i = 0; i < w->n; ++i) columns.put(i, gamma_of(area, i));
    rsa_put_text(row.type, sizeof row.type, "GAMMA   ", 8);
    rc = rsa_write_row(con, writer, resds, rc);
    if (w->cross_gamma) {
        for (int32_t i = 0; i < w->n; ++i) {
            rsa_put_factor(row.name, row.label, w->factors[i]);
            for (int32_t j = 0; j < w->n; ++j) columns.put(j, pair_gamma(w, area, i, j));
            rc = rsa_write_row(con, writer, resds, rc);
        }
        // Cleared so that later writes through the shared row do not carry the last factor's name.
        rsa_put_factor(row.name, row.label, nullptr);
    }
    return rc;
}

// Writes the SENS2 rows: per factor, a DELTA row with its base value, delta and own gamma. With
// cross gammas, a GAMMA row follows for every j, including j == i, where pair_gamma gives the own
// gamma. The sensitivity column keeps factor i's delta on those rows because it is not reset.
int rsadel6(RSKCON* con, RSKANLPROC* run, void* area, RSKROWWRITER writer, RSKRESDS* resds) {
    const RSKSENSWORK* w = work_of(run);
    RSKRUNRESULTS* r = results_of(con);
    if (w == nullptr || r == nullptr || area == nullptr) return 1;
    RSKROWVALUES& row = r->row;
    ++r->context.row_counter;
    int rc = 0;
    for (int32_t i = 0; i < w->n; ++i) {
        rsa_put_factor(row.name, row.label, w->factors[i]);
        rsa_put_factor(row.name2, row.label2, nullptr);
        rsa_put_text(row.type, sizeof row.type, "DELTA", 5);
        row.value = factor_base(w, i);
        row.sensitivity = delta_of(area, i);
        row.gamma = gamma_of(area, i);
        rc = rsa_write_row(con, writer, resds, rc);
        if (!w->cross_gamma) continue;
        for (int32_t j = 0; j < w->n; ++j) {
            rsa_put_text(row.type, sizeof row.type, "GAMMA", 5);
            rsa_put_factor(row.name2, row.label2, w->factors[j]);
            row.value = factor_base(w, j);
            row.gamma = pair_gamma(w, area, i, j);
            rc = rsa_write_row(con, writer, resds, rc);
        }
    }
    return rc;
}

// Writes no rows itself: it only fills the factor columns. It returns 1 when the work or the area
// is missing.
int rsadel7(RSKCON*, RSKANLPROC* run, void* area, RSKROWWRITER, RSKRESDS*) {
    const RSKSENSWORK* w = work_of(run);
    if (w == nullptr || area == nullptr) return 1;
    // The engine writes the cell's summary row with these columns; the time factor has none.
    // They stay in place for that row: the engine restores the market after its summary rows.
    for (int32_t i = 0; i < w->n; ++i) put_column(w, i, w->theta && i == w->n - 1 ? qor::missing() : delta_of(area, i));
    return 0;
}

// Writes the COMBINE rows. Without cross gammas, the pairing is left to rsa_combine_pairs.
// Otherwise every row carries the position value; each factor i gets a row whose second name is
// "DELTA" with its delta, then one row per factor j with the mixed gamma.
int rsadel8(RSKCON* con, RSKANLPROC* run, void* area, RSKROWWRITER writer, RSKRESDS* resds) {
    const RSKSENSWORK* w = work_of(run);
    RSKRUNRESULTS* r = results_of(con);
    if (w == nullptr || r == nullptr || area == nullptr) return 1;
    RSKROWVALUES& row = r->row;
    ++r->context.row_counter;
    if (!w->cross_gamma) return rsa_combine_pairs(con, writer, resds, w->factors, w->n, area, "DELTA", "GAMMA");
    row.value = base_value(area);
    int rc = 0;
    for (int32_t i = 0; i < w->n; ++i) {
        rsa_put_factor(row.name, row.label, w->factors[i]);
        rsa_put_text(row.name2, sizeof row.name2, "DELTA", 5);
        // "DELTA" is not a factor, so the second label is blanked.
        rsa_put_text(row.label2, sizeof row.label2, nullptr, 0);
        row.sensitivity = delta_of(area, i);
        rc = rsa_write_row(con, writer, resds, rc);
        for (int32_t j = 0; j < w->n; ++j) {
            rsa_put_factor(row.name2, row.label2, w->factors[j]);
            row.sensitivity = pair_gamma(w, area, i, j);
            rc = rsa_write_row(con, writer, resds, rc);
        }
    }
    return rc;
}

// The level pass for SENS: the three row types over the analysis' factors.
int get_levels_sens(RSKCON* con, RSKANLPROC* run, RSKROWWRITER writer, RSKRESDS* resds) {
    const RSKSENSWORK* w = work_of(run);
    if (w == nullptr) return 1;
    const char* const types[] = {"VALUE", "DELTA", "GAMMA"};
    return rsa_type_levels(con, writer, resds, types, 3, w->factors, w->n);
}

// The level pass for SENS2: the two type rows, then one row per factor. The second name repeats
// the factor only when cross gammas are written.
int get_levels_sens2(RSKCON* con, RSKANLPROC* run, RSKROWWRITER writer, RSKRESDS* resds) {
    const RSKSENSWORK* w = work_of(run);
    RSKRUNRESULTS* r = results_of(con);
    if (w == nullptr || r == nullptr) return 1;
    RSKROWVALUES& row = r->row;
    int rc = 0;
    for (const char* type : {"DELTA   ", "GAMMA   "}) {
        rsa_put_text(row.type, sizeof row.type, type, 8);
        rc = rsa_write_row(con, writer, resds, rc);
    }
    for (int32_t i = 0; i < w->n; ++i) {
        rsa_put_factor(row.name, row.label, w->factors[i]);
        rsa_put_factor(row.name2, row.label2, w->cross_gamma ? w->factors[i] : nullptr);
        rc = rsa_write_row(con, writer, resds, rc);
    }
    return rc;
}

int get_levels_combine(RSKCON* con, RSKANLPROC* run, RSKROWWRITER writer, RSKRESDS* resds) {
    const RSKSENSWORK* w = work_of(run);
    if (w == nullptr) return 1;
    return rsa_combine_levels(con, writer, resds, w->factors, w->n, "DELTA", "GAMMA");
}

// Picks the level pass by result data set kind; a null data set counts as kind 0. An unknown kind
// is reported through xebug and returns 1.
int rsadel9(RSKCON* con, RSKANLPROC* run, void*, RSKROWWRITER writer, RSKRESDS* resds) {
    const int kind = resds != nullptr ? resds->kind : 0;
    switch (kind) {
    case RSKRES_SENS: return get_levels_sens(con, run, writer, resds);
    case RSKRES_SENS2: return get_levels_sens2(con, run, writer, resds);
    case RSKRES_COMBINE: return get_levels_combine(con, run, writer, resds);
    default: xebug("rsadel9: bad data set type %i.", kind); return 1;
    }
}

// Picks the row writer by result data set kind. Unlike the level pass, any other kind writes
// nothing and returns 0.
int rsadel_output(RSKCON* con, RSKANLPROC* run, void* area, RSKROWWRITER writer, RSKRESDS* resds) {
    switch (resds != nullptr ? resds->kind : 0) {
    case RSKRES_COMBINE: return rsadel8(con, run, area, writer, resds);
    case RSKRES_SUMMARY: return rsadel7(con, run, area, writer, resds);
    case RSKRES_SENS: return rsadel5(con, run, area, writer, resds);
    case RSKRES_SENS2: return rsadel6(con, run, area, writer, resds);
    default: return 0;
    }
}
