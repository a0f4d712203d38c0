// Finding the market data set definition a request asks for (explicit names, the run's list,
// then the environment's), agreeing intervals with the requesting analysis, and opening its data.
#include <algorithm>
#include <cstring>
#include <strings.h>

#include "engine/files/market_data_internal.h"
#include "engine/model/market/market_data_sets.h"
#include "engine/model/names/name_records.h"
#include "engine/model/registries/code_registries.h"
#include "engine/model/services/catalog.h"
#include "engine/model/variables/variable_texts.h"
#include "engine/tables/analysis_record.h"
#include "engine/tables/object_tables.h"
#include "engine/tables/run_block.h"
#include "host/print.h"

namespace {

constexpr int kReadAccess = 4;
constexpr int kOpenSequential = 0x4000001;
constexpr int kOpenOther = 0x3000001;
// The error line of market data read in place of listed ones has no number of its own.
constexpr int kInPlaceSaid = 0;

// Whether the run has yet to give message `number` about the name (a definition's or an
// analysis's) for a search of the type and interval code: true the first time, which it notes.
// The run opens its market data several times (to list their factors, for the base state, for
// each analysis): what a search finds is said once. Outside a run each search says it.
bool first_said(RSKCON* con, int number, uint32_t type, int code, const char* name, int length) {
    RSKRUNBLOCK* run = con->run_block;
    if (run == nullptr) return true;
    const uint16_t kept = static_cast<uint16_t>(std::clamp(length, 0, kRskObjectNameCapacity));
    for (int32_t i = 0; i < run->market_data_said_count; ++i) {
        const RSKRUNBLOCK::RSKMDSSAID& said = run->market_data_said[i];
        if (said.number == number && said.type == type && said.code == code && said.length == kept &&
            std::memcmp(said.name, name, kept) == 0)
            return false;
    }
    constexpr int32_t kCapacity = static_cast<int32_t>(sizeof run->market_data_said / sizeof run->market_data_said[0]);
    // Past the capacity a message is given again rather than lost.
    if (run->market_data_said_count >= kCapacity) return true;
    const int32_t slot = run->market_data_said_count++;
    run->market_data_said[slot] = RSKRUNBLOCK::RSKMDSSAID{number, type, code, kept, {}};
    std::memcpy(run->market_data_said[slot].name, name, kept);
    return true;
}

// The definition matches: its type, and its interval code when one is wanted. Its data set is
// then resolved into md; a data set that cannot be resolved is reported and does not match.
bool matches(RSKCON* con, mds* md, RSKINPUTDS* definition, uint32_t type, int code, const RSKNAMEREC* searched) {
    if (definition == nullptr || definition->type != type) return false;
    if (code != 0 && definition->interval.code != code) return false;
    char libref[8];
    std::memset(libref, ' ', sizeof libref);
    char member[32];
    int length = 0;
    if (rskids_locate(con, definition, libref, member, &length) != 0) {
        // The project's list and then the environment's may both hold the definition: it is
        // reported once.
        if (md->missing_definition != definition &&
            first_said(con, 2410, 0, 0, definition->name.name.text, static_cast<int>(definition->name.name.length)))
            xpmlog(598, 2410, static_cast<int>(definition->dataset.name.length), definition->dataset.buffer,
                   static_cast<int>(searched->length), searched->text);
        md->missing_definition = definition;
        return false;
    }
    std::memcpy(md->libref, libref, sizeof libref);
    std::memset(md->member, ' ', sizeof md->member);
    std::memcpy(md->member, member, static_cast<size_t>(length));
    md->member_length = static_cast<int16_t>(length);
    return true;
}

RSKINPUTDS* load(RSKCON* con, RSKCATOBJ* object) {
    return object != nullptr ? static_cast<RSKINPUTDS*>(rssofiq(con, object, kReadAccess)) : nullptr;
}

RSKINPUTDS* search_names(RSKCON* con, mds* md, const RSKNAMECELL* names, uint32_t type, int code) {
    for (const RSKNAMECELL* cell = names; cell != nullptr; cell = cell->next) {
        RSKINPUTDS* definition = load(con, rskids(con, &cell->name.name));
        if (matches(con, md, definition, type, code, &cell->name.name)) return definition;
    }
    return nullptr;
}

RSKINPUTDS* search_environment(RSKCON* con, mds* md, uint32_t type, int code) {
    if (con->current_tables == nullptr) return nullptr;
    const RSKSYMTAB& table = con->current_tables->tables[RSKTAB_INPUTDS];
    for (const RSKSYMBOL* symbol = table.list_head; symbol != nullptr; symbol = symbol->next_in_list) {
        RSKNAMEREC searched{static_cast<uint16_t>(symbol->name_length), static_cast<uint16_t>(symbol->name_length),
                            symbol->name};
        RSKINPUTDS* definition = load(con, static_cast<RSKCATOBJ*>(symbol->object));
        if (matches(con, md, definition, type, code, &searched)) return definition;
    }
    return nullptr;
}

void report_none(RSKCON* con, const mds* md, uint32_t type, int code) {
    const RSKANALYSIS* analysis = md->analysis;
    if (!first_said(con, 2424, type, code, analysis != nullptr ? analysis->name.name.text : "",
                    analysis != nullptr ? static_cast<int>(analysis->name.name.length) : 0))
        return;
    const char* description = "";
    const int length = rskcsmd(con, static_cast<int>(type), &description);
    if (code == 0 && analysis == nullptr)
        xpmlog(598, 2424, length, description);
    else if (code == 0)
        xpmlog(598, 2428, length, description, RSK_NAME(analysis->name));
    else if (analysis == nullptr)
        xpmlog(598, 2425, length, description, static_cast<int>(md->interval.text_length), md->interval.text);
    else
        xpmlog(598, 2427, length, description, static_cast<int>(md->interval.text_length), md->interval.text,
               RSK_NAME(analysis->name));
}

// The environment's market data stand in for a definition of the list whose data set is not
// there: the run goes on, but its figures are not those of the data it was given, and a run that
// ended as if they were would be a failure reported as success. An error line says which data
// are read, once a run, so that the step ends with a code of at least 1.
void say_in_place(RSKCON* con, const RSKINPUTDS* used, const RSKINPUTDS* listed) {
    // Each open loads the definition afresh: the run keeps its name.
    if (!first_said(con, kInPlaceSaid, listed->type, 0, listed->name.name.text,
                    static_cast<int>(listed->name.name.length)))
        return;
    xpslog("%1zMarket data %*s of the environment are read in place of %*s of the run's list, whose data set %*s "
           "is not there: the results are not those of the market data listed.",
           RSK_NAME(used->name), RSK_NAME(listed->name), static_cast<int>(listed->dataset.name.length),
           listed->dataset.buffer);
}

}  // namespace

