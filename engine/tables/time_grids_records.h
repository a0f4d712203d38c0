// Time grids of the environment and their points (engine/model/timegrids/time_grids.h holds their
// routines).
#pragma once
#include <cstdint>
#include "engine/tables/catalog_records.h"
#include "engine/tables/control_structure.h"

// Time-unit codes of the time-unit registry.
enum : uint32_t {
    RSKUNIT_UNKNOWN = 0,
    RSKUNIT_DAY = 1,
    RSKUNIT_WEEK = 2,
    RSKUNIT_MONTH = 3,
    RSKUNIT_YEAR = 4,
    RSKUNIT_HOUR = 5,
};

// One point of a grid: the value as given, its unit, and the value in years.
struct RSKTIMEPOINT {
    RSKTIMEPOINT* next;
    double value;
    uint32_t unit;
    double time;
};

struct RSKTIMEGRID {
    RSKTIMEGRID* next;               // free-list link
    RSKOBJNAME name;
    RSKTIMEPOINT* head;              // ascending by time; equal times in order of addition
    RSKTIMEPOINT* tail;
    uint32_t count;
    uint32_t times_allocated;        // doubles in `times` (count + 1 when built), for the sized free
    double* times;                   // 0, then each point's time; built by rsktgde
};
