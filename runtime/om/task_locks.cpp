// Task identities, the re-entrant task locks with owner and depth, the task holder, the
// per-task lock-refusal flag and the atomic add of the kernel.
#include <chrono>

#include "host/om.h"

namespace {

// Identities start at 1, so an owner of 0 can only mean a free lock, never a task.
std::atomic<uintptr_t> next_identity{1};
// A value of -1 makes a lock wait with no limit. Any other value is a timeout in milliseconds, set
// through qor_om_set_lock_wait_ms.
std::atomic<long> lock_wait_ms{-1};

thread_local uintptr_t this_task = 0;
thread_local void* this_holder = nullptr;
thread_local int32_t this_refusal_flag = 0;

}  // namespace

uintptr_t qor_om_task_identity() {
    // Each thread gets its identity lazily, on its first call, and keeps it for its lifetime.
    if (this_task == 0) this_task = next_identity.fetch_add(1);
    return this_task;
}

void wtsini(qor_task_lock* lock) {
    std::lock_guard<std::mutex> hold(lock->guard);
    lock->owner = 0;
    lock->depth = 0;
    lock->magic = QOR_TASK_LOCK_MAGIC;
}

int32_t vtsgt(qor_task_lock* lock, int) {
    // A lock that wtsini has not set up is refused before its mutex or condition variable is
    // touched.
    if (lock->magic.load() != QOR_TASK_LOCK_MAGIC) return QOR_LOCK_NOT_READY;
    uintptr_t me = qor_om_task_identity();
    std::unique_lock<std::mutex> hold(lock->guard);
    // Taking the lock again as its owner only deepens it. vtsfr must then be called once per take.
    if (lock->owner == me) {
        ++lock->depth;
        return QOR_LOCK_NESTED;
    }
    long wait = lock_wait_ms.load();
    auto is_free = [lock] { return lock->owner == 0; };
    // With a timeout, a lock still held when the time runs out returns BUSY and is left untouched.
    if (wait < 0) {
        lock->released.wait(hold, is_free);
    } else if (!lock->released.wait_for(hold, std::chrono::milliseconds(wait), is_free)) {
        return QOR_LOCK_BUSY;
    }
    lock->owner = me;
    lock->depth = 1;
    return QOR_LOCK_TAKEN;
}

void vtsfr(qor_task_lock* lock) {
    if (lock->magic.load() != QOR_TASK_LOCK_MAGIC) return;
    std::unique_lock<std::mutex> hold(lock->guard);
    // A release by a task that is not the owner, or on a lock at depth 0, is ignored.
    if (lock->owner != qor_om_task_identity() || lock->depth == 0) return;
    if (--lock->depth > 0) return;
    lock->owner = 0;
    // The mutex is dropped before notifying, so the woken waiter can take it at once.
    hold.unlock();
    lock->released.notify_one();
}

void qor_om_set_lock_wait_ms(long milliseconds) { lock_wait_ms = milliseconds < 0 ? -1 : milliseconds; }

int qor_om_lock_depth(qor_task_lock* lock) {
    std::lock_guard<std::mutex> hold(lock->guard);
    return lock->owner == qor_om_task_identity() ? lock->depth : 0;
}

void* vtrcset(uintptr_t task, void* value, void** scratch) {
    if (scratch) *scratch = nullptr;
    // Only the calling task's own holder can be replaced. Scratch is cleared even when the task
    // does not match.
    if (task != qor_om_task_identity()) return nullptr;
    void* previous = this_holder;
    this_holder = value;
    return previous;
}

void* qor_om_task_holder() { return this_holder; }

int32_t* qor_om_task_refusal_flag() { return &this_refusal_flag; }

// This returns the new value, not the old one: a word of 5 with a delta of 3 gives 8.
int32_t qkAtomicAdd(std::atomic<int32_t>* word, int32_t delta) { return word->fetch_add(delta) + delta; }
