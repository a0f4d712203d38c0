// Reading lagged values before a run: the market data is read at each earlier date of the time
// line, earliest first, and each lagged variable keeps the value read at its lag points; the risk
// factors' own values, the run's saved values and the market data are put back as they were on
// every path.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/memory/pool_memory.h"
#include "engine/model/control/out_of_memory.h"
#include "engine/model/currencies/currency_table.h"
#include "engine/model/lags/lags.h"
#include "engine/model/timegrids/time_grids.h"
#include "engine/model/variables/variable_texts.h"
#include "engine/tables/market_data_set_records.h"
#include "engine/tables/own_engine_table.h"
#include "engine/tables/run_block.h"
#include "engine/tables/upcall_table.h"
#include "engine/tables/variable_record.h"
#include "host/dates.h"
#include "host/missing.h"
#include "host/print.h"

namespace {

// The date `years` before `date`.
double years_back(double date, double years) { return std::floor(date - kRskDaysPerYear * years); }

// "01JAN2020" for messages; "." for a date that cannot be shown.
int date_text(double date, char* text, size_t size) {
    static const char* const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                          "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    int month = 0, day = 0, year = 0;
    if (zidmdyd(&month, &day, &year, date) != 0) return std::snprintf(text, size, ".");
    return std::snprintf(text, size, "%02d%s%04d", day, kMonths[month - 1], year);
}

// Bytes of a risk factor's own value: the whole storage, but only the current value (index 0)
// of a lagged variable, whose other elements are the lagged values being read.
size_t own_value_bytes(const RSKVARIABLE* v) {
    if (v->value == nullptr) return 0;
    if ((v->flags2 & RSKF2_LAG_GRID) && v->lag_grid != nullptr) return sizeof(double);
    return v->storage_size;
}

// The current values of every risk factor, one after the other, in a block of the general pool.
struct SavedValues {
    unsigned char* block = nullptr;
    size_t bytes = 0;
};

int save_values(RSKCON* con, SavedValues* saved) {
    const RSKRTLIST& factors = con->runtime_tables->factor_list;
    for (RSKVARLINK* link = factors.head; link != nullptr; link = link->next)
        if (link->variable != nullptr) saved->bytes += own_value_bytes(link->variable);
    if (saved->bytes == 0) return 0;
    saved->block = static_cast<unsigned char*>(vmalcp_handler(con->general_pool, saved->bytes, QOR_ALLOC_PLAIN));
    if (saved->block == nullptr) {
        rsknomem(con, saved->bytes, "saved risk factor values");
        return 1;
    }
    unsigned char* at = saved->block;
    for (RSKVARLINK* link = factors.head; link != nullptr; link = link->next) {
        if (link->variable == nullptr) continue;
        const size_t n = own_value_bytes(link->variable);
        if (n > 0) std::memcpy(at, link->variable->value, n);
        at += n;
    }
    return 0;
}

void restore_values(RSKCON* con, SavedValues* saved) {
    if (saved->block != nullptr) {
        const unsigned char* at = saved->block;
        for (RSKVARLINK* link = con->runtime_tables->factor_list.head; link != nullptr; link = link->next) {
            if (link->variable == nullptr) continue;
            const size_t n = own_value_bytes(link->variable);
            if (n > 0) std::memcpy(link->variable->value, at, n);
            at += n;
        }
        vmfree_handler(con->general_pool, saved->block, saved->bytes, QOR_FREE_SIZED);
        saved->block = nullptr;
    }
    RSKRUNBLOCK* run = con->run_block;
    if (run->saved_values != nullptr && run->saved_values_target != nullptr && run->saved_values_bytes > 0)
        std::memcpy(run->saved_values_target, run->saved_values, run->saved_values_bytes);
}

// Step 1: every lagged variable waits for all its points but the first; their values are missing.
void clear_lagged_values(RSKCON* con) {
    for (RSKVARLINK* link = con->runtime_tables->lagged_list.head; link != nullptr; link = link->next) {
        RSKVARIABLE* v = link->variable;
        if (v == nullptr || v->lag_grid == nullptr || v->value == nullptr) continue;
        const int n = static_cast<int>(v->lag_grid->count) + 1;
        v->lag_pending = n - 1;
        auto* values = static_cast<double*>(v->value);
        for (int i = 1; i < n; ++i) values[i] = qor::missing();
    }
}

// Whether the series holds a column for the variable: a factor it does not hold keeps its
// current value through every read, which is no observation of its past.
bool in_series(const mds* market, const RSKVARIABLE* v) {
    for (int32_t i = 0; market->factors != nullptr && i < market->factor_count; ++i)
        if (market->factors[i] == v) return true;
    return false;
}

// A lagged variable the series has no column for: its lagged values stay missing (step 1), and
// the log names it once, so that a price read from them is not taken for the current value.
void pass_over_absent(RSKCON* con, const mds* market) {
    for (RSKVARLINK* link = con->runtime_tables->lagged_list.head; link != nullptr; link = link->next) {
        RSKVARIABLE* v = link->variable;
        if (v == nullptr || v->lag_grid == nullptr || v->lag_pending < 1 || in_series(market, v)) continue;
        v->lag_pending = 0;
        xpmlog(598, 1964, RSK_NAME(v->name), static_cast<int>(market->member_length), market->member);
    }
}

// Step 4 for one lagged variable and the values just read at `age`: every point of that age
// takes the current value when the date read is the wanted one, and is no longer pending.
void take_lagged_value(RSKVARIABLE* v, double age, bool same_day) {
    if (v->lag_grid == nullptr || v->lag_grid->times == nullptr || v->value == nullptr) return;
    const double* t = v->lag_grid->times;
    const int n = static_cast<int>(v->lag_grid->count) + 1;
    auto* values = static_cast<double*>(v->value);
    for (int i = 1; i < n && v->lag_pending > 0; ++i) {
        if (t[i] != age) continue;
        if (same_day) values[i] = values[0];
        --v->lag_pending;
    }
}

// The entries of the time line after its head (the base date), earliest date first: the
// market data reader only moves forward, so the dates are read in the order they are stored.
int earliest_first(RSKCON* con, const RSKLAG* line, const RSKLAG*** out, size_t* bytes) {
    size_t count = 0;
    for (const RSKLAG* e = line->next; e != nullptr; e = e->next) ++count;
    *out = nullptr;
    *bytes = count * sizeof(RSKLAG*);
    if (count == 0) return 0;
    *out = static_cast<const RSKLAG**>(vmalcp_handler(con->general_pool, *bytes, QOR_ALLOC_PLAIN));
    if (*out == nullptr) {
        rsknomem(con, *bytes, "time line");
        return 1;
    }
    size_t at = count;
    for (const RSKLAG* e = line->next; e != nullptr; e = e->next) (*out)[--at] = e;
    return 0;
}

void close_market_data(RSKCON* con, mds* context) {
    own_engine_routine<EngineSlot::rskmdsc>()(con, context);
}

}  // namespace

