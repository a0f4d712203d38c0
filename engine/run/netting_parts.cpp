// What a portfolio part writes beside its aggregation member, and what a run combining the
// members checks of it before it merges anything.
//
// A part's cells keep netted sums and mitigated exposures, not the positions behind them: a
// netting set whose positions lie in two parts of one cell, or a mitigation pair whose exposure
// and mitigant lie in two parts, would come out of the combined cells as figures no whole run
// gives. Each part of a project that nets or mitigates therefore lists, beside its member
// ("ags_1_1_2_3_netsets.txt"), the netting sets it netted, each with the cell of the finest
// crossing it netted in (netting happens within such a cell, docs/counterparty.md "Netting"), and
// the mitigation pairs of which it priced one position only. The list opens with a record naming
// its member, the run identity and the digest of its entries, and the member keeps the digest of the
// whole list, with the settings that changed its cells (netting, mitigation) and the rows of its
// mitigation member: a list or mitigation member that is stale, of another run, damaged or
// missing, or a member written under other settings than the combining run's, is refused naming
// it. Price parts combined by RESULTS read every position back into one run, which nets and
// mitigates them whole.
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "common/files/dataset.h"
#include "common/files/names.h"
#include "engine/counterparty/mitigation_run.h"
#include "engine/files/aggregation_file.h"
#include "engine/files/part_record.h"
#include "engine/output/aggregation.h"
#include "engine/run/netting_parts.h"
#include "engine/tables/engine_options_records.h"
#include "engine/tables/projects_records.h"
#include "engine/tables/run_block.h"
#include "host/files.h"
#include "host/print.h"

namespace {

constexpr int kRecordBytes = 32767;  // the longest record the host reads; a cell key in hex fits
constexpr int kNamed = 10;           // sets or pairs named in a refusal; the others are counted

// A blank-padded library reference as a terminated string.
std::string libref_text(const char* libref) {
    int n = 8;
    while (n > 0 && (libref[n - 1] == ' ' || libref[n - 1] == '\0')) --n;
    return std::string(libref, static_cast<size_t>(n));
}

std::string hex64(uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, value);
    return text;
}

// The file name of a member's list, as it stands in the library's directory.
std::string list_name(const std::string& member) {
    std::string name;
    for (char c : member) name.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return name + "_netsets.txt";
}

// Assigns a host-chosen file reference to the list of a member ("AGS_1_1_2_3") in the library's
// directory. 0; 1 when the library is not assigned or the path cannot be assigned.
int assign_list(const std::string& libref, const std::string& member, char fileref[8]) {
    const char* directory = nullptr;
    int directory_length = 0;
    if (zlib2ph(libref.c_str(), &directory, &directory_length) != 0) return 1;
    std::string path(directory, static_cast<size_t>(directory_length));
    if (path.empty() || path.back() != '/') path.push_back('/');
    path += list_name(member);
    std::memset(fileref, ' ', 8);
    return xxrasgn(fileref, path.c_str(), static_cast<int>(path.size()), "DISK    ") == 0 ? 0 : 1;
}

// The digest the member keeps of its list: of every record, each closed by a new line.
uint64_t list_digest(const std::vector<std::string>& records) {
    std::string text;
    for (const std::string& record : records) {
        text += record;
        text.push_back('\n');
    }
    const uint64_t digest = rskgrp_text_digest(text.c_str(), static_cast<int>(text.size()));
    return digest != 0 ? digest : 1;
}

