// The optimisation's linear programmes. Expected shortfall is written in the scenario form: a
// threshold column "VAR", one excess column Zk per valid draw with Zk >= -(VAR + r(s) x), and the
// shortfall VAR + (1/alpha)/m sum Zk. Value at risk repeats that programme, dropping the draws
// below a quantile of the portfolio values each time, and keeps the best threshold found.
#include "engine/analyses/optimisation/optimisation_lp.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/analyses/shared/generated_code.h"
#include "engine/analyses/optimisation/optimisation_measures.h"
#include "engine/analyses/optimisation/optimisation_run.h"
#include "engine/analyses/sensitivity/sensitivity_shifts.h"
#include "engine/analyses/simulation/simulation_run.h"
#include "engine/tables/engine_options_records.h"
#include "engine/tables/run_block.h"
#include "host/dataset.h"
#include "host/macro.h"
#include "host/missing.h"
#include "host/print.h"

namespace {

constexpr char kWork[8] = {'W', 'O', 'R', 'K', ' ', ' ', ' ', ' '};
constexpr double kLargest = 1.7976931348623157e+308;
// PROC LINPROG reads a lower bound at or below -1e30 as none: the threshold columns are free.
constexpr double kNoLowerBound = -1e30;
// Portfolio values this close (relative) to the dropping quantile are ties with it.
constexpr double kTieTolerance = 1e-10;

// One observation of WORK.LPIN.
struct LpRow {
    char row[8];
    char type[8];
    char column[8];
    double coefficient;
};

void put_name(char* field, const char* text) {
    std::memset(field, ' ', 8);
    const size_t length = std::min<size_t>(std::strlen(text), 8);
    std::memcpy(field, text, length);
}

void put_numbered(char* field, char letter, int64_t number) {
    char text[32];
    std::snprintf(text, sizeof text, "%c%lld", letter, static_cast<long long>(number));
    put_name(field, text);
}

qor_open_request work_member(const char* member, int mode) {
    qor_open_request open{};
    std::memcpy(open.libref, kWork, sizeof open.libref);
    open.member.length = static_cast<int16_t>(std::strlen(member));
    std::memcpy(open.member.text, member, std::strlen(member));
    std::memset(open.member_type, ' ', sizeof open.member_type);
    open.mode = mode;
    return open;
}

// The writer of WORK.LPIN: every observation goes through one put list bound to `row`.
struct LpWriter {
    qor_dataset* ds = nullptr;
    qor_putlist* put = nullptr;
    qor_obs_request request{};
    LpRow row{};
    int rc = 0;

