// The counterparty run over an input source: for every observation of each of its data sets the
// type's method runs INST_INIT, MAIN in the base case and every market state, and INST_TERM, and
// the counterparty's rows of values go to the data set's output member as one block.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "common/memory/pool_memory.h"
#include "engine/compiler/compiler_driver.h"
#include "engine/compiler/dependencies.h"
#include "engine/counterparty/containers.h"
#include "engine/counterparty/counterparty_index.h"
#include "engine/counterparty/counterparty_refs.h"
#include "engine/counterparty/counterparty_run.h"
#include "engine/counterparty/counterparty_storage.h"
#include "engine/files/instrument_file.h"
#include "engine/model/variables/variables.h"
#include "engine/tables/method_records.h"
#include "engine/tables/pricing_records.h"
#include "engine/tables/project_run_records.h"
#include "engine/tables/run_block.h"
#include "engine/tables/upcall_table.h"
#include "engine/tables/variable_record.h"
#include "host/print.h"

namespace {

constexpr int kCounterpartyTableHint = 10000;

// The program record the counterparty methods run on: block 0's instance on the current market
// vector (null without a run: the program's block 0).
RSKPROGRECORD* method_record(RSKCON* con) {
    RSKRUNBLOCK* run = con->run_block;
    if (run == nullptr || run->compile.programs == nullptr) return nullptr;
    RSKPROGRECORD* record = &run->compile.programs[0];
    if (run->market_vectors[0] != nullptr) record->market_vector = reinterpret_cast<double*>(run->market_vectors[0]);
    if (run->row0 != nullptr) record->row_vector = run->row0;
    if (record->instance == nullptr) record->instance = rskcmpi(con, 0);
    return record;
}

// The base-case indicator's slot in the current market vector, or null when the run has none.
double* base_indicator(RSKCON* con) {
    const RSKSYSVARS* sys = con->system_variables;
    if (sys == nullptr || sys->base_case == nullptr) return nullptr;
    return static_cast<double*>(sys->base_case->run.state_address[0]);
}

// Runs one block of the type's method once. A method without that block has nothing to run: the
// program is not run for it (most scoring methods have neither INST_INIT nor INST_TERM, and a
// run per counterparty for each would cost as much as scoring a state). 0, or the program's code.
int run_block(RSKCON* con, RSKTYPEMETHOD* method, int block, int state) {
    if (!rskmact_entered(con, &method->action, block)) return 0;
    rskmact(con, &method->action, block, 1, 0);
    const int rc = rskrcmp(con, method_record(con), state);
    rskmact(con, &method->action, block, 0, 0);
    return rc;
}

int runcptyinit(RSKCON* con, RSKTYPEMETHOD* method) { return run_block(con, method, RSKBLK_INST_INIT, 0); }
int runcptyterm(RSKCON* con, RSKTYPEMETHOD* method) { return run_block(con, method, RSKBLK_INST_TERM, 0); }

// MAIN in the base case into row 0 of the value buffer, with the saved base state in the
// current market vector. This run binds the program to that vector, the value vector and the
// references, and fills `move` with what a state after it must move (rskrcmp_bind): the states
// after it only change what the vectors hold. 0 or the code.
int scorebasecase(RSKCON* con, RSKPROGRECORD* record, RSKSTATEMOVE* move) {
    RSKRUNBLOCK* run = con->run_block;
    RSKCPTYCON* c = con->cpty_container;
    if (run->market_vectors[0] != nullptr && run->market_vectors[1] != nullptr)
        std::memcpy(run->market_vectors[0], run->market_vectors[1], static_cast<size_t>(run->vector_size));
    const uint8_t marker = run->pricing.base_in_progress;
    run->pricing.base_in_progress = 1;
    if (double* indicator = base_indicator(con)) *indicator = 1.0;
    const auto length = static_cast<size_t>(c->statelength);
    std::memset(c->value_vector, 0, length);
    const int rc = rskrcmp_bind(con, record, 0, move);
    if (rc == 0) std::memcpy(cpty_state_row(c, 0), c->value_vector, length);
    run->pricing.base_in_progress = marker;
    return rc;
}

// The states of the buffer in place, one after another from `state`, into the rows from `row`:
// the value vector cleared, the record moved to the state as the base case's `move` says (two
// pointer stores, and the references and array factors only when the program has them), the
// program run, the values copied to the row. A move that only stores the market state is the
// compiler's own loop over the states (cmpfloop): this loop runs 250 states for every
// counterparty, and a call per state would cost about as much as the method. 0 or the code.
int score_states_in_place(RSKCON* con, RSKPROGRECORD* record, const RSKSTATEMOVE& move, uint8_t* state,
                          size_t state_size, uint8_t* row, int32_t states) {
    const RSKCPTYCON* c = con->cpty_container;
    const auto length = static_cast<size_t>(c->statelength);
    auto* values = static_cast<uint8_t*>(c->value_vector);
    int rc = 0;
    cmp_instance* outer = nullptr;
    if (move.market_slot >= 0 && rskrcmp_loop_begin(&move, &outer)) {
        cmp_state_loop loop{move.market_slot, states, state, static_cast<int64_t>(state_size), values, row,
                            static_cast<int64_t>(length), 1.0, 0};
        rc = cmpfloop(move.instance, &loop);
        rskrcmp_loop_end(outer);
        return rc == CMP_RUN_OK ? 0 : 2;
    }
    for (int32_t k = 1; k <= states; ++k, state += state_size, row += length) {
        std::memset(values, 0, length);
        record->market_vector = reinterpret_cast<double*>(state);
        if ((rc = rskrcmp_step(con, &move, record, k)) != 0) break;
        std::memcpy(row, values, length);
    }
    return rc;
}

// MAIN in every market state k into row k. When the states hold every market variable the
// program reads, it runs on each state where it lies in the state buffer, as the pricing loop
// does. Else the state is copied into the market vector the base case bound, its base-case
// indicator set to 0.0. 0 or the code.
int scorestates(RSKCON* con, RSKPROGRECORD* record, const RSKSTATEMOVE& move, bool in_place) {
    RSKRUNBLOCK* run = con->run_block;
    RSKCPTYCON* c = con->cpty_container;
    const int32_t states = c->state_count - 1;
    if (states <= 0) return 0;
    const RSKSTATEBUF& buffer = run->state_buffer;
    uint8_t* market = run->market_vectors[0];
    // A run that reads its positions' prices back (a combining run, a rerun over stored prices)
    // prices nothing in the market states and may hold none: the positions read the base case
    // alone, so the states' rows stay as they are.
    if (buffer.states == nullptr && run->loop.reading_prices) return 0;
    if (buffer.states == nullptr || states > buffer.capacity || market == nullptr) return 1;
    const auto state_size = static_cast<size_t>(run->state_size);
    auto* row = static_cast<uint8_t*>(cpty_state_row(c, 1));
    // Without a record (no run) each run binds block 0 again.
    if (in_place && record != nullptr) {
        const int rc = score_states_in_place(con, record, move, buffer.states, state_size, row, states);
        // The next counterparty's blocks start on the current market vector again.
        record->market_vector = reinterpret_cast<double*>(market);
        return rc;
    }
    double* indicator = base_indicator(con);
    const auto length = static_cast<size_t>(c->statelength);
    auto* values = static_cast<uint8_t*>(c->value_vector);
    const uint8_t* state = buffer.states;
    for (int32_t k = 1; k <= states; ++k, state += state_size, row += length) {
        std::memset(values, 0, length);
        std::memcpy(market, state, state_size);
        if (indicator != nullptr) *indicator = 0.0;
        if (const int rc = rskrcmp_again(con, record, k); rc != 0) return rc;
        std::memcpy(row, values, length);
    }
    return 0;
}

// The saved base state back into the current market vector, as the run left it before the
// states were copied in: a base pricing that restores only once per run must not start from the
// last state copied.
void put_base_state_back(RSKCON* con) {
    RSKRUNBLOCK* run = con->run_block;
    if (run == nullptr || run->market_vectors[0] == nullptr || run->market_vectors[1] == nullptr) return;
    std::memcpy(run->market_vectors[0], run->market_vectors[1], static_cast<size_t>(run->vector_size));
}

// The type's method when it has been compiled, else null.
RSKTYPEMETHOD* compiled_method(const RSKCPTY* counterparty) {
    const RSKCPTYTYPE* type = counterparty->type;
    RSKTYPEMETHOD* method = type->run_method != nullptr ? type->run_method : type->method_record;
    return method != nullptr && method->method != nullptr && method->method->compiled ? method : nullptr;
}

// Records the counterparty under its identifier; an identifier already there keeps its first
// record and the new one is given back. 0, or 1 after 598/7711 ("The counterparty could not be recorded").
int record_cpty(RSKCON* con, RSKCPTY* counterparty) {
    RSKCPTYCON* c = con->cpty_container;
    qor_pool* pool = con->current_pool;
    if (hash_item* first = hash_query(c->counterparties, counterparty->id)) {
        c->current = static_cast<RSKCPTY*>(first->value);
        delete_cpty(pool, counterparty);
        return 0;
    }
    hash_item* item = create_hash_item(pool, counterparty->id, counterparty);
    if (item == nullptr || hash_insert(c->counterparties, item) != HASH_INSERTED) {
        if (item != nullptr) del_hash_item(pool, item);
        delete_cpty(pool, counterparty);
        c->current = nullptr;
        xpmlog(598, 7711);
        return 1;
    }
    return 0;
}

// Switches MAIN of `action` on in block 0's run list, and that of the action `*on` off (null:
// none). Each switch rebuilds the run list: consecutive counterparties of one method without
// INST_INIT or INST_TERM keep MAIN on from one to the next, and no program runs in between.
void switch_main(RSKCON* con, RSKACTION** on, RSKACTION* action) {
    if (*on == action) return;
    if (*on != nullptr) rskmact(con, *on, RSKBLK_MAIN, 0, 0);
    if (action != nullptr) rskmact(con, action, RSKBLK_MAIN, 1, 0);
    *on = action;
}

// Runs the method of one counterparty over the base case and every state into the value
// buffer, with MAIN left on (`*main_on`) unless a block of the method must run alone after it.
// 0, or 1 after its message.
int score_cpty(RSKCON* con, RSKTYPEMETHOD* method, const RSKCPTY* counterparty, bool in_place,
               RSKACTION** main_on) {
    RSKCPTYCON* c = con->cpty_container;
    cpty_compare_cptyvars_args(method->method, counterparty, c);
    // The references its method reads are resolved for this counterparty; one that cannot be
    // resolved reads the missing value (the resolver says why).
    load_cpty_ref_vars(con);
    if (rskmact_entered(con, &method->action, RSKBLK_INST_INIT)) switch_main(con, main_on, nullptr);
    if (runcptyinit(con, method) != 0) {
        xpmlog(598, 7712);
        xpmlog(598, 7707);
        return 1;
    }
    // MAIN stays on over the base case and every state.
    switch_main(con, main_on, &method->action);
    RSKPROGRECORD* record = method_record(con);
    RSKSTATEMOVE move{};
    int rc = scorebasecase(con, record, &move);
    if (rc == 0) rc = scorestates(con, record, move, in_place);
    if (rc != 0 || rskmact_entered(con, &method->action, RSKBLK_INST_TERM)) switch_main(con, main_on, nullptr);
    if (rc != 0) {
        xpmlog(598, 7708);
        return 1;
    }
    if (runcptyterm(con, method) != 0) {
        xpmlog(598, 7709);
        xpmlog(598, 7709);
        return 1;
    }
    return 0;
}

// Blocks of consecutive counterparties gathered for one write of the output member: a write
// per counterparty costs more than scoring it. Without the memory, each block is written alone.
struct BlockBatch {
    uint8_t* bytes = nullptr;
    size_t size = 0;                 // bytes as allocated
    int64_t block = 0;               // bytes of one counterparty
    int32_t capacity = 0;            // blocks it holds
    int32_t count = 0;               // blocks gathered
    int64_t first_offset = 0;        // where the first gathered block goes
};

constexpr size_t kBatchBytes = 256 * 1024;

BlockBatch make_batch(RSKCON* con, int64_t block, int32_t observations) {
    BlockBatch b;
    b.block = block;
    if (block <= 0 || static_cast<size_t>(block) > kBatchBytes / 2) return b;
    const int32_t capacity = std::min<int32_t>(observations, static_cast<int32_t>(kBatchBytes / static_cast<size_t>(block)));
    if (capacity < 2) return b;
    b.size = static_cast<size_t>(capacity) * static_cast<size_t>(block);
    b.bytes = static_cast<uint8_t*>(vmalcp_handler(con->current_pool, b.size, 0));
    b.capacity = b.bytes != nullptr ? capacity : 0;
    return b;
}

// Writes the gathered blocks: 0, or 1 after 598/7710 ("The counterparty value block could not be written").
int flush_batch(RSKCPTYDS* set, BlockBatch& b) {
    if (b.count == 0) return 0;
    const int rc = utility_write(set->output, b.bytes, static_cast<int64_t>(b.count) * b.block, b.first_offset);
    b.count = 0;
    if (rc != 0) xpmlog(598, 7710);
    return rc != 0 ? 1 : 0;
}

// Where the next counterparty's block of rows is made: the batch's next free block, so that it
// is written from there without a copy; without a batch, the run's value buffer.
void* block_target(const BlockBatch& b, void* value_buffer) {
    if (b.capacity == 0) return value_buffer;
    return b.bytes + static_cast<size_t>(b.count) * static_cast<size_t>(b.block);
}

// Puts the block of rows made at block_target (`rows`) at `offset` of the output member: the
// batch takes it as it stands, or it is written alone. 0, or 1 after 598/7710 ("The counterparty
// value block could not be written").
int put_block(RSKCPTYDS* set, BlockBatch& b, const void* rows, int64_t offset) {
    if (b.capacity == 0) {
        if (utility_write(set->output, rows, b.block, offset) == 0) return 0;
        xpmlog(598, 7710);
        return 1;
    }
    if (b.count == 0) b.first_offset = offset;
    return ++b.count == b.capacity ? flush_batch(set, b) : 0;
}

// Scores every observation of the data set into blocks made where block_target says, in the
// run's value buffer `buffer` or the batch; the caller points the container at `buffer` again
// and switches off the MAIN left on in `*main_on`.
int score_observations(RSKCON* con, RSKCPTYDS* set, dataset_obs* obs, BlockBatch& batch, void* buffer, bool in_place,
                       RSKACTION** main_on) {
    RSKCPTYCON* c = con->cpty_container;
    const int64_t block = batch.block;
    for (int32_t n = 1; n <= set->observations; ++n) {
        int64_t offset = 0;
        if (__builtin_mul_overflow(static_cast<int64_t>(n - 1), block, &offset)) return 1;
        set->current = n;
        obs->number = n;
        cpty_zero_vars(c);
        RSKCPTY* counterparty = get_cpty(con, set, obs);
        if (counterparty == nullptr) {
            xpmlog(598, 7706);
            return 1;
        }
        c->current = counterparty;
        // The scoring writes every row of the block.
        c->value_buffer = block_target(batch, buffer);
        RSKTYPEMETHOD* method = compiled_method(counterparty);
        if (method == nullptr) {
            // Its block is zero so that the next counterparty's block lands where it belongs;
            // it is not recorded, so positions naming it are told it is unknown.
            std::memset(c->value_buffer, 0, static_cast<size_t>(block));
            if (c->method_failures++ < kRskCptyMessageCap)
                xpmlog(598, 7741, static_cast<int>(counterparty->type->name_length), counterparty->type->name);
            c->current = nullptr;
            delete_cpty(con->current_pool, counterparty);
        } else if (score_cpty(con, method, counterparty, in_place, main_on) != 0) {
            c->current = nullptr;
            delete_cpty(con->current_pool, counterparty);
            return 1;
        }
        if (method != nullptr && record_cpty(con, counterparty) != 0) return 1;
        if (put_block(set, batch, c->value_buffer, offset) != 0) return 1;
    }
    return flush_batch(set, batch);
}

int score_cptys_in_dataset(RSKCON* con, RSKCPTYDS* set, bool in_place) {
    RSKCPTYCON* c = con->cpty_container;
    auto* obs = build_input_obs(con, set);
    if (obs == nullptr) return 1;
    int64_t block = 0;
    if (__builtin_mul_overflow(static_cast<int64_t>(c->state_count), static_cast<int64_t>(c->statelength), &block))
        return 1;
    BlockBatch batch = make_batch(con, block, set->observations);
    void* const buffer = c->value_buffer;
    RSKACTION* main_on = nullptr;
    const int rc = score_observations(con, set, obs, batch, buffer, in_place, &main_on);
    switch_main(con, &main_on, nullptr);
    c->value_buffer = buffer;
    if (batch.bytes != nullptr) vmfree_handler(con->current_pool, batch.bytes, batch.size, QOR_FREE_SIZED);
    return rc;
}

// The two part numbers that tell this run's part apart: the portfolio's when the analyses are
// not divided, else the analyses'.
void part_numbers(const RSKCON* con, int32_t* first, int32_t* second) {
    const RSKRUNPARMS* parms = con->run_block != nullptr ? con->run_block->parms : nullptr;
    *first = *second = 1;
    if (parms == nullptr) return;
    if (parms->analysis_part == 1 && parms->analysis_parts == 1) {
        *first = parms->portfolio_part;
        *second = parms->portfolio_parts;
    } else {
        *first = parms->analysis_part;
        *second = parms->analysis_parts;
    }
}

// Runs one data set of the input source. 0, or 1 after its message.
int run_dataset(RSKCON* con, RSKCPTYDS* set, bool in_place) {
    int32_t first = 1, second = 1;
    part_numbers(con, &first, &second);
    if (set->output == nullptr || set->input == nullptr || set->input->member == nullptr ||
        cpty_output_member(set->input->member, first, second, set->output->member) != 0) {
        xpmlog(598, 7703);
        return 1;
    }
    if (open_cpty_output(con, set) != 0) {
        xpmlog(598, 7703);
        return 1;
    }
    if (open_cpty_input(con, set) != 0) {
        xpmlog(598, 7704);
        return 1;
    }
    if (score_cptys_in_dataset(con, set, in_place) != 0) {
        xpmlog(598, 7705);
        return 1;
    }
    return 0;
}

}  // namespace

