// The tier policy (VM first, machine code once a program has run often enough, or either one
// forced by option) and the routines machine code calls back into, which are the VM's own.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "host/compiler.h"
#include "host/deterministic_math.h"
#include "host/missing.h"
#include "host/print.h"
#include "runtime/compiler/native_support.h"
#include "runtime/compiler/session.h"
#include "runtime/core/resident_pages.h"

using namespace qor;
using namespace qor::cmp;

namespace qor::cmp {

int default_tier_mode() {
    const char* v = std::getenv("QOR_METHODS_TIER");
    if (!v) return CMP_TIER_AUTO;
    if (std::strcmp(v, "vm") == 0) return CMP_TIER_VM;
    if (std::strcmp(v, "native") == 0) return CMP_TIER_NATIVE;
    return CMP_TIER_AUTO;
}

long NativeTier::countdown() const {
    switch (mode) {
        case CMP_TIER_VM: return LONG_MAX;
        case CMP_TIER_NATIVE: return 1;
        default: return std::max(1L, (threshold_given ? threshold : threshold * scale) / std::max(1L, instances));
    }
}

// The default threshold is set for a program whose machine code saves about 50 ns a run (a pricing
// method of about 60 instructions): the VM has spent about what the compile costs when it is
// crossed. A program without loops and method calls runs each instruction at most once a run, and
// only its own steps get faster (its calls of handlers, special functions, data set reads and
// writes, cost the same on both tiers), so a program of n such steps saves at most n/60 of that
// and waits 60/n times as long: a DATA step whose few steps a row run beside the reading of the
// row stays on the VM, without the compile's time and the memory LLVM's code takes once it has
// run, until it has run long enough for the compile to pay.
long threshold_scale(const Code& code) {
    constexpr long kReferenceSteps = 60;
    long steps = 0;
    const size_t n = code.code.size();
    for (size_t i = 0; i < n; ++i) {
        const Instr& in = code.code[i];
        switch (in.op) {
            case OP_FORTEST: case OP_FORNEXT: case OP_FORNEXTP: case OP_LOOPCHK: case OP_RUNM:
                return 1;   // a loop or a method call: a run may take any number of steps
            case OP_JMP: case OP_JF: case OP_JT:
                if (target_of(in) <= i) return 1;
                ++steps;
                break;
            case OP_JFEQ: case OP_JFNE: case OP_JFLT: case OP_JFLE: case OP_JFGT: case OP_JFGE:
                if (i + 1 < n && code.code[i + 1].b <= i) return 1;
                ++steps;
                break;
            case OP_EXT: case OP_HALT: case OP_MRET: case OP_ERET: case OP_TICK: case OP_NOTE: case OP_XCALL: case OP_GCALL:
            case OP_PUT: case OP_AGG: case OP_SLDX: case OP_SSTX: case OP_SMOV: case OP_SCAT: case OP_SCMP:
            case OP_N2S: case OP_S2N: case OP_SLDM: case OP_SSTM:
                break;   // no step, or a handler's call on both tiers
            default:
                ++steps;
                break;
        }
    }
    return std::max(1L, kReferenceSteps / std::max(1L, steps));
}

namespace {

// The machine code `compile` makes, compiled by the first thread that asks for it (the others
// go on without it and ask again later), once: *entry holds it from then on, or null when it
// could not be made, with why.
template <class Entry, class Compile, class Take>
Entry compile_once(std::mutex& lock, std::atomic<bool>& tried, std::atomic<Entry>& entry, NativeProgramPtr& program,
                   Compile compile, Take take, std::string& why) {
    if (tried.load(std::memory_order_acquire)) return entry.load(std::memory_order_acquire);
    std::unique_lock<std::mutex> hold(lock, std::try_to_lock);
    if (!hold.owns_lock()) return nullptr;
    if (tried.load(std::memory_order_relaxed)) return entry.load(std::memory_order_relaxed);
    NativeProgramPtr compiled;
    const uint64_t generations = native_code_generations();
    try {
        compiled = compile(why);
    } catch (const std::bad_alloc&) {
        why = "there was not enough memory to compile it";
    }
    // The pages of LLVM's code the compile ran, and what went before, given back: not after a
    // program the cache served, which ran little of it. Walking the mappings and unmapping
    // (which interrupts every processor the process's threads ran on) took 3 to 6 ms there, a
    // quarter of the first run of a hundred methods from the cache.
    if (native_code_generations() != generations) qor::runtime::release_clean_code_pages();
    if (compiled) {
        program = std::move(compiled);
        entry.store(take(program.get()), std::memory_order_release);
    }
    tried.store(true, std::memory_order_release);
    return entry.load(std::memory_order_relaxed);
}

}  // namespace

NativeEntry NativeTier::acquire(cmp_session* session) {
    if (mode == CMP_TIER_VM || !session->code) return nullptr;
    std::string why;   // set only when this call compiled, and could not
    NativeEntry made = compile_once(
        lock, tried, entry, program, [&](std::string& w) { return native_compile(*session->code, w); },
        native_entry_of, why);
    if (!why.empty()) xpslog("NOTE: The methods program runs on the interpreter: %s.", why.c_str());
    // the rest of it runs as machine code: said once, by the thread that compiled it
    if (made && why.empty() && !noted.exchange(true))
        if (const std::string refused = native_refusals_of(program.get()); !refused.empty())
            xpslog("NOTE: Part of the methods program runs on the interpreter: %s.", refused.c_str());
    return made;
}

NativeStatesEntry NativeTier::acquire_states(cmp_session* session, int slot, int64_t words) {
    if (mode == CMP_TIER_VM || !session->code) return nullptr;
    std::string why;   // without the loop, the states run one at a time: nothing to report
    NativeStatesEntry made = compile_once(
        lock, states_tried, states, states_program,
        [&](std::string& w) {
            states_slot = slot;
            states_words = words;
            return native_compile_states(*session->code, slot, words, w);
        },
        native_states_of, why);
    // Written before the loop was published, and never again: read after it, they are settled.
    return made != nullptr && states_slot == slot && states_words == words ? made : nullptr;
}

void NativeTier::reset() {
    std::lock_guard<std::mutex> hold(lock);
    entry.store(nullptr);
    tried.store(false);
    noted.store(false);
    program.reset();
    states.store(nullptr);
    states_tried.store(false);
    states_program.reset();
    states_slot = -1;
    states_words = 0;
}

}  // namespace qor::cmp