    void add(const char* name, const char* type, const char* column, double coefficient) {
        put_name(row.row, name);
        put_name(row.type, type);
        put_name(row.column, column);
        row.coefficient = coefficient;
        flush();
    }
    void flush() {
        if (rc != 0) return;
        rc = xyvput(put, 0);
        if (rc == 0) rc = xoadd(&request);
    }
};

// lpdatao and lpdatad: WORK.LPIN opened for output with its four variables.
int open_lpin(RSKCON* con, LpWriter& w) {
    const qor_open_request open = work_member("LPIN", QOR_OPEN_OUTPUT);
    int rc = xoopen(&w.ds, &open);
    if (rc < 0) {
        xprrlog(1, rc);
        xpmlog(598, 2510, 4, "WORK", 4, "LPIN");
        if ((static_cast<unsigned>(rc) & 0x803FFFFFu) == 0x80000803u && con->run_block != nullptr) {
            con->run_block->abort = 1;
        }
        return 1;
    }
    w.request.dataset = w.ds;
    static const char* const names[] = {"_ROW_", "_CONTYPE_", "_COL_", "_COEF_"};
    void* sources[] = {w.row.row, w.row.type, w.row.column, &w.row.coefficient};
    rc = xvputi(w.ds, 4, &w.put);
    for (int v = 0; v < 4 && rc == 0; ++v) {
        qor_var_desc desc;
        xvnamei(&desc);
        std::strcpy(desc.name, names[v]);
        desc.name_length = static_cast<int16_t>(std::strlen(names[v]));
        desc.type = static_cast<int16_t>(v < 3 ? QOR_VAR_CHARACTER : QOR_VAR_NUMERIC);
        desc.length = 8;
        rc = xvputd(w.put, &desc, sources[v], 8, nullptr);
    }
    if (rc == 0) rc = xvpute(w.put);
    if (rc != 0) {
        xprrlog(1, rc);
        xpmlog(598, 2515, 9, "WORK.LPIN");
        xvputt(w.put);
        xoclose(w.ds, 1);
        return 1;
    }
    return 0;
}

double scenario(const RSKOPTRES& res, const RSKOPTINFO* info, int32_t s, int32_t j) {
    return info->scenarios[static_cast<int64_t>(s) * res.n + j];
}

// The unit of a programme's numbers (opt->lp_unit, 1 until set).
double unit_of(const RSKOPTRUN* opt) { return opt->lp_unit > 0.0 ? opt->lp_unit : 1.0; }

// lpdataw: every observation of the programme opt->lp_form names.
void write_programme(RSKOPTRUN* opt, const RSKOPTINFO* info, double target, LpWriter& w) {
    const RSKOPTRES& res = opt->res;
    const int32_t n = res.n, problem = res.problem, form = opt->lp_form;
    const double missing = qor::missing();
    // The value-at-risk limit's programmes bound the loss of every draw kept by the threshold
    // "VAR" (no excess columns); the others are the shortfall's scenario form.
    const bool kept_draws = form == RSKOPT_LP_FORM_KEPT_RETURN || form == RSKOPT_LP_FORM_KEPT_THRESHOLD;
    const bool max_return = problem == RSKOPT_MAX_RETURN_ES || form == RSKOPT_LP_FORM_SHORTFALL_LIMIT ||
                            form == RSKOPT_LP_FORM_KEPT_RETURN;
    const bool drop_rows = problem == RSKOPT_MIN_VAR && form == RSKOPT_LP_FORM_OWN;
    int64_t m = 0;
    for (int32_t s = 0; s < res.draws; ++s) m += info->excluded[s] == 0;
    const double tail = (1.0 / res.alpha) / static_cast<double>(m);
    // Scenario values, means and targets in the programme's unit (1 for returns).
    const double unit = unit_of(opt);
    const auto r = [&](int32_t s, int32_t j) { return scenario(res, info, s, j) / unit; };
    target /= unit;
    char column[16];

    // Objective.
    if (max_return) {
        w.add("RETURN", "MAX", "", missing);
        for (int32_t j = 0; j < n; ++j) put_numbered(column, 'X', j + 1), w.add("RETURN", "", column, info->means[j] / unit);
    } else if (kept_draws) {
        w.add("RISK", "MIN", "", missing);
        w.add("RISK", "", "VAR", 1.0);
    } else {
        w.add("ES", "MIN", "", missing);
        w.add("ES", "", "VAR", 1.0);
        for (int64_t k = 1; k <= m; ++k) put_numbered(column, 'Z', k), w.add("ES", "", column, tail);
    }
    // Bounds: without a bounds data set every weight at most 1; a single bound given stands alone.
    // A bound at or beyond 1e19 in magnitude is none, as for the nonlinear bridge: a lower one is
    // written as the programme's none, an upper one not at all.
    w.add("LB", "LOWERBD", "", missing);
    w.add("UB", "UPPERBD", "", missing);
    const RSKOPTCONS& cons = res.constraints;
    for (int32_t j = 0; j < n; ++j) {
        const double lower = cons.lower != nullptr ? rsaport_bound_as_written(cons.lower[j], false) : missing;
        const double upper = cons.upper != nullptr ? rsaport_bound_as_written(cons.upper[j], true) : missing;
        put_numbered(column, 'X', j + 1);
        if (!qor::is_missing(lower)) w.add("LB", "", column, std::isinf(lower) ? kNoLowerBound : lower);
        if (!qor::is_missing(upper)) {
            if (!std::isinf(upper)) w.add("UB", "", column, upper);
        } else if (qor::is_missing(lower)) {
            w.add("UB", "", column, 1.0);
        }
    }
    w.add("LB", "", "VAR", kNoLowerBound);
    if (drop_rows) w.add("LB", "", "GAMMA", kNoLowerBound);
    // Budget.
    w.add("BUDGET", "EQ", "_RHS_", 1.0);
    for (int32_t j = 0; j < n; ++j) put_numbered(column, 'X', j + 1), w.add("BUDGET", "", column, 1.0);
    // User constraints.
    static const char* const types[] = {"", "LE", "EQ", "GE"};
    char name[16];
    for (int32_t c = 0; c < cons.count; ++c) {
        put_numbered(name, 'U', c + 1);
        w.add(name, types[cons.type[c] <= 3 ? cons.type[c] : 0], "_RHS_", cons.rhs[c]);
        for (int32_t e = 0; e < cons.coefficients; ++e) {
            if (cons.coefficient_row[e] != c) continue;
            put_numbered(column, 'X', cons.coefficient_cell[e] + 1);
            w.add(name, "", column, cons.coefficient_value[e]);
        }
    }
    int64_t k = 0;
    if (kept_draws) {
        // Kept draws: VAR + r(s) x >= 0, the draw's loss at most the threshold.
        for (int32_t s = 0; s < res.draws && w.rc == 0; ++s) {
            if (info->excluded[s] != 0 || opt->lp_dropped[s] != 0) continue;
            ++k;
            put_numbered(name, 'F', k);
            w.add(name, "GE", "_RHS_", 0.0);
            w.add(name, "", "VAR", 1.0);
            for (int32_t j = 0; j < n; ++j)
                put_numbered(column, 'X', j + 1), w.add(name, "", column, r(s, j));
        }
    } else {
        // Scenario rows: Zk + VAR + r(s) x >= 0.
        for (int32_t s = 0; s < res.draws && w.rc == 0; ++s) {
            if (info->excluded[s] != 0) continue;
            ++k;
            put_numbered(name, 'S', k);
            w.add(name, "GE", "_RHS_", 0.0);
            put_numbered(column, 'Z', k);
            w.add(name, "", column, 1.0);
            w.add(name, "", "VAR", 1.0);
            for (int32_t j = 0; j < n; ++j)
                put_numbered(column, 'X', j + 1), w.add(name, "", column, r(s, j));
        }
    }
    // Value at risk: the draws kept stay above GAMMA, the dropped ones below it.
    if (drop_rows) {
        k = 0;
        for (int32_t s = 0; s < res.draws && w.rc == 0; ++s) {
            if (opt->lp_saved_excluded[s] != 0) continue;
            ++k;
            put_numbered(name, 'F', k);
            w.add(name, info->excluded[s] != 0 ? "LE" : "GE", "_RHS_", 0.0);
            w.add(name, "", "GAMMA", -1.0);
            for (int32_t j = 0; j < n; ++j)
                put_numbered(column, 'X', j + 1), w.add(name, "", column, r(s, j));
        }
    }
    // Target, written last so that its activity is the last row read back (the least threshold
    // and the least shortfall have none).
    if (form == RSKOPT_LP_FORM_KEPT_RETURN) {
        w.add("RISKCON", "LE", "_RHS_", target);
        w.add("RISKCON", "", "VAR", 1.0);
    } else if (max_return && !kept_draws) {
        w.add("RISKCON", "LE", "_RHS_", target);
        w.add("RISKCON", "", "VAR", 1.0);
        for (int64_t z = 1; z <= m; ++z) put_numbered(column, 'Z', z), w.add("RISKCON", "", column, tail);
    } else if (!kept_draws && form != RSKOPT_LP_FORM_LEAST_SHORTFALL) {
        w.add("RETCON", "GE", "_RHS_", target);
        for (int32_t j = 0; j < n; ++j) put_numbered(column, 'X', j + 1), w.add("RETCON", "", column, info->means[j] / unit);
    }
}

// Reads one numeric variable of a WORK member: the first observation's and the last one's.
int read_first_last(const char* member, double* first, double* last) {
    const qor_open_request open = work_member(member, QOR_OPEN_INPUT);
    qor_dataset* ds = nullptr;
    int rc = xoopen(&ds, &open);
    if (rc < 0) {
        xprrlog(1, rc);
        return 1;
    }
    int number = 0;
    rc = xvfind(ds, "_VALUE_", 7, &number, 0);
    qor_obs_request request{};
    request.dataset = ds;
    int64_t count = 0;
    while (rc == 0 && (rc = xoget(&request, QOR_GET_NEXT)) == 0) {
        double value;
        rc = xvget1f(ds, number, &value);
        if (rc != 0) break;
        if (count++ == 0) *first = value;
        *last = value;
    }
    xoclose(ds, 0);
    if (rc != 2049 || count == 0) {
        if (rc < 0) xprrlog(1, rc);
        return 1;
    }
    return 0;
}

// lppoutr: "VAR" into element 0, Xj into element j.
int read_solution(RSKOPTRUN* opt) {
    const qor_open_request open = work_member("LPPOUT", QOR_OPEN_INPUT);
    qor_dataset* ds = nullptr;
    int rc = xoopen(&ds, &open);
    if (rc < 0) {
        xprrlog(1, rc);
        return 1;
    }
    int name = 0, value = 0;
    rc = xvfind(ds, "_VAR_", 5, &name, 0);
    if (rc == 0) rc = xvfind(ds, "_VALUE_", 7, &value, 0);
    qor_obs_request request{};
    request.dataset = ds;
    const int32_t n = opt->res.n;
    while (rc == 0 && (rc = xoget(&request, QOR_GET_NEXT)) == 0) {
        char text[9] = {};
        double x;
        rc = xvget1c(ds, name, text, 8, nullptr);
        if (rc == 0) rc = xvget1f(ds, value, &x);
        if (rc != 0) break;
        if (std::strncmp(text, "VAR", 3) == 0) {
            opt->lp_solution[0] = x;
        } else if (text[0] == 'X') {
            const long j = std::strtol(text + 1, nullptr, 10);
            if (j >= 1 && j <= n) opt->lp_solution[j] = x;
        }
    }
    xoclose(ds, 0);
    if (rc != 2049) {
        if (rc < 0) xprrlog(1, rc);
        return 1;
    }
    return 0;
}

// The status word of "_ORLP_" (from its eighth character) as an RSKOPT_LP_* code; a status absent
// or of another word is a step that did not run to its end.
int32_t status_code(const char* status, int length) {
    if (length < 8) return RSKOPT_LP_NOT_RUN;
    static const struct {
        const char* word;
        int32_t code;
    } words[] = {
        {"SUCCESSFUL", RSKOPT_LP_SOLVED},         {"INFEASIBLE", RSKOPT_LP_INFEASIBLE},
        {"UNBOUNDED", RSKOPT_LP_UNBOUNDED},       {"ITERLIMIT", RSKOPT_LP_ITERATION_LIMIT},
        {"FAILED", RSKOPT_LP_FAILED},
    };
    for (const auto& w : words) {
        const size_t size = std::strlen(w.word);
        if (static_cast<size_t>(length) >= 7 + size && std::strncmp(status + 7, w.word, size) == 0) return w.code;
    }
    return RSKOPT_LP_NOT_RUN;
}

void clear_solution(RSKOPTRUN* opt) {
    for (int32_t j = 0; j <= opt->res.n; ++j) opt->lp_solution[j] = qor::missing();
}

bool detailed(const RSKCON* con) {
    const RSKOPTREC* options = con->run_block->run_options != nullptr ? con->run_block->run_options
                                                                      : con->run_block->options;
    return options != nullptr && options->detailed != 0;
}

// varopt_update: drops the valid draws whose portfolio value lies strictly below the quantile at
// VAROPTDROP x alpha. The number dropped.
int64_t drop_worst(RSKOPTRUN* opt, RSKOPTINFO* info, double level) {
    RSKOPTRES& res = opt->res;
    const int32_t n = res.n;
    int64_t count = 0;
    for (int32_t s = 0; s < res.draws; ++s) {
        if (info->excluded[s] != 0) continue;
        double p = 0.0;
        for (int32_t j = 0; j < n; ++j) p += opt->lp_solution[j + 1] * scenario(res, info, s, j);
        opt->lp_portfolio[s] = p;
        ++count;
    }
    if (count == 0) return 0;
    const double alpha = res.alpha;
    res.alpha = level;
    const double q = opt_portfolio_quantile(&res, info, opt->lp_solution + 1);
    res.alpha = alpha;
    if (qor::is_missing(q)) return 0;
    // Strictly below the quantile, ties read to a relative 1e-10 of the programmes' unit: the
    // draws a programme's optimum binds at its threshold have equal values up to rounding, which
    // differs between a book's returns and its values in a currency, and must not decide.
    const double tie = kTieTolerance * std::fmax(std::fabs(q), unit_of(opt));
    int64_t dropped = 0;
    for (int32_t s = 0; s < res.draws; ++s)
        if (info->excluded[s] == 0 && opt->lp_portfolio[s] < q - tie) info->excluded[s] = 1, ++dropped;
    return dropped;
}

}  // namespace

