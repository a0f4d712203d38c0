// Lists of instrument type names (engine/model/types/type_name_lists.h holds their routines).
#pragma once
#include <cstdint>
#include "engine/tables/control_structure.h"

// Entry i (0-based, code i + 1) occupies width + 1 bytes at i * (width + 1): a length byte, then
// up to width characters.
struct RSKTYPELIST {
    char* buffer;                    // in the general pool; null until the first entry
    int32_t width;
    int32_t capacity;                // entries the buffer holds
    int32_t count;
};
