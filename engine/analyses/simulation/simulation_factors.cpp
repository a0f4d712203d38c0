// What the covariance, historical and series generators share: their options, opening their market
// data, access to a factor's current and base-case values, restoring the market, row ids, lags,
// parts, counters and the adjustments report.
#include <cstring>

#include "engine/analyses/shared/analysis_phases.h"
#include "engine/analyses/simulation/simulation_generators.h"
#include "engine/model/control/out_of_memory.h"
#include "engine/model/lags/lags.h"
#include "engine/model/names/name_records.h"
#include "engine/model/projects/projects.h"
#include "engine/tables/run_block.h"
#include "engine/tables/variable_record.h"
#include "host/missing.h"
#include "host/print.h"

namespace {

constexpr int32_t kListedFactors = 40;   // factors listed in the adjustments report without debug

}  // namespace

// The run's state slot 0 wins over the variable's own value; when both are null the result is
// null, which the callers here check before writing.
double* rsasim_current(RSKVARIABLE* variable) {
    void* slot = variable->run.state_address[0] != nullptr ? variable->run.state_address[0] : variable->value;
    return static_cast<double*>(slot);
}

// Falls back in order: state slot 1, then the variable's base value, then whatever the current
// slot holds, and missing when there is no current slot either.
double rsasim_base(RSKVARIABLE* variable) {
    if (variable->run.state_address[1] != nullptr) return *static_cast<const double*>(variable->run.state_address[1]);
    if (variable->base_value != nullptr) return *variable->base_value;
    const double* current = rsasim_current(variable);
    return current != nullptr ? *current : qor::missing();
}

// The whole market is copied back from its base-case vector first, then each generator factor's
// current slot gets its base value, so factor values win over the bulk copy. A null con only skips
// the copy, but gen must not be null.
void rsasim_restore(RSKCON* con, RSKSIMGEN* gen) {
    RSKRUNBLOCK* run = con != nullptr ? con->run_block : nullptr;
    if (run != nullptr && run->market_vectors[0] != nullptr && run->market_vectors[1] != nullptr &&
        run->vector_size > 0)
        std::memcpy(run->market_vectors[0], run->market_vectors[1], static_cast<size_t>(run->vector_size));
    for (int32_t i = 0; i < gen->factor_count; ++i) {
        double* current = rsasim_current(gen->factors[i].variable);
        if (current != nullptr) *current = rsasim_base(gen->factors[i].variable);
    }
}

// Replication and horizon come in counted from 0 and are stored counted from 1, so replication 0
// becomes 1.0. A negative argument leaves that field as it was, while the case k is always written
// as given.
void rsasim_row_ids(RSKCON* con, int32_t k, int32_t replication, int32_t horizon) {
    RSKRUNRESULTS* results = rskres_run(con);
    if (results == nullptr) return;
    results->row.simulation_case = k;
    if (replication >= 0) results->row.simulation_replication = replication + 1.0;
    if (horizon >= 0) results->row.simulation_time = horizon + 1.0;
}

// Setting both fill counts to 0 empties the two lag histories, so a new replication sees no values
// from the previous one.
void rsasim_lags_clear(RSKCON* con) {
    if (con == nullptr || con->run_block == nullptr) return;
    con->run_block->history_fills[0] = 0;
    con->run_block->history_fills[1] = 0;
}

// Each history advances only when it is switched on, and rsklagi gets its number, 1 or 2.
void rsasim_lags_advance(RSKCON* con) {
    if (con == nullptr || con->run_block == nullptr) return;
    if (con->run_block->history_on[0]) rsklagi(con, 1);
    if (con->run_block->history_on[1]) rsklagi(con, 2);
}

// The run's part is taken only when there are at least two parts and the part number lies in
// 1..parts. For example, part 3 of 2 falls back to 1 of 1.
void rsasim_parts(RSKCON* con, RSKSIMGEN* gen) {
    gen->part = 1;
    gen->parts = 1;
    const RSKRUNRESULTS* results = rskres_run(con);
    const RSKRUNPARTS* parts = results != nullptr ? results->parts : nullptr;
    if (parts != nullptr && parts->analysis_parts > 1 && parts->analysis_part >= 1 &&
        parts->analysis_part <= parts->analysis_parts) {
        gen->part = parts->analysis_part;
        gen->parts = parts->analysis_parts;
    }
    gen->highest_skipped = -1;
}

