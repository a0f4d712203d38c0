// The optimisation's input data sets: the linear constraint data set (CName, CType, the class
// variables, CCoef) and the bounds data set (the class variables, LB, UB). Rows are checked one
// by one; a bad row is named and skipped, and the rows kept become the constraint arrays.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

#include "common/files/column_types.h"
#include "engine/analyses/optimisation/optimisation_constraints.h"
#include "engine/output/aggregation.h"
#include "engine/tables/aggregation_records.h"
#include "engine/tables/variable_record.h"
#include "host/missing.h"
#include "host/print.h"

namespace {

// Fills a fixed-width field with spaces, so names such as the libref and the member type are
// blank-padded rather than zero-padded.
void blank(char* text, size_t size) { std::memset(text, ' ', size); }

// Upper-cases and left-justifies a blank-padded field in place; its length without blanks.
int normalise(char* text, int size) {
    // Leading blanks and NUL bytes are skipped; the rest is shifted left and upper-cased, and the
    // freed tail is blanked. Example: "  le    " (size 8) gives start 2, then "LE" followed by six
    // blanks, and the returned length is 2.
    int start = 0;
    while (start < size && (text[start] == ' ' || text[start] == '\0')) ++start;
    int out = 0;
    for (int i = start; i < size; ++i) text[out++] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
    for (int i = out; i < size; ++i) text[i] = ' ';
    // The length counts back from the full field, so trailing blanks and NULs are not counted.
    int length = size;
    while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\0')) --length;
    return length;
}

// The constraint type of a CType text (already normalised); -1 when it is not one.
int constraint_type(const char* text, int length) {
    // Only the first `length` characters are compared, so the text must already be normalised. An
    // empty or "." CType marks a coefficient row, not a constraint type.
    const std::string_view t(text, static_cast<size_t>(length));
    if (t.empty() || t == ".") return RSKOPT_CON_NONE;
    if (t == "LE" || t == "<=") return RSKOPT_CON_LE;
    if (t == "EQ" || t == "=") return RSKOPT_CON_EQ;
    if (t == "GE" || t == ">=") return RSKOPT_CON_GE;
    return -1;
}

// Finds a variable of the type wanted, or names the one missing or of the other type (a read of
// it would fail later with the host's text alone, which names no variable).
bool find_variable(const RSKOPTDS* ds, const char* name, int length, int* number, bool numeric) {
    // On a failed lookup the host's text is logged first, then the variable and the data set are
    // named.
    const int rc = xvfind(ds->dataset, name, length, number, 0);
    if (rc != 0) {
        xprrlog(1, rc);
        xpslog("%1zVariable %*s is not in data set %*s.", length, name, ds->reference_length, ds->reference);
        return false;
    }
    // A data set without rows reads a column of the other type as an empty one.
    if (column_type_fit(ds->dataset, *number, numeric ? 1 : 0, nullptr) != COLUMN_TYPE_REFUSED) return true;
    xpslog("%1zVariable %*s of data set %*s is %s; it must be %s.", length, name, ds->reference_length,
           ds->reference, numeric ? "character" : "numeric", numeric ? "numeric" : "character");
    if (numeric) say_blank_column(ds->dataset, *number, length, name, ds->reference_length, ds->reference);
    return false;
}

// Finds every class variable of the run's aggregation in the data set.
bool find_class_variables(RSKCON* con, const RSKOPTRES* res, RSKOPTDS* ds) {
    // Without an aggregation there are no class variables to find. One slot is still allocated so
    // the request is never zero bytes.
    const RSKAGGCTL* control = res->aggregation;
    const int count = control != nullptr ? control->count : 0;
    ds->class_numbers = static_cast<int32_t*>(rskgrp_alloc(
        con, sizeof(int32_t) * static_cast<size_t>(std::max(count, 1)), "bounds constraint key buffer", 1));
    if (ds->class_numbers == nullptr) return false;
    for (int k = 0; k < count; ++k) {
        const RSKNAMEREC& name = control->variables[k]->variable->name.name;
        // Trailing blanks of the class variable's name are dropped before the lookup. The entries
        // of class_numbers follow the aggregation's order, which makekey relies on.
        int length = name.length;
        while (length > 0 && name.text[length - 1] == ' ') --length;
        const bool numeric = control->variables[k]->numeric != 0;
        if (!find_variable(ds, name.text, length, &ds->class_numbers[k], numeric)) return false;
    }
    return true;
}

// Reports one skipped row through message 598/8131 with the reason, the row's observation number
// (narrowed to int), the kind of data set and its reference.
void skip_row(const char* reason, int64_t observation, const char* kind, const RSKOPTDS* ds) {
    xpmlog(598, 8131, static_cast<int>(std::strlen(reason)), reason, static_cast<int>(observation),
           static_cast<int>(std::strlen(kind)), kind, ds->reference_length, ds->reference);
}

}  // namespace

