// Finishing a compile (rskgcmp): the end label, the end marker, generation of the program and
// its instances, and the run-list entry of every action block the compile entered.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/compiler/compiler_driver.h"
#include "engine/compiler/counterparty_values.h"
#include "engine/compiler/driver_support.h"
#include "engine/compiler/scoring_models.h"
#include "engine/tables/instrument_file_records.h"
#include "engine/tables/upcall_table.h"
#include "host/print.h"

namespace {

// The bytes of a line that no two execution blocks' active run lists share.
constexpr size_t kRunListLine = 128;

// The run lists of every execution block: full and active entries and the active counts. The
// pricing threads switch their blocks' entries on and off at every position, so each execution
// block's active list and count start on a line of their own.
int allocate_run_lists(RSKCMPCON* h, int blocks) {
    size_t per_list = static_cast<size_t>(h->action_count > 0 ? h->action_count : 1);
    size_t bytes = sizeof(int32_t) * per_list * static_cast<size_t>(blocks);
    const size_t line_ints = kRunListLine / sizeof(int32_t);
    const size_t stride = (per_list + 1 + line_ints - 1) / line_ints * line_ints;   // the list, then the count
    const size_t active_bytes = sizeof(int32_t) * stride * static_cast<size_t>(blocks) + kRunListLine;
    h->execution_blocks = blocks;
    h->active_stride = static_cast<int32_t>(stride);
    h->full_run_lists = static_cast<int32_t*>(rsk_compile_alloc(h, bytes, "run lists"));
    auto* active = h->full_run_lists ? static_cast<uint8_t*>(rsk_compile_alloc(h, active_bytes, "run lists")) : nullptr;
    if (active == nullptr) {
        h->active_run_lists = h->active_counts = nullptr;
        return 1;
    }
    active += (kRunListLine - reinterpret_cast<uintptr_t>(active) % kRunListLine) % kRunListLine;
    h->active_run_lists = reinterpret_cast<int32_t*>(active);
    h->active_counts = h->active_run_lists + per_list;
    return 0;
}

// Block of list entry i: the block whose sequence number the entry carries.
int block_of_entry(const RSKACTION* action, int sequence) {
    for (int b = 0; b < kRskBlockTypes; ++b)
        if (action->sequence[b] == sequence) return b;
    return -1;
}

// Run-list entry of a label, or -1 after 598/3409 naming it ("Label ... is not in the compiled program").
int entry_of(RSKCMPCON* h, const char* label) {
    int entry = cmpgetl(h->compilation.program, label, static_cast<int>(std::strlen(label)));
    if (entry < 0) xpmlog(598, 3409, static_cast<int>(std::strlen(label)), label);
    return entry;
}

// Resolves the end label and every entry label into the full run lists; every instance starts
// with a run list and nothing switched on.
int setup_entries(RSKCMPCON* h) {
    h->end_entry = entry_of(h, RSK_END_LABEL);
    if (h->end_entry < 0) return 1;
    for (int i = 0; i < h->action_count; ++i) {
        const RSKACTION* action = h->actions[i];
        int block = block_of_entry(action, i + 1);
        char label[128];   // "_ACTn_BLOCK": an action label and a block name fit with room
        std::snprintf(label, sizeof label, "%s_%s", action->label, block >= 0 ? CMPMB_NAMES[block] : "?");
        int entry = entry_of(h, label);
        if (entry < 0) return 1;
        for (int e = 0; e < h->execution_blocks; ++e) h->full_run_lists[e * h->action_count + i] = entry;
    }
    for (int e = 0; e < h->execution_blocks; ++e) {
        cmpmact(cmpinsb(h->compilation.program, e), h->end_entry, 0);
        h->active_counts[e * h->active_stride] = 0;
    }
    return 0;
}

int generate_code(RSKCMPCON* h) {
    int rc = cmppdv(h->compilation.program);
    // 3: the program counts errors, so its data vector is not laid out; any other answer is
    // the generation's.
    if (rc == 3) {
        xpmlog(598, 3431);
        return 1;
    }
    if (rc != 0) {
        xpmlog(598, 3438, rc);
        return 1;
    }
    if (cmpruni(h->compilation.program, h->execution_blocks) != 0) {
        xpmlog(598, 3437);
        return 1;
    }
    if (setup_entries(h) != 0) {
        xpmlog(598, 3436);
        return 1;
    }
    // Every instance writes the counterparty outputs into the container's value vector.
    if (rsk_cpty_values_bind(h) != 0) {
        xpmlog(598, 3434, 7, "CPTYPDV");
        return 1;
    }
    return 0;
}

}  // namespace

int rskgcmp(RSKCON* con) {
    RSKCMPCON* h = con != nullptr ? con->compile_handle : nullptr;
    if (h == nullptr || h->compilation.program == nullptr) return 1;
    std::memset(h->label_counters, 0, sizeof h->label_counters);
    int failed = rskpush(h, RSK_END_LABEL ": ;", 0, 2) > 0 ? 1 : 0;
    if (failed == 0) failed = allocate_run_lists(h, rsk_execution_blocks(con));
    // The end marker goes in even after a failure, so that the compiler closes the source.
    int end = rskpush(h, CMP_END_MARKER, h->echo_argument, 2);
    if (failed == 0 && end != CMP_COMPLETE) {
        // The push has reported a refused marker; a source left incomplete by its errors has no
        // data vector to lay out, which is said here.
        if (end <= 0) xpmlog(598, 3431);
        failed = 1;
    }
    if (failed == 0) failed = generate_code(h);
    // The scoring models RUN_SCORE loaded: their functions found and inputs bound.
    if (failed == 0) failed = rskbscr(h);
    // The references the program reads need their vectors before any of it runs.
    if (failed == 0 && rsk_upcalls.rsk_reference_vectors(con) != 0) failed = 1;
    h->state = failed ? RSKCMP_FAILED : RSKCMP_GENERATED;
    return failed;
}
