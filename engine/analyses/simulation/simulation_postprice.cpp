// The post-pricing pass of a simulation cell: the post-pricing methods run once per VaR type,
// replication and horizon on the cell's replication values, and each post-priced variable's
// result goes into its own replication slot.
#include <cmath>
#include <cstring>

#include "engine/analyses/simulation/simulation_postvars.h"
#include "engine/analyses/simulation/simulation_run.h"
#include "engine/compiler/compiler_driver.h"
#include "engine/tables/builtins_records.h"
#include "engine/tables/run_block.h"
#include "engine/tables/run_storage_records.h"
#include "engine/tables/upcall_table.h"
#include "engine/tables/variable_record.h"
#include "host/missing.h"
#include "host/print.h"

namespace {

// Smallest base magnitude a return is divided by; a base at or below it in magnitude gives a
// missing return.
constexpr double kEps16 = 1.110223024625157e-16;

// Address of the program symbol `name`, or of its `member` when one is given; null whenever the
// lookup returns nonzero.
double* symbol_of(RSKCON* con, const char* name, int length, const char* member) {
    double* at = nullptr;
    return lookup_sym(con, name, length, member, &at) == 0 ? at : nullptr;
}

// The name an input is handed over under: the run's own names for the built-in values.
bool input_name(const RSKSIMOUTV& v, const char** name, int* length) {
    // Only P/L, Return and Exposure are handed under run names; for every other variable the
    // caller binds the variable's own symbol and uses its output name for the members.
    if (v.is_pl) {
        *name = "_VALUE_";
        *length = 7;
    } else if (v.is_return) {
        *name = "_RETURN_";
        *length = 8;
    } else if (v.is_exposure) {
        *name = "EXPOSURE";
        *length = 8;
    } else {
        return false;
    }
    return true;
}

// One allocation carved in this order: three pointer arrays of n, n base values, two doubles per
// element, the element records, one list, then the element-to-output indexes. For example, n = 3
// with one element gives 9 pointers, 3 + 2 doubles, one record, one list and one int32.
RSKPOSTPRICE* build_postprice(RSKCON* con, RSKSIMWORK* w) {
    const size_t n = static_cast<size_t>(w->outv_count);
    size_t elements = 0;
    // Must count exactly the outputs that reach the element branch below, which only priced
    // outputs with an element reach.
    for (int32_t v = 0; v < w->outv_count; ++v)
        if (w->outv[v].source_kind == RSKSIMSRC_PRICED && w->outv[v].element > 0) ++elements;
    const size_t bytes = sizeof(RSKPOSTPRICE) + 3 * n * sizeof(double*) + n * sizeof(double) +
                         elements * (2 * sizeof(double) + sizeof(RSKOUTVELEM) + sizeof(int32_t)) + sizeof(RSKOUTVLIST);
    auto* t = static_cast<RSKPOSTPRICE*>(rsk_upcalls.rskmem_alloc(con, bytes, "postprice memory", RSKMEM_POSTPROCESSING, 1));
    if (t == nullptr) return nullptr;
    t->symbols = reinterpret_cast<double**>(t + 1);
    t->mtm_symbols = t->symbols + n;
    t->value_symbols = t->mtm_symbols + n;
    t->mtm = reinterpret_cast<double*>(t->value_symbols + n);
    t->element_values = t->mtm + n;
    t->elements = reinterpret_cast<RSKOUTVELEM*>(t->element_values + 2 * elements);
    t->elements_list = reinterpret_cast<RSKOUTVLIST*>(t->elements + elements);
    t->element_outv = reinterpret_cast<int32_t*>(t->elements_list + 1);
    *t->elements_list = RSKOUTVLIST{t->elements, 0};
    // -1 marks an absent built-in; the first P/L and the first exposure entry win.
    t->pl = t->exposure = -1;
    for (int32_t v = 0; v < w->outv_count; ++v) {
        const RSKSIMOUTV& o = w->outv[v];
        if (o.is_pl && t->pl < 0) t->pl = v;
        if (o.is_exposure && t->exposure < 0) t->exposure = v;
        if (o.source_kind == RSKSIMSRC_POSTVALUATION) continue;
        // Post-priced variables are read back through symbols[v] after each run; priced_count lets
        // the pass skip cells with none.
        if (o.source_kind == RSKSIMSRC_POSTPRICING) {
            t->symbols[v] = rsasim_variable_symbol(con, o);
            ++t->priced_count;
            continue;
        }
        const char* name = nullptr;
        int length = 0;
        if (input_name(o, &name, &length)) {
            t->symbols[v] = symbol_of(con, name, length, nullptr);
        } else {
            t->symbols[v] = rsasim_variable_symbol(con, o);
            name = o.name.name.text;
            length = o.name.name.length;
        }
        t->mtm_symbols[v] = symbol_of(con, name, length, "MtM");
        t->value_symbols[v] = symbol_of(con, name, length, "value");
        // OUTV_ELEM sees only MTM and VALUE for these elements; its other statistics stay null.
        if (o.element > 0) {
            const int32_t e = t->elements_list->count++;
            RSKOUTVELEM& element = t->elements[e];
            const int32_t shown = o.name.name.length < 32 ? o.name.name.length : 32;
            element.name_length = static_cast<int16_t>(shown);
            std::memcpy(element.name, o.name.name.text, static_cast<size_t>(shown));
            for (const double*& statistic : element.statistics) statistic = nullptr;
            element.statistics[RSKOUTV_MTM] = &t->element_values[2 * e];
            element.statistics[RSKOUTV_VALUE] = &t->element_values[2 * e + 1];
            t->element_outv[e] = v;
        }
    }
    t->horizon = symbol_of(con, "_HORIZON_", 9, nullptr);
    t->date = symbol_of(con, "_DATE_", 6, nullptr);
    return t;
}

void put(double* at, double x) {
    if (at != nullptr) *at = x;
}

// A negative index (no P/L or exposure output) yields missing instead of touching a block.
double value_at(const RSKSIMWORK* w, void* area, int32_t k, int32_t h, int32_t v, int64_t r) {
    if (v < 0) return qor::missing();
    return rsasim_get(rsasim_values(w, rsasim_block(w, area, k, h, v)), r);
}

// P/L and return slots hold changes against the base value (returns become fractions only when
// the cell finishes), so their value in the state is the change plus the base, and the return
// is the change over the base's magnitude. A negative exposure is handed over as 0.
void set_vars_postprc(RSKCON* con, RSKSIMWORK* w, void* area, const double* mtm, int32_t k, int32_t h, int64_t r) {
    // Example: a P/L change of -5 on a base of 100 is handed as 95; a return change of -10 with a
    // P/L base of -200 is handed as -10 / 200 = -0.05. Without a P/L output the return's own base
    // is used, which rsasim_outv_base makes 0, so the return is missing.
    RSKPOSTPRICE* t = w->postprice;
    for (int32_t v = 0; v < w->outv_count; ++v) {
        const RSKSIMOUTV& o = w->outv[v];
        if (o.source_kind != RSKSIMSRC_PRICED) continue;
        const double x = value_at(w, area, k, h, v, r);
        double handed = x;
        if (o.is_pl) {
            handed = qor::is_missing(x) || qor::is_missing(mtm[v]) ? qor::missing() : x + mtm[v];
        } else if (o.is_return) {
            const double base = mtm[t->pl >= 0 ? t->pl : v];
            const bool usable = !qor::is_missing(base) && std::fabs(base) > kEps16;
            handed = qor::is_missing(x) || !usable ? qor::missing() : x / std::fabs(base);
        } else if (o.is_exposure && !qor::is_missing(x) && x < 0.0) {
            handed = 0.0;
        }
        put(t->symbols[v], handed);
        // A return's base is a change against itself, so its MtM member is 0.
        put(t->mtm_symbols[v], o.is_return ? 0.0 : mtm[v]);
        put(t->value_symbols[v], handed);
    }
    // OUTV_ELEM gets the slot's raw replication value, not the adjusted value handed to the
    // symbols above.
    for (int32_t e = 0; e < t->elements_list->count; ++e) {
        const int32_t v = t->element_outv[e];
        t->element_values[2 * e] = mtm[v];
        t->element_values[2 * e + 1] = value_at(w, area, k, h, v, r);
    }
    put(t->horizon, w->horizons[h]);
    put(t->date, rsasim_horizon_date(con, w, h));
}

// Each post-priced variable's result into its slot; a run whose value-weighted variables are
// returns converts them back by the magnitude of the cell's value in the state (roll-up class 2)
// or by its exposure (class 1).
void save_vars_postprc(RSKCON* con, RSKSIMWORK* w, void* area, const double* mtm, int32_t k, int32_t h, int64_t r) {
    // value is the P/L change plus its base, missing without a P/L output. Example: a class-2
    // result of 0.02 with value -500 is saved as 0.02 * 500 = 10; class 1 multiplies by the
    // exposure slot as stored, without the floor at 0.
    RSKPOSTPRICE* t = w->postprice;
    const bool converts = con->run_block->loop.value_weighted != 0;
    const double pl = value_at(w, area, k, h, t->pl, r);
    const double value = t->pl < 0 || qor::is_missing(pl) || qor::is_missing(mtm[t->pl]) ? qor::missing()
                                                                                            : pl + mtm[t->pl];
    const double exposure = value_at(w, area, k, h, t->exposure, r);
    for (int32_t v = 0; v < w->outv_count; ++v) {
        const RSKSIMOUTV& o = w->outv[v];
        if (o.source_kind != RSKSIMSRC_POSTPRICING) continue;
        // A post-priced variable the program does not declare is saved as missing.
        double y = t->symbols[v] != nullptr ? *t->symbols[v] : qor::missing();
        const uint32_t rollup = o.variable != nullptr ? o.variable->rollup : 0;
        if (converts && (rollup == 1 || rollup == 2)) {
            const double factor = rollup == 2 ? (qor::is_missing(value) ? value : std::fabs(value)) : exposure;
            y = qor::is_missing(y) || qor::is_missing(factor) ? qor::missing() : y * factor;
        }
        rsasim_set(rsasim_values(w, rsasim_block(w, area, k, h, v)), r, y);
    }
}

}  // namespace

