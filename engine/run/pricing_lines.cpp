// Lines a pricing block keeps for the calling thread: PUT lines and run errors of its program and
// the states that failed, each with the state it came from, written after the wait in state
// order, under the run's cap of ten failure messages, whatever the number of threads.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/compiler/compiler_driver.h"
#include "engine/compiler/program_phases.h"
#include "engine/model/types/instrument_types.h"
#include "engine/run/pricing.h"
#include "host/pool.h"
#include "host/print.h"

namespace {

// One kept line: its kind, its length and the state being priced, then the text padded to 4 bytes.
struct LineHeader {
    int32_t kind;
    int32_t length;
    int32_t state;
};

// Where a kept line lies, for writing the lines of blocks that shared their states in state order.
struct LinePlace {
    int32_t state;
    int32_t block;
    size_t at;
};

size_t padded(size_t n) { return (n + 3) & ~static_cast<size_t>(3); }

// Room for `bytes` more in the block's buffer: a larger one from the kit pool (thread-safe), the
// old one left to the pool, which goes with the run.
bool make_room(RSKCON* con, RSKTHREADCTL* block, size_t bytes) {
    if (block->lines_length + bytes <= block->lines_capacity) return true;
    size_t capacity = block->lines_capacity < 1024 ? 1024 : 2 * block->lines_capacity;
    while (capacity < block->lines_length + bytes) capacity *= 2;
    qor_pool* pool = con->kit_pool;
    auto* lines = pool != nullptr ? static_cast<uint8_t*>(pool->allocate(pool, capacity, 0)) : nullptr;
    if (lines == nullptr) return false;
    if (block->lines_length > 0) std::memcpy(lines, block->lines, block->lines_length);
    block->lines = lines;
    block->lines_capacity = capacity;
    return true;
}

// The print hook of a block's instance: PUT lines are kept.
void keep_put_line(void* user, const char* line, int length) {
    auto* sink = static_cast<RSKLINESINK*>(user);
    rskex_keep_line(sink->con, sink->block, RSKLINE_TEXT, line, length);
}

void write_text(RSKCON* con, const char* text, int length) {
    RSKCMPCON* h = con->compile_handle;
    cmp_print_fn print = h != nullptr ? h->compilation.hooks.print : nullptr;
    if (print != nullptr) print(h->compilation.hooks.user, text, length);
    else xpslog("%*s", length, text);
}

}  // namespace

namespace {

thread_local const cmp_instance* lines_instance = nullptr;   // see rskex_lines_follow

}  // namespace

void rskex_lines_follow(const cmp_instance* instance) { lines_instance = instance; }

void rskex_keep_line(RSKCON* con, RSKTHREADCTL* block, int kind, const char* text, int length) {
    if (length < 0) length = 0;
    const size_t bytes = sizeof(LineHeader) + padded(static_cast<size_t>(length));
    if (!make_room(con, block, bytes)) {
        ++block->lines_lost;
        return;
    }
    const int32_t state =
        lines_instance != nullptr ? static_cast<int32_t>(cmpstaten(lines_instance)) - 1 : block->current_state;
    LineHeader header{kind, length, state};
    std::memcpy(block->lines + block->lines_length, &header, sizeof header);
    if (length > 0) std::memcpy(block->lines + block->lines_length + sizeof header, text, static_cast<size_t>(length));
    block->lines_length += bytes;
}

void rskex_error_line(void* user, const char* line, int length) {
    auto* sink = static_cast<RSKLINESINK*>(user);
    rskex_keep_line(sink->con, sink->block, RSKLINE_TEXT, line, length);
}

void rskex_capture(RSKCON* con, RSKTHREADCTL* block, RSKLINESINK* sink) {
    sink->con = con;
    sink->block = block;
    if (block->record != nullptr && block->record->instance != nullptr)
        cmpdest(block->record->instance, keep_put_line, sink);
    rsk_set_error_sink(rskex_error_line, sink);
}

void rskex_release(RSKTHREADCTL* block) {
    if (block->record != nullptr && block->record->instance != nullptr) cmpdest(block->record->instance, nullptr, nullptr);
    rsk_set_error_sink(nullptr, nullptr);
}

