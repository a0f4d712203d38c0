// The variable mapping cells of position definitions (engine/model/positions/mapping_cells.h holds
// their routines).
#pragma once
#include <cstdint>
#include "engine/tables/control_structure.h"

constexpr int kRskColumnNameCapacity = 32;

struct RSKMAPCELL {
    RSKMAPCELL* next;                // list link; also the free-list link
    int16_t column_length;           // the data set column, cut to 32 characters
    char column[kRskColumnNameCapacity];
    RSKOBJNAME variable;             // the variable or risk factor the column feeds
};

// A list of mapping cells with its count, as the definitions hold it.
struct RSKMAPLIST {
    RSKMAPCELL* head;
    RSKMAPCELL* tail;
    uint32_t count;
};
