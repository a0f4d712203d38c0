// The limits of a counterparty run: identifier length and messages per kind
// (engine/counterparty/counterparty_run.h holds the run).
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
