// The last word of a run that a user's C function ends by a fault: while a call of such a
// function runs, its thread's note holds a preformatted log line naming the function and the
// method that called it, and a fault then writes that line before the signal ends the process.
#pragma once
#include "host/export.h"

namespace qor::runtime {

// This thread's note: the start of the line a fault writes ("ERROR: ... ended the run with
// signal "), the signal's name then completing it; null while no such call runs. The compiled
// code sets it before each call of a user's C function and clears it after.
QOR_HOST_API const char** fault_note_slot();
// Installs the handlers of SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT (once; later calls do
// nothing). A fault in a thread with a note flushes the log, writes the note's line and ends the
// process by the signal with its default action; any other fault goes to the handler that was
// there before (the default one, or a sanitizer's).
QOR_HOST_API void watch_faults();

}  // namespace qor::runtime