// Resets the descriptor, trims blanks at both ends and splits at the first dot. Example: "
// mylib.Bounds " becomes a reference of length 12, libref "MYLIB" blank-padded, and member
// "BOUNDS" of length 6. Without a dot, the libref is WORK.
int opt_dataset_set(RSKOPTDS* ds, int32_t kind, const char* reference, int32_t length) {
    *ds = RSKOPTDS{};
    ds->kind = kind;
    while (length > 0 && reference[length - 1] == ' ') --length;
    while (length > 0 && *reference == ' ') {
        ++reference;
        --length;
    }
    // The reference must leave one byte spare in ds->reference. The original case is kept there
    // for messages.
    if (length < 1 || length >= static_cast<int32_t>(sizeof ds->reference)) return 1;
    std::memcpy(ds->reference, reference, static_cast<size_t>(length));
    ds->reference_length = length;
    const char* dot = static_cast<const char*>(std::memchr(reference, '.', static_cast<size_t>(length)));
    const int libref_length = dot != nullptr ? static_cast<int>(dot - reference) : 0;
    const char* member = dot != nullptr ? dot + 1 : reference;
    const int member_length = length - (dot != nullptr ? libref_length + 1 : 0);
    // A libref takes 1 to 8 characters and a member 1 to 32. When a check fails, the reference has
    // already been copied.
    if ((dot != nullptr && (libref_length < 1 || libref_length > 8)) || member_length < 1 || member_length > 32) return 1;
    blank(ds->libref, sizeof ds->libref);
    if (dot != nullptr) {
        for (int i = 0; i < libref_length; ++i) ds->libref[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(reference[i])));
    } else {
        std::memcpy(ds->libref, "WORK", 4);
    }
    ds->member.length = static_cast<int16_t>(member_length);
    for (int i = 0; i < member_length; ++i) ds->member.text[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(member[i])));
    return 0;
}

// Builds an input open request from the libref and member set by opt_dataset_set, with a blank
// member type.
int condso(RSKCON*, RSKOPTDS* ds) {
    qor_open_request request{};
    std::memcpy(request.libref, ds->libref, sizeof request.libref);
    request.member = ds->member;
    blank(request.member_type, sizeof request.member_type);
    request.mode = QOR_OPEN_INPUT;
    ds->dataset = nullptr;
    const int rc = xoopen(&ds->dataset, &request);
    // On failure the error flag is set and the handle is nulled, so a later condsc does nothing.
    if (rc != 0) {
        xprrlog(1, rc);
        ds->error = 1;
        ds->dataset = nullptr;
        return 99;
    }
    ds->open = 1;
    // The observation counter restarts, so the row numbers in skip messages start at 1.
    ds->observation = 0;
    return 0;
}

// Each reader closes the data set itself before returning. A kind other than these two reads
// nothing and returns 0.
int condsr(RSKCON* con, RSKOPTRES* res, RSKOPTDS* ds) {
    if (ds->kind == RSKOPT_DS_LINCON) return readlincon(con, res, ds);
    if (ds->kind == RSKOPT_DS_BOUNDS) return readbounds(con, res, ds);
    return 0;
}

// A repeated call sees the null handle and only clears the flag again.
int condsc(RSKCON*, RSKOPTDS* ds) {
    if (ds->dataset != nullptr) xoclose(ds->dataset, 0);
    ds->dataset = nullptr;
    ds->open = 0;
    return 0;
}

// Requires find_class_variables to have filled ds->class_numbers.
int makekey(const RSKOPTRES* res, const RSKOPTDS* ds, char* key) {
    const RSKAGGCTL* control = res->aggregation;
    // The key is zeroed first so that bytes no class variable writes still compare equal under the
    // memcmp in the cell lookup.
    std::memset(key, 0, static_cast<size_t>(res->table.key_length));
    if (control == nullptr) return 0;
    for (int k = 0; k < control->count; ++k) {
        const RSKCCVAR* v = control->variables[k];
        char* slot = key + v->offset;
        int rc = 0;
        // A numeric class value is stored as an 8-byte double at the variable's offset. A
        // character value is read into v->length bytes at that offset.
        if (v->numeric) {
            double value = 0.0;
            rc = xvget1f(ds->dataset, ds->class_numbers[k], &value);
            std::memcpy(slot, &value, sizeof value);
        } else {
            rc = xvget1c(ds->dataset, ds->class_numbers[k], slot, v->length, nullptr);
        }
        // The first read failure returns the host's code, and the key is left partly built.
        if (rc != 0) return rc;
    }
    // The decision cells are those of the first base page: class variables outside its crossing
    // hold the total marker in their keys.
    if (control->base_count > 0 && control->base_masks != nullptr) TotalizeKey(control, key, control->base_masks[0]);
    return 0;
}

