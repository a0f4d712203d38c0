// The mitigation run: each observation of the input source's mitigation data sets pairs an
// exposure position with a mitigant position, and the type's method runs over every state.
#include <cctype>
#include <cstring>
#include <new>

#include "common/memory/pool_memory.h"
#include "engine/compiler/compiler_driver.h"
#include "engine/compiler/dependencies.h"
#include "engine/counterparty/mitigation_run.h"
#include "engine/counterparty/identifier_form.h"
#include "engine/tables/method_records.h"
#include "engine/tables/upcall_table.h"
#include "engine/tables/use_entries.h"
#include "engine/tables/variable_record.h"
#include "host/missing.h"
#include "host/print.h"

namespace {

// active_container returns the container only when the state field equals this value.
constexpr int32_t kContainerActive = 55;
// Identifiers are kept in at most 32 characters plus a NUL byte, the form used for stored position
// keys.
constexpr size_t kIdLimit = 32;
// Notes on skipped pairs and missing methods share this cap per run.
constexpr int32_t kNoteCap = 10;

RSKMITIGATIONCON* active_container(RSKCON* con) {
    return con != nullptr && con->mit_container != nullptr && con->mit_container_state == kContainerActive
               ? con->mit_container
               : nullptr;
}

// The value storage of a container system variable, or null.
RSKVARIABLE* system_variable(const RSKMITIGATIONCON* container, const char* name) {
    // Returns null when the name is absent, has no variable, or the variable has no value storage.
    // Callers can then treat all three the same way.
    hash_item* item = hash_query(container->system_variables, name);
    auto* entry = item != nullptr ? static_cast<RSKMITVAR*>(item->value) : nullptr;
    return entry != nullptr && entry->variable != nullptr && entry->variable->value != nullptr ? entry->variable : nullptr;
}

// Bytes of an input variable's storage.
int32_t storage_bytes(const RSKVARIABLE* v) {
    // A value_class of 1 is an 8-byte number. Otherwise the storage size is used, or the
    // variable's length when no storage size is set.
    if (v->value_class == 1) return 8;
    return v->storage_size > 0 ? static_cast<int32_t>(v->storage_size) : static_cast<int32_t>(v->length);
}

// An identifier from a text variable in the form of every comparison of identifiers, at most 32
// characters. False when the variable is missing.
bool take_id(const RSKMITIGATIONCON* container, const char* name, char out[kIdLimit + 1]) {
    // A text of "  c02   " comes out as "C02". A longer identifier is cut at 32 characters.
    const RSKVARIABLE* v = system_variable(container, name);
    if (v == nullptr) return false;
    rsk_identifier_form(static_cast<const char*>(v->value), static_cast<size_t>(storage_bytes(v)), out, kIdLimit);
    return true;
}

// Runs before each observation, so a pair never sees input left over from the pair before.
void clear_inputs(RSKMITIGATIONCON* container) {
    for (hash_item* item = enumerate_table(container->variables); item != nullptr; item = item->next) {
        auto* entry = static_cast<RSKMITVAR*>(item->value);
        RSKVARIABLE* v = entry != nullptr ? entry->variable : nullptr;
        // Output variables keep their values, and only input storage is reset.
        if (v == nullptr || v->value == nullptr || entry->role == RSKCPTYROLE_OUTPUT) continue;
        // Numbers are set to the missing value, and texts to zero bytes over their whole storage.
        if (v->value_class == 1) {
            const double missing = qor::missing();
            std::memcpy(v->value, &missing, sizeof missing);
        } else {
            std::memset(v->value, 0, static_cast<size_t>(storage_bytes(v)));
        }
    }
}

// Runs one block of the pair's method on the run's execution record: 0 or 1.
int run_block(RSKCON* con, RSKMITTYPE* type, int block) {
    // The block runs on the run's shared execution record. The caller must have made the run.
    RSKMITRUN* run = con->mit_container->run;
    RSKACTION* action = &type->run_method->action;
    // Points the record at the market vector that mitigatestate last filled, so the method reads
    // the current state's market.
    if (run->record != nullptr && run->current_market != nullptr)
        run->record->market_vector = reinterpret_cast<double*>(run->current_market);
    // The action is switched on for the block, the record is executed, and then the block is
    // switched off again.
    rskmact(con, action, block, 1, 0);
    const int rc = rskrcmp(con, run->record, 0);
    rskmact(con, action, block, 0, 0);
    return rc == 0 ? 0 : 1;
}

bool has_compiled_method(const RSKMITTYPE* type) {
    return type != nullptr && type->run_method != nullptr && type->run_method->method != nullptr &&
           type->run_method->method->compiled != 0;
}

// The method's mitigation variables that the type does not hold: 598/317 each; 1 when any.
int mitigation_compare_vars_args(RSKMITIGATIONCON* container, RSKMITTYPE* type) {
    // Only mitigation-kind variables that the method uses are checked. One that is a container
    // variable but neither a system variable nor one of the type's own is reported.
    int rc = 0;
    const RSKOBJNAME& method = type->run_method->name;
    for (RSKUSEENTRY* use = action_uses(&type->run_method->action); use != nullptr; use = use->next) {
        const RSKVARIABLE* v = use->variable;
        if (v == nullptr || v->kind != RSKVKIND_MITIGATION) continue;
        char name[kRskObjectNameCapacity + 1];
        // Names are upper-cased and cut to the object name capacity before lookup, matching the
        // keys of the container's tables.
        size_t n = v->name.name.length < kRskObjectNameCapacity ? v->name.name.length : kRskObjectNameCapacity;
        for (size_t i = 0; i < n; ++i) name[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(v->name.name.text[i])));
        name[n] = '\0';
        if (hash_query(container->variables, name) == nullptr || hash_query(container->system_variables, name) != nullptr ||
            hash_query(type->variables, name) != nullptr)
            continue;
        xpmlog(598, 317, static_cast<int>(n), name, static_cast<int>(type->name_length), type->name,
               static_cast<int>(method.name.length), method.name.text);
        rc = 1;
    }
    return rc;
}

