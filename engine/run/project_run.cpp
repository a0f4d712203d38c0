// The project run driver (rskrun, entry 223): the order of the run's phases, the message given at
// each failure, how the return code is combined, and the closing steps every run goes through.
// A bare number in the comments below is a message of table 598; most of them read "The ... of
// project ... could not be ..." for the step named just before the number.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <initializer_list>
#include <cstdio>
#include <cstring>

#include "engine/analyses/simulation/simulation_generators.h"
#include "engine/compiler/compiler_driver.h"
#include "engine/compiler/dependencies.h"
#include "engine/compiler/external_functions.h"
#include "engine/compiler/program_phases.h"
#include "engine/model/audit/audit_log.h"
#include "engine/model/categories/categories.h"
#include "engine/model/control/startup.h"
#include "engine/model/currencies/currency_codes.h"
#include "engine/model/currencies/currency_table.h"
#include "engine/model/lifecycle/results_written.h"
#include "engine/model/options/engine_options.h"
#include "engine/model/parameters/parameter_matrices.h"
#include "engine/model/positions/instrument_files.h"
#include "engine/model/reports/reports.h"
#include "engine/model/services/catalog.h"
#include "engine/model/variables/variables.h"
#include "engine/output/aggregation.h"
#include "engine/output/cell_report.h"
#include "engine/output/cube_definitions.h"
#include "engine/output/output_object.h"
#include "engine/output/output_paths.h"
#include "engine/output/rskgds.h"
#include "engine/run/analysis_services.h"
#include "engine/run/long_way.h"
#include "engine/run/mitigation_parts.h"
#include "engine/run/netting_parts.h"
#include "engine/run/position_loop.h"
#include "engine/run/pricing.h"
#include "engine/run/parts_library.h"
#include "engine/run/project_run_support.h"
#include "engine/run/reprice_switch.h"
#include "engine/run/run_dependencies.h"
#include "engine/run/run_finish.h"
#include "engine/run/run_identity.h"
#include "engine/run/sets_not_written.h"
#include "engine/run/unvalued_positions.h"
#include "engine/tables/catalog_table.h"
#include "engine/tables/market_data_sets_records.h"
#include "engine/tables/variable_record.h"
#include "host/catalog_guards.h"
#include "host/dates.h"
#include "host/files.h"
#include "host/formats.h"
#include "host/kernel.h"
#include "host/missing.h"

using namespace rskrun_support;

namespace {

constexpr double kSecondsPerDay = 86400.0;

// What the driver keeps between its steps.
struct RunState {
    RSKCON* con;
    RSKRUNBLOCK* run;
    RSKPROJECT* project;
    RSKRUNPARMS* parms;
    RSKOPTREC* options;              // points at run_options
    // The run's own copy of its option block: what the run sets for itself (the option its mode
    // forces, the states a combining run does not write, the prices its cash flows need) ends
    // with the run and never reaches the project or the caller.
    RSKOPTREC run_options;
    uint8_t* forced_option;          // the output option forced for the run mode, or null
    uint8_t forced_old;
    int rc;                          // the run's code
    int missing_results;             // an analysis was disabled or a phase failed: end with 1
    bool own_entry;                  // the run made the entry of the project's instrument file
    double started;                  // host date-time of step 1, when "Running project ..." is printed
    double pre_state, states_done, pricing_start, pricing_done, aggregation_done;
    // Where the output goes (step 7): the names given or the project's, or those of the output
    // library, which point into lib_name, lib_path and lib_path_buffer.
    const RSKNAMEREC* out_name;
    const RSKNAMEREC* out_path;
    char libref[9];
    RSKNAMEREC lib_name, lib_path;
    char lib_path_buffer[1024];
    bool any_open;                   // the run opened instrument files
};

double now() { return wzdttme(); }

// One audit line 598/number: the time stamp and the project.
void audit(RSKCON* con, int number, const RSKPROJECT* project) {
    if (con->audit == 0) return;
    char stamp[64];
    int width = static_cast<int>(con->datetime_format.width);
    if (width < 1 || width >= static_cast<int>(sizeof stamp)) width = 19;
    if (xpfs(now(), width, static_cast<int>(con->datetime_format.handle), stamp) != 0) width = 0;
    rskadtp(con, 598, number, width, stamp, length_of(project->name), text_of(project->name));
}

// 1 January 2000 as a host date.
double no_date_day() { return zmdy(1, 1, 2000); }

void fail(RunState& s, int number, int code = 1) {
    project_message(number, s.project);
    if (s.rc < code) s.rc = code;
}

void count_kinds(RSKRUNPARMS* parms) {
    parms->kind_counts[0] = parms->kind_counts[1] = parms->kind_counts[2] = 0;
    for (int32_t i = 0; i < parms->entry_count; ++i) {
        const int32_t kind = parms->entries[i].kind;
        if (kind >= 0 && kind <= 2) ++parms->kind_counts[kind];
    }
}

// Part numbers beyond their counts are refused: such a run would read or write parts that do
// not exist. A part number or count of 0 was not given and means 1.
bool parts_valid(RSKRUNPARMS* parms) {
    for (int32_t* value : {&parms->analysis_part, &parms->analysis_parts, &parms->portfolio_part, &parms->portfolio_parts})
        if (*value == 0) *value = 1;
    if (parms->analysis_parts < 1 || parms->portfolio_parts < 1 || parms->analysis_part < 1 || parms->portfolio_part < 1 ||
        parms->analysis_part > parms->analysis_parts || parms->portfolio_part > parms->portfolio_parts) {
        xpslog("%1zThe run asks for analysis part %i of %i and portfolio part %i of %i; a part number must lie "
               "between 1 and its count.",
               parms->analysis_part, parms->analysis_parts, parms->portfolio_part, parms->portfolio_parts);
        return false;
    }
    return true;
}

// Whether a directory's last component can name the output object: a letter or '_', then letters,
// digits and '_', at most the length of an object's name.
bool names_an_output(const char* text, size_t length) {
    if (length == 0 || length > static_cast<size_t>(kRskObjectNameCapacity)) return false;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const bool letter = std::isalpha(c) != 0 || c == '_';
        if (!letter && (i == 0 || std::isdigit(c) == 0)) return false;
    }
    return true;
}

// Step 7: an output library reference names the output location. False (after 670/1182) when the
// library's directory cannot name the output: the run would be refused only when its results
// are stored, after it ran.
bool output_location(RunState& s, const RSKNAMEREC*& name, const RSKNAMEREC*& path, char libref[9],
                     RSKNAMEREC& name_from_lib, RSKNAMEREC& path_from_lib, char* path_buffer, size_t path_capacity,
                     const char* argument) {
    const char* source = argument;
    if (source == nullptr || source[0] == ' ' || source[0] == 0) source = s.parms->output_library;
    if (source == nullptr || source[0] == ' ' || source[0] == 0) source = s.project->output_library;
    std::memset(libref, 0, 9);
    for (int i = 0; i < 8 && source[i] != 0 && source[i] != ' '; ++i)
        libref[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(source[i])));
    if (libref[0] == 0) return true;
    qor_library_info info{};
    if (xhlinf2(libref, &info) != 0 || info.path == nullptr || info.path_length <= 0) {
        xpmlog(670, 1179, static_cast<int>(std::strlen(libref)), libref);
        return true;
    }
    if (length_of(name) > 0 || length_of(path) > 0)
        xpmlog(670, 1180, length_of(s.project->name), text_of(s.project->name));
    const size_t n = static_cast<size_t>(info.path_length) < path_capacity - 1 ? static_cast<size_t>(info.path_length)
                                                                                 : path_capacity - 1;
    std::memcpy(path_buffer, info.path, n);
    path_buffer[n] = 0;
    char* slash = std::strrchr(path_buffer, '/');
    const size_t dir_length = slash != nullptr ? static_cast<size_t>(slash - path_buffer) : 0;
    path_from_lib = RSKNAMEREC{static_cast<uint16_t>(dir_length), static_cast<uint16_t>(dir_length), path_buffer};
    char* last = slash != nullptr ? slash + 1 : path_buffer;
    const size_t last_length = std::strlen(last);
    if (!names_an_output(last, last_length)) {
        xpmlog(670, 1182, static_cast<int>(last_length), last, static_cast<int>(std::strlen(libref)), libref,
               length_of(s.project->name), text_of(s.project->name));
        if (s.rc < 1) s.rc = 1;
        return false;
    }
    name_from_lib = RSKNAMEREC{static_cast<uint16_t>(last_length), static_cast<uint16_t>(last_length), last};
    name = &name_from_lib;
    path = &path_from_lib;
    return true;
}

// Step 8: the output option a run mode forces on for the run.
void force_mode_option(RunState& s) {
    switch (s.parms->mode) {
    case RSKRUN_MODE_STATES: s.forced_option = &s.options->allstates; break;
    case RSKRUN_MODE_PRICING: s.forced_option = &s.options->allprice; break;
    case RSKRUN_MODE_AGGREGATION: s.forced_option = &s.options->ags; break;
    default: s.forced_option = nullptr; break;
    }
    if (s.forced_option != nullptr) {
        s.forced_old = *s.forced_option;
        *s.forced_option = 1;
    }
}

