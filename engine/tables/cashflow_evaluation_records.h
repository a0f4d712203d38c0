// Per-state cash-flow evaluation: the run's settings, a block's work area, legs, flows, curves and the
// rows kept for CASHFLOW and INSTCFS (engine/builtins/cashflow_evaluation.h holds its routines).
#pragma once
#include <cstddef>
#include <cstdint>

struct RSKCON;
struct RSKRESDS;
struct RSKRUNBLOCK;
struct RSKCFWORK;
struct RSKBUCKETNAME;

// One cash-flow leg of the position in the block's own storage: its amounts are converted in
// place. A missing count counts as 0.
struct RSKCFLEG {
    double count;
    double* dates;
    double* amounts;
    double* third;                   // the leg's third vector (notes), written out as it is
};

// A cash-flow leg that a method names ("_cashflow_.<leg>.<part>", the part COUNT, DATE, AMT or
// NOTE): its name and the program symbols of its parts, each instance holding its own values.
struct cmp_symbol;
constexpr int kRskCfLegParts = 4;
constexpr int kRskCfLegsMost = 64;
struct RSKCFLEGNAME {
    char name[32];
    int32_t length;
    cmp_symbol* parts[kRskCfLegParts];   // count, dates, amounts, notes (null: not named)
};

// The flows of one position in one state as the caller resolved them: from the method's cash-flow
// variables (source 0) or from the instrument's cash-flow block (source 1). Absent vectors are
// null. The vectors are only read.
struct RSKCFFLOWS {
    double count;                    // missing or negative: a counted failure
    const double* dates;             // payment dates (host dates)
    const double* amounts;
    const double* repricing;         // repricing dates, or null
    const double* second;            // second amounts, or null
    const double* sum_values;        // values to sum, or null
    const double* pass_through;      // pass-through values (notes), or null
    double switch_value;             // only its sign is used: positive places second amounts
    // Each flow's currency and its rate into the reporting currency in the state; a flow in
    // `position_currency` holds the state's rate. Null: every flow is in the position's currency.
    const char (*currencies)[3];
    const double* rates;
    const char* position_currency;   // 3 letters
    RSKCFLEG* legs;                  // leg_count legs (the run's), or null
    int32_t leg_count;
};

// An exchange-rate curve registered for the position: N points, their times in years and the
// rates of the state being priced.
struct RSKCFCURVE {
    int32_t points;
    const double* times;
    const double* values;
};

// A cash-flow row of the result data set, kept until the calling thread writes it.
struct RSKCFROW {
    double cf_number;                // CFNumber
    double yield;                    // _Yield_
    double state_number;             // 0 base, s + 1 state s
    double date;                     // the state date
    double mat_date, mat_amount, disc_amount, rep_date, rep_amount, cf_note, ret_mat_amt, ret_rep_amt;
};

// The rows of one block: `count` rows, and per row three values per leg (date, amount, note) in
// `legs` (count x leg_count x 3). The memory is the general pool's and grows as rows are added.
struct RSKCFROWS {
    RSKCFROW* rows;
    double* legs;
    int32_t count;
    int32_t capacity;
    int32_t leg_count;
    uint8_t failed;                  // a row could not be kept (598/2797 "Out of memory" given)
};

// The base state's evaluated flows, kept for the states that reuse the base value.
struct RSKCFBASE {
    int32_t capacity;                // flows each vector holds
    int32_t count;                   // flows kept (0: none)
    double yield;
    double rate;                     // the base state's conversion rate
    double quantity;                 // the position's quantity
    double* dates;
    double* amounts;
    double* present_values;
    double* converted;
    double* converted_second;
    double* repricing;
    double* second;
    double* pass_through;
    int32_t leg_count;
    int32_t* leg_counts;             // flows of each leg
    double* legs;                    // per leg three vectors of `capacity` values
};

// The run's cash-flow evaluation settings. The run driver fills them before pricing; pricing
// threads only read them, except `failures` (updated atomically) and `base` (written while the
// base state is priced, on the calling thread).
struct RSKCFSETTINGS {
    const double* cut_points;        // B cut points of the time buckets (null: no buckets)
    int32_t bucket_count;            // B
    const RSKBUCKETNAME* intervals;  // B - 1 intervals when the buckets move with the horizon
    uint8_t moving_buckets;          // cut points follow the state date (not in the base state)
    uint8_t convert;                 // amounts are converted into the reporting currency
    uint8_t use_repricing;           // second amounts are placed at their repricing dates
    uint8_t gap;                     // the gap buckets are wanted
    uint8_t duration;                // duration is wanted
    uint8_t convexity;               // convexity is wanted
    double split_ratio;              // share of the later bucket; missing: linear in the date
    int32_t failures;                // missing or negative counts of the run (670/3556, 40 given)
    RSKCFBASE* base;                 // the base state's record, or null
    double position_count;           // the current position's flow count, set by base pricing
    uint8_t note;                    // flows are evaluated without a cash-flow analysis (670/3616)
    RSKCFLEGNAME* legs;              // the legs the run's methods name, in order of first use
    int32_t leg_count;
};

// What one evaluation reads and where it writes, in the order the pricing hands them over.
struct RSKCFCALL {
    double state_date;
    double price;                    // the position's value in the state
    double* yield;                   // out: the discount base v = 1 / (1 + y) (missing with y)
    double* duration;                // in/out: Macaulay duration (years)
    double* convexity;               // in/out: second moment of payment times (years^2)
    double* sum;                     // out: the converted values to sum (0 without them)
    double* gap;                     // out: B simple bucket amounts, or null
    double* cumulative_gap;          // out: B running sums, or null
    int32_t state_index;             // the state's row in the market-state buffer, -1 the base
    double rate;                     // the state's conversion rate into the reporting currency
    int32_t source;                  // 0 the method's variables, 1 the instrument's cash-flow block
    RSKCFROWS* rows;                 // rows are kept here when not null
    double quantity;                 // the position's quantity, for the rows
    const RSKCFCURVE* fx_curve;      // the exchange-rate curve registered for the position, or null
    const char* type_name;           // the instrument type, for 670/3556 (its cash-flow count is
                                     // missing or negative)
    int32_t type_name_length;
};

// ---- cash-flow legs named by methods (cashflow_legs.cpp) ----

struct cmp_session;
struct cmp_instance;

// ---- the pricing's side (the position's flows are the instrument's cash-flow block) ----

struct RSKTHREADCTL;
