// Worker teams of the host kit: threads made once that run the blocks of a task per call. A call
// is published through one atomic word (generation and block count); workers spin on it for a
// few microseconds, then sleep on a futex, so back-to-back calls make no system call and a team
// with no work queued holds no core. Each worker claims its own block first, then any
// block past the caller's that nobody has claimed yet.
#include <algorithm>
#include <atomic>
#include <cfenv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "host/anchor.h"
#include "host/pool.h"
#include "host/print.h"
#include "runtime/core/kit_internal.h"
#include "runtime/core/step.h"

namespace qor::runtime::kit {
namespace {

// How long a waiting thread spins before it sleeps. A worker whose team has no work coming spins
// for kSpin, a few microseconds, and then sleeps: spinning 200 us, eight pricing threads on a
// machine others share spend more of their time spinning between positions than pricing, and
// take the cores the working threads need. While calls come densely (the last wait for a call
// ended within kDenseSpin, spinning or asleep) it spins up to kDenseSpin: a run's calls, one per
// position, are some microseconds apart (what the calling thread does alone: the position's base
// state, its analyses), and a worker woken from sleep for each of them costs the caller a system
// call and comes some tens of microseconds late; measured on 20,000 positions x 1,000 states on
// eight threads, a spin of 4 us made the run twice as slow as one of 20 us. One wait longer than
// kDenseSpin and the worker is back to kSpin. The caller, waiting for blocks under way, spins up
// to kDenseSpin too: its wait holds up nothing but itself.
constexpr auto kSpin = std::chrono::microseconds(4);
constexpr auto kDenseSpin = std::chrono::microseconds(25);

// Pauses between two looks at the clock while spinning (a pause takes some tens of nanoseconds).
constexpr unsigned kPausesPerClockLook = 16;

// The most blocks a team is made for.
constexpr int kMaxBlocks = 4096;

std::atomic<size_t> g_live_teams{0};
std::atomic<long> g_refuse_countdown{0};

// One step of a spin. No yield: a spin is short, and past it the thread sleeps, which gives the
// core away for as long as it is not needed rather than for one time slice.
inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// The spin of a waiting thread: none in a team with more threads than processors, where the
// spinning thread may hold the core the thread it waits for needs.
std::chrono::nanoseconds spin_budget(bool oversubscribed, bool dense) {
    if (oversubscribed) return std::chrono::nanoseconds(0);
    return dense ? std::chrono::nanoseconds(kDenseSpin) : std::chrono::nanoseconds(kSpin);
}

// The control part of the floating-point environment (rounding, exception masks, flush modes),
// without the status flags, which change with every computation.
struct FpControl {
    uint32_t sse = 0;
    uint32_t x87 = 0;
    bool operator==(const FpControl& o) const { return sse == o.sse && x87 == o.x87; }
};

FpControl fp_control() {
    FpControl c;
#if defined(__x86_64__)
    c.sse = __builtin_ia32_stmxcsr() & ~0x3Fu;
    uint16_t cw = 0;
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    c.x87 = cw;
#else
    c.sse = static_cast<uint32_t>(std::fegetround());
#endif
    return c;
}

// What ended a block on a worker, kept for the calling thread to log (workers never log).
struct Fault {
    char text[120];
};

struct alignas(128) Worker {
    qor_team* team = nullptr;
    int block = 0;
    bool running = false;          // started; a worker that is not running leaves its block
    std::thread thread;
    FpControl applied;             // the environment this thread runs with now
    qor_task* task = nullptr;      // the task it runs with now
    bool dense = false;            // its last wait for a call ended within kDenseSpin
    // The generation of the last call whose block `block` a thread claimed: one claim per call.
    std::atomic<uint32_t> claimed{0};
    // The generation of the last call whose block `block` is done, stored by the thread that ran
    // it. The caller looks at each block's own line: a count of the blocks left, lowered by every
    // thread, would bounce one line between all of them just as the call ends.
    std::atomic<uint32_t> done{0};
    // Written by whichever thread ran block `block` of the current call:
    bool failed = false;           // the block ended by an exception
    Fault fault{};
};

}  // namespace
}  // namespace qor::runtime::kit