NativeEntry cmp_instance::tier_up() {
    NativeTier& tier = session->tier;
    NativeEntry made = tier.acquire(session);
    if (made) {
        native_run.units = native_units_of(tier.program.get());   // settled before the entry was published
        native_entry = made;
        return made;
    }
    native_entry = nullptr;
    // Not compiled (yet): ask again after a quarter of the threshold, unless it never will be.
    bool final = tier.mode == CMP_TIER_VM || tier.tried.load(std::memory_order_acquire);
    tier_countdown = final ? LONG_MAX : std::max(1L, tier.threshold / 4);
    return nullptr;
}

namespace qor::cmp::native_support {

double power(double x, double y) { return qmpow(x, y); }

double settle(cmp_instance* in, double x, double y) {
    if (!std::isnan(x) && !std::isnan(y)) ++in->missing_generated;
    return missing();
}

void site(cmp_instance* in, const Instr* ip) {
    switch (ip->op) {
        case OP_AGG: in->op_aggregate(ip); break;
        case OP_GCALL: in->op_generic(ip); break;
        case OP_PUT: in->op_put(ip); break;
        default: in->op_string(ip); break;
    }
}

int special(cmp_instance* in, const Instr* ip, int32_t depth) {
    in->depth = depth;   // a CALLSUBR from the body opens its call above the caller's
    return in->op_special(ip);
}

}  // namespace qor::cmp::native_support

#ifndef QOR_NATIVE_TIER
// A build without LLVM: every program stays on the VM.
namespace qor::cmp {
struct NativeProgram {};
void NativeProgramFree::operator()(NativeProgram* p) const { delete p; }
NativeProgramPtr native_compile(const Code&, std::string& why) {
    why = "this build has no native tier";
    return nullptr;
}
NativeEntry native_entry_of(const NativeProgram*) { return nullptr; }
const NativeUnits* native_units_of(const NativeProgram*) { return nullptr; }
std::string native_refusals_of(const NativeProgram*) { return {}; }
NativeProgramPtr native_compile_states(const Code&, int, int64_t, std::string& why) {
    why = "this build has no native tier";
    return nullptr;
}
NativeStatesEntry native_states_of(const NativeProgram*) { return nullptr; }
NativeLanes native_lanes_of(const NativeProgram*) { return {}; }
uint64_t native_code_generations() { return 0; }
}  // namespace qor::cmp
#endif
