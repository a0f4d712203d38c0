// The rows of the cash-flow result data set: kept per pricing block while states are priced
// (output_cashflow, output_baseCF) and written by the calling thread in state order after the
// wait; the base state's record that reused states write again.
#include <cmath>
#include <cstring>

#include "engine/builtins/builtin_support.h"
#include "engine/builtins/cashflow_evaluation.h"
#include "engine/tables/generated_views_records.h"
#include "engine/tables/pricing_records.h"
#include "engine/tables/result_datasets_records.h"
#include "engine/tables/run_block.h"
#include "engine/tables/upcall_table.h"

namespace {

// Reads element i of an optional vector, giving missing when the vector is null; i is not
// bounds-checked, so callers only pass indexes below the vector's flow count.
double at(const double* v, int i) { return v != nullptr ? v[i] : qor::missing(); }

// Missing in either operand makes the product missing, so a missing quantity or rate blanks the
// derived column rather than producing a number.
double product(double a, double b) { return qor::is_missing(a) || qor::is_missing(b) ? qor::missing() : a * b; }

// Room for one more row (and its leg values); false after 598/2797 ("Out of memory").
bool reserve(RSKCFROWS* rows, int32_t leg_count) {
    // A failure is sticky: every later append is refused until rskcf_write_rows clears the flag
    // after the rows are written.
    if (rows->failed) return false;
    // Leg values are stored at a stride of 3 * leg_count per row, so one list cannot mix leg
    // counts; a change while rows are held marks the list failed.
    if (rows->count > 0 && rows->leg_count != leg_count) {
        rows->failed = 1;
        return false;
    }
    rows->leg_count = leg_count;
    if (rows->count < rows->capacity) return true;
    // Capacity starts at 64 rows and doubles, e.g. 64, 128, 256; the leg buffer grows with it at
    // three doubles per leg per row.
    const int32_t capacity = rows->capacity > 0 ? 2 * rows->capacity : 64;
    const size_t row_bytes = sizeof(RSKCFROW) * static_cast<size_t>(capacity);
    const size_t leg_bytes = sizeof(double) * 3 * static_cast<size_t>(leg_count) * static_cast<size_t>(capacity);
    auto* grown = static_cast<RSKCFROW*>(builtin_alloc(nullptr, row_bytes, "cash flow rows"));
    auto* legs = leg_bytes > 0 && grown != nullptr ? static_cast<double*>(builtin_alloc(nullptr, leg_bytes, "cash flow rows"))
                                                   : nullptr;
    // Both buffers must be obtained; on failure the new row buffer is released, the old buffers
    // stay in place and the list is marked failed.
    if (grown == nullptr || (leg_bytes > 0 && legs == nullptr)) {
        builtin_free(grown, row_bytes);
        rows->failed = 1;
        return false;
    }
    // Existing rows and their leg values are copied before the old buffers are released, so rows
    // appended earlier for this position survive the growth.
    if (rows->count > 0) {
        std::memcpy(grown, rows->rows, sizeof(RSKCFROW) * static_cast<size_t>(rows->count));
        if (leg_bytes > 0)
            std::memcpy(legs, rows->legs, sizeof(double) * 3 * static_cast<size_t>(leg_count) * static_cast<size_t>(rows->count));
    }
    // Releases the old buffers and zeroes the capacity, after which the new buffers and capacity
    // are installed.
    rskcf_rows_free(rows);
    rows->rows = grown;
    rows->legs = legs;
    rows->capacity = capacity;
    return true;
}

// A leg's count as a whole number of flows (0 when missing or negative).
int32_t leg_flows(double count) {
    // The negated comparison also sends NaN to 0; a count of 3.7 gives 3 flows, and counts at or
    // above INT32_MAX are clamped.
    if (qor::is_missing(count) || !(count > 0)) return 0;
    return count < 2147483647.0 ? static_cast<int32_t>(std::trunc(count)) : 2147483647;
}

// A row's StateNumber in the whole run, as ALLPRICE_V numbers it: 0 the base case, state j of
// the buffer j + 1 in a whole run, but its number in the whole run in an analysis part, whose
// buffer holds only the part's states.
int32_t whole_state_number(RSKRUNBLOCK* run, int32_t number) {
    // The base case (0) and any negative number pass through unchanged.
    if (number <= 0) return number;
    const uint8_t* state = rsk_upcalls.rskex_state(run, number - 1);
    if (state == nullptr) return number;
    RSKSTATEHEADER header;
    std::memcpy(&header, state, sizeof header);
    // The header's state is zero-based in the whole run, so a buffer state whose header holds 41
    // becomes 42; a negative header keeps the buffer number.
    return header.state >= 0 ? header.state + 1 : number;
}

}  // namespace

