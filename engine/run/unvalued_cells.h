// A cell whose every position went without value: its results are made missing before they
// finish, so that no result of it reads 0 where nothing was valued.
#pragma once

struct RSKCON;
struct RSKCELLHEAD;

// True when the cell holds positions and none of them has a value.
bool rsk_cell_unvalued(const RSKCELLHEAD* cell);

// Makes every result of such a cell missing: its value and exposure sums, its output-variable
// sums and each analysis's area (sums, deltas, curve points, scenario values, replication values,
// durations), after the roll-up has taken what its valued children gave and before any result
// finishes. A cell with a valued position is left as it is.
void rsk_blank_unvalued_cell(RSKCON* con, void* record);