void note_second_current(RSKCON* con, const RSKNAMECELL* names, const RSKINPUTDS* used) {
    if (used == nullptr) return;
    // Names before the one used were passed over (not current, or their data set is gone, which
    // 598/2410 said); a current one after it is not read.
    const RSKNAMECELL* cell = names;
    while (cell != nullptr && !(cell->name.name.length == used->name.name.length &&
                                strncasecmp(cell->name.name.text, used->name.name.text, used->name.name.length) == 0))
        cell = cell->next;
    if (cell == nullptr) return;   // the environment's market data stand in for the list's
    for (cell = cell->next; cell != nullptr; cell = cell->next) {
        const RSKINPUTDS* definition = load(con, rskids(con, &cell->name.name));
        if (definition == nullptr || definition->type != RSKMDSTYPE_CURRENT) continue;
        xpslog("%2zMarket data %*s and %*s are both current market data: %*s is used, %*s is not.",
               RSK_NAME(used->name), RSK_NAME(cell->name), RSK_NAME(used->name), RSK_NAME(cell->name));
    }
}

RSKINPUTDS* locate_input_ds(RSKCON* con, mds* md, uint32_t type, const RSKNAMECELL* names, int code, int report) {
    if (names == nullptr && con->run_block != nullptr) names = con->run_block->market_data_list;
    const RSKINPUTDS* missing_before = md->missing_definition;
    RSKINPUTDS* found = search_names(con, md, names, type, code);
    if (found != nullptr || !report) return found;
    // A definition of the list whose data set is not there (598/2410) counts as none: the miss is
    // said before the environment's market data are searched, whatever the list held.
    if (type != 2 && type != 4) report_none(con, md, type, code);
    const RSKINPUTDS* listed_missing = md->missing_definition != missing_before ? md->missing_definition : nullptr;
    found = search_environment(con, md, type, code);
    if (found != nullptr && listed_missing != nullptr) say_in_place(con, found, listed_missing);
    return found;
}