// The outputs that let a run go on without an instrument file: the market states, the shocks
// and the model covariances need no position.
bool runs_without_positions(const RSKOPTREC* options) {
    return options->allstates != 0 || options->shocks != 0 || options->modcov != 0;
}

// Step 9: the run's instrument files, each entry's definition found (1263 for one that is not defined;
// 1284 when the project names none and the run needs positions). 0 to go on, 1 to end the run. Without
// entries the run prices the project's own instrument file through one entry of its own (given back to
// the caller's record at the end).
int instrument_files(RunState& s) {
    RSKRUNPARMS* parms = s.parms;
    if (parms->entry_count == 0 && length_of(s.project->instrument_data) > 0) {
        auto* own = static_cast<RSKPORTENTRY*>(run_alloc(s.con, sizeof(RSKPORTENTRY), "instrument file entries", RSKMEM_INSTRUMENTS));
        if (own == nullptr) return 1;
        own->kind = RSKPORT_PRICE;
        own->analysis_parts = own->portfolio_parts = 1;
        own->name.name.text = own->name.buffer;   // empty: takes the project's name below
        s.own_entry = true;
        parms->entries = own;
        parms->entry_count = 1;
        count_kinds(parms);
    }
    RSKPORTENTRY* first = parms->entry_count > 0 ? &parms->entries[0] : nullptr;
    if (first != nullptr && (length_of(first->name) == 0 || text_of(first->name)[0] == ' ')) {
        first->name = s.project->instrument_data;
        first->name.name.text = first->name.buffer;
    }
    const bool none = first == nullptr || length_of(first->name) == 0;
    if (none) {
        if (!runs_without_positions(s.options)) {
            project_message(1284, s.project);
            return 1;
        }
        s.run->no_reuse = 1;
        return 0;
    }
    for (int32_t i = 0; i < parms->entry_count; ++i) {
        RSKPORTENTRY& entry = parms->entries[i];
        if (entry.kind == RSKPORT_READ_AGGREGATION) continue;
        entry.description = rsktdf(s.con, &entry.name.name);
        if (entry.description == nullptr) {
            name_project_message(1263, entry.name, s.project);
            return 1;
        }
    }
    return 0;
}

// Step 10: the reporting currency: the one given, else the project's numeraire, else USD; a code
// that is no currency of the environment is refused in the words of every path that takes one.
// 0 or 1.
int currency(RunState& s, const char* argument) {
    const char* code = argument;
    if (code == nullptr || code[0] == 0 || code[0] == ' ') code = s.project->numeraire;
    const bool given = code != nullptr && code[0] != 0 && code[0] != ' ';
    char upper[4];
    const std::string refusal = rskcur_refusal(s.con, given ? std::string_view(code, strnlen(code, 3)) : "USD", upper);
    s.run->currency_given = 0;
    if (!refusal.empty()) {
        xpslog("%1z%s", refusal.c_str());
        return 1;
    }
    s.run->currency_given = given ? 1 : 0;
    std::memcpy(s.run->currency, upper, 3);
    return 0;
}

// Step 11: a date that is missing, not a number or not above 0 does not count.
bool usable_date(double date) { return !qor::is_missing(date) && !std::isnan(date) && date > 0; }

// A date given before 1 January 1960 is not used: the log says which date was given and which
// one the run values at, so that a back-test does not report today's date unawares. Day 0 itself
// is what a project without RUNDATE= holds, and stays unremarked.
void note_unused_date(double given, double used) {
    if (qor::is_missing(given) || std::isnan(given) || given >= 0) return;
    int month = 0, day = 0, year = 0, used_month = 0, used_day = 0, used_year = 0;
    if (zidmdyd(&month, &day, &year, std::floor(given)) != 0 ||
        zidmdyd(&used_month, &used_day, &used_year, std::floor(used)) != 0)
        return;
    xpslog("%3zThe run date %04i-%02i-%02i is before 1 January 1960 and is not used: the run is "
           "valued at %04i-%02i-%02i.", year, month, day, used_year, used_month, used_day);
}

void valuation_date(RunState& s, double argument) {
    double date = argument;
    double given = argument;
    if (!usable_date(date)) date = s.project->default_date;
    if (qor::is_missing(given)) given = s.project->default_date;
    if (!usable_date(date)) date = s.con->no_date != 0 ? no_date_day() : std::floor(now() / kSecondsPerDay);
    note_unused_date(given, date);
    s.run->valuation_date = date;
    s.run->base_date = date;
    s.run->state_date = date;
    RSKVARIABLE* v = s.con->system_variables != nullptr ? s.con->system_variables->date : nullptr;
    if (v != nullptr && v->run.record_address != nullptr) std::memcpy(v->run.record_address, &date, sizeof date);
}

// The role of a computed output variable.
constexpr uint32_t kRoleComputed = 204;

// Step 14: every instrument file opened for input with its information member. A file that
// cannot be opened or read ends the run: later phases expect every entry to have its file.
// The variables the run's instruments use: read or written by the actions of the run, or
// flagged for the portfolio's references. The analyses' factor lists test this mark.
void mark_used_variables(RSKCON* con) {
    auto mark = [](RSKVARIABLE* v) {
        constexpr uint32_t kUse = RSKDEP_REF | RSKDEP_DEF | RSKDEP_USED_PRICE | RSKDEP_PRICE_ARG;
        const RSKVARDEPS& d = v->dependencies;
        v->run_used = (d.flags & kUse) != 0 || d.readers_first != nullptr || d.writers_first != nullptr ? 1 : 0;
        // An instrument variable the run uses is a column of the instrument rows (INSTVALS);
        // the mark is the run's own, so a variable the previous run used and this one does not
        // is no column now. Computed outputs are marked where their cells are made.
        if (v->kind == RSKVKIND_INSTRUMENT && v->role != kRoleComputed)
            v->use_mask = static_cast<uint16_t>(v->run_used ? v->use_mask | 1u : v->use_mask & ~1u);
    };
    for (RSKVARIABLE* v = con->variables_head; v != nullptr; v = v->next) mark(v);
    if (con->runtime_tables != nullptr)
        for (RSKVARLINK* link = con->runtime_tables->factor_list.head; link != nullptr; link = link->next)
            if (link->variable != nullptr) mark(link->variable);
}

// The result columns InstID, InstType and InstSource are as wide as the longest value of every
// instrument file the run reads: the file's information member keeps those lengths.
void widen_instrument_columns(RSKRUNRESULTS& results, const RSKTFILE* definition) {
    if (definition == nullptr) return;
    results.longest_inst_id = std::max<int32_t>(results.longest_inst_id, definition->longest_id);
    results.longest_inst_type = std::max<int32_t>(results.longest_inst_type, definition->longest_type);
    results.longest_inst_source = std::max<int32_t>(results.longest_inst_source, definition->longest_source);
}

int open_instrument_files(RunState& s, bool& any_open) {
    any_open = false;
    for (int32_t i = 0; i < s.parms->entry_count; ++i) {
        RSKPORTENTRY& entry = s.parms->entries[i];
        if (entry.description == nullptr) continue;
        std::memset(static_cast<void*>(&entry.file), 0, sizeof entry.file);
        if (rsktrao(s.con, &entry.file, entry.description, 'I') != 0) {
            name_project_message(2705, entry.name, s.project);
            return 1;
        }
        any_open = true;
        audit(s.con, 3916, s.project);
        if (rsktrir(s.con, &entry.file, RSKTRIR_FLAGGED_LISTS) != 0) {
            name_project_message(2706, entry.name, s.project);
            return 1;
        }
        entry.positions = entry.file.written;
        widen_instrument_columns(s.run->result_sets, entry.file.definition);
        // The cell report counts the run's instruments and names the first file.
        s.run->instrument_count += static_cast<int32_t>(entry.positions);
        if (s.run->instrument_data_name.name.length == 0)
            rskname(s.con, &s.run->instrument_data_name, text_of(entry.name), length_of(entry.name));
    }
    return 0;
}

void close_instrument_files(RunState& s) {
    for (int32_t i = 0; i < s.parms->entry_count; ++i)
        if (s.parms->entries[i].file.open != 0) rsktrac(s.con, &s.parms->entries[i].file);
    s.run->transaction_file = nullptr;
}

// Step 22: the project's instrument filters set on every open file.
int set_filters(RunState& s) {
    const RSKNAMECELL* head = s.project->filters.head;
    if (head == nullptr) return 0;
    int count = 0;
    for (const RSKNAMECELL* c = head; c != nullptr; c = c->next) ++count;
    RSKNAMEREC* names = static_cast<RSKNAMEREC*>(run_alloc(s.con, sizeof(RSKNAMEREC) * static_cast<size_t>(count),
                                                           "instrument filter names", RSKMEM_INSTRUMENTS));
    if (names == nullptr) return 1;
    int k = 0;
    for (const RSKNAMECELL* c = head; c != nullptr; c = c->next) names[k++] = c->name.name;
    for (int32_t i = 0; i < s.parms->entry_count; ++i) {
        RSKPORTENTRY& entry = s.parms->entries[i];
        if (entry.file.open == 0) continue;
        s.run->transaction_file = &entry.file;
        if (rsktraf(s.con, &entry.file, names, count) != 0) return 1;
    }
    return 0;
}

