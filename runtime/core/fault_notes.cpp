// The fault notes of user C functions: the note of each thread, the handlers of the signals a
// fault raises, and the last log line they write with write(2) only, as a handler may. Each
// thread that runs such a function gets an alternate signal stack, so that a function that
// overflows its thread's stack is named as any other fault is: the handler cannot run on the
// stack that just ran out.
#include "runtime/core/fault_notes.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "runtime/core/print_internal.h"

namespace qor::runtime {

namespace {

// Initial-exec: the handler reads it without the dynamic loader's help.
[[gnu::tls_model("initial-exec")]] thread_local const char* t_fault_note = nullptr;

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction g_previous[sizeof kFaultSignals / sizeof kFaultSignals[0]];

const char* signal_name(int signal_number) {
    switch (signal_number) {
    case SIGSEGV: return "SIGSEGV (an invalid memory reference)";
    case SIGBUS: return "SIGBUS (a bus error)";
    case SIGFPE: return "SIGFPE (an arithmetic fault)";
    case SIGILL: return "SIGILL (an illegal instruction)";
    case SIGABRT: return "SIGABRT (the function aborted)";
    default: return "of a fault";
    }
}

int slot_of(int signal_number) {
    for (size_t i = 0; i < sizeof kFaultSignals / sizeof kFaultSignals[0]; ++i)
        if (kFaultSignals[i] == signal_number) return static_cast<int>(i);
    return -1;
}

void on_fault(int signal_number, siginfo_t* info, void*) {
    const char* note = t_fault_note;
    const int slot = slot_of(signal_number);
    if (note != nullptr) {
        char line[1024];
        size_t length = 0;
        const auto append = [&](const char* text) {
            const size_t n = std::strlen(text);
            const size_t room = sizeof line - 1 - length;
            std::memcpy(line + length, text, n < room ? n : room);
            length += n < room ? n : room;
        };
        append(note);
        append(signal_name(signal_number));
        append(".");
        line[length++] = '\n';
        qor_print_fault_line(line, length);
        // Ends by the signal as it would have without us: the default action.
        struct sigaction standard = {};
        standard.sa_handler = SIG_DFL;
        sigemptyset(&standard.sa_mask);
        sigaction(signal_number, &standard, nullptr);
    } else if (slot >= 0) {
        sigaction(signal_number, &g_previous[slot], nullptr);
    }
    // A fault of an instruction happens again on return, now with the action restored; a signal
    // sent (abort, kill) is sent again.
    if (info == nullptr || info->si_code <= 0) raise(signal_number);
}

// This thread's alternate signal stack, made the first time the thread asks for its note and
// given back when the thread ends. Without memory for it a fault is still named, except an
// overflow of the stack.
class FaultStack {
public:
    FaultStack() {
        // A thread that has one already (a sanitizer's) keeps it.
        stack_t current = {};
        if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0) return;
        const long wanted = ::sysconf(_SC_SIGSTKSZ);
        size_ = static_cast<size_t>(std::max<long>(wanted > 0 ? wanted : 0, 64 * 1024));
        memory_ = std::malloc(size_);
        if (memory_ == nullptr) return;
        stack_t stack = {};
        stack.ss_sp = memory_;
        stack.ss_size = size_;
        if (sigaltstack(&stack, nullptr) != 0) {
            std::free(memory_);
            memory_ = nullptr;
        }
    }
    ~FaultStack() {
        if (memory_ == nullptr) return;
        stack_t off = {};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        std::free(memory_);
    }
    FaultStack(const FaultStack&) = delete;
    FaultStack& operator=(const FaultStack&) = delete;

private:
    void* memory_ = nullptr;
    size_t size_ = 0;
};

}  // namespace

const char** fault_note_slot() {
    thread_local FaultStack stack;
    return &t_fault_note;
}

void watch_faults() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        for (size_t i = 0; i < sizeof kFaultSignals / sizeof kFaultSignals[0]; ++i) {
            struct sigaction action = {};
            action.sa_sigaction = on_fault;
            action.sa_flags = SA_SIGINFO | SA_ONSTACK;
            sigemptyset(&action.sa_mask);
            sigaction(kFaultSignals[i], &action, &g_previous[i]);
        }
    });
}

}  // namespace qor::runtime
