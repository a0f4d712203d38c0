// The mitigation output of portfolio parts combined by their aggregation members. A part runs the
// mitigation pairs whose exposure and mitigant it priced and writes their rows, pair by pair in
// the order of the mitigation data, under a member of its part numbers (as its aggregation
// member): the parts do not replace each other's rows in the library they share. The combining
// run prices nothing and runs no pair; it sets the parts' members one after the other into
// ALLMITIGATION, which is the whole run's when each part's pairs follow the previous part's in the
// mitigation data (the whole run writes the pairs in that order).
#include <cstring>
#include <string>

#include "common/files/names.h"
#include "engine/counterparty/mitigation_run.h"
#include "engine/output/aggregation.h"
#include "engine/output/rskgds.h"
#include "engine/run/mitigation_parts.h"
#include "engine/run/netting_parts.h"
#include "engine/tables/output_records.h"
#include "engine/tables/project_run_records.h"
#include "engine/tables/run_block.h"
#include "host/print.h"

int rsk_mit_combine_parts(RSKCON* con) {
    RSKRUNBLOCK* block = con->run_block;
    const RSKOUTOBJ* main_output = block->outputs[RSKOUT_MAIN];
    if (main_output == nullptr) return 0;
    RSKAGGRUN* run = &block->aggregation;
    RSKGDSTEXT text;
    rskgds_text_init(&text, con);
    int members = 0;
    char parts_libref[8];
    for (int s = 0; s < run->source_count; ++s) {
        const RSKAGGSOURCE& source = run->sources[s];
        if (source.kind != 2 || rskgrp_source_members(source) < 2) continue;
        for (int i = 1; i <= rskgrp_source_members(source); ++i) {
            int32_t parts[4];
            rskgrp_source_parts(run, source, i, parts);
            char member[33];
            mit_output_member(parts[0], parts[1], parts[2], parts[3], member);
            // A member left by another run of the part (one that ran no pair) is not this part's.
            if (rsk_part_wrote_mitigation(con, source, i) == 0) continue;
            if (zdfxst(source.libref, member, static_cast<int>(std::strlen(member)), "DATA    ") != 0) continue;
            if (members++ == 0) rskgds_line(&text, "data %8v.allmitigation; set", main_output->libref);
            rskgds_line(&text, "\t%8v.%s", source.libref, member);
            std::memcpy(parts_libref, source.libref, sizeof parts_libref);
        }
    }
    if (members == 0) {
        rskgds_text_free(&text);
        return 0;
    }
    rskgds_line(&text, "\t; run;");
    if (text.failed) {
        rskgds_text_free(&text);
        return 1;
    }
    if (rskgds_submit(con, &text) == 0) return 0;
    xpslog("%1zThe mitigation rows of %i portfolio parts in library %8v could not be written into library %8v.",
           members, parts_libref, main_output->libref);
    return 1;
}
