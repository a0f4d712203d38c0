// What a portfolio part writes beside its aggregation member (the list of the netting sets it
// netted, each in its cell, and of the mitigation pairs it priced one position of) and what a
// run combining the members checks of them before it merges anything.
#pragma once
#include <string>
#include <vector>

#include "engine/tables/aggregation_run.h"
#include "engine/tables/control_structure.h"

// The netting sets the run netted positions of, each "counterparty<TAB>set<TAB>cell" (the cell
// of the finest crossing as its mask and key in hex), sorted, each once.
std::vector<std::string> rsk_net_set_names(const RSKCON* con);
// Writes the run's aggregation member with the settings that changed its cells, the rows of
// its mitigation member and the digest of its part list, then (a portfolio part of a project
// that nets or mitigates) the list beside it. 0, or the member's code, or 1 after an error
// naming the list.
int rsk_write_member_and_list(RSKCON* con);
// Before a run combines aggregation members: each member was written under the run's settings
// (netting, mitigation), its mitigation member and its list are the ones it was written with,
// no netting set of one cell holds positions of two parts and no mitigation pair has its
// exposure and mitigant in two parts. 0; 1 after an error naming the member, list, set or
// pair (the run's parts_refused flag is then set).
int rsk_net_check_part_sets(RSKCON* con);
// Whether member i of a source wrote the mitigation member of its part numbers (1), or not (0);
// a member of an earlier build counts as one that did.
int rsk_part_wrote_mitigation(RSKCON* con, const RSKAGGSOURCE& source, int i);
