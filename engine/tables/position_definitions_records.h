// Position data definitions and sources of the environment
// (engine/model/positions/position_definitions.h holds their routines).
#pragma once
#include <cstdint>
#include "engine/tables/catalog_records.h"
#include "engine/tables/control_structure.h"
#include "engine/tables/mapping_cells_records.h"

struct RSKNAMECELL;

// Layout formats of position data sets (registry of data set formats).
enum : uint32_t {
    RSKDSFORMAT_SIMPLE = 1,
    RSKDSFORMAT_SPARSE = 2,
    RSKDSFORMAT_CASH_FLOW = 3,
    RSKDSFORMAT_QUADRATIC = 4,
};

struct RSKTDATA {
    RSKTDATA* next;                  // free-list link
    RSKOBJNAME name;
    uint32_t format;                 // RSKDSFORMAT_*
    RSKOBJNAME instrument_type;      // empty when none
    RSKPATHNAME dataset;             // the data set as named (the object's name when none given)
    RSKMAPLIST mappings;             // column -> variable, in order of definition
};

struct RSKTSOURCE {
    RSKTSOURCE* next;                // free-list link
    RSKOBJNAME name;
    uint32_t count;                  // data set names in the list
    RSKNAMECELL* head;               // names of position data set definitions, in order
    RSKNAMECELL* tail;
};
