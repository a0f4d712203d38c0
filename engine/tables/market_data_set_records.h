// The open market data set record (`mds`) and what a caller asks of one: the open types and the
// slots a found risk factor is bound to.
#pragma once
#include <cstdint>
#include "common/intervals/interval_spec.h"
#include "engine/tables/control_structure.h"
#include "host/dataset.h"

struct RSKINPUTDS;
struct RSKANALYSIS;
struct RSKNAMECELL;
struct RSKVARLINK;
struct RSKVARIABLE;

// Open types: what a caller asks of a market data set.
enum : int {
    RSKMDS_CURRENT = 1,              // current values (Current definitions)
    RSKMDS_TIMESERIES = 2,           // time series by DATE
    RSKMDS_TIMESERIES_GAPS = 3,      // time series, gaps reported
    RSKMDS_NONE = 4,                 // refused
    RSKMDS_STD = 5,                  // standard deviations (Volatility)
    RSKMDS_COVARIANCE = 6,           // covariance matrix
    RSKMDS_SCENARIOS = 7,            // scenarios (Scenarios, else Changes)
    RSKMDS_LINTRANS = 8,             // linear transform: opened only
    RSKMDS_PARAMETERS = 9,           // parameters: opened only
    RSKMDS_CORRELATION = 10,         // correlation matrix
};

// Slot selectors: where a found risk factor's value is bound.
enum : int { RSKMDS_SLOT_CURRENT = 1, RSKMDS_SLOT_COVROW = 2, RSKMDS_SLOT_STD = 3 };

// An open market data set, owned by the caller and zero-filled by rskmdso. Closed (all zero)
// until rskmdso succeeds; positioned by the reads; closed by rskmdsc.
struct mds {
    RSKANALYSIS* analysis;           // the requesting analysis, or null
    RSKINPUTDS* definition;          // the definition opened (set once located)
    int32_t open_type;               // RSKMDS_*
    interval_spec interval;          // the requested interval (zero when none)
    uint32_t open;                   // the data set is open
    uint32_t end;                    // the reader is at the end of the data
    uint32_t error;                  // set: every read answers 99 until closed and reopened
    int32_t problems;                // binding failures so far (40 reported)
    int16_t member_length;           // the resolved member name
    char member[32];
    char libref[8];                  // blank-padded
    qor_dataset* data;               // the host data set, or null
    qor_getlist* get;                // the variable-get list, or null
    qor_obs_request reader;          // the sequential reader on `data`
    int32_t date_number;             // DATE: variable number (0 none), value, previous value
    double date;
    double previous_date;            // missing after open
    int32_t horizon_number;          // _HORIZON_: variable number (0 none) and value
    double horizon;
    int32_t type_number;             // _TYPE_: variable number (0 none) and value
    char type_value[32];
    int32_t name_number;             // the row-name column: variable number (0 none) and value
    char name_value[32];
    int32_t factor_count;            // risk factors found in the data set
    RSKVARIABLE** factors;           // and the list of them (control structure's pool)
    double* covariance;              // packed symmetric matrix, supplied by the caller
    double* deviations;              // standard-deviation vector, supplied by the caller
    // A definition of the type asked for whose data set is not there (598/2410 said once), or
    // null: the run that needs it says so in one message instead of failing each position.
    const RSKINPUTDS* missing_definition;
};
