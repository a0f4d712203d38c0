// SIGINT and SIGTERM end a run whenever they reach it, up to the process's last instant: with one
// last log line, WORK and the staging files removed, and the signal as the process's end.
#pragma once
#include <string>

namespace qor::cli {

// Blocks SIGINT and SIGTERM and starts the thread that takes them; called before any other
// thread starts. False when that thread cannot be made (no memory for its stack).
bool watch_ending_signals();

// The normal end of the run, from the main thread once its last step is over: removes WORK and
// closes the output, answering what output was lost (as finish_output does). A signal that came
// before is the run's end instead, and this never returns; one that comes later, until the
// process is gone, still ends it by that signal, with its last line after the closed log.
std::string end_run();

}  // namespace qor::cli