// A note for a skipped pair, the first ten of a run.
bool note_allowed(RSKMITRUN* run) { return run->messages++ < kNoteCap; }

// Keeps a pair of which the run holds one position (RSKMITRUN::split_pairs). 0, or 1 without memory.
int note_split_pair(RSKMITRUN* run, const char* exposure, const char* mitigant, bool holds_exposure) {
    // The entry is exposure, tab, mitigant, tab, then "exposure" or "mitigant" for the side held:
    // "E1\tM1\texposure".
    try {
        // The list is made on the first split pair, and on later ones it grows.
        if (run->split_pairs == nullptr) run->split_pairs = new std::vector<std::string>;
        std::string pair(exposure);
        pair.push_back('\t');
        pair += mitigant;
        pair += holds_exposure ? "\texposure" : "\tmitigant";
        run->split_pairs->push_back(std::move(pair));
    } catch (const std::bad_alloc&) {
        return 1;
    }
    return 0;
}

}  // namespace

// Null only for a null pool. The record is zeroed apart from its type.
RSKMIT* new_mit(qor_pool* pool, RSKMITTYPE* type) {
    if (pool == nullptr) return nullptr;
    auto* m = static_cast<RSKMIT*>(vmalcp_handler(pool, sizeof(RSKMIT), QOR_ALLOC_ZERO));
    if (m != nullptr) m->type = type;
    return m;
}

// Returns 1 for a null pool. A null record is a no-op.
int delete_mit(qor_pool* pool, RSKMIT* mitigation) {
    if (pool == nullptr) return 1;
    if (mitigation != nullptr) vmfree_handler(pool, mitigation, sizeof *mitigation, QOR_FREE_SIZED);
    return 0;
}

