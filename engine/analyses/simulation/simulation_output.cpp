// The result rows of a simulation cell: statistics (SIMSTAT), densities (SIMDENS), replication
// values (SIMVALUE) and the summary fields, each walked VaR type, horizon, output variable; and
// the risk factors' change statistics of the whole simulation (SIMRFS).
#include <cmath>
#include <cstring>
#include <vector>

#include "common/intervals/interval_arith.h"
#include "engine/analyses/shared/bucket_rows.h"
#include "engine/analyses/simulation/simulation_run.h"
#include "engine/output/result_datasets.h"
#include "engine/tables/project_run_records.h"
#include "engine/tables/run_block.h"
#include "engine/tables/variable_record.h"
#include "host/missing.h"
#include "host/print.h"

namespace {

constexpr double kEps12 = 1.110223024625157e-12;
constexpr double kEps16 = 1.110223024625157e-16;
constexpr double kSecondsPerDay = 86400.0;

using CellWriter = int (*)(RSKCON*, RSKSIMWORK*, RSKANLPROC*, uint8_t* block, void* area, RSKROWWRITER, RSKRESDS*);

void set_horizon(RSKCON* con, RSKSIMWORK* w, int32_t h) {
    RSKRUNBLOCK* rb = con->run_block;
    RSKROWVALUES& row = rb->result_sets.row;
    row.simulation_time = h + 1;
    w->horizon_date = rsasim_horizon_date(con, w, h);
    rb->result_sets.context.report_date = &w->horizon_date;
    row.date_ = w->horizon_date;   // the _date_ column of the simulation rows is the horizon's date
}

void set_variable(RSKROWVALUES& row, const RSKSIMOUTV& v) {
    std::memset(row.simulation_part, ' ', sizeof row.simulation_part);
    std::memcpy(row.simulation_part, v.name.name.text, v.name.name.length > 32 ? 32 : v.name.name.length);
    std::memset(row.simulation_part_label, ' ', sizeof row.simulation_part_label);
    std::memcpy(row.simulation_part_label, v.label, sizeof row.simulation_part_label);
}

// The base value a row of output variable v measures against: a named variable's base-case value
// in the cell (a bucket's base amount, a duration), else the cell's base value.
double variable_base(RSKCON* con, RSKANLPROC* run, void* area, const RSKSIMOUTV* v) {
    if (v != nullptr && v->variable != nullptr)
        return rsa_cell_output_base(con, run, area, v->variable, v->element > 0 ? v->element - 1 : 0);
    return rsasim_cell_base(run, area);
}

// What the percentages of a row of output variable v are taken of: an exposure's of the cell's
// current exposure (as SUMMARY's XaRPct), every other variable's of its base value.
double percent_base(RSKCON* con, RSKANLPROC* run, void* area, const RSKSIMOUTV* v) {
    if (v != nullptr && v->is_exposure) return rsasim_cell_exposure(run, area);
    return variable_base(con, run, area, v);
}

}  // namespace

double rskincValDate(RSKCON*, const RSKSIMWORK* w, int32_t h) {
    const double base = w->analysis_date;
    if (!qor::is_missing(w->fixed_date)) {
        if (w->fixed_date >= 0) return w->fixed_date;
        if (qor::is_missing(w->fixed_steps)) return base;
        h = static_cast<int32_t>(w->fixed_steps);
    }
    if (qor::is_missing(base)) return base;
    if (!w->datetime) return zintnx3(&w->interval, base, h, "S");
    const double seconds = std::floor((base + kEps16) * kSecondsPerDay);
    const double moved = zintnx3(&w->interval, seconds, h, "S");
    return qor::is_missing(moved) ? moved : moved / kSecondsPerDay;
}

double rsasim_horizon_date(RSKCON* con, const RSKSIMWORK* w, int32_t index) {
    if (index < 0 || index >= w->horizon_count) return qor::missing();
    if (w->step_dates != nullptr && !qor::is_missing(w->step_dates[index])) return w->step_dates[index];
    return rskincValDate(con, w, w->horizons[index]);
}

