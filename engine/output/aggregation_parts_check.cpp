// The check a run that combines aggregation parts makes before it prices or merges anything:
// the parts' cells are keyed by their class variables, so parts written with another
// cross-classification (or another order of it) would put their cells under this run's
// columns, and parts of two runs would add cells that were never one book. Either is refused,
// judged by the class-variable digest and the run identity each member keeps in its header
// (by the library's ccvars.txt for a member of an earlier build, which keeps neither). Each
// member must also be a regular file, hold the part its name gives, and have been written by a
// run of this project at this run's base date: cells valued at another date would be reported
// under this run's.
#include <cstdio>
#include <cstring>

#include "common/files/names.h"
#include "engine/files/aggregation_file.h"
#include "engine/files/member_run.h"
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

// The class variables of a run and of a source's parts: the run's list, and the names the
// parts' library's ccvars.txt gives, read only once a member needs them (their_length -1 till
// then): members that keep the digest of their list never do.
struct ClassLists {
    char own[kListBytes];
    int own_length;
    char theirs[kListBytes + 1];
    int their_length;
};

int refuse_class_variables(const RSKAGGSOURCE& source, const RSKOBJNAME& project, const ClassLists& lists,
                           const char* member, bool named) {
    const int lib = libref_length(source.libref);
    const int project_length = project.name.length;
    if (!named)
        xpslog("%1zThe aggregation member %s in library %*s was written with other class variables than project %*s "
               "classifies by (%*s). Nothing was combined.",
               member, lib, source.libref, project_length, project.name.text, lists.own_length, lists.own);
    else if (lists.their_length == 0)
        xpslog("%1zThe aggregation parts in library %*s name no class variables (their library holds no "
               "ccvars.txt); project %*s classifies by %*s. Nothing was combined.",
               lib, source.libref, project_length, project.name.text, lists.own_length, lists.own);
    else if (lists.own_length <= 0)
        xpslog("%1zThe aggregation parts in library %*s were written with the class variables %*s; project %*s "
               "has no cross-classification. Nothing was combined.",
               lib, source.libref, lists.their_length, lists.theirs, project_length, project.name.text);
    else
        xpslog("%1zThe aggregation parts in library %*s were written with the class variables %*s; project %*s "
               "classifies by %*s. Nothing was combined.",
               lib, source.libref, lists.their_length, lists.theirs, project_length, project.name.text,
               lists.own_length, lists.own);
    return 1;
}

// A member keeps the digest of its class-variable list: it must be the run's. A member of an
// earlier build keeps none; its library's ccvars.txt must then name the run's class variables.
int check_class_variables(const RSKAGGSOURCE& source, const RSKOBJNAME& project, ClassLists& lists,
                          uint64_t digest, const char* member) {
    const uint64_t own = rskgrp_text_digest(lists.own, lists.own_length);
    if (digest == own && digest != 0) return 0;
    // Without class variables the run's cells have no key, which the member's key length says.
    if (digest == 0 && lists.own_length <= 0) return 0;
    if (lists.their_length < 0) lists.their_length = parts_class_list(source, lists.theirs);
    if (digest != 0)
        return refuse_class_variables(source, project, lists, member,
                                      rskgrp_text_digest(lists.theirs, lists.their_length) == digest);
    if (lists.own_length == lists.their_length &&
        std::memcmp(lists.own, lists.theirs, static_cast<size_t>(lists.own_length)) == 0)
        return 0;
    return refuse_class_variables(source, project, lists, member, true);
}

// Every member of the source opens with this run's record layout, was written with its class
// variables and carries one run identity.
int check_source(RSKCON* con, RSKAGGRUN* run, const RSKAGGSOURCE& source, const RSKOBJNAME& project) {
    ClassLists lists;
    lists.own_length = rskgrp_class_list(run->control, lists.own, kListBytes);
    if (lists.own_length < 0) lists.own_length = 0;
    lists.their_length = -1;
    RSKAGGFILE* file = &run->file;
    const int members = rskgrp_source_members(source);
    uint64_t first_identity = 0;
    char first[64] = "", name[64];
    const int lib = libref_length(source.libref);
    for (int i = 1; i <= members; ++i) {
        std::memcpy(file->libref, source.libref, 8);
        rskgrp_source_member(run, source, i, name, sizeof name);
        rskgrp_describe_member(run, file, name);
        // The open takes only a regular file, without waiting: a FIFO or a device in a member's
        // place is refused there rather than holding the run until something writes to it.
        if (rskago(con, file, 'I') != 0) {
            xpmlog(598, 1323, "aggregation");
            xpmlog(598, 1327, "aggregation", static_cast<int>(file->member_length), file->member);
            return 1;
        }
        const uint64_t identity = rskag_header_identity(file);
        const uint64_t digest = rskag_header_u64(file, kAggFileClassDigestAt);
        int32_t held[4], named[4];
        rskgrp_header_parts(file, held);
        rskgrp_source_parts(run, source, i, named);
        const RSKMEMBERRUN written = rskag_header_run(file);
        rskagc(con, file);
        if (std::memcmp(held, named, sizeof held) != 0) {
            xpslog("%1zThe aggregation member %s in library %*s holds the cells of analysis part %i of %i, portfolio "
                   "part %i of %i, not those its name gives (a member copied over another?). Nothing was combined.",
                   name, lib, source.libref, held[0], held[1], held[2], held[3]);
            return 1;
        }
        if (check_class_variables(source, project, lists, digest, name) != 0) return 1;
        // The member's base date must be this run's: cells valued at another date would be combined
        // under this run's without a word. Another project may combine the members (an aggregation
        // library read by a reporting project), but the figures are that project's book under this
        // one's name: said once per library.
        char theirs[16], ours[16];
        const int verdict = rsk_member_verdict(con, written, theirs, ours);
        if (verdict == RSKMEMBER_OTHER_DATE) {
            xpmlog(598, 1343, name, lib, source.libref, theirs, project.name.length, project.name.text, ours);
            return 1;
        }
        if (i == 1 && verdict == RSKMEMBER_OTHER_PROJECT)
            rsk_member_of_other_project(con, "aggregation", name, static_cast<int>(std::strlen(name)), source.libref,
                                        "cells combined");
        if (i == 1) {
            first_identity = identity;
            std::snprintf(first, sizeof first, "%s", name);
            continue;
        }
        if (identity == first_identity) continue;
        xpslog("%1zThe aggregation parts in library %*s were not written by one run: %s and %s were written by "
               "runs of other market data, dates, states or books (a part copied from another run?). Nothing was "
               "combined.",
               lib, source.libref, first, name);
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
        if (check_source(con, run, source, block->project_name) != 0) {
            run->parts_refused = 1;
            return 1;
        }
    }
    return 0;
}