// Reads observation `number` into the container's variables and binds the pair. Returns 0 to run
// it, 1 on failure, and 2 to skip it.
int get_mit(RSKCON* con, RSKMITDS* set, int64_t number) {
    RSKMITIGATIONCON* container = con->mit_container;
    RSKMITRUN* run = container->run;
    auto* obs = static_cast<dataset_obs*>(set->observation);
    // The input observation must already be built, which exec_mits_in_dataset does before its
    // loop.
    obs->number = number;
    if (read_obs(set->input, obs) != 0) {
        xpmlog(598, 314, static_cast<int>(number));
        return 1;
    }
    // Exposure, mitigant and type name are each taken in identifier form. The type is therefore
    // found under an upper-cased name.
    char exposure[kIdLimit + 1], mitigant[kIdLimit + 1], type_name[kIdLimit + 1];
    static const char* const kIds[] = {"EXPOSUREID", "MITIGANTID", "MITIGATIONTYPE"};
    char* outs[] = {exposure, mitigant, type_name};
    for (int i = 0; i < 3; ++i)
        if (!take_id(container, kIds[i], outs[i])) {
            xpmlog(598, 315, static_cast<int>(std::strlen(kIds[i])), kIds[i]);
            return 1;
        }
    // An unknown type name fails the observation with 598/315, not just the pair.
    hash_item* found = hash_query(container->types, type_name);
    auto* type = found != nullptr ? static_cast<RSKMITTYPE*>(found->value) : nullptr;
    if (type == nullptr) {
        xpmlog(598, 315, static_cast<int>(std::strlen(type_name)), type_name);
        return 1;
    }
    // One pair record is made on the first observation and reused for each later one.
    auto* mit = static_cast<RSKMIT*>(container->current);
    if (mit == nullptr) {
        mit = new_mit(run->pool, type);
        if (mit == nullptr) {
            xpmlog(598, 316);
            return 1;
        }
        container->current = mit;
    }
    mit->type = type;
    // Cleared so that a skipped pair leaves no positions from the previous pair bound.
    mit->exposure = mit->mitigant = nullptr;
    std::memcpy(mit->exposure_id, exposure, sizeof exposure);
    std::memcpy(mit->mitigant_id, mitigant, sizeof mitigant);
    // A pair is run only when both positions are stored apart, the mitigant as a mitigant:
    // anything else would let one record's write-back overwrite the other's.
    // An identifier that names no stored position (a filtered run leaves many out) is said
    // under the same cap as the other skipped pairs.
    RSKPOSITION* e = lookup_position(container, exposure);
    RSKPOSITION* m = lookup_position(container, mitigant);
    if (e == nullptr || m == nullptr) {
        // Only a pair of which exactly one side is stored is kept in the split list. If the list
        // cannot grow, the run fails.
        if ((e == nullptr) != (m == nullptr) && note_split_pair(run, exposure, mitigant, e != nullptr) != 0) {
            xpmlog(598, 316);
            return 1;
        }
        // Each missing side takes one note from the shared cap of ten.
        if (e == nullptr && note_allowed(run)) xpmlog(598, 300, static_cast<int>(std::strlen(exposure)), exposure);
        if (m == nullptr && note_allowed(run)) xpmlog(598, 300, static_cast<int>(std::strlen(mitigant)), mitigant);
        return 2;
    }
    // Same position, a mitigant side not priced as a mitigant, or an exposure side priced as one:
    // each is skipped with a note.
    if (e == m || m->role != RSKPOS_MITIGANT || e->role == RSKPOS_MITIGANT) {
        if (note_allowed(run))
            xpslog("%2zThe mitigation pair %s and %s is skipped: %s.", exposure, mitigant,
                   e == m ? "both name the same position"
                          : (m->role != RSKPOS_MITIGANT ? "the mitigant was priced as an exposure"
                                                        : "the exposure was priced as a mitigant"));
        return 2;
    }
    // Both positions read into the run's state buffers, and mitigatestate works directly on those
    // buffers.
    e->rows = run->exposure_rows;
    e->values = run->exposure_values;
    m->rows = run->mitigant_rows;
    m->values = run->state_values;
    // A failed read has already been logged with the key by read_position.
    if (read_position(container, exposure) == nullptr || read_position(container, mitigant) == nullptr) return 1;
    mit->exposure = e;
    mit->mitigant = m;
    return 0;
}

