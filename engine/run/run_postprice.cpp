// The run-level post-processing of a project run: the run's output variables as post-processed
// cell variables, the post-pricing methods on each rolled-up cell and the post-valuation methods
// on each finished cell, with what the methods compute written back into the cell.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/analyses/scenario/shifted_states.h"
#include "engine/analyses/simulation/simulation_postvars.h"
#include "engine/compiler/compiler_driver.h"
#include "engine/run/output_vector_lists.h"
#include "engine/run/position_loop.h"
#include "engine/run/project_run.h"
#include "engine/run/project_run_support.h"
#include "engine/run/run_finish.h"
#include "engine/run/run_postprice.h"
#include "engine/tables/run_block.h"
#include "engine/tables/variable_record.h"
#include "host/missing.h"
#include "host/print.h"

using namespace rskrun_support;

namespace {

using qor::is_missing;

constexpr double kSmall = 1.110223024625157e-16;

// The sum kind of an output variable from its roll-up class: VALWEIGHTED (2) sums value-weighted
// (kind 1), EXPWEIGHTED (1) exposure-weighted (kind 2), every other class plainly (0).
int32_t sum_kind_of(const RSKVARIABLE* v) {
    if (v == nullptr) return 0;
    if (v->rollup == 2) return 1;
    if (v->rollup == 1) return 2;
    return 0;
}

int32_t post_code_of(const RSKVARIABLE* v) {
    if (v == nullptr) return RSKVARPOST_NONE;
    if (v->varpost == RSKVARPOST_VALUATION || v->varpost == RSKVARPOST_PRICING) return static_cast<int32_t>(v->varpost);
    return RSKVARPOST_NONE;
}

double load(void* record, int32_t offset) {
    double x;
    std::memcpy(&x, static_cast<uint8_t*>(record) + offset, sizeof x);
    return x;
}
void store(void* record, int32_t offset, double x) { std::memcpy(static_cast<uint8_t*>(record) + offset, &x, sizeof x); }

void put(double* slot, double x) {
    if (slot != nullptr) *slot = x;
}

double* symbol(RSKCON* con, const char* name, int length, const char* member) {
    double* at = nullptr;
    return lookup_sym(con, name, length, member, &at) == 0 ? at : nullptr;
}

bool is_return_name(const RSKOUTVAR& e) {
    static const char kReturn[] = "RETURN";
    if (e.name_length != 6) return false;
    for (int i = 0; i < 6; ++i)
        if (std::toupper(static_cast<unsigned char>(e.name[i])) != kReturn[i]) return false;
    return true;
}

// The program value an output variable is bound to: the variable's symbol, or "name[k]" for an
// element of an array variable. Null when the program does not know it.
double* variable_symbol(RSKCON* con, const RSKOUTVAR& e) {
    const RSKVARIABLE* v = e.variable;
    if (v == nullptr) return symbol(con, e.name, e.name_length, nullptr);
    const RSKNAMEREC& n = v->name.name;
    if (v->data_type != RSKDTYPE_ARRAY) return symbol(con, n.text, n.length, nullptr);
    char reference[64];
    const int length = std::snprintf(reference, sizeof reference, "%.*s[%d]", n.length > 32 ? 32 : n.length, n.text,
                                     static_cast<int>(e.element_offset / 8 + 1));
    double* at = nullptr;
    return lookup_array(con, reference, length, &at) == 0 ? at : nullptr;
}

// An input handed to the methods: its symbol and, when the program has them, its ".MtM" and
// ".value" forms. A cell holds base-case sums only, so all three receive the cell's value.
void hand_over(RSKCON* con, const char* name, int length, double x) {
    put(symbol(con, name, length, nullptr), x);
    put(symbol(con, name, length, "MtM"), x);
    put(symbol(con, name, length, "value"), x);
}

// x / d for the return mode: missing when either is missing or |d| is below the threshold.
double share_of(double x, double d) {
    if (is_missing(x) || is_missing(d) || std::fabs(d) < kSmall) return qor::missing();
    return x / d;
}
double weighed(double s, double w) { return is_missing(s) || is_missing(w) ? qor::missing() : s * w; }

// The exposure basis of a record: its exposure sum, missing staying missing, negative counted as 0.
double exposure_basis(const RSKCELLHEAD* head) {
    const double e = head->exposure_sum;
    return is_missing(e) || e >= 0 ? e : 0.0;
}

// Fills the methods' symbols from the record: _VALUE_ and EXPOSURE, every output variable that
// no post method computes (a variable named RETURN as _RETURN_), and the run symbols. With the
// return mode, value- and exposure-weighted inputs are handed over as shares of the record's value
// and exposure. Each input is also kept in `table` (entries - 2 inputs at most, then the two
// record sums).
void bind_inputs(RSKCON* con, void* record, RSKPPENTRY* table, int32_t entries, bool return_mode) {
    RSKRUNBLOCK* run = con->run_block;
    rskbcmp(con);   // the symbols' places, before the program's first run (it may not have run yet)
    const auto* head = static_cast<const RSKCELLHEAD*>(record);
    const double value = head->value_sum;
    const double basis = exposure_basis(head);
    int32_t n = 0;
    for (const RSKOUTVAR* e = run->output_variables->first; e != nullptr; e = e->next_in_order) {
        if (e->cell_offset < 0 || post_code_of(e->variable) != RSKVARPOST_NONE) continue;
        double x = load(record, e->cell_offset);
        if (return_mode) {
            const int32_t kind = sum_kind_of(e->variable);
            if (kind == 1) x = share_of(x, is_missing(value) ? value : std::fabs(value));
            else if (kind == 2) x = share_of(x, basis);
        }
        double* slot = is_return_name(*e) ? symbol(con, "_RETURN_", 8, nullptr) : variable_symbol(con, *e);
        put(slot, x);
        if (table != nullptr && n < entries - 2) {
            table[n].value = x;
            table[n].symbol = slot;
            ++n;
        }
    }
    hand_over(con, "_VALUE_", 7, value);
    hand_over(con, "EXPOSURE", 8, head->exposure_sum);
    if (table != nullptr && entries >= 2) {
        table[entries - 2].value = value;
        table[entries - 2].symbol = symbol(con, "_VALUE_", 7, nullptr);
        table[entries - 1].value = head->exposure_sum;
        table[entries - 1].symbol = symbol(con, "EXPOSURE", 8, nullptr);
    }
    put(symbol(con, "_DATE_", 6, nullptr), run->valuation_date);
    put(symbol(con, "_HORIZON_", 9, nullptr), qor::missing());
}

// Copies what the methods computed for the variables of post-processing code `code` into the
// record: with the return mode, a post-priced value- or exposure-weighted variable is the
// method's share times the record's value or exposure basis.
void take_back(RSKCON* con, void* record, int32_t code, bool return_mode, double** outvars, int32_t capacity) {
    RSKRUNBLOCK* run = con->run_block;
    const auto* head = static_cast<const RSKCELLHEAD*>(record);
    int32_t k = 0;
    for (const RSKOUTVAR* e = run->output_variables->first; e != nullptr; e = e->next_in_order) {
        if (e->cell_offset < 0 || post_code_of(e->variable) != code) continue;
        double* slot = variable_symbol(con, *e);
        if (outvars != nullptr && k < capacity) outvars[k++] = slot;
        double s = slot != nullptr ? *slot : qor::missing();
        if (return_mode && code == RSKVARPOST_PRICING) {
            const int32_t kind = sum_kind_of(e->variable);
            if (kind == 1) s = weighed(s, head->value_sum);
            else if (kind == 2) s = weighed(s, exposure_basis(head));
        }
        store(record, e->cell_offset, s);
    }
}

const char* program_name(RSKCON* con, int* length) {
    const RSKPROJECT* project = con->run_block->project;
    *length = project != nullptr ? length_of(project->name) : 0;
    return project != nullptr ? text_of(project->name) : "";
}

// Runs the program once on the main block with the post methods of one kind switched on.
int run_post_methods(RSKCON* con, int (*mark)(RSKCON*, int)) {
    if (rskcmpi(con, 0) == nullptr) return 2;
    mark(con, 1);
    const int rc = rskrcmp(con, nullptr, 0);
    mark(con, 0);
    return rc;
}

void report(RSKCON* con) {
    int length = 0;
    const char* name = program_name(con, &length);
    xpmlog(670, 3624, length, name);
}

// The post-pricing of the results that run the methods per scenario or per horizon and draw.
int postprice_results(RSKCON* con, void* record) {
    RSKRUNBLOCK* run = con->run_block;
    int rc = 0;
    for (RSKANLPROC* result = run->analyses_head; result != nullptr; result = result->next) {
        if (result->failed || result->postprice_count <= 0) continue;
        const int kind = kind_of(result);
        const int tool = tool_of(result);
        void* area = static_cast<uint8_t*>(record) + result->cell_offset;
        run->phases.current_result = result;
        int code = 0;
        if (kind == 5 || (kind == 13 && tool == 1)) code = postprice_scn_run(con, result, area);
        else if (simulates(kind) || (kind == 13 && tool != 0 && tool != 3)) code = postprice_sim_run(con, result, area);
        if (code > rc) rc = code;
    }
    run->phases.current_result = nullptr;
    return rc;
}

}  // namespace

