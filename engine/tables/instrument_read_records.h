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
constexpr int kRskIdCapacityForCut = 64;   // the part of an identifier a message names
// Numeric variables of one data set whose column cannot be read (a character column), kept to
// mark the value of each position read from it.
constexpr int kRskUnreadCapacity = 8;
// Character variables of one data set whose column is wider than the variable, watched for
// values that would be cut.
constexpr int kRskCutCapacity = 16;

// A character column wider than the variable it fills: the longest value read and the first
// position whose value did not fit.
struct RSKCUTCOLUMN {
    RSKVARIABLE* variable;
    int32_t column;                  // the column's number in the data set
    int32_t width;                   // the column's length
    int32_t longest;                 // longest value read that did not fit (0: none so far)
    double first_number;             // instrument number of the first such position
    char first_id[kRskIdCapacityForCut];
    int32_t first_id_length;
};

// The missing code that marks a value its position data set could not give: a position carrying
// it is not priced (the run names it). Not one of the codes a user writes ('.', '._', '.A'-'.Z').
constexpr int kRskUnreadMissingCode = 2;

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
    RSKVARIABLE* unread[kRskUnreadCapacity];   // numeric variables refused for a character column
    int32_t unread_count;
    uint8_t unread_named;            // 598/1819 given for this data set
    RSKCUTCOLUMN cut[kRskCutCapacity];
    int32_t cut_count;
};
