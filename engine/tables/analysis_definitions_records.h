// The replication counts an analysis definition may ask for (engine/analyses/shared/analysis_definitions.h
// holds the definitions).
#pragma once
#include <cstdint>
#include "common/intervals/interval_spec.h"
#include "engine/tables/analysis_forms.h"
#include "engine/tables/analysis_record.h"
#include "engine/tables/control_structure.h"

// The most replications a simulation draws (the count none or 0 or less stands for is
// qor_rules::replications_drawn's).
constexpr int32_t kRskMostReplications = 100000000;