// Walks VaR types, horizons and output variables in the order of every simulation output and
// calls `cell` for each block with the row's identifying fields set. The largest code.
int process_simulations(RSKCON* con, CellWriter cell, RSKSIMWORK* w, RSKANLPROC* run, void* area, RSKROWWRITER writer,
                        RSKRESDS* resds) {
    int rc = 0;
    RSKROWVALUES& row = con->run_block->result_sets.row;
    // A cash-flow analysis' bucket rows carry their bucket dates, seen from the horizon date: the
    // rows of the run's bucket variables take them in order and start again at date 0 once every
    // date is used.
    const int32_t buckets = w->kind == RSKANL_CASHFLOW ? rsa_bucket_count(con) : 0;
    std::vector<double> dates(static_cast<size_t>(buckets));
    for (int32_t k = 0; k < w->var_types; ++k) {
        set_output_ids(con, w, k);
        for (int32_t h = 0; h < w->horizon_count; ++h) {
            set_horizon(con, w, h);
            if (buckets > 0) rsa_bucket_dates(con, w->horizon_date, dates.data());
            int32_t next_date = 0;
            for (int32_t v = 0; v < w->outv_count; ++v) {
                set_variable(row, w->outv[v]);
                row.buckdate = qor::missing();
                if (buckets > 0 && rsa_is_bucket_variable(con, w->outv[v].variable)) {
                    if (next_date >= buckets) next_date = 0;
                    row.buckdate = dates[static_cast<size_t>(next_date++)];
                }
                w->current = &w->outv[v];
                const int code = cell(con, w, run, rsasim_block(w, area, k, h, v), area, writer, resds);
                if (code > rc) rc = code;
            }
        }
    }
    w->current = nullptr;
    con->run_block->result_sets.context.report_date = nullptr;
    return rc;
}