// The result stays 1 unless the reading loop ends at end of data.
int readbounds(RSKCON* con, RSKOPTRES* res, RSKOPTDS* ds) {
    int result = 1;
    int lb_number = 0, ub_number = 0;
    const int32_t n = res->n;
    char* key = static_cast<char*>(
        rskgrp_alloc(con, static_cast<size_t>(std::max(res->table.key_length, 1)), "bounds constraint key buffer", 1));
    RSKOPTCONS& cons = res->constraints;
    // The key buffer, the class variables, LB and UB must all be found before anything is
    // allocated. Any failure leaves the result at 1 and still closes the data set.
    if (key != nullptr && find_class_variables(con, res, ds) && find_variable(ds, "LB", 2, &lb_number, true) &&
        find_variable(ds, "UB", 2, &ub_number, true)) {
        cons.lower = static_cast<double*>(rskgrp_alloc(con, sizeof(double) * static_cast<size_t>(n), "optimization bounds", 0));
        cons.upper = static_cast<double*>(rskgrp_alloc(con, sizeof(double) * static_cast<size_t>(n), "optimization bounds", 0));
        if (cons.lower != nullptr && cons.upper != nullptr) {
            // Every decision cell starts with both bounds missing.
            for (int32_t c = 0; c < n; ++c) cons.lower[c] = cons.upper[c] = qor::missing();
            qor_obs_request get{};
            get.dataset = ds->dataset;
            int rc = 0;
            // Each row's key is looked up in the decision-cell table. A read failure breaks the
            // loop with its code, and that code is logged unless it marks end of data.
            while ((rc = xoget(&get, QOR_GET_NEXT)) == 0) {
                ++ds->observation;
                double lb = qor::missing(), ub = qor::missing();
                if ((rc = makekey(res, ds, key)) != 0 || (rc = xvget1f(ds->dataset, lb_number, &lb)) != 0 ||
                    (rc = xvget1f(ds->dataset, ub_number, &ub)) != 0)
                    break;
                const int32_t cell = getindex(res, key);
                if (cell < 0) {
                    skip_row("Crossclass cell is either missing or invalid", ds->observation, "bounds", ds);
                    continue;
                }
                // A row is refused only when both bounds are present and crossed. Example: LB 5,
                // UB 3 is skipped; LB missing, UB 3 sets only upper = 3.
                if (!qor::is_missing(lb) && !qor::is_missing(ub) && lb > ub) {
                    skip_row("Lower bound is greater than upper bound", ds->observation, "bounds", ds);
                    continue;
                }
                // Only present bounds are written. A later row for the same cell overwrites an
                // earlier one side by side.
                if (!qor::is_missing(lb)) cons.lower[cell] = lb;
                if (!qor::is_missing(ub)) cons.upper[cell] = ub;
            }
            if (rc == QOR_DS_END_OF_DATA) result = 0;
            else xprrlog(1, rc);
        }
    }
    condsc(con, ds);
    return result;
}