// `!(s.scale > 0)` also turns a NaN scale into 1. Only the horizons pointer is kept, so the
// caller's array must outlive the generator.
void rsasim_take_options(RSKCON* con, RSKSIMGEN* gen, const RSKANLSIM& s) {
    gen->adjust_mode = s.extra_integer;
    gen->scale = qor::is_missing(s.scale) || !(s.scale > 0) ? 1.0 : s.scale;
    gen->horizon_count = s.horizon_count > 0 ? s.horizon_count : 1;
    gen->horizons = s.horizons;
    rsasim_parts(con, gen);
}

void rsasim_interval_to_check(RSKANALYSIS* analysis) {
    // Without an interval of its own the analysis takes the data's at each opening: what an
    // earlier run's data gave it does not refuse this run's.
    analysis->interval = analysis->simulation.horizon_interval;
}

// The source is passed by name only when the name is non-empty and rskname resolves it (code 0);
// otherwise rskmdso gets null. Only a successful open (code 0) puts the reader on the run's list.
int rsasim_open_source(RSKCON* con, RSKSIMGEN* gen, RSKANALYSIS* analysis, int open_type) {
    rsasim_interval_to_check(analysis);
    const RSKNAMEREC& m = analysis->simulation.source.name;
    RSKNAMECELL source{};
    const bool named = m.length > 0 && rskname(con, &source.name, m.text, m.length) == 0;
    const int opened =
        rskmdso(con, &gen->reader, open_type, analysis, named ? &source : nullptr, nullptr, nullptr);
    if (opened == 0) rsasim_reader_opened(con, gen);
    return opened;
}

// Without a project the message gets an empty project name of length 0.
void rsasim_factor_list_failed(RSKANLPROC* run) {
    const RSKNAMEREC& a = run->analysis->name.name;
    const RSKNAMEREC* p = run->project != nullptr ? &run->project->name.name : nullptr;
    xpmlog(598, 2614, a.length, a.text, p != nullptr ? p->length : 0, p != nullptr ? p->text : "");
}

// The run pool is preferred over the general pool, and the block comes zeroed. A request of 0
// bytes also returns null after the out-of-memory report. Bytes are added to the run's count only
// when a block was obtained.
void* rsasim_allocate(RSKCON* con, size_t bytes, const char* label) {
    qor_pool* pool = con->run_pool != nullptr ? con->run_pool : con->general_pool;
    void* block = bytes > 0 ? xmalloc_labelled(pool, bytes, QOR_ALLOC_ZERO, label) : nullptr;
    if (block == nullptr) {
        rsknomem(con, bytes, label);
        return nullptr;
    }
    if (con->run_block != nullptr) con->run_block->run_pool_bytes += bytes;
    return block;
}

// The list is walked for at most n entries, so factor_count can end below n when the list is
// shorter. The zeroed allocation makes every factor's adjustments start at 0.
int rsasim_take_factors(RSKCON* con, RSKANLPROC* run, RSKSIMGEN* gen) {
    gen->factor_count = 0;
    const int32_t n = run->run_factor_count;
    if (n <= 0) return 0;
    gen->factors = static_cast<RSKSIMFACTOR*>(
        rsasim_allocate(con, static_cast<size_t>(n) * sizeof(RSKSIMFACTOR), "simulation work vector"));
    if (gen->factors == nullptr) return 1;
    for (RSKRUNFACTOR* f = run->run_factors_head; f != nullptr && gen->factor_count < n; f = f->next) {
        RSKSIMFACTOR& entry = gen->factors[gen->factor_count++];
        entry.variable = f->variable;
        entry.saved = qor::missing();
    }
    return 0;
}

// The table has cases x horizons entries. For example, 3 cases and 2 horizons give 6 counters of 4
// bytes each, 24 bytes in all. It is reallocated only when its shape changes, and an existing
// table is cleared only when this run makes its own states, so read states keep their stored
// counts.
int rsasim_take_counters(RSKCON* con, RSKANLPROC* run, RSKSIMGEN* gen) {
    const int32_t rows = gen->cases > 0 ? gen->cases : 1;
    const int32_t horizons = gen->horizon_count > 0 ? gen->horizon_count : 1;
    const size_t bytes = static_cast<size_t>(rows) * static_cast<size_t>(horizons) * sizeof(int32_t);
    run->missed_rows = rows;
    run->horizons = horizons;
    const RSKRUNBLOCK* block = con->run_block;
    const bool makes_states = block != nullptr && block->generate_states != 0 && block->read_states == 0;
    if (run->missed == nullptr || run->missed_table_rows != rows || run->missed_table_horizons != horizons) {
        run->missed = static_cast<uint32_t*>(rsasim_allocate(con, bytes, "simulation work vector"));
        if (run->missed == nullptr) return 1;
        run->missed_table_rows = rows;
        run->missed_table_horizons = horizons;
    } else if (makes_states) {
        std::memset(run->missed, 0, bytes);
    }
    // The counters count states, never more than 2^31 of them: the signed view of the stored
    // unsigned table.
    gen->adjusted = reinterpret_cast<int32_t*>(run->missed);
    return 0;
}