int rskrun_post_variables(RSKCON* con) {
    RSKRUNBLOCK* run = con->run_block;
    RSKLOOPRUN& loop = run->loop;
    loop.ppvars = nullptr;
    loop.ppvar_count = 0;
    if (run->output_variables == nullptr) return 0;
    int32_t placed = 0;
    for (const RSKOUTVAR* e = run->output_variables->first; e != nullptr; e = e->next_in_order)
        if (e->cell_offset >= 0) ++placed;
    if (placed == 0) return 0;
    auto* vars = static_cast<RSKPPVAR*>(
        run_alloc(con, sizeof(RSKPPVAR) * static_cast<size_t>(placed), "post-processed output variables", RSKMEM_RESULTS));
    if (vars == nullptr) return 1;
    int32_t n = 0;
    for (const RSKOUTVAR* e = run->output_variables->first; e != nullptr; e = e->next_in_order) {
        if (e->cell_offset < 0) continue;
        RSKPPVAR& p = vars[n++];
        p.offset = e->cell_offset;
        p.sum_kind = sum_kind_of(e->variable);
        p.code = post_code_of(e->variable);
        // An exposure-weighted post-priced variable is rebuilt with the exposure sums.
        p.for_exposure = p.code == RSKVARPOST_PRICING && p.sum_kind == 2 ? 1 : 0;
    }
    loop.ppvars = vars;
    loop.ppvar_count = n;
    return 0;
}

