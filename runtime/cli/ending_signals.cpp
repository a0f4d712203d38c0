// SIGINT and SIGTERM, taken by a thread of their own, and the hand-over between that thread and
// the run's normal end. Whichever comes first owns the end of the run and the other keeps out of
// its way: a signal that wins ends the run while the main thread waits; once the main thread has
// begun to end the run, the watcher stops taking signals and the main thread takes them itself,
// ending the run from there, after the log is closed, with the same last line.
#include "runtime/cli/ending_signals.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "host/print.h"
#include "runtime/cli/cli_options.h"
#include "runtime/core/print_internal.h"
#include "runtime/core/stop_line.h"
#include "runtime/storage/libraries.h"
#include "runtime/storage/staging_files.h"
#include "runtime/storage/switch_hold.h"

namespace qor::cli {

namespace {

// Who ends the run: nobody yet, the signal watcher, or the main thread's normal end.
enum class Ending { running, by_signal, normal };

std::mutex g_ending_lock;
Ending g_ending = Ending::running;
pthread_t g_main_thread;
pthread_t g_watcher_thread;

// The main thread's request that the watcher stop taking signals, queued to the watcher as a
// SIGTERM carrying this value from this process: no signal from outside can look like it.
constexpr int kStopWatching = 0x51535450;
bool g_watcher_stopped = false;
std::condition_variable g_watcher_stopped_changed;

// What a signal that comes during the normal end needs in its handler, made before the handler
// can run (a handler may not format text): the two possible lines and a descriptor of the log
// that stays open once the log is closed.
char g_final_lines[2][256];
size_t g_final_lengths[2] = {0, 0};
int g_final_log = -1;

// SIGINT ignored when qor started (a background job of a script, nohup) stays ignored for the
// whole run: taking it while blocked would end the run by a signal its starter turned away.
bool g_interrupt_ignored = false;

int line_index(int signal_number) { return signal_number == SIGINT ? 0 : 1; }

sigset_t ending_signals() {
    sigset_t signals;
    sigemptyset(&signals);
    if (!g_interrupt_ignored) sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

// Lets the signal end the process as it would have without qor's handling.
[[noreturn]] void end_by(int signal_number) {
    signal(signal_number, SIG_DFL);
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, signal_number);
    pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
    raise(signal_number);
    _exit(128 + signal_number);   // not reached: the signal's default action ends the process
}

// The watcher's end of the run. A switch of a result set that runs is waited for, and none begins
// after it: the output then holds the run's set whole, or the earlier one; the sets the run put in
// place are named. Removing the files comes next: a step still running may log a line meanwhile,
// and that line then comes before the last one, which keeps every other thread off the log.
[[noreturn]] void end_on_signal(int signal_number) {
    for (const runtime::kept_set& set : runtime::stop_switches())
        xpmlog(598, set.outcome == runtime::switch_outcome::kept ? 4793 : 4794, static_cast<int>(set.who.size()),
               set.who.c_str());
    runtime::remove_staging_files();
    runtime::end_work_library();
    runtime::write_stop_line(signal_number);
    end_by(signal_number);
}

bool stop_request(const siginfo_t& info) {
    return info.si_code == SI_QUEUE && info.si_pid == getpid() && info.si_value.sival_int == kStopWatching;
}

void watch(sigset_t signals) {
    for (;;) {
        siginfo_t info{};
        const int received = sigwaitinfo(&signals, &info);
        if (received < 0) continue;
        if (stop_request(info)) {
            // Every signal taken before this one has been handed to the main thread. Notified
            // under the lock: the main thread, once it sees the flag, may exit and destroy the
            // condition variable, which must by then be done with.
            std::lock_guard<std::mutex> guard(g_ending_lock);
            g_watcher_stopped = true;
            g_watcher_stopped_changed.notify_all();
            return;
        }
        bool mine = false;
        {
            std::lock_guard<std::mutex> guard(g_ending_lock);
            mine = g_ending == Ending::running;
            if (mine) g_ending = Ending::by_signal;
        }
        if (mine) end_on_signal(received);
        // The main thread is ending the run: the signal waits for it there, blocked until the
        // log is closed, and its handler then writes the last line and ends the process.
        pthread_kill(g_main_thread, received);
    }
}

// Called by the main thread once it owns the end of the run. A signal the watcher took and had
// not yet handed over could otherwise be lost to the main thread's exit; once the watcher has
// stopped, a signal can only reach the main thread, which takes it until the process is gone.
void stop_watching() {
    sigval request{};
    request.sival_int = kStopWatching;
    int sent = 0;
    while ((sent = pthread_sigqueue(g_watcher_thread, SIGTERM, request)) == EAGAIN)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (sent != 0) return;   // no watcher to stop
    std::unique_lock<std::mutex> guard(g_ending_lock);
    g_watcher_stopped_changed.wait(guard, [] { return g_watcher_stopped; });
}

// A signal during the normal end, once the log is closed (async-signal-safe). The handler is
// installed with SA_RESETHAND and SA_NODEFER: raising the signal again ends the process.
void end_after_close(int signal_number) {
    const int saved_errno = errno;
    const int which = line_index(signal_number);
    const char* data = g_final_lines[which];
    size_t size = g_final_lengths[which];
    while (g_final_log >= 0 && size > 0) {
        const ssize_t n = ::write(g_final_log, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        data += n;
        size -= static_cast<size_t>(n);
    }
    raise(signal_number);
    errno = saved_errno;
}

}  // namespace

bool watch_ending_signals() {
    struct sigaction inherited {};
    g_interrupt_ignored = sigaction(SIGINT, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN;
    const sigset_t signals = ending_signals();
    g_main_thread = pthread_self();
    // Blocked before any other thread starts, so every thread inherits the mask and only the
    // watcher receives them. The watcher, rather than a handler, ends the run because removing
    // the WORK tree needs the library lock and the file system library, which a handler may not
    // use.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    try {
        std::thread watcher(watch, signals);
        g_watcher_thread = watcher.native_handle();
        watcher.detach();
    } catch (const std::system_error&) {
        pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
        return false;
    }
    return true;
}

std::string end_run() {
    bool signalled = false;
    {
        std::lock_guard<std::mutex> guard(g_ending_lock);
        signalled = g_ending == Ending::by_signal;
        if (!signalled) g_ending = Ending::normal;
    }
    if (signalled) {
        // The watcher is ending the run and ends the process with the signal; the exit that
        // follows main's return would outrun it with this run's code.
        for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    }
    stop_watching();
    runtime::end_work_library();
    g_final_log = qor_print_duplicate_log();
    std::string lost = finish_output();
    for (int signal_number : {SIGINT, SIGTERM}) {
        const int which = line_index(signal_number);
        g_final_lengths[which] =
            runtime::format_stop_line(signal_number, g_final_lines[which], sizeof g_final_lines[which]);
    }
    struct sigaction action {};
    action.sa_handler = end_after_close;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    if (!g_interrupt_ignored) sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A signal that came since the end began waits here and is taken now; one that comes later,
    // until the process is gone, is taken by this thread at once: no other thread takes them.
    const sigset_t signals = ending_signals();
    pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
    return lost;
}

}  // namespace qor::cli
