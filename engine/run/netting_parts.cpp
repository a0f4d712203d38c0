// The netting sets of portfolio parts combined by their aggregation members. A netting set's
// exposure is the netting of all its positions (engine/run/netting_sets.cpp); a part nets only
// the positions it priced, and its cells keep the netted sums, not the sets' running sums, so a
// set whose positions lie in two parts would come out of the combined cells as the sum of two
// separately netted exposures. Each part therefore lists its netting sets in a file beside its
// member ("ags_1_1_2_3_netsets.txt": one record per set, counterparty and set a tab apart), and
// the combining run refuses parts that share a set, naming the set and the parts, before it
// merges anything. Price parts combined by RESULTS read every position back into one run, which
// nets them whole.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "common/files/names.h"
#include "engine/output/aggregation.h"
#include "engine/run/netting_parts.h"
#include "engine/tables/projects_records.h"
#include "engine/tables/run_block.h"
#include "host/files.h"
#include "host/print.h"

namespace {

constexpr int kRecordBytes = 600;    // a counterparty and a set of at most 256 characters each
constexpr int kSetsNamed = 10;       // sets named in the refusal; the others are counted

// A blank-padded library reference as a terminated string.
std::string libref_text(const char* libref) {
    int n = 8;
    while (n > 0 && (libref[n - 1] == ' ' || libref[n - 1] == '\0')) --n;
    return std::string(libref, static_cast<size_t>(n));
}

// Assigns a host-chosen file reference to the list of a member ("AGS_1_1_2_3") in the library's
// directory. 0; 1 when the library is not assigned or the path cannot be assigned.
int assign_list(const std::string& libref, const std::string& member, char fileref[8]) {
    const char* directory = nullptr;
    int directory_length = 0;
    if (zlib2ph(libref.c_str(), &directory, &directory_length) != 0) return 1;
    std::string path(directory, static_cast<size_t>(directory_length));
    if (path.empty() || path.back() != '/') path.push_back('/');
    for (char c : member) path.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    path += "_netsets.txt";
    std::memset(fileref, ' ', 8);
    return xxrasgn(fileref, path.c_str(), static_cast<int>(path.size()), "DISK    ") == 0 ? 0 : 1;
}

// Reads the list of a member: 0 and its sets; 1 when there is none or it cannot be read.
int read_list(const std::string& libref, const std::string& member, std::vector<std::string>* sets) {
    char fileref[8];
    if (assign_list(libref, member, fileref) != 0) return 1;
    qor_record_file* file = nullptr;
    const qor_record_open block{QOR_RECORD_READ, 1, kRecordBytes, {0, 0, 0, 0}};
    int rc = xxfopen(fileref, &block, &file) == 0 ? 0 : 1;
    if (rc == 0) {
        char record[kRecordBytes];
        int got = 0;
        for (;;) {
            const int read = xxfread(file, record, kRecordBytes, &got);
            if (read == QOR_FILE_END) break;
            if (read != 0) {
                rc = 1;
                break;
            }
            if (got > 0) sets->emplace_back(record, static_cast<size_t>(got));
        }
        xxfclos(file, 0);
    }
    xxrdasg(fileref);
    return rc;
}

// "1 and 2", "1, 2 and 3".
std::string part_list(const std::vector<int32_t>& parts) {
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) text += i + 1 == parts.size() ? " and " : ", ";
        text += std::to_string(parts[i]);
    }
    return text;
}

// The sets of every member of one source, each with the portfolio parts that list it. 0; 1
// after the error naming a member without a list.
int gather_source(RSKCON* con, const RSKAGGSOURCE& source, std::map<std::string, std::vector<int32_t>>* holders,
                  std::map<int32_t, std::string>* members) {
    RSKRUNBLOCK* block = con->run_block;
    RSKAGGRUN* run = &block->aggregation;
    const std::string libref = libref_text(source.libref);
    for (int i = 1; i <= rskgrp_source_members(source); ++i) {
        char name[64];
        int32_t parts[4];
        rskgrp_source_member(run, source, i, name, sizeof name);
        rskgrp_source_parts(run, source, i, parts);
        (*members)[parts[2]] = name;
        std::vector<std::string> sets;
        if (read_list(libref, name, &sets) != 0) {
            xpslog("%1zThe aggregation member %s in library %s keeps no list of its netting sets, so it cannot be told "
                   "whether a netting set of project %*s holds positions of several parts. Nothing was combined: run "
                   "the parts again.",
                   name, libref.c_str(), static_cast<int>(block->project_name.name.length),
                   block->project_name.name.text);
            return 1;
        }
        for (const std::string& set : sets) {
            std::vector<int32_t>& parts_of_set = (*holders)[set];
            if (parts_of_set.empty() || parts_of_set.back() != parts[2]) parts_of_set.push_back(parts[2]);
        }
    }
    return 0;
}

