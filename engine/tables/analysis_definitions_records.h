// The replication counts an analysis definition may ask for (engine/analyses/shared/analysis_definitions.h
// holds the definitions).
#pragma once
#include <cstdint>
#include "common/intervals/interval_spec.h"
#include "engine/tables/analysis_forms.h"
#include "engine/tables/analysis_record.h"
#include "engine/tables/control_structure.h"

// The replication count of a simulation statement: the define routines use 100 when none or
// none above 0 is given.
constexpr int32_t kRskDefaultReplications = 100;
constexpr int32_t kRskMostReplications = 100000000;
