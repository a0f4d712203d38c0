// The last log line of a run that SIGINT or SIGTERM ends: which signal, and the step that was
// running. The program runner records each step as it starts; the thread that takes the signal
// writes the line last: no other thread writes to the log after it.
#pragma once
#include <cstddef>

#include "host/export.h"

namespace qor::runtime {

// Records the step that starts now: `kind` "DATA" for a DATA step, else the procedure's name,
// and the line of its first statement; a null kind records that no step runs (between steps).
QOR_HOST_API void note_running_step(const char* kind, int line);
// The line itself into `buffer` (ended by its new line, cut to fit): its length.
QOR_HOST_API size_t format_stop_line(int signal_number, char* buffer, size_t size);
// Writes "ERROR: The run was stopped by SIGTERM during PROC ZOZU, the step on line 12." (or the
// DATA step, or "between steps") to the log as its last line: after what the log's stream still
// holds, and with the log kept from every other thread from then on.
QOR_HOST_API void write_stop_line(int signal_number);

}  // namespace qor::runtime