int lpdataprep(RSKCON* con, RSKOPTRUN* opt, int32_t g, int32_t h, double target) {
    LpWriter w;
    if (open_lpin(con, w) != 0) return 1;
    write_programme(opt, rsaport_info(opt, g, h), target, w);
    xvputt(w.put);
    if (w.rc != 0) {
        xprrlog(1, w.rc);
        xoclose(w.ds, 1);
        return 1;
    }
    const int rc = xoclose(w.ds, 0);
    if (rc != 0) {
        xprrlog(1, rc);
        return 1;
    }
    return 0;
}

int lprun(RSKCON* con) {
    char step[512], run[512];
    int length = 0;
    if (xpmtext(598, 5929, step, sizeof step, &length) != 0) return 1;
    if (xpmtext(598, 5930, run, sizeof run, &length) != 0) return 1;
    if (con->debug_categories & RSKDEBUG_OUTPUT) {
        xpslog("%+12t%m%s", step);
        xpslog("%+12t%m%s", run);
    }
    int rc = rsa_submit_line(con, kRsaCodePrologue, 0);
    if (rc == 0) rc = rsa_submit_line(con, step, 0);
    if (rc == 0) rc = rsa_submit_line(con, run, 1);
    return rc;
}

int lppost(RSKCON*, RSKOPTRUN* opt, RSKOPTRESULT* result, int32_t k) {
    result->objective[k] = result->constraint[k] = qor::missing();
    char status[64] = {};
    const int length = xjsymget(xalanch(), "_ORLP_", 6, status, sizeof status);
    opt->lp_status = status_code(status, length);
    if (opt->lp_status != RSKOPT_LP_SOLVED) return 1;
    opt->lp_status = RSKOPT_LP_NOT_RUN;
    if (read_solution(opt) != 0) return 1;
    double objective = qor::missing(), constraint = qor::missing();
    if (read_first_last("LPDOUT", &objective, &constraint) != 0) return 1;
    opt->lp_status = RSKOPT_LP_SOLVED;
    // The programme's numbers are in its unit: the threshold and both rows back in the book's.
    const double unit = unit_of(opt);
    if (!qor::is_missing(opt->lp_solution[0])) opt->lp_solution[0] *= unit;
    result->objective[k] = qor::is_missing(objective) ? objective : objective * unit;
    result->constraint[k] = qor::is_missing(constraint) ? constraint : constraint * unit;
    return 0;
}

