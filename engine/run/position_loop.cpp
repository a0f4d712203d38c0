// The position loop of a project run (rskrun2): every position of one instrument file read,
// expanded, priced in the base state and in every market state (or given the prices of an
// identical preceding position), and handed to the analyses; with the portfolio-part range, the
// cash-flow variables' places and the progress notes.
#include <chrono>
#include <cmath>
#include <cstring>

#include "engine/compiler/compiler_driver.h"
#include "engine/counterparty/mitigation_run.h"
#include "engine/files/instrument_file.h"
#include "engine/model/options/engine_options.h"
#include "engine/model/types/instrument_types.h"
#include "engine/model/variables/variables.h"
#include "engine/output/result_datasets.h"
#include "engine/output/rskgds.h"
#include "engine/run/derivative_deposits.h"
#include "engine/run/position_loop.h"
#include "engine/run/pricing.h"
#include "engine/run/project_run.h"
#include "engine/run/project_run_support.h"
#include "engine/run/run_dependencies.h"
#include "engine/run/run_finish.h"
#include "engine/run/unvalued_positions.h"
#include "engine/counterparty/identifier_form.h"
#include "engine/tables/run_block.h"
#include "engine/tables/variable_record.h"
#include "host/missing.h"
#include "host/print.h"

namespace {

using namespace rskrun_support;

constexpr double kZeroQuantity = 1.110223024625157e-16;

double host_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The position's quantity and short flag, as rsktrax took them from the instrument, and sign.
void take_position(RSKRUNBLOCK* run, RSKINSTTYPE* type) {
    RSKPRICERUN& p = run->pricing;
    p.type = type;
    p.quantity = run->valuation.holding;
    p.short_position = run->valuation.short_position != 0 ? 1 : 0;
    p.sign = 1;
    p.skip = 0;
    p.not_written = 0;
    p.cached = 0;
}

void project_name(const RSKRUNBLOCK* run, int* length, const char** text) {
    *length = length_of(run->project_name);
    *text = text_of(run->project_name);
}

void entry_message(const RSKRUNBLOCK* run, int number, const RSKPORTENTRY* entry) {
    int plen = 0;
    const char* ptext = nullptr;
    project_name(run, &plen, &ptext);
    xpmlog(598, number, length_of(entry->name), text_of(entry->name), plen, ptext);
}

// The progress note of a position, when one is due.
void progress_note(RSKCON* con, const RSKPORTENTRY* entry) {
    RSKRUNBLOCK* run = con->run_block;
    RSKLOOPRUN& loop = run->loop;
    if (!rsk_progress_due(&loop.progress, host_seconds(), con->generic != 0, loop.valued, entry->positions)) return;
    int plen = 0;
    const char* ptext = nullptr;
    project_name(run, &plen, &ptext);
    xpmlog(598, 2735, loop.valued, entry->positions, plen, ptext);
}

// The two data sets that take a row per state of every priced position: ALLPRICE_V when the run
// writes all prices, VALUES under the values option. Positions read back write neither. ERRORS,
// under OUTERROR, takes a row for each position whose base case has no value.
void set_position_sets(RSKRUNBLOCK* run) {
    RSKPRICERUN& p = run->pricing;
    const int kinds[2] = {RSKRES_ALLPRICE_V, RSKRES_VALUES};
    for (int i = 0; i < 2; ++i) {
        RSKRESDS* set = &run->result_sets.descriptors[kinds[i]];
        p.position_sets[i] = !run->loop.reading_prices && set->open ? set : nullptr;
    }
    RSKRESDS* errors = &run->result_sets.descriptors[RSKRES_ERRORS];
    p.base_set = errors->open ? errors : nullptr;
}

// Counts the position's base case as valued or as an instrument error; a valued one's base value
// is the position's value, a failed one's is missing.
void count_base_case(RSKRUNBLOCK* run, bool valued) {
    RSKLOOPRUN& loop = run->loop;
    if (valued) {
        loop.valued += 1;
        loop.base_failed = 0;
        run->position_value = run->pricing.base_value[0];
    } else {
        ++loop.instrument_errors;
        loop.base_failed = 1;
        run->position_value = qor::missing();
    }
}

// Hands a valued or failed position on: with mitigation it waits in the position file for the
// pass after the loop, which brings its mitigated exposures to the analyses; else to the analyses
// now. 0 goes on; otherwise the loop ends with that code.
int hand_on(RSKCON* con, RSKINSTTYPE* type) {
    RSKRUNBLOCK* run = con->run_block;
    const int deferred = run->loop.mitigation_on ? write_position_pdv(con, type) : 2;
    if (deferred == 1) {
        run->abort = 1;
        return 1;
    }
    const int rc = deferred == 0 ? 0 : run_analysis(con, type, &run->loop.class_reports);
    if (run->abort) return rc > 0 ? rc : 1;
    return 0;
}

// Names and counts a position left without a base value, by its reason: a variable its data set
// could not give (`unread`), else what its pricing lacked. A refused holding was named and counted
// when the position was read.
void name_unvalued(RSKCON* con, RSKINSTTYPE* type, const RSKVARIABLE* unread) {
    if (unread != nullptr) rsk_unvalued_unread(con, unread);
    else if (con->run_block->holding_refused == RSKHOLDING_TAKEN) rsk_unvalued_base(con, type);
}

// A position whose prices an earlier run wrote: its values read back in place of pricing, then
// the analyses as for a priced position, through the same mitigation pass. 0 goes on; otherwise
// the loop ends with that code.
int read_position(RSKCON* con, RSKPORTENTRY* entry, RSKINSTTYPE* type) {
    RSKRUNBLOCK* run = con->run_block;
    RSKLOOPRUN& loop = run->loop;
    RSKPRICERUN& p = run->pricing;
    const int read = rskgds_read_position(con, entry);
    if (read > 0) {
        run->abort = 1;
        return 1;
    }
    if (read < 0) return 0;
    const bool valued = !qor::is_missing(p.base_value[0]);
    count_base_case(run, valued);
    // A base value the earlier run could not give leaves the position without one here too: it is
    // named and counted as that run did, so that a run over stored prices ends as the run that
    // stored them.
    if (!valued) name_unvalued(con, type, rsk_unread_variable(type));
    // The analyses' P/L is each state's value less the base value read back.
    loop.base_value_copy = p.base_value[0];
    rskexab(con, type, 3);
    if (run->abort) return 1;
    return hand_on(con, type);
}

}  // namespace

