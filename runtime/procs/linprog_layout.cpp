// Reading PROC LINPROG's sparse layout: every observation is checked as it is read, and the
// rows, columns, bounds and coefficients are resolved once the whole data set is in, since a
// row's type may come after its coefficients and a bound before its column's first coefficient.
#include "runtime/procs/linprog_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "host/missing.h"
#include "host/print.h"

namespace qor::runtime {

namespace {

// Stands for a missing bound: a column's upper bound starts here, and bounds of kLpInfiniteBound
// or more in size are turned into it with the matching sign.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The four layout variables, looked up once by read_lp_layout and then used to read every record.
struct LayoutVariables {
    ds_variable row, type, column, coef;
};

// A row or column while the observations are read.
struct RowDraft {
    std::string name;
    LpRowType type = LpRowType::None;
    // Set by row_of from the observation that first names the row; the message for a row with no
    // type cites it.
    int64_t first_observation = 0;
};
struct ColumnDraft {
    std::string name;
    double lower = 0;
    double upper = kInfinity;
    bool in_rows = false;              // has a coefficient in the objective or a constraint
    // 0 means no bound read yet. Otherwise it holds the observation of the column's first bound,
    // which is cited when the column is only bounded and never used in a row.
    int64_t first_bound_observation = 0;
};
// One observation that carries a value: a coefficient, a bound or a right-hand side (column -1).
struct EntryDraft {
    // Index into LayoutDraft::rows.
    int32_t row;
    // Index into LayoutDraft::columns, or -1 for a _RHS_ entry.
    int32_t column;
    double value;
    int64_t observation;
};

// Strips spaces only, not tabs. An all-blank field gives the empty string, which read_observation
// treats as an absent name, type or column.
std::string trimmed(std::string_view text) {
    size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return std::string();
    size_t last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

// Finds the variable by name and checks its type. On either failure it logs a message and returns
// false, so the caller can stop at the first missing or mistyped variable.
bool find_layout_variable(const RecordReader& reader, const char* proc, const char* name, int type,
                          ds_variable* out) {
    int i = find_variable(reader.variables(), name);
    if (i < 0) {
        xpslog("%1zPROC %s: %s has no variable %s; the layout needs _ROW_, _CONTYPE_ and _COL_ (character) "
               "and _COEF_ (numeric).", proc, reader.name().c_str(), name);
        return false;
    }
    *out = reader.variables()[static_cast<size_t>(i)];
    if (out->type != type) {
        xpslog("%1zPROC %s: the variable %s of %s must be %s.", proc, name, reader.name().c_str(),
               type == QOR_VAR_NUMERIC ? "numeric" : "character");
        return false;
    }
    return true;
}

// Compares the word with lp_row_type_word of each type, so the words are spelled in one place. The
// caller upper-cases the word first. None is not in the list, so it is never matched.
bool parse_row_type(const std::string& word, LpRowType* type) {
    static const LpRowType kTypes[] = {LpRowType::Max, LpRowType::Min, LpRowType::Le, LpRowType::Eq,
                                       LpRowType::Ge, LpRowType::LowerBound, LpRowType::UpperBound};
    for (LpRowType t : kTypes)
        if (word == lp_row_type_word(t)) {
            *type = t;
            return true;
        }
    return false;
}

bool is_objective(LpRowType t) { return t == LpRowType::Max || t == LpRowType::Min; }
bool is_constraint(LpRowType t) { return t == LpRowType::Le || t == LpRowType::Eq || t == LpRowType::Ge; }
bool is_bound(LpRowType t) { return t == LpRowType::LowerBound || t == LpRowType::UpperBound; }

// Everything read from the observations, before the rows and columns are resolved.
struct LayoutDraft {
    std::vector<RowDraft> rows;
    std::unordered_map<std::string, int32_t> row_index;
    std::vector<ColumnDraft> columns;
    std::unordered_map<std::string, int32_t> column_index;
    std::vector<EntryDraft> entries;
    // Index of the single MAX or MIN row, or -1 until an observation types one.
    int32_t objective = -1;
};

// try_emplace proposes the index a new row would get, and the row is pushed only when the name is
// new, so rows and row_index stay in step. For example, with A and B known, C gets 2 and A keeps
// 0.
int32_t row_of(LayoutDraft* d, const std::string& name, int64_t observation) {
    auto [at, added] = d->row_index.try_emplace(name, static_cast<int32_t>(d->rows.size()));
    if (added) d->rows.push_back(RowDraft{name, LpRowType::None, observation});
    return at->second;
}

int32_t column_of(LayoutDraft* d, const std::string& name) {
    auto [at, added] = d->column_index.try_emplace(name, static_cast<int32_t>(d->columns.size()));
    // Only the name is given: the new column starts with lower 0 and upper +infinity.
    if (added) d->columns.push_back(ColumnDraft{name});
    return at->second;
}

// One observation into the draft; false after a message naming it.
bool read_observation(const unsigned char* record, const LayoutVariables& v, int64_t obs, const char* proc,
                      const std::string& data, LayoutDraft* d) {
    std::string row_name = trimmed(record_text(record, v.row));
    // Only the type word is upper-cased, so "le" is read as LE. Row and column names keep their
    // case and are matched exactly.
    std::string type_word = upper_word(trimmed(record_text(record, v.type)));
    std::string column_name = trimmed(record_text(record, v.column));
    double coef = record_number(record, v.coef);
    if (row_name.empty()) {
        xpslog("%1zPROC %s: observation %li of %s has no _ROW_ name.", proc, static_cast<long>(obs), data.c_str());
        return false;
    }
    // The row is registered before anything else is checked, so even a coefficient-only
    // observation fixes the row's place in the order of first appearance.
    int32_t row = row_of(d, row_name, obs);
    if (!type_word.empty()) {
        LpRowType type;
        if (!parse_row_type(type_word, &type)) {
            xpslog("%1zPROC %s: observation %li of %s has the _CONTYPE_ \"%s\", which is not one of MAX, MIN, LE, "
                   "EQ, GE, LOWERBD and UPPERBD.", proc, static_cast<long>(obs), data.c_str(), type_word.c_str());
            return false;
        }
        RowDraft& r = d->rows[static_cast<size_t>(row)];
        // A type may be repeated on a row but not changed. A row typed LE and later LE again is
        // accepted; a row typed LE and then GE is refused.
        if (r.type != LpRowType::None && r.type != type) {
            xpslog("%1zPROC %s: observation %li of %s gives the row %s the type %s, but it is a %s row.", proc,
                   static_cast<long>(obs), data.c_str(), row_name.c_str(), type_word.c_str(), lp_row_type_word(r.type));
            return false;
        }
        // Checked before d->objective is set, so naming the same row MAX twice passes and only a
        // different row is refused.
        if (is_objective(type) && d->objective >= 0 && d->objective != row) {
            xpslog("%1zPROC %s: observation %li of %s makes %s a second objective row (%s is the first); a "
                   "programme has one MAX or MIN row.", proc, static_cast<long>(obs), data.c_str(), row_name.c_str(),
                   d->rows[static_cast<size_t>(d->objective)].name.c_str());
            return false;
        }
        if (is_objective(type)) d->objective = row;
        r.type = type;
    }
    if (column_name.empty()) {
        if (type_word.empty()) {
            xpslog("%1zPROC %s: observation %li of %s has neither a _CONTYPE_ nor a _COL_.", proc,
                   static_cast<long>(obs), data.c_str());
            return false;
        }
        return true;   // a type alone: _COEF_ is not read
    }
    // A missing value, or an infinite or NaN one, is refused before any column is created.
    if (qor::is_missing(coef) || !std::isfinite(coef)) {
        xpslog("%1zPROC %s: observation %li of %s gives the row %s and column %s no _COEF_ value.", proc,
               static_cast<long>(obs), data.c_str(), row_name.c_str(), column_name.c_str());
        return false;
    }
    // _RHS_ is matched case-insensitively and never becomes a column. Any other name, even one
    // that only carries a bound, is added in order of first appearance.
    int32_t column = upper_word(column_name) == "_RHS_" ? -1 : column_of(d, column_name);
    d->entries.push_back(EntryDraft{row, column, coef, obs});
    return true;
}

// The rows' types and right-hand sides, the bounds, the objective and the matrix from the draft.
bool resolve(LayoutDraft& d, const char* proc, const std::string& data, LpProgramme* p) {
    // Types can only be checked here, after all observations, because a row's type may come after
    // its coefficients.
    for (const RowDraft& r : d.rows)
        if (r.type == LpRowType::None) {
            xpslog("%1zPROC %s: the row %s (observation %li of %s) has no type: give it a _CONTYPE_.", proc,
                   r.name.c_str(), static_cast<long>(r.first_observation), data.c_str());
            return false;
        }
    if (d.objective < 0) {
        xpslog("%1zPROC %s: %s has no objective row: one row needs the _CONTYPE_ MAX or MIN.", proc, data.c_str());
        return false;
    }
    // Maps each draft row to its index among the constraints, or -1 for the objective and bound
    // rows. For example, rows OBJ (MAX), C1 (LE), UB (UPPERBD), C2 (GE) map to -1, 0, -1, 1.
    std::vector<int32_t> constraint_of(d.rows.size(), -1);
    for (size_t i = 0; i < d.rows.size(); ++i) {
        const RowDraft& r = d.rows[i];
        if (!is_constraint(r.type)) continue;
        constraint_of[i] = static_cast<int32_t>(p->constraints.size());
        p->constraints.push_back(LpRow{r.name, r.type, 0, r.first_observation});
    }
    const RowDraft& objective = d.rows[static_cast<size_t>(d.objective)];
    p->objective = LpRow{objective.name, objective.type, 0, objective.first_observation};
    std::vector<double> costs(d.columns.size(), 0.0);
    // Entries are taken in observation order, so a later _RHS_ or bound replaces an earlier one,
    // while objective coefficients of one column add up.
    for (const EntryDraft& e : d.entries) {
        const RowDraft& r = d.rows[static_cast<size_t>(e.row)];
        if (e.column < 0) {
            // Only constraint rows have a constraint_of index to take a _RHS_. The objective and
            // bound rows are refused here.
            if (!is_constraint(r.type)) {
                xpslog("%1zPROC %s: observation %li of %s gives the %s row %s a _RHS_; only LE, EQ and GE rows "
                       "have one.", proc, static_cast<long>(e.observation), data.c_str(), lp_row_type_word(r.type),
                       r.name.c_str());
                return false;
            }
            p->constraints[static_cast<size_t>(constraint_of[static_cast<size_t>(e.row)])].rhs = e.value;
            continue;
        }
        ColumnDraft& c = d.columns[static_cast<size_t>(e.column)];
        if (is_bound(r.type)) {
            if (c.first_bound_observation == 0) c.first_bound_observation = e.observation;
            // For example, a lower bound of -1e30 becomes -infinity, -5 stays -5, and an upper
            // bound of 2e30 becomes +infinity.
            if (r.type == LpRowType::LowerBound) c.lower = e.value <= -kLpInfiniteBound ? -kInfinity : e.value;
            else c.upper = e.value >= kLpInfiniteBound ? kInfinity : e.value;
            continue;
        }
        // Only objective and constraint coefficients mark a column as used; bounds never do.
        c.in_rows = true;
        if (is_objective(r.type)) costs[static_cast<size_t>(e.column)] += e.value;
        else p->coefficients.push_back(LpCoefficient{constraint_of[static_cast<size_t>(e.row)], e.column, e.value});
    }
    // Each draft column is pushed in order or the whole read fails, so index j here is also the
    // column's index in p->columns and in the coefficients.
    for (size_t j = 0; j < d.columns.size(); ++j) {
        const ColumnDraft& c = d.columns[j];
        if (!c.in_rows) {
            xpslog("%1zPROC %s: observation %li of %s bounds the column %s, which no objective or constraint row "
                   "holds.", proc, static_cast<long>(c.first_bound_observation), data.c_str(), c.name.c_str());
            return false;
        }
        p->columns.push_back(LpColumn{c.name, c.lower, c.upper, costs[j]});
    }
    // Column by column, rows ascending, repeated pairs added into one coefficient.
    std::stable_sort(p->coefficients.begin(), p->coefficients.end(), [](const LpCoefficient& a, const LpCoefficient& b) {
        return a.column != b.column ? a.column < b.column : a.row < b.row;
    });
    // In-place merge after the sort: kept is the length of the merged prefix. For example, (col 0,
    // row 1, 2), (col 0, row 1, 3), (col 1, row 0, 4) become (0, 1, 5), (1, 0, 4) with kept = 2.
    size_t kept = 0;
    for (size_t k = 0; k < p->coefficients.size(); ++k) {
        const LpCoefficient& c = p->coefficients[k];
        if (kept > 0 && p->coefficients[kept - 1].column == c.column && p->coefficients[kept - 1].row == c.row)
            p->coefficients[kept - 1].value += c.value;
        else
            p->coefficients[kept++] = c;
    }
    p->coefficients.resize(kept);
    return true;
}

}  // namespace

// None and any other value give the empty string.
const char* lp_row_type_word(LpRowType type) {
    switch (type) {
        case LpRowType::Max: return "MAX";
        case LpRowType::Min: return "MIN";
        case LpRowType::Le: return "LE";
        case LpRowType::Eq: return "EQ";
        case LpRowType::Ge: return "GE";
        case LpRowType::LowerBound: return "LOWERBD";
        case LpRowType::UpperBound: return "UPPERBD";
        case LpRowType::None: break;
    }
    return "";
}

bool read_lp_layout(RecordReader& reader, const char* proc, LpProgramme* programme) {
    LayoutVariables v;
    if (!find_layout_variable(reader, proc, "_ROW_", QOR_VAR_CHARACTER, &v.row) ||
        !find_layout_variable(reader, proc, "_CONTYPE_", QOR_VAR_CHARACTER, &v.type) ||
        !find_layout_variable(reader, proc, "_COL_", QOR_VAR_CHARACTER, &v.column) ||
        !find_layout_variable(reader, proc, "_COEF_", QOR_VAR_NUMERIC, &v.coef))
        return false;
    LayoutDraft draft;
    int64_t count = 0;
    // Stops at the first bad observation. read_observation has already logged the message by then.
    while (const unsigned char* record = reader.next()) {
        ++count;
        if (!read_observation(record, v, reader.observation(), proc, reader.name(), &draft)) return false;
    }
    // next() returning null may mean the end of the data or a read error, and failed() tells them
    // apart.
    if (reader.failed()) return false;
    LpProgramme p;
    p.observations = count;
    // For example, a _ROW_ of length 12 and a _COL_ of length 6 give 12; two lengths under 8 give
    // 8.
    p.name_length = std::max({8, v.row.length, v.column.length});
    // The programme is built in a local and moved out only on success, so on any failure
    // *programme is left untouched.
    if (!resolve(draft, proc, reader.name(), &p)) return false;
    *programme = std::move(p);
    return true;
}

}  // namespace qor::runtime