// Reads the records of a member's list: 0; 1 when there is none or it cannot be read whole.
int read_list(const std::string& libref, const std::string& member, std::vector<std::string>* records) {
    char fileref[8];
    if (assign_list(libref, member, fileref) != 0) return 1;
    qor_record_file* file = nullptr;
    const qor_record_open block{QOR_RECORD_READ, 1, kRecordBytes, {0, 0, 0, 0}};
    int rc = xxfopen(fileref, &block, &file) == 0 ? 0 : 1;
    if (rc == 0) {
        std::vector<char> record(kRecordBytes);
        int got = 0;
        for (;;) {
            const int read = xxfread(file, record.data(), kRecordBytes, &got);
            if (read == QOR_FILE_END) break;
            if (read != 0) {
                rc = 1;
                break;
            }
            records->emplace_back(record.data(), static_cast<size_t>(got));
        }
        xxfclos(file, 0);
    }
    xxrdasg(fileref);
    return rc;
}

// The cell settings of this run: kept, and whether it nets and mitigates.
uint32_t run_settings(const RSKRUNBLOCK* block) {
    uint32_t settings = kAggCellSettingsKept;
    if (block->project != nullptr && block->project->netset) settings |= kAggCellNets;
    if (block->run_options != nullptr && block->run_options->mitigation != 0) settings |= kAggCellMitigates;
    return settings;
}

// The label a part's mitigation member carries: the member's name and the digest of its list's
// entries (the first record less the run identity, which a run with every re-pricing avoidance
// turned off makes otherwise, while its data sets must be the same bit for bit).
std::string mitigation_label(const std::string& head) {
    const size_t first = head.find(' ');
    const size_t second = first == std::string::npos ? first : head.find(' ', first + 1);
    if (second == std::string::npos) return head;
    return head.substr(0, first) + head.substr(second);
}

// ---- the combining run's side ----

// What one member of a library of parts keeps and lists.
struct Member {
    std::string name;
    int32_t part = 0;
    int32_t parts[4] = {1, 1, 1, 1};   // a, A, p, P by its name
    uint32_t settings = 0;
    uint32_t mitigation_rows = 0;
    uint64_t list = 0;
    uint64_t identity = 0;
};

// "1 and 2", "1, 2 and 3" of numbers or names.
std::string listed(const std::vector<std::string>& items) {
    std::string text;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) text += i + 1 == items.size() ? " and " : ", ";
        text += items[i];
    }
    return text;
}

// Reads the header of member i of a source. 0; 1 after the open's messages.
int read_member(RSKCON* con, const RSKAGGSOURCE& source, int i, Member* member) {
    RSKAGGRUN* run = &con->run_block->aggregation;
    RSKAGGFILE* file = &run->file;
    char name[64];
    int32_t parts[4];
    rskgrp_source_member(run, source, i, name, sizeof name);
    rskgrp_source_parts(run, source, i, parts);
    std::memcpy(file->libref, source.libref, 8);
    rskgrp_describe_member(run, file, name);
    if (rskago(con, file, 'I') != 0) {
        xpmlog(598, 1323, "aggregation");
        xpmlog(598, 1327, "aggregation", static_cast<int>(file->member_length), file->member);
        return 1;
    }
    member->name = name;
    member->part = parts[2];
    std::memcpy(member->parts, parts, sizeof parts);
    member->settings = rskag_header_word(file, kAggFileCellSettingsAt);
    member->mitigation_rows = rskag_header_word(file, kAggFileMitigationRowsAt);
    member->list = rskag_header_u64(file, kAggFilePartListAt);
    member->identity = rskag_header_identity(file);
    rskagc(con, file);
    return 0;
}

const char* nets_text(uint32_t settings) { return (settings & kAggCellNets) != 0 ? "nets" : "does not net"; }
const char* mitigates_text(uint32_t settings) {
    return (settings & kAggCellMitigates) != 0 ? "takes the mitigation pass" : "takes no mitigation pass";
}

