// The check a run that combines aggregation parts makes before it prices or merges anything:
// the parts' cells are keyed by their class variables, so parts written with another
// cross-classification (or another order of it) would put their cells under this run's
// columns, and parts of two runs would add cells that were never one book. Either is refused.
#include <cstdio>
#include <cstring>

#include "engine/files/aggregation_file.h"
#include "engine/output/aggregation.h"
#include "engine/tables/run_block.h"
#include "host/print.h"

namespace {

constexpr int kListBytes = 1024;

// A blank-padded library reference without its padding.
int libref_length(const char* libref) {
    int n = 8;
    while (n > 0 && (libref[n - 1] == ' ' || libref[n - 1] == '\0')) --n;
    return n;
}

// The class variables the source's parts were written with: ccvars.txt in their library.
// Its length, 0 when the library holds no list (parts of a run without a cross-classification).
int parts_class_list(const RSKAGGSOURCE& source, char* text) {
    char libref[9];
    const int n = libref_length(source.libref);
    std::memcpy(libref, source.libref, static_cast<size_t>(n));
    libref[n] = '\0';
    int32_t length = kListBytes;
    if (rskgrpy(libref, text, &length) != 0) return 0;
    while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\0')) --length;
    return length;
}

int check_class_variables(RSKAGGRUN* run, const RSKAGGSOURCE& source, const RSKOBJNAME& project) {
    char own[kListBytes], theirs[kListBytes + 1];
    const int own_length = rskgrp_class_list(run->control, own, kListBytes);
    const int their_length = parts_class_list(source, theirs);
    if (own_length == their_length && std::memcmp(own, theirs, static_cast<size_t>(own_length > 0 ? own_length : 0)) == 0)
        return 0;
    const int lib = libref_length(source.libref);
    const int project_length = project.name.length;
    if (their_length == 0)
        xpslog("%1zThe aggregation parts in library %*s name no class variables (their library holds no "
               "ccvars.txt); project %*s classifies by %*s. Nothing was combined.",
               lib, source.libref, project_length, project.name.text, own_length, own);
    else if (own_length <= 0)
        xpslog("%1zThe aggregation parts in library %*s were written with the class variables %*s; project %*s "
               "has no cross-classification. Nothing was combined.",
               lib, source.libref, their_length, theirs, project_length, project.name.text);
    else
        xpslog("%1zThe aggregation parts in library %*s were written with the class variables %*s; project %*s "
               "classifies by %*s. Nothing was combined.",
               lib, source.libref, their_length, theirs, project_length, project.name.text, own_length, own);
    return 1;
}

// Every member of the source opens with this run's record layout and carries one run identity.
int check_run_identity(RSKCON* con, RSKAGGRUN* run, const RSKAGGSOURCE& source) {
    RSKAGGFILE* file = &run->file;
    const int members = rskgrp_source_members(source);
    uint64_t first_identity = 0;
    char first[64] = "", name[64];
    for (int i = 1; i <= members; ++i) {
        std::memcpy(file->libref, source.libref, 8);
        rskgrp_source_member(run, source, i, name, sizeof name);
        rskgrp_describe_member(run, file, name);
        if (rskago(con, file, 'I') != 0) {
            xpmlog(598, 1323, "aggregation");
            xpmlog(598, 1327, "aggregation", static_cast<int>(file->member_length), file->member);
            return 1;
        }
        const uint64_t identity = rskag_header_identity(file);
        rskagc(con, file);
        if (i == 1) {
            first_identity = identity;
            std::snprintf(first, sizeof first, "%s", name);
            continue;
        }
        if (identity == first_identity) continue;
        xpslog("%1zThe aggregation parts in library %*s were not written by one run: %s and %s were written by "
               "runs of other market data, dates, states or books (a part copied from another run?). Nothing was "
               "combined.",
               libref_length(source.libref), source.libref, first, name);
        return 1;
    }
    return 0;
}

}  // namespace

int rskgrpk(RSKCON* con) {
    if (con == nullptr || con->run_block == nullptr) return 1;
    RSKRUNBLOCK* block = con->run_block;
    RSKAGGRUN* run = &block->aggregation;
    for (int s = 0; s < run->source_count; ++s) {
        const RSKAGGSOURCE& source = run->sources[s];
        if (source.kind != 2) continue;
        if (check_class_variables(run, source, block->project_name) != 0 ||
            check_run_identity(con, run, source) != 0) {
            run->parts_refused = 1;
            return 1;
        }
    }
    return 0;
}
