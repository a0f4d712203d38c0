// Call frames for code outside procedure steps: a step record of its own, made the task's current
// step for one call at a time, with xexit and faults inside the call turned into its answer.
#include "host/service_frame.h"

#include <new>
#include <stdexcept>

#include "host/kernel.h"
#include "host/print.h"
#include "runtime/core/step.h"

struct qor_service_frame {
    qor_step* step = nullptr;
};

qor_service_frame* qor_service_frame_create(const char* name) {
    qor_task* task = qor_current_task();
    if (!task) return nullptr;
    auto* frame = new (std::nothrow) qor_service_frame{};
    if (!frame) return nullptr;
    // begin_step makes the new step current: the caller's step is put back at once, the frame's
    // step becomes current only inside a call.
    qor_step* outer = task->step;
    frame->step = qor::runtime::begin_step(name, "", 0, 0);
    task->step = outer;
    if (!frame->step) {
        delete frame;
        return nullptr;
    }
    return frame;
}

void qor_service_frame_destroy(qor_service_frame* frame) {
    if (!frame) return;
    qor_task* task = qor_current_task();
    qor_step* outer = task ? task->step : nullptr;
    if (task) task->step = frame->step;
    qor::runtime::end_step(frame->step);
    if (task) task->step = outer == frame->step ? nullptr : outer;
    delete frame;
}

int qor_service_frame_call(qor_service_frame* frame, int (*body)(void* user), void* user) {
    qor_task* task = qor_current_task();
    if (!frame || !task) return 16;
    qor_step* outer = task->step;
    task->step = frame->step;
    qor::runtime::restart_step_counts(frame->step);
    int code = 0;
    try {
        code = body(user);
    } catch (const qor::runtime::StepExit& exit) {
        code = exit.code != 0 ? exit.code : 1;
    } catch (const std::bad_alloc&) {
        xpslog("%1zMemory error.");
        code = qor::runtime::kStepNoMemory;
    } catch (const std::length_error&) {
        xpslog("%1zMemory error.");
        code = qor::runtime::kStepNoMemory;
    } catch (const std::exception& failure) {
        xpslog("%1zA service stopped by an internal fault: %s.", failure.what());
        code = qor::runtime::kStepFault;
    } catch (...) {
        xpslog("%1zA service stopped by an internal fault.");
        code = qor::runtime::kStepFault;
    }
    task->step = outer;
    return code;
}
