// The mitigation output of portfolio parts whose cells an AGGREGATIONS run combines: each part
// keeps its ALLMITIGATION rows under its own member, and the combining run writes them as one.
#pragma once
#include "engine/tables/control_structure.h"

// After a run merged the aggregation members of portfolio parts: ALLMITIGATION in the run's result
// library holds the rows of every part's "ALLMITIGATION_a_A_p_P" member, part after part. Nothing
// is written when no part kept such a member (a project without mitigation). 0, or 1 after an
// error naming the libraries.
int rsk_mit_combine_parts(RSKCON* con);