int rsk_price_head(RSKCON* con, RSKPORTENTRY* entry, RSKINSTTYPE* type, int* reuse) {
    RSKRUNBLOCK* run = con->run_block;
    RSKLOOPRUN& loop = run->loop;
    RSKPRICERUN& p = run->pricing;
    *reuse = 0;
    if (run->market_vectors[0] != nullptr && run->market_vectors[1] != nullptr && run->vector_size > 0)
        std::memcpy(run->market_vectors[0], run->market_vectors[1], static_cast<size_t>(run->vector_size));
    p.state_header[1] = -1;
    rskder_position_start(con);
    rskexab(con, type, 1);
    if (run->abort) return 1;
    if (loop.reading_prices) {
        const int rc = read_position(con, entry, type);
        return rc != 0 ? rc : -1;
    }
    name_position(con, type);
    rskex_clear_row_outputs(con, run->row0, 1);
    // The rows its base state writes (ERRORS, INSTCFS) carry the position's classes, blank for a
    // class variable its type does not define.
    if (run->aggregation.control != nullptr) rsk_blank_missing_classes(con, type, &loop.class_reports);
    rsk_load_position_classes(con);
    // A value its data set could not give is no input to price on: the position stays unvalued
    // (rskexpr writes its rows as a failed pricing's).
    const RSKVARIABLE* unread = rsk_unread_variable(type);
    const int priced = rskexpr(con);
    if (run->abort) return 1;
    const bool valued = unread == nullptr && run->holding_refused == RSKHOLDING_TAKEN && priced == 0 &&
                        !qor::is_missing(p.base_value[0]);
    if (!valued) p.base_value[0] = p.base_value[1] = p.base_second[0] = p.base_second[1] = qor::missing();
    count_base_case(run, valued);
    if (!valued) name_unvalued(con, type, unread);
    // The analyses' P/L is each state's value less this base value.
    loop.base_value_copy = p.base_value[0];
    if (run->no_reuse || same_instru(con) == 0) {
        if (!run->no_reuse && !loop.base_failed) cache_instru(con);
    } else {
        *reuse = 1;
    }
    if (rskex_needed_mask(con, type) != 0 || rskex_type_decisions(con, type) != 0) return 1;
    return 0;
}

