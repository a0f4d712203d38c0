// Running a procedure step: the step record, its pool and module contexts, and the unwinding
// of xexit back to the step runner.
#pragma once
#include <string>

#include "host/anchor.h"

// Error lines written to the log since the start of the run (print.cpp).
QOR_HOST_API long qor_print_error_count();
// The words of error line `number` of the run (1 for its first; without its message number and
// severity, its lines joined), or "" when that line is no longer kept (print.cpp).
QOR_HOST_API std::string qor_print_error_text(long number);
// Keeps the words of error line `number` (when it comes) beyond the latest lines the log keeps,
// until it is given up as often as it was asked for: a step or service call answers with its
// first error line however many follow it (print.cpp).
QOR_HOST_API void qor_print_keep_error_text(long number);
QOR_HOST_API void qor_print_give_up_error_text(long number);

namespace qor::runtime {

// Thrown by xexit and caught by the step runner only.
struct StepExit {
    int code;
};

// End codes of a step stopped by an exception: running out of memory, and any other fault
// (the log says which). The program goes on with its next step.
constexpr int kStepNoMemory = 12;
constexpr int kStepFault = 16;

// The end code a step keeps: the largest of its handler's code, 1 when the log gained an error
// line since `errors_at_start` (qor_print_error_count), and 1 when positions were left unvalued.
int kept_step_code(int handler_code, long errors_at_start, long unvalued_positions);

// Begin and end a step on the main task (tests use these around module calls).
qor_step* begin_step(const char* proc_name, const char* text, size_t length, int first_line);
int end_step(qor_step* step);
// Starts the counts a step's end code answers for afresh (the error lines and the positions left
// without a value): a service frame's step record serves one call after another, and each call
// answers for its own runs only.
void restart_step_counts(qor_step* step);

// Run a procedure step: load the module that implements the procedure, call its entry and
// return the step's end code. Unknown procedures are an error (code 1); an exception escaping the
// step ends it with kStepNoMemory or kStepFault and a message.
int run_procedure_step(const std::string& proc_name, const std::string& text, int first_line);

}  // namespace qor::runtime
