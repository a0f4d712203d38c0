// Reading a LinTrans data set: the pattern rows of a linear transformation and the means and
// standard deviations of its columns, told apart by _TYPE_; and, to prepare a transformation,
// only the identifiers of its rows and columns.
#include <cstring>

#include "common/files/dataset.h"
#include "engine/model/parameters/parameter_reading.h"
#include "engine/model/variables/variable_texts.h"
#include "engine/tables/market_data_set_records.h"
#include "host/print.h"

namespace {

// Compares only the length of `word`, so any _TYPE_ value that begins with it matches, and case
// counts.
bool type_is(const PmxSource& source, const char* word) {
    return std::strncmp(source.type_text, word, std::strlen(word)) == 0;
}

// The names are filled before the check so that the message for a missing data set can name both
// the data set and its definition.
int open_source(PmxSource* source, mds* context) {
    source->data = context->data;
    source->names = pmx_names(context);
    if (source->data != nullptr) return 0;
    xpmlog(598, 2416, source->names.dataset_length, source->names.dataset, source->names.definition_length,
           source->names.definition);
    return 1;
}

}  // namespace

// The order matters: storage must exist before binding and reading, because each observation is
// copied into it. The row and column maps must already be known, either named by the definition or
// read by get_row_column_from_data through rskpmxi; otherwise the read stops with 1986.
int read_lintrans_data(RSKCON* con, RSKPARMATRIX* matrix, mds* context) {
    PmxSource source;
    if (open_source(&source, context) != 0) return 1;
    int rc = pmx_find_row_column(con, matrix, &source);
    if (rc == 0 && (!matrix->rows.known || !matrix->columns.known)) {
        xpmlog(598, 1986, RSK_NAME(matrix->name));
        rc = 1;
    }
    if (rc == 0) rc = pmx_find_columns(con, matrix, &source);
    if (rc == 0) rc = pmx_find_type_column(con, &source);
    if (rc == 0) rc = pmx_storage(con, matrix);
    if (rc == 0) rc = pmx_bind(con, matrix, &source);
    // Values are stored row by row, so the row at index r starts at r times the column count.
    const size_t columns = static_cast<size_t>(matrix->columns.count);
    while (rc == 0) {
        const int step = pmx_next(con, &source);
        if (step == 1) break;
        if (step != 0) {
            xebug("rskpmx0: read_lintrans_data: i/o error.");
            rc = 1;
            break;
        }
        double* target = nullptr;
        // MEAN and STD observations overwrite the means and deviations, so the last of each wins;
        // observations of any other _TYPE_ are skipped.
        if (type_is(source, "MEAN")) {
            target = matrix->means;
        } else if (type_is(source, "STD")) {
            target = matrix->deviations;
        } else if (type_is(source, "PATTERN")) {
            const char* id = nullptr;
            const int length = pmx_stripped(source.identifier, source.row_width, &id);
            const RSKIDENTRY* entry = rskpid(con, &matrix->rows, id, length);
            // A pattern row whose identifier is not in the row map is skipped without a message.
            if (entry == nullptr) continue;
            matrix->row_flags[entry->index] = 1.0;
            target = matrix->values + static_cast<size_t>(entry->index) * columns;
        }
        if (target == nullptr) continue;
        // Only bound columns are copied; unbound ones keep what pmx_storage put there (missing
        // values, means of 0, deviations of 1).
        for (size_t c = 0; c < columns; ++c)
            if (source.column_numbers[c] > 0) target[c] = source.row_buffer[c];
    }
    // A row without its PATTERN observation (every row, in a data set without rows) leaves the
    // factors it feeds without a value in every state: the run names the cause here.
    for (int r = 0; rc == 0 && r < matrix->rows.count; ++r) {
        if (matrix->row_flags[r] > 0) continue;
        const RSKIDENTRY& row = matrix->rows.entries[r];
        const PmxNames& n = source.names;
        xpmlog(598, 2409, static_cast<int>(row.length), row.identifier, RSK_NAME(matrix->name), n.dataset_length,
               n.dataset, n.definition_length, n.definition);
    }
    // The source is released on every path once it has been opened, failures included.
    pmx_release(con, &source);
    return rc;
}

int get_row_column_from_data(RSKCON* con, RSKPARMATRIX* matrix, mds* context) {
    PmxSource source;
    if (open_source(&source, context) != 0) return 1;
    int rc = pmx_find_row_column(con, matrix, &source);
    if (rc == 0) rc = pmx_find_columns(con, matrix, &source);
    // The pattern observations are the rows; the MEAN and STD observations are not.
    const bool typed = rc == 0 && pmx_find_type_column(con, &source) == 0;
    if (rc == 0) rc = pmx_bind(con, matrix, &source);
    // Rows are counted in a first pass, the data are rewound to the first observation, and the
    // identifiers are entered in a second pass.
    if (rc == 0 && !matrix->rows.known) {
        int rows = 0;
        for (int step = pmx_next(con, &source); step != 1; step = pmx_next(con, &source)) {
            if (step != 0) {
                rc = 1;
                break;
            }
            if (!typed || type_is(source, "PATTERN")) ++rows;
        }
        qor_obs_request request{};
        request.dataset = source.data;
        if (rc == 0 && xopnt(&request, QOR_POINT_FIRST) != 0) rc = 1;
        if (rc == 0) rc = rskpidm(con, &matrix->rows, rows, 1);
        // `row` advances only on stored pattern rows, so entries get indexes 0 to rows-1 in data
        // order; ending or failing before that makes the result 1.
        for (int row = 0; rc == 0 && row < rows;) {
            const int step = pmx_next(con, &source);
            if (step != 0) {
                rc = 1;
                break;
            }
            if (typed && !type_is(source, "PATTERN")) continue;
            const char* id = nullptr;
            const int length = pmx_stripped(source.identifier, source.row_width, &id);
            rskpida(con, &matrix->rows, id, length, row++);
        }
    }
    pmx_release(con, &source);
    // Both maps are marked known on success, including when the rows were known already.
    if (rc == 0) matrix->rows.known = matrix->columns.known = 1;
    return rc;
}