// Step 26 and onwards: which outputs the aggregation time label names.
const char* aggregation_label(const RSKRUNPARMS* parms) {
    if (parms->kind_counts[2] == 0) return "Building";
    if (parms->kind_counts[0] > 0 || parms->kind_counts[1] > 0) return "Building and reading";
    return "Reading";
}

void log_minutes(int number, double seconds) {
    if (seconds < 0) return;
    const long whole = static_cast<long>(seconds);
    xpmlog(598, number, whole / 60, static_cast<double>(whole % 60) + (seconds - static_cast<double>(whole)));
}

// Step 29.2: positions of the entries priced or read back.
int count_positions(RunState& s) {
    long total = 0;
    int counted = 0;
    for (int32_t i = 0; i < s.parms->entry_count; ++i) {
        RSKPORTENTRY& entry = s.parms->entries[i];
        if (entry.kind == RSKPORT_READ_AGGREGATION) continue;
        ++counted;
        total = static_cast<long>(static_cast<double>(total) + entry.positions);
        if (!(entry.positions > 0) && s.parms->entry_count > 1) xpmlog(598, 1274, length_of(entry.name), text_of(entry.name));
    }
    if (total > 0) return 0;
    if (counted <= 1 && s.parms->entry_count >= 1) {
        name_project_message(1266, s.parms->entries[0].name, s.project);
        if (s.rc < 1) s.rc = 1;
    } else {
        fail(s, 1275);
    }
    return 1;
}

// Whether an entry reads back the prices of several portfolio parts.
bool reads_portfolio_parts(const RSKRUNPARMS* parms) {
    for (int32_t i = 0; i < parms->entry_count; ++i)
        if (parms->entries[i].kind == RSKPORT_READ_PRICES && parms->entries[i].portfolio_parts > 1) return true;
    return false;
}

// Step 29.5: the price data sets of the run.
int define_price_sets(RunState& s) {
    RSKOUTOBJ* prices = s.run->outputs[RSKOUT_PRICES];
    // INSTVALS, ERRORS and ALLPRICE_P carry the cross-classification's class columns, each row
    // with its position's classes.
    int rc = rsk_bind_class_columns(s.con);
    if (rc == 0 && s.options->instvals != 0) rc = rskputd(s.con, nullptr, prices, RSKRES_INSTVALS);
    // Each position's base-state flows with its durations, when the run evaluates cash flows.
    if (rc == 0 && s.options->instcfs != 0 && rskrun_has_cash_flows(s.con))
        rc = rskputd(s.con, nullptr, prices, RSKRES_INSTCFS);
    // A run reading prices back prices nothing: ERRORS holds the rows of the runs that priced
    // the positions (price_entries), which an ERRORS of its own, empty, would take away.
    if (rc == 0 && s.options->outerror != 0 && s.parms->kind_counts[RSKPORT_READ_PRICES] == 0)
        rc = rskputd(s.con, nullptr, prices, RSKRES_ERRORS);
    // A run combining portfolio parts merges their VALUES members (price_entries): it prices
    // nothing itself, so a VALUES of its own would stay empty and take the merged one away.
    if (rc == 0 && s.options->values != 0 && !reads_portfolio_parts(s.parms))
        rc = rskputd(s.con, nullptr, prices, RSKRES_VALUES);
    if (rc == 0 && s.parms->mode == RSKRUN_MODE_PRICING) s.options->allprice = 1;
    // The cash flows of every price (CASHFLOW, and the ALLCASHFLOW view beside ALLPRICE) need
    // all prices written.
    const bool cash_flow_sets = s.options->allcashflow != 0 && rskrun_has_cash_flows(s.con);
    if (cash_flow_sets) s.options->allprice = 1;
    if (rc == 0 && s.options->allprice != 0 && s.parms->kind_counts[0] > 0) {
        for (int kind : {RSKRES_ALLPRICE_A, RSKRES_ALLPRICE_S})
            if (rc == 0) rc = rskputd(s.con, nullptr, prices, kind);
        if (rc == 0) rc = create_values_a_s(s.con);
        for (int kind : {RSKRES_ALLPRICE_P, RSKRES_ALLPRICE_V, RSKRES_ALLPRICE})
            if (rc == 0) rc = rskputd(s.con, nullptr, prices, kind);
        if (cash_flow_sets)
            for (int kind : {RSKRES_ALLCASHFLOW, RSKRES_CASHFLOW})
                if (rc == 0) rc = rskputd(s.con, nullptr, prices, kind);
    }
    return rc;
}

void set_part_name(RSKPORTENTRY& entry, const char* format, int a, int b) {
    char text[40];
    std::memset(entry.part_name, ' ', sizeof entry.part_name);
    const int n = std::snprintf(text, sizeof text, format, a, b);
    std::memcpy(entry.part_name, text, static_cast<size_t>(n < 32 ? n : 32));
}

// The parts' CASHFLOW members are merged beside their prices: ALLCASHFLOW is on and the run's
// analyses make cash flows (the parts wrote them).
bool merges_cash_flows(RunState& s) {
    return s.options->allcashflow != 0 && rskrun_has_cash_flows(s.con);
}

// The parts' price members merged (`merged` is the merge's code): the combining run's ALLPRICE
// view (and ALLCASHFLOW over the merged CASHFLOW) joins them as a whole run's. 0, or 1 when the
// merge or a view failed.
int merged_allprice(RunState& s, int merged) {
    if (merged != 0) return 1;
    RSKOUTOBJ* prices = s.run->outputs[RSKOUT_PRICES];
    if (rskputd(s.con, nullptr, prices, RSKRES_ALLPRICE) != 0) return 1;
    if (merges_cash_flows(s) && rskputd(s.con, nullptr, prices, RSKRES_ALLCASHFLOW) != 0) return 1;
    return 0;
}

// A combining run merges its parts' price members under ALLPRICE, and under ALLCASHFLOW too
// when its analyses make cash flows: they are joined to the merged prices, as a whole run turns
// ALLPRICE on for them.
bool merges_prices(RunState& s) {
    return s.options->allprice != 0 || merges_cash_flows(s);
}

// Step 29.6: every entry priced (kind 0) or read back (kind 1).
int price_entries(RunState& s) {
    RSKRUNPARMS* parms = s.parms;
    int rc = 0;
    RSKPORTENTRY* first = parms->entry_count > 0 ? &parms->entries[0] : nullptr;
    if (parms->portfolio_parts > 1 && first != nullptr && first->kind == RSKPORT_READ_PRICES) {
        set_part_name(*first, "ALLPRICE_1_1_%i_%i", parms->portfolio_part, parms->portfolio_parts);
        s.run->current_entry = first;
        s.run->transaction_file = &first->file;
        return rskrun2(s.con, first);
    }
    for (int32_t i = 0; i < parms->entry_count && rc <= 0; ++i) {
        RSKPORTENTRY& entry = parms->entries[i];
        if (entry.kind == RSKPORT_READ_AGGREGATION) continue;
        s.run->current_entry = &entry;
        s.run->transaction_file = &entry.file;
        int r = 0;
        if (entry.kind == RSKPORT_PRICE) {
            r = rskrun2(s.con, &entry);
        } else if (entry.analysis_parts <= 1 && entry.portfolio_parts <= 1) {
            set_part_name(entry, "ALLPRICE", 0, 0);
            if (s.options->outerror != 0) r = merge_errors_from_parts(s.con, entry.file_ref, 1, 1);
            if (r == 0) r = rskrun2(s.con, &entry);
        } else if (entry.portfolio_parts > 1) {
            if (merges_prices(s)) r = merged_allprice(s, merge_allprice_from_portparts(s.con, &entry));
            if (r == 0 && s.options->values != 0) r = merge_values_from_portparts(s.con, &entry);
            if (r == 0 && s.options->outerror != 0) r = merge_errors_from_parts(s.con, entry.file_ref, 1, entry.portfolio_parts);
            const double valued_before = s.run->positions_valued;
            double read = 0;
            for (int32_t part = 1; part <= entry.portfolio_parts && r <= 0; ++part) {
                entry.current_part = part;
                set_part_name(entry, "ALLPRICE_1_1_%i_%i", part, entry.portfolio_parts);
                const int one = rskrun2(s.con, &entry);
                read += static_cast<double>(s.run->loop.positions_counted);
                if (one != 0) r = one;
            }
            // The book is judged over all its parts, as the whole run judges it: a part without a
            // valued position is one share of it.
            if (r == 0 && !(s.run->positions_valued > valued_before)) r = rsk_no_position_valued(s.con, &entry, read);
        } else {
            if (merges_prices(s)) r = merged_allprice(s, merge_allprice_from_analparts(s.con, &entry));
            if (r == 0 && s.options->outerror != 0)
                r = merge_errors_from_parts(s.con, entry.file_ref, entry.analysis_parts, 1);
            if (r == 0) {
                set_part_name(entry, "ALLPRICE_%%i_%%i_1_1", 0, 0);
                r = rskrun2(s.con, &entry);
            }
        }
        if (r > rc || (r < 0 && rc == 0)) rc = r;
    }
    return rc;
}