// The member was written under the combining run's settings. 0, or 1 after the error naming it.
int check_settings(const RSKRUNBLOCK* block, const std::string& libref, const Member& member, uint32_t own) {
    const int project_length = static_cast<int>(block->project_name.name.length);
    const char* project = block->project_name.name.text;
    if ((member.settings & kAggCellSettingsKept) == 0) {
        if ((own & (kAggCellNets | kAggCellMitigates)) == 0) return 0;
        xpslog("%1zThe aggregation member %s in library %s was written by an earlier build, which keeps neither "
               "whether its run netted and mitigated nor the list of its netting sets and pairs; the run of project "
               "%*s %s. Nothing was combined: run the parts again.",
               member.name.c_str(), libref.c_str(), project_length, project,
               (own & kAggCellNets) != 0 ? "nets" : "takes the mitigation pass");
        return 1;
    }
    const uint32_t differ = (member.settings ^ own) & (kAggCellNets | kAggCellMitigates);
    if (differ == 0) return 0;
    const bool netting = (differ & kAggCellNets) != 0;
    xpslog("%1zThe aggregation member %s in library %s was written by a run that %s, and the run of project %*s "
           "%s: its cells are not this run's. Nothing was combined: run the parts again.",
           member.name.c_str(), libref.c_str(), netting ? nets_text(member.settings) : mitigates_text(member.settings),
           project_length, project, netting ? nets_text(own) : mitigates_text(own));
    return 1;
}

// The member's list, checked against what the member keeps of it: its records. 0; 1 after the
// error naming it.
int member_list(const std::string& libref, const Member& member, std::vector<std::string>* records_out) {
    std::vector<std::string>& records = *records_out;
    const std::string file = list_name(member.name);
    const int unreadable = read_list(libref, member.name, &records);
    const std::string head = member.name + " " + hex64(member.identity) + " ";
    if (unreadable != 0) {
        xpslog("%1zThe list %s of the netting sets and split mitigation pairs of the aggregation member %s in "
               "library %s is missing or cannot be read. Nothing was combined: run the parts again.",
               file.c_str(), member.name.c_str(), libref.c_str());
        return 1;
    }
    if (member.list == 0 || records.empty() || records[0].compare(0, head.size(), head) != 0 ||
        list_digest(records) != member.list) {
        xpslog("%1zThe list %s beside the aggregation member %s in library %s is not the one its member was written "
               "with (emptied, cut, edited, or left by another run). Nothing was combined: run the parts again.",
               file.c_str(), member.name.c_str(), libref.c_str());
        return 1;
    }
    return 0;
}

// The member's mitigation member, when it says it wrote one, is there whole, with the rows it
// was written with and (a part that lists) the label its list's first record gives. 0; 1 after
// the error naming it.
int check_mitigation_member(RSKCON* con, const std::string& libref, const Member& member, const std::string* head) {
    if ((member.settings & kAggCellMitigationRows) == 0) return 0;
    char name[33];
    mit_output_member(member.parts[0], member.parts[1], member.parts[2], member.parts[3], name);
    int64_t rows = -1;
    char label[QOR_DS_LABEL_MAX + 1] = "";
    dataset* data = new_dataset(con->current_pool, libref.c_str(), name, DATASET_READ);
    if (data != nullptr && zdfxst(libref.c_str(), name, static_cast<int>(std::strlen(name)), "DATA    ") == 0 &&
        open_dataset(data) == 0) {
        rows = data->observations;
        if (xoinfo(data->handle, QOR_INFO_LABEL, label) != 0) label[0] = '\0';
        close_dataset(data);
    }
    if (data != nullptr) delete_dataset(con->current_pool, data);
    if (rows < 0) {
        xpslog("%1zThe mitigation member %s of the aggregation member %s in library %s is missing or cannot be "
               "read. Nothing was combined: run the parts again.",
               name, member.name.c_str(), libref.c_str());
        return 1;
    }
    if (rows == static_cast<int64_t>(member.mitigation_rows) && (head == nullptr || mitigation_label(*head) == label))
        return 0;
    xpslog("%1zThe mitigation member %s in library %s is not the one its aggregation member %s was written with "
           "(%li rows, %li written; replaced, or left by another run). Nothing was combined: run the parts again.",
           name, libref.c_str(), member.name.c_str(), static_cast<long>(rows), static_cast<long>(member.mitigation_rows));
    return 1;
}

