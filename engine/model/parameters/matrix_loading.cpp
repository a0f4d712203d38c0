// Loading parameter matrices for a run through the market data set service, and preparing a
// linear transformation: its rows and columns read from the data when the definition does not
// name them, and the risk factor each one names.
#include "common/files/dataset.h"
#include "engine/model/control/out_of_memory.h"
#include "engine/model/currencies/currency_table.h"
#include "engine/model/parameters/parameter_matrices.h"
#include "engine/model/services/catalog.h"
#include "engine/model/symbols/symbol_table.h"
#include "engine/model/variables/variable_texts.h"
#include "engine/model/variables/variables.h"
#include "engine/tables/market_data_set_records.h"
#include "engine/tables/object_tables.h"
#include "engine/tables/own_engine_table.h"
#include "host/print.h"

namespace {

// The access asked of rssofiq before a matrix is loaded.
constexpr int kReadAccess = 4;

// Opens the matrix's market data set definition as LinTrans or Parameters. 0, or 1 after
// 598/1982 (no such definition) or 598/1983 (it cannot be opened).
int open_input(RSKCON* con, RSKPARMATRIX* matrix, mds* context) {
    const int type = matrix->linear_transformation ? RSKMDS_LINTRANS : RSKMDS_PARAMETERS;
    RSKNAMECELL name{nullptr, matrix->input_dataset};
    // A return of 2, or no definition in the context, is reported as no such definition; any other
    // failure is reported as a definition that cannot be opened.
    const int rc = own_engine_routine<EngineSlot::rskmdso>()(con, context, type, nullptr, &name, nullptr, nullptr);
    if (rc == 0) return 0;
    if (rc == 2 || context->definition == nullptr)
        xpmlog(598, 1982, RSK_NAME(matrix->name));
    else
        xpmlog(598, 1983, RSK_NAME(matrix->input_dataset), RSK_NAME(matrix->name));
    return 1;
}

void close_input(RSKCON* con, mds* context) { own_engine_routine<EngineSlot::rskmdsc>()(con, context); }

// The input is closed after reading whenever it opened, whichever reader ran and whatever it
// returned.
int load_parameter(RSKCON* con, RSKPARMATRIX* matrix) {
    mds context{};
    if (open_input(con, matrix, &context) != 0) return 1;
    const int rc = matrix->linear_transformation ? read_lintrans_data(con, matrix, &context)
                                                 : read_data(con, matrix, &context);
    close_input(con, &context);
    return rc;
}

// Pieces of an earlier run whose pool has gone are forgotten before this run uses the matrix.
void forget_stale_run(RSKCON* con, RSKPARMATRIX* matrix) {
    // A matrix without a run pool, or with the current one, is left as it is.
    if (matrix->run_pool != nullptr && matrix->run_pool != con->run_pool) rskpmx_forget_run(matrix);
}

// A matrix is loaded when its variable asks for it always, when it is prepared, or when a run asks
// and its variable asks for it on runs; a matrix without a variable is loaded only when prepared.
bool wanted(const RSKPARMATRIX* matrix, int run) {
    const RSKVARIABLE* v = matrix->variable;
    const uint8_t use = v != nullptr ? v->parameter_use : 0;
    return (use & RSKPMXUSE_ALWAYS) || matrix->prepared || (run && (use & RSKPMXUSE_RUN));
}

// The risk factor of each identifier of the map into `variables`; 1 when any is unknown.
int resolve(RSKCON* con, const RSKIDMAP& map, RSKVARIABLE** variables, const RSKPARMATRIX* matrix, int message) {
    int failed = 0;
    for (int i = 0; i < map.count; ++i) {
        const RSKIDENTRY& entry = map.entries[i];
        // The name record points at the entry's identifier without copying it, with both lengths
        // set to the identifier's length.
        RSKNAMEREC name{static_cast<uint16_t>(entry.length), static_cast<uint16_t>(entry.length),
                        const_cast<char*>(entry.identifier)};
        variables[i] = entry.length > 0 ? static_cast<RSKVARIABLE*>(rsksym(con, &con->runtime_tables->variables, &name))
                                        : nullptr;
        if (variables[i] == nullptr) {
            xpmlog(598, message, static_cast<int>(entry.length), entry.identifier, RSK_NAME(matrix->name));
            failed = 1;
        }
    }
    return failed;
}

}  // namespace

// Each matrix is first fetched with access 0, so stale run pieces are forgotten even for matrices
// not loaded; only wanted ones are fetched again for reading. A failure sets the result but does
// not stop the walk.
int rskpmx1(RSKCON* con, int run) {
    if (con == nullptr || con->current_tables == nullptr) return 1;
    int result = 0;
    const RSKSYMTAB& table = con->current_tables->tables[RSKTAB_PARMATRICES];
    for (const RSKSYMBOL* symbol = table.list_head; symbol != nullptr; symbol = symbol->next_in_list) {
        auto* header = static_cast<RSKCATOBJ*>(symbol->object);
        auto* matrix = static_cast<RSKPARMATRIX*>(rssofiq(con, header, 0));
        if (matrix == nullptr) continue;
        forget_stale_run(con, matrix);
        if (!wanted(matrix, run)) continue;
        if (rssofiq(con, header, kReadAccess) == nullptr || load_parameter(con, matrix) != 0) result = 1;
    }
    return result;
}

int rskpmxi(RSKCON* con, RSKPARMATRIX* matrix) {
    if (con == nullptr || matrix == nullptr || con->runtime_tables == nullptr) return 1;
    forget_stale_run(con, matrix);
    if (matrix->prepared) return 0;
    // When the definition does not name rows or columns, the identifiers are read from the data;
    // any failure there ends with 1986.
    if (!matrix->rows.known || !matrix->columns.known) {
        mds context{};
        if (open_input(con, matrix, &context) != 0) {
            xpmlog(598, 1986, RSK_NAME(matrix->name));
            return 1;
        }
        const int rc = get_row_column_from_data(con, matrix, &context);
        close_input(con, &context);
        if (rc != 0) {
            xpmlog(598, 1986, RSK_NAME(matrix->name));
            return 1;
        }
    }
    // At least one pointer is allocated, so an empty list still gets a vector.
    const size_t row_bytes = sizeof(RSKVARIABLE*) * static_cast<size_t>(matrix->rows.count > 0 ? matrix->rows.count : 1);
    const size_t column_bytes =
        sizeof(RSKVARIABLE*) * static_cast<size_t>(matrix->columns.count > 0 ? matrix->columns.count : 1);
    matrix->row_variables = static_cast<RSKVARIABLE**>(rskpmx_run_alloc(con, row_bytes));
    matrix->column_variables =
        matrix->row_variables != nullptr ? static_cast<RSKVARIABLE**>(rskpmx_run_alloc(con, column_bytes)) : nullptr;
    if (matrix->column_variables == nullptr) {
        // When the second vector cannot be had, the first is dropped from the matrix and stays in
        // the pool.
        matrix->row_variables = nullptr;
        rsknomem(con, row_bytes + column_bytes, "parameter matrix");
        return 1;
    }
    // Recording the run pool lets forget_stale_run recognize these vectors as stale in a later
    // run.
    matrix->run_pool = con->run_pool;
    // Both lists are resolved even when the first fails, so every unknown risk factor is logged.
    return resolve(con, matrix->rows, matrix->row_variables, matrix, 1988) +
           resolve(con, matrix->columns, matrix->column_variables, matrix, 1987);
}
