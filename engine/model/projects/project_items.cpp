// Items of a project (rskprja) and the check before a run (rskprj0): every name a project holds
// is looked up where its kind lives; a missing object is a warning when added and an error when
// the project is about to run.
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/model/analysis_objects/analyses.h"
#include "engine/model/categories/categories.h"
#include "engine/model/currencies/currency_codes.h"
#include "engine/model/currencies/currency_table.h"
#include "engine/model/models/models.h"
#include "engine/model/projects/projects.h"
#include "engine/model/reports/reports.h"
#include "engine/model/services/catalog.h"
#include "engine/model/symbols/symbol_table.h"
#include "engine/tables/engine_table.h"
#include "engine/tables/object_tables.h"
#include "engine/tables/own_engine_table.h"
#include "engine/tables/run_block.h"
#include "host/print.h"

namespace {

// Access value passed to rssofiq wherever an object is loaded for the run check.
constexpr int kReadRight = 4;

// A null record or null text counts as length 0, and so as missing.
int length_of(const RSKNAMEREC* name) { return name != nullptr && name->text != nullptr ? name->length : 0; }
int length_of(const RSKOBJNAME& name) { return name.name.text != nullptr ? name.name.length : 0; }

// The object of that name in one of the environment's object tables, or null.
RSKCATOBJ* object_in(RSKCON* con, int table, const RSKNAMEREC* name) {
    // With no tables or an empty name the result is null, which callers treat as a missing object.
    if (con->current_tables == nullptr || length_of(name) == 0) return nullptr;
    return static_cast<RSKCATOBJ*>(rsksym(con, &con->current_tables->tables[table], name));
}

bool method_exists(RSKCON* con, const RSKNAMEREC* name) {
    // When the routine is absent, every method counts as missing.
    auto find = own_engine_routine<EngineSlot::rsktrn>();
    return find != nullptr && length_of(name) > 0 && find(con, name) != nullptr;
}

// A report of any of the three kinds: the catalog's index of host-product reports, then batch
// reports, then web reports.
bool report_exists(RSKCON* con, const RSKNAMEREC* name) {
    // The three finders are tried in this order, and the first one that finds the report wins.
    return rssrpt(con, name) != nullptr || rskrep(con, name) != nullptr || rskweb(con, name) != nullptr;
}

// A null item is printed as empty text with length 0.
void warn(int number, const RSKNAMEREC* item, const RSKPROJECT* project) {
    xpmlog(598, number, length_of(item), item != nullptr ? item->text : "", length_of(project->name),
           project->name.buffer);
}

// Stores the numeraire when the text is the three-letter code of a known currency; else the
// refusal naming it (the words the statements and services use), 1, the numeraire unchanged.
int add_numeraire(RSKCON* con, RSKPROJECT* project, const RSKNAMEREC* name) {
    const std::string_view written(name != nullptr && name->text != nullptr ? name->text : "",
                                   static_cast<size_t>(length_of(name)));
    char code[4];
    // A non-empty refusal means the text was rejected and the numeraire is left unchanged.
    // Otherwise `code` receives the currency code.
    const std::string refusal = rskcur_refusal(con, written, code);
    if (!refusal.empty()) {
        xpslog("%1z%s", refusal.c_str());
        return 1;
    }
    // Four bytes are copied, the code and the byte after it. When code starts with a null byte,
    // the numeraire stays unchanged and 0 is still returned.
    if (code[0] != '\0') std::memcpy(project->numeraire, code, sizeof code);
    return 0;
}

// Appends a name to a list; 1 when no cell can be had (598/2797, "Out of memory", was given).
int append(RSKCON* con, RSKNAMELIST& list, const RSKNAMEREC* name) {
    // On failure con->error is set as well as 1 being returned.
    if (rsklsta(con, &list.head, &list.tail, name != nullptr ? name->text : "", length_of(name)) != 0) {
        con->error = 1;
        return 1;
    }
    return 0;
}

// Loads the object of each name of a list from one table; reports each that cannot be had.
int load_each(RSKCON* con, const RSKNAMELIST& list, int table, int number, const RSKPROJECT* project) {
    int rc = 0;
    // The loop does not stop at the first failure, so every missing name of the list is reported
    // in one pass.
    for (const RSKNAMECELL* cell = list.head; cell != nullptr; cell = cell->next) {
        RSKCATOBJ* object = object_in(con, table, &cell->name.name);
        // A name absent from the table and one refused by rssofiq are reported with the same
        // message number.
        if (object == nullptr || rssofiq(con, object, kReadRight) == nullptr) {
            warn(number, &cell->name.name, project);
            rc = 1;
        }
    }
    return rc;
}

int check_instrument_data(RSKCON* con, const RSKPROJECT* project) {
    const RSKRUNBLOCK* run = con->run_block;
    // The run block's list of instrument files, when present, takes the place of the project's
    // instrument data.
    if (run == nullptr || run->instrument_file_count <= 0 || run->instrument_files == nullptr) {
        if (length_of(project->instrument_data) == 0) {
            // With neither the run block's files nor the project's instrument data, 1302 is logged
            // and the check fails.
            xpmlog(598, 1302, length_of(project->name), project->name.buffer);
            return 1;
        }
        RSKCATOBJ* object = object_in(con, RSKTAB_TFILES, &project->instrument_data.name);
        if (object != nullptr && rssofiq(con, object, kReadRight) != nullptr) return 0;
        warn(1308, &project->instrument_data.name, project);
        return 1;
    }
    int rc = 0;
    // Every run-block file is checked, and each one missing or refused gets its own 1308 message.
    for (int i = 0; i < run->instrument_file_count; ++i) {
        const RSKNAMEREC* name = &run->instrument_files[i].name.name;
        RSKCATOBJ* object = object_in(con, RSKTAB_TFILES, name);
        if (object == nullptr || rssofiq(con, object, kReadRight) == nullptr) {
            warn(1308, name, project);
            rc = 1;
        }
    }
    return rc;
}

}  // namespace

