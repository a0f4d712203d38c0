// The records that engine/model/names/name_records.h declares its routines over, kept on the
// bottom floor so that every floor of the engine and every module may include them.
#pragma once
#include "engine/tables/control_structure.h"

// A cell of a name list: the link, then an object name.
struct RSKNAMECELL {
    RSKNAMECELL* next;
    RSKOBJNAME name;
};
