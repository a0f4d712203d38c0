// The output-vector lists that OUTV_ELEM reads in post-pricing and post-valuation methods: one
// element "NAME_k" for each element of an array output variable the run sums in its cells.
#pragma once

struct RSKCON;

// Publishes the list of the cell `record` for the methods about to run: phase 'R' post-pricing,
// 'V' post-valuation. An element's MTM and VALUE are its value in the cell (the only statistics a
// cell holds; the others read missing). 0, or 1 out of memory (598/2797).
int rskrun_publish_output_vectors(RSKCON* con, const void* record, char phase);
// Withdraws both lists: OUTV_ELEM then reads missing.
void rskrun_withdraw_output_vectors(RSKCON* con);
