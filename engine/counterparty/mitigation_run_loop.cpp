// The project run's side of mitigation: the rows get their exposure column, the types are resolved
// and generated, each priced position of a paired instrument file is stored in the position file,
// and after the loop the pairs run and the mitigated exposures go to the analyses.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/memory/pool_memory.h"
#include "engine/compiler/compiler_driver.h"
#include "engine/compiler/dependencies.h"
#include "engine/compiler/program_phases.h"
#include "engine/counterparty/mitigation_run.h"
#include "engine/files/instrument_file.h"
#include "engine/model/options/engine_options.h"
#include "engine/model/variables/variables.h"
#include "engine/counterparty/identifier_form.h"
#include "engine/tables/method_records.h"
#include "engine/tables/name_text.h"
#include "engine/tables/output_records.h"
#include "engine/tables/position_loop_records.h"
#include "engine/tables/project_run_records.h"
#include "engine/tables/run_block.h"
#include "engine/tables/upcall_table.h"
#include "engine/tables/variable_record.h"
#include "host/missing.h"
#include "host/print.h"

namespace {

using rsk_names::length_of;
using rsk_names::text_of;

constexpr size_t kIdLimit = 32;
constexpr int32_t kNoteCap = 10;
constexpr double kZeroQuantity = 1.110223024625157e-16;

bool asked(const RSKCON* con) {
    const RSKRUNBLOCK* run = con != nullptr ? con->run_block : nullptr;
    return run != nullptr && run->run_options != nullptr && run->run_options->mitigation != 0;
}

bool loaded(const RSKCON* con) {
    return con->mit_container != nullptr && con->mit_container_state == RSKCON_CONTAINER_LOADED;
}

bool has_types(const RSKMITIGATIONCON* container) {
    return container->types != nullptr && enumerate_table(container->types) != nullptr;
}

qor_pool* pool_of(RSKCON* con) { return con->kit_pool != nullptr ? con->kit_pool : con->current_pool; }

// Whether this run resolved the action (a record left from an earlier run is not generated).
bool in_run(const RSKCON* con, const RSKACTION* action) {
    const RSKRUNCOMPILE* run = con->run_compile;
    for (const RSKACTION* a = run != nullptr ? run->actions_first : nullptr; a != nullptr; a = a->next)
        if (a == action) return true;
    return false;
}

// The current position's identifier (InstID), at most 32 characters, upper-cased.
void current_id(RSKCON* con, char out[kIdLimit + 1]) {
    out[0] = '\0';
    const RSKVARIABLE* id = con->system_variables != nullptr ? con->system_variables->inst_id : nullptr;
    if (id == nullptr || id->value == nullptr || id->length <= 0) return;
    rsk_identifier_form(static_cast<const char*>(id->value), static_cast<size_t>(id->length), out, kIdLimit);
}

// Row k of the position (0 the base case, k market state k) in the run's pricing results, which
// keep two leading rows: the base case is row 0, market state k row k + 1.
double* results_row(RSKRUNBLOCK* run, int32_t k) {
    return run->results + static_cast<int64_t>(k == 0 ? 0 : k + 1) * run->row_doubles;
}

// The market vectors and the execution record the pairs run on.
void hand_in_market(RSKCON* con, RSKMITRUN* mr) {
    RSKRUNBLOCK* run = con->run_block;
    mr->current_market = run->market_vectors[0];
    mr->base_market = run->market_vectors[1];
    mr->base_bytes = run->vector_size;
    mr->state_markets = run->state_buffer.states;
    mr->market_stride = run->state_size;
    mr->market_states = run->state_buffer.appended;
    mr->market_bytes = run->state_size;
    mr->record = nullptr;
    if (run->compile.programs != nullptr) {
        mr->record = &run->compile.programs[0];
        if (run->row0 != nullptr) mr->record->row_vector = run->row0;
    }
    const RSKSYSVARS* sys = con->system_variables;
    mr->base_indicator = sys != nullptr && sys->base_case != nullptr ? static_cast<double*>(sys->base_case->run.state_address[0])
                                                                    : nullptr;
    mr->base_marker = &run->pricing.base_in_progress;
}

// ALLMITIGATION in the run's result library, made once a run and opened. 0, or 1 after its error.
int open_output(RSKCON* con) {
    RSKMITIGATIONCON* container = con->mit_container;
    if (container->output_dataset != nullptr) return 0;
    RSKRUNBLOCK* run = con->run_block;
    qor_pool* pool = con->current_pool;
    const RSKOUTOBJ* object = run->outputs[RSKOUT_MAIN];
    dataset* data = new_dataset(pool, "WORK", "ALLMITIGATION", DATASET_WRITE);
    RSKMITOUTDS* out = data != nullptr ? new_mit_out_ds(pool, data) : nullptr;
    if (out == nullptr) {
        if (data != nullptr) delete_dataset(pool, data);
        xpmlog(598, 2797, static_cast<long>(sizeof(RSKMITOUTDS)), "mitigation output");
        return 1;
    }
    size_t n = 0;
    const char* libref = object != nullptr ? object->libref : "WORK    ";
    for (; n < 8 && libref[n] != ' ' && libref[n] != 0; ++n) out->libref[n] = libref[n];
    out->libref[n] = '\0';
    if (n == 0) std::snprintf(out->libref, sizeof out->libref, "WORK");   // no result library open
    const RSKRUNPARMS* parms = run->parms;
    if (parms != nullptr)
        mit_output_member(parms->analysis_part, parms->analysis_parts, parms->portfolio_part, parms->portfolio_parts,
                          out->member);
    else
        std::snprintf(out->member, sizeof out->member, "ALLMITIGATION");
    data->libref = out->libref;
    data->member = out->member;
    const RSKVARIABLE* id = con->system_variables != nullptr ? con->system_variables->inst_id : nullptr;
    const int32_t id_length = id != nullptr ? static_cast<int32_t>(id->length) : 0;
    container->output_dataset = out;
    if (build_output_obs(con, out, con->variables_head, id_length) == nullptr) return 1;
    if (open_mit_out_dataset(out) != 0) {
        xpslog("ERROR: Opening Dataset %s:%s.  File may be locked by another process", out->libref, out->member);
        return 1;
    }
    return 0;
}

// Stages the current position's rows and per-state values in the run's exposure buffers: rows
// 0 (base case) to the last market state, the value column as each state's value. A mitigant's
// second column holds its adjusted value as a non-positive amount: its value until a method
// changes it. A position whose base case failed was not priced: its rows still hold the previous
// position's prices, so every value it stores is missing.
void stage_position(RSKRUNBLOCK* run, RSKMITRUN* mr, bool mitigant) {
    const size_t length = static_cast<size_t>(mr->statelength);
    std::memset(mr->exposure_rows, 0, length * static_cast<size_t>(mr->state_count + 1));
    std::memset(mr->exposure_values, 0, sizeof(double) * static_cast<size_t>(mr->state_count + 1));
    const bool failed = run->loop.base_failed != 0;
    const double missing = qor::missing();
    for (int32_t k = 0; k < mr->state_count; ++k) {
        uint8_t* row = mr->exposure_rows + static_cast<int64_t>(k) * mr->statelength;
        if (failed) {
            for (size_t at = 0; at + sizeof missing <= length; at += sizeof missing) std::memcpy(row + at, &missing, sizeof missing);
        } else {
            std::memcpy(row, results_row(run, k), length);
        }
        std::memcpy(&mr->exposure_values[k], row, sizeof(double));
        if (!mitigant) continue;
        double second;
        std::memcpy(&second, row + sizeof(double), sizeof second);
        if (!qor::is_missing(second)) second = second > 0.0 ? -second : 0.0;
        std::memcpy(row + sizeof(double), &second, sizeof second);
    }
}

// Puts a read-back exposure into the run's rows and base results.
void restore_position(RSKRUNBLOCK* run, RSKMITRUN* mr) {
    for (int32_t k = 0; k < mr->state_count; ++k)
        std::memcpy(results_row(run, k), mr->exposure_rows + static_cast<int64_t>(k) * mr->statelength,
                    static_cast<size_t>(mr->statelength));
    RSKPRICERUN& p = run->pricing;
    const double* base = results_row(run, 0);
    p.base_value[0] = p.base_value[1] = base[0];
    p.base_second[0] = p.base_second[1] = base[1];
    run->position_value = base[0];
    // The analyses take each state's P/L against this copy: the loop left the last priced
    // position's in it.
    run->loop.base_value_copy = base[0];
}

// Whether the entry's pass spans the portfolio parts a run combines (the run itself no part).
bool spans_parts(const RSKRUNBLOCK* run, const RSKPORTENTRY* entry) {
    const RSKRUNPARMS* parms = run->parms;
    return entry->kind == RSKPORT_READ_PRICES && entry->portfolio_parts > 1 &&
           (parms == nullptr || parms->portfolio_parts <= 1);
}

// Reads the instrument file (the entry's current part of it) again and hands every stored
// exposure to the analyses with its mitigated rows. A stored position is the one read at the
// place the loop read it (its part and its count among the part's positions): another of its
// identifier was handed over by the loop or passed over, and a position the loop refused (a
// negative or missing holding) was stored like any other that reached the analyses, so it is met
// here too and the positions after it are not shifted.
int deliver_part(RSKCON* con, RSKPORTENTRY* entry) {
    RSKRUNBLOCK* run = con->run_block;
    RSKLOOPRUN& loop = run->loop;
    RSKMITIGATIONCON* container = con->mit_container;
    RSKMITRUN* mr = container->run;
    RSKTRANFILE* file = &entry->file;
    if (rsktra0(con, file, 0) != 0 || rsk_upcalls.reset_positions(run, entry) != 0) {
        xpmlog(598, 2706, length_of(entry->name), text_of(entry->name), length_of(run->project_name),
               text_of(run->project_name));
        return 1;
    }
    loop.positions_counted = 0;
    for (;;) {
        if (run->instruments_buffer != nullptr)
            std::memset(run->instruments_buffer, 0, static_cast<size_t>(run->instruments_buffer_bytes));
        RSKINSTTYPE* type = nullptr;
        const int read = rsktra1(con, file, &type);
        if (read == RSKTRAN_END) break;
        if (read != RSKTRAN_READ) {
            xpmlog(598, 2706, length_of(entry->name), text_of(entry->name), length_of(run->project_name),
                   text_of(run->project_name));
            return 1;
        }
        ++loop.positions_counted;
        // Numbered as the position loop numbered it: after the kept positions before the range.
        loop.positions_before = static_cast<int64_t>(file->accepted_before);
        // Passed over by the loop as by the reading here: the instrument not taken, an identifier
        // too long to name a counterparty or netting set (taken in the loop's form).
        if (type == nullptr || rsk_take_identifiers(con) != nullptr || rsktrax(con) != 0) continue;
        rsk_upcalls.rsk_expand_instrument(con, type);
        // A position of zero quantity was passed over unpriced; one whose holding was refused
        // (held as 0) went on unvalued.
        if (run->holding_refused == RSKHOLDING_TAKEN && std::fabs(run->valuation.holding) <= kZeroQuantity) continue;
        char key[kIdLimit + 1];
        current_id(con, key);
        if (key[0] == '\0') continue;   // handed over by the loop
        hash_item* item = container->positions != nullptr ? hash_query(container->positions, key) : nullptr;
        auto* position = item != nullptr ? static_cast<RSKPOSITION*>(item->value) : nullptr;
        if (position == nullptr) {
            xpmlog(598, 331, static_cast<int>(std::strlen(key)), key);
            return 1;
        }
        if (position->counted != loop.positions_counted || position->part != mr->part) continue;   // another of that identifier
        RSKPRICERUN& p = run->pricing;
        p.type = type;
        p.skip = position->role == RSKPOS_MITIGANT ? 1 : 0;
        p.not_written = p.skip;
        position->rows = mr->exposure_rows;
        position->values = mr->exposure_values;
        if (read_position(container, key) == nullptr) return 1;
        restore_position(run, mr);
        // A mitigant's value is in the exposures it covers: it is not counted again. Its base row
        // joins the states' rows its pricing wrote, in the order of the file, so that a run
        // reading the prices back reads every position of the file.
        const int rc = p.skip ? rsk_upcalls.rsk_write_price_row(con, type)
                              : rsk_upcalls.run_analysis(con, type, &loop.class_reports);
        if (rc != 0 || run->abort) return rc > 0 ? rc : 1;
    }
    return 0;
}

// Hands the stored exposures to the analyses: those of the file, or of every portfolio part of
// it that a combining run read, part after part as they were stored.
int deliver_positions(RSKCON* con, RSKPORTENTRY* entry) {
    RSKRUNBLOCK* run = con->run_block;
    RSKMITRUN* mr = con->mit_container->run;
    if (!spans_parts(run, entry)) {
        mr->part = entry->current_part;
        return deliver_part(con, entry);
    }
    const int32_t last = entry->current_part;
    int rc = 0;
    for (int32_t part = 1; part <= entry->portfolio_parts && rc == 0; ++part) {
        entry->current_part = part;
        mr->part = part;
        rc = deliver_part(con, entry);
    }
    entry->current_part = last;
    return rc;
}

}  // namespace