// State s counts from 1, and s = 1 is the base case. Each state's row sits (s − 1) × statelength
// bytes into the position's rows.
int mitigatestate(RSKCON* con, RSKMIT* mitigation, int32_t s) {
    RSKMITIGATIONCON* container = con->mit_container;
    RSKMITRUN* run = container->run;
    const size_t length = static_cast<size_t>(run->statelength);
    // The state's market vector: the base case for s = 1, else market state s - 1.
    // A market state holds the front of a vector (header, mask, the variables it changes): it
    // is copied over the base case, which the state before it (s - 1 >= 1) left in place.
    if (run->current_market != nullptr && run->market_bytes > 0) {
        // When market_states is positive, a state beyond it has no buffered vector. The current
        // market is then left as it is.
        const bool in_buffer = run->state_markets != nullptr && (run->market_states <= 0 || s - 1 <= run->market_states);
        // For s = 3 the source is state_markets plus one stride, and for s = 1 it is base_market.
        const uint8_t* from = s == 1 ? run->base_market
                                     : (in_buffer ? run->state_markets + static_cast<int64_t>(s - 2) * run->market_stride
                                                  : nullptr);
        // The base case copies base_bytes when set. Every market state copies market_bytes.
        const int32_t bytes = s == 1 && run->base_bytes > 0 ? run->base_bytes : run->market_bytes;
        if (from != nullptr && from != run->current_market)
            std::memcpy(run->current_market, from, static_cast<size_t>(bytes));
    }
    uint8_t* exposure_row = run->exposure_rows + static_cast<int64_t>(s - 1) * run->statelength;
    uint8_t* mitigant_row = run->mitigant_rows + static_cast<int64_t>(s - 1) * run->statelength;
    std::memcpy(run->exposure_vector, exposure_row, length);
    // Sixteen bytes of the mitigant row are used: the second 8 hold the adjusted value.
    std::memcpy(run->mitigant_record, mitigant_row, 16);
    double* state_value = &run->state_values[s - 1];

    // The mitigant's adjusted value is stored as a non-positive amount; the method sees it
    // positive. A missing value passes as it is.
    double stored;
    std::memcpy(&stored, run->mitigant_record + 8, sizeof stored);
    // A stored −5.0 is passed in as 5.0, and a stored 3.0 as 0.0.
    double adjusted = qor::is_missing(stored) ? stored : (stored <= 0.0 ? -stored : 0.0);
    run->mitigant_adjusted = adjusted;
    std::memcpy(run->mitigant_record + 8, &adjusted, sizeof adjusted);
    // A state value of exactly zero takes the adjusted value, and a missing one stays missing.
    if (!qor::is_missing(*state_value) && *state_value == 0.0) *state_value = adjusted;
    run->mitigant_value = *state_value;

    // The base case is run as a base case (marker 1, indicator 1.0), every other state not.
    if (run->base_marker != nullptr) *run->base_marker = s == 1 ? 1 : 0;
    if (run->base_indicator != nullptr) *run->base_indicator = s == 1 ? 1.0 : 0.0;
    // A failing main block stops this state before anything is written back to the rows.
    if (run_block(con, mitigation->type, RSKBLK_MAIN) != 0) return 1;

    double value;
    // Bytes 8–16 of the exposure vector hold the adjusted exposure. A negative result is stored as
    // 0.
    std::memcpy(&value, run->exposure_vector + 8, sizeof value);
    if (!qor::is_missing(value) && value < 0.0) {
        value = 0.0;
        std::memcpy(run->exposure_vector + 8, &value, sizeof value);
    }
    std::memcpy(&value, run->mitigant_record + 8, sizeof value);
    // If the method leaves 4.0, the output reports 4.0 and the row keeps −4.0. If it leaves −2.0,
    // the output reports 0 and the row keeps 0.
    if (!qor::is_missing(value)) {
        // The output reports the adjusted value the method left, as a positive amount.
        run->mitigant_adjusted = value >= 0.0 ? value : 0.0;
        const double kept = value >= 0.0 ? -value : 0.0;
        std::memcpy(run->mitigant_record + 8, &kept, sizeof kept);
    } else {
        run->mitigant_adjusted = value;
    }
    *state_value = run->mitigant_value;
    // The changed vectors go back into the state's rows. write_position later stores them in the
    // file.
    std::memcpy(exposure_row, run->exposure_vector, length);
    std::memcpy(mitigant_row, run->mitigant_record, 16);
    return 0;
}

// Appends one observation for the current pair and state. It does nothing when there is no output,
// no built observation, or no pair.
int write_mitigation_output(RSKCON* con) {
    RSKMITIGATIONCON* container = con->mit_container;
    auto* out = static_cast<RSKMITOUTDS*>(container->output_dataset);
    auto* mit = static_cast<RSKMIT*>(container->current);
    if (out == nullptr || out->observation == nullptr || mit == nullptr) return 0;
    RSKMITRUN* run = container->run;
    // The field is blank-filled and the identifier copied in, cut at the output width.
    auto put_id = [&](char* to, const char* id) {
        std::memset(to, ' ', static_cast<size_t>(out->id_length));
        size_t n = std::strlen(id);
        if (n > static_cast<size_t>(out->id_length)) n = static_cast<size_t>(out->id_length);
        std::memcpy(to, id, n);
    };
    put_id(out->exposure_id, mit->exposure_id);
    put_id(out->mitigant_id, mit->mitigant_id);
    // The exposure vector's first 8 bytes are the exposure, and the next 8 the adjusted exposure.
    std::memcpy(&out->exposure, run->exposure_vector, sizeof(double));
    std::memcpy(&out->adjusted_exposure, run->exposure_vector + 8, sizeof(double));
    out->mitigant_value = run->mitigant_value;
    out->mitigant_adjusted = run->mitigant_adjusted;
    // The computed columns are the exposure's own in this state: its row holds them.
    if (rsk_upcalls.rskex_load_type_row_outputs != nullptr && mit->exposure != nullptr)
        rsk_upcalls.rskex_load_type_row_outputs(con, mit->exposure->type,
                                                reinterpret_cast<const double*>(run->exposure_vector));
    // Observations are numbered on from the output's count, so a pair with 4 states adds 4
    // consecutive numbers.
    out->observation->number = out->observations + 1;
    if (write_obs(out->data, out->observation) != 0) {
        xpmlog(598, 301, 13, "ALLMITIGATION");
        return 1;
    }
    // The count is taken back from the data set after each write.
    out->observations = out->data->observations;
    out->current = out->observation->number;
    return 0;
}

