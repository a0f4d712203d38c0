// cmpfloop: runs of one instance over a table of states, each run's values cleared before it (or,
// cmpfloop_rows, taken from its row) and copied to its row after it, with no call per state into
// the services but the program's own; cmpflanes: how many states such a loop runs at once.
#include <algorithm>
#include <cstring>

#include "host/compiler.h"
#include "runtime/core/service_guard.h"
#include "runtime/compiler/native.h"
#include "runtime/compiler/session.h"

namespace {

// The program stores its values as 8-byte words just before they are copied: the copy reads
// them as such words too, since a wider load cannot take them from the pending stores and waits
// for the stores to finish instead.
void clear_words(uint8_t* to, size_t length) {
    size_t k = 0;
    for (; k + 8 <= length; k += 8) {
        const uint64_t zero = 0;
        std::memcpy(to + k, &zero, 8);
    }
    if (k < length) std::memset(to + k, 0, length - k);
}

void copy_words(uint8_t* to, const uint8_t* from, size_t length) {
    size_t k = 0;
    for (; k + 8 <= length; k += 8) {
        uint64_t word;
        std::memcpy(&word, from + k, 8);
        std::memcpy(to + k, &word, 8);
    }
    if (k < length) std::memcpy(to + k, from + k, length - k);
}

// The loop's cells that follow the state pointed at `state`: false when it has none.
bool follow_state(const cmp_state_loop* loop, const uint8_t* state) {
    if (loop->follow_count <= 0) return false;
    for (int32_t k = 0; k < loop->follow_count; ++k)
        if (loop->follow_offsets[k] >= 0) loop->follow_cells[k] = const_cast<uint8_t*>(state) + loop->follow_offsets[k];
    return true;
}

// The loop for values of `Bytes` bytes (0: of loop->value_bytes, known only now). A row of a
// few numbers cleared and copied with straight stores, not a loop of run-time length with its
// branches, takes a good part off the time the loop adds to each run.
template <size_t Bytes>
int run_states(cmp_instance* in, cmp_state_loop* loop, bool from_rows) {
    const size_t length = Bytes != 0 ? Bytes : static_cast<size_t>(loop->value_bytes);
    void** slot = loop->slot >= 0 ? in->ptr.data() + loop->slot : nullptr;
    const auto* state = static_cast<const uint8_t*>(loop->states);
    const auto step = static_cast<size_t>(loop->state_bytes);
    auto* values = static_cast<uint8_t*>(loop->values);
    auto* row = static_cast<uint8_t*>(loop->rows);
    for (int32_t k = 0; k < loop->count; ++k, state += step, row += length) {
        if (slot != nullptr) *slot = const_cast<uint8_t*>(state);
        follow_state(loop, state);
        if (from_rows) copy_words(values, row, length);
        else clear_words(values, length);
        in->state = loop->first_state + k;
        const int rc = in->run();
        if (rc != CMP_RUN_OK && rc != CMP_RUN_ITERATION_ENDED) return rc;
        copy_words(row, values, length);
        loop->done = k + 1;
    }
    return CMP_RUN_OK;
}

// The entry every run of the instance starts at when a run is one entry of machine code (the
// whole program, or a run list of one entry, as cmp_instance::run takes it): true, *pc set.
bool one_native_entry(const cmp_instance* in, uint32_t* pc) {
    if (in->native_entry == nullptr) return false;
    if (!in->use_run_list) {
        *pc = 0;
        return true;
    }
    if (in->active_entries.size() != 1) return false;
    *pc = in->code->entries[in->active_entries[0]];
    return true;
}

// `n` of the states `s` describes through the machine code's one-state loop, `s` moved past
// them. A state it stops at is finished here as cmp_instance::run would finish it (the VM goes on
// from where the machine code stopped), and the machine code's loop then goes on from the next
// state. A run that fails leaves `s` at its state, which it counts, and answers its status.
// With cells that follow the state the machine code's loop is given one state at a time, its
// cells pointed at it first: the loop itself moves nothing but the state's slot.
int one_state_at_a_time(cmp_instance* in, qor::cmp::NativeStatesEntry machine_loop, uint32_t pc,
                        const cmp_state_loop* loop, qor::cmp::NativeStates& s, int32_t n) {
    const auto words = loop->value_bytes / 8;
    const int32_t after = s.count - n;
    qor::cmp::NativeStates part = s;
    part.count = n;
    in->bind_fault_note();
    while (part.count > 0) {
        const bool one = follow_state(loop, part.state);
        const int32_t beyond = one ? part.count - 1 : 0;   // states after the one given
        part.count -= beyond;
        int rc = machine_loop(&in->native_run, &part);
        if (rc == 0 && beyond == 0) break;
        if (rc == 0) {
            part.state += loop->state_bytes;
            part.row += words;
            part.number += 1.0;
            part.count = beyond;
            continue;
        }
        part.count += beyond;
        if (rc < 0) rc = in->after_native(rc, pc, 0);
        else rc = in->end_fault_note(rc);
        if (rc != CMP_RUN_OK && rc != CMP_RUN_ITERATION_ENDED) {
            s = part;
            s.count = part.count + after;
            return rc;
        }
        copy_words(reinterpret_cast<uint8_t*>(part.row), static_cast<const uint8_t*>(loop->values),
                   static_cast<size_t>(loop->value_bytes));
        part.state += loop->state_bytes;
        part.row += words;
        part.number += 1.0;
        --part.count;
    }
    s.state += loop->state_bytes * n;
    s.row += words * n;
    s.number += static_cast<double>(n);
    s.count = after;
    return CMP_RUN_OK;
}

// The states through the machine code's own loops: in lanes, several at once, where the
// program was compiled so, and one at a time for what the lanes leave (a tail shorter than the
// lanes, a group where some state meets what the interpreter must do, records that do not
// allow lanes); the rows are the same either way, bit for bit.
int run_native_states(cmp_instance* in, qor::cmp::NativeStatesEntry machine_loop, qor::cmp::NativeLanes lanes,
                      uint32_t pc, cmp_state_loop* loop, bool from_rows) {
    qor::cmp::NativeStates s{static_cast<const uint8_t*>(loop->states),
                             loop->state_bytes,
                             static_cast<uint64_t*>(loop->values),
                             static_cast<uint64_t*>(loop->rows),
                             &in->state,
                             loop->first_state,
                             loop->count,
                             pc,
                             from_rows ? 1 : 0,
                             loop->follow_cells,
                             loop->follow_offsets,
                             loop->follow_count};
    while (s.count > 0) {
        int32_t n = s.count;
        if (lanes.entry != nullptr) {
            const int rc = lanes.entry(&in->native_run, &s);
            if (rc == 0) break;
            if (rc == qor::cmp::kLanesScalar) n = std::min(s.count, lanes.lanes);
            else lanes.entry = nullptr;   // refused for this call's records: one at a time
        }
        const int rc = one_state_at_a_time(in, machine_loop, pc, loop, s, n);
        if (rc != CMP_RUN_OK) {
            loop->done = loop->count - s.count;
            return rc;
        }
    }
    loop->done = loop->count;
    return CMP_RUN_OK;
}

bool bad_loop(const cmp_instance* in, const cmp_state_loop* loop) {
    return in == nullptr || loop == nullptr || loop->slot < -1 || (loop->slot == -1 && loop->follow_count <= 0) ||
           (loop->slot >= 0 && static_cast<size_t>(loop->slot) >= in->ptr.size()) ||
           loop->count < 0 || loop->state_bytes < 0 || loop->value_bytes < 0 ||
           (loop->value_bytes > 0 && (loop->values == nullptr || loop->rows == nullptr)) || loop->follow_count < 0 ||
           (loop->follow_count > 0 && (loop->follow_cells == nullptr || loop->follow_offsets == nullptr));
}

// The machine code's loop over states for this call, when the instance runs machine code, its
// runs are one entry and the values are whole words; null otherwise. *pc the entry.
qor::cmp::NativeStatesEntry machine_loop_for(cmp_instance* in, const cmp_state_loop* loop, uint32_t* pc) {
    if (loop->value_bytes % 8 != 0 || !one_native_entry(in, pc)) return nullptr;
    return in->session->tier.acquire_states(in->session, loop->slot, loop->value_bytes / 8);
}

int run_loop(cmp_instance* in, cmp_state_loop* loop, bool from_rows) {
    if (bad_loop(in, loop)) return 1;
    loop->done = 0;
    // Machine code with its loop over states runs them all itself, when the values are words.
    uint32_t pc = 0;
    if (qor::cmp::NativeStatesEntry machine_loop = machine_loop_for(in, loop, &pc))
        return run_native_states(in, machine_loop, qor::cmp::native_lanes_of(in->session->tier.states_program.get()),
                                 pc, loop, from_rows);
    switch (loop->value_bytes) {
        case 8: return run_states<8>(in, loop, from_rows);
        case 16: return run_states<16>(in, loop, from_rows);
        case 24: return run_states<24>(in, loop, from_rows);
        case 32: return run_states<32>(in, loop, from_rows);
        default: return run_states<0>(in, loop, from_rows);
    }
}

}  // namespace

