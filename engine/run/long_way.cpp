// The long way round of a project run (QOR_RUNPROJECT): the runs it takes in place of a whole
// run, and the library in the engine's scratch directory that holds what they pass on.
#include "engine/run/long_way.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "common/files/names.h"
#include "engine/model/control/startup.h"
#include "engine/output/output_object.h"
#include "engine/files/instrument_file.h"
#include "engine/model/positions/instrument_files.h"
#include "engine/run/project_run.h"
#include "engine/tables/catalog_table.h"
#include "engine/tables/engine_options_records.h"
#include "engine/tables/projects_records.h"
#include "engine/tables/result_datasets_records.h"
#include "engine/tables/run_block.h"
#include "host/catalog_guards.h"
#include "host/dataset.h"
#include "host/files.h"
#include "host/macro.h"
#include "host/options.h"
#include "host/print.h"

namespace {

// The library the first runs write into and the last one reads back: its directory is the
// output "_qor_parts" in a folder of the scratch directory of its own.
const char kLibref[] = "_QORPART";
const char kOutputName[] = "_qor_parts";
const char kFolder[] = "_qor_long_way";

// Set while the runs of a long way run: each of them runs as it is asked.
thread_local bool taking_long_way = false;
// The pricing failures its runs have counted so far.
thread_local int32_t long_way_failures = 0;

struct PartsLibrary {
    char folder[QOR_PATH_MAX];
    int folder_length = 0;
    bool assigned = false;
};

int length_of(const char* text) { return static_cast<int>(std::strlen(text)); }

// Makes the folder and the library's directory in it, and assigns the library: 0 or 1.
int make_library(RSKCON* con, PartsLibrary* library) {
    qor_library_info taken{};
    if (xhlinf2(kLibref, &taken) == 0) return 1;
    if (con->scratch_length <= 0 && rskgbgc(con) != 0) return 1;
    library->folder_length =
        zlnknam(library->folder, con->scratch_path, con->scratch_length, kFolder, length_of(kFolder));
    if (library->folder_length <= 0) return 1;
    if (zfexist(library->folder, library->folder_length) == 0) zrmdir(library->folder, library->folder_length);
    char directory[QOR_PATH_MAX];
    const int length =
        zlnknam(directory, library->folder, library->folder_length, kOutputName, length_of(kOutputName));
    if (xxmkdir(library->folder, library->folder_length, nullptr) != 0 || length <= 0 ||
        xxmkdir(directory, length, nullptr) != 0 || xhlasn2(kLibref, directory, length, nullptr) != 0)
        return 1;
    library->assigned = true;
    return 0;
}

// The output the first runs registered goes, with the library and its folder.
void drop_library(RSKCON* con, PartsLibrary* library) {
    const RSKNAMEREC output{static_cast<uint16_t>(length_of(kOutputName)), static_cast<uint16_t>(length_of(kOutputName)),
                            const_cast<char*>(kOutputName)};
    rskoutx(con, &output);
    if (library->assigned) xhldas2(kLibref);
    if (library->folder_length > 0 && zfexist(library->folder, library->folder_length) == 0)
        zrmdir(library->folder, library->folder_length);
}

// What a run before the last one would print that the last one prints again: its graphs
// (GRAPHICS) and the listing of what it compiles (DEBUGS, the code-generation debug category).
// Only the last run, the one whose data sets are compared, prints them, once, as the whole run.
struct QuietRun {
    int graphics = 0;
    bool graphics_known = false;
    uint32_t echo = 0;
    uint32_t debug_categories = 0;
};

QuietRun quiet_run(RSKCON* con) {
    QuietRun quiet;
    quiet.graphics_known = xoptbgt("GRAPHICS", &quiet.graphics) == 0;
    if (quiet.graphics_known && quiet.graphics != 0) xoptbst("GRAPHICS", 0);
    quiet.echo = con->echo;
    quiet.debug_categories = con->debug_categories;
    con->echo = 0;
    con->debug_categories &= ~static_cast<uint32_t>(RSKDEBUG_CODEGEN);
    return quiet;
}

void end_quiet_run(RSKCON* con, const QuietRun& quiet) {
    if (quiet.graphics_known && quiet.graphics != 0) xoptbst("GRAPHICS", quiet.graphics);
    con->echo = quiet.echo;
    con->debug_categories = quiet.debug_categories;
}

// The instrument file a run's entry names (its own buffer), kind and library blank.
void copy_entry_name(RSKPORTENTRY* to, const RSKRUNPARMS* parms) {
    *to = RSKPORTENTRY{};
    to->name.name = RSKNAMEREC{kRskObjectNameCapacity, 0, to->name.buffer};
    if (parms->entry_count == 1 && parms->entries != nullptr) {
        const RSKNAMEREC& name = parms->entries[0].name.name;
        const int length = std::min<int>(name.length, kRskObjectNameCapacity);
        if (length > 0) std::memcpy(to->name.buffer, name.text, static_cast<size_t>(length));
        to->name.name.length = static_cast<uint16_t>(length);
    }
    std::memset(to->file_ref, ' ', sizeof to->file_ref);
}

// The run parameters of one of the first runs: part `part` of `parts` to its end, into the library.
RSKRUNPARMS first_run(const RSKRUNPARMS* parms, RSKPORTENTRY* entry, int part, int parts) {
    RSKRUNPARMS run = *parms;
    run.portfolio_part = part;
    run.portfolio_parts = parts;
    run.generate_states = run.regenerate = 0;
    std::memcpy(run.output_library, kLibref, sizeof run.output_library);
    copy_entry_name(entry, parms);
    entry->kind = RSKPORT_PRICE;
    run.entries = entry;
    run.entry_count = 1;
    return run;
}

// The run parameters of the last run: the prices of `parts` parts read back from `library`.
RSKRUNPARMS last_run(const RSKRUNPARMS* parms, RSKPORTENTRY* entry, const char* library, int parts) {
    RSKRUNPARMS run = *parms;
    run.generate_states = run.regenerate = 0;
    copy_entry_name(entry, parms);
    entry->kind = RSKPORT_READ_PRICES;
    std::memcpy(entry->file_ref, library, sizeof entry->file_ref);
    entry->portfolio_parts = parts;
    entry->analysis_parts = 1;
    entry->current_part = 1;
    if (run.read_states == 0) std::memcpy(run.results_ref, library, sizeof run.results_ref);
    run.entries = entry;
    run.entry_count = 1;
    return run;
}

// The library of the output the last run opened, as it names it in RESLIB1: blank when none.
void output_libref(char (&libref)[8]) {
    char text[16] = {};
    std::memset(libref, ' ', sizeof libref);
    const int length = xjsymget(xalanch(), "RESLIB1", 7, text, static_cast<int>(sizeof text));
    for (int i = 0; i < length && i < 8 && text[i] != 0; ++i) libref[i] = text[i];
}

// Names `libref` (blank-padded) in RESLIB1 as the output's own open does: without its blanks, so
// that `&reslib1..member` reads as one name.
void set_output_libref(const char (&libref)[8]) {
    int length = 8;
    while (length > 0 && (libref[length - 1] == ' ' || libref[length - 1] == '\0')) --length;
    xjsympc(xalanch(), "RESLIB1", 7, libref, length);
}

// Moves every data set the rerun wrote into the library of the parts over its namesake in the
// whole run's output directory `target`: what the rerun does not write stays the whole run's.
// The rerun runs no reports: after a whole run whose reports ran over its output (and may have
// removed members), a data set the output no longer holds is not brought back.
void move_rerun_sets(const PartsLibrary& library, const char* target, bool reported) {
    const std::filesystem::path from = std::filesystem::path(std::string(library.folder, static_cast<size_t>(
                                                                             library.folder_length))) / kOutputName;
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(from, error)) {
        // The output's own records (its registration, its repository) name the library they lie in.
        const std::string stem = item.path().stem().string();
        if (item.path().extension() != ".qor7bdat" || stem == "cntainer" || stem == "mrrgstry") continue;
        const std::string old_name = item.path().string();
        const std::string new_name = (std::filesystem::path(target) / item.path().filename()).string();
        if (reported && !std::filesystem::exists(new_name, error)) continue;
        zmvfile(old_name.c_str(), static_cast<int>(old_name.size()), new_name.c_str(), static_cast<int>(new_name.size()));
    }
}