// When adding, a missing object is only warned about and the name is stored anyway. Failure comes
// only from an unknown item, a refused numeraire or a failed append.
int rskprja(RSKCON* con, RSKPROJECT* project, int item, const RSKNAMEREC* name, double date) {
    if (con == nullptr || project == nullptr) return 1;
    const char* text = name != nullptr ? name->text : "";
    const int length = length_of(name);
    switch (item) {
    case RSKPRJ_INSTRUMENT_DATA:
        // Single-valued items (instrument data, cross class, statistics, output) replace what was
        // stored; list items append.
        if (object_in(con, RSKTAB_TFILES, name) == nullptr) warn(1102, name, project);
        rskname(con, &project->instrument_data, text, length);
        return 0;
    case RSKPRJ_FILTER:
        if (object_in(con, RSKTAB_FILTERS, name) == nullptr) warn(1103, name, project);
        return append(con, project->filters, name);
    case RSKPRJ_INPUT_DATA:
        if (object_in(con, RSKTAB_INPUTDS, name) == nullptr) warn(1110, name, project);
        return append(con, project->input_data, name);
    case RSKPRJ_PRICING_SET:
        if (object_in(con, RSKTAB_PRATESETS, name) == nullptr) warn(1104, name, project);
        return append(con, project->pricing_sets, name);
    case RSKPRJ_ANALYSIS:
        // Analyses, cross classes, models and reports are found through their own look-up routines
        // rather than object_in, and an empty name is warned about directly.
        if (length == 0 || rskanl(con, name) == nullptr) warn(1105, name, project);
        return append(con, project->analyses, name);
    case RSKPRJ_CROSS_CLASS:
        if (length == 0 || rskccs(con, name) == nullptr) warn(1106, name, project);
        rskname(con, &project->cross_class, text, length);
        return 0;
    case RSKPRJ_NUMERAIRE: return add_numeraire(con, project, name);
    case RSKPRJ_MODEL:
        if (length == 0 || rskmod(con, name) == nullptr) warn(1108, name, project);
        return append(con, project->models, name);
    case RSKPRJ_REPORT:
        if (length == 0 || !report_exists(con, name)) warn(1109, name, project);
        return append(con, project->reports, name);
    case RSKPRJ_OUTPUT: rskname(con, &project->output, text, length); return 0;
    case RSKPRJ_OUTPUT_PATH: rskpnam(con, &project->output_path, text, length); return 0;
    case RSKPRJ_STATISTICS:
        if (object_in(con, RSKTAB_STATLISTS, name) == nullptr) warn(1111, name, project);
        rskname(con, &project->statistics, text, length);
        return 0;
    // NETSET takes no name: any given is ignored.
    case RSKPRJ_NETSET: project->netset = 1; return 0;
    case RSKPRJ_PROJECT_METHOD:
    case RSKPRJ_POST_VALUATION:
    case RSKPRJ_POST_PRICING: {
        const char* which = item == RSKPRJ_PROJECT_METHOD ? "Project" : item == RSKPRJ_POST_VALUATION ? "PostVar" : "PostPrice";
        if (!method_exists(con, name))
            xpmlog(598, 1125, -1, which, length, text, length_of(project->name), project->name.buffer);
        RSKNAMELIST& list = item == RSKPRJ_PROJECT_METHOD   ? project->project_methods
                            : item == RSKPRJ_POST_VALUATION ? project->post_valuation
                                                            : project->post_pricing;
        return append(con, list, name);
    }
    case RSKPRJ_OUTPUT_LIBRARY:
        // Blank-filled first, then at most 8 characters are copied, so "WORK" leaves blanks after
        // it and a 10-character name keeps its first 8.
        std::memset(project->output_library, ' ', sizeof project->output_library);
        std::memcpy(project->output_library, text, static_cast<size_t>(length < 8 ? length : 8));
        return 0;
    case RSKPRJ_CF_BUCKET: rskname(con, &project->cf_bucket, text, length); return 0;
    case RSKPRJ_DEFAULT_DATE: project->default_date = date; return 0;
    // Set when either a name or a non-zero date is given, and cleared otherwise.
    case RSKPRJ_ALTYPE: project->altype = length > 0 || date != 0 ? 1 : 0; return 0;
    default: xebug("rskproja: invalid item_type=%i", item); return 1;
    }
}

