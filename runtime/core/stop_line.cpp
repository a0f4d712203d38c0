// The step a run is in, kept for the line an ending signal writes: two fixed buffers, the one in
// use published by an atomic index, so that the reader never sees a half-written text and never
// waits.
#include "runtime/core/stop_line.h"

#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "runtime/core/print_internal.h"

namespace qor::runtime {

namespace {

char g_steps[2][160];
std::atomic<int> g_current{-1};   // the buffer in use; -1 before the first step

const char* signal_text(int signal_number) {
    switch (signal_number) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    default: return "a signal";
    }
}

}  // namespace

void note_running_step(const char* kind, int line) {
    const int next = g_current.load(std::memory_order_relaxed) == 0 ? 1 : 0;
    if (kind == nullptr)
        std::snprintf(g_steps[next], sizeof g_steps[next], "between steps, after the step on line %d", line);
    else if (std::strcmp(kind, "DATA") == 0)
        std::snprintf(g_steps[next], sizeof g_steps[next], "during the DATA step on line %d", line);
    else
        std::snprintf(g_steps[next], sizeof g_steps[next], "during PROC %.64s, the step on line %d", kind, line);
    g_current.store(next, std::memory_order_release);
}

size_t format_stop_line(int signal_number, char* buffer, size_t size) {
    const int current = g_current.load(std::memory_order_acquire);
    const char* where = current < 0 ? "before its first step" : g_steps[current];
    const int length = std::snprintf(buffer, size, "ERROR: The run was stopped by %s %s.\n",
                                     signal_text(signal_number), where);
    if (length <= 0 || size == 0) return 0;
    return static_cast<size_t>(length) < size ? static_cast<size_t>(length) : size - 1;
}

void write_stop_line(int signal_number) {
    char line[256];
    const size_t length = format_stop_line(signal_number, line, sizeof line);
    // A thread in the middle of a line gets to finish it; one stuck in a write (a full pipe)
    // does not hold the run's end back for longer than this.
    constexpr int kWaitForLineMs = 2000;
    if (length > 0) qor_print_last_line(line, length, kWaitForLineMs);
}

}  // namespace qor::runtime