// The price members a whole run wrote only because the long way round asked for them (the run
// itself asked for no ALLPRICE, nor for ALLCASHFLOW over cash flows, which turns it on): the
// rerun reads them and they go, so the output lists and holds what the whole run writes.
struct ForcedPrices {
    struct Member {
        char name[kRskObjectNameCapacity + 1];
        bool view;
    };
    Member members[5];
    int count = 0;
};

bool is_price_member(int32_t result_kind) {
    return result_kind == RSKRES_ALLPRICE_A || result_kind == RSKRES_ALLPRICE_S || result_kind == RSKRES_ALLPRICE_P ||
           result_kind == RSKRES_ALLPRICE_V || result_kind == RSKRES_ALLPRICE;
}

// Takes the forced price members off the list of the output the whole run just wrote (in
// library `libref`) and returns their names for drop_forced_prices.
ForcedPrices take_forced_prices(RSKCON* con, const RSKOPTREC* asked, const char (&libref)[8]) {
    ForcedPrices forced;
    RSKOUTOBJ* object = con->run_block != nullptr ? con->run_block->outputs[RSKOUT_MAIN] : nullptr;
    if (object == nullptr || asked->allprice != 0 || std::memcmp(object->libref, libref, sizeof libref) != 0)
        return forced;
    for (const RSKOUTFILE* file = object->files_head; file != nullptr; file = file->next)
        if (file->result_kind == RSKRES_CASHFLOW && asked->allcashflow != 0) return forced;
    for (RSKOUTFILE* file = object->files_head; file != nullptr;) {
        RSKOUTFILE* next = file->next;
        if (is_price_member(file->result_kind) && forced.count < 5) {
            ForcedPrices::Member& member = forced.members[forced.count++];
            const int length = std::min<int>(file->member.name.length, kRskObjectNameCapacity);
            std::memcpy(member.name, file->member.name.text, static_cast<size_t>(length));
            member.name[length] = '\0';
            member.view = file->result_kind == RSKRES_ALLPRICE;
            rskout_remove_file(con, object, file);
        }
        file = next;
    }
    // The whole run kept its output in the catalog with the list it wrote: kept again as listed now.
    RSKCATOBJ* entry = con->run_block->output_entries[RSKOUT_MAIN];
    auto save = catalog_routine<CatalogSlot::rssofis>();
    if (forced.count > 0 && entry != nullptr && save != nullptr) {
        qor_catalog_merge_begin();
        save(con, entry, 0);
        qor_catalog_merge_end();
    }
    return forced;
}