int cmpfloop(cmp_instance* in, cmp_state_loop* loop) try {
    return run_loop(in, loop, false);
}
QOR_SERVICE_CATCH(CMP_RUN_FAILED)

int cmpfloop_rows(cmp_instance* in, cmp_state_loop* loop) try {
    return run_loop(in, loop, true);
}
QOR_SERVICE_CATCH(CMP_RUN_FAILED)

int cmpflanes(cmp_instance* in, const cmp_state_loop* loop) try {
    if (bad_loop(in, loop)) return 1;
    uint32_t pc = 0;
    qor::cmp::NativeStatesEntry machine_loop = machine_loop_for(in, loop, &pc);
    if (machine_loop == nullptr) return 1;
    const qor::cmp::NativeLanes lanes = qor::cmp::native_lanes_of(in->session->tier.states_program.get());
    if (lanes.entry == nullptr) return 1;
    // The lanes' own checks of the entry and the records, with no state to run: 0 when they
    // would run this call's states, kLanesRefused when not.
    qor::cmp::NativeStates probe{static_cast<const uint8_t*>(loop->states),
                                 loop->state_bytes,
                                 static_cast<uint64_t*>(loop->values),
                                 static_cast<uint64_t*>(loop->rows),
                                 &in->state,
                                 loop->first_state,
                                 0,
                                 pc,
                                 0,
                                 loop->follow_cells,
                                 loop->follow_offsets,
                                 loop->follow_count};
    const double state = in->state;
    const int rc = lanes.entry(&in->native_run, &probe);
    in->state = state;
    return rc == 0 ? lanes.lanes : 1;
}
QOR_SERVICE_CATCH(1)

double cmpstaten(const cmp_instance* in) { return in != nullptr ? in->state : 0.0; }
