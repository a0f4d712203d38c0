// A cell of a list of names (engine/model/names/name_records.h holds the name routines).
#pragma once
#include "engine/tables/control_structure.h"

// A cell of a name list: the link, then an object name.
struct RSKNAMECELL {
    RSKNAMECELL* next;
    RSKOBJNAME name;
};