int rsk_price_rest(RSKCON* con, RSKINSTTYPE* type, int reuse) {
    RSKRUNBLOCK* run = con->run_block;
    if (price_states(con, reuse) != 0 && run->abort) return 1;
    rskexab(con, type, 3);
    if (run->abort) return 1;
    return hand_on(con, type);
}

void rsk_position_note(RSKCON* con, RSKPORTENTRY* entry) {
    if (con->run_block->loop.progress.every > 0) progress_note(con, entry);
}

int rsk_read_position(RSKCON* con, RSKPORTENTRY* entry, RSKINSTTYPE** type_read) {
    RSKRUNBLOCK* run = con->run_block;
    RSKLOOPRUN& loop = run->loop;
    RSKPRICERUN& p = run->pricing;
    RSKTRANFILE* file = &entry->file;
    *type_read = nullptr;
    if (run->instruments_buffer != nullptr)
        std::memset(run->instruments_buffer, 0, static_cast<size_t>(run->instruments_buffer_bytes));
    RSKINSTTYPE* type = nullptr;
    const int read = rsktra1(con, file, &type);
    if (read == RSKTRAN_END) return RSKPOS_END;
    if (read != RSKTRAN_READ) {
        // The reader fails every later read once one failed: the rest of the file is unknown,
        // and a run over part of it must not look complete.
        ++loop.instrument_errors;
        entry_message(run, 2706, entry);
        run->abort = 1;
        return RSKPOS_FAILED;
    }
    ++loop.positions_counted;
    loop.positions_before = static_cast<int64_t>(file->accepted_before);
    ++p.positions_read;
    // Where the run compares counterparties, an identifier the counterparty table could hold only
    // cut would read another counterparty's data: the position is refused, on this path and on the
    // mitigation pass's alike. Elsewhere the identifiers are taken as written.
    if (const RSKVARIABLE* long_id = rsk_take_identifiers(con)) {
        ++loop.instrument_errors;
        rsk_unvalued_identifier(con, long_id);
        return RSKPOS_PASSED;
    }
    if (loop.counterparty_on && read_class_cpty(con, type) != 0) {
        ++loop.instrument_errors;
        return RSKPOS_PASSED;
    }
    loop.position_named = 0;
    if (type == nullptr || rsktrax(con) != 0) {
        ++loop.instrument_errors;
        rsk_unvalued_type(con);
        return RSKPOS_PASSED;
    }
    rsk_expand_instrument(con, type);
    if (loop.counterparty_on) load_cpty_ref_vars(con);
    take_position(run, type);
    const bool refused = run->holding_refused != RSKHOLDING_TAKEN;
    if (!refused && std::fabs(p.quantity) <= kZeroQuantity) {
        // A position of zero quantity (within the rounding of 1) is worth 0 in every state: it
        // counts as valued, is not priced and goes to no analysis, so it has no rows and no
        // cell counts it. The file's closing note says how many there were.
        loop.valued += 1;
        ++loop.zero_quantity;
        return RSKPOS_PASSED;
    }
    // A mitigant (its Collateral set) has its value in the exposures it covers, which only the
    // mitigation pass brings to them: without that pass it is passed over, uncounted, so that its
    // value is neither an exposure of its own nor lost into a cell. The closing note counts them.
    if (run->valuation.collateral && !loop.mitigation_on) {
        ++loop.mitigants_passed;
        return RSKPOS_PASSED;
    }
    // A missing or negative holding is no zero position: the position is named and goes on
    // unpriced, as a failed pricing does, so that its cells count it among the missing values.
    if (refused) rsk_unvalued_holding(con, type);
    loop.position_changed = file->records_read != file->accepted ? 1 : 0;
    *type_read = type;
    return RSKPOS_READY;
}

void rsk_expand_instrument(RSKCON*, RSKINSTTYPE* type) {
    for (int32_t i = 0; i < type->run.field_count; ++i) {
        const RSKTYPEFIELD& f = type->run.fields[i];
        const void* source = f.variable != nullptr ? f.variable->value : nullptr;
        if (f.address == nullptr || source == nullptr || f.address == source || f.size <= 0) continue;
        std::memcpy(f.address, source, static_cast<size_t>(f.size));
    }
}

