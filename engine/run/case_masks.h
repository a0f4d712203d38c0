// The change masks of a simulation result's cases, kept for re-pricing avoidance: per case, the
// factors in which its states differ from the unconditional ones, and those that vary among its draws.
#pragma once
#include <cstdint>
#include "engine/tables/analysis_processing.h"
#include "engine/tables/control_structure.h"

// Takes the zeroed masks of `cases` cases (unconditional included) from the run's storage. A
// result of one case, or a run without change bits, needs none: 0 and no masks. 1 out of memory
// (598/2797, "Out of memory ... for the simulation case masks"), and the result has no masks. Masks
// that are taken must be filled by rsk_case_masks_add for every state of the result, or dropped: empty
// masks would let every case take the unconditional values.
int rsk_case_masks_take(RSKCON* con, RSKANLPROC* result, int32_t cases);
// Adds the state just appended to the buffer, of case c, draw d of the result's draws and
// horizon h, to its case's masks: the factors whose value differs from the unconditional state
// of the same draw and horizon, and (from draw 1 on) from the case's representative draw 0.
// A state that is not where the numbering of the result puts it (a state was not appended, or
// the buffer keeps no states) drops the masks, so that every state of the cases is priced.
void rsk_case_masks_add(RSKCON* con, RSKANLPROC* result, int32_t c, int32_t d, int32_t h);
// Drops the masks of a result: its conditional and marginal states are priced in full.
void rsk_case_masks_drop(RSKANLPROC* result);