// Step 37: the reports the project names, run over the main output (RESLIB1, REPCURR). True when
// every report that ran succeeded.
bool run_reports(RunState& s, RSKOUTOBJ* output) {
    RSKCON* con = s.con;
    auto macros = catalog_routine<CatalogSlot::rssrepi>();
    char libref[9] = {};
    std::memcpy(libref, output->libref, 8);
    char currency[4] = {s.run->currency[0], s.run->currency[1], s.run->currency[2], 0};
    if (macros != nullptr) macros(con, libref, currency);
    bool succeeded = true;
    for (const RSKNAMECELL* cell = s.project->reports.head; cell != nullptr; cell = cell->next) {
        RSKCATOBJ* object = rskrep(con, &cell->name.name);
        if (object == nullptr) {
            // A web report runs for the run's environment, project and output: it stores its
            // bookmark and mails the link to its addressees.
            RSKCATOBJ* web = rskweb(con, &cell->name.name);
            auto* report = web != nullptr ? static_cast<RSKWEBREP*>(rssofiq(con, web, 4)) : nullptr;
            if (report == nullptr) continue;
            const RSKENV* environment = con->current_environment;
            RSKWEBRUN run{environment != nullptr ? environment->name.name : RSKNAMEREC{}, s.project->name.name,
                          output->name.name};
            if (rskwebr(con, report, &run) != 0) {
                name_project_message(2730, cell->name, s.project);
                succeeded = false;
            }
            continue;
        }
        auto* report = static_cast<RSKREPORT*>(rssofiq(con, object, 4));
        if (report != nullptr && rskrepr(con, report) != 0) {
            name_project_message(2730, cell->name, s.project);
            succeeded = false;
        }
    }
    return succeeded;
}

// A closing step's code joins the run's: a failure replaces success or a smaller failure, and
// never turns a failed run's negative code (-1: no position was valued) back into success.
void join_closing_code(RunState& s, int code) {
    if (code != 0 && (s.rc == 0 || code > s.rc)) s.rc = code;
}

// The names of the run's analyses that failed (or did not), as "a, b", cut at the buffer's end.
int analysis_names(const RSKRUNBLOCK* run, bool failed, char* out, int capacity) {
    int used = 0;
    for (const RSKANLPROC* r = run->analyses_head; r != nullptr; r = r->next) {
        if ((r->failed != 0) != failed || r->analysis == nullptr) continue;
        const int length = length_of(r->analysis->name);
        if (used + length + 2 > capacity) break;
        if (used > 0) {
            out[used++] = ',';
            out[used++] = ' ';
        }
        std::memcpy(out + used, text_of(r->analysis->name), static_cast<size_t>(length));
        used += length;
    }
    return used;
}

// Keeps where a run's results lie ("project p1 were written to library RES at path"), for the
// step's last lines should its environment save be refused.
void note_results_written(RSKCON* con, const RSKPROJECT* project, const RSKOUTOBJ* output) {
    int libref_length = 8;
    while (libref_length > 0 && (output->libref[libref_length - 1] == ' ' || output->libref[libref_length - 1] == '\0'))
        --libref_length;
    const OutPath shown = rskout_shown(con, output->path, output->path_length);
    char text[kRskPathCapacity + 128];
    std::snprintf(text, sizeof text, "project %.*s were written to library %.*s at %.*s", length_of(project->name),
                  text_of(project->name), libref_length, output->libref, shown.length, shown.text);
    rsk_note_results_written(con, text);
}

// The last line of a failed run: when some of its analyses failed and the others' results were
// written, it names both, so that a reader of the log knows which results to trust.
void closing_failure(RunState& s, bool writing_failed) {
    RSKCON* con = s.con;
    char written[512], failed[512];
    const int written_length = s.run != nullptr && !writing_failed ? analysis_names(s.run, false, written, sizeof written) : 0;
    const int failed_length = s.run != nullptr && !writing_failed ? analysis_names(s.run, true, failed, sizeof failed) : 0;
    if (s.missing_results != 0 && written_length > 0 && failed_length > 0) {
        xpmlog(598, 1271, length_of(s.project->name), text_of(s.project->name), written_length, written,
               failed_length, failed);
        return;
    }
    project_message(1262, s.project);
    if (con->echo != 0) xpmout(598, 1262, length_of(s.project->name), text_of(s.project->name));
}


// Step 33 onwards: the closing steps every run goes through.
void close_run(RunState& s, const int32_t* reports) {
    RSKCON* con = s.con;
    RSKRUNBLOCK* run = s.run;
    if (s.forced_option != nullptr) *s.forced_option = s.forced_old;
    close_instrument_files(s);
    // A run that ended before an analysis made its states leaves no market data open.
    rsasim_close_readers(con);
    // The counterparty run's data sets, counterparties and buffers live one run.
    const int counterparties_closed = close_cpty_run(con);
    join_closing_code(s, counterparties_closed);
    const int mitigation_closed = close_mit_run(con);
    join_closing_code(s, mitigation_closed);
    rsk_net_free(con);
    const int order[RSKOUT_SLOTS] = {RSKOUT_MAIN, RSKOUT_STATES, RSKOUT_PRICES, RSKOUT_AGGREGATION};
    RSKOUTOBJ* closed[RSKOUT_SLOTS] = {};
    int n_closed = 0;
    int writing_failed = 0;
    for (int slot : order) {
        RSKOUTOBJ* object = run->outputs[slot];
        bool seen = object == nullptr;
        for (int k = 0; k < n_closed && !seen; ++k) seen = closed[k] == object;
        if (seen) continue;
        closed[n_closed++] = object;
        const int closed_code = rskoutc(con, object);
        if (closed_code != 0) writing_failed = 1;
        join_closing_code(s, closed_code);
    }
    if (RSKRUN_HAS(rskratc)) rskratc(con);
    // One run's results, whole or none: a run that came to its end with every result written
    // (an analysis that failed leaves out only its own) puts its staged set into place as one
    // step; a run that stopped before, or could not write every member (a full disk), takes its
    // set back and leaves the earlier results as they were.
    // A part of a divided run records how it ended and what it wrote, for the run combining the
    // parts: a part whose results are missing is named there, and only its own members are read.
    const RSKRUNPARMS* parms = s.parms;
    if (s.rc == 0 && parms != nullptr && (parms->analysis_parts > 1 || parms->portfolio_parts > 1)) {
        const int32_t parts[4] = {parms->analysis_part, parms->analysis_parts, parms->portfolio_part,
                                  parms->portfolio_parts};
        const bool failed = s.missing_results != 0 || con->no_memory_reported != 0;
        if (rskout_part_record(con, run->outputs[RSKOUT_MAIN], parts, failed) != 0) {
            writing_failed = 1;
            join_closing_code(s, 1);
        }
    }
    const bool keep = s.rc == 0;
    bool staged = false, kept = false, in_part = false;
    const bool had_results = rskout_had_results(run->outputs[RSKOUT_MAIN]);
    for (int k = 0; k < n_closed; ++k) {
        if (closed[k]->results == nullptr) continue;
        staged = true;
        const int switched = keep ? rskout_keep(con, closed[k], text_of(s.project->name), length_of(s.project->name))
                                  : rskout_take_back(con, closed[k]);
        if (keep && switched == 0) kept = true;
        if (keep && switched != 0) {
            if (switched == 2) in_part = true;
            writing_failed = 1;
            join_closing_code(s, 1);
        }
    }

    if (s.missing_results != 0 && s.rc == 0) s.rc = 1;
    // Out of memory was reported (598/2797): even where the run could go on without the block
    // (the instrument cache), the run did not run as asked and does not end as a success.
    if (con->no_memory_reported != 0 && s.rc == 0) s.rc = 1;
    if (con->no_timer == 0) {
        log_minutes(2828, s.pricing_done > 0 && s.pricing_start > 0 ? s.pricing_done - s.pricing_start : -1);
        log_minutes(2815, now() - s.started);
    }
    if (s.options != nullptr && s.options->runsummary != 0 && s.rc == 0) {
        const double times[7] = {
            s.states_done > 0 ? s.states_done - s.pre_state : 0,
            s.pricing_done > 0 ? s.pricing_done - s.pricing_start : 0,
            s.aggregation_done > 0 ? s.aggregation_done - s.pricing_done : 0,
            s.pre_state > 0 ? s.pre_state - s.started : 0,
            0,
            0,
            now() - s.started,
        };
        run->phase_times[0] = times[0];
        print_summary(con, times);
    }
    if (s.rc == 0) {
        xpmlog(598, 1259, length_of(s.project->name), text_of(s.project->name), static_cast<long>(run->positions_valued));
        audit(con, 3919, s.project);
    } else {
        closing_failure(s, writing_failed != 0);
        audit(con, 3912, s.project);
    }
    RSKOUTOBJ* main_output = run->outputs[RSKOUT_MAIN];
    // The run's last word on its results: where they are kept, or that they were not (a switch
    // cut short has said where it stopped, 598/4778).
    if (main_output != nullptr && staged && !in_part) {
        const OutPath shown = rskout_shown(con, main_output->path, main_output->path_length);
        // A failed run that kept what it wrote says both, so that its failure and its kept results
        // do not read as two contradicting lines.
        const int said = kept ? (s.rc != 0 ? 4798 : 4772) : had_results ? 4773 : 4791;
        xpmlog(598, said, length_of(s.project->name), text_of(s.project->name),
               length_of(main_output->name), text_of(main_output->name), shown.length, shown.text);
    }
    // Results on disk (a run that failed other than in writing keeps the complete results of the
    // rest) are named again at the step's end should its environment save be refused.
    if (main_output != nullptr && main_output->stored && main_output->path_length > 0 && kept)
        note_results_written(con, s.project, main_output);
    // Step 37: the cubes before or after the reports. A run asked for cubes whose cube step
    // failed did not do what it was asked: it ends with a non-zero code.
    const int cube_moment = s.options != nullptr && s.rc == 0 && main_output != nullptr ? s.options->cube : 0;
    bool cubes_failed = false;
    if (cube_moment == 1 && create_cubes(con) != 0) {
        project_message(2729, s.project);
        cubes_failed = true;
    }
    // A report that failed did not do what the run was asked either: the results stay, the run's
    // code says it.
    if (reports != nullptr && main_output != nullptr && !run_reports(s, main_output) && s.rc == 0) s.rc = 1;
    if (cube_moment == 2 && create_cubes(con) != 0) {
        project_message(2729, s.project);
        cubes_failed = true;
    }
    if (cubes_failed && s.rc == 0) s.rc = 1;
    // Step 38: a complete run keeps its output object in the catalog.
    if (s.parms->mode == RSKRUN_MODE_COMPLETE && main_output != nullptr && run->output_entries[RSKOUT_MAIN] != nullptr) {
        // The record of a run's results defines nothing: it is merged into the environment under
        // the catalog's lock, beside whatever another writer saved since this step opened it.
        auto save = catalog_routine<CatalogSlot::rssofis>();
        qor_catalog_merge_begin();
        const int saved = save != nullptr ? save(con, run->output_entries[RSKOUT_MAIN], 0) : 1;
        qor_catalog_merge_end();
        if (saved != 0) {
            xpmlog(598, 2719, length_of(main_output->name), text_of(main_output->name), length_of(s.project->name),
                   text_of(s.project->name));
            if (s.rc == 0) s.rc = 1;
        }
    }
    rskmemf(con);
    // Step 39: a complete run's result databases are registered when the step asked for it.
    if (s.rc == 0 && main_output != nullptr && con->registration) {
        auto register_databases = catalog_routine<CatalogSlot::rssrmbs>();
        if (register_databases != nullptr) register_databases(con, main_output);
    }
    if (s.own_entry) {
        s.parms->entries = nullptr;
        s.parms->entry_count = 0;
        count_kinds(s.parms);
    }
    run->project = nullptr;
    run->parms = nullptr;
    run->current_entry = nullptr;
    run->instrument_files = nullptr;
    run->instrument_file_count = 0;
}

