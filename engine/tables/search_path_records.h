// How search path lists grow (engine/model/paths/search_path.h holds their routines).
#pragma once
#include "common/files/names.h"
#include "engine/tables/control_structure.h"
#include "engine/tables/settings_records.h"

constexpr int kRskPathEntryChunk = 20;
