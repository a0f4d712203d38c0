// Procedure steps: the step record with its pool and module contexts, the step-exit service,
// and the runner that loads the procedure's module and calls its entry.
#include "runtime/core/step.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <system_error>

#include "host/kernel.h"
#include "host/options.h"
#include "host/print.h"
#include "host/step_codes.h"
#include "runtime/core/print_internal.h"
#include "runtime/parser/closest_word.h"
#include "runtime/procs/procedures.h"
#include "runtime/storage/catalog_writers.h"

namespace {

// Procedures implemented by module libraries: procedure name to module name.
struct ModuleProcedure {
    const char* proc;
    const char* module;
};
const ModuleProcedure kModuleProcedures[] = {
    {"ZOZU", "tolvane"},
    {"GRAPHREPORT", "tolvix"},
    {"MDLE", "tolvanec"},
};

const char* module_of(const std::string& proc) {
    for (const ModuleProcedure& p : kModuleProcedures)
        if (proc == p.proc) return p.module;
    return nullptr;
}

qor_step* current_step() {
    qor_task* task = qor_current_task();
    return task ? task->step : nullptr;
}

// A step with what its end code answers for besides its handler's code (step_code.cpp).
struct kept_step {
    qor_step step;                    // first: a qor_step* of a kept_step is its address
    long errors_at_start = 0;         // log errors written before the step began
    long unvalued_positions = 0;      // positions its runs left without a value
    std::string unvalued_said;        // the first message that counted them
    std::string answer;               // what qor_step_code last answered with
    qor_step* outer = nullptr;        // the step current when it began (code a step submits runs
                                      // steps of its own), current again when it ends
};

kept_step* kept_of(qor_step* step) { return reinterpret_cast<kept_step*>(step); }

}  // namespace

int qor_step_set_context(const void* key, void* context) {
    qor_step* step = current_step();
    if (!step || !key) return 1;
    for (int i = 0; i < qor_step::kMaxModuleContexts; ++i) {
        if (step->context_keys[i] == key || !step->context_keys[i]) {
            step->context_keys[i] = key;
            step->contexts[i] = context;
            return 0;
        }
    }
    return 2;
}

void* qor_step_context(const void* key) {
    qor_step* step = current_step();
    if (!step || !key) return nullptr;
    for (int i = 0; i < qor_step::kMaxModuleContexts; ++i)
        if (step->context_keys[i] == key) return step->contexts[i];
    return nullptr;
}

void xexit(int code) { throw qor::runtime::StepExit{code}; }

void qor_step_left_unvalued(long positions, const char* said) {
    qor_step* step = current_step();
    if (!step || positions <= 0) return;
    kept_step* kept = kept_of(step);
    kept->unvalued_positions += positions;
    if (kept->unvalued_said.empty() && said != nullptr) kept->unvalued_said = said;
}

int qor_step_code(const char** said) {
    qor_step* step = current_step();
    if (said) *said = "";
    if (!step) return 0;
    kept_step* kept = kept_of(step);
    const int code = qor::runtime::kept_step_code(0, kept->errors_at_start, kept->unvalued_positions);
    if (code == 0 || !said) return code;
    // The count of positions without a value says what is missing from the results; an error
    // line otherwise, the step's first.
    kept->answer = kept->unvalued_positions > 0 ? kept->unvalued_said
                                                : qor_print_error_text(kept->errors_at_start + 1);
    *said = kept->answer.c_str();
    return code;
}