int rskprj0(RSKCON* con, RSKPROJECT* project) {
    if (con == nullptr || project == nullptr) return 1;
    // Every check runs even after an earlier one fails, and the results are ORed, so one call
    // reports all problems.
    int rc = check_instrument_data(con, project);
    rc |= load_each(con, project->filters, RSKTAB_FILTERS, 1303, project);
    rc |= load_each(con, project->pricing_sets, RSKTAB_PRATESETS, 1304, project);
    rc |= load_each(con, project->analyses, RSKTAB_ANALYSES, 1305, project);
    // Models are checked only through rskmod, with no rssofiq load, and report 1309.
    for (const RSKNAMECELL* cell = project->models.head; cell != nullptr; cell = cell->next) {
        if (rskmod(con, &cell->name.name) == nullptr) {
            warn(1309, &cell->name.name, project);
            rc = 1;
        }
    }
    rc |= load_each(con, project->input_data, RSKTAB_INPUTDS, 1310, project);

    RSKCATOBJ* cross = nullptr;
    if (length_of(project->cross_class) > 0) {
        cross = rskccs(con, &project->cross_class.name);
        // A cross class that is missing or refused is reported, and null is stored for it.
        if (cross == nullptr || rssofiq(con, cross, kReadRight) == nullptr) {
            warn(1306, &project->cross_class.name, project);
            cross = nullptr;
            rc = 1;
        }
    }
    // The run block always gets the result, so a cross class left from an earlier check is
    // replaced, with null when there is none.
    if (con->run_block != nullptr) con->run_block->cross_class = cross;
    return rc != 0 ? 1 : 0;
}