namespace {

// The cell's counts and the distribution of its values, as SIMSTAT and COMBINE carry them.
void put_distribution_fields(RSKROWVALUES& row, const RSKSIMWORK* w, const RSKSIMSTATS& s) {
    row.nrep = s.total;
    row.n = s.valid;
    row.nmiss = s.total - s.valid;
    const int64_t h = static_cast<int64_t>(row.simulation_time) - 1;
    row.nadjust = w->adjusted_states != nullptr && h >= 0 && h < w->horizon_count
                      ? w->adjusted_states[static_cast<int64_t>(w->var_type) * w->horizon_count + h]
                      : qor::missing();
    row.mean = s.mean;
    row.std = s.std;
    row.skewness = s.skewness;
    row.kurtosis = s.kurtosis;
    row.min = s.minimum;
    row.median = s.median;
    row.max = s.maximum;
}

// The cell's value at risk as its statistics give it (an exposure's in the upper tail, the bounds
// as found), its expected shortfall and their percentages (an exposure's of the cell's current
// exposure, every other variable's of its base value): the fields of a SIMSTAT row, which
// COMBINE's exposure rows carry too.
void put_statistics_var_fields(RSKCON* con, RSKANLPROC* run, void* area, const RSKSIMOUTV* v, RSKROWVALUES& row,
                               const RSKSIMSTATS& s) {
    row.var = s.var;
    row.es = s.es;
    row.var_l = s.var_l;
    row.var_u = s.var_u;
    const double of = percent_base(con, run, area, v);
    row.var_pct = percent(s.var, of);
    row.var_pct_l = percent(s.var_l, of);
    row.var_pct_u = percent(s.var_u, of);
}

int statistics_row(RSKCON* con, RSKSIMWORK* w, RSKANLPROC* run, uint8_t* block, void* area, RSKROWWRITER writer,
                   RSKRESDS* resds) {
    RSKSIMSTATS s;
    rsasim_get_stats(block, &s);
    RSKROWVALUES& row = con->run_block->result_sets.row;
    const double base = variable_base(con, run, area, w->current);
    row.mtm = base;
    row.base_case_value = base;   // the SIMSTAT column BaseCaseValue
    put_distribution_fields(row, w, s);
    put_statistics_var_fields(con, run, area, w->current, row, s);
    row.tail_index = s.evt_percent;
    row.var_evt = s.evt_var;
    row.cond_expected_loss = s.evt_es;
    for (int i = 0; i < kRskPercentileColumns; ++i) row.percentiles[i] = s.quantiles[i + 1];
    return writer(con, resds);
}

int density_rows(RSKCON* con, RSKSIMWORK* w, RSKANLPROC* run, uint8_t* block, void* area, RSKROWWRITER writer,
                 RSKRESDS* resds) {
    const int32_t m = w->density_points;
    if (m < 1) return 0;
    const uint8_t* d = rsasim_density(w, block);
    RSKROWVALUES& row = con->run_block->result_sets.row;
    const double base = percent_base(con, run, area, w->current);
    double total = rsasim_get(d, 3 * m);
    if (qor::is_missing(total)) total = -1.0;
    int rc = 0;
    for (int32_t k = 0; k < m; ++k) {
        double x = rsasim_get(d, k);
        if (!qor::is_missing(x) && std::fabs(x) <= kEps12) x = 0.0;
        const double cumulative = rsasim_get(d, 2 * m + k);
        row.x = k + 1;
        row.profit = x;
        // The grid value as a percentage of the cell's |base| and, as Return, that fraction.
        row.pl_pct = percent(x, base);
        row.return_ = qor::is_missing(row.pl_pct) ? row.pl_pct : row.pl_pct * 0.01;
        row.pdf = rsasim_get(d, m + k);
        if (!(total > kEps16) || qor::is_missing(cumulative)) {
            row.cdf = row.cdf_adj = qor::missing();
        } else {
            row.cdf = cumulative / total;
            row.cdf_adj = row.cdf - cumulative;
        }
        const int code = writer(con, resds);
        if (code > rc) rc = code;
    }
    return rc;
}

// A loss variable's value at risk, its bounds (the first takes the larger), its expected
// shortfall and their percentages of the cell's value.
void put_var_fields(RSKROWVALUES& row, const RSKSIMSTATS& s, double base) {
    row.var = s.var;
    row.es = s.es;
    const bool ordered = qor::is_missing(s.var_l) || qor::is_missing(s.var_u) || s.var_l >= s.var_u;
    row.var_l = ordered ? s.var_l : s.var_u;
    row.var_u = ordered ? s.var_u : s.var_l;
    row.var_pct = percent(row.var, base);
    row.var_pct_l = percent(row.var_l, base);
    row.var_pct_u = percent(row.var_u, base);
}

// The exposure at risk (bounds ascending) and its percentages of the cell's current exposure.
void put_xar_fields(RSKROWVALUES& row, const RSKSIMSTATS& s, double exposure) {
    const bool ascending = qor::is_missing(s.var_l) || qor::is_missing(s.var_u) || s.var_l <= s.var_u;
    row.xar = s.var;
    row.xar_l = ascending ? s.var_l : s.var_u;
    row.xar_u = ascending ? s.var_u : s.var_l;
    row.xar_pct = percent(row.xar, exposure);
    row.xar_pct_l = percent(row.xar_l, exposure);
    row.xar_pct_u = percent(row.xar_u, exposure);
}

// The analysis's COMBINE rows, one per VaR type, horizon and variable: of the P/L and return
// variables the VaR (the first bound takes the larger value), of the exposure its value at risk,
// shortfall and bounds as its SIMSTAT row carries them, and the XaR (bounds in ascending order);
// each row carries its own measures, with the counts and the distribution of its values that the
// variable's SIMSTAT row carries.
int summary_fields(RSKCON* con, RSKSIMWORK*, RSKANLPROC* run, uint8_t* block, void* area, RSKROWWRITER writer,
                   RSKRESDS* resds) {
    const RSKSIMOUTV* v = nullptr;
    RSKRUNBLOCK* rb = con->run_block;
    RSKSIMWORK* w = rsasim_work(run);
    v = w->current;
    if (v == nullptr || !(v->is_pl || v->is_return || v->is_exposure)) return 0;
    RSKSIMSTATS s;
    rsasim_get_stats(block, &s);
    RSKROWVALUES& row = rb->result_sets.row;
    put_distribution_fields(row, w, s);
    if (v->is_exposure) {
        // The exposure at risk: the upper quantile of the cell's simulated exposure, as a
        // percentage of its current exposure.
        const double exposure = rsasim_cell_exposure(run, area);
        row.mtm = rsasim_cell_base(run, area);
        row.exposure = exposure;
        put_statistics_var_fields(con, run, area, v, row, s);
        put_xar_fields(row, s, exposure);
        return writer(con, resds);
    }
    const double base = rsasim_cell_base(run, area);
    row.mtm = base;
    row.xar = row.xar_l = row.xar_u = row.xar_pct = row.xar_pct_l = row.xar_pct_u = qor::missing();
    put_var_fields(row, s, base);
    return writer(con, resds);
}

// The simulation's fields of the cell's one summary row (SUMMARY): the value at risk, its bounds
// (the first takes the larger), the expected shortfall and their percentages of the cell's value,
// of the P/L variable (of the return variable when there is no P/L), and the exposure at risk of
// the exposure variable (bounds ascending), each unconditional and at the last horizon, where the
// walk over the horizons ends. No row is written here: the engine writes the cell's row once, after
// every analysis has put its fields, so that the summary's cells add up to the book.
int summary_cell_fields(RSKCON* con, RSKSIMWORK* w, RSKANLPROC* run, void* area) {
    if (w->var_types < 1 || w->horizon_count < 1) return 0;
    const int32_t h = w->horizon_count - 1;
    int32_t pl = -1, ret = -1, exposure = -1;
    for (int32_t v = 0; v < w->outv_count; ++v) {
        if (w->outv[v].is_pl && pl < 0) pl = v;
        if (w->outv[v].is_return && ret < 0) ret = v;
        if (w->outv[v].is_exposure && exposure < 0) exposure = v;
    }
    RSKROWVALUES& row = con->run_block->result_sets.row;
    const int32_t loss = pl >= 0 ? pl : ret;
    if (loss >= 0) {
        RSKSIMSTATS s;
        rsasim_get_stats(rsasim_block(w, area, 0, h, loss), &s);
        const double base = rsasim_cell_base(run, area);
        put_var_fields(row, s, base);
    }
    if (exposure >= 0) {
        RSKSIMSTATS s;
        rsasim_get_stats(rsasim_block(w, area, 0, h, exposure), &s);
        const double current = rsasim_cell_exposure(run, area);
        put_xar_fields(row, s, current);
    }
    return 0;
}

int importance_rows(RSKCON* con, RSKSIMWORK* w, RSKANLPROC* run, uint8_t*, void* area, RSKROWWRITER writer,
                    RSKRESDS* resds) {
    return rsasim_importance_rows(con, w, run, area, writer, resds);
}

// One row per replication of the P/L (and exposure) cells with their quintile and decile.
int replication_rows(RSKCON* con, RSKSIMWORK* w, RSKANLPROC* run, void* area, RSKROWWRITER writer, RSKRESDS* resds) {
    RSKROWVALUES& row = con->run_block->result_sets.row;
    const double base = rsasim_cell_base(run, area);
    int32_t pl = -1, exposure = -1;
    for (int32_t v = 0; v < w->outv_count; ++v) {
        if (w->outv[v].is_pl && pl < 0) pl = v;
        if (w->outv[v].is_exposure && exposure < 0) exposure = v;
    }
    int rc = 0;
    for (int32_t k = 0; k < w->var_types; ++k) {
        set_output_ids(con, w, k);
        for (int32_t h = 0; h < w->horizon_count; ++h) {
            set_horizon(con, w, h);
            double pq[4], pd[9], eq[4], ed[9];
            RSKSIMSTATS ps{}, es{};
            if (pl >= 0) rsasim_get_stats(rsasim_block(w, area, k, h, pl), &ps);
            if (exposure >= 0) rsasim_get_stats(rsasim_block(w, area, k, h, exposure), &es);
            get_cutpoints(con, w, &ps, pq, pd);
            get_cutpoints(con, w, &es, eq, ed);
            const bool pl_classes = pl >= 0 && ps.valid >= 2 && !qor::is_missing(pq[0]);
            const bool exposure_classes = exposure >= 0 && es.valid >= 2 && !qor::is_missing(eq[0]);
            // An analysis part writes the replications it priced, numbered as in the whole run;
            // the others belong to the other parts' rows.
            for (int32_t i = 0; i < w->part_count; ++i) {
                const int32_t r = w->part_first + i * w->part_step;
                row.simulation_replication = r + 1;
                row.mtm = base;
                row.pl = pl >= 0 ? rsasim_get(rsasim_values(w, rsasim_block(w, area, k, h, pl)), r) : qor::missing();
                row.exposure = exposure >= 0 ? rsasim_get(rsasim_values(w, rsasim_block(w, area, k, h, exposure)), r)
                                             : qor::missing();
                // The cell's value in the replication's state, and its P/L against the base.
                row.value = qor::is_missing(row.pl) || qor::is_missing(base) ? qor::missing() : base + row.pl;
                row.pl_pct = percent(row.pl, base);
                row.return_ = qor::is_missing(row.pl_pct) ? row.pl_pct : row.pl_pct * 0.01;
                row.quintile = row.decile = row.exposure_quintile = row.exposure_decile = qor::missing();
                if (pl_classes) get_quant_index(con, row.pl, pq, pd, &row.quintile, &row.decile);
                if (exposure_classes)
                    get_quant_index(con, row.exposure, eq, ed, &row.exposure_quintile, &row.exposure_decile);
                const int code = writer(con, resds);
                if (code > rc) rc = code;
            }
        }
    }
    return rc;
}

}  // namespace