int rskruncpty(RSKCON* con, const char* source) {
    RSKCPTYCON* c = con->cpty_container;
    if (c == nullptr || con->cpty_container_state != RSKCON_CONTAINER_LOADED || c->input_sources == nullptr ||
        source == nullptr)
        return 0;
    char name[kRskObjectNameCapacity + 1];
    int length = 0;
    for (; source[length] != 0 && length < kRskObjectNameCapacity; ++length)
        name[length] = static_cast<char>(std::toupper(static_cast<unsigned char>(source[length])));
    while (length > 0 && name[length - 1] == ' ') --length;
    name[length] = 0;
    const hash_item* item = hash_query(c->input_sources, name);
    const auto* input = item != nullptr ? static_cast<const RSKCPTYINSRC*>(item->value) : nullptr;
    if (input == nullptr || input->datasets == nullptr || input->datasets->item_count == 0) return 0;
    // The states of the run part may have been counted after the program was generated. The
    // methods run on block 0's program record, which a project run has not made yet when its
    // position loop starts: made here, the run can point it at each buffered state in turn.
    if (c->value_vector == nullptr || cpty_value_rows(con) != 0 ||
        (con->run_block != nullptr && rsk_upcalls.rskex_alloc_records(con) != 0) || rsk_reference_vectors(con) != 0) {
        xpmlog(598, 7702);
        return 1;
    }
    if (c->counterparties == nullptr) {
        c->counterparties = new_hash_table(con->current_pool, kCounterpartyTableHint);
        if (c->counterparties == nullptr) {
            xpmlog(598, 7711);
            return 1;
        }
    }
    c->method_failures = 0;
    c->unknown_identifiers = 0;
    // The methods run on the buffered states themselves when those hold all they read.
    const bool in_place = con->run_block != nullptr && rsk_upcalls.states_hold_what_pricing_reads(con);
    int rc = 0;
    for (const hash_item* d = enumerate_table(input->datasets); rc == 0 && d != nullptr; d = d->next) {
        auto* set = static_cast<RSKCPTYDS*>(d->value);
        if (set != nullptr) rc = run_dataset(con, set, in_place);
    }
    if (!in_place) put_base_state_back(con);
    // The positions priced next look their counterparties up by identifier, one each.
    build_cpty_index(con->current_pool, c);
    if (rc != 0) return 1;
    if (c->method_failures > kRskCptyMessageCap)
        xpslog("%1z%d counterparties had a type without compiled method.", c->method_failures);
    return 0;
}