// Deletes the forced price members from the library `libref` once the rerun has read them.
void drop_forced_prices(const ForcedPrices& forced, const char (&libref)[8]) {
    char library[9] = {};
    for (int i = 0; i < 8 && libref[i] != ' ' && libref[i] != '\0'; ++i) library[i] = libref[i];
    for (int i = 0; i < forced.count; ++i)
        xomdel(library, forced.members[i].name, forced.members[i].view ? "VIEW" : "DATA");
}

// The runs after the first compile the program the first compiled: under DEBUG its listing of
// actions (printed output) is the first run's alone, as the short way prints it once. Gives the
// debug categories to put back when the long way ends. Without DEBUG nothing is set: a category
// bit alone turns on what any debug category turns on (the optimisation's solver print).
uint32_t quiet_after_first_run(RSKCON* con) {
    const uint32_t categories = con->debug_categories;
    if ((categories & RSKDEBUG_ON) != 0) con->debug_categories |= RSKDEBUG_LISTED;
    return categories;
}

// QOR_RUNPROJECT=valuelib: the whole run with ALLPRICE where it was asked to write, then a rerun
// over its prices (VALUELIB=) into the library of the parts, whose data sets then replace the
// whole run's: so what the rerun writes is compared, and a later program finds what the rerun
// does not write (the states, docs/results.md) as the whole run left it.
int rerun_over_own_prices(RSKCON* con, RSKCATOBJ* project_object, double valuation_date, const char* currency,
                          const RSKNAMEREC* output_name, const RSKNAMEREC* output_path, RSKOPTREC first_options,
                          RSKOPTREC* options, RSKNAMELIST* market_data, const int32_t* reports,
                          const RSKNAMEREC* run_name, RSKRUNPARMS* parms, const char* output_library) {
    // RESLIB1 names the output the whole run opens: one it names after the run is that output.
    char before[8];
    output_libref(before);
    xjsymdel(xalanch(), "RESLIB1", 7);
    RSKPORTENTRY first_entry;
    RSKRUNPARMS first = *parms;
    if (parms->entry_count == 1 && parms->entries != nullptr) {
        copy_entry_name(&first_entry, parms);
        first_entry.kind = RSKPORT_PRICE;
        first.entries = &first_entry;
    }
    const QuietRun quiet = quiet_run(con);
    const int first_rc = rskrun(con, project_object, valuation_date, currency, output_name, output_path,
                                &first_options, market_data, reports, run_name, &first, output_library);
    end_quiet_run(con, quiet);
    char libref[8];
    output_libref(libref);
    qor_library_info output{};
    if (libref[0] == ' ' || xhlinf2(libref, &output) != 0 || output.path == nullptr) {
        // The whole run opened no output: it has no prices to read back.
        if (libref[0] == ' ' && before[0] != ' ') set_output_libref(before);
        return first_rc;
    }
    const std::string target(output.path, static_cast<size_t>(output.path_length));
    const ForcedPrices forced =
        take_forced_prices(con, rskrun_option_block(con, static_cast<RSKPROJECT*>(project_object->object), options),
                           libref);
    PartsLibrary library;
    if (make_library(con, &library) != 0) {
        drop_library(con, &library);
        drop_forced_prices(forced, libref);
        return first_rc;
    }
    RSKPORTENTRY entry;
    RSKRUNPARMS run = last_run(parms, &entry, libref, 1);
    const uint32_t debug_categories = quiet_after_first_run(con);
    const int rc = rskrun(con, project_object, valuation_date, currency, nullptr, nullptr, options, market_data,
                          nullptr, run_name, &run, kLibref);
    con->debug_categories = debug_categories;
    const bool reported = reports != nullptr && static_cast<RSKPROJECT*>(project_object->object)->reports.head != nullptr;
    move_rerun_sets(library, target.c_str(), reported);
    drop_library(con, &library);
    drop_forced_prices(forced, libref);

    // The whole run's output is the run's library again, as the short way leaves it.
    set_output_libref(libref);
    return first_rc > 0 && first_rc > rc ? first_rc : rc;
}