int rsasim_output(RSKCON* con, RSKANLPROC* run, void* area, RSKROWWRITER writer, RSKRESDS* resds) {
    RSKSIMWORK* w = rsasim_work(run);
    if (w == nullptr || area == nullptr || resds == nullptr || writer == nullptr || con->run_block == nullptr) return 1;
    switch (resds->kind) {
    case RSKRES_SIMSTAT: return process_simulations(con, &statistics_row, w, run, area, writer, resds);
    case RSKRES_SIMDENS: return process_simulations(con, &density_rows, w, run, area, writer, resds);
    case RSKRES_COMBINE: return process_simulations(con, &summary_fields, w, run, area, writer, resds);
    case RSKRES_SUMMARY: return summary_cell_fields(con, w, run, area);
    case RSKRES_SIMVALUE: return replication_rows(con, w, run, area, writer, resds);
    case RSKRES_SIMRFIM: return process_simulations(con, &importance_rows, w, run, area, writer, resds);
    default: return 0;
    }
}

int rsasiml(RSKCON* con, RSKANLPROC* run, void* area, RSKROWWRITER writer, RSKRESDS* resds) {
    RSKSIMWORK* w = rsasim_work(run);
    if (w == nullptr || area == nullptr || resds == nullptr || writer == nullptr || con->run_block == nullptr) return 1;
    switch (resds->kind) {
    case RSKRES_COMBINE:
    case RSKRES_SIMSTAT: return process_simulations(con, &statistics_row, w, run, area, writer, resds);
    case RSKRES_SIMDENS: return process_simulations(con, &density_rows, w, run, area, writer, resds);
    case RSKRES_SIMRFIM: return process_simulations(con, &importance_rows, w, run, area, writer, resds);
    default:
        xebug("rsasiml: bad type %i.", resds->kind);
        return 1;
    }
}