int read_lag_values(RSKCON* con, const RSKLAGREADER* reader) {
    RSKRUNBLOCK* run = con->run_block;
    if (run == nullptr || run->market_data == nullptr || run->lag_values_read) {
        xpmlog(598, 1960);
        return 1;
    }
    clear_lagged_values(con);
    if (run->time_line == nullptr) return 0;
    mds* market = run->market_data;
    pass_over_absent(con, market);
    const double base = run->base_date;
    const RSKLAG** entries = nullptr;
    size_t entries_bytes = 0;
    if (earliest_first(con, run->time_line, &entries, &entries_bytes) != 0) {
        close_market_data(con, market);
        return 1;
    }
    const size_t count = entries_bytes / sizeof(RSKLAG*);
    // The series is positioned at the earliest date the lag grids need, and each later date is
    // then searched forward from there (the base date, the head of the line, is the current value).
    double wanted = count > 0 ? years_back(base, entries[0]->time) : base;
    int rc = reader->position(con, market, wanted);
    if (rc != 0) {
        char date[16];
        const int date_length = date_text(wanted, date, sizeof date);
        xpmlog(598, 1962, static_cast<int>(market->member_length), market->member, date_length, date);
        if (entries != nullptr) vmfree_handler(con->general_pool, entries, entries_bytes, QOR_FREE_SIZED);
        close_market_data(con, market);
        return rc;
    }
    SavedValues saved;
    if (save_values(con, &saved) != 0) {
        restore_values(con, &saved);
        if (entries != nullptr) vmfree_handler(con->general_pool, entries, entries_bytes, QOR_FREE_SIZED);
        close_market_data(con, market);
        return 1;
    }
    for (size_t k = 0; k < count; ++k) {
        const RSKLAG* entry = entries[k];
        wanted = years_back(base, entry->time);
        double read = qor::missing();
        const int step = reader->read(con, market, wanted, &read);
        if (step == 1) break;
        if (step != 0) {
            rc = step;
            break;
        }
        const bool same_day = !qor::is_missing(read) && std::fabs(read - wanted) <= 1;
        for (RSKVARLINK* link = con->runtime_tables->lagged_list.head; link != nullptr; link = link->next)
            if (link->variable != nullptr) take_lagged_value(link->variable, entry->time, same_day);
    }
    if (entries != nullptr) vmfree_handler(con->general_pool, entries, entries_bytes, QOR_FREE_SIZED);
    restore_values(con, &saved);
    close_market_data(con, market);
    if (rc == 0) run->lag_values_read = 1;
    return rc;
}

int rsklagr(RSKCON* con) {
    if (con->run_block == nullptr || con->runtime_tables == nullptr) return 1;
    int rc = setup_time_line(con);
    if (rc != 0) return rc;
    if (con->runtime_tables->lagged_list.count < 1 || !con->run_block->lag_values_wanted) return 0;
    const RSKLAGREADER market_data = {rsk_upcalls.rskmds0, rsk_upcalls.rskmds2};
    rc = read_lag_values(con, &market_data);
    if (rc != 0) {
        // Lags that could not be read are missing, whatever the storage held before, so that no
        // state is priced from them.
        clear_lagged_values(con);
        xpmlog(598, 1961);
        return rc;
    }
    // Read once per run: a driver that builds several states from its current values (one per
    // observation) keeps the lagged values read for the first.
    con->run_block->lag_values_wanted = 0;
    return 0;
}
