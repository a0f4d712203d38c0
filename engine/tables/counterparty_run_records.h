// The records that engine/counterparty/counterparty_run.h declares its routines over, kept on the
// bottom floor so that every floor of the engine and every module may include them.
#pragma once
#include <cstdint>
#include "common/files/dataset.h"
#include "engine/tables/control_structure.h"
#include "engine/tables/counterparty_records.h"

struct RSKGENTRANS;

// Longest counterparty identifier and type name the run reads from a data set.
constexpr int kRskCptyIdLimit = 32;
// Most messages of one kind a run logs for its counterparties (the rest are counted).
constexpr int kRskCptyMessageCap = 10;
