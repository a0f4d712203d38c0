// The value cells variables keep their values in (engine/model/variables/value_cells.h holds their
// routines).
#pragma once
#include "engine/tables/control_structure.h"
#include "engine/tables/variable_record.h"

enum : uint32_t {
    RSKVALUE_NUMERIC_TYPE = 2,
    RSKVALUE_CHARACTER_TYPE = 3,
    RSKVALUE_NUMERIC_KIND = 1,
    RSKVALUE_CHARACTER_KIND = 2,
};

struct RSKVALUECELL {
    RSKVALUECELL* next;              // free-list link
    RSKVARIABLE* variable;           // its format and length shape printing and storing
    uint32_t type;                   // 2 numeric, 3 character
    uint32_t reserved;
    uint32_t kind;                   // 1 numeric, 2 character
    uint16_t size;                   // 8, or the text length
    union {
        double number;
        RSKCHARVALUE text;           // capacity 40, text points at its own buffer
    } value;
};