namespace {

// Writes one kept line: texts as they are, a failed state as 598/3404 and the action print while
// the run's failure count is below the cap.
void write_line(RSKCON* con, const uint8_t* at) {
    RSKPRICERUN& p = con->run_block->pricing;
    LineHeader header{};
    std::memcpy(&header, at, sizeof header);
    const char* text = reinterpret_cast<const char*>(at + sizeof header);
    if (header.kind == RSKLINE_TEXT) {
        write_text(con, text, header.length);
    } else if (p.failures++ < kRskPricingMessageCap) {
        xpmlog(598, 3404);
        if (p.type != nullptr) rskactp(con, &p.type->price, 1, 0);
    }
}

// Calls visit(block, at, state) for each kept line of the first `blocks` blocks, block by block.
template <typename Visit>
void each_line(RSKRUNBLOCK* run, int32_t blocks, Visit visit) {
    for (int32_t b = 0; b < blocks; ++b) {
        const RSKTHREADCTL* block = &run->thread_blocks[b];
        size_t at = 0;
        while (at + sizeof(LineHeader) <= block->lines_length) {
            LineHeader header{};
            std::memcpy(&header, block->lines + at, sizeof header);
            visit(b, at, header.state);
            at += sizeof header + padded(static_cast<size_t>(header.length));
        }
    }
}

// The lines of blocks that shared their states, sorted by state (then block and place): false
// when the places cannot be had, and nothing is written.
bool write_sorted(RSKCON* con, int32_t blocks, size_t count) {
    RSKRUNBLOCK* run = con->run_block;
    qor_pool* pool = con->kit_pool;
    const size_t bytes = count * sizeof(LinePlace);
    auto* places = pool != nullptr ? static_cast<LinePlace*>(pool->allocate(pool, bytes, QOR_ALLOC_PLAIN)) : nullptr;
    if (places == nullptr) return false;
    size_t n = 0;
    each_line(run, blocks, [&](int32_t b, size_t at, int32_t state) { places[n++] = LinePlace{state, b, at}; });
    std::sort(places, places + n, [](const LinePlace& x, const LinePlace& y) {
        if (x.state != y.state) return x.state < y.state;
        return x.block != y.block ? x.block < y.block : x.at < y.at;
    });
    for (size_t k = 0; k < n; ++k) write_line(con, run->thread_blocks[places[k].block].lines + places[k].at);
    pool->release(pool, places, bytes, QOR_FREE_SIZED);
    return true;
}

}  // namespace

void rskex_write_lines_of(RSKCON* con, RSKTHREADCTL* block) {
    size_t at = 0;
    while (at + sizeof(LineHeader) <= block->lines_length) {
        LineHeader header{};
        std::memcpy(&header, block->lines + at, sizeof header);
        write_line(con, block->lines + at);
        at += sizeof header + padded(static_cast<size_t>(header.length));
    }
    if (block->lines_lost > 0)
        xpslog("NOTE: %i lines of the pricing threads could not be kept (out of memory).", block->lines_lost);
    block->lines_length = 0;
    block->lines_lost = 0;
}

void rskex_write_block_lines(RSKCON* con, int32_t blocks) {
    RSKRUNBLOCK* run = con->run_block;
    // Lines come block by block in state order unless the blocks shared their states.
    size_t count = 0;
    bool in_order = true;
    int32_t last = INT32_MIN;
    each_line(run, blocks, [&](int32_t, size_t, int32_t state) {
        ++count;
        in_order = in_order && state >= last;
        last = state;
    });
    if (count > 0 && (in_order || !write_sorted(con, blocks, count)))
        each_line(run, blocks, [&](int32_t b, size_t at, int32_t) { write_line(con, run->thread_blocks[b].lines + at); });
    for (int32_t b = 0; b < blocks; ++b) {
        RSKTHREADCTL* block = &run->thread_blocks[b];
        if (block->lines_lost > 0)
            xpslog("NOTE: %i lines of the pricing threads could not be kept (out of memory).", block->lines_lost);
        block->lines_length = 0;
        block->lines_lost = 0;
    }
}