// What the lists of one source's members hold: each netting set in its cell with the parts that
// netted it there, and each split pair with the parts that hold its exposure and its mitigant.
struct Listed {
    std::map<std::string, std::vector<int32_t>> sets;   // "counterparty\tset\tcell"
    std::map<std::string, std::pair<std::vector<int32_t>, std::vector<int32_t>>> pairs;   // "exposure\tmitigant"
    std::map<int32_t, std::string> members;
};

void add_part(std::vector<int32_t>& parts, int32_t part) {
    if (parts.empty() || parts.back() != part) parts.push_back(part);
}

// Takes in one list's entries. 0; 1 for an entry this build does not write.
int take_entries(const std::vector<std::string>& entries, int32_t part, Listed* listed_in) {
    for (const std::string& entry : entries) {
        if (entry.compare(0, 4, "set\t") == 0) {
            add_part(listed_in->sets[entry.substr(4)], part);
        } else if (entry.compare(0, 5, "pair\t") == 0) {
            const size_t side = entry.rfind('\t');
            if (side <= 4) return 1;
            auto& holders = listed_in->pairs[entry.substr(5, side - 5)];
            const std::string held = entry.substr(side + 1);
            if (held == "exposure") add_part(holders.first, part);
            else if (held == "mitigant") add_part(holders.second, part);
            else return 1;
        } else {
            return 1;
        }
    }
    return 0;
}

std::vector<std::string> part_texts(const std::vector<int32_t>& parts) {
    std::vector<std::string> texts;
    for (int32_t p : parts) texts.push_back(std::to_string(p));
    return texts;
}

std::vector<std::string> member_texts(const std::vector<int32_t>& parts, const Listed& listed_in) {
    std::vector<std::string> texts;
    for (int32_t p : parts) texts.push_back(listed_in.members.at(p));
    return texts;
}

// Names every netting set of a cell that holds positions of several parts, and every pair
// whose exposure and mitigant lie in two parts. The number of them.
int refuse_shared(const std::string& libref, const Listed& listed_in) {
    int shared = 0;
    for (const auto& [set, parts] : listed_in.sets) {
        if (parts.size() < 2) continue;
        if (++shared > kNamed) continue;
        const size_t tab = set.find('\t');
        const size_t cell = set.find('\t', tab + 1);
        const std::string counterparty = set.substr(0, tab);
        const std::string netting_set = set.substr(tab + 1, cell == std::string::npos ? cell : cell - tab - 1);
        xpslog("%1zThe netting set %s of counterparty %s holds positions of portfolio parts %s (members %s in "
               "library %s): its exposure nets all of its positions, and the parts' cells hold each part's netted "
               "apart. Nothing was combined: combine the parts' prices with RESULTS, or keep each netting set in one "
               "part.",
               netting_set.c_str(), counterparty.c_str(), listed(part_texts(parts)).c_str(),
               listed(member_texts(parts, listed_in)).c_str(), libref.c_str());
    }
    for (const auto& [pair, holders] : listed_in.pairs) {
        if (holders.first.empty() || holders.second.empty()) continue;
        if (++shared > kNamed) continue;
        const size_t tab = pair.find('\t');
        std::vector<int32_t> both = holders.first;
        for (int32_t p : holders.second) add_part(both, p);
        xpslog("%1zThe mitigation pair %s and %s has its exposure in portfolio part %s and its mitigant in portfolio "
               "part %s (members %s in library %s): neither part could mitigate it, and their cells hold the "
               "exposure unmitigated. Nothing was combined: combine the parts' prices with RESULTS, or keep each "
               "pair in one part.",
               pair.substr(0, tab).c_str(), pair.substr(tab + 1).c_str(), listed(part_texts(holders.first)).c_str(),
               listed(part_texts(holders.second)).c_str(), listed(member_texts(both, listed_in)).c_str(),
               libref.c_str());
    }
    if (shared > kNamed)
        xpslog("%1z%d more netting sets or mitigation pairs lie in several parts.", shared - kNamed);
    return shared;
}