void lpdatadel(RSKCON*) {
    xomdel("WORK", "LPIN", "DATA");
    xomdel("WORK", "LPPOUT", "DATA");
    xomdel("WORK", "LPDOUT", "DATA");
}

int rsaport_lp_pass(RSKCON* con, RSKOPTRUN* opt, int32_t g, int32_t h, RSKOPTRESULT* result, int32_t k,
                     int* written) {
    *written = lpdataprep(con, opt, g, h, result->targets[k]) == 0;
    opt->lp_status = RSKOPT_LP_NOT_RUN;
    if (!*written) return 1;
    clear_solution(opt);
    // A target the programme cannot meet is a documented outcome (598/8142 says so): the errors
    // of the step that solved it stay out of the log, and DETAILED says in a note why it failed.
    qor_print_hold(1);
    lprun(con);
    char status[64] = {};
    const int length = xjsymget(xalanch(), "_ORLP_", 6, status, sizeof status);
    const bool solved = length >= 17 && std::strncmp(status + 7, "SUCCESSFUL", 10) == 0;
    qor_print_hold(0);
    if (solved) {
        qor_print_release(qor_print_held_mark());
    } else {
        qor_print_drop_held();
        if (detailed(con)) {
            const RSKNAMEREC& name = opt->run->analysis->name.name;
            xpmlog(598, 8145, result->targets[k], name.length, name.text, length > 0 ? length : 0, status);
        }
    }
    return lppost(con, opt, result, k);
}

