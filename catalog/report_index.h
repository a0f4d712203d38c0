// The report index: one entry per report that an environment of the chain lists in its
// environment data set (rows APPLNAME, APPLTYPE, DESCRIPT and optionally REPTYPE), keyed by its
// description, with the environment that owns it and its report type code.
#pragma once
#include <cstdint>

#include "engine/tables/catalog_records.h"
#include "engine/tables/control_structure.h"
#include "engine/tables/report_index_records.h"

// Records taken when the free list runs dry.
constexpr int kRskReportIndexChunk = 20;

// Reads the report rows of one environment into the index: 0, or 1 when no record could be had.
int load_report(RSKCON* con, RSKENV* environment);