int reset_positions(RSKRUNBLOCK* run, RSKPORTENTRY* entry) {
    RSKLOOPRUN& loop = run->loop;
    const RSKRUNPARMS* parms = run->parms;
    int32_t part = 1, parts = 1;
    if (parms != nullptr && parms->portfolio_parts > 1) {
        part = parms->portfolio_part;
        parts = parms->portfolio_parts;
    } else if (entry->portfolio_parts > 1) {
        part = entry->current_part;
        parts = entry->portfolio_parts;
    }
    if (rsk_part_range(part, parts, entry->positions, &loop.first_position, &loop.last_position, &loop.range_on) != 0)
        return 1;
    entry->file.ranged = loop.range_on;
    entry->file.first = loop.first_position;
    entry->file.last = loop.last_position;
    return 0;
}

bool rsk_one_part_of_book(const RSKRUNBLOCK* run, const RSKPORTENTRY* entry) {
    return (run->parms != nullptr && run->parms->portfolio_parts > 1) || entry->portfolio_parts > 1;
}

int rsk_no_position_valued(RSKCON* con, const RSKPORTENTRY* entry, double read) {
    int plen = 0;
    const char* ptext = nullptr;
    project_name(con->run_block, &plen, &ptext);
    // The text counts the positions read: every one of them failed, so the valued count is 0.
    xpmlog(598, 2731, read, length_of(entry->name), text_of(entry->name), plen, ptext);
    return -1;
}

int get_cf_sym(RSKCON* con) {
    RSKLOOPRUN& loop = con->run_block->loop;
    const RSKSYSVARS* sys = con->system_variables;
    RSKVARIABLE* wanted[3] = {sys != nullptr ? sys->cf_currency : nullptr, sys != nullptr ? sys->cf_date : nullptr,
                              sys != nullptr ? sys->cf_amount : nullptr};
    static const char* const kNames[3] = {"_CFCUR_", "_CFDATE_", "_CFAMNT_"};
    // The programs read these variables through the instrument record: their places there. Only
    // a variable the programs themselves read needs one: a type of kind CASHFLOWS hands its flows
    // to the built-ins and the evaluation through its cash-flow block, and a method that only
    // prices (partial durations) reads none of them.
    for (int i = 0; i < 3; ++i) {
        loop.cf_places[i] = wanted[i] != nullptr ? static_cast<double*>(wanted[i]->run.record_address) : nullptr;
        const bool required =
            wanted[i] != nullptr && (wanted[i]->dependencies.flags & (RSKDEP_PRICE_ARG | RSKDEP_USED_PRICE | RSKDEP_REF)) != 0;
        if (loop.cf_places[i] == nullptr && required) {
            xpmlog(670, 3561, static_cast<int>(std::strlen(kNames[i])), kNames[i]);
            return 1;
        }
    }
    return 0;
}