// Appends one row per flow index up to the longest of the main flows and each leg. It returns 1
// only when room cannot be reserved, and rows appended before that stay in the list.
int output_cashflow(const RSKCFSETTINGS* settings, double yield, int32_t count, const double* dates,
                    const double* amounts, const double* present_values, const double* repricing,
                    const double* second, const double* converted, const double* converted_second,
                    const double* pass_through, double rate, int32_t state_index, double state_date,
                    const RSKCFLEG* legs, int32_t leg_count, int legs_from_base, double quantity, RSKCFROWS* rows) {
    if (rows == nullptr) return 0;
    const RSKCFBASE* base = settings != nullptr ? settings->base : nullptr;
    // With legs_from_base the leg count, counts and vectors all come from the base record and the
    // legs argument is not read.
    if (legs_from_base) leg_count = base != nullptr ? base->leg_count : 0;
    int32_t r = count > 0 ? count : 0;
    for (int32_t l = 0; l < leg_count; ++l) {
        // For example, 3 flows and legs of 5 and 2 flows give 5 rows; rows 4 and 5 carry missing
        // in the main flow columns.
        const int32_t m = legs_from_base ? base->leg_counts[l] : (legs != nullptr ? leg_flows(legs[l].count) : 0);
        if (m > r) r = m;
    }
    for (int32_t k = 0; k < r; ++k) {
        if (!reserve(rows, leg_count)) return 1;
        RSKCFROW& row = rows->rows[rows->count];
        row.cf_number = k + 1;
        row.yield = yield;
        // A state index of -1 gives 0, the base case, and index j gives j + 1 in buffer numbering;
        // rskcf_put_rows translates it when writing.
        row.state_number = state_index < 0 ? 0 : state_index + 1;
        row.date = state_date;
        const bool flow = k < count;
        row.mat_date = flow ? at(dates, k) : qor::missing();
        row.mat_amount = flow ? at(amounts, k) : qor::missing();
        // The discounted amount is present value times quantity times rate, and it is missing if
        // any of the three is missing.
        row.disc_amount = flow ? product(product(at(present_values, k), quantity), rate) : qor::missing();
        row.rep_date = flow ? at(repricing, k) : qor::missing();
        row.rep_amount = flow ? at(second, k) : qor::missing();
        row.cf_note = flow ? at(pass_through, k) : qor::missing();
        row.ret_mat_amt = flow ? product(at(converted, k), quantity) : qor::missing();
        row.ret_rep_amt = flow ? product(at(converted_second, k), quantity) : qor::missing();
        // This row's leg block starts 3 * leg_count doubles per row into the buffer; reserve has
        // just ensured room for it.
        double* out = rows->legs + 3 * static_cast<size_t>(leg_count) * static_cast<size_t>(rows->count);
        for (int32_t l = 0; l < leg_count; ++l) {
            double* v = out + 3 * l;
            // All three values start missing, so a leg with fewer flows than k leaves them
            // missing.
            v[0] = v[1] = v[2] = qor::missing();
            if (legs_from_base) {
                if (k >= base->leg_counts[l]) continue;
                // Each base leg holds three consecutive vectors of base->capacity values; with a
                // capacity of 10, leg 1 starts at 30 and its amounts at 40.
                const double* vectors = base->legs + 3 * static_cast<size_t>(base->capacity) * static_cast<size_t>(l);
                v[0] = vectors[k];
                // Only the amount is scaled by quantity; the date and third value are copied as
                // they are.
                v[1] = product(vectors[base->capacity + k], quantity);
                v[2] = vectors[2 * static_cast<size_t>(base->capacity) + k];
            } else if (legs != nullptr && k < leg_flows(legs[l].count)) {
                v[0] = at(legs[l].dates, k);
                v[1] = product(at(legs[l].amounts, k), quantity);
                v[2] = at(legs[l].third, k);
            }
        }
        ++rows->count;
    }
    return 0;
}

// Appends the base record's flows and legs under the given state number and date. It does nothing
// when the base has neither.
int output_baseCF(const RSKCFSETTINGS* settings, int32_t state_index, double state_date, RSKCFROWS* rows) {
    const RSKCFBASE* base = settings != nullptr ? settings->base : nullptr;
    if (base == nullptr || (base->count <= 0 && base->leg_count <= 0)) return 0;
    return output_cashflow(settings, base->yield, base->count, base->dates, base->amounts, base->present_values,
                           base->repricing, base->second, base->converted, base->converted_second, base->pass_through,
                           base->rate, state_index, state_date, nullptr, base->leg_count, 1, base->quantity, rows);
}

