// The netting sets of a run in portfolio parts whose cells an AGGREGATIONS run combines: each
// part lists the netting sets it netted beside its aggregation member, and the combining run,
// which cannot net a set across the parts' cells, refuses parts that share a netting set.
#pragma once
#include <string>
#include <vector>

#include "engine/tables/control_structure.h"

// The netting sets the run netted positions of, each "counterparty<TAB>set", sorted, each once.
std::vector<std::string> rsk_net_set_names(const RSKCON* con);
// Beside the aggregation member a portfolio part just wrote: the list of its netting sets.
// 0, or 1 after an error naming the file.
int rsk_net_write_part_sets(RSKCON* con);
// Before a run combines the aggregation members of portfolio parts of a project that nets:
// 0 when no netting set holds positions of two parts; 1 after an error naming each such set and
// its parts, or a member that keeps no list (the run's parts_refused flag is then set).
int rsk_net_check_part_sets(RSKCON* con);