int rsaport_lp_solve(RSKCON* con, RSKOPTRUN* opt, int32_t g, int32_t h, int32_t k) {
    RSKOPTRES& res = opt->res;
    const int32_t n = res.n;
    RSKOPTINFO* info = rsaport_info(opt, g, h);
    RSKOPTRESULT* result = rsaport_results(opt, g, h);
    if (opt->lp_solution == nullptr) {
        opt->lp_solution = static_cast<double*>(rsa_run_alloc(con, sizeof(double) * (static_cast<size_t>(n) + 1), "LP solution vector"));
        opt->lp_best = static_cast<double*>(rsa_run_alloc(con, sizeof(double) * (static_cast<size_t>(n) + 1), "LP solution vector"));
        opt->lp_saved_excluded = static_cast<uint8_t*>(rsa_run_alloc(con, static_cast<size_t>(res.draws) + 1, "missing scenario vector"));
        opt->lp_portfolio = static_cast<double*>(rsa_run_alloc(con, sizeof(double) * (static_cast<size_t>(res.draws) + 1), "work vector"));
        opt->lp_dropped = static_cast<uint8_t*>(rsa_run_alloc(con, static_cast<size_t>(res.draws) + 1, "missing scenario vector"));
        if (opt->lp_solution == nullptr || opt->lp_best == nullptr || opt->lp_saved_excluded == nullptr ||
            opt->lp_portfolio == nullptr || opt->lp_dropped == nullptr)
            return 1;
    }
    std::memcpy(opt->lp_saved_excluded, info->excluded, static_cast<size_t>(res.draws));
    opt->lp_form = RSKOPT_LP_FORM_OWN;
    opt->lp_unit = opt_programme_unit(opt);
    if (res.problem == RSKOPT_MAX_RETURN_VAR) return rsaport_var_limit_solve(con, opt, g, h, k);
    int written = 1;
    if (res.problem != RSKOPT_MIN_VAR) {
        rsaport_lp_pass(con, opt, g, h, result, k, &written);
        return written ? 0 : 1;
    }
    // Value at risk: repeat the shortfall programme, dropping the worst draws each time.
    const int32_t valid = info->valid;
    double best = kLargest, best_constraint = qor::missing();
    bool found = false;
    const double a0 = res.alpha_option, d = opt->drop;
    for (int32_t i = 1;; ++i) {
        if (rsaport_lp_pass(con, opt, g, h, result, k, &written) != 0) {
            found = false;
            break;
        }
        if (opt->lp_solution[0] < best) {
            best = opt->lp_solution[0];
            best_constraint = result->constraint[k];
            std::memcpy(opt->lp_best, opt->lp_solution, sizeof(double) * (static_cast<size_t>(n) + 1));
            found = true;
        }
        const int64_t dropped = drop_worst(opt, info, d * res.alpha);
        if (dropped == 0) break;
        // The tail probability left after i drops; the iteration ends before it would reach 0.
        const double next = 1.0 - (1.0 - a0) / (1.0 - a0 * (1.0 - std::pow(1.0 - d, i)));
        if (!(next > 0.0)) break;
        res.alpha = next;
        info->valid -= static_cast<int32_t>(dropped);
    }
    std::memcpy(info->excluded, opt->lp_saved_excluded, static_cast<size_t>(res.draws));
    info->valid = valid;
    res.alpha = a0;
    if (!written) return 1;
    if (!found) {
        clear_solution(opt);
        result->objective[k] = result->constraint[k] = qor::missing();
        return 0;
    }
    std::memcpy(opt->lp_solution, opt->lp_best, sizeof(double) * (static_cast<size_t>(n) + 1));
    result->objective[k] = best;
    result->constraint[k] = best_constraint;
    return 0;
}

double opt_programme_unit(const RSKOPTRUN* opt) {
    if (opt->value_mode != 2) return 1.0;
    const RSKOPTRES& res = opt->res;
    double sum = 0.0;
    int32_t count = 0;
    for (int32_t c = 0; c < res.n; ++c) {
        const double value = res.table.keys[c]->current_value;
        if (qor::is_missing(value) || !std::isfinite(value) || value == 0.0) continue;
        sum += std::fabs(value);
        ++count;
    }
    if (count == 0 || !(sum > 0.0)) return 1.0;
    return std::pow(10.0, std::round(std::log10(sum / count)));
}