namespace qor::runtime {

qor_step* begin_step(const char* proc_name, const char* text, size_t length, int first_line) {
    auto* kept = new (std::nothrow) kept_step{};
    if (!kept) return nullptr;
    qor_step* step = &kept->step;
    kept->errors_at_start = qor_print_error_count();
    qor_print_keep_error_text(kept->errors_at_start + 1);
    step->proc_name = proc_name;
    step->text = text;
    step->text_length = length;
    step->first_line = first_line;
    step->pool = xmpoolc(65536, 65536, 0);
    qor_task* task = qor_current_task();
    if (!task || !step->pool) {   // a thread without a task has nowhere to keep a step
        if (step->pool) xmpoold(step->pool);
        qor_print_give_up_error_text(kept->errors_at_start + 1);
        delete kept;
        return nullptr;
    }
    kept->outer = task->step;
    task->step = step;
    // The print file's line size follows the LINESIZE option as it stands when the step starts.
    long linesize = 0;
    if (xoptigt("LINESIZE", &linesize) == 0 && linesize > 0) xpprnl(static_cast<int>(linesize));
    return step;
}

void restart_step_counts(qor_step* step) {
    if (!step) return;
    kept_step* kept = kept_of(step);
    qor_print_give_up_error_text(kept->errors_at_start + 1);
    kept->errors_at_start = qor_print_error_count();
    qor_print_keep_error_text(kept->errors_at_start + 1);
    kept->unvalued_positions = 0;
    kept->unvalued_said.clear();
}

int end_step(qor_step* step) {
    if (!step) return 0;
    qor_gcb* gcb = qor_global_gcb();
    // Module contexts come from the global pool; their modules do not outlive the step's use.
    for (int i = 0; i < qor_step::kMaxModuleContexts; ++i)
        if (step->contexts[i])
            gcb->global_pool->release(gcb->global_pool, step->contexts[i], 0, QOR_FREE_UNSIZED);
    qor_print_end_step();
    if (step->pool) xmpoold(step->pool);
    int code = step->end_code;
    qor_task* task = qor_current_task();
    // A step run by code that another step submitted gives the submitting step back its place:
    // what that step's runs count afterwards (positions left without a value) is still its own.
    if (task && task->step == step) task->step = kept_of(step)->outer;
    qor_print_give_up_error_text(kept_of(step)->errors_at_start + 1);
    delete kept_of(step);
    return code;
}

namespace {

// Logs why a step stopped and answers its end code. The log may itself be short of memory: then
// a fixed line goes to stderr.
int step_failed(const std::string& proc_name, bool memory, const char* what) noexcept {
    int code = memory ? kStepNoMemory : kStepFault;
    try {
        if (memory)
            xpslog("%1zNot enough memory to run procedure %s: the step is stopped.", proc_name.c_str());
        else
            xpslog("%1zProcedure %s stopped by an internal fault: %s.", proc_name.c_str(), what);
    } catch (...) {
        std::fputs(memory ? "ERROR: Not enough memory to run a procedure: the step is stopped.\n"
                          : "ERROR: A procedure stopped by an internal fault.\n",
                   stderr);
    }
    return code;
}

// Run a step body between begin_step and end_step; xexit inside it ends only the step.
template <typename Body>
int run_step(const std::string& proc_name, const std::string& text, int first_line, Body body) {
    if (!qor_current_task()) {
        xpslog("%1zProcedure %s cannot be run on a thread that has no task.", proc_name.c_str());
        return 1;
    }
    qor_step* step = begin_step(proc_name.c_str(), text.data(), text.size(), first_line);
    if (!step) {
        xpslog("%1zNot enough memory to run procedure %s.", proc_name.c_str());
        return 1;
    }
    const uint64_t previous_writer = enter_catalog_writer();
    try {
        step->end_code = body(step);   // kept_step_code below, once the step's lines are written
    } catch (const StepExit& exit) {
        step->end_code = exit.code;
    } catch (const std::exception& failure) {
        // What the step built is released as the exception unwinds and with the step pool, so
        // the program goes on with its next step.
        // A container asked to grow beyond its limit is as much out of memory as a failed new.
        bool memory = dynamic_cast<const std::bad_alloc*>(&failure) != nullptr ||
                      dynamic_cast<const std::length_error*>(&failure) != nullptr;
        // So is a thread that cannot be made: the system had no memory for its stack.
        if (const auto* system = dynamic_cast<const std::system_error*>(&failure))
            memory = memory || system->code() == std::errc::resource_unavailable_try_again ||
                     system->code() == std::errc::not_enough_memory;
        step->end_code = step_failed(proc_name, memory, failure.what());
    } catch (...) {
        step->end_code = step_failed(proc_name, false, "an unknown fault");
    }
    leave_catalog_writer(previous_writer);
    const kept_step* kept = kept_of(step);
    step->end_code = kept_step_code(step->end_code, kept->errors_at_start, kept->unvalued_positions);
    return end_step(step);
}

}  // namespace

int run_procedure_step(const std::string& proc_name, const std::string& text, int first_line) {
    if (builtin_procedure_fn builtin = find_builtin_procedure(proc_name.c_str()))
        return run_step(proc_name, text, first_line, builtin);
    const char* module = module_of(proc_name);
    if (!module) {
        xpslog("%1zProcedure %s not found.", proc_name.c_str());
        // A slip in a procedure's name is named, as a slip in a statement's keyword is.
        std::string known = builtin_procedure_names();
        for (const ModuleProcedure& p : kModuleProcedures) known += std::string(", ") + p.proc;
        std::string meant = qor::parser::closest_word(proc_name, known);
        if (!meant.empty()) xpslog("       Did you mean \"%s\"?", meant.c_str());
        return 1;
    }
    const qor_image_info* image = qor_load_module(module);
    const qor_pcn* pcn = image ? qor_image_pcn(image, QOR_PCN_PROCEDURE) : nullptr;
    if (!pcn || !pcn->entry) {
        xpslog("%1zProcedure %s cannot be run: its module %s is not available.", proc_name.c_str(),
               module);
        return 1;
    }
    // A procedure's entry ends its step through xexit; returning is an end code of 0.
    return run_step(proc_name, text, first_line, [pcn](qor_step*) {
        pcn->entry();
        return 0;
    });
}

}  // namespace qor::runtime
