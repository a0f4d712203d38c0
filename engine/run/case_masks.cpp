// The change masks of a simulation result's cases: taken with the result's build, filled state by
// state while its states are generated, read by the decisions of re-pricing avoidance (rskex0).
#include "engine/run/case_masks.h"

#include <cstring>

#include "engine/compiler/dependencies.h"
#include "engine/run/run_storage.h"
#include "engine/tables/run_block.h"
#include "engine/tables/variable_record.h"
#include "host/missing.h"

namespace {

constexpr uint32_t kFourByteType = 11;   // data type compared on its first 4 bytes

// A variable's value in a state of the buffer (the run block is the context); missing where the
// state holds no value of it.
double value_in_state(void* context, RSKVARIABLE* v, int32_t state) {
    const auto* run = static_cast<const RSKRUNBLOCK*>(context);
    const RSKSTATEBUF& buf = run->state_buffer;
    if (v->run.state_offset < 0 || state < 0 || state >= buf.appended || buf.states == nullptr) return qor::missing();
    const uint8_t* at = buf.states + static_cast<size_t>(state) * static_cast<size_t>(run->state_size) +
                        static_cast<size_t>(v->run.state_offset);
    if (v->data_type == kFourByteType) {
        int32_t word;
        std::memcpy(&word, at, sizeof word);
        return word;
    }
    double x;
    std::memcpy(&x, at, sizeof x);
    return x;
}

uint8_t* mask_of(uint8_t* masks, const RSKRUNBLOCK* run, int32_t c) {
    return masks + static_cast<size_t>(c) * static_cast<size_t>(run->mask_bytes);
}

}  // namespace

int rsk_case_masks_take(RSKCON* con, RSKANLPROC* result, int32_t cases) {
    rsk_case_masks_drop(result);
    const RSKRUNBLOCK* run = con->run_block;
    // States read back are not generated here: nothing would fill the masks, and empty masks
    // would give every case the unconditional prices.
    if (run == nullptr || cases < 2 || run->mask_bytes <= 0 || run->state_buffer.read_back) return 0;
    const size_t one = static_cast<size_t>(cases) * static_cast<size_t>(run->mask_bytes);
    auto* block = static_cast<uint8_t*>(rskmem_alloc(con, 2 * one, "simulation case masks", RSKMEM_RESULTS, 1));
    if (block == nullptr) return 1;
    result->unconditional_masks = block;
    result->representative_masks = block + one;
    result->mask_cases = cases;
    return 0;
}

void rsk_case_masks_add(RSKCON* con, RSKANLPROC* result, int32_t c, int32_t d, int32_t h) {
    if (result->mask_cases == 0) return;
    const RSKRUNBLOCK* run = con->run_block;
    const RSKSTATEBUF& buf = run->state_buffer;
    const int64_t draws = result->draws, horizons = result->horizons, first = result->first_state;
    const int64_t state = static_cast<int64_t>(buf.append_index) - 1;
    const bool in_place = buf.keep && c >= 0 && c < result->mask_cases && d >= 0 && d < draws && h >= 0 &&
                          h < horizons && state == first + (c * draws + d) * horizons + h;
    if (!in_place) {
        rsk_case_masks_drop(result);
        return;
    }
    if (c == 0) return;   // the unconditional case is priced in every state
    // The unconditional state of the same draw and horizon, and the case's representative one.
    const auto unconditional = static_cast<int32_t>(first + d * horizons + h);
    const auto representative = static_cast<int32_t>(first + c * draws * horizons + h);
    void* context = const_cast<RSKRUNBLOCK*>(run);
    const auto at = static_cast<int32_t>(state);
    add_rep_changes(con, mask_of(result->unconditional_masks, run, c), at, unconditional, value_in_state, context);
    if (d > 0)
        add_rep_changes(con, mask_of(result->representative_masks, run, c), at, representative, value_in_state, context);
}

void rsk_case_masks_drop(RSKANLPROC* result) {
    result->unconditional_masks = nullptr;
    result->representative_masks = nullptr;
    result->mask_cases = 0;
}
