// The records that engine/model/paths/search_path.h declares its routines over, kept on the
// bottom floor so that every floor of the engine and every module may include them.
#pragma once
#include "common/files/names.h"
#include "engine/tables/control_structure.h"
#include "engine/tables/settings_records.h"

constexpr int kRskPathEntryChunk = 20;