// The member and its mitigation member are the ones the part's run wrote, as its record lists
// them (a part of an earlier build keeps no record); a part whose run failed is named, and the
// run combining it then ends as the whole run of the book does. 0; 1 after the error.
int check_part_record(RSKCON* con, const std::string& libref, const Member& member) {
    RSKPARTRECORD record;
    rsk_part_record_read(libref.c_str(), member.parts, &record);
    if (!record.found) return 0;
    const std::string part = rsk_part_text(member.parts);
    if (record.damaged) {
        xpslog("%1zThe record %s of %s in library %s cannot be read or is damaged: the aggregation member %s cannot "
               "be told from a member of another run. Nothing was combined: run the part again.",
               rsk_part_record_name(member.parts).c_str(), part.c_str(), libref.c_str(), member.name.c_str());
        return 1;
    }
    const int verdict = rsk_part_member_check(libref.c_str(), record, member.name.c_str(), ".qor7bput");
    if (verdict != RSKPART_MEMBER_BOUND) {
        xpslog("%1zThe aggregation member %s in library %s is refused: %s. Nothing was combined: run the part again.",
               member.name.c_str(), libref.c_str(), rsk_part_member_reason(verdict, member.parts).c_str());
        return 1;
    }
    char mitigation[33];
    mit_output_member(member.parts[0], member.parts[1], member.parts[2], member.parts[3], mitigation);
    const int rows = rsk_part_member_check(libref.c_str(), record, mitigation, ".qor7bdat");
    if (rows == RSKPART_MEMBER_CHANGED || rows == RSKPART_MEMBER_ABSENT) {
        xpslog("%1zThe mitigation member %s in library %s is refused: %s. Nothing was combined: run the part again.",
               mitigation, libref.c_str(), rsk_part_member_reason(rows, member.parts).c_str());
        return 1;
    }
    if (record.failed) {
        rsk_part_say_failed(libref.c_str(), record, "aggregation member", member.name.c_str());
        con->run_block->aggregation.parts_failed = 1;
    }
    return 0;
}

// Every check of one source of aggregation members. 0; 1 after the error.
int check_source_lists(RSKCON* con, const RSKAGGSOURCE& source) {
    RSKRUNBLOCK* block = con->run_block;
    const std::string libref = libref_text(source.libref);
    const uint32_t own = run_settings(block);
    const bool listing = (own & (kAggCellNets | kAggCellMitigates)) != 0 && rskgrp_source_members(source) >= 2;
    Listed listed_in;
    for (int i = 1; i <= rskgrp_source_members(source); ++i) {
        Member member;
        if (read_member(con, source, i, &member) != 0) return 1;
        if (check_part_record(con, libref, member) != 0) return 1;
        if (check_settings(block, libref, member, own) != 0) return 1;
        if (!listing) {
            if (check_mitigation_member(con, libref, member, nullptr) != 0) return 1;
            continue;
        }
        listed_in.members[member.part] = member.name;
        std::vector<std::string> records;
        if (member_list(libref, member, &records) != 0) return 1;
        if (check_mitigation_member(con, libref, member, &records[0]) != 0) return 1;
        if (take_entries(std::vector<std::string>(records.begin() + 1, records.end()), member.part, &listed_in) != 0) {
            xpslog("%1zThe list %s beside the aggregation member %s in library %s holds a record this build does not "
                   "write. Nothing was combined: run the parts again.",
                   list_name(member.name).c_str(), member.name.c_str(), libref.c_str());
            return 1;
        }
    }
    return refuse_shared(libref, listed_in) > 0 ? 1 : 0;
}

}  // namespace