bool mitigation_wanted(RSKCON* con) {
    return asked(con) && loaded(con) && has_types(con->mit_container) && con->mit_container->resolved;
}

bool mit_pass_for_entry(RSKCON* con, const RSKPORTENTRY* entry) {
    if (entry == nullptr || !mitigation_wanted(con) || con->mit_container->input_sources == nullptr) return false;
    char source[kIdLimit + 1];
    rsk_identifier_form(text_of(entry->name), static_cast<size_t>(length_of(entry->name)), source, kIdLimit);
    return hash_query(con->mit_container->input_sources, source) != nullptr;
}

bool mit_pass_over_read_prices(RSKCON* con) {
    const RSKRUNPARMS* parms = con != nullptr && con->run_block != nullptr ? con->run_block->parms : nullptr;
    if (parms == nullptr || parms->kind_counts[RSKPORT_READ_PRICES] <= 0) return false;
    for (int32_t i = 0; i < parms->entry_count; ++i)
        if (parms->entries[i].kind == RSKPORT_READ_PRICES && mit_pass_for_entry(con, &parms->entries[i])) return true;
    return false;
}

bool mit_pass_waits_for_parts(RSKCON* con, const RSKPORTENTRY* entry) {
    const RSKRUNPARMS* parms = con != nullptr && con->run_block != nullptr ? con->run_block->parms : nullptr;
    if (entry == nullptr || entry->kind != RSKPORT_READ_PRICES || entry->portfolio_parts <= 1) return false;
    if (parms != nullptr && parms->portfolio_parts > 1) return false;   // a part reading its own prices back
    return entry->current_part >= 1 && entry->current_part < entry->portfolio_parts;
}

