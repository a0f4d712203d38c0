// _DGVAL: an instrument valued by its second-order expansion in the state being priced,
// V0 + g'd + d'Gd/2 with d the factors' changes from their base values, in place of a pricing
// method. The generated glue calls it with the action's reference entry and its number; a traced
// state gets one line per step of the sum, written where the program's PUT lines go.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/builtins/builtin_support.h"
#include "engine/compiler/special_functions.h"
#include "engine/tables/compile_control.h"
#include "engine/tables/run_storage_records.h"
#include "engine/tables/variable_record.h"
#include "host/print.h"

namespace {

// Factor values at or beyond this magnitude are taken as unusable.
constexpr double kHuge = 1.3407807929942597e152;
// Changes this small leave the factor's gamma row out.
constexpr double kNoChange = 1.110223024625157e-14;
// The trace category that traces delta-gamma actions (the glue frames them with _TRACE for it).
constexpr uint32_t kRskTraceDeltaGamma = 8;

double factor_in_state(RSKCON* con, const cmp_exec_context* exec, const RSKQUADFACTOR& f) {
    const uint8_t* market = builtin_market(con, exec);
    if (market != nullptr && f.offset >= 0) {
        double x;
        std::memcpy(&x, market + f.offset, sizeof x);
        return x;
    }
    return builtin_factor_value(con, exec, f.variable);
}

// The trace of one valuation: each line is the prefix "%5li %+5t(%i:0) %21t " (a running line
// number and the action) and one numbered message, written through the instance so that a
// pricing block keeps its lines until the calling thread writes them in state order.
struct DeltaGammaTrace {
    cmp_instance* instance;
    int action;
    int level;                       // 1 brief, 2 detailed
    long line;

    template <typename... Args>
    void write(int number, Args... args) {
        char prefix[64], text[512];
        const int p = xpsstr(prefix, sizeof prefix, "%5li %+5t(%i:0) %21t ", ++line, action);
        const int t = xpmstr(text, sizeof text, 598, number, args...);
        char out[sizeof prefix + sizeof text];
        const int n = std::snprintf(out, sizeof out, "%.*s%.*s", p, prefix, t < 0 ? 0 : t, text);
        cmpputl(instance, out, n < 0 ? 0 : (n < static_cast<int>(sizeof out) ? n : static_cast<int>(sizeof out) - 1));
    }
};

int name_length(const RSKQUADFACTOR& f) { return f.name_length > 0 ? f.name_length : 0; }

// A term as the trace shows it: a product with a zero change is 0, never "-0".
double shown(double term) { return term + 0.0; }

}  // namespace

double rskdgv_value(RSKCON* con, const cmp_exec_context* exec, const RSKQUADVALUE* quad, double* changes) {
    return rskdgv_traced(con, exec, quad, changes, nullptr, 0, 0);
}

double rskdgv_traced(RSKCON* con, const cmp_exec_context* exec, const RSKQUADVALUE* quad, double* changes,
                     cmp_instance* instance, int action, int level) {
    DeltaGammaTrace trace{instance, action, level, 0};
    const bool traced = instance != nullptr && level > 0;
    const bool detailed = level >= 2;
    const int n = quad->count;
    double v = quad->value;
    if (qor::is_missing(v)) return qor::missing();
    for (int i = 0; i < n; ++i) {
        const RSKQUADFACTOR& f = quad->factors[i];
        const double x = factor_in_state(con, exec, f);
        const double b = quad->shifts[i];
        if (qor::is_missing(x) || qor::is_missing(b) || !(std::fabs(x) < kHuge)) {
            if (traced && detailed) trace.write(3334, name_length(f), f.name, x, i + 1, b);
            else if (traced) trace.write(3335);
            return qor::missing();
        }
        changes[i] = x - b;
        if (traced && detailed) trace.write(3336, i + 1, name_length(f), f.name, x, b, changes[i]);
        else if (traced) trace.write(3338, i + 1, changes[i]);
    }
    for (int i = 0; i < n; ++i) {
        if (qor::is_missing(quad->deltas[i])) return qor::missing();
        const double term = changes[i] * quad->deltas[i];
        v += term;
        if (traced && detailed) trace.write(3339, i + 1, quad->deltas[i], changes[i], shown(term), v);
        else if (traced) trace.write(3340, shown(term), v);
    }
    const double* row = quad->gammas;   // row i holds G_i0 .. G_ii, the diagonal last
    for (int i = 0; i < n; row += i + 1, ++i) {
        const double di = changes[i];
        if (!(std::fabs(di) > kNoChange)) continue;
        if (traced && detailed) trace.write(3341, i + 1, name_length(quad->factors[i]), quad->factors[i].name);
        for (int j = 0; j < i; ++j) {
            const double term = di * row[j] * changes[j];
            v += term;
            if (traced && detailed) trace.write(3342, i + 1, j + 1, row[j], shown(term), v);
            else if (traced) trace.write(3340, shown(term), v);
        }
        const double term = 0.5 * di * di * row[i];
        v += term;
        if (traced && detailed) trace.write(3343, i + 1, row[i], shown(term), v);
        else if (traced) trace.write(3340, shown(term), v);
    }
    return v;
}

int rskdgv(const cmp_function_record* fn, cmp_arg_value* args, int nargs, const cmp_exec_context* exec,
           cmp_instance* instance, void*) {
    const auto* handle = static_cast<const RSKCMPCON*>(fn != nullptr ? fn->context : nullptr);
    double* result = args[0].number;
    if (handle == nullptr || result == nullptr || nargs < 1 || exec == nullptr) return CMP_BODY_FAILED;
    *result = qor::missing();
    const double r = builtin_number(args, nargs, 1);
    if (qor::is_missing(r)) return CMP_BODY_FAILED;
    const long index = static_cast<long>(r) + exec->block;
    if (index < 0 || index >= handle->reference_count || handle->references == nullptr) return CMP_BODY_FAILED;
    const auto* variable = static_cast<const RSKVARIABLE*>(handle->references[index].object);
    const auto* quad = variable != nullptr ? static_cast<const RSKQUADVALUE*>(variable->run.buffers[0]) : nullptr;
    if (quad == nullptr || quad->count < 0 || quad->count > quad->capacity) return CMP_BODY_OK;   // nothing to value
    // The changes are kept on this thread's stack (the delta-gamma buffer row is not written).
    constexpr int kStackFactors = 256;
    double stack[kStackFactors];
    if (quad->count > kStackFactors) return CMP_BODY_FAILED;
    // A traced run (tracing on, or the delta-gamma trace bit) traces the states of its window.
    RSKCON* con = handle->con;
    const double action = builtin_number(args, nargs, 2);
    const bool traced = con != nullptr && (con->trace_mode == 1 || (con->trace_categories & kRskTraceDeltaGamma) != 0) &&
                        trace_window(con, exec->block, exec->state) != 0;
    const int level = traced ? (con->trace_detail == 2 ? 2 : 1) : 0;
    *result = rskdgv_traced(con, exec, quad, stack, traced ? instance : nullptr,
                            qor::is_missing(action) ? 0 : static_cast<int>(action), level);
    return CMP_BODY_OK;
}
