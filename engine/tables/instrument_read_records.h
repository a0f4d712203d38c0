// READ: a position data set being read, its identifier buffer and the sources it comes from
// (engine/files/instrument_read.h holds the reader).
#pragma once
#include <cstdint>
#include "engine/tables/catalog_records.h"
#include "engine/tables/control_structure.h"

struct qor_dataset;
struct qor_getlist;
struct RSKINSTTYPE;
struct RSKTDATA;
struct RSKTSOURCE;
struct RSKVARIABLE;

// Problems of one data set that get their own message; the 41st and later are counted only.
constexpr int kRskReadProblemLimit = 40;
// Capacity of an identifier or instrument-type buffer.
constexpr int kRskIdCapacity = 256;

// An identifier (or instrument type) value as read: the text and its length without trailing
// blanks.
struct RSKIDBUF {
    char text[kRskIdCapacity];
    uint32_t length;
};

// One position data set while it is read: its definition, where it was found and how it is open.
struct RSKREADDS {
    RSKTDATA* definition;
    char libref[8];                  // blank-padded
    int16_t member_length;
    char member[32];
    char physical[1025];             // NUL-terminated path of the data set file
    qor_dataset* data;
    qor_getlist* get;
    int32_t problems;                // counted problems of this data set
    uint8_t limit_noticed;           // 598/1805 given ("More than ... problems ...; no further ones are
                                     // reported")
    int32_t bound_count;             // variables bound by get_var (and their list below)
    RSKVARIABLE** bound;
    int32_t bound_capacity;
};