int prepare_mit_run(RSKCON* con) {
    if (!asked(con)) return 0;
    if (!loaded(con)) {
        xpslog("%2zThe run asks for mitigation, but the environment has no mitigation model.");
        return 0;
    }
    RSKMITIGATIONCON* container = con->mit_container;
    container->resolved = 0;
    // Each row carries the exposure beside the value: the mitigation methods adjust it.
    con->run_block->second_value = 1;
    const int rc = rskrsvmitigation(con);
    if (rc == 0) container->resolved = 1;
    return rc;
}

int rskgenmitigation(RSKCON* con) {
    if (!asked(con) || !loaded(con) || !con->mit_container->resolved) return 0;
    RSKMITIGATIONCON* container = con->mit_container;
    if (!has_types(container)) {
        xpmlog(598, 302);
        return 1;
    }
    RSKRUNBLOCK* run = con->run_block;
    // The methods bind the mitigation variables to the buffers when they are generated.
    if (create_mit_buffer(con, run->state_count, run->row_doubles * static_cast<int32_t>(sizeof(double))) != 0) return 1;
    int rc = 0;
    for (hash_item* item = enumerate_table(container->types); item != nullptr; item = item->next) {
        auto* type = static_cast<RSKMITTYPE*>(item->value);
        if (type == nullptr) {
            xpmlog(598, 303);
            continue;
        }
        RSKTYPEMETHOD* record = type->run_method;
        if (record == nullptr || record->method == nullptr || !record->method->compiled || !in_run(con, &record->action))
            continue;
        const int one = rskgact(con, &record->action, nullptr);
        if (one > rc) rc = one;
    }
    return rc;
}