// A run whose step ends while it runs closes its instrument files, market data readers and
// counterparty data sets and gives the forced output option back; what it wrote is not finished.
void abandon_run(RunState& s) {
    RSKCON* con = s.con;
    if (s.forced_option != nullptr) *s.forced_option = s.forced_old;
    // Nothing of it is kept: the output keeps the earlier results.
    for (RSKOUTOBJ* object : s.run->outputs)
        if (object != nullptr) rskout_take_back(con, object);
    close_instrument_files(s);
    rsasim_close_readers(con);
    close_cpty_run(con);
    close_mit_run(con);
    rsk_net_free(con);
    if (RSKRUN_HAS(rskratc)) rskratc(con);
}

// ---- the run's steps ----
// Each step returns true when the run goes on to the next one. A step that ends the run has set
// the run's code (s.rc), or leaves it as it is where the run mode ends the run after that step.

// Ends the run from a step with message 598/number and a code of at least `code`.
bool stop(RunState& s, int number, int code = 1) {
    fail(s, number, code);
    return false;
}

// Ends the run from a step with the code `rc`.
bool stop_with(RunState& s, int rc) {
    s.rc = rc;
    return false;
}

// The run's name (the project's unless one is given) and the project's, and the run's own
// instrument files, which the project check looks for when the run names any.
bool name_run(RunState& s, const RSKNAMEREC* run_name) {
    RSKCON* con = s.con;
    RSKRUNBLOCK* run = s.run;
    RSKRUNPARMS* parms = s.parms;
    RSKPROJECT* project = s.project;
    if (run_name != nullptr && length_of(run_name) > 0) {
        rskname(con, &run->run_name, run_name->text, run_name->length);
    } else {
        rskname(con, &run->run_name, text_of(project->name), length_of(project->name));
    }
    rskname(con, &run->project_name, text_of(project->name), length_of(project->name));
    run->project = project;
    if (parms->entry_count > 0) {
        run->instrument_files = static_cast<RSKRUNBLOCK::RunFile*>(run_alloc(
            con, sizeof(RSKRUNBLOCK::RunFile) * static_cast<size_t>(parms->entry_count), "instrument file entries",
            RSKMEM_INSTRUMENTS));
        if (run->instrument_files == nullptr) return stop_with(s, 1);
        for (int32_t i = 0; i < parms->entry_count; ++i) {
            const RSKPORTENTRY& entry = parms->entries[i];
            if (entry.kind == RSKPORT_READ_AGGREGATION || length_of(entry.name) == 0 || text_of(entry.name)[0] == ' ')
                continue;
            RSKRUNBLOCK::RunFile& file = run->instrument_files[run->instrument_file_count++];
            rskname(con, &file.name, text_of(entry.name), length_of(entry.name));
        }
    }
    return true;
}

// The project check (2701); the run's analysis and portfolio parts for the aggregation; a run
// that reads earlier aggregations back cannot do so under a cross-classification of several
// classes (2700, "Project ... reads aggregations back over a cross-classification of several hierarchies").
bool check_project(RunState& s) {
    RSKRUNBLOCK* run = s.run;
    RSKRUNPARMS* parms = s.parms;
    if (rskprj0(s.con, s.project) != 0) return stop(s, 2701);
    run->aggregation.analysis_part = parms->analysis_part;
    run->aggregation.analysis_parts = parms->analysis_parts;
    run->aggregation.portfolio_part = parms->portfolio_part;
    run->aggregation.portfolio_parts = parms->portfolio_parts;
    if (run->cross_class != nullptr && parms->kind_counts[2] > 0) {
        auto* cross = static_cast<RSKCROSSCLASS*>(run->cross_class->object);
        if (cross != nullptr && cross->count > 1) return stop(s, 2700);
    }
    return true;
}

// Step 7: where the output goes: the names given to the run, else the project's, unless an
// output library names the location.
bool locate_output(RunState& s, const RSKNAMEREC* output_name, const RSKNAMEREC* output_path,
                   const char* output_library) {
    RSKPROJECT* project = s.project;
    s.out_name = output_name != nullptr && length_of(output_name) > 0 ? output_name : &project->output.name;
    s.out_path = output_path != nullptr && length_of(output_path) > 0 ? output_path : &project->output_path.name;
    return output_location(s, s.out_name, s.out_path, s.libref, s.lib_name, s.lib_path, s.lib_path_buffer,
                    sizeof s.lib_path_buffer, output_library);
}

// Step 8: the run's options: those given, else the project's with the environment's own settings;
// the output option the run mode forces on; a run without reuse says so (1283: identical consecutive
// instruments are priced again).
void choose_options(RunState& s, RSKOPTREC* option_block) {
    RSKRUNBLOCK* run = s.run;
    RSKPROJECT* project = s.project;
    option_block = rskrun_option_block(s.con, project, option_block);
    s.run_options = *option_block;
    s.options = &s.run_options;
    run->run_options = s.options;
    force_mode_option(s);
    run->no_reuse = s.options->optimize == 0 ? 1 : 0;
    if (run->no_reuse != 0) project_message(1283, project);
    rskrun_reprice_switch(run);
}

// The run's pricing threads under its own MAXTHREADS, its instrument files, currency and
// valuation date, the cash-flow settings (2704) and the run's storage (2708).
bool set_up_run(RunState& s, const char* currency_code, double date) {
    RSKCON* con = s.con;
    // The thread blocks follow the run's option block before anything is sized by them.
    if (rskmem_limit_threads(con, s.options->maxthreads) != 0) return stop(s, 2708);
    if (instrument_files(s) != 0) return stop_with(s, 1);
    if (currency(s, currency_code) != 0) return stop_with(s, 1);
    valuation_date(s, date);
    if (get_cf_setting(con, s.project) != 0) return stop(s, 2704);
    if (rskmem1(con) != 0 || rskmem_value_storage(con, 0) != 0) return stop(s, 2708);
    return true;
}

