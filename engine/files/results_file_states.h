// The whole-run state numbers that a results member records for each analysis, read without
// taking anything else over: an analysis part that reads its states back numbers them by these.
#pragma once
#include <cstdint>

struct RSKCON;

// Reads the member of this run part that rskresr will read (one member only) and gives, for each
// of the run's `count` analysis results in run order, the whole run's first state and number of
// states. 0; 1 when there is no such single member or it cannot be read (nothing is reported:
// the checks that follow give the messages).
int rskres_whole_states(RSKCON* con, int32_t* firsts, int32_t* counts, int32_t count);