const std::vector<std::string>* mit_split_pairs(const RSKCON* con) {
    const RSKMITIGATIONCON* container = con != nullptr ? con->mit_container : nullptr;
    return container != nullptr && container->run != nullptr ? container->run->split_pairs : nullptr;
}

int64_t mit_output_rows(const RSKCON* con) {
    const RSKMITIGATIONCON* container = con != nullptr ? con->mit_container : nullptr;
    const auto* out = container != nullptr ? static_cast<const RSKMITOUTDS*>(container->output_dataset) : nullptr;
    return out != nullptr ? out->observations : -1;
}

int mit_label_output(RSKCON* con, const char* label, int length) {
    const RSKMITIGATIONCON* container = con != nullptr ? con->mit_container : nullptr;
    const auto* out = container != nullptr ? static_cast<const RSKMITOUTDS*>(container->output_dataset) : nullptr;
    if (out == nullptr || out->data == nullptr || out->data->handle == nullptr) return 1;
    return xolabel(out->data->handle, label, length) == 0 ? 0 : 1;
}

void mit_output_member(int32_t analysis_part, int32_t analysis_parts, int32_t portfolio_part,
                       int32_t portfolio_parts, char out[33]) {
    auto at_least_one = [](int32_t n) { return static_cast<int>(n > 0 ? n : 1); };
    char name[80];
    if (portfolio_parts > 1)
        std::snprintf(name, sizeof name, "ALLMITIGATION_%d_%d_%d_%d", at_least_one(analysis_part),
                      at_least_one(analysis_parts), at_least_one(portfolio_part), static_cast<int>(portfolio_parts));
    else if (analysis_parts > 1)
        std::snprintf(name, sizeof name, "ALLMITIGATION_%d_%d", at_least_one(analysis_part),
                      static_cast<int>(analysis_parts));
    else
        std::snprintf(name, sizeof name, "ALLMITIGATION");
    std::snprintf(out, 33, "%.32s", name);
}