int postprice_run(RSKCON* con, void* record) {
    RSKRUNBLOCK* run = con->run_block;
    if (run == nullptr || !run->phases.postprice) return 0;
    if (record == nullptr || run->output_variables == nullptr) return 1;
    RSKCELLPHASES& phases = run->phases;
    phases.current_cell = static_cast<uint8_t*>(record);
    const bool return_mode = run->loop.value_weighted != 0;

    bind_inputs(con, record, phases.postprice_head, phases.postprice_head_entries, return_mode);
    if (rskrun_publish_output_vectors(con, record, 'R') != 0) return 1;
    int rc = run_post_methods(con, &mark_postprc);
    rskrun_withdraw_output_vectors(con);
    if (rc != 0) report(con);
    take_back(con, record, RSKVARPOST_PRICING, return_mode, phases.postprice_outvars, phases.postprice_head_count + 1);

    const int results = postprice_results(con, record);
    if (results > rc) rc = results;
    return rc;
}

int postvar_head(RSKCON* con, void* record) {
    RSKRUNBLOCK* run = con->run_block;
    if (run == nullptr || !run->phases.postvar) return 0;
    if (record == nullptr || run->output_variables == nullptr) return 1;
    RSKCELLPHASES& phases = run->phases;
    phases.current_cell = static_cast<uint8_t*>(record);
    // Post-valuation methods read the finished values as they are: no return-mode conversion.
    bind_inputs(con, record, nullptr, 0, false);
    put(symbol(con, "_CUMCF_", 7, nullptr), qor::missing());
    if (rskrun_publish_output_vectors(con, record, 'V') != 0) return 1;
    const int rc = run_post_methods(con, &mark_postvar);
    rskrun_withdraw_output_vectors(con);
    if (rc != 0) report(con);
    take_back(con, record, RSKVARPOST_VALUATION, false, phases.postvar_outvars, phases.postvar_head_count + 1);
    return rc;
}
