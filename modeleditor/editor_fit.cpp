// The model editor's fit and its results.
#include "modeleditor/editor_fit.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "host/lists.h"
#include "host/print.h"

namespace {

// Indexed by table number minus one, 1 to 5, as editor_print_table takes it. editor_output_list
// builds the sublists in this order under MODOUT.
const char* const kTables[5] = {"PARMEST", "RESIDERR", "PARMCOV", "TESTS", "ESTIMATE"};
const char* const kTableTitles[5] = {"Parameter estimates", "Equation statistics", "Covariance of the estimates",
                                     "Tests", "Estimates of functions of the parameters"};

// The texts of the specification's sublist `role`. The result is empty when there is no
// specification or no such sublist, and items that are not text are skipped.
std::vector<std::string> role_names(const qor_list* modspec, const char* role) {
    std::vector<std::string> names;
    qor_list* list = nullptr;
    if (modspec == nullptr || slgnl(modspec, role, &list) != 0 || list == nullptr) return names;
    for (int i = 1; i <= slcnt(list); ++i) {
        std::string text;
        if (slstrng(list, i, &text) == 0) names.push_back(text);
    }
    return names;
}

// The pointers borrow from `names`, which must outlive the fit request and stay unchanged while it
// is used.
std::vector<const char*> pointers(const std::vector<std::string>& names) {
    std::vector<const char*> out;
    for (const std::string& n : names) out.push_back(n.c_str());
    return out;
}

qor_list* add_sublist(qor_list* parent, std::string_view name) {
    qor_list* list = nullptr;
    const qor_list_id id = slnewl(&list, nullptr, 84);
    if (id == 0) return nullptr;
    // A new list that cannot be inserted is freed here, since no list holds it yet.
    if (slinsl(parent, id, QOR_SL_APPEND, name) != 0) {
        slfree(id, 0);
        return nullptr;
    }
    return list;
}

// Replaces the sublist `name` of `parent` by an empty one.
qor_list* fresh_sublist(qor_list* parent, std::string_view name) {
    // Deletes the first item named `name`, if any, before the empty list is appended, so a second
    // fit replaces that PARM or COVB instead of adding another.
    const int at = slsrchn(parent, name);
    if (at > 0) slditm(parent, at);
    return add_sublist(parent, name);
}

std::string cell(double value) {
    char text[32];
    // Prints up to 15 significant digits. For example, 0.1 prints as "0.1" and 1e20 as "1e+20".
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

}  // namespace

std::string editor_fit_failure(const qor_model_fit* fit) {
    // A null fit means editor_fit stopped before fitting, which is reported as statements that do
    // not compile.
    if (fit == nullptr) return "its fit statements do not compile";
    switch (fit->status) {
    case QOR_MODFIT_BAD_REQUEST: return "its specification names what the model or the data do not hold";
    case QOR_MODFIT_SINGULAR: return "singular data: the data do not determine the parameters";
    case QOR_MODFIT_NOT_CONVERGED:
        return "no convergence after " + std::to_string(fit->iterations) + " iterations";
    case QOR_MODFIT_NO_MEMORY: return "out of memory";
    case QOR_MODFIT_TOO_FEW_OBSERVATIONS: return "too few observations for its parameters";
    case QOR_MODFIT_NOT_FINITE: return "values that are not finite at the start values";
    default: return "the fit stopped with status " + std::to_string(fit->status);
    }
}

int editor_fit_method(const std::string& name) {
    // WLS and NLS give the same code as OLS. Names are compared case-sensitively, so "ols" gives
    // 0.
    if (name == "OLS" || name == "WLS" || name == "NLS") return QOR_MODFIT_OLS;
    if (name == "SUR") return QOR_MODFIT_SUR;
    if (name == "2SLS") return QOR_MODFIT_2SLS;
    if (name == "FIML") return QOR_MODFIT_FIML;
    return 0;
}

int editor_fit(const model_state& state, const std::vector<std::string>& source_lines, const std::string& out,
               qor_model_fit** fit) {
    *fit = nullptr;
    const qor_list* modspec = state.parts.modspec;
    std::vector<std::string> lines = source_lines;
    qor_list* statements = nullptr;
    // The FITSTMTS texts of ESTIMATES follow the model text, each ended with ';'.
    if (slgnl(state.parts.estimates, "FITSTMTS", &statements) == 0 && statements != nullptr) {
        for (int i = 1; i <= slcnt(statements); ++i) {
            std::string text;
            if (slstrng(statements, i, &text) == 0) lines.push_back(text + ";");
        }
    }
    qor_model_source* source = nullptr;
    if (modintl(&source) != 0) return 1;
    for (const std::string& line : lines) modprsl(source, line.c_str(), static_cast<int>(line.size()));
    // The closing statement is parsed last. Any result other than complete is logged with the
    // error's line and column, and the fit is refused.
    const int end = modprsl(source, ";_q_U_i_T_;", -1);
    int32_t error_line = 0, error_column = 0;
    if (end != QOR_MODPARSE_COMPLETE) {
        const char* why = moderrl(source, &error_line, &error_column);
        xpslog("%1zThe fit statements of the model do not compile: line %i column %i: %s", error_line, error_column,
               why != nullptr ? why : "the source is incomplete");
        modendl(source);
        return 1;
    }
    std::vector<std::string> endogenous = role_names(modspec, "ENDO");
    std::vector<std::string> instruments = role_names(modspec, "INSTR");
    std::vector<std::string> weight = role_names(modspec, "WEIGHT");
    std::vector<std::string> parameters;
    std::vector<double> starts;
    // Parameters that lack a name or a number are skipped together, so `parameters` and `starts`
    // stay paired by index.
    for (int i = 1; i <= slcnt(state.parts.parameters); ++i) {
        std::string_view name;
        double start = 0;
        if (slni(state.parts.parameters, i, &name) != 0 || slitmd(state.parts.parameters, i, &start) != 0) continue;
        parameters.emplace_back(name);
        starts.push_back(start);
    }
    std::string_view method_name;
    std::string method = "OLS";
    // METHOD defaults to OLS when absent or empty.
    if (slgnc(state.parts.estimates, "METHOD", &method_name) == 0 && !method_name.empty()) method = std::string(method_name);
    std::vector<const char*> endo = pointers(endogenous), parms = pointers(parameters), instr = pointers(instruments);
    qor_model_fit_request request{};
    request.method = editor_fit_method(method);
    // Instruments turn an OLS-coded method into 2SLS. For example, METHOD=NLS with an INSTR role
    // fits by 2SLS. An unknown name gives 0, which stays 0.
    if (request.method == QOR_MODFIT_OLS && instruments.size() > 0) request.method = QOR_MODFIT_2SLS;
    request.endogenous_count = static_cast<int32_t>(endo.size());
    request.endogenous = endo.data();
    request.parameter_count = static_cast<int32_t>(parms.size());
    request.parameters = parms.data();
    request.starts = starts.data();
    request.instrument_count = static_cast<int32_t>(instr.size());
    request.instruments = instr.data();
    // Only the first WEIGHT variable is used.
    request.weight = weight.empty() ? nullptr : weight[0].c_str();
    // state.data[0] is DATA= and state.data[1] is SDATA=. An empty SDATA or `out` is passed as
    // null.
    const std::string data = state.data[0].name;
    const std::string sdata = state.data[1].name;
    const int rc = modfds(source, &request, data.c_str(), sdata.empty() ? nullptr : sdata.c_str(),
                          out.empty() ? nullptr : out.c_str(), nullptr, fit);
    // The source is ended on success and on failure. The fit is left in *fit for the caller.
    modendl(source);
    // modfds can make a fit whose status is not DONE. The result is then 1, but *fit is still set
    // for editor_fit_failure and must still be freed.
    return rc == 0 && *fit != nullptr && (*fit)->status == QOR_MODFIT_DONE ? 0 : 1;
}

int editor_output_list(const qor_model_fit& fit, qor_list* output) {
    // The old items go first, so a -999 return leaves a partly built list.
    slclear(output);
    qor_list* top = add_sublist(output, "MODOUT");
    if (top == nullptr) return -999;
    qor_list* tables[5];
    for (int t = 0; t < 5; ++t)
        if ((tables[t] = add_sublist(top, kTables[t])) == nullptr) return -999;
    const int32_t p = fit.parameter_count;
    // One pass fills PARMEST and PARMCOV. The covariance is a row-major p-by-p array, so with p=3
    // element (1,2) is at index 1*3+2=5.
    for (int32_t i = 0; i < p; ++i) {
        qor_list* row = add_sublist(tables[0], "ROW");
        if (row == nullptr) return -999;
        slinsc(row, fit.parameter_names[i], QOR_SL_APPEND, "PARAMETER");
        slinsd(row, fit.estimates[i], QOR_SL_APPEND, "ESTIMATE");
        slinsd(row, fit.std_errors[i], QOR_SL_APPEND, "STDERR");
        qor_list* cov = add_sublist(tables[2], "ROW");
        if (cov == nullptr) return -999;
        slinsc(cov, fit.parameter_names[i], QOR_SL_APPEND, "PARAMETER");
        for (int32_t j = 0; j < p; ++j)
            slinsd(cov, fit.covariance[static_cast<size_t>(i) * static_cast<size_t>(p) + static_cast<size_t>(j)],
                   QOR_SL_APPEND, fit.parameter_names[j]);
    }
    // One RESIDERR row per equation, with one COV_<equation> item per column of the row-major
    // m-by-m innovation covariance.
    for (int32_t e = 0; e < fit.equation_count; ++e) {
        const qor_model_fit_equation& eq = fit.equations[e];
        qor_list* row = add_sublist(tables[1], "ROW");
        if (row == nullptr) return -999;
        slinsc(row, eq.name, QOR_SL_APPEND, "EQUATION");
        slinsi(row, eq.parameters, QOR_SL_APPEND, "PARAMETERS");
        slinsd(row, eq.sse, QOR_SL_APPEND, "SSE");
        slinsd(row, eq.mse, QOR_SL_APPEND, "MSE");
        slinsd(row, eq.root_mse, QOR_SL_APPEND, "ROOTMSE");
        slinsd(row, eq.r_square, QOR_SL_APPEND, "RSQUARE");
        for (int32_t k = 0; k < fit.equation_count; ++k)
            slinsd(row, fit.innovation_covariance[static_cast<size_t>(e) * static_cast<size_t>(fit.equation_count) +
                                                  static_cast<size_t>(k)],
                   QOR_SL_APPEND, std::string("COV_") + fit.equations[k].name);
    }
    for (int32_t v = 0; v < fit.value_count; ++v) {
        const qor_model_fit_value& value = fit.values[v];
        // Values of kind test go to TESTS with WALD, DF and PROBCHISQ. Every other kind goes to
        // ESTIMATE with ESTIMATE, STDERR and PROBT.
        const bool test = value.kind == QOR_MODFIT_VALUE_TEST;
        qor_list* row = add_sublist(tables[test ? 3 : 4], "ROW");
        if (row == nullptr) return -999;
        slinsc(row, value.label, QOR_SL_APPEND, "LABEL");
        if (test) {
            slinsd(row, value.value, QOR_SL_APPEND, "WALD");
            slinsi(row, value.degrees, QOR_SL_APPEND, "DF");
            slinsd(row, value.probability, QOR_SL_APPEND, "PROBCHISQ");
        } else {
            slinsd(row, value.value, QOR_SL_APPEND, "ESTIMATE");
            slinsd(row, value.std_error, QOR_SL_APPEND, "STDERR");
            slinsd(row, value.probability, QOR_SL_APPEND, "PROBT");
        }
    }
    return 0;
}

int editor_store_estimates(const qor_model_fit& fit, const std::string& method, model_state* state) {
    qor_list* estimates = state->parts.estimates;
    qor_list* parm = fresh_sublist(estimates, "PARM");
    qor_list* equations = fresh_sublist(estimates, "EQUATIONS");
    qor_list* covariance = fresh_sublist(estimates, "COVARIANCE");
    qor_list* covb = fresh_sublist(estimates, "COVB");
    if (parm == nullptr || equations == nullptr || covariance == nullptr || covb == nullptr) return -999;
    // The specification's parameters now point at the new PARM, whose items are named by
    // parameter. The next editor_fit therefore starts from these estimates.
    state->parts.parameters = parm;
    const int32_t p = fit.parameter_count, m = fit.equation_count;
    for (int32_t i = 0; i < p; ++i) {
        slinsd(parm, fit.estimates[i], QOR_SL_APPEND, fit.parameter_names[i]);
        // Only the lower triangle, diagonal included, is stored row by row. With p=3 that is
        // (0,0), (1,0), (1,1), (2,0), (2,1), (2,2): p(p+1)/2 = 6 values.
        for (int32_t j = 0; j <= i; ++j)
            slinsd(covb, fit.covariance[static_cast<size_t>(i) * static_cast<size_t>(p) + static_cast<size_t>(j)],
                   QOR_SL_APPEND, "");
    }
    for (int32_t e = 0; e < m; ++e) {
        slinsc(equations, fit.equations[e].name, QOR_SL_APPEND, "");
        // The same lower-triangle packing for the equations' innovation covariance, in the order
        // of EQUATIONS.
        for (int32_t k = 0; k <= e; ++k)
            slinsd(covariance,
                   fit.innovation_covariance[static_cast<size_t>(e) * static_cast<size_t>(m) + static_cast<size_t>(k)],
                   QOR_SL_APPEND, "");
    }
    if (slsnc(estimates, "METHOD", method) != 0 || slsnd(estimates, "NOBS", fit.observations_used) != 0) return -999;
    return 0;
}

// One cell of a printed table: a text, or a number to 15 significant digits ('.' when missing).
std::string table_cell(const qor_list* row, int column) {
    char type = 0;
    // Any type other than text is read as a number. A number that is not finite prints as '.'.
    slityp(row, column, &type);
    if (type == QOR_SL_CHAR) {
        std::string_view text;
        slitmc(row, column, &text);
        return std::string(text);
    }
    double number = 0;
    slitmd(row, column, &number);
    return std::isfinite(number) ? cell(number) : std::string(".");
}

bool editor_print_table(const qor_list* output, int table) {
    // A table number outside 1 to 5 returns false before anything is printed.
    if (output == nullptr || table < 1 || table > 5) return false;
    qor_list* top = nullptr;
    qor_list* rows = nullptr;
    // The tables are taken from the output list's first item, the MODOUT list editor_output_list
    // builds.
    if (slcnt(output) < 1 || slitml(output, 1, &top) != 0 || top == nullptr) return false;
    if (slgnl(top, kTables[table - 1], &rows) != 0 || rows == nullptr) return false;
    // Output goes to the print file only. The earlier selection is restored at the end, and every
    // early return comes before this switch.
    const int previous = xpselec(0, -2);   // the print file alone
    xpsout("Table %i: %s", table, kTableTitles[table - 1]);
    qor_list* first = nullptr;
    // The column count and the header names come from the first row alone.
    const int columns = slcnt(rows) > 0 && slitml(rows, 1, &first) == 0 && first != nullptr ? slcnt(first) : 0;
    // The first column names the row; the others are printed five at a time, so that a line fits
    // the print file's width.
    for (int from = 2; from <= columns || (from == 2 && columns == 1); from += 5) {
        const int to = std::min(columns, from + 4);
        std::string header;
        // The column order is 1 and then `from` to `to`. For example, from=7 and to=11 gives 1, 7,
        // 8, 9, 10, 11.
        for (int c = 1; c <= to; c = c == 1 ? from : c + 1) {
            std::string_view name;
            slni(first, c, &name);
            char field[64];
            std::snprintf(field, sizeof field, c == 1 ? "%-16.*s" : " %22.*s", static_cast<int>(name.size()), name.data());
            header += field;
            // When from > to, only the name column is printed.
            if (c == 1 && from > to) break;
        }
        xpsout("%s", header.c_str());
        for (int r = 1; r <= slcnt(rows); ++r) {
            qor_list* row = nullptr;
            if (slitml(rows, r, &row) != 0 || row == nullptr) continue;
            std::string line;
            for (int c = 1; c <= to; c = c == 1 ? from : c + 1) {
                char field[64];
                std::snprintf(field, sizeof field, c == 1 ? "%-16s" : " %22s", table_cell(row, c).c_str());
                line += field;
                if (c == 1 && from > to) break;
            }
            xpsout("%s", line.c_str());
        }
    }
    if (slcnt(rows) == 0) xpsout("(none)");
    xpskip(1);
    xpselec(0, previous);
    return true;
}