void mit_position_member(const char* file, int32_t part, int32_t parts, char out[33]) {
    char suffix[32];
    if (parts > 1)
        std::snprintf(suffix, sizeof suffix, "_POS_%d_%d", static_cast<int>(part), static_cast<int>(parts));
    else
        std::snprintf(suffix, sizeof suffix, "_POS");
    const size_t room = 32 - std::strlen(suffix);
    size_t n = 0;
    for (; file[n] != 0 && n < room; ++n) out[n] = static_cast<char>(std::toupper(static_cast<unsigned char>(file[n])));
    std::snprintf(out + n, 33 - n, "%s", suffix);
}

int initialize_mit_stuff(RSKCON* con, RSKPORTENTRY* entry) {
    RSKRUNBLOCK* run = con->run_block;
    run->loop.mitigation_on = 0;
    if (!mitigation_wanted(con)) return 0;
    RSKMITIGATIONCON* container = con->mit_container;
    RSKMITRUN* mr = container->run;
    if (mr == nullptr) {
        xpmlog(598, 304, 36, "the run has not made them for itself");
        return 1;
    }
    // Only an instrument file with pairs (an input source of its name) waits for the pass.
    if (!mit_pass_for_entry(con, entry)) return 0;
    // A later part of the portfolio parts a run combines adds its positions to the file the
    // first part opened: the pass runs over the whole book once the last part is read.
    if (entry->kind == RSKPORT_READ_PRICES && entry->portfolio_parts > 1 && entry->current_part > 1 &&
        mr->file != nullptr) {
        hand_in_market(con, mr);
        run->loop.mitigation_on = 1;
        mr->part = entry->current_part;
        return 0;
    }
    rsk_identifier_form(text_of(entry->name), static_cast<size_t>(length_of(entry->name)), mr->source, kIdLimit);
    cleanup_mit_stuff(con);
    mr->part = entry->current_part;
    const RSKRUNPARMS* parms = run->parms;
    char member[33];
    mit_position_member(mr->source, parms != nullptr ? parms->analysis_part : 1, parms != nullptr ? parms->analysis_parts : 1,
                        member);
    qor_pool* pool = pool_of(con);
    utilfile* store = new_utilfile(pool, "WORK", member, UTILFILE_WRITE);
    RSKPOSFILE* file = store != nullptr ? new_position_file(pool, member, store, run->state_count, mr->statelength) : nullptr;
    if (file == nullptr) {
        if (store != nullptr) delete_utilfile(pool, store);
        xpmlog(598, 2797, static_cast<long>(sizeof(RSKPOSFILE)), "mitigation position file");
        return 1;
    }
    if (open_position_file(file) != 0) {
        delete_position_file(pool, file);
        xpmlog(598, 301, static_cast<int>(std::strlen(member)), member);
        return 1;
    }
    mr->file = file;
    mr->duplicates = 0;
    hand_in_market(con, mr);
    run->loop.mitigation_on = 1;
    return 0;
}

