// What the pricing, the results and the aggregation utility members need to know about the run
// they belong to: its analyses, its part numbers, the library it writes to and the states it made.
#include <cstring>

#include "engine/output/output_object.h"
#include "engine/run/project_run.h"
#include "engine/run/project_run_support.h"
#include "engine/tables/run_block.h"

namespace {

bool blank(const char* text) {
    for (int i = 0; i < 8; ++i)
        if (text[i] != ' ' && text[i] != '\0') return false;
    return true;
}

// Eight blank-padded characters: the run's own library when it names one, else the library the
// output object's directory was assigned when it was opened.
void output_library(const RSKRUNBLOCK* run, char* libref) {
    std::memset(libref, ' ', 8);
    const char* from = nullptr;
    if (run->parms != nullptr && !blank(run->parms->output_library)) from = run->parms->output_library;
    else if (run->output_object != nullptr && !blank(run->output_object->libref)) from = run->output_object->libref;
    if (from == nullptr) return;
    for (int i = 0; i < 8 && from[i] != '\0'; ++i) libref[i] = from[i];
}

// A divided run names its price data sets and its members after its part numbers; a whole run
// leaves the parts record absent.
void link_parts(RSKCON* con, RSKRUNBLOCK* run, const RSKRUNPARMS* parms) {
    RSKRUNRESULTS& sets = run->result_sets;
    if (parms == nullptr || (parms->analysis_parts <= 1 && parms->portfolio_parts <= 1)) return;
    if (sets.parts == nullptr)
        sets.parts = static_cast<RSKRUNPARTS*>(
            rskrun_support::run_alloc(con, sizeof(RSKRUNPARTS), "run parts record", RSKMEM_RESULTS));
    if (sets.parts == nullptr) return;
    *sets.parts = RSKRUNPARTS{parms->analysis_part, parms->analysis_parts, parms->portfolio_part, parms->portfolio_parts};
}

// The earlier parts a combining run reads back. The first entry that reads prices or an
// aggregation back names the library of the parts and their counts: the results member of those
// parts gives the analyses' state bookkeeping. Every aggregation entry is a source of cells to
// merge. An entry that names no library reads the parts from the run's own output library, where
// the parts' runs wrote them.
void link_earlier_parts(RSKCON* con, RSKRUNBLOCK* run, const RSKRUNPARMS* parms) {
    RSKRESRUN& results = run->results_file;
    RSKAGGRUN& aggregation = run->aggregation;
    results.source = RSKRES_SOURCE_NONE;
    std::memset(results.source_libref, ' ', 8);
    if (parms == nullptr) return;
    // States read back come with the results member of the run that made them (STATELIB=).
    if (parms->read_states != 0 && !blank(parms->results_ref)) {
        results.source = RSKRES_SOURCE_LOCATION;
        std::memcpy(results.source_libref, parms->results_ref, 8);
        results.location_analysis_parts = results.location_portfolio_parts = 1;
    }
    int32_t aggregations = 0;
    for (int32_t i = 0; i < parms->entry_count; ++i) {
        const RSKPORTENTRY& entry = parms->entries[i];
        if (entry.kind == RSKPORT_READ_AGGREGATION) ++aggregations;
        if (entry.kind == RSKPORT_PRICE || results.source != RSKRES_SOURCE_NONE) continue;
        results.source = RSKRES_SOURCE_LOCATION;
        std::memcpy(results.source_libref, blank(entry.file_ref) ? results.output_libref : entry.file_ref, 8);
        results.location_analysis_parts = entry.analysis_parts;
        results.location_portfolio_parts = entry.portfolio_parts;
    }
    if (aggregations == 0 || aggregation.sources != nullptr) return;
    aggregation.sources = static_cast<RSKAGGSOURCE*>(rskrun_support::run_alloc(
        con, sizeof(RSKAGGSOURCE) * static_cast<size_t>(aggregations), "aggregation sources", RSKMEM_RESULTS));
    if (aggregation.sources == nullptr) return;
    for (int32_t i = 0; i < parms->entry_count; ++i) {
        const RSKPORTENTRY& entry = parms->entries[i];
        if (entry.kind != RSKPORT_READ_AGGREGATION) continue;
        RSKAGGSOURCE& source = aggregation.sources[aggregation.source_count++];
        source.kind = RSKPORT_READ_AGGREGATION;
        std::memcpy(source.libref, blank(entry.file_ref) ? results.output_libref : entry.file_ref, 8);
        source.parts = entry.portfolio_parts;
    }
}

}  // namespace

void link_run_results(RSKCON* con) {
    RSKRUNBLOCK* run = con != nullptr ? con->run_block : nullptr;
    if (run == nullptr) return;
    const RSKRUNPARMS* parms = run->parms;
    RSKRESRUN& results = run->results_file;
    RSKAGGRUN& aggregation = run->aggregation;
    run->pricing.results = run->analyses_head;
    // DEBUG ON makes the pricing of the first positions say where it goes.
    run->pricing.debug = (con->debug_categories & RSKDEBUG_ON) != 0 ? 1 : 0;
    results.results = run->analyses_head;
    results.analysis_part = aggregation.analysis_part = parms != nullptr ? parms->analysis_part : 1;
    results.analysis_parts = aggregation.analysis_parts = parms != nullptr ? parms->analysis_parts : 1;
    results.portfolio_part = aggregation.portfolio_part = parms != nullptr ? parms->portfolio_part : 1;
    results.portfolio_parts = aggregation.portfolio_parts = parms != nullptr ? parms->portfolio_parts : 1;
    output_library(run, results.output_libref);
    std::memcpy(aggregation.output_libref, results.output_libref, 8);
    results.state_size = run->state_size > 0 ? static_cast<uint32_t>(run->state_size) : 0u;
    results.keep_states = run->state_buffer.keep;
    // Numbered as in the whole run: an analysis part counts the states other parts make.
    const int64_t whole = static_cast<int64_t>(run->state_buffer.append_index) + run->shifted_states.states_elsewhere;
    results.states_generated = whole;
    results.states_held = run->state_buffer.append_index;
    link_parts(con, run, parms);
    link_earlier_parts(con, run, parms);
}
