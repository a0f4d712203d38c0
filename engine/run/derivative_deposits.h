// The derivatives a run collects from its pricing methods (SET_DER): when the run collects them,
// the slots its sensitivity and delta-normal analyses read, reset and post-processed per position.
#pragma once

struct RSKCON;

// After the analyses are built: the run collects derivatives when it writes sensitivity (SENS),
// delta-normal (DVAR) or partial-duration (PARTIALDUR) results. Each risk factor of its
// sensitivity and delta-normal analyses then gets a first- and a second-derivative slot from the
// run pool, and the run keeps its array variables, whose derivative vectors are reset with the
// slots. 0, or 1 after 598/2797 ("Out of memory").
int rskder_prepare(RSKCON* con);
// Before a position is priced: every slot and every derivative vector of the run's arrays holds
// the initial missing value again, so that nothing of the previous position is read or added to.
void rskder_position_start(RSKCON* con);
// After the base pricing: the deposits are scaled as the base value was (quantity, short and
// sign flips, weight), so that the analyses add them beside differences of scaled values. 0 or
// the post-processing's code.
int rskder_position_priced(RSKCON* con);
