// The run identity kept in the aggregation members of a divided run: a 64-bit FNV-1a digest of
// everything the parts of one run share and another run of the same project need not.
#include "engine/run/run_identity.h"

#include <cctype>
#include <cstring>

#include "engine/files/results_file.h"
#include "engine/tables/aggregation_records.h"
#include "engine/tables/instrument_file_records.h"
#include "engine/tables/instrument_files_records.h"
#include "engine/tables/project_run_records.h"
#include "engine/tables/run_block.h"
#include "engine/tables/variable_record.h"

namespace {

constexpr uint64_t kOffsetBasis = 14695981039346656037ull;
constexpr uint64_t kPrime = 1099511628211ull;

void add_bytes(uint64_t& h, const void* data, size_t length) {
    const auto* at = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < length; ++i) {
        h ^= at[i];
        h *= kPrime;
    }
}

void add_u64(uint64_t& h, uint64_t value) {
    unsigned char bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
    add_bytes(h, bytes, sizeof bytes);
}

void add_double(uint64_t& h, double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    add_u64(h, bits);
}

// A name without regard to case, closed by its length.
void add_name(uint64_t& h, const char* text, int length) {
    for (int i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(text[i])));
        add_bytes(h, &c, 1);
    }
    add_u64(h, static_cast<uint64_t>(length));
}

// One market state: its header's numbers (its pointers are addresses of this process, and its
// padding is not ours), then its change mask, rates and values.
void add_state(uint64_t& h, const uint8_t* state, size_t bytes) {
    if (bytes < sizeof(RSKSTATEHEADER)) return;
    RSKSTATEHEADER header;
    std::memcpy(&header, state, sizeof header);
    add_u64(h, static_cast<uint64_t>(header.state));
    add_u64(h, static_cast<uint64_t>(header.analysis_number));
    add_u64(h, static_cast<uint64_t>(header.analysis_kind));
    add_u64(h, static_cast<uint64_t>(header.simulation_case));
    add_u64(h, static_cast<uint64_t>(header.draw));
    add_u64(h, static_cast<uint64_t>(header.horizon));
    add_u64(h, static_cast<uint64_t>(header.item));
    add_bytes(h, state + sizeof header, bytes - sizeof header);
}

// The books the run prices: each instrument file by its name, its creation stamp and its count of
// positions. Every part of a divided run reads the whole of the same files and prices its share;
// a part run on another book (PORTFOLIO=), or on the book read again, has other files.
void add_books(uint64_t& h, const RSKRUNPARMS* parms) {
    if (parms == nullptr || parms->entries == nullptr) return;
    for (int32_t i = 0; i < parms->entry_count; ++i) {
        const RSKPORTENTRY& entry = parms->entries[i];
        if (entry.kind != RSKPORT_PRICE || entry.file.definition == nullptr) continue;
        const RSKTFILE* book = entry.file.definition;
        add_name(h, book->name.name.text, book->name.name.length);
        add_double(h, entry.file.created);
        add_double(h, entry.file.written);
    }
}

}  // namespace

uint64_t rsk_run_identity(RSKCON* con) {
    const RSKRUNBLOCK* run = con != nullptr ? con->run_block : nullptr;
    if (run == nullptr) return 1;
    uint64_t h = kOffsetBasis;
    add_name(h, run->project_name.name.text, run->project_name.name.length);
    add_double(h, run->base_date);
    add_u64(h, static_cast<uint64_t>(run->aggregation.analysis_parts));
    add_u64(h, static_cast<uint64_t>(run->aggregation.portfolio_parts));
    add_u64(h, static_cast<uint64_t>(run->instrument_count));
    add_books(h, run->parms);
    add_u64(h, compute_res_checksum(con));
    for (const RSKCCVAR* v = run->aggregation.first_variable; v != nullptr; v = v->next)
        if (v->variable != nullptr) add_name(h, v->variable->name.name.text, v->variable->name.name.length);
    // The market: the base state, and each state the run generated, as the pricing saw them.
    const size_t state_bytes = run->state_size > 0 ? static_cast<size_t>(run->state_size) : 0;
    const uint8_t* base = run->state_buffer.base != nullptr ? run->state_buffer.base : run->market_vectors[1];
    if (base != nullptr) add_state(h, base, state_bytes);
    const int64_t held = run->state_buffer.append_index;
    if (run->state_buffer.states != nullptr && held > 0 && held <= run->state_buffer.capacity)
        for (int64_t k = 0; k < held; ++k) add_state(h, run->state_buffer.states + k * state_bytes, state_bytes);
    return h != 0 ? h : 1;
}