// Runs every observation of one mitigation data set. A pair with a failing block or state stops
// the whole data set with 1, while skipped pairs are passed over.
int exec_mits_in_dataset(RSKCON* con, RSKMITDS* set) {
    RSKMITIGATIONCON* container = con->mit_container;
    RSKMITRUN* run = container->run;
    // The input observation that get_mit reads into is built once per data set.
    if (build_mit_input_obs(con, set) == nullptr) return 1;
    for (int64_t n = 1; n <= set->observations; ++n) {
        set->current = static_cast<int32_t>(n);
        // `current` records the observation number for the code the pair runs, before its inputs
        // are read.
        clear_inputs(container);
        const int got = get_mit(con, set, n);
        if (got == 1) {
            xpmlog(598, 307, static_cast<int>(n));
            return 1;
        }
        // Skipped pairs were noted under the cap in get_mit.
        if (got == 2) continue;
        auto* mit = static_cast<RSKMIT*>(container->current);
        RSKMITTYPE* type = mit->type;
        // A type with no compiled method is skipped with a capped note, not failed.
        if (!has_compiled_method(type)) {
            if (note_allowed(run)) xpmlog(598, 308, static_cast<int>(type->name_length), type->name);
            continue;
        }
        mitigation_compare_vars_args(container, type);   // reported; the pair still runs
        // The instance blocks bracket the states: init once, then each state with its output row,
        // then term.
        if (run_block(con, type, RSKBLK_INST_INIT) != 0) {
            xpmlog(598, 309, static_cast<int>(type->name_length), type->name);
            return 1;
        }
        for (int32_t s = 1; s <= run->state_count; ++s) {
            if (mitigatestate(con, mit, s) != 0) {
                xpmlog(598, 310, static_cast<int>(s - 1), static_cast<int>(type->name_length), type->name);
                return 1;
            }
            if (write_mitigation_output(con) != 0) return 1;
        }
        if (run_block(con, type, RSKBLK_INST_TERM) != 0) {
            xpmlog(598, 311, static_cast<int>(type->name_length), type->name);
            return 1;
        }
        // Both records are written back only after every state ran. A failure earlier leaves the
        // file as it was read.
        if (write_position(container, mit->exposure) != 0 || write_position(container, mit->mitigant) != 0) return 1;
    }
    return 0;
}

// Returns 0 when there is nothing to run: no active container, no such source, or a source with no
// data sets. It returns 1 on the first failure.
int rskrunmitigation(RSKCON* con, const char* source) {
    RSKMITIGATIONCON* container = active_container(con);
    if (container == nullptr || container->input_sources == nullptr || source == nullptr) return 0;
    hash_item* item = hash_query(container->input_sources, source);
    auto* input = item != nullptr ? static_cast<RSKCPTYINSRC*>(item->value) : nullptr;
    if (input == nullptr || input->datasets == nullptr || enumerate_table(input->datasets) == nullptr) return 0;
    // The run's buffers must have been made for this run before a mitigation pass, or the pass
    // fails with 598/304.
    if (container->run == nullptr) {
        xpmlog(598, 304, 36, "the run has not made them for itself");
        return 1;
    }
    // The source's data sets run one after another. Each is opened, run and closed before the next
    // one starts.
    for (hash_item* d = enumerate_table(input->datasets); d != nullptr; d = d->next) {
        auto* set = static_cast<RSKMITDS*>(d->value);
        if (set == nullptr) continue;
        const int opened = open_mitigation_dataset(con, set);
        if (opened != 0) {
            xpmlog(598, 305, static_cast<int>(set->name_length), set->name);
            return 1;
        }
        // Each input is open for its own pass only: closed after it, also after a failure.
        const int executed = exec_mits_in_dataset(con, set);
        const int closed = close_mitigation_input(set);
        if (executed != 0) {
            xpmlog(598, 306, static_cast<int>(set->name_length), set->name);
            return 1;
        }
        // A close failure stops the pass only after a successful run, since a failed run has
        // already returned with its own message.
        if (closed != 0) return 1;
    }
    return 0;
}