int rskrun2(RSKCON* con, RSKPORTENTRY* entry) {
    RSKRUNBLOCK* run = con->run_block;
    RSKLOOPRUN& loop = run->loop;
    RSKPRICERUN& p = run->pricing;
    // 1. Counters, the progress option; prices read back come from an earlier run's data sets.
    loop.instrument_errors = 0;
    loop.base_failed = 0;
    loop.valued = 0;
    loop.positions_counted = 0;
    loop.positions_before = 0;
    std::memset(loop.unvalued, 0, sizeof loop.unvalued);
    loop.zero_quantity = 0;
    loop.mitigants_passed = 0;
    p.skip = 0;
    loop.progress = RSKPROGRESS{};
    loop.progress.every = run->run_options != nullptr ? run->run_options->prgsnote : 0;
    loop.reading_prices = entry->kind == RSKPORT_READ_PRICES ? 1 : 0;
    set_position_sets(run);

    // 2. The file from its start, the part's range; the cached key belongs to another file.
    loop.class_reports = 0;
    std::memset(loop.class_reported, 0, sizeof loop.class_reported);
    loop.cache.valid = 0;
    RSKTRANFILE* file = &entry->file;
    run->transaction_file = file;
    if (rsktra0(con, file, 0) != 0) {
        entry_message(run, 2706, entry);
        run->abort = 1;
        return 1;
    }
    if (reset_positions(run, entry) != 0) {
        xebug("rskrun2: portfolio part outside the parts of %*s.", length_of(entry->name), text_of(entry->name));
        return 1;
    }
    if (loop.reading_prices && rskgds_read_open(con, entry) != 0) return 1;
    const double started = host_seconds();
    loop.progress.reference = started;
    if (run->aggregation.control == nullptr && run->aggregation.result_record == nullptr) {
        run->aggregation.result_record = run->results_cell;
        run->aggregation.result_size = run->results_cell_size;
    }

    // 3. - 6. Cash-flow variables, the position value, counterparty and mitigation set-up.
    if (rskrun_has_cash_flows(con) && get_cf_sym(con) != 0) return 1;
    run->position_value = qor::missing();
    int rc = start_cpty_stuff(con, entry);
    if (rc == 0) rc = initialize_mit_stuff(con, entry);

    // 7. The positions: several in flight on the worker team where the run allows it
    // (position_loop_ring.cpp), else one after another.
    // The ring is opened once the pricing is bound (after the first position priced), when the
    // run's programs and states are known.
    RSKPOSRING* ring = nullptr;
    bool ring_tried = false;
    while (rc == 0) {
        if (!ring_tried && p.bound) {
            ring_tried = true;
            ring = rsk_ring_open(con);
        }
        RSKINSTTYPE* type = nullptr;
        int reuse = 0;
        if (ring != nullptr) {
            // The ring hands back a position that wants the whole team, its head priced.
            const int got = rsk_ring_run(ring, con, entry, &type, &reuse, &rc);
            if (got != RSKPOS_READY) break;
        } else {
            const int read = rsk_read_position(con, entry, &type);
            if (read == RSKPOS_END) break;
            if (read == RSKPOS_FAILED) {
                rc = 1;
                break;
            }
            if (read == RSKPOS_PASSED) continue;
            const int head = rsk_price_head(con, entry, type, &reuse);
            if (head > 0) {
                rc = head;
                break;
            }
            if (head < 0) {
                rsk_position_note(con, entry);
                continue;
            }
        }
        rc = rsk_price_rest(con, type, reuse);
        if (rc != 0) break;
        rsk_position_note(con, entry);
    }
    rsk_ring_close(ring, con);

    // 8. - 9. After the loop, also after one ended by the error flag.
    if (loop.reading_prices && rskgds_read_close(con) != 0 && rc < 1) rc = 1;
    if (loop.counterparty_on) cleanup_cpty_stuff(con);
    // The portfolio parts a run combines share one pass, run after the last part: a pair may
    // hold positions of two parts.
    const bool pass_waits = loop.mitigation_on && mit_pass_waits_for_parts(con, entry);
    if (loop.mitigation_on && rc == 0 && !run->abort && !pass_waits) rc = run_mit_methods(con, entry);
    if (!pass_waits || rc != 0 || run->abort) cleanup_mit_stuff(con);
    p.not_written = 0;
    p.skip = 0;
    int plen = 0;
    const char* ptext = nullptr;
    project_name(run, &plen, &ptext);
    if (loop.progress.notes > 0 && loop.progress.since_note > 0) xpmlog(598, 2736, loop.valued, plen, ptext);
    run->positions_valued += loop.valued;
    loop.loop_seconds = host_seconds() - started;

    // 10. - 11. The file's outcome.
    rsk_unvalued_summary(con, entry);
    // A portfolio part in which no position has a value (or which the project's filter leaves
    // empty) goes on as any share of a book does: its cells count its positions without value, its
    // prices keep them, and the run that combines the parts judges the book.
    if (!(loop.valued > 0) && !rsk_one_part_of_book(run, entry)) {
        get_counts(con);
        const int none = rsk_no_position_valued(con, entry, static_cast<double>(loop.positions_counted));
        return rc > 0 ? rc : none;
    }
    if (loop.instrument_errors > 0)
        xpmlog(598, 2732, static_cast<long>(loop.instrument_errors), loop.valued, length_of(entry->name),
               text_of(entry->name), plen, ptext);
    if (con->no_timer == 0) {
        const long seconds = static_cast<long>(loop.loop_seconds);
        xpmlog(598, 2818, 0, loop.valued, static_cast<long>(run->state_count) + 1, static_cast<int>(seconds / 60),
               static_cast<int>(seconds % 60));
    }
    get_counts(con);
    if (run->abort && rc < 1) rc = 1;
    run->memory[RSKMEM_PROGRAMS] = rskmcmp(con);
    return rc;
}
