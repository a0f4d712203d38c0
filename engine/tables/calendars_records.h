// A holiday calendar of the environment (engine/model/calendars/calendars.h holds its routines).
#pragma once
#include <cstdint>
#include "engine/tables/catalog_records.h"
#include "engine/tables/control_structure.h"

constexpr int kRskCalendarDatasets = 16;     // holiday data sets of one calendar
constexpr int kRskCalendarYears = 100;       // years covered from the YEARCUTOFF year
constexpr int kRskCalendarBytes = 4566;      // one bit per day of the longest 100-year window

struct RSKCALENDAR {
    RSKCALENDAR* next;                       // free-list link
    RSKOBJNAME name;
    int32_t dataset_count;
    RSKPATHNAME datasets[kRskCalendarDatasets];
    double first_day;                        // 1 January of the YEARCUTOFF year
    double end_day;                          // 1 January 100 years later (not included)
    uint8_t holidays[kRskCalendarBytes];     // day i: bit 7 - i % 8 of byte i / 8
};

// Holiday rule kinds (variable TYPE of a holiday data set).
enum : int {
    RSKCAL_ABSOLUTE = 1,                     // ABSDATE
    RSKCAL_PERIODIC = 2,                     // DAY of MONTH every year
    RSKCAL_RELATIVE = 3,                     // NTH DAOFWK of MONTH
    RSKCAL_ANCHORED = 4,                     // NTH DAOFWK on or after DAY of MONTH
    RSKCAL_WEEKEND = 5,                      // every DAOFWK
};
