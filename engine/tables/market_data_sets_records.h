// Market data definitions of the environment (engine/model/market/market_data_sets.h holds their
// routines).
#pragma once
#include <cstdint>
#include "common/intervals/interval_spec.h"
#include "engine/tables/catalog_records.h"
#include "engine/tables/control_structure.h"
#include "engine/tables/mapping_cells_records.h"

// Market data set types (registry of market data set types).
enum : uint32_t {
    RSKMDSTYPE_TIMESERIES = 1,
    RSKMDSTYPE_CURRENT = 3,
    RSKMDSTYPE_VOLATILITY = 4,
    RSKMDSTYPE_COVARIANCE = 5,
    RSKMDSTYPE_SCENARIOS = 6,
    RSKMDSTYPE_CHANGES = 7,
    RSKMDSTYPE_LINTRANS = 8,
    RSKMDSTYPE_PARAMETERS = 9,
    RSKMDSTYPE_CORRELATION = 10,
};

struct RSKINPUTDS {
    RSKINPUTDS* next;                // free-list link
    RSKOBJNAME name;
    uint32_t type;                   // RSKMDSTYPE_*
    // The interval of the data: a parsed interval, empty (kind 0) when the type has none, or the
    // "no interval" record (rsk_no_interval) when the reader is to detect it from the data.
    interval_spec interval;
    RSKPATHNAME dataset;             // the data set as named (the object's name when none given)
    RSKMAPLIST mappings;             // column -> risk factor, in order of definition
    int16_t row_column_length;       // the column naming the rows ("_NAME_" by default)
    char row_column[kRskColumnNameCapacity];
};