void rsasim_report_adjustments(RSKCON* con, RSKANLPROC* run, RSKSIMGEN* gen, int32_t k) {
    if (gen->adjust_mode != RSKADJUST_BASE || gen->adjusted == nullptr) return;
    int64_t total = 0;
    // Counter (k, h) sits at k * horizon_count + h. The sum is taken over 64 bits, so large counts
    // in every horizon cannot overflow it.
    for (int32_t h = 0; h < gen->horizon_count; ++h) total += gen->adjusted[static_cast<int64_t>(k) * gen->horizon_count + h];
    if (total <= 0) return;
    const RSKOBJNAME& name = run->analysis->name;
    const int length = name.name.length;
    const char* text = name.name.text;
    xpmlog(598, 2660, length, text, static_cast<long>(total), k);
    xpmlog(598, 8100);
    xpmlog(598, 8101, length, text, k);
    xpmlog(598, 8103);
    // With debug detail every adjusted factor is listed; otherwise only the first kListedFactors
    // are, and message 8106 follows.
    const bool all = con->debug_detail != 0;
    int32_t listed = 0;
    int64_t values = 0;
    for (int32_t i = 0; i < gen->factor_count; ++i) {
        RSKSIMFACTOR& f = gen->factors[i];
        if (f.adjustments <= 0) continue;
        ++listed;
        values += f.adjustments;
        if (listed <= kListedFactors || all)
            xpmlog(598, 8104, listed, f.variable->name.name.length, f.variable->name.name.text, f.adjustments);
        // Each counter is reset after the report, so the next case counts from 0.
        f.adjustments = 0;
    }
    xpmlog(598, 8105, listed, static_cast<long>(values));
    if (listed > kListedFactors && !all) xpmlog(598, 8106);
}

// Replications are dealt starting at part - 1 with step P. For example, R = 10 and P = 3 give part
// 2 the count (10 - 2 + 3) / 3 = 3, which are replications 1, 4 and 7. A part whose number exceeds
// R gets 0.
int rsasim_deal_replications(RSKCON* con, RSKANLPROC* run, RSKSIMGEN* gen, RSKSIMWORK* work, void* generator) {
    work->generator = generator;
    gen->cases = work->var_types;
    gen->replications = work->replications;
    work->part_first = gen->part - 1;
    work->part_step = gen->parts;
    work->part_count =
        gen->replications > gen->part - 1 ? (gen->replications - gen->part + gen->parts) / gen->parts : 0;
    const int rc = rsasim_take_counters(con, run, gen);
    work->adjusted_states = gen->adjusted;
    return rc;
}

// The reader_listed flag keeps a generator from being linked twice, which would make the run's
// list loop.
void rsasim_reader_opened(RSKCON* con, RSKSIMGEN* gen) {
    gen->reader_open = 1;
    RSKRUNBLOCK* run = con->run_block;
    if (run == nullptr || gen->reader_listed) return;
    gen->reader_listed = 1;
    gen->next_opened = run->opened_generators;
    run->opened_generators = gen;
}

// Only readers still open are closed, but every listed generator's flags are cleared, so it can be
// opened and listed again in a later run.
void rsasim_close_readers(RSKCON* con) {
    RSKRUNBLOCK* run = con->run_block;
    if (run == nullptr) return;
    for (RSKSIMGEN* gen = run->opened_generators; gen != nullptr; gen = gen->next_opened) {
        if (gen->reader_open) rskmdsc(con, &gen->reader);
        gen->reader_open = 0;
        gen->reader_listed = 0;
    }
    run->opened_generators = nullptr;
}

// The reader is closed whatever code the core returns. reader_listed stays set, so
// rsasim_close_readers later skips the close because reader_open is 0.
int rsasim_generate_from_data(RSKCON* con, RSKANLPROC* run, RSKSIMGEN* gen, RSKSTATEGEN generator) {
    if (rsklagh(con, run) != 0) return 1;
    const int rc = rsasim1(con, run, generator);
    rsklagc(con);
    rskmdsc(con, &gen->reader);
    gen->reader_open = 0;
    return rc;
}