// The variables are looked up in the order CName, CType, the class variables, then CCoef, and the
// first one missing ends the read.
int readlincon(RSKCON* con, RSKOPTRES* res, RSKOPTDS* ds) {
    int name_number = 0, type_number = 0, coefficient_number = 0;
    int64_t observations = 0;
    const bool found = find_variable(ds, "CName", 5, &name_number, false) &&
                       find_variable(ds, "CType", 5, &type_number, false) && find_class_variables(con, res, ds) &&
                       find_variable(ds, "CCoef", 5, &coefficient_number, true);
    if (!found || xoinfo(ds->dataset, QOR_INFO_OBSERVATIONS, &observations) != 0) {
        condsc(con, ds);
        return 1;
    }
    // The data set's observation count sizes the row buffers, with at least one slot.
    const size_t capacity = static_cast<size_t>(std::max<int64_t>(observations, 1));
    RSKOPTCONROWS rows{};
    rows.names = static_cast<char(*)[kOptConstraintNameBytes]>(
        rskgrp_alloc(con, kOptConstraintNameBytes * capacity, "constraint names", 0));
    rows.types = static_cast<uint8_t*>(rskgrp_alloc(con, capacity, "constraint name/type", 0));
    rows.cells = static_cast<int32_t*>(rskgrp_alloc(con, sizeof(int32_t) * capacity, "constraint row index", 0));
    rows.values = static_cast<double*>(rskgrp_alloc(con, sizeof(double) * capacity, "constraint matrix nonzero values", 0));
    char* key = static_cast<char*>(
        rskgrp_alloc(con, static_cast<size_t>(std::max(res->table.key_length, 1)), "bounds constraint key buffer", 1));
    int result = 1;
    if (rows.names != nullptr && rows.types != nullptr && rows.cells != nullptr && rows.values != nullptr && key != nullptr) {
        qor_obs_request get{};
        get.dataset = ds->dataset;
        int rc = 0;
        // Kept rows never outnumber rows read. A count of 0 stops the loop at once with rc 0, so
        // cleanlincon reports no constraints.
        while (rows.count < observations && (rc = xoget(&get, QOR_GET_NEXT)) == 0) {
            ++ds->observation;
            char name[kOptConstraintNameBytes], type_text[8];
            double coefficient = qor::missing();
            if ((rc = xvget1c(ds->dataset, name_number, name, kOptConstraintNameBytes, nullptr)) != 0 ||
                (rc = xvget1c(ds->dataset, type_number, type_text, 8, nullptr)) != 0 ||
                (rc = xvget1f(ds->dataset, coefficient_number, &coefficient)) != 0 || (rc = makekey(res, ds, key)) != 0)
                break;
            // The 8-byte CType is normalised before parsing, so " le" and "LE" are the same type.
            const int type = constraint_type(type_text, normalise(type_text, 8));
            const int32_t cell = getindex(res, key);
            const char* reason = nullptr;
            // Only the first reason that applies is reported. A row either has a type and no
            // matching cell, which makes it a type row whose CCoef is the right-hand side, or has
            // a cell and no type, which makes it a coefficient row. Example: CName budget, CType
            // LE, no matching cell, CCoef 100 gives a type row with right-hand side 100.
            if (normalise(name, kOptConstraintNameBytes) == 0) reason = "CName is missing";
            else if (qor::is_missing(coefficient)) reason = "CCoef is missing";
            else if (type < 0) reason = "CType value is invalid";
            else if (type == RSKOPT_CON_NONE && cell < 0) reason = "Both CType and Crossclass cell are missing";
            else if (type != RSKOPT_CON_NONE && cell >= 0) reason = "Both CType and Crossclass cell are specified";
            if (reason != nullptr) {
                skip_row(reason, ds->observation, "lincon", ds);
                continue;
            }
            // The name is stored normalised, so "budget" and " Budget" name the same constraint.
            std::memcpy(rows.names[rows.count], name, kOptConstraintNameBytes);
            rows.types[rows.count] = static_cast<uint8_t>(type);
            // A cell index is kept only for coefficient rows; type rows get -1.
            rows.cells[rows.count] = type == RSKOPT_CON_NONE ? cell : -1;
            rows.values[rows.count] = coefficient;
            ++rows.count;
        }
        if (rc == 0 || rc == QOR_DS_END_OF_DATA) result = cleanlincon(con, res, ds, &rows);
        else xprrlog(1, rc);
    }
    // The row buffers are freed with the sizes they were allocated with, on both the success and
    // the read-failure path.
    rskgrp_free(con, rows.values, sizeof(double) * capacity);
    rskgrp_free(con, rows.cells, sizeof(int32_t) * capacity);
    rskgrp_free(con, rows.types, capacity);
    rskgrp_free(con, rows.names, kOptConstraintNameBytes * capacity);
    condsc(con, ds);
    return result;
}