// The positions of the book the run prices (from its information member), or -1 when its file
// cannot be opened (the runs will say why).
double book_positions(RSKCON* con, const RSKPROJECT* project, const RSKRUNPARMS* parms) {
    RSKNAMEREC name = project->instrument_data.name;
    if (parms->entry_count == 1 && parms->entries != nullptr && parms->entries[0].name.name.length > 0 &&
        parms->entries[0].name.name.text[0] != ' ')
        name = parms->entries[0].name.name;
    if (name.length == 0) return -1;
    RSKCATOBJ* definition = rsktdf(con, &name);
    if (definition == nullptr) return -1;
    RSKTRANFILE file{};
    if (rsktrao(con, &file, definition, 'I') != 0) {
        if (file.open != 0) rsktrac(con, &file);
        return -1;
    }
    const double positions = file.written;
    rsktrac(con, &file);
    return positions;
}

}  // namespace

int rskrun_long_way_asked(const RSKRUNPARMS* parms) {
    if (taking_long_way || parms == nullptr) return RSKRUN_THE_SHORT_WAY;
    char setting[16] = {};
    int length = 0;
    if (wzosvar("QOR_RUNPROJECT", setting, static_cast<int>(sizeof setting), &length) != 0)
        return RSKRUN_THE_SHORT_WAY;
    int way = RSKRUN_THE_SHORT_WAY;
    if (std::strcmp(setting, "parts") == 0) way = RSKRUN_BY_PORTFOLIO_PARTS;
    else if (std::strcmp(setting, "valuelib") == 0) way = RSKRUN_BY_VALUELIB_RERUN;
    if (way == RSKRUN_THE_SHORT_WAY) return way;
    // Only a whole run has a long way round: a part, a combine or a rerun is one already.
    if (parms->mode != RSKRUN_MODE_COMPLETE || parms->analysis_parts > 1 || parms->portfolio_parts > 1 ||
        parms->entry_count > 1)
        return RSKRUN_THE_SHORT_WAY;
    if (parms->entry_count == 1 && (parms->entries == nullptr || parms->entries[0].kind != RSKPORT_PRICE))
        return RSKRUN_THE_SHORT_WAY;
    // A combine of portfolio parts reads the states the parts made: parts of a run reading its
    // states back (STATELIB=) have none of their own to give it.
    if (way == RSKRUN_BY_PORTFOLIO_PARTS && parms->read_states != 0) return RSKRUN_THE_SHORT_WAY;
    return way;
}

