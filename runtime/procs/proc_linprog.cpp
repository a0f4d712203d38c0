// PROC LINPROG: DATA= [OUT=] [ROWOUT=] [MAXITER=n] [NOPRINT]; solves the linear programme held
// in DATA= in the sparse layout, writes the columns' values to OUT= and the rows' activities to
// ROWOUT=, and leaves the outcome in the macro variable _ORLP_. Both data sets are written only
// for a solved programme, and each is put into place only when it is complete.
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "host/macro.h"
#include "host/missing.h"
#include "host/print.h"
#include "runtime/procs/linprog_layout.h"
#include "runtime/procs/linprog_solve.h"
#include "runtime/procs/proc_statements.h"
#include "runtime/procs/procedures.h"
#include "runtime/procs/record_io.h"

namespace qor::runtime {

namespace {

// Procedure name passed to the grammar, the option reader and the record reader and writers, and
// used in every log message below.
constexpr const char* kProc = "LINPROG";
// Name of the macro variable that set_status writes.
constexpr const char* kStatusVariable = "_ORLP_";

// MAXITER= is read as a number, DATA=, OUT= and ROWOUT= as text, and NOPRINT only as present or
// absent; the entry with a null name ends the list.
const qor_option_def kOptions[] = {
    {"DATA", QOR_FORM_TEXT, 0, 0},     {"OUT", QOR_FORM_TEXT, 0, 0},  {"ROWOUT", QOR_FORM_TEXT, 0, 0},
    {"MAXITER", QOR_FORM_INTEGER, 0, 0}, {"NOPRINT", QOR_FORM_FLAG, 0, 0}, {nullptr, 0, 0, 0},
};
const qor_clause kProcClauses[] = {
    {QOR_CLAUSE_OPTIONLIST, 0, 0, 0, 0, nullptr, nullptr, kOptions, nullptr},
};
const qor_statement_schema kProcSchema = {"LINPROG", nullptr, 0, kProcClauses, 1, QOR_OPTIONS_FIELDS};
const qor_grammar kGrammar = {kProc, &kProcSchema, nullptr, 0, 0};

// Options gathered from the PROC statement before any data is read.
struct LinprogRequest {
    DatasetSpec data;
    DatasetSpec out;
    DatasetSpec rowout;
    // Set only when OUT= or ROWOUT= was given; otherwise the matching DatasetSpec stays unfilled
    // and that data set is not written.
    bool has_out = false;
    bool has_rowout = false;
    // Stays 0 when MAXITER= is absent, and is passed to solve_lp as it is.
    long max_iterations = 0;
    bool print = true;
    int line = 0;
};

// _ORLP_: "STATUS=" and the status word, so that the word starts at the eighth character.
void set_status(const std::string& word, const std::string& rest = "") {
    // For example, the word "SUCCESSFUL" with the rest " OBJECTIVE=12.5" gives "STATUS=SUCCESSFUL
    // OBJECTIVE=12.5".
    std::string text = "STATUS=" + word + rest;
    xjsympc(xalanch(), kStatusVariable, -1, text.c_str(), static_cast<int>(text.size()));
}

std::string number_text(double value) {
    char buffer[40];
    // %.12g keeps up to 12 significant digits, so 1/3 becomes "0.333333333333" and 1e20 becomes
    // "1e+20", which fits well inside the 40 bytes.
    std::snprintf(buffer, sizeof buffer, "%.12g", value);
    return buffer;
}

bool read_request(const qor_step* step, LinprogRequest* r) {
    ParsedStep parsed;
    if (!parsed.parse(step, kGrammar)) return false;
    const statement_node* proc = parsed.proc();
    r->line = proc->line;
    std::vector<ProcOption> options;
    if (!read_proc_options(proc, 0, kProc, &options)) return false;
    const ProcOption* data = find_option(options, "DATA");
    // DATA= is the only required option; OUT= and ROWOUT= are each optional.
    if (!data) {
        xpslog("%1zPROC %s on line %i needs DATA=data set.", kProc, proc->line);
        return false;
    }
    if (!parse_dataset_spec_text(data->text, proc->line, kProc, &r->data)) return false;
    if (const ProcOption* out = find_option(options, "OUT")) {
        if (!parse_dataset_spec_text(out->text, proc->line, kProc, &r->out)) return false;
        r->has_out = true;
    }
    if (const ProcOption* rowout = find_option(options, "ROWOUT")) {
        if (!parse_dataset_spec_text(rowout->text, proc->line, kProc, &r->rowout)) return false;
        r->has_rowout = true;
    }
    // Both writers would otherwise build one data set, so the step is refused before DATA= is
    // opened.
    if (r->has_out && r->has_rowout && r->out.name.text() == r->rowout.name.text()) {
        xpslog("%1zPROC %s: OUT= and ROWOUT= on line %i name the same data set, %s.", kProc, proc->line,
               r->out.name.text().c_str());
        return false;
    }
    if (const ProcOption* maxiter = find_option(options, "MAXITER")) {
        double n = maxiter->number;
        // Missing values, values below 1 and values beyond INT_MAX are refused; a value inside the
        // range loses any fraction in the cast below, so 2.5 becomes 2.
        if (qor::is_missing(n) || n < 1 || n > INT_MAX) {
            xpslog("%1zPROC %s: MAXITER= on line %i must be a whole number from 1 to %i.", kProc, proc->line, INT_MAX);
            return false;
        }
        r->max_iterations = static_cast<long>(n);
    }
    // The summary is printed unless NOPRINT was given.
    r->print = find_option(options, "NOPRINT") == nullptr;
    return true;
}

// Lays the variables end to end: each takes the running offset, which then advances by its length,
// so the final offset is the record length. With a name_length of 16, the OUT= variables sit at 0,
// 16, 24, 32, 40 and 48, and the record is 56 bytes.
ds_variable make_variable(const char* name, int type, int length, int* offset) {
    ds_variable v;
    v.name = name;
    v.type = type;
    v.length = length;
    v.offset = *offset;
    *offset += length;
    return v;
}

void put_text(unsigned char* record, const ds_variable& v, const std::string& text) {
    // The field is blank-filled first, so shorter text is padded with spaces and longer text is
    // cut at the field length.
    std::memset(record + v.offset, ' ', static_cast<size_t>(v.length));
    std::memcpy(record + v.offset, text.data(), std::min(text.size(), static_cast<size_t>(v.length)));
}

// Infinite bounds and values that are not numbers are written missing.
void put_number(unsigned char* record, const ds_variable& v, double value) {
    // std::isfinite is false for both infinities and for NaN.
    ds_store_number(record + v.offset, v.length, std::isfinite(value) ? value : qor::missing());
}

// OUT=: one observation per column.
bool write_columns(const LpProgramme& p, const LpSolution& s, const DatasetSpec& spec, RecordWriter* writer) {
    int offset = 0;
    std::vector<ds_variable> vars = {
        make_variable("_VAR_", QOR_VAR_CHARACTER, p.name_length, &offset),
        make_variable("_VALUE_", QOR_VAR_NUMERIC, 8, &offset),
        make_variable("_LBOUND_", QOR_VAR_NUMERIC, 8, &offset),
        make_variable("_UBOUND_", QOR_VAR_NUMERIC, 8, &offset),
        make_variable("_OBJCOEF_", QOR_VAR_NUMERIC, 8, &offset),
        make_variable("_RCOST_", QOR_VAR_NUMERIC, 8, &offset),
    };
    // The writer is opened with the layout before any record, and the buffer is sized from the
    // offset that make_variable built up.
    if (!writer->open(spec, vars, kProc)) return false;
    std::vector<unsigned char> record(static_cast<size_t>(offset));
    // The solution's values and reduced costs are indexed by column position, so each must have an
    // entry for every column.
    for (size_t j = 0; j < p.columns.size(); ++j) {
        const LpColumn& c = p.columns[j];
        // One buffer serves all records; every field is rewritten for each column, so nothing
        // carries over from the previous one.
        put_text(record.data(), vars[0], c.name);
        put_number(record.data(), vars[1], s.values[j]);
        put_number(record.data(), vars[2], c.lower);
        put_number(record.data(), vars[3], c.upper);
        put_number(record.data(), vars[4], c.cost);
        put_number(record.data(), vars[5], s.reduced_costs[j]);
        if (!writer->write(record.data())) return false;
    }
    return true;
}

// ROWOUT=: the objective row first, then the constraint rows in order of first appearance.
bool write_rows(const LpProgramme& p, const LpSolution& s, const DatasetSpec& spec, RecordWriter* writer) {
    int offset = 0;
    std::vector<ds_variable> vars = {
        make_variable("_ROW_", QOR_VAR_CHARACTER, p.name_length, &offset),
        make_variable("_TYPE_", QOR_VAR_CHARACTER, 8, &offset),
        make_variable("_RHS_", QOR_VAR_NUMERIC, 8, &offset),
        make_variable("_VALUE_", QOR_VAR_NUMERIC, 8, &offset),
        make_variable("_DUAL_", QOR_VAR_NUMERIC, 8, &offset),
    };
    if (!writer->open(spec, vars, kProc)) return false;
    std::vector<unsigned char> record(static_cast<size_t>(offset));
    // The lambda shares the buffer, layout and writer, and returns the write's result so that the
    // first failed write ends the method.
    auto write = [&](const LpRow& r, double rhs, double value, double dual) {
        put_text(record.data(), vars[0], r.name);
        put_text(record.data(), vars[1], lp_row_type_word(r.type));
        put_number(record.data(), vars[2], rhs);
        put_number(record.data(), vars[3], value);
        put_number(record.data(), vars[4], dual);
        return writer->write(record.data());
    };
    // The objective row has no right-hand side and no dual, so both are written missing; its
    // _VALUE_ is the objective value.
    if (!write(p.objective, qor::missing(), s.objective, qor::missing())) return false;
    for (size_t i = 0; i < p.constraints.size(); ++i)
        if (!write(p.constraints[i], p.constraints[i].rhs, s.activities[i], s.duals[i])) return false;
    return true;
}

void print_summary(const LinprogRequest& r, const LpProgramme& p, const LpSolution& s) {
    // The earlier selection is kept so that it is restored once the summary is printed.
    int previous = xpselec(0, -2);   // the print file alone
    xpsout("The LINPROG Procedure: %s", r.data.name.text().c_str());
    xpsout("  Columns %li, constraint rows %li, coefficients %li", static_cast<long>(p.columns.size()),
           static_cast<long>(p.constraints.size()), static_cast<long>(p.coefficients.size()));
    xpsout("  Objective row %s (%s)", p.objective.name.c_str(), lp_row_type_word(p.objective.type));
    xpsout("  Status %s", lp_outcome_word(s.outcome));
    // The objective value is printed only for a solved programme.
    if (s.outcome == LpOutcome::Successful) xpsout("  Objective value %s", number_text(s.objective).c_str());
    xpskip(1);
    xpselec(0, previous);
}

}  // namespace

// Memory running out while the programme is read or the data sets are built ends the step like
// any other failure: nothing is put into place.
int proc_linprog(qor_step* step) try {
    // Whatever happens below, a status left by an earlier step must not stand.
    set_status("ERROR");
    LinprogRequest request;
    // A failure here returns with _ORLP_ still set to ERROR.
    if (!read_request(step, &request)) return 1;
    LpProgramme programme;
    {
        // The reader lives in this block only, so it is gone before the solver runs.
        RecordReader reader;
        if (!reader.open(request.data, kProc)) return 1;
        if (!read_lp_layout(reader, kProc, &programme)) {
            xpslog("%1zPROC %s: the programme in %s was not solved; nothing was written.", kProc,
                   request.data.name.text().c_str());
            return 1;
        }
    }
    // The solver is reached only when every count is at most INT_MAX.
    if (programme.columns.size() > INT_MAX || programme.constraints.size() > INT_MAX ||
        programme.coefficients.size() > INT_MAX) {
        xpslog("%1zPROC %s: the programme in %s has more than %i columns, rows or coefficients.", kProc,
               request.data.name.text().c_str(), INT_MAX);
        return 1;
    }
    LpSolution solution = solve_lp(programme, request.max_iterations);
    if (request.print) print_summary(request, programme, solution);
    // The outcome word replaces ERROR in _ORLP_, and the step returns before any writer is opened.
    if (solution.outcome != LpOutcome::Successful) {
        set_status(lp_outcome_word(solution.outcome));
        std::string why;
        switch (solution.outcome) {
            case LpOutcome::Infeasible: why = "is infeasible: no point meets every constraint and bound"; break;
            case LpOutcome::Unbounded: why = "is unbounded: the objective improves without limit"; break;
            case LpOutcome::IterationLimit:
                why = "was not solved within MAXITER=" + std::to_string(request.max_iterations) + " iterations";
                break;
            // Covers any other outcome, using the solver's own detail text.
            default: why = "could not be solved: " + solution.detail; break;
        }
        xpslog("%1zPROC %s: the programme in %s %s (status %s); no data set was written.", kProc,
               request.data.name.text().c_str(), why.c_str(), lp_outcome_word(solution.outcome));
        return 1;
    }
    // Both data sets are complete before either is put into place.
    RecordWriter columns, rows;
    // A failed write returns before either close, so neither data set is put into place.
    if (request.has_out && !write_columns(programme, solution, request.out, &columns)) return 1;
    if (request.has_rowout && !write_rows(programme, solution, request.rowout, &rows)) return 1;
    // If either close fails, the step returns with _ORLP_ still set to ERROR.
    if (request.has_out && !columns.close()) return 1;
    if (request.has_rowout && !rows.close()) return 1;
    // SUCCESSFUL is set only after every requested data set has been closed.
    set_status("SUCCESSFUL", " OBJECTIVE=" + number_text(solution.objective));
    xpslog("%3zPROC %s: the programme in %s (%li columns, %li constraint rows) was solved: %s %s = %s.", kProc,
           request.data.name.text().c_str(), static_cast<long>(programme.columns.size()),
           static_cast<long>(programme.constraints.size()), lp_row_type_word(programme.objective.type),
           programme.objective.name.c_str(), number_text(solution.objective).c_str());
    return 0;
} catch (const std::bad_alloc&) {
    // Set again because the status may already have been changed to an outcome word when the
    // allocation failed, for example while the reason text was being built.
    set_status("ERROR");
    xpslog("%1zPROC %s: there is not enough memory for the programme; nothing was written.", kProc);
    return 1;
}

}  // namespace qor::runtime