// Returns 1 when the list failed while being filled or any put fails, but still writes whatever
// rows it holds. No rows are written without run results or an open data set.
int rskcf_put_rows(RSKCON* con, const RSKCFROWS* rows, RSKRESDS* resds) {
    int rc = rows->failed ? 1 : 0;
    RSKRUNRESULTS* results = rsk_upcalls.rskres_run(con);
    if (results != nullptr && resds != nullptr && resds->open) {
        RSKROWVALUES& w = results->row;
        // The rows name their position by its number in the run, as ALLPRICE_P does, so that
        // the ALLCASHFLOW view joins each flow to its prices.
        results->context.cashflow_inst_number = static_cast<int32_t>(rsk_upcalls.rskgds_position_number(con->run_block->loop));
        // Their BaseDate is the run's date: the first position's rows come before any INSTVALS
        // row has set the context's date.
        results->context.base_date = con->run_block->base_date;
        // Only as many legs as both the rows and the result record have are copied.
        const int32_t legs = rows->leg_count < results->leg_count ? rows->leg_count : results->leg_count;
        for (int32_t i = 0; i < rows->count; ++i) {
            const RSKCFROW& row = rows->rows[i];
            w.cf_number = row.cf_number;
            w.yield = row.yield;
            w.state_number = whole_state_number(con->run_block, static_cast<int32_t>(row.state_number));
            w.date_ = row.date;
            w.mat_date = row.mat_date;
            w.mat_amount = row.mat_amount;
            w.disc_amount = row.disc_amount;
            w.rep_date = row.rep_date;
            w.rep_amount = row.rep_amount;
            w.cf_note = row.cf_note;
            w.ret_mat_amt = row.ret_mat_amt;
            w.ret_rep_amt = row.ret_rep_amt;
            // Copies the row's first 3 * legs values; the source stride stays rows->leg_count even
            // when fewer legs are copied.
            if (results->leg_slots != nullptr)
                for (int32_t l = 0; l < 3 * legs; ++l)
                    results->leg_slots[l] = rows->legs[3 * static_cast<size_t>(rows->leg_count) * static_cast<size_t>(i) + l];
            // A failed put is recorded, but the remaining rows are still written.
            if (rsk_upcalls.rskput(con, resds) != 0) rc = 1;
        }
    }
    return rc;
}

int rskcf_write_rows(RSKCON* con, RSKCFROWS* rows, RSKRESDS* resds) {
    const int rc = rskcf_put_rows(con, rows, resds);
    // The buffers are kept for the next position; only the count and failure flag are reset.
    rows->count = 0;
    rows->failed = 0;
    return rc;
}

void rskcf_rows_free(RSKCFROWS* rows) {
    // Sizes are recomputed from capacity and leg_count, so these must still match the values used
    // when the buffers were allocated.
    builtin_free(rows->rows, sizeof(RSKCFROW) * static_cast<size_t>(rows->capacity));
    builtin_free(rows->legs, sizeof(double) * 3 * static_cast<size_t>(rows->leg_count) * static_cast<size_t>(rows->capacity));
    rows->rows = nullptr;
    rows->legs = nullptr;
    rows->capacity = 0;
}

// One block holds the record, eight flow vectors, the leg vectors and the per-leg counts, with at
// least one flow per vector.
RSKCFBASE* rskcf_base_alloc(RSKCON* con, int32_t flows, int32_t legs) {
    if (flows < 1) flows = 1;
    if (legs < 0) legs = 0;
    // The vectors hold the legs too, which are as long as the cash-flow object allows.
    if (legs > 0 && con != nullptr && flows < rskcf_leg_dimension(con)) flows = rskcf_leg_dimension(con);
    const size_t n = static_cast<size_t>(flows);
    // The trailing double covers the padding added when the record's size is rounded up for
    // alignment.
    const size_t bytes = sizeof(RSKCFBASE) + sizeof(double) * 8 * n + sizeof(int32_t) * static_cast<size_t>(legs) +
                         sizeof(double) * 3 * n * static_cast<size_t>(legs) + sizeof(double);
    auto* block = static_cast<uint8_t*>(builtin_alloc(con, bytes, "Base Case Cash Flow Legs"));
    if (block == nullptr) return nullptr;
    // Zeroing starts every leg count at 0 and every vector value at 0.0.
    std::memset(block, 0, bytes);
    auto* base = reinterpret_cast<RSKCFBASE*>(block);
    // The vectors follow the record, aligned for doubles.
    const size_t head = (sizeof(RSKCFBASE) + sizeof(double) - 1) / sizeof(double) * sizeof(double);
    auto* v = reinterpret_cast<double*>(block + head);
    base->capacity = flows;
    // The vectors are laid out in this order, each one capacity doubles long.
    double** vectors[8] = {&base->dates, &base->amounts, &base->present_values, &base->converted,
                           &base->converted_second, &base->repricing, &base->second, &base->pass_through};
    for (double** p : vectors) {
        *p = v;
        v += n;
    }
    base->legs = v;
    v += 3 * n * static_cast<size_t>(legs);
    // The counts follow the leg vectors; a position aligned for doubles also suits int32_t.
    base->leg_counts = reinterpret_cast<int32_t*>(v);
    base->leg_count = legs;
    base->yield = qor::missing();
    return base;
}

void rskcf_base_free(RSKCFBASE* base) {
    if (base == nullptr) return;
    const size_t n = static_cast<size_t>(base->capacity);
    // This must reproduce the allocation size, so capacity and leg_count must not change after
    // rskcf_base_alloc.
    const size_t bytes = sizeof(RSKCFBASE) + sizeof(double) * 8 * n + sizeof(int32_t) * static_cast<size_t>(base->leg_count) +
                         sizeof(double) * 3 * n * static_cast<size_t>(base->leg_count) + sizeof(double);
    builtin_free(base, bytes);
}
