// The performance monitor: handles made once per name, and per handle the number of calls and
// their total and longest time; read in process or logged as a table when an instance ends.
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "host/om.h"
#include "host/print.h"

namespace {

// The counts of one handle, times in nanoseconds; they are zeroed each time the table is logged.
struct HandleCounts {
    std::string name;
    long calls = 0;
    long long total_ns = 0;
    long long longest_ns = 0;
};

// An interval in progress: the handle it counts for and when it began.
struct Interval {
    // Each start allocates one of these and answers its address as the token; stop reads it and
    // deletes it.
    intptr_t handle;
    std::chrono::steady_clock::time_point began;
};

// Guards the handle list and its counts; start takes no lock, since it touches only its own
// Interval.
std::mutex counts_guard;
std::vector<HandleCounts>& handles() {
    // Built on first use, so the list exists before any handle is made.
    static std::vector<HandleCounts> all;
    return all;
}
// Kept only for the setter and the reader below; nothing here uses it.
std::atomic<const void*> context_block{nullptr};

// Handles are 1-based indexes into the list; asking again for a name answers its handle.
intptr_t make_handle(int32_t, const char* name, const char*, int, int, int) {
    std::lock_guard<std::mutex> hold(counts_guard);
    std::vector<HandleCounts>& all = handles();
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].name == name) return static_cast<intptr_t>(i + 1);
    }
    all.push_back(HandleCounts{name});
    return static_cast<intptr_t>(all.size());
}

int make_handle_m(intptr_t* result, qor_om_monitor*, int32_t category, const char* name,
                  const char* text, int, int, int) {
    *result = make_handle(category, name, text, 0, 0, 0);
    return 0;
}

// The handle is not checked here; an unknown handle is found out at stop, which then drops the
// time.
intptr_t start(intptr_t handle, int, const qor_om_monitor_start*, int) {
    return reinterpret_cast<intptr_t>(new Interval{handle, std::chrono::steady_clock::now()});
}

intptr_t start_m(qor_om_monitor*, intptr_t handle, int zero, const qor_om_monitor_start* record,
                 int size, int) {
    return start(handle, zero, record, size);
}

void stop(intptr_t token, int, int, int, int) {
    Interval* interval = reinterpret_cast<Interval*>(token);
    // A zero token gives nothing to count and nothing to free.
    if (!interval) return;
    long long ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::steady_clock::now() - interval->began).count();
    {
        std::lock_guard<std::mutex> hold(counts_guard);
        std::vector<HandleCounts>& all = handles();
        // A handle outside 1..size is not counted, but its interval is still deleted below.
        if (interval->handle >= 1 && static_cast<size_t>(interval->handle) <= all.size()) {
            HandleCounts& counts = all[static_cast<size_t>(interval->handle - 1)];
            ++counts.calls;
            counts.total_ns += ns;
            if (ns > counts.longest_ns) counts.longest_ns = ns;
        }
    }
    delete interval;
}

void stop_m(qor_om_monitor*, intptr_t token, int, int, int, int, int) { stop(token, 0, 0, 0, 0); }

void fill_monitor(qor_om_monitor* monitor) {
    monitor->make_handle = make_handle;
    monitor->make_handle_m = make_handle_m;
    monitor->start = start;
    monitor->start_m = start_m;
    monitor->stop = stop;
    monitor->stop_m = stop_m;
}

}  // namespace

qor_om_monitor* qor_om_the_monitor() {
    static qor_om_monitor monitor;
    // The static initialisation fills the function table once, even when several threads make the
    // first call together; active is left as it was.
    static const bool filled = (fill_monitor(&monitor), true);
    (void)filled;
    return &monitor;
}

void qor_om_monitor_enable(bool active) { qor_om_the_monitor()->active = active; }

void qor_om_set_monitor_context_block(const void* block) { context_block = block; }
const void* qor_om_monitor_context_block() { return context_block.load(); }

// Copies the counts under the lock; false when no handle has been made with that name.
bool qor_om_monitor_read(const char* name, qor_om_monitor_counts* counts) {
    std::lock_guard<std::mutex> hold(counts_guard);
    for (const HandleCounts& h : handles()) {
        if (h.name == name) {
            *counts = {h.calls, h.total_ns, h.longest_ns};
            return true;
        }
    }
    return false;
}

void qor_om_monitor_log_table() {
    std::lock_guard<std::mutex> hold(counts_guard);
    bool header = false;
    for (HandleCounts& h : handles()) {
        // Handles with no calls since the last table are skipped, and the header is written only
        // when at least one handle is logged.
        if (h.calls == 0) continue;
        if (!header) {
            xpslog("%s", "Performance monitor: method, calls, total ms, longest ms");
            header = true;
        }
        xpslog("  %s %li %.3f %.3f", h.name.c_str(), h.calls, h.total_ns / 1e6, h.longest_ns / 1e6);
        // The counts are zeroed once logged, so the next table covers only later calls; the
        // handles and their names stay.
        h.calls = 0;
        h.total_ns = 0;
        h.longest_ns = 0;
    }
}