int32_t rskrun_long_way_failures() { return taking_long_way ? long_way_failures : 0; }

void rskrun_long_way_keep_failures(int32_t failures) {
    if (taking_long_way) long_way_failures = failures;
}

int rskrun_long_way(int way, RSKCON* con, RSKCATOBJ* project_object, double valuation_date, const char* currency,
                    const RSKNAMEREC* output_name, const RSKNAMEREC* output_path, RSKOPTREC* options,
                    RSKNAMELIST* market_data, const int32_t* reports, const RSKNAMEREC* run_name,
                    RSKRUNPARMS* parms, const char* output_library) {
    auto* project = static_cast<RSKPROJECT*>(project_object->object);
    // The first runs write every price (ALLPRICE) for the last to read back; they take the run's
    // options otherwise.
    RSKOPTREC first_options = *rskrun_option_block(con, project, options);
    first_options.allprice = 1;
    taking_long_way = true;
    long_way_failures = 0;
    // A book of one position has no two parts: the parts way takes it as a rerun over its prices.
    if (way == RSKRUN_BY_PORTFOLIO_PARTS) {
        const double positions = book_positions(con, project, parms);
        if (positions >= 0 && positions < 2) way = RSKRUN_BY_VALUELIB_RERUN;
    }
    // The variable is read from the process's environment, which a user's job may carry by
    // accident: a run it turns into several says so, naming the variable and the way taken.
    if (way == RSKRUN_BY_VALUELIB_RERUN)
        xpslog("%3zThe environment variable QOR_RUNPROJECT takes the run of project %*s the long way round "
               "(valuelib): a whole run with ALLPRICE, then a rerun over its prices (VALUELIB=) whose data sets "
               "replace the whole run's.",
               project->name.name.length, project->name.name.text);
    else
        xpslog("%3zThe environment variable QOR_RUNPROJECT takes the run of project %*s the long way round "
               "(parts): its book in two portfolio parts, combined by RESULTS where the run was asked to write.",
               project->name.name.length, project->name.name.text);
    if (way == RSKRUN_BY_VALUELIB_RERUN) {
        const int rc = rerun_over_own_prices(con, project_object, valuation_date, currency, output_name, output_path,
                                             first_options, options, market_data, reports, run_name, parms,
                                             output_library);
        taking_long_way = false;
        return rc;
    }
    PartsLibrary library;
    if (make_library(con, &library) != 0) {
        taking_long_way = false;
        xpslog("%1zThe run of project %*s cannot be taken the long way round (QOR_RUNPROJECT=parts): its library "
               "of parts cannot be made in the scratch directory.",
               project->name.name.length, project->name.name.text);
        drop_library(con, &library);
        return 1;
    }
    // The parts write into their own library, nothing where the run was asked to write.
    const int parts = 2;
    int first_rc = 0;
    const uint32_t debug_categories = con->debug_categories;
    for (int part = 1; part <= parts; ++part) {
        RSKPORTENTRY entry;
        RSKRUNPARMS run = first_run(parms, &entry, part, parts);
        RSKOPTREC run_options = first_options;
        const QuietRun quiet = quiet_run(con);
        if (part > 1) quiet_after_first_run(con);
        const int rc = rskrun(con, project_object, valuation_date, currency, nullptr, nullptr, &run_options,
                              market_data, nullptr, run_name, &run, kLibref);
        end_quiet_run(con, quiet);
        first_rc = std::max(first_rc, rc);
    }
    RSKPORTENTRY entry;
    RSKRUNPARMS run = last_run(parms, &entry, kLibref, parts);
    quiet_after_first_run(con);
    const int rc = rskrun(con, project_object, valuation_date, currency, output_name, output_path, options,
                          market_data, reports, run_name, &run, output_library);
    con->debug_categories = debug_categories;
    taking_long_way = false;
    drop_library(con, &library);
    return first_rc > 0 && first_rc > rc ? first_rc : rc;
}
