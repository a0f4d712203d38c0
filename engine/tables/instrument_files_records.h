// Instrument file definitions of the environment (engine/model/positions/instrument_files.h holds
// their routines).
#pragma once
#include <cstdint>
#include "engine/tables/catalog_records.h"
#include "engine/tables/control_structure.h"

constexpr int kRskMemberNameCapacity = 32;

struct RSKTFILE {
    RSKTFILE* next;                  // free-list link
    RSKOBJNAME name;
    RSKPATHNAME file_name;
    RSKOBJNAME second_name;          // supplied by the reader of instruments
    double date;                     // filled by the reader of instruments
    uint32_t count1;
    uint32_t count2;
    uint16_t field;
    int16_t data_member_length;      // the object's name
    char data_member[kRskMemberNameCapacity];
    int16_t info_member_length;      // the first 28 characters of the name, then "Info"
    char info_member[kRskMemberNameCapacity];
    RSKCATOBJ* object;               // the environment object that holds the record
    // Instrument utility files (engine/files/): the stored record keeps count1 = instruments
    // written (N), count2 = instrument types used (NTYPES) and field = value lists (NVALLIST);
    // the longest stripped InstType, InstID and InstSource values are kept in memory only.
    int16_t longest_type;
    int16_t longest_id;
    int16_t longest_source;
};

// Print modes of rsktdfp.
enum : int {
    RSKTDFP_DESCRIPTION = 0,
    RSKTDFP_INFORMATION = 1,
    RSKTDFP_INSTRUMENTS = 2,
    RSKTDFP_ALL = 3,
};