struct qor_team {
    using Worker = qor::runtime::kit::Worker;
    int blocks = 0;                // blocks the team was made for
    int workers = 0;               // workers running
    Worker* slots = nullptr;       // blocks entries; slot 0 is the calling thread's and unused
    // Running workers among blocks 1 .. n - 1, for every n: read by the caller of each call
    // without touching the workers' slots, which their threads write.
    std::vector<int> running_below;

    // The call: published by `word` (generation << 32 | blocks), read by the workers it involves,
    // with what they run in the same lines, so that a worker finds the call in one transfer.
    alignas(128) std::atomic<uint64_t> word{0};
    qor_team_task task = nullptr;
    void* argument = nullptr;
    qor_task* owner_task = nullptr;
    qor::runtime::kit::FpControl control;
    std::fenv_t environment;       // the caller's, refreshed when its control part changes

    // The blocks past block 0 that their own workers have not claimed are found through `ticket`
    // (generation << 32 | blocks << 16 | next block): a thread draws numbers until they run out
    // and runs each block it can still claim, so that a call costs each thread a few draws, not a
    // look at every block. A thread that wakes late for an older call draws numbers of the
    // current one, or past its end, and claims for the generation the ticket names.
    alignas(128) std::atomic<uint64_t> ticket{0};
    std::atomic<bool> stop{false};
    // More threads than processors: a waiting thread sleeps at once, since a spinning one may
    // hold the core the thread it waits for needs.
    bool oversubscribed = false;

    alignas(128) std::atomic<int> faults{0};    // blocks of the call that ended by an exception
    std::atomic<bool> busy{false};

    // Sleeping, on futexes: workers on `call_seq` (the generation of the published call) for the
    // next call, the caller on `caller_seq` (raised by whichever thread ends a block while it
    // sleeps) for the end of this one. A futex wakes its sleepers without a lock they then all
    // queue on, as the mutex of a condition variable made them do at every wake-up.
    alignas(128) std::atomic<uint32_t> call_seq{0};
    std::atomic<int> sleepers{0};
    alignas(128) std::atomic<uint32_t> caller_seq{0};
    std::atomic<bool> caller_sleeping{false};
};

