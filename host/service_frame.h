// A call frame for code that runs outside a procedure step (the component's services): a step
// record kept across calls, made current for the length of one call, so that the call has the
// step services (module step contexts, the step pool), and an xexit inside the call ends the call
// with its code instead of unwinding a step runner that is not there.
#pragma once
#include "host/export.h"

struct qor_service_frame;

// A new frame named `name` (the name messages give); null when memory is exhausted or the
// calling thread has no task.
QOR_HOST_API qor_service_frame* qor_service_frame_create(const char* name);
// Ends the frame: its module contexts and pool are freed. A null frame is ignored.
QOR_HOST_API void qor_service_frame_destroy(qor_service_frame* frame);

// Runs body(user) with the frame as the task's current step and puts back the step that was
// current before. The step's counts start afresh for each call (qor_step_code answers for the
// call's own runs). Answers what the body answers, or the code of an xexit inside it; a body that
// runs out of memory answers 12 and any other fault 16, each with a message in the log. An xexit
// with code 0 answers 1: a call that exits has not finished its work.
QOR_HOST_API int qor_service_frame_call(qor_service_frame* frame, int (*body)(void* user), void* user);
