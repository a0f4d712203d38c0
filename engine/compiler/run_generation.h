// The generation of the runs: what the built-ins and the CALLSUBR guard keep on their threads
// from one call to the next (the targets of reference keys, the curves of curve variables, the
// types' verdicts on methods) holds for the generation it was found in; a run that starts begins
// a new one.
#pragma once
#include <cstdint>

// Begins a new generation: called when a run's working storage is made, before it prices.
void rskbif_run_started();
// The current generation (never 0).
uint64_t rskbif_generation();