// Opens the instrument files and checks their instrument types (2737); a run without open files
// that reads earlier aggregations marks the inputs of the parts.
bool open_files(RunState& s) {
    RSKCON* con = s.con;
    if (open_instrument_files(s, s.any_open) != 0) return stop_with(s, 1);
    if (s.any_open && rsktrix(con) != 0) return stop(s, 2737);
    if (!s.any_open && s.parms->kind_counts[RSKPORT_READ_AGGREGATION] > 0) {
        flag_part_inputs(con);
        // Only a combine asked for the factor importance makes market states of its own.
        if (s.options->simrfim != 0 && flag_part_book(con, s.parms, &s.project->name.name) != 0) return stop_with(s, 1);
    }
    return true;
}

// Step 16: resolves the methods of the run (2710, 2713) and marks what the pricing reads: type
// references (2737), curves and FX spots read by name, the pricing arguments and outputs.
bool resolve_methods(RunState& s) {
    RSKCON* con = s.con;
    RSKPROJECT* project = s.project;
    // The counterparty methods of an active container are resolved first (2713 on failure).
    if (con->cpty_container != nullptr && con->cpty_container_state == RSKCON_CONTAINER_LOADED &&
        rskrsvcpty(con) != 0)
        return stop(s, 2713);
    if (rskrsv3(con) != 0) return stop(s, 2710);
    if (flag_type_references(con) != 0) return stop(s, 2737);
    flag_curves_read_by_name(con);
    flag_fx_spots_read_by_name(con);
    // A scenario's shift of a factor the pricing reads must reach every state it prices.
    rskex_flag_pricing_arguments(con);
    if (rskex_flag_pricing_outputs(con) != 0) return stop(s, 2710);
    if (prepare_mit_run(con) != 0) return stop(s, 2713);
    if (rskrsv7(con, &project->post_valuation) != 0) return stop(s, 2713);
    if (rskrsv8(con, &project->post_pricing) != 0) return stop(s, 2713);
    if (s.run->fx_spot != 0) flag_fx_spot(con);
    return true;
}

// Steps 18 and 19: the market data the run reads (the list given, else the project's); a failure
// is reported (2709, a warning: the market data could not be listed or opened) and the run goes on.
// References keyed by counterparty variables are read by the run.
// A run that prices positions from current market data whose data set is not there (a WORK member
// of an earlier program, in a rerun from the saved environment) would leave every position without
// a value, each said apart: it stops here with one message that says what a rerun needs.
bool read_market_data(RunState& s, RSKNAMELIST* market_data) {
    RSKCON* con = s.con;
    RSKRUNBLOCK* run = s.run;
    run->market_data_list = market_data != nullptr ? market_data->head : s.project->input_data.head;
    run->missing_current_data = nullptr;
    if (rskmdsl(con, run->market_data_list) != 0) {
        const RSKINPUTDS* missing = run->missing_current_data;
        if (missing != nullptr && s.parms != nullptr && s.parms->kind_counts[0] > 0) {
            xpslog("%1zThe current market data %*s of project %*s read the data set %*s, which is not there: no "
                   "position is priced. An environment keeps definitions, not data: make the data set again "
                   "before the run (a WORK member ends with the program that made it), or define the market "
                   "data on a library of its own.",
                   static_cast<int>(missing->name.name.length), missing->name.buffer,
                   static_cast<int>(s.project->name.name.length), s.project->name.name.text,
                   static_cast<int>(missing->dataset.name.length), missing->dataset.buffer);
            return stop_with(s, 1);
        }
        project_message(2709, s.project);
        run->market_data_failed = 1;
    }
    resolve_cpty_ref_vars(con);
    return true;
}

// Step 20: resolves the pricing sets (2707), the data (2711) and the parameter matrices (2703);
// the variables the run uses, its analyses (2722), its storage (2708) and the rates it reads.
bool resolve_pricing(RunState& s) {
    RSKCON* con = s.con;
    RSKRUNBLOCK* run = s.run;
    RSKPROJECT* project = s.project;
    if (rskrsv2(con, &project->pricing_sets, 1) != 0) return stop(s, 2707);
    if (rskrsvd(con, 0) != 0) return stop(s, 2711);
    if (rskpmx1(con, 1) != 0) return stop(s, 2703);
    mark_used_variables(con);
    if (rskruna(con, project) != 0) return stop(s, 2722);
    if (rskmem2(con) != 0) return stop(s, 2708);
    if (run->market_data_failed == 0 && RSKRUN_HAS(rskrato) && rskrato(con, run->valuation_date) > 1)
        project_message(2709, project);
    return true;
}

// Step 22: resolves the project's methods (2713) and sets the filters of the open instrument
// files (2712).
bool resolve_project_methods(RunState& s) {
    if (rskrsv6(s.con, &s.project->project_methods) != 0) return stop(s, 2713);
    if (s.any_open && set_filters(s) != 0) return stop(s, 2712);
    return true;
}

// Step 23: the external C functions of the function libraries (read by the step's first compile,
// or now): their modules loaded and their C unit built before the run's program is compiled. A
// failure ends the run.
bool load_external_functions(RunState& s) {
    if (rsk_external_functions(s.con, nullptr) != 0) return stop_with(s, 1);
    return true;
}

// Step 24: creates the run's output object, which holds the states, prices and aggregation too.
bool create_output(RunState& s) {
    RSKCON* con = s.con;
    RSKRUNBLOCK* run = s.run;
    const int created = create_outobj(con, s.project, s.out_name, s.out_path, s.libref, RSKOUT_MAIN + 1);
    if (created != 0) return stop_with(s, created);
    rskrun_name_parts_library(s.run, s.parms);
    link_run_results(con);
    run->outputs[RSKOUT_STATES] = run->outputs[RSKOUT_PRICES] = run->outputs[RSKOUT_AGGREGATION] =
        run->outputs[RSKOUT_MAIN];
    run->output_entries[RSKOUT_STATES] = run->output_entries[RSKOUT_PRICES] =
        run->output_entries[RSKOUT_AGGREGATION] = run->output_entries[RSKOUT_MAIN];
    return true;
}

// Step 25: builds the run's analyses (2722) and generates and compiles its program (2713, 2714,
// 2716, 2717); marks the variables used outside the pricing.
bool compile_run(RunState& s) {
    RSKCON* con = s.con;
    const int built = rskrun0(con, s.project);
    if (built != 0) return stop(s, 2722, built);
    if (rskgen0(con) != 0) return stop(s, 2713);
    if (rskgen2(con) != 0) return stop(s, 2714);
    if (rskgcmp(con) != 0) return stop(s, 2716);
    if (rskrsvb(con) != 0) return stop(s, 2717);
    for (RSKVARIABLE* v = con->variables_head; v != nullptr; v = v->next)
        v->outside_pricing = v->analysis_use == 0 && (v->dependencies.flags & RSKDEP_REF) == 0 ? 1 : 0;
    return true;
}

// Without a cross-classification the run's results cell is the one cell that earlier parts'
// members are checked against and merged into.
void use_results_cell_without_classes(RSKRUNBLOCK* run) {
    if (run->aggregation.control == nullptr && run->aggregation.result_record == nullptr) {
        run->aggregation.result_record = run->results_cell;
        run->aggregation.result_size = run->results_cell_size;
    }
}

