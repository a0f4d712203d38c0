// What the P/L curve and P/L surface share in their phases: the active entries of a definition and
// their grid points, the work vector a run is handed, the numbering of each grid item's states over
// the parts of a divided run, and the rows of the points.
#pragma once
#include <cstdint>

#include "engine/analyses/scenario/shifted_states.h"

// The first active entry of a definition from e on (the run factors stand beside the active
// entries, in list order); null after the last.
const RSKANLFACTOR* rsk_next_active(const RSKANLFACTOR* e);
// The grid points of an entry: 0 without an entry or a grid.
int64_t rsk_grid_points(const RSKANLFACTOR* e);

// Phase 0's work vector for `items` grid items, an amount table of `amounts` missing amounts and
// `records` point records a cell, handed to the run with the cell's size. Null after an internal
// error naming `routine` when a cell's records would not fit, or after the allocation's message.
RSKGRIDWORK* rsk_grid_setup(RSKCON* con, RSKANLPROC* run, const char* routine, const char* label, int32_t items,
                            int64_t amounts, int64_t records);

// Whether a grid item has points to make states of.
using RSKGRIDHASPOINTS = bool (*)(const RSKGRIDITEM& item);
// Makes a grid item's states over its local range and sets its status: 0, or the failure's code.
using RSKGRIDMAKER = int (*)(RSKCON* con, RSKANLPROC* run, RSKGRIDWORK* work, RSKGRIDITEM& item, int32_t index);

// Phase 1 over the run's grid items: each item's local range of first-factor points, its states
// made by `make`, the states other parts make of it counted before and after them (so that a
// state's number is the whole run's), and the run's state counters. 0, 1 without work vector, or
// the code of a failing `make`.
int rsk_grid_states(RSKCON* con, RSKANLPROC* run, RSKGRIDHASPOINTS has_points, RSKGRIDMAKER make);

// Reads a grid item's points back from an earlier run (its states are not made again): sets its
// status and what the rows need of it. 0, or the failure's code.
using RSKGRIDREADER = int (*)(RSKCON* con, RSKANLPROC* run, RSKGRIDWORK* work, RSKGRIDITEM& item);

// Phase 1 of a run that reads its states back: each item's local range of first-factor points
// as rsk_grid_states sets it, then `read` on it. 0, 1 without work vector, or the code of a
// failing `read`.
int rsk_grid_read_back(RSKCON* con, RSKANLPROC* run, RSKGRIDREADER read);

// Phase 5: a row for every point of each grid item with states, with the item's factor names and
// labels, the point's numbers and grid amounts and its sums. A curve's row (`pairs` false) leaves
// the second factor's fields as they are. The largest code of the writer.
int rsk_grid_rows(RSKCON* con, RSKANLPROC* run, void* area, RSKROWWRITER writer, RSKRESDS* resds, bool pairs);