int cleanlincon(RSKCON* con, RSKOPTRES* res, const RSKOPTDS* ds, const RSKOPTCONROWS* rows) {
    RSKOPTCONS& cons = res->constraints;
    // Counts are reset first. With no rows, only the count 0 is reported and no constraint array
    // is allocated.
    cons.count = cons.coefficients = 0;
    if (rows->count == 0) {
        xpmlog(598, 8135, 0, ds->reference_length, ds->reference);
        return 0;
    }
    const size_t count = static_cast<size_t>(rows->count);
    // The distinct names in ascending order number the constraints.
    int32_t* order = static_cast<int32_t*>(rskgrp_alloc(con, sizeof(int32_t) * count, "sorting array", 0));
    if (order == nullptr) return 99;
    for (int32_t r = 0; r < rows->count; ++r) order[r] = r;
    const auto name_less = [rows](int32_t a, int32_t b) {
        return std::memcmp(rows->names[a], rows->names[b], kOptConstraintNameBytes) < 0;
    };
    std::stable_sort(order, order + rows->count, name_less);
    int32_t distinct = 0;
    for (int32_t k = 0; k < rows->count; ++k)
        if (k == 0 || name_less(order[k - 1], order[k])) ++distinct;
    cons.names = static_cast<char(*)[kOptConstraintNameBytes]>(
        rskgrp_alloc(con, kOptConstraintNameBytes * static_cast<size_t>(distinct), "constraint names", 0));
    cons.rhs = static_cast<double*>(rskgrp_alloc(con, sizeof(double) * static_cast<size_t>(distinct), "constraint rhs", 0));
    cons.type = static_cast<uint8_t*>(rskgrp_alloc(con, static_cast<size_t>(distinct), "constraint types", 1));
    int32_t* row_constraint = static_cast<int32_t*>(rskgrp_alloc(con, sizeof(int32_t) * count, "constraint row index", 0));
    int32_t coefficients = 0;
    // Only coefficient rows take matrix slots, and there is at least one slot even when all rows
    // are type rows.
    for (int32_t r = 0; r < rows->count; ++r)
        if (rows->types[r] == RSKOPT_CON_NONE) ++coefficients;
    const size_t coefficient_slots = static_cast<size_t>(std::max(coefficients, 1));
    cons.coefficient_row =
        static_cast<int32_t*>(rskgrp_alloc(con, sizeof(int32_t) * coefficient_slots, "constraint nonzero value index", 0));
    cons.coefficient_cell =
        static_cast<int32_t*>(rskgrp_alloc(con, sizeof(int32_t) * coefficient_slots, "constraint nonzero value index", 0));
    cons.coefficient_value =
        static_cast<double*>(rskgrp_alloc(con, sizeof(double) * coefficient_slots, "constraint matrix nonzero values", 0));
    int result = 0;
    if (cons.names == nullptr || cons.rhs == nullptr || cons.type == nullptr || row_constraint == nullptr ||
        cons.coefficient_row == nullptr || cons.coefficient_cell == nullptr || cons.coefficient_value == nullptr) {
        result = 1;
    } else {
        // m numbers the constraints in ascending name order. row_constraint maps each row, in file
        // order, to its constraint; with B, A, B above, the rows map to 1, 0, 1.
        int32_t m = -1;
        for (int32_t k = 0; k < rows->count; ++k) {
            if (k == 0 || name_less(order[k - 1], order[k])) {
                ++m;
                std::memcpy(cons.names[m], rows->names[order[k]], kOptConstraintNameBytes);
                // A constraint starts without a type or right-hand side until a type row of its
                // name is seen.
                cons.rhs[m] = qor::missing();
                cons.type[m] = RSKOPT_CON_NONE;
            }
            row_constraint[order[k]] = m;
        }
        cons.count = distinct;
        // Rows are walked in file order, so the last type row of a name wins. Example: B LE 10
        // then B GE 20 leaves B as GE with right-hand side 20. Coefficients keep file order.
        for (int32_t r = 0; r < rows->count; ++r) {
            const int32_t c = row_constraint[r];
            if (rows->types[r] != RSKOPT_CON_NONE) {
                cons.type[c] = rows->types[r];   // a later type row of the same name stands
                cons.rhs[c] = rows->values[r];
            } else {
                cons.coefficient_row[cons.coefficients] = c;
                cons.coefficient_cell[cons.coefficients] = rows->cells[r];
                cons.coefficient_value[cons.coefficients] = rows->values[r];
                ++cons.coefficients;
            }
        }
        // The first constraint that has only coefficient rows is named, with trailing blanks
        // trimmed, and fails the whole read.
        for (int32_t c = 0; c < cons.count && result == 0; ++c) {
            if (cons.type[c] != RSKOPT_CON_NONE) continue;
            int length = kOptConstraintNameBytes;
            while (length > 0 && cons.names[c][length - 1] == ' ') --length;
            xpmlog(598, 8133, length, cons.names[c]);
            result = 1;
        }
        // Success is reported with the number of constraints built.
        if (result == 0) xpmlog(598, 8135, cons.count, ds->reference_length, ds->reference);
    }
    // Both temporary arrays are freed whatever the result.
    rskgrp_free(con, row_constraint, sizeof(int32_t) * count);
    rskgrp_free(con, order, sizeof(int32_t) * count);
    return result;
}