// Step 26: reads the stored states of a run that reads them back (100 when it cannot), makes the
// view that merges the states of several parts, and the cells the aggregation merges into.
bool prepare_states(RunState& s) {
    RSKCON* con = s.con;
    RSKRUNBLOCK* run = s.run;
    RSKRUNPARMS* parms = s.parms;
    if (parms->regenerate == 0 && parms->read_states != 0) {
        if (!RSKRUN_HAS(rskresr) || rskresr(con, 0) != 0) return stop_with(s, 100);
    }
    // The states of the parts a run combines are merged (several analysis parts) or copied
    // (portfolio parts) when the run keeps states (ALLSTATES).
    if (rsk_states_from_parts(parms) && run->run_options != nullptr && run->run_options->allstates != 0) {
        const int merged = create_states_v(con);
        if (merged == 2)
            xpslog("%2zSTATES is not written by the run of project %*s: its portfolio parts kept no states "
                   "(ALLSTATES).", length_of(s.project->name), text_of(s.project->name));
        else if (merged != 0) return stop_with(s, 1);
        else if (rskputd(con, nullptr, run->outputs[RSKOUT_STATES], RSKRES_STATES) != 0) return stop_with(s, 1);
    }
    // The portfolio parts wrote the base-case rates and the market and simulated states the run
    // asks for, as the whole run would have: they are copied, or named when the parts kept none.
    int not_kept = 0;
    if (copy_part_market_states(con, &not_kept) != 0) return stop_with(s, 1);
    if (not_kept & kPartsKeptNoRates)
        xpslog("%2zMKTRATES is not written by the run of project %*s: its portfolio parts kept no base-case rates "
               "(MKTRATES).", length_of(s.project->name), text_of(s.project->name));
    if (not_kept & kPartsKeptNoMarketStates)
        xpslog("%2zMKTSTATE is not written by the run of project %*s: its portfolio parts kept no market states "
               "(STATES).", length_of(s.project->name), text_of(s.project->name));
    if (not_kept & kPartsKeptNoSimulatedStates)
        xpslog("%2zSIMSTATE is not written by the run of project %*s: its portfolio parts kept no simulated states "
               "(SIMSTATES).", length_of(s.project->name), text_of(s.project->name));
    // A run that merges earlier aggregations needs the cells to merge them into.
    if (s.any_open || parms->kind_counts[RSKPORT_READ_AGGREGATION] > 0) {
        const int grouped = rskrung(con, s.project);
        if (parms->generate_states != 0) {
            if (grouped != 0) return stop(s, 2724);
            // A run without a cross-classification builds no aggregation: there are no cells to
            // count, and "up to 0 cells" would read as a failure.
            if (run->aggregation.cross != nullptr) xpmlog(598, 4140, static_cast<long>(run->aggregation.cell_bound));
        }
        // Parts of another cross-classification or of several runs are refused before anything
        // is priced, merged or written.
        if (parms->kind_counts[RSKPORT_READ_AGGREGATION] > 0) {
            use_results_cell_without_classes(run);
            if (rskgrpk(con) != 0 || rsk_net_check_part_sets(con) != 0) return stop_with(s, 1);
        }
    }
    // Price parts valued at another date, or whose positions lack this run's class columns when
    // their prices are merged, are refused before anything is priced or written.
    if (parms->kind_counts[RSKPORT_READ_PRICES] > 0)
        for (int32_t i = 0; i < parms->entry_count; ++i)
            if (rskgds_check_price_parts(con, &parms->entries[i], merges_prices(s) ? 1 : 0) != 0)
                return stop_with(s, 1);
    // A part whose run failed was named: the combined results miss what failed, and the run ends
    // with code 1, as the whole run of the book does.
    if (run->aggregation.parts_failed != 0) s.missing_results = 1;
    s.pre_state = now();
    return true;
}

// Step 27: generates or reads the run's states, with the cash-flow analysis around them (2820,
// 2821, 2824, 2825: the market or project methods that start or end them failed) and the time it took.
// States that failed leave results missing (2725, "The market states of project ... are incomplete");
// an error ends the run.
bool make_states(RunState& s) {
    RSKCON* con = s.con;
    RSKRUNPARMS* parms = s.parms;
    RSKPROJECT* project = s.project;
    if (RSKRUN_HAS(rskrati) && rskrati(con) != 0) return stop_with(s, 1);
    if (parms->read_states != 0 && rskgdso_ms(con) != 0) return stop_with(s, 1);
    // Stored states stay open while they are read: a run that stops before it has read them all
    // (a refused base date among them) closes them first.
    const auto close_states = [&] {
        if (parms->read_states != 0) (void)rskgdsc(con);
    };
    if (rskexaw(con, 0) != 0) {
        close_states();
        return stop(s, 2824);
    }
    if (rskexay(con, 0) != 0) {
        close_states();
        return stop(s, 2820);
    }
    const int states_rc = rskrun1(con, project);
    if (RSKRUN_HAS(rskress)) {
        const int compared = rskress(con);
        if (compared != 0) {
            close_states();
            return stop_with(s, compared);
        }
    }
    if (parms->read_states != 0 && rskgdsc(con) != 0) return stop_with(s, 1);
    if (rskexay(con, 4) != 0) project_message(2821, project);
    if (rskexaw(con, 2) != 0) return stop(s, 2825);
    s.states_done = now();
    if (con->no_timer == 0) {
        const char* label = parms->read_states != 0 ? "Reading" : parms->generate_states != 0 ? "Generation"
                                                                                              : "Reading utility information";
        xpmlog(598, 2816, label, s.states_done - s.pre_state);
    }
    if (states_rc != 0) {
        project_message(2725, project);
        if (states_rc > 99 || con->error != 0) return stop_with(s, states_rc > 1 ? states_rc : 1);
        s.missing_results = 1;
    }
    return true;
}

// Step 28: writes the states the run generated; a states run ends here.
bool write_states(RunState& s) {
    RSKCON* con = s.con;
    RSKRUNPARMS* parms = s.parms;
    link_run_results(con);
    if (parms->generate_states != 0 || parms->read_states == 0) {
        if (!RSKRUN_HAS(rskresw)) return stop_with(s, 1);
        const int written = rskresw(con);
        if (written != 0) return stop_with(s, written);
    }
    if (parms->mode == RSKRUN_MODE_STATES) {
        rskmemp(con, 4100, text_of(s.project->name), length_of(s.project->name));
        return false;
    }
    return true;
}

// Step 29: prices the positions of the entries that price or read prices back (1265 without
// open instrument files: "Project ... prices positions but no instrument file is open"): generates and
// compiles the pricing program (2713, 2715, 2716, 2812: its methods, generation, compilation, or the
// type actions that start pricing failed), defines the price sets, prices every entry and reports the
// states priced. A pricing that failed leaves results missing (2726, "The pricing of project ...
// failed"); an error ends the run.
bool price_positions(RunState& s) {
    RSKCON* con = s.con;
    RSKRUNBLOCK* run = s.run;
    RSKRUNPARMS* parms = s.parms;
    RSKPROJECT* project = s.project;
    if (prepare_cashflow(con) != 0) return stop_with(s, 1);
    if (parms->kind_counts[0] > 0 || parms->kind_counts[1] > 0) {
        if (!s.any_open) return stop(s, 1265);
        if (count_positions(s) != 0) return false;
        if (rskgen0(con) != 0) return stop(s, 2713);
        if (rskgen3(con) != 0) return stop(s, 2715);
        if (rskgcmp(con) != 0) return stop(s, 2716);
        if (rskexaz(con, 0) != 0) return stop(s, 2812);
        s.pricing_start = now();
        if (run->cf_leg_count > 0 && prepare_cf_legs(con) != 0) return stop_with(s, 1);
        const int defined = define_price_sets(s);
        if (defined != 0) return stop_with(s, defined);
        // The runs of a long way round report the whole run's first failures between them.
        run->pricing.failures += rskrun_long_way_failures();
        const int priced = price_entries(s);
        rskrun_long_way_keep_failures(run->pricing.failures);
        s.pricing_done = now();
        const int plen = length_of(project->name);
        // A run that reads every price back prices nothing: it has no pricing to report. A run
        // of the base case alone has no state values to deliver, which is no cause for a warning.
        if (parms->kind_counts[RSKPORT_PRICE] > 0 && run->state_count <= 0 && run->states_priced == 0)
            xpmlog(598, 2723, plen, text_of(project->name));
        else if (parms->kind_counts[RSKPORT_PRICE] > 0)
            xpmlog(598, run->values_delivered > 0 || run->state_count <= 0 ? 2738 : 2838,
                   static_cast<long>(run->states_priced), plen,
                   text_of(project->name), static_cast<long>(run->values_delivered));
        rskmemp(con, 4100, text_of(project->name), plen);
        if (priced != 0) {
            project_message(2726, project);
            if (priced == -1 || con->error != 0) return stop_with(s, priced == -1 ? -1 : (priced > 1 ? priced : 1));
            s.missing_results = 1;
        }
        // One portfolio part of several is no book: the run that combines the parts judges it.
        if (run->positions_valued < 1.0 && parms->entries[0].kind == RSKPORT_PRICE && parms->portfolio_parts <= 1) {
            name_project_message(1266, parms->entries[0].name, project);
            return stop_with(s, 1);
        }
    }
    // A run that combines aggregation parts writes the ERRORS rows of the parts that priced the
    // positions, as it writes their cells.
    if (parms->kind_counts[0] == 0 && parms->kind_counts[1] == 0 && s.options->outerror != 0 &&
        parms->mode == RSKRUN_MODE_COMPLETE)
        for (int32_t i = 0; i < parms->entry_count; ++i) {
            const RSKPORTENTRY& entry = parms->entries[i];
            if (entry.kind == RSKPORT_READ_AGGREGATION &&
                merge_errors_from_parts(con, entry.file_ref, 1, entry.portfolio_parts) != 0)
                return stop_with(s, 1);
        }
    return true;
}

