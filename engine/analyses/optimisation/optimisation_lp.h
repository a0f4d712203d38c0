// The optimisation's linear programmes (expected shortfall and value at risk against return, and
// return at an expected-shortfall limit): written into WORK.LPIN in the sparse layout of
// PROC LINPROG, solved by generated code, and read back from WORK.LPPOUT and WORK.LPDOUT.
#pragma once
#include <cstdint>
#include "engine/tables/control_structure.h"
#include "engine/tables/optimisation_run_records.h"

// Writes the programme of output group g and horizon h for `target` into WORK.LPIN. 0 or 1.
int lpdataprep(RSKCON* con, RSKOPTRUN* opt, int32_t g, int32_t h, double target);
// Submits the PROC LINPROG step on WORK.LPIN: 0, or the submission's code.
int lprun(RSKCON* con);
// Reads the outcome of target k: "_ORLP_", the solution (element 0 "VAR", then the weights) into
// opt->lp_solution, the objective row and the target row into the results. 0 success, else 1.
int lppost(RSKCON* con, RSKOPTRUN* opt, RSKOPTRESULT* result, int32_t k);
// Deletes WORK.LPIN, WORK.LPPOUT and WORK.LPDOUT.
void lpdatadel(RSKCON* con);
// Solves target k of group g and horizon h by linear programmes (one for problems 5 and 6, the
// dropping iteration for problem 4) and leaves the weights in opt->lp_solution + 1 (missing when
// unsolved). 0, or 1 when the programme could not be written (the analysis fails).
int rsaport_lp_solve(RSKCON* con, RSKOPTRUN* opt, int32_t g, int32_t h, int32_t k);
