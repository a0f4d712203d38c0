// The step program over several replications at once: each replication is a lane (the
// parameters are shared, the innovations and the values differ), and each operation of a
// recursive step's undoing or of a linear step's substitution runs over every lane before the
// next one, so that the program is walked once per step rather than once per replication. Each
// lane does the same arithmetic in the same order as the one-lane paths of
// model_step_program.cpp, so its values are the same to the bit; a lane the block form cannot
// solve (a value that does not exist on the way, a Newton step) is solved alone by those paths.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "runtime/model/model_step_program.h"

// On x86-64 the lane loops are also built for AVX2, chosen at run time where the processor has it:
// wider vectors, the same operations in the same order (no fused multiply-add, which would round
// once where the one-lane paths round twice), the C library's exp and log as everywhere. Not
// under a sanitizer: the choice is made while the library is relocated, before the sanitizer's
// runtime has started, and instrumented code run then crashes the process.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__) && \
    !defined(__SANITIZE_ADDRESS__)
#define QOR_LANE_LOOPS __attribute__((target_clones("avx2", "default")))
#else
#define QOR_LANE_LOOPS
#endif

namespace qor::model {
namespace {

constexpr double kNoExponent = std::numeric_limits<double>::quiet_NaN();
constexpr double kFailedValue = std::numeric_limits<double>::quiet_NaN();

// A lane's value where the one-lane paths go on, else NaN: an operation whose value does not
// exist, or is not finite, makes NaN, which every later operation of the lane carries to the
// value solved, where the lane is found to have failed.
inline double finite_or_nan(double value) {
    return std::fabs(value) <= std::numeric_limits<double>::max() ? value : kFailedValue;
}

// One operation over the first `count` lanes (b null for one operand): the arithmetic of
// operate() in model_step_program.cpp, lane by lane, with NaN where it fails (a quotient by 0,
// the logarithm or square root of a value out of range, a value that is not finite).
QOR_LANE_LOOPS void operate_lanes(StepOp op, const double* a, const double* b, double* out, int32_t count) {
    switch (op) {
    // a data value may be infinite: every operation's value is checked, as there
    case StepOp::Negate:
        for (int32_t l = 0; l < count; ++l) out[l] = finite_or_nan(-a[l]);
        break;
    case StepOp::Add:
        for (int32_t l = 0; l < count; ++l) out[l] = finite_or_nan(a[l] + b[l]);
        break;
    case StepOp::Subtract:
        for (int32_t l = 0; l < count; ++l) out[l] = finite_or_nan(a[l] - b[l]);
        break;
    case StepOp::Multiply:
        for (int32_t l = 0; l < count; ++l) out[l] = finite_or_nan(a[l] * b[l]);
        break;
    case StepOp::Divide:
        for (int32_t l = 0; l < count; ++l) out[l] = finite_or_nan(a[l] / b[l]);   // x / 0 is not finite
        break;
    case StepOp::Power:
        // pow(NaN, 0) is 1: a lane failed before must stay failed
        for (int32_t l = 0; l < count; ++l)
            out[l] = std::isnan(a[l]) || std::isnan(b[l]) ? kFailedValue : finite_or_nan(std::pow(a[l], b[l]));
        break;
    case StepOp::Log:   // log 0 = -inf, log of a negative value NaN
        for (int32_t l = 0; l < count; ++l) out[l] = finite_or_nan(std::log(a[l]));
        break;
    case StepOp::Exp:
        for (int32_t l = 0; l < count; ++l) out[l] = finite_or_nan(std::exp(a[l]));
        break;
    case StepOp::Sqrt:   // the square root of a negative value is NaN
        for (int32_t l = 0; l < count; ++l) out[l] = finite_or_nan(std::sqrt(a[l]));
        break;
    case StepOp::Abs:
        for (int32_t l = 0; l < count; ++l) out[l] = finite_or_nan(std::fabs(a[l]));
        break;
    default:
        for (int32_t l = 0; l < count; ++l) out[l] = kFailedValue;
        break;
    }
}

// A data or current register's values at observation t in every lane (the lanes lie side by
// side in the column; a missing value is a NaN); false for an observation out of range.
bool load_lanes(const StepInstruction& in, int t, int observations, int32_t lanes, int32_t count, double* out) {
    const int at = t - in.offset;
    if (at < 0 || at >= observations) return false;
    std::memcpy(out, in.column + static_cast<size_t>(at) * static_cast<size_t>(lanes),
                static_cast<size_t>(count) * sizeof(double));
    return true;
}

// lu_apply() of model_step_program.cpp on `count` right sides at once, stored row by row with
// `lanes` values a row: each lane sees the same operations in the same order.
QOR_LANE_LOOPS void lu_apply_lanes(const double* a, int n, const int32_t* pivots, double* b, size_t lanes, int32_t count) {
    for (int k = 0; k < n; ++k) {
        double* row = b + static_cast<size_t>(k) * lanes;
        double* other = b + static_cast<size_t>(pivots[k]) * lanes;
        if (row != other)
            for (int32_t l = 0; l < count; ++l) std::swap(row[l], other[l]);
    }
    for (int i = 0; i < n; ++i) {
        double* row = b + static_cast<size_t>(i) * lanes;
        for (int p = 0; p < i; ++p) {
            const double factor = a[i * n + p];
            const double* by = b + static_cast<size_t>(p) * lanes;
            for (int32_t l = 0; l < count; ++l) row[l] -= factor * by[l];
        }
    }
    for (int i = n - 1; i >= 0; --i) {
        double* row = b + static_cast<size_t>(i) * lanes;
        for (int p = i + 1; p < n; ++p) {
            const double factor = a[i * n + p];
            const double* by = b + static_cast<size_t>(p) * lanes;
            for (int32_t l = 0; l < count; ++l) row[l] -= factor * by[l];
        }
        const double pivot = a[i * n + i];
        for (int32_t l = 0; l < count; ++l) row[l] /= pivot;
    }
}

}  // namespace

// The registers that do not change from lane to lane, copied into every lane once per set of
// parameters: what numbers and parameters alone make, and for a linear program every register
// that reads no data at current values 0.
void StepProgram::fill_lanes() {
    if (lanes_filled_) return;
    const size_t lanes = static_cast<size_t>(lanes_);
    for (size_t i = 0; i < code_.size(); ++i) {
        lane_reads_[i] = lane_values_.data() + i * lanes;
        if (kind_[i] == 0)   // fixed
            for (size_t l = 0; l < lanes; ++l) lane_values_[i * lanes + l] = values_[i];
        for (size_t l = 0; l < lanes; ++l) lane_zero_values_[i * lanes + l] = zero_values_[i];
    }
    lanes_filled_ = true;
}

bool StepProgram::run_needed_lanes(int32_t equation, int t, int32_t count) {
    const size_t lanes = static_cast<size_t>(lanes_);
    for (const int32_t at : needed_[static_cast<size_t>(equation)]) {
        const size_t i = static_cast<size_t>(at);
        const StepInstruction& in = code_[i];
        double* out = lane_values_.data() + i * lanes;
        if (in.op == StepOp::Column || in.op == StepOp::Current) {
            // read where the values lie (a missing value is a NaN)
            const int from = t - in.offset;
            if (from < 0 || from >= names_->observations) return false;
            lane_reads_[i] = in.column + static_cast<size_t>(from) * lanes;
            continue;
        }
        lane_reads_[i] = out;
        const double* a = lane_reads_[static_cast<size_t>(in.a)];
        const double* b = in.b >= 0 ? lane_reads_[static_cast<size_t>(in.b)] : nullptr;
        const StepInstruction& operand = code_[static_cast<size_t>(in.a)];
        const int from = t - operand.offset;
        if (log_source_[i] >= 0 && from >= 0 && from < names_->observations) {
            // the logarithm of a value solved as an exponential is that exponent, where there is
            // one: read where it lies when every lane has one
            const size_t source = static_cast<size_t>(log_source_[i]);
            const double* exponents = exponents_[source].data() + static_cast<size_t>(from) * lanes;
            if (log_last_[source] && lanes_solved_[static_cast<size_t>(from)] >= count) {
                lane_reads_[i] = exponents;
                continue;
            }
            for (int32_t l = 0; l < count; ++l)
                out[l] = std::isnan(exponents[l]) ? finite_or_nan(std::log(a[l])) : exponents[l];
            continue;
        }
        operate_lanes(in.op, a, b, out, count);
    }
    return true;
}

// explicit_step() of model_step_program.cpp over the lanes: each equation in turn evaluates what
// its undoing needs, then undoes its operations from the innovation down to its variable.
QOR_LANE_LOOPS bool StepProgram::explicit_lanes(int t, const double* u, int32_t count) {
    const size_t lanes = static_cast<size_t>(lanes_);
    lanes_solved_[static_cast<size_t>(t)] = 0;
    for (const int32_t j : order_) {
        const size_t e = static_cast<size_t>(j);
        if (!run_needed_lanes(j, t, count)) return false;
        // the value is undone in place, where it is solved; its exponent is kept where a
        // logarithm reads it
        double* target = endogenous_[e] + static_cast<size_t>(t) * lanes;
        double* exponent = exponents_read_[e] ? exponents_[e].data() + static_cast<size_t>(t) * lanes : nullptr;
        const double* innovations = u + e * lanes;
        const auto& path = paths_[e];
        if (exponent != nullptr && !log_last_[e])
            for (int32_t l = 0; l < count; ++l) exponent[l] = kNoExponent;
        if (!general_[e]) {
            const double* value = lane_reads_[static_cast<size_t>(results_[e])];   // y = f + u
            for (int32_t l = 0; l < count; ++l) target[l] = innovations[l] + value[l];
            continue;
        }
        if (path.empty()) {   // the innovation is the value
            for (int32_t l = 0; l < count; ++l) target[l] = innovations[l];
            continue;
        }
        // each operation undone reads the value so far (first the innovation) and writes the target
        const double* from = innovations;
        for (const auto& [at, side] : path) {
            const StepInstruction& in = code_[static_cast<size_t>(at)];
            const double* other = in.b >= 0 ? lane_reads_[static_cast<size_t>(side == 0 ? in.b : in.a)] : nullptr;
            switch (in.op) {
            case StepOp::Negate:
                for (int32_t l = 0; l < count; ++l) target[l] = -from[l];
                break;
            case StepOp::Add:
                for (int32_t l = 0; l < count; ++l) target[l] = from[l] - other[l];
                break;
            case StepOp::Subtract:
                if (side == 0)
                    for (int32_t l = 0; l < count; ++l) target[l] = from[l] + other[l];
                else
                    for (int32_t l = 0; l < count; ++l) target[l] = other[l] - from[l];
                break;
            // An undoing the one-lane path refuses makes NaN; an infinity on the way is carried
            // as it is there (only the value solved must be finite).
            case StepOp::Multiply:
                for (int32_t l = 0; l < count; ++l) target[l] = other[l] == 0.0 ? kFailedValue : from[l] / other[l];
                break;
            case StepOp::Divide:
                if (side == 0)
                    for (int32_t l = 0; l < count; ++l) target[l] = from[l] * other[l];
                else
                    for (int32_t l = 0; l < count; ++l) target[l] = from[l] == 0.0 ? kFailedValue : other[l] / from[l];
                break;
            case StepOp::Log:
                // the value is exp(exponent) when this is the last operation undone
                if (exponent != nullptr && at == path.back().first)
                    for (int32_t l = 0; l < count; ++l) {
                        exponent[l] = from[l];
                        target[l] = std::exp(from[l]);
                    }
                else
                    for (int32_t l = 0; l < count; ++l) target[l] = std::exp(from[l]);
                break;
            case StepOp::Exp:
                for (int32_t l = 0; l < count; ++l) target[l] = from[l] > 0.0 ? std::log(from[l]) : kFailedValue;
                break;
            case StepOp::Sqrt:
                for (int32_t l = 0; l < count; ++l) target[l] = from[l] < 0.0 ? kFailedValue : from[l] * from[l];
                break;
            default:
                for (int32_t l = 0; l < count; ++l) target[l] = kFailedValue;
                break;
            }
            from = target;
        }
    }
    return true;
}

// linear_step() of model_step_program.cpp over the lanes: the residuals' parts that read data,
// then one substitution through the kept factor for every lane's right side at once.
QOR_LANE_LOOPS bool StepProgram::linear_lanes(int t, const double* u, int32_t count) {
    const size_t lanes = static_cast<size_t>(lanes_), m = static_cast<size_t>(m_);
    for (const int32_t at : data_registers_) {
        const size_t i = static_cast<size_t>(at);
        const StepInstruction& in = code_[i];
        double* out = lane_zero_values_.data() + i * lanes;
        if (in.op == StepOp::Column) {
            if (!load_lanes(in, t, names_->observations, lanes_, count, out)) return false;
            continue;
        }
        const double* a = lane_zero_values_.data() + static_cast<size_t>(in.a) * lanes;
        const double* b = in.b >= 0 ? lane_zero_values_.data() + static_cast<size_t>(in.b) * lanes : nullptr;
        operate_lanes(in.op, a, b, out, count);
    }
    double* right = lane_steps_.data();
    for (size_t j = 0; j < m; ++j) {
        const double* at_zero = lane_zero_values_.data() + static_cast<size_t>(results_[j]) * lanes;
        double* row = right + j * lanes;
        if (general_[j])
            for (int32_t l = 0; l < count; ++l) row[l] = u[j * lanes + l] - at_zero[l];
        else
            for (int32_t l = 0; l < count; ++l) row[l] = u[j * lanes + l] - -at_zero[l];
    }
    lu_apply_lanes(lu_.data(), m_, pivots_.data(), right, lanes, count);
    for (size_t j = 0; j < m; ++j) {
        const double* row = right + j * lanes;
        double* values = endogenous_[j] + static_cast<size_t>(t) * lanes;
        for (int32_t l = 0; l < count; ++l) values[l] = row[l];
    }
    return true;
}

void StepProgram::solve_lanes(int t, const double* theta, const double* u, int32_t count, uint8_t* failed) {
    const size_t m = static_cast<size_t>(m_);
    count = std::min(std::max(count, 0), lanes_);
    // The block forms, when the parameters make their values and the step needs no Newton's
    // method (nor a factor that cannot be made, nor an observation out of range). They write
    // every equation's value (and a recursive step its exponent) at t in every lane; a lane left
    // to be solved alone starts again from t - 1 in solve(). A linear program reads no exponents.
    bool block = prepare(theta) && (explicit_ || linear_);
    if (block) {
        fill_lanes();
        lane_ = 0;
        block = explicit_ ? explicit_lanes(t, u, count) : factor_linear(t, theta) && linear_lanes(t, u, count);
    }
    // A lane fails where a value it solved is not finite (what does not exist on the way is
    // NaN): the sum of v - v over its values, 0 for finite values and NaN else, is NaN.
    double* gaps = lane_gaps_.data();
    for (int32_t l = 0; l < count; ++l) gaps[l] = block ? 0.0 : kFailedValue;
    for (size_t j = 0; block && j < m; ++j) {
        const double* values = endogenous_[j] + static_cast<size_t>(t) * static_cast<size_t>(lanes_);
        for (int32_t l = 0; l < count; ++l) gaps[l] += values[l] - values[l];
    }
    // those lanes are solved alone, as one replication at a time would be
    bool alone_any = false;
    for (int32_t l = 0; l < count; ++l) {
        failed[l] = 0;
        if (!std::isnan(gaps[l])) continue;
        alone_any = true;
        double* alone = lane_steps_.data();
        for (size_t j = 0; j < m; ++j) alone[j] = u[j * static_cast<size_t>(lanes_) + static_cast<size_t>(l)];
        failed[l] = solve(t, theta, alone, l) ? 0 : 1;
    }
    // where every lane was solved in the block, each value solved as an exponential has its
    // exponent kept
    lanes_solved_[static_cast<size_t>(t)] = block && !alone_any ? count : 0;
}

}  // namespace qor::model