int rsk_write_member_and_list(RSKCON* con) {
    RSKRUNBLOCK* block = con->run_block;
    RSKAGGRUN* run = &block->aggregation;
    run->cell_settings = run_settings(block);
    const int64_t rows = mit_output_rows(con);
    run->mitigation_rows = rows >= 0 ? static_cast<uint32_t>(rows) : 0;
    if (rows >= 0) run->cell_settings |= kAggCellMitigationRows;
    run->part_list = 0;
    const bool listing = (run->cell_settings & (kAggCellNets | kAggCellMitigates)) != 0 && run->portfolio_parts >= 2;
    std::vector<std::string> records;
    if (listing) {
        char name[64];
        auto at_least_one = [](int32_t n) { return n > 0 ? n : 1; };
        std::snprintf(name, sizeof name, "AGS_%d_%d_%d_%d", at_least_one(run->analysis_part),
                      at_least_one(run->analysis_parts), at_least_one(run->portfolio_part), run->portfolio_parts);
        records.emplace_back();
        if ((run->cell_settings & kAggCellNets) != 0)
            for (const std::string& set : rsk_net_set_names(con)) records.push_back("set\t" + set);
        if (const std::vector<std::string>* pairs = mit_split_pairs(con))
            for (const std::string& pair : *pairs) records.push_back("pair\t" + pair);
        // The first record: the member, its run identity and the digest of the entries after it.
        // Two writes of one run's part give the same list, as they give the same cells.
        records[0] = std::string(name) + " " + hex64(run->run_identity) + " " +
                     hex64(list_digest(std::vector<std::string>(records.begin() + 1, records.end())));
        run->part_list = list_digest(records);
        // The part's mitigation member carries its label (mitigation_label).
        const std::string label = mitigation_label(records[0]);
        if (rows >= 0 && mit_label_output(con, label.c_str(), static_cast<int>(label.size())) != 0) {
            xpslog("%1zThe mitigation member of the aggregation member %s could not be labelled.", name);
            return 1;
        }
    }
    const int written = rskgrpw(con);
    if (written != 0 || !listing) return written;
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
            for (const std::string& record : records)
                if (failed == 0) failed = xxfwrit(file, record.c_str(), static_cast<int>(record.size()));
            rc = xxfclos(file, failed != 0) != 0 || failed != 0 ? 1 : 0;
        }
        xxrdasg(fileref);
    }
    if (rc != 0)
        xpslog("%1zThe list of the netting sets and split mitigation pairs of the aggregation member %s could not be "
               "written into library %s.",
               member.c_str(), libref.c_str());
    return rc;
}

int rsk_net_check_part_sets(RSKCON* con) {
    RSKRUNBLOCK* block = con->run_block;
    RSKAGGRUN* run = &block->aggregation;
    for (int s = 0; s < run->source_count; ++s) {
        const RSKAGGSOURCE& source = run->sources[s];
        if (source.kind != 2) continue;
        if (check_source_lists(con, source) != 0) {
            run->parts_refused = 1;
            return 1;
        }
    }
    return 0;
}

int rsk_part_wrote_mitigation(RSKCON* con, const RSKAGGSOURCE& source, int i) {
    Member member;
    if (read_member(con, source, i, &member) != 0) return 0;
    // The part's record lists what its run wrote: a mitigation member it does not list was left
    // by another run of the part.
    RSKPARTRECORD record;
    const std::string libref = libref_text(source.libref);
    rsk_part_record_read(libref.c_str(), member.parts, &record);
    if (record.found) {
        char mitigation[33];
        mit_output_member(member.parts[0], member.parts[1], member.parts[2], member.parts[3], mitigation);
        return rsk_part_member_check(libref.c_str(), record, mitigation, ".qor7bdat") == RSKPART_MEMBER_BOUND ? 1 : 0;
    }
    // A member of an earlier build keeps no settings: its mitigation member is taken when it is there.
    if ((member.settings & kAggCellSettingsKept) == 0) return 1;
    return (member.settings & kAggCellMitigationRows) != 0 ? 1 : 0;
}