namespace qor::runtime::kit {
namespace {

// Sleeps while *word holds `expected` (a wake-up, a signal or a changed word ends the sleep: the
// caller looks again).
void futex_wait(std::atomic<uint32_t>* word, uint32_t expected) {
    static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void futex_wake(std::atomic<uint32_t>* word, int count) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}

uint64_t pack(uint32_t generation, int blocks) {
    return (static_cast<uint64_t>(generation) << 32) | static_cast<uint32_t>(blocks);
}
uint32_t generation_of(uint64_t word) { return static_cast<uint32_t>(word >> 32); }
int blocks_of(uint64_t word) { return static_cast<int>(word & 0xFFFFFFFFu); }

uint64_t pack_ticket(uint32_t generation, int blocks, int next) {
    return (static_cast<uint64_t>(generation) << 32) | (static_cast<uint64_t>(blocks) << 16) |
           static_cast<uint64_t>(next);
}

// The next number of the current call's ticket: a block, or -1 once every number is handed out,
// and the call's generation. The acquire side of the draw makes the call's task and argument
// visible.
struct Drawn {
    int block;
    uint32_t generation;
};
Drawn draw_block(qor_team* t) {
    const uint64_t drawn = t->ticket.fetch_add(1, std::memory_order_acq_rel);
    const int blocks = static_cast<int>((drawn >> 16) & 0xFFFFu);
    const int next = static_cast<int>(drawn & 0xFFFFu);
    return Drawn{next < blocks ? next : -1, static_cast<uint32_t>(drawn >> 32)};
}

// Claims block b for the call of `generation`: true for the one thread that gets it. Every block
// of a call is claimed before the call ends, so a thread that woke late for a finished call,
// holding its older generation, finds every block claimed for that one or a later call.
bool claim_block(qor_team* t, int b, uint32_t generation) {
    std::atomic<uint32_t>& claimed = t->slots[b].claimed;
    uint32_t seen = claimed.load(std::memory_order_relaxed);
    while (static_cast<int32_t>(generation - seen) > 0)
        if (claimed.compare_exchange_weak(seen, generation, std::memory_order_acq_rel, std::memory_order_relaxed))
            return true;
    return false;
}

// Waits until the published call differs from `seen`: spinning for a few microseconds (longer
// while calls come densely), then asleep until the caller publishes the next call. Notes in
// self->dense whether the call came within kDenseSpin.
uint64_t next_call(qor_team* t, Worker* self, uint64_t seen) {
    using clock = std::chrono::steady_clock;
    const auto started = clock::now();
    const auto budget = spin_budget(t->oversubscribed, self->dense);
    if (budget.count() > 0) {
        const auto until = started + budget;
        for (unsigned i = 1;; ++i) {
            uint64_t w = t->word.load(std::memory_order_acquire);
            if (w != seen) {
                self->dense = true;
                return w;
            }
            cpu_relax();
            if (i % kPausesPerClockLook == 0 && clock::now() >= until) break;
        }
    }
    // Counted as a sleeper before the last look: a call published after it finds the count and
    // wakes this thread, or has raised `call_seq` already, and the futex does not sleep.
    t->sleepers.fetch_add(1, std::memory_order_seq_cst);
    uint64_t w;
    while ((w = t->word.load(std::memory_order_seq_cst)) == seen) futex_wait(&t->call_seq, generation_of(seen));
    t->sleepers.fetch_sub(1, std::memory_order_relaxed);
    self->dense = clock::now() - started <= kDenseSpin;
    return w;
}

void note_fault(qor_team* t, Worker* w, const char* what) {
    w->failed = true;
    std::snprintf(w->fault.text, sizeof w->fault.text, "%s", what);
    t->faults.fetch_add(1, std::memory_order_relaxed);
}

// The team whose block this thread is running, if any: closing it from inside is refused.
thread_local const qor_team* t_inside = nullptr;

// A block past block 0, on whichever thread drew it; w is the block's slot. Nothing may escape:
// the fault is kept for the caller, who logs it after the call, so a block fails alike wherever
// it ran.
void run_guarded(Worker* w, qor_team* t) {
    const qor_team* outer = t_inside;
    t_inside = t;
    w->failed = false;
    try {
        t->task(t->argument, w->block);
    } catch (const StepExit& e) {
        char text[64];
        std::snprintf(text, sizeof text, "the step exit (code %d)", e.code);
        note_fault(t, w, text);
    } catch (const std::bad_alloc&) {
        note_fault(t, w, "not enough memory");
    } catch (const std::exception& e) {
        note_fault(t, w, e.what());
    } catch (...) {
        note_fault(t, w, "an unknown fault");
    }
    t_inside = outer;
}

// The caller's task and floating-point environment on worker w's thread, before it runs blocks.
void adopt_caller_setting(Worker* w, qor_team* t) {
    if (!(w->applied == t->control)) {
        std::fesetenv(&t->environment);
        w->applied = t->control;
    }
    if (w->task != t->owner_task) {
        qor_set_current_task(t->owner_task);
        w->task = t->owner_task;
    }
}

// Block b of the call of `generation` is done; a sleeping caller is woken to look again.
void finish(qor_team* t, int b, uint32_t generation) {
    t->slots[b].done.store(generation, std::memory_order_seq_cst);
    if (t->caller_sleeping.load(std::memory_order_seq_cst)) {
        t->caller_seq.fetch_add(1, std::memory_order_seq_cst);
        futex_wake(&t->caller_seq, 1);
    }
}

void worker_main(Worker* w) {
    qor_team* t = w->team;
    w->applied = fp_control();
    w->task = qor_current_task();
    // The word the team was made with: a call published before this thread got going is not
    // missed.
    uint64_t seen = 0;
    for (;;) {
        seen = next_call(t, w, seen);
        if (t->stop.load(std::memory_order_acquire)) return;
        const int blocks = blocks_of(seen);
        if (w->block >= blocks) continue;   // not in this call
        // Its own block first: a block that runs on the same thread call after call finds its
        // data (the instance it runs, its rows) in that core's cache. Then the blocks nobody has
        // claimed: on a busy machine a worker the system has not scheduled yet holds nothing up,
        // the threads that run take its share. A worker that comes late finds every block
        // claimed and waits for the next call.
        if (claim_block(t, w->block, generation_of(seen))) {
            adopt_caller_setting(w, t);
            run_guarded(w, t);
            finish(t, w->block, generation_of(seen));
        }
        for (Drawn d = draw_block(t); d.block > 0; d = draw_block(t)) {
            if (!claim_block(t, d.block, d.generation)) continue;
            adopt_caller_setting(w, t);
            run_guarded(&t->slots[d.block], t);
            finish(t, d.block, d.generation);
        }
    }
}

// The first block from `from` on that is not done with the call of `generation` (blocks once all are).
int first_not_done(qor_team* t, int from, int blocks, uint32_t generation) {
    while (from < blocks && t->slots[from].done.load(std::memory_order_seq_cst) == generation) ++from;
    return from;
}

// The caller waits for the blocks of its call, which are under way: spinning for up to
// kDenseSpin, then asleep until the thread that ends the last block wakes it.
void wait_for_workers(qor_team* t, int blocks, uint32_t generation) {
    using clock = std::chrono::steady_clock;
    int left = first_not_done(t, 1, blocks, generation);
    if (left == blocks) return;
    const auto budget = spin_budget(t->oversubscribed, true);
    if (budget.count() > 0) {
        const auto until = clock::now() + budget;
        for (unsigned i = 1;; ++i) {
            left = first_not_done(t, left, blocks, generation);
            if (left == blocks) return;
            cpu_relax();
            if (i % kPausesPerClockLook == 0 && clock::now() >= until) break;
        }
    }
    // Marked as sleeping before each look: a block ended after it raises `caller_seq`, and the
    // futex does not sleep on the value read before the look.
    t->caller_sleeping.store(true, std::memory_order_seq_cst);
    for (;;) {
        const uint32_t seq = t->caller_seq.load(std::memory_order_seq_cst);
        if ((left = first_not_done(t, left, blocks, generation)) == blocks) break;
        futex_wait(&t->caller_seq, seq);
    }
    t->caller_sleeping.store(false, std::memory_order_relaxed);
}

// Publishes a new word and wakes sleeping workers (no system call while they spin).
void publish(qor_team* t, uint64_t word) {
    t->word.store(word, std::memory_order_seq_cst);
    t->call_seq.store(generation_of(word), std::memory_order_seq_cst);
    if (t->sleepers.load(std::memory_order_seq_cst) > 0) futex_wake(&t->call_seq, INT32_MAX);
}

// The call's blocks past block 0 that no worker has claimed, run on the calling thread. It
// looks at each block's claim rather than drawing numbers: a look is a read, shared with the
// block's worker, where a draw would take the ticket's line from the workers drawing too.
void claim_blocks_here(qor_team* t, int blocks, uint32_t generation) {
    for (int b = 1; b < blocks; ++b) {
        if (t->slots[b].claimed.load(std::memory_order_relaxed) == generation) continue;
        if (!claim_block(t, b, generation)) continue;
        run_guarded(&t->slots[b], t);
        t->slots[b].done.store(generation, std::memory_order_release);
    }
}

void stop_workers(qor_team* t) {
    t->stop.store(true, std::memory_order_release);
    uint64_t w = t->word.load(std::memory_order_relaxed);
    publish(t, pack(generation_of(w) + 1, 0));
    for (int b = 1; b < t->blocks; ++b)
        if (t->slots[b].thread.joinable()) t->slots[b].thread.join();
}

void destroy(qor_team* t) {
    delete[] t->slots;
    delete t;
}

// Starts the worker of block b; false when the system (or the test hook) refuses the thread.
bool start_worker(qor_team* t, int b) {
    Worker& w = t->slots[b];
    w.team = t;
    w.block = b;
    if (refuse_this_thread()) return false;
    try {
        w.thread = std::thread(worker_main, &w);
    } catch (const std::system_error&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    w.running = true;
    return true;
}

}  // namespace

int create_team(int blocks, qor_team** out) {
    if (!out) return QOR_KIT_BAD_ARGUMENT;
    *out = nullptr;
    // The ticket counts blocks in 16 bits, with room for the draws that find none left.
    if (blocks < 1 || blocks > kMaxBlocks) return QOR_KIT_BAD_ARGUMENT;
    if (qor_fail_this_allocation()) return QOR_KIT_NO_RESOURCES;
    auto* t = new (std::nothrow) qor_team();
    if (!t) return QOR_KIT_NO_RESOURCES;
    t->slots = qor_fail_this_allocation() ? nullptr : new (std::nothrow) Worker[static_cast<size_t>(blocks)];
    if (!t->slots) {
        delete t;
        return QOR_KIT_NO_RESOURCES;
    }
    try {
        t->running_below.assign(static_cast<size_t>(blocks) + 1, 0);
    } catch (const std::bad_alloc&) {
        destroy(t);
        return QOR_KIT_NO_RESOURCES;
    }
    t->blocks = blocks;
    t->oversubscribed = static_cast<unsigned>(blocks) > std::max(1u, std::thread::hardware_concurrency());
    t->control = fp_control();
    std::fegetenv(&t->environment);
    int refused = 0;
    for (int b = 1; b < blocks; ++b) {
        if (start_worker(t, b)) ++t->workers;
        else ++refused;
        t->running_below[static_cast<size_t>(b) + 1] = t->workers;
    }
    if (refused > 0)
        xpslog("NOTE: The kit could not start %d of %d worker threads; the calling thread takes "
               "their blocks.", refused, blocks - 1);
    g_live_teams.fetch_add(1);
    *out = t;
    return 0;
}

int run_team(qor_team* t, qor_team_task task, void* argument, int blocks) {
    if (!t || !task || blocks < 1 || blocks > t->blocks) return QOR_KIT_BAD_ARGUMENT;
    bool idle = false;
    if (!t->busy.compare_exchange_strong(idle, true, std::memory_order_acquire)) return QOR_KIT_RUNNING;
    const int involved = t->running_below[static_cast<size_t>(blocks)];
    uint32_t generation = 0;
    if (involved > 0) {
        FpControl control = fp_control();
        if (!(control == t->control)) {
            std::fegetenv(&t->environment);
            t->control = control;
        }
        t->task = task;
        t->argument = argument;
        t->owner_task = qor_current_task();
        uint64_t w = t->word.load(std::memory_order_relaxed);
        generation = generation_of(w) + 1;
        // The release side of the ticket: what a thread that draws a number reads of the call.
        t->ticket.store(pack_ticket(generation, blocks, 1), std::memory_order_release);
        publish(t, pack(generation, blocks));
    }
    // Block 0 on this thread; with no worker in the call every block runs here, in order. The
    // workers are waited for before anything escapes: they are still using the caller's data.
    std::exception_ptr escaped;
    const qor_team* outer = t_inside;
    t_inside = t;
    const int own_until = involved > 0 ? 1 : blocks;
    for (int b = 0; b < own_until; ++b) {
        try {
            task(argument, b);
        } catch (...) {
            if (!escaped) escaped = std::current_exception();
        }
    }
    t_inside = outer;
    // Then the blocks no worker has claimed yet, so that a worker the system has not scheduled
    // does not hold the call up; a block run here fails as it would on a worker.
    if (involved > 0) {
        claim_blocks_here(t, blocks, generation);
        wait_for_workers(t, blocks, generation);
    }
    int rc = 0;
    for (int b = 1; b < blocks && t->faults.load(std::memory_order_acquire) > 0; ++b) {
        Worker& w = t->slots[b];
        if (!w.failed) continue;
        rc = QOR_KIT_THREAD_FAILED;
        try {
            xpslog("%1zA thread of the kit stopped: %s.", w.fault.text);
        } catch (...) {
        }
    }
    t->faults.store(0, std::memory_order_relaxed);
    t->busy.store(false, std::memory_order_release);
    if (escaped) std::rethrow_exception(escaped);
    return rc;
}

int team_workers(qor_team* t) { return t ? t->workers : QOR_KIT_BAD_ARGUMENT; }

int close_team(qor_team* t) {
    if (!t) return QOR_KIT_BAD_HANDLE;
    if (t_inside == t) return QOR_KIT_SELF_CLOSE;
    bool idle = false;
    if (!t->busy.compare_exchange_strong(idle, true, std::memory_order_acquire)) return QOR_KIT_RUNNING;
    stop_workers(t);
    destroy(t);
    g_live_teams.fetch_sub(1);
    return 0;
}

size_t live_teams() { return g_live_teams.load(); }

bool refuse_this_thread() {
    long n = g_refuse_countdown.load(std::memory_order_relaxed);
    if (n <= 0) return false;
    return g_refuse_countdown.fetch_sub(1) == 1;
}

}  // namespace qor::runtime::kit

long qor_kit_refuse_thread_nth(long n) {
    return qor::runtime::kit::g_refuse_countdown.exchange(n < 0 ? 0 : n);
}