int write_position_pdv(RSKCON* con, RSKINSTTYPE* type) {
    RSKRUNBLOCK* run = con->run_block;
    RSKMITIGATIONCON* container = con->mit_container;
    RSKMITRUN* mr = container != nullptr ? container->run : nullptr;
    if (mr == nullptr || mr->file == nullptr) return 2;
    char key[kIdLimit + 1];
    current_id(con, key);
    if (key[0] == '\0') return 2;   // no identifier names it in a pair
    qor_pool* pool = pool_of(con);
    RSKPOSITION* position = new_position(pool, key, mr->file);
    const int entered = position != nullptr ? insert_position(pool, container, position) : 1;
    if (entered != 0) {
        if (position != nullptr) {
            // A key met again gives its ordinal back, so the records stay contiguous.
            --mr->file->count;
            delete_position(pool, position);
        }
        if (entered == 1) {
            xpmlog(598, 2797, static_cast<long>(sizeof(RSKPOSITION)), "mitigation position");
            return 1;
        }
        if (mr->duplicates++ < kNoteCap)
            xpslog("%2zThe position %s is stored already; this one goes unmitigated to the analyses.", key);
        return 2;
    }
    position->role = run->valuation.collateral ? RSKPOS_MITIGANT : RSKPOS_EXPOSURE;
    position->type = type;
    position->counted = run->loop.positions_counted;
    position->part = mr->part;
    stage_position(run, mr, position->role == RSKPOS_MITIGANT);
    position->rows = mr->exposure_rows;
    position->values = mr->exposure_values;
    return write_position(container, position) == 0 ? 0 : 1;
}

int run_mit_methods(RSKCON* con, RSKPORTENTRY* entry) {
    RSKMITIGATIONCON* container = con->mit_container;
    RSKMITRUN* mr = container->run;
    if (open_output(con) != 0) return 1;
    hand_in_market(con, mr);
    const int rc = rskrunmitigation(con, mr->source);
    // The pairs left the last state's market in the current vector: the positions handed to the
    // analyses next (their INSTVALS rows among them) read the base state, as the loop left it.
    if (mr->current_market != nullptr && mr->base_market != nullptr && mr->base_bytes > 0 &&
        mr->current_market != mr->base_market)
        std::memcpy(mr->current_market, mr->base_market, static_cast<size_t>(mr->base_bytes));
    if (rc != 0) {
        xpmlog(598, 333, length_of(entry->name), text_of(entry->name));
        return 1;
    }
    return deliver_positions(con, entry);
}

void cleanup_mit_stuff(RSKCON* con) {
    if (con->run_block != nullptr) con->run_block->loop.mitigation_on = 0;
    RSKMITIGATIONCON* container = con->mit_container;
    if (container == nullptr) return;
    RSKMITRUN* mr = container->run;
    qor_pool* pool = mr != nullptr ? mr->pool : pool_of(con);
    // The inputs of every input source: a pass that failed may have left one open.
    for (hash_item* s = container->input_sources != nullptr ? enumerate_table(container->input_sources) : nullptr;
         s != nullptr; s = s->next) {
        const auto* input = static_cast<const RSKCPTYINSRC*>(s->value);
        if (input == nullptr || input->datasets == nullptr) continue;
        for (hash_item* d = enumerate_table(input->datasets); d != nullptr; d = d->next) {
            auto* set = static_cast<RSKMITDS*>(d->value);
            if (set != nullptr && set->input != nullptr && set->input->open) close_mitigation_input(set);
        }
    }
    delete_positions(pool, container);
    if (mr != nullptr && mr->file != nullptr) {
        close_position_file(mr->file);
        delete_position_file(pool, mr->file);
        mr->file = nullptr;
    }
}

int close_mit_run(RSKCON* con) {
    RSKMITIGATIONCON* container = con != nullptr ? con->mit_container : nullptr;
    if (container == nullptr) return 0;
    cleanup_mit_stuff(con);
    int rc = 0;
    if (auto* out = static_cast<RSKMITOUTDS*>(container->output_dataset)) {
        if (close_mit_out_dataset(out) != 0) rc = 2;
        delete_mit_out_ds(con->current_pool, out);
        container->output_dataset = nullptr;
    }
    free_mit_buffer(con);
    container->resolved = 0;
    return rc;
}