// Step 30: a pricing run ends here. Merges the cells of earlier parts, writes the aggregation
// when asked (AGS), aggregates the analyses (2727, "The roll-up of project ... failed", leaves results
// missing) and sorts the cells.
bool aggregate(RunState& s) {
    RSKCON* con = s.con;
    RSKRUNBLOCK* run = s.run;
    if (s.parms->mode == RSKRUN_MODE_PRICING) return false;
    if (run->aggregation.source_count > 0) {
        // Earlier parts' cells merge through the run's own roll-up, into its results cell when
        // there is no cross-classification.
        run->aggregation.merge_update = &merge_part_cell;
        run->aggregation.merged_unvalued = 0;
        use_results_cell_without_classes(run);
        const int merged = rskgrpr(con);
        if (merged != 0) return stop_with(s, merged);
        // The parts' runs named their positions without a value; the cells merged still count
        // them, and results without them are no complete run either.
        if (run->aggregation.merged_unvalued > 0)
            rsk_say_unvalued(static_cast<long>(run->aggregation.merged_unvalued), 4786, length_of(s.project->name),
                             text_of(s.project->name), run->aggregation.merged_unvalued);
        // The parts' mitigation rows are the combined run's: no pair runs here.
        if (rsk_mit_combine_parts(con) != 0) return stop_with(s, 1);
    }
    if (s.options->ags != 0) {
        run->aggregation.run_identity = rsk_run_identity(con);
        const int written = rsk_write_member_and_list(con);
        if (written != 0) return stop_with(s, written);
    }
    if (rskrun3(con) != 0) {
        project_message(2727, s.project);
        if (con->error != 0) return stop_with(s, 1);
        s.missing_results = 1;
    }
    if (run->aggregation.control != nullptr) {
        const int sorted = rskgrp2(con, run->aggregation.control);
        if (sorted != 0) {
            xebug("rskrun: bad rc=%i from rskgrp2.", sorted);
            return stop_with(s, sorted);
        }
    }
    s.aggregation_done = now();
    if (con->no_timer == 0) xpmlog(598, 2827, aggregation_label(s.parms), s.aggregation_done - s.pricing_done);
    return true;
}

// Step 31: an aggregation run ends here. Finishes the analyses (2728) with the size of the
// aggregation's cells (4131, a note of the cell count and its size) and writes their results (2729);
// either failure, or an analysis that failed, leaves results missing; an error ends the run.
bool finish_analyses(RunState& s) {
    RSKCON* con = s.con;
    RSKRUNBLOCK* run = s.run;
    RSKPROJECT* project = s.project;
    if (s.parms->mode == RSKRUN_MODE_AGGREGATION) return false;
    const int finished = rskrun4(con);
    if (run->aggregation.control != nullptr) {
        const long cells = run->aggregation.output_cells;
        const long cell_size = run->cell_size;
        long size = (cells * cell_size + 511) / 1024;
        if (cells > 0 && cell_size > 0 && size < 1) size = 1;
        // GENERIC output shows nothing of this build's own: the cells without their size.
        if (con->generic != 0)
            xpmlog(598, 4126, cells, length_of(project->name), text_of(project->name));
        else
            xpmlog(598, 4131, cells, length_of(project->name), text_of(project->name), size, cells);
    }
    if (finished != 0) {
        project_message(2728, project);
        if (con->error != 0) return stop_with(s, 1);
        s.missing_results = 1;
    }
    if (rskrun5(con) != 0) {
        project_message(2729, project);
        if (con->error != 0) return stop_with(s, 1);
        s.missing_results = 1;
    }
    for (const RSKANLPROC* r = run->analyses_head; r != nullptr; r = r->next)
        if (r->failed) s.missing_results = 1;
    return true;
}

// Step 32: closes the cash-flow analysis of a run that priced positions (2813, 2826: the type actions
// that end pricing, or the project methods that end the run, failed).
bool close_cashflow_analysis(RunState& s) {
    RSKCON* con = s.con;
    if (s.parms->kind_counts[0] > 0) {
        if (rskexaz(con, 4) != 0) project_message(2813, s.project);
        if (rskexaw(con, 4) != 0) return stop(s, 2826);
    }
    return true;
}

// The run's steps after rskrun's own, in order, until one ends the run; the code is in s.rc.
void run_steps(RunState& s, RSKCATOBJ* project_object, double date, const char* currency_code,
               const RSKNAMEREC* output_name, const RSKNAMEREC* output_path, RSKOPTREC* option_block,
               RSKNAMELIST* market_data, const RSKNAMEREC* run_name, const char* output_library) {
    (void)project_object;
    if (!name_run(s, run_name)) return;
    if (!check_project(s)) return;
    if (!locate_output(s, output_name, output_path, output_library)) return;
    choose_options(s, option_block);
    if (!set_up_run(s, currency_code, date)) return;
    if (!open_files(s)) return;
    if (!resolve_methods(s)) return;
    if (!read_market_data(s, market_data)) return;
    if (!resolve_pricing(s)) return;
    if (!resolve_project_methods(s)) return;
    if (!load_external_functions(s)) return;
    if (!create_output(s)) return;
    if (!compile_run(s)) return;
    if (!prepare_states(s)) return;
    if (!make_states(s)) return;
    if (!write_states(s)) return;
    if (!price_positions(s)) return;
    if (!aggregate(s)) return;
    if (!finish_analyses(s)) return;
    rskrun_name_sets_not_written(s.run, s.parms, s.options, s.project);
    rskrun_name_cashflow_sets_not_written(s.run, s.parms, s.options, s.project);
    close_cashflow_analysis(s);
}

}  // namespace

RSKOPTREC* rskrun_option_block(RSKCON* con, RSKPROJECT* project, RSKOPTREC* option_block) {
    if (option_block != nullptr) return option_block;
    option_block = &project->options;
    const RSKOPTREC* env = &con->options->current;
    option_block->keeplib = env->keeplib;
    option_block->autosave = env->autosave;
    option_block->autores = env->autores;
    option_block->search = env->search;
    option_block->envcopy = env->envcopy;
    option_block->backsave = env->backsave;
    option_block->precise = env->precise;
    option_block->optimize = env->optimize;
    option_block->option321 = env->option321;
    option_block->option322 = env->option322;
    option_block->prgsnote = env->prgsnote;
    option_block->maxthreads = env->maxthreads;
    option_block->option331 = env->option331;
    return option_block;
}

void rskrun_default_parms(RSKRUNPARMS* parms) {
    std::memset(static_cast<void*>(parms), 0, sizeof *parms);
    parms->mode = RSKRUN_MODE_COMPLETE;
    parms->analysis_part = parms->analysis_parts = 1;
    parms->portfolio_part = parms->portfolio_parts = 1;
    parms->state_sources = 1;
    std::memset(parms->results_ref, ' ', sizeof parms->results_ref);
    std::memset(parms->output_library, ' ', sizeof parms->output_library);
}

int rskrun(RSKCON* con, RSKCATOBJ* project_object, double date, const char* currency_code,
           const RSKNAMEREC* output_name, const RSKNAMEREC* output_path, RSKOPTREC* options, RSKNAMELIST* market_data,
           const int32_t* reports, const RSKNAMEREC* run_name, RSKRUNPARMS* parms, const char* output_library) {
    auto* project = project_object != nullptr ? static_cast<RSKPROJECT*>(project_object->object) : nullptr;
    if (con == nullptr || project == nullptr || parms == nullptr) return 1;
    // QOR_RUNPROJECT=parts or valuelib takes a whole run the long way round (docs/engine-pricing.md).
    if (const int way = rskrun_long_way_asked(parms); way != RSKRUN_THE_SHORT_WAY)
        return rskrun_long_way(way, con, project_object, date, currency_code, output_name, output_path, options,
                               market_data, reports, run_name, parms, output_library);
    RunState s{};
    s.con = con;
    s.project = project;
    s.parms = parms;

    // Step 1: "Running project ..." (1248), the start time, and the run's parts checked (1262, "The
    // run of project ... failed", when they are not valid).
    xpslog(" ");
    project_message(1248, project);
    s.started = now();
    if (!parts_valid(parms)) {
        project_message(1262, project);
        return 1;
    }
    // Step 2: the pending rebuilds of variables and instrument types; the environment must hold the
    // market variables the run needs (1250).
    if (rskpre0(con) != 0) {
        project_message(1262, project);
        return 1;
    }
    if (con->runtime_tables == nullptr || con->runtime_tables->variables.count <= 1) {
        xpmlog(598, 1250);
        project_message(1262, project);
        return 1;
    }
    // Step 3: the run's storage and run block (2708 when it cannot be prepared); the entries counted by kind.
    if (rskmem0(con) != 0) {
        project_message(2708, project);
        project_message(1262, project);
        return 1;
    }
    s.run = con->run_block;
    s.run->parms = parms;
    count_kinds(parms);
    // Step 4: the audit line "the run of project ... started" (3913) and the run's start time (the
    // fixed no-date day when the host option DATE is off).
    audit(con, 3913, project);
    s.run->start_time = con->no_date != 0 ? no_date_day() * kSecondsPerDay : now();
    s.run->run_time = s.run->start_time;

    try {
        run_steps(s, project_object, date, currency_code, output_name, output_path, options, market_data, run_name,
                  output_library);
    } catch (...) {
        // The step ends at once (xexit: the run's pricing threads or storage cannot be had):
        // the files and readers the run opened are closed before it unwinds.
        abandon_run(s);
        s.run->run_options = nullptr;
        rsk_external_functions_end(con);
        throw;
    }
    close_run(s, reports);
    // The run's option block lived in this call.
    s.run->run_options = nullptr;
    // The modules and the generated unit of the external functions live one run.
    rsk_external_functions_end(con);
    return s.rc;
}
