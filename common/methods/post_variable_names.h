// The names of the post-variables that post-valuation methods read ("_VALUE_.VaR", "x.std", ...):
// a base name, a point and one of ten statistic suffixes, and the declaration hook that knows them.
#pragma once

#include "host/compiler.h"

// Whether name is "<base>.<suffix>" with one of the suffixes MtM, VaR, VaR_l, VaR_u, mean, std,
// min, max, median or value (case-insensitive).
bool is_post_variable_name(const char* name, int length);

// A compiler declaration hook that declares post-variable names as numbers and leaves every other
// name to the compiler; for sessions without an environment's variables. Always 0.
int declare_post_variable(void* user, cmp_session* session, const char* name, int length);