void rskmd_take_named_interval(RSKCON* con, RSKANALYSIS* analysis) {
    if (con == nullptr || analysis == nullptr || analysis->interval.code != 0) return;
    if (analysis->simulation.source.name.length <= 0) return;
    const RSKINPUTDS* definition = load(con, rskids(con, &analysis->simulation.source.name));
    if (definition != nullptr) analysis->interval = definition->interval;
}

int check_interval(RSKCON* con, mds* md, const RSKINPUTDS* definition) {
    RSKANALYSIS* analysis = md->analysis;
    if (analysis == nullptr) return 0;
    if (analysis->interval.code == 0) {
        analysis->interval = definition->interval;
        return 0;
    }
    if (analysis->interval.code == definition->interval.code &&
        analysis->interval.multiplier == definition->interval.multiplier)
        return 0;
    // One rule for every analysis and whatever borrows its draws (a cash-flow analysis or an
    // optimisation over a simulation): data that names no interval, or another one, does not
    // agree with an analysis that has one.
    (void)con;
    const bool none = rsk_is_no_interval(&definition->interval) || definition->interval.code == 0 ||
                      definition->interval.text_length == 0;
    // Market data defined without INTERVAL= has no interval text: the message says so.
    static const char kNone[] = "no interval";
    xpmlog(598, 2426, RSK_NAME(analysis->name), RSK_NAME(definition->name),
           static_cast<int>(analysis->interval.text_length), analysis->interval.text, RSK_NAME(definition->name),
           none ? static_cast<int>(sizeof kNone - 1) : static_cast<int>(definition->interval.text_length),
           none ? kNone : definition->interval.text);
    xpslog("%3zDeclare the interval of the data with INTERVAL=%*s on the MARKETDATA statement of %*s, or give "
           "the analysis no interval of its own (it then takes the data's).",
           static_cast<int>(analysis->interval.text_length), analysis->interval.text, RSK_NAME(definition->name));
    return 4;
}

int open_dataset(RSKCON*, mds* md, const RSKINPUTDS* definition) {
    md->definition = const_cast<RSKINPUTDS*>(definition);
    md->problems = 0;
    qor_open_request request{};
    std::memcpy(request.libref, md->libref, sizeof request.libref);
    request.member.length = md->member_length;
    std::memcpy(request.member.text, md->member, sizeof request.member.text);
    std::memset(request.member_type, ' ', sizeof request.member_type);
    const int type = md->open_type;
    request.mode = type == 2 || type == 3 || type == 7 || type == 9 ? kOpenSequential : kOpenOther;
    qor_dataset* data = nullptr;
    const int rc = xoopen(&data, &request);
    if (rc < 0 || data == nullptr) {
        xprrlog(1, rc);
        xpmlog(598, 2411, MDS_MEMBER(md), MDS_DEFINITION(md));
        md->error = 1;
        return 99;
    }
    md->data = data;
    md->reader = qor_obs_request{};
    md->reader.dataset = data;
    md->open = 1;
    md->end = 0;
    return 0;
}