namespace {

// The statistic of one SIMRFS row: 0 count, 1 base value, 2 mean, 3 standard deviation, 4 and 5
// the smallest and largest change. Missing for a factor without a valid change.
double rf_statistic(const RSKSIMRFSTAT& s, int which) {
    if (which == 0) return s.count;
    if (which == 1) return s.base;
    if (s.count <= 0) return qor::missing();
    switch (which) {
    case 2: return s.sum;
    case 3: return s.squares;
    case 4: return s.minimum;
    default: return s.maximum;
    }
}

void put_factor_value(RSKVARIABLE* v, double value) {
    if (v != nullptr && v->value != nullptr && v->data_type != RSKDTYPE_ARRAY) std::memcpy(v->value, &value, 8);
}

double factor_value(const RSKVARIABLE* v) {
    double value = qor::missing();
    if (v != nullptr && v->value != nullptr && v->data_type != RSKDTYPE_ARRAY) std::memcpy(&value, v->value, 8);
    return value;
}

}  // namespace

int rsasim_rf_rows(RSKCON* con, RSKANLPROC* run) {
    static const char* const kLabels[6] = {"N       ", "Value   ", "Mean    ", "Std     ", "Minimum ", "Maximum "};
    RSKSIMWORK* w = rsasim_work(run);
    RSKRUNBLOCK* rb = con->run_block;
    if (w == nullptr || rb == nullptr || w->rf_stats == nullptr) return 0;
    RSKRUNRESULTS& r = rb->result_sets;
    RSKRESDS* resds = &r.descriptors[RSKRES_SIMRFS];
    if (!resds->open) return 0;
    // The risk-factor columns read the factors' own value slots: each statistic is put there for
    // its row, and the slots' values are put back at the end.
    const int32_t n = w->rf_count;
    std::vector<RSKVARIABLE*> factors;
    std::vector<double> saved;
    for (RSKRUNFACTOR* factor = run->run_factors_head; factor != nullptr && static_cast<int32_t>(factors.size()) < n;
         factor = factor->next) {
        factors.push_back(factor->variable);
        saved.push_back(factor_value(factor->variable));
    }
    const int32_t f = static_cast<int32_t>(factors.size());
    std::memcpy(&r.row, &r.row_template, sizeof r.row);
    const RSKNAMEREC& name = w->analysis->name.name;
    std::memset(r.row.analysis_name, ' ', sizeof r.row.analysis_name);
    std::memcpy(r.row.analysis_name, name.text, name.length > 32 ? 32 : name.length);
    r.context.analysis = run;
    r.context.analysis_number = run->ordinal;
    // The states are made before the output phase sets the part of the run into the context.
    if (rb->parms != nullptr) {
        r.context.analysis_part = rb->parms->analysis_part;
        r.context.analysis_parts = rb->parms->analysis_parts;
    }
    const int32_t result_number = resds->result_number;
    resds->result_number = run->ordinal;
    int rc = 0;
    for (int32_t k = 0; k < w->var_types; ++k) {
        set_output_ids(con, w, k);
        for (int32_t h = 0; h < w->horizon_count; ++h) {
            set_horizon(con, w, h);
            for (int which = 0; which < 6; ++which) {
                for (int32_t i = 0; i < f; ++i)
                    put_factor_value(factors[static_cast<size_t>(i)],
                                     rf_statistic(w->rf_stats[(static_cast<int64_t>(k) * w->horizon_count + h) * n + i], which));
                std::memset(r.row.type, ' ', sizeof r.row.type);
                std::memcpy(r.row.type, kLabels[which], 8);
                const int code = rskput(con, resds);
                if (code > rc) rc = code;
            }
        }
    }
    for (int32_t i = 0; i < f; ++i) put_factor_value(factors[static_cast<size_t>(i)], saved[static_cast<size_t>(i)]);
    resds->result_number = result_number;
    r.context.analysis = nullptr;
    r.context.analysis_number = 0;
    set_output_ids(con, w, 0);
    return rc;
}