// Returns 1 when the work, area or run block is absent or the table cannot be allocated; the table
// is built on the first cell and kept in the work for later cells.
int postprice_sim_run(RSKCON* con, RSKANLPROC* run, void* area) {
    RSKSIMWORK* w = rsasim_work(run);
    if (w == nullptr || area == nullptr || con->run_block == nullptr) return 1;
    if (w->postprice == nullptr) {
        w->postprice = build_postprice(con, w);
        if (w->postprice == nullptr) return 1;
    }
    RSKPOSTPRICE* t = w->postprice;
    // No post-priced variables: nothing for the methods to produce, so the program is not run.
    if (t->priced_count == 0) return 0;
    const RSKNAMEREC& name = w->analysis->name.name;
    // Without a generated program every state would fail the same way, so the failure line is
    // given once and the pass ends with 2.
    if (rskcmpi(con, 0) == nullptr) {
        xpmlog(670, 3624, name.length, name.text);
        return 2;
    }
    double* mtm = t->mtm;
    // Base values depend only on the cell, so they are read once before the loops.
    for (int32_t v = 0; v < w->outv_count; ++v) mtm[v] = rsasim_outv_base(con, run, area, w->outv[v]);

    // OUTV_ELEM reads the elements' values in the replication while these methods run.
    RSKBUILTINRUN& builtins = con->run_block->builtins;
    // The caller's OUTV_ELEM list and phase are saved here and restored after the loops, so a pass
    // nested in another phase leaves it unchanged.
    const RSKOUTVLIST* const outer_list = builtins.post_pricing;
    const char outer_phase = builtins.outv_phase;
    builtins.post_pricing = t->elements_list;
    builtins.outv_phase = 'R';
    mark_postprc(con, 1);
    int rc = 0;
    // The loop order is VaR type, then replication, then horizon, and set_vars_postprc hands the
    // horizon and date of h each time.
    for (int32_t k = 0; k < w->var_types; ++k)
        for (int64_t r = 0; r < w->replications; ++r)
            for (int32_t h = 0; h < w->horizon_count; ++h) {
                set_vars_postprc(con, w, area, mtm, k, h, r);
                const int code = rskrcmp(con, nullptr, run->first_state);
                // Failure lines stop after kRskPostFailureLines, but every code still raises rc,
                // and the results are saved even when the run failed.
                if (code != 0) {
                    if (t->failures_reported < kRskPostFailureLines) {
                        ++t->failures_reported;
                        xpmlog(670, 3624, name.length, name.text);
                    }
                    if (code > rc) rc = code;
                }
                save_vars_postprc(con, w, area, mtm, k, h, r);
            }
    // Switches the post-pricing actions off again before the builtins are restored, so later
    // passes run their own methods only.
    mark_postprc(con, 0);
    builtins.post_pricing = outer_list;
    builtins.outv_phase = outer_phase;
    return rc;
}