// Names every set of the source that holds positions of several parts. The number of such sets.
int refuse_shared_sets(const RSKAGGSOURCE& source, const std::map<std::string, std::vector<int32_t>>& holders,
                       const std::map<int32_t, std::string>& members) {
    const std::string libref = libref_text(source.libref);
    int shared = 0;
    for (const auto& [set, parts] : holders) {
        if (parts.size() < 2) continue;
        if (++shared > kSetsNamed) continue;
        const size_t tab = set.find('\t');
        const std::string counterparty = set.substr(0, tab);
        const std::string netting_set = tab != std::string::npos ? set.substr(tab + 1) : std::string();
        std::vector<std::string> named;
        for (int32_t p : parts) named.push_back(members.at(p));
        std::string member_text;
        for (size_t i = 0; i < named.size(); ++i) {
            if (i > 0) member_text += i + 1 == named.size() ? " and " : ", ";
            member_text += named[i];
        }
        xpslog("%1zThe netting set %s of counterparty %s holds positions of portfolio parts %s (members %s in "
               "library %s): its exposure nets all of its positions, and the parts' cells hold each part's netted "
               "apart. Nothing was combined: combine the parts' prices with RESULTS, or keep each netting set in one "
               "part.",
               netting_set.c_str(), counterparty.c_str(), part_list(parts).c_str(), member_text.c_str(),
               libref.c_str());
    }
    if (shared > kSetsNamed) xpslog("%1z%d more netting sets hold positions of several parts.", shared - kSetsNamed);
    return shared;
}

}  // namespace

int rsk_net_write_part_sets(RSKCON* con) {
    RSKRUNBLOCK* block = con->run_block;
    RSKAGGRUN* run = &block->aggregation;
    if (block->project == nullptr || !block->project->netset || run->portfolio_parts < 2) return 0;
    const std::string libref = libref_text(run->output_libref);
    const std::string member(run->file.member, static_cast<size_t>(run->file.member_length));
    char fileref[8];
    int rc = assign_list(libref, member, fileref);
    if (rc == 0) {
        qor_record_file* file = nullptr;
        const qor_record_open open_block{QOR_RECORD_WRITE, 1, kRecordBytes, {0, 0, 0, 0}};
        rc = xxfopen(fileref, &open_block, &file) == 0 ? 0 : 1;
        if (rc == 0) {
            int failed = 0;
            for (const std::string& set : rsk_net_set_names(con))
                if (failed == 0) failed = xxfwrit(file, set.c_str(), static_cast<int>(set.size()));
            rc = xxfclos(file, failed != 0) != 0 || failed != 0 ? 1 : 0;
        }
        xxrdasg(fileref);
    }
    if (rc != 0)
        xpslog("%1zThe list of the netting sets of the aggregation member %s could not be written into library %s.",
               member.c_str(), libref.c_str());
    return rc;
}

int rsk_net_check_part_sets(RSKCON* con) {
    RSKRUNBLOCK* block = con->run_block;
    RSKAGGRUN* run = &block->aggregation;
    if (block->project == nullptr || !block->project->netset) return 0;
    int refused = 0;
    for (int s = 0; s < run->source_count && refused == 0; ++s) {
        const RSKAGGSOURCE& source = run->sources[s];
        if (source.kind != 2 || rskgrp_source_members(source) < 2) continue;
        std::map<std::string, std::vector<int32_t>> holders;
        std::map<int32_t, std::string> members;
        refused = gather_source(con, source, &holders, &members) != 0 ? 1 : 0;
        if (refused == 0 && refuse_shared_sets(source, holders, members) > 0) refused = 1;
    }
    if (refused != 0) run->parts_refused = 1;
    return refused;
}
