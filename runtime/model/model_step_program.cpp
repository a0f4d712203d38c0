// The flat step program of a model: compiled once from the expression trees, then evaluated per
// step over preallocated registers. Its arithmetic, failures and Newton iteration are those of the
// tree evaluator (model_fit_evaluate.cpp) and the stepper, so a nonlinear step solves the same way;
// a linear one substitutes through a factor kept while the parameters stay. What numbers and
// parameters alone make is evaluated once per set of parameters; a step evaluates only what reads
// data or the current values, and a recursive step only what its undoing needs. With lanes, these
// paths solve one lane (lane_); the block forms over all lanes are in model_step_lanes.cpp.
#include "runtime/model/model_step_program.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "host/missing.h"

namespace qor::model {
namespace {

constexpr int kDefinitionDepth = 64;   // deeper nesting of definitions is taken as a loop
constexpr int kNewtonIterations = 50;
constexpr int kStepHalvings = 30;
constexpr double kTolerance = 1e-12;
constexpr double kNoExponent = std::numeric_limits<double>::quiet_NaN();

// What a register's value depends on, for the linearity of the step.
constexpr uint8_t kFixed = 0, kData = 1, kCurrent = 2;

// LU with partial pivoting in place (rows of n). False when singular.
bool lu_factor(double* a, int n, int32_t* pivots) {
    for (int k = 0; k < n; ++k) {
        int best = k;
        for (int i = k + 1; i < n; ++i)
            if (std::fabs(a[i * n + k]) > std::fabs(a[best * n + k])) best = i;
        pivots[k] = best;
        if (a[best * n + k] == 0.0) return false;
        if (best != k)
            for (int j = 0; j < n; ++j) std::swap(a[k * n + j], a[best * n + j]);
        for (int i = k + 1; i < n; ++i) {
            const double factor = a[i * n + k] / a[k * n + k];
            a[i * n + k] = factor;
            for (int j = k + 1; j < n; ++j) a[i * n + j] -= factor * a[k * n + j];
        }
    }
    return true;
}

void lu_apply(const double* a, int n, const int32_t* pivots, double* b) {
    for (int k = 0; k < n; ++k) std::swap(b[k], b[pivots[k]]);
    for (int i = 0; i < n; ++i)
        for (int p = 0; p < i; ++p) b[i] -= a[i * n + p] * b[p];
    for (int i = n - 1; i >= 0; --i) {
        for (int p = i + 1; p < n; ++p) b[i] -= a[i * n + p] * b[p];
        b[i] /= a[i * n + i];
    }
}

// A data or current value at observation t of a lane: false where there is none. Free functions,
// so that the step loops inline them.
inline bool load(const StepInstruction& in, int t, int observations, int32_t lanes, int32_t lane, double* value) {
    const int at = t - in.offset;
    if (at < 0 || at >= observations) return false;
    *value = in.column[static_cast<size_t>(at) * static_cast<size_t>(lanes) + static_cast<size_t>(lane)];
    return !qor::is_missing(*value) && !std::isnan(*value);
}

// One operation on values, without derivatives: false where its value does not exist.
inline bool operate(const StepInstruction& in, double a, double b, double* value) {
    switch (in.op) {
    case StepOp::Negate: *value = -a; break;
    case StepOp::Add: *value = a + b; break;
    case StepOp::Subtract: *value = a - b; break;
    case StepOp::Multiply: *value = a * b; break;
    case StepOp::Divide:
        if (b == 0.0) return false;
        *value = a / b;
        break;
    case StepOp::Power: *value = std::pow(a, b); break;
    case StepOp::Log:
        if (!(a > 0.0)) return false;
        *value = std::log(a);
        break;
    case StepOp::Exp: *value = std::exp(a); break;
    case StepOp::Sqrt:
        if (!(a > 0.0) && a != 0.0) return false;
        *value = std::sqrt(a);
        break;
    case StepOp::Abs: *value = std::fabs(a); break;
    default: return false;
    }
    return std::isfinite(*value);
}

double squared_gap(const std::vector<double>& e, const double* u) {
    double sum = 0.0;
    for (size_t j = 0; j < e.size(); ++j) sum += (e[j] - u[j]) * (e[j] - u[j]);
    return sum;
}

}  // namespace

int32_t StepProgram::emit(const Expression& e, int offset, bool current, int depth) {
    StepInstruction in;
    switch (e.kind) {
    case Node::Number:
        in.op = StepOp::Constant;
        in.number = e.number;
        break;
    case Node::Lag: return emit(*e.left, offset + e.steps, false, depth);
    case Node::Name: {
        const auto parameter = names_->parameters.find(e.name);
        if (parameter != names_->parameters.end()) {
            in.op = StepOp::Parameter;
            in.index = parameter->second;
            break;
        }
        const auto definition = names_->definitions.find(e.name);
        if (definition != names_->definitions.end()) {
            if (depth >= kDefinitionDepth) {
                failed_ = true;
                return -1;
            }
            return emit(*definition->second, offset, current, depth + 1);
        }
        const auto column = names_->columns.find(e.name);
        if (column == names_->columns.end()) {
            failed_ = true;
            return -1;
        }
        const auto endogenous = names_->endogenous.find(e.name);
        in.column = column->second;
        in.offset = offset;
        if (current && endogenous != names_->endogenous.end()) {
            in.op = StepOp::Current;
            in.index = endogenous->second;
            in.current = 1;
        } else {
            in.op = StepOp::Column;
        }
        break;
    }
    default: {
        in.a = emit(*e.left, offset, current, depth);
        if (e.right) in.b = emit(*e.right, offset, current, depth);
        if (failed_) return -1;
        switch (e.kind) {
        case Node::Negate: in.op = StepOp::Negate; break;
        case Node::Add: in.op = StepOp::Add; break;
        case Node::Subtract: in.op = StepOp::Subtract; break;
        case Node::Multiply: in.op = StepOp::Multiply; break;
        case Node::Divide: in.op = StepOp::Divide; break;
        case Node::Power: in.op = StepOp::Power; break;
        case Node::Log: in.op = StepOp::Log; break;
        case Node::Exp: in.op = StepOp::Exp; break;
        case Node::Sqrt: in.op = StepOp::Sqrt; break;
        case Node::Abs: in.op = StepOp::Abs; break;
        default: failed_ = true; return -1;
        }
        in.current = static_cast<uint8_t>(code_[static_cast<size_t>(in.a)].current ||
                                          (in.b >= 0 && code_[static_cast<size_t>(in.b)].current));
        break;
    }
    }
    code_.push_back(in);
    return static_cast<int32_t>(code_.size() - 1);
}

bool StepProgram::compile(const std::vector<const Expression*>& equations, const std::vector<bool>& general,
                          const FitNames& names, const std::vector<double*>& solved, int32_t lanes) {
    names_ = &names;
    lanes_ = std::max(lanes, 1);
    lane_ = 0;
    m_ = static_cast<int32_t>(equations.size());
    code_.clear();
    results_.clear();
    general_.clear();
    endogenous_ = solved;
    failed_ = false;
    firsts_.clear();
    for (size_t j = 0; j < equations.size(); ++j) {
        firsts_.push_back(static_cast<int32_t>(code_.size()));
        results_.push_back(emit(*equations[j], 0, true, 0));
        general_.push_back(general[j] ? 1 : 0);
        if (failed_) return false;
    }
    // Linear with a Jacobian that only parameters make: current values enter only through sums
    // and through products and quotients by parameter expressions.
    std::vector<uint8_t>& kind = kind_;
    kind.assign(code_.size(), kFixed);
    linear_ = true;
    for (size_t i = 0; i < code_.size(); ++i) {
        const StepInstruction& in = code_[i];
        const uint8_t a = in.a >= 0 ? kind[static_cast<size_t>(in.a)] : kFixed;
        const uint8_t b = in.b >= 0 ? kind[static_cast<size_t>(in.b)] : kFixed;
        switch (in.op) {
        case StepOp::Constant:
        case StepOp::Parameter: kind[i] = kFixed; break;
        case StepOp::Column: kind[i] = kData; break;
        case StepOp::Current: kind[i] = kCurrent; break;
        case StepOp::Negate:
        case StepOp::Add:
        case StepOp::Subtract: kind[i] = std::max(a, b); break;
        case StepOp::Multiply:
            if ((a == kCurrent && b != kFixed) || (b == kCurrent && a != kFixed)) linear_ = false;
            kind[i] = std::max(a, b);
            break;
        case StepOp::Divide:
            if (b == kCurrent || (a == kCurrent && b != kFixed)) linear_ = false;
            kind[i] = std::max(a, b);
            break;
        default:
            if (a == kCurrent || b == kCurrent) linear_ = false;
            kind[i] = std::max(a, b);
            break;
        }
    }
    const size_t m = static_cast<size_t>(m_);
    values_.assign(code_.size(), 0.0);
    slopes_.assign(code_.size() * m, 0.0);
    e_.assign(m, 0.0);
    trial_e_.assign(m, 0.0);
    jacobian_.assign(m * m, 0.0);
    trial_jacobian_.assign(m * m, 0.0);
    lu_.assign(m * m, 0.0);
    step_.assign(m, 0.0);
    start_.assign(m, 0.0);
    pivots_.assign(m, 0);
    factored_ = false;
    prepared_ = false;
    explicit_ = plan_explicit();
    live_.clear();
    for (size_t i = 0; i < code_.size(); ++i)
        if (kind_[i] != kFixed) live_.push_back(static_cast<int32_t>(i));
    // explicit: an equation evaluates what is not fixed and not on the path its undoing walks
    needed_.assign(m, {});
    for (size_t j = 0; explicit_ && j < m; ++j) {
        std::vector<uint8_t> on_path(code_.size(), 0);
        for (const auto& [at, side] : paths_[j]) {
            on_path[static_cast<size_t>(at)] = 1;
            const StepInstruction& in = code_[static_cast<size_t>(at)];
            on_path[static_cast<size_t>(side == 0 ? in.a : in.b)] = 1;   // the next one down
        }
        for (int32_t i = firsts_[j]; i <= results_[j]; ++i)
            if (kind_[static_cast<size_t>(i)] != kFixed && !on_path[static_cast<size_t>(i)]) needed_[j].push_back(i);
    }
    // linear: the registers that read data, evaluated per step over the values at y = 0
    data_registers_.clear();
    std::vector<uint8_t> reads_data(code_.size(), 0);
    for (size_t i = 0; i < code_.size(); ++i) {
        const StepInstruction& in = code_[i];
        reads_data[i] = static_cast<uint8_t>(in.op == StepOp::Column || (in.a >= 0 && reads_data[static_cast<size_t>(in.a)]) ||
                                             (in.b >= 0 && reads_data[static_cast<size_t>(in.b)]));
        if (reads_data[i]) data_registers_.push_back(static_cast<int32_t>(i));
    }
    zero_values_.assign(code_.size(), 0.0);
    // the logarithms of endogenous values, and where their exponents are kept
    log_source_.assign(code_.size(), -1);
    for (size_t i = 0; i < code_.size(); ++i) {
        const StepInstruction& in = code_[i];
        if (in.op != StepOp::Log) continue;
        const StepInstruction& operand = code_[static_cast<size_t>(in.a)];
        if (operand.op != StepOp::Column && operand.op != StepOp::Current) continue;
        for (size_t j = 0; j < m; ++j)
            if (operand.column == endogenous_[j]) log_source_[i] = static_cast<int32_t>(j);
    }
    exponents_.assign(m, std::vector<double>(static_cast<size_t>(std::max(names.observations, 0)) *
                                                 static_cast<size_t>(lanes_), kNoExponent));
    const size_t lanes_size = code_.size() * static_cast<size_t>(lanes_);
    lane_values_.assign(lanes_size, 0.0);
    lane_zero_values_.assign(lanes_size, 0.0);
    lane_steps_.assign(std::max<size_t>(m, 2) * static_cast<size_t>(lanes_), 0.0);   // explicit: target, exponent
    lane_gaps_.assign(static_cast<size_t>(lanes_), 0.0);
    lane_reads_.assign(code_.size(), nullptr);
    lanes_solved_.assign(static_cast<size_t>(std::max(names.observations, 0)), 0);
    log_last_.assign(m, 0);
    for (size_t j = 0; explicit_ && j < m; ++j)
        log_last_[j] = static_cast<uint8_t>(general_[j] && !paths_[j].empty() &&
                                            code_[static_cast<size_t>(paths_[j].back().first)].op == StepOp::Log);
    exponents_read_.assign(m, 0);
    for (const int32_t source : log_source_)
        if (source >= 0) exponents_read_[static_cast<size_t>(source)] = 1;
    lanes_filled_ = false;
    return true;
}

// The registers that numbers and parameters alone make, for these parameters (kept while they
// stay); for a linear program also every register that reads no data at current values 0.
bool StepProgram::prepare(const double* theta) {
    if (prepared_) return prepared_ok_;
    prepared_ = true;
    factored_ = false;
    prepared_ok_ = false;
    lanes_filled_ = false;
    for (size_t i = 0; i < code_.size(); ++i) {
        if (kind_[i] != kFixed) continue;
        const StepInstruction& in = code_[i];
        if (in.op == StepOp::Constant || in.op == StepOp::Parameter) {
            values_[i] = in.op == StepOp::Constant ? in.number : theta[in.index];
            continue;
        }
        const double b = in.b >= 0 ? values_[static_cast<size_t>(in.b)] : 0.0;
        if (!operate(in, values_[static_cast<size_t>(in.a)], b, &values_[i])) return false;
    }
    if (linear_) {
        for (size_t i = 0; i < code_.size(); ++i) {
            const StepInstruction& in = code_[i];
            if (kind_[i] == kFixed) {
                zero_values_[i] = values_[i];
            } else if (in.op == StepOp::Current) {
                zero_values_[i] = 0.0;
            } else if (in.op != StepOp::Column && in.a >= 0) {
                const double b = in.b >= 0 ? zero_values_[static_cast<size_t>(in.b)] : 0.0;
                // a register that reads data is evaluated per step; its value here is not used
                if (!operate(in, zero_values_[static_cast<size_t>(in.a)], b, &zero_values_[i])) zero_values_[i] = 0.0;
            }
        }
    }
    prepared_ok_ = true;
    return true;
}

// Whether each equation can be solved for its own variable, one after the other: its variable
// appears once in a general-form equation (not at all in a normal-form right side), under
// operations that can be undone, and the other current values it reads are solved before it.
bool StepProgram::plan_explicit() {
    const size_t m = static_cast<size_t>(m_);
    paths_.assign(m, {});
    std::vector<std::vector<int32_t>> reads(m);   // the other current variables each equation reads
    for (size_t j = 0; j < m; ++j) {
        int32_t own = -1, count = 0;
        for (int32_t i = firsts_[j]; i <= results_[j]; ++i) {
            const StepInstruction& in = code_[static_cast<size_t>(i)];
            if (in.op != StepOp::Current) continue;
            if (in.index == static_cast<int32_t>(j)) {
                own = i;
                ++count;
            } else {
                reads[j].push_back(in.index);
            }
        }
        if (!general_[j]) {
            if (count != 0) return false;
            continue;
        }
        if (count != 1) return false;
        // The path from the root down to the variable's register. A node's operands were emitted
        // just before it: a's registers run from the start of the node's own range to a, b's
        // from a + 1 to b.
        int32_t at = results_[j], low = firsts_[j];
        while (at != own) {
            const StepInstruction& in = code_[static_cast<size_t>(at)];
            uint8_t side = 0;
            if (in.a >= 0 && own >= low && own <= in.a) {
                side = 0;
            } else if (in.b >= 0 && own > in.a && own <= in.b) {
                side = 1;
                low = in.a + 1;
            } else {
                return false;
            }
            switch (in.op) {
            case StepOp::Negate: case StepOp::Add: case StepOp::Subtract: case StepOp::Multiply:
            case StepOp::Divide: case StepOp::Log: case StepOp::Exp: case StepOp::Sqrt: break;
            default: return false;
            }
            paths_[j].emplace_back(at, side);
            at = side == 0 ? in.a : in.b;
        }
    }
    // The order: each equation after the ones whose variables it reads (none may read itself
    // through another).
    std::vector<int32_t> waiting(m, 0);
    std::vector<std::vector<int32_t>> readers(m);
    for (size_t j = 0; j < m; ++j)
        for (int32_t k : reads[j]) {
            ++waiting[j];
            readers[static_cast<size_t>(k)].push_back(static_cast<int32_t>(j));
        }
    order_.clear();
    for (size_t j = 0; j < m; ++j)
        if (waiting[j] == 0) order_.push_back(static_cast<int32_t>(j));
    for (size_t at = 0; at < order_.size(); ++at)
        for (int32_t reader : readers[static_cast<size_t>(order_[at])])
            if (--waiting[static_cast<size_t>(reader)] == 0) order_.push_back(reader);
    return order_.size() == m;
}

bool StepProgram::run(int t, const double* theta, bool slopes) {
    const size_t m = static_cast<size_t>(m_);
    if (!prepare(theta)) return false;
    for (const int32_t live : live_) {
        const size_t i = static_cast<size_t>(live);
        const StepInstruction& in = code_[i];
        double* row = slopes_.data() + i * m;
        if (in.op == StepOp::Column || in.op == StepOp::Current) {
            const int at = t - in.offset;
            if (at < 0 || at >= names_->observations) return false;
            const double value = in.column[static_cast<size_t>(at) * static_cast<size_t>(lanes_) + static_cast<size_t>(lane_)];
            if (qor::is_missing(value) || std::isnan(value)) return false;
            values_[i] = value;
            if (slopes && in.current) {
                std::memset(row, 0, m * sizeof(double));
                row[in.index] = 1.0;
            }
            continue;
        }
        const double a = values_[static_cast<size_t>(in.a)];
        const double b = in.b >= 0 ? values_[static_cast<size_t>(in.b)] : 0.0;
        double value = 0.0, da = 0.0, db = 0.0;
        switch (in.op) {
        case StepOp::Negate: value = -a; da = -1.0; break;
        case StepOp::Add: value = a + b; da = db = 1.0; break;
        case StepOp::Subtract: value = a - b; da = 1.0; db = -1.0; break;
        case StepOp::Multiply: value = a * b; da = b; db = a; break;
        case StepOp::Divide:
            if (b == 0.0) return false;
            value = a / b;
            da = 1.0 / b;
            db = -value / b;
            break;
        case StepOp::Power:
            value = std::pow(a, b);
            if (!std::isfinite(value)) return false;
            da = b == 0.0 ? 0.0 : b * std::pow(a, b - 1.0);
            db = a > 0.0 ? value * std::log(a) : 0.0;
            break;
        case StepOp::Log:
            if (!(a > 0.0)) return false;
            value = std::log(a);
            da = 1.0 / a;
            break;
        case StepOp::Exp: value = std::exp(a); da = value; break;
        case StepOp::Sqrt:
            if (!(a > 0.0) && a != 0.0) return false;
            value = std::sqrt(a);
            da = value > 0.0 ? 0.5 / value : 0.0;
            break;
        case StepOp::Abs: value = std::fabs(a); da = a < 0.0 ? -1.0 : 1.0; break;
        default: return false;
        }
        if (!std::isfinite(value)) return false;
        values_[i] = value;
        if (!slopes || !in.current) continue;
        const bool a_moves = code_[static_cast<size_t>(in.a)].current != 0;
        const bool b_moves = in.b >= 0 && code_[static_cast<size_t>(in.b)].current != 0;
        const double* ra = slopes_.data() + static_cast<size_t>(in.a) * m;
        const double* rb = b_moves ? slopes_.data() + static_cast<size_t>(in.b) * m : nullptr;
        for (size_t k = 0; k < m; ++k)
            row[k] = (a_moves ? da * ra[k] : 0.0) + (b_moves ? db * rb[k] : 0.0);
    }
    return true;
}

bool StepProgram::residuals(int t, const double* theta, bool slopes) {
    if (!run(t, theta, slopes)) return false;
    const size_t m = static_cast<size_t>(m_);
    for (size_t j = 0; j < m; ++j) {
        const size_t r = static_cast<size_t>(results_[j]);
        const bool moves = code_[r].current != 0;
        const double* row = slopes_.data() + r * m;
        double* out = jacobian_.data() + j * m;
        if (general_[j]) {
            e_[j] = values_[r];
            if (slopes)
                for (size_t l = 0; l < m; ++l) out[l] = moves ? row[l] : 0.0;
        } else {
            e_[j] = endogenous_[j][cell(t)] - values_[r];
            if (slopes) {
                for (size_t l = 0; l < m; ++l) out[l] = moves ? -row[l] : -0.0;
                out[j] += 1.0;
            }
        }
    }
    return true;
}

bool StepProgram::factor_linear(int t, const double* theta) {
    if (factored_) return true;
    if (!residuals(t, theta, true)) return false;
    lu_ = jacobian_;
    if (!lu_factor(lu_.data(), m_, pivots_.data())) return false;
    factored_ = true;
    return true;
}

bool StepProgram::newton(int t, const double* theta, const double* u) {
    const size_t m = static_cast<size_t>(m_);
    if (!residuals(t, theta, true)) return false;
    double gap = squared_gap(e_, u);
    for (int iteration = 0; iteration < kNewtonIterations; ++iteration) {
        for (size_t j = 0; j < m; ++j) step_[j] = u[j] - e_[j];
        lu_ = jacobian_;
        if (!lu_factor(lu_.data(), m_, pivots_.data())) return false;
        lu_apply(lu_.data(), m_, pivots_.data(), step_.data());
        for (size_t j = 0; j < m; ++j) start_[j] = endogenous_[j][cell(t)];
        double lambda = 1.0, taken = 0.0;
        bool accepted = false;
        for (int halving = 0; halving <= kStepHalvings && !accepted; ++halving, lambda *= 0.5) {
            for (size_t j = 0; j < m; ++j) endogenous_[j][cell(t)] = start_[j] + lambda * step_[j];
            std::swap(e_, trial_e_);
            std::swap(jacobian_, trial_jacobian_);
            const bool evaluated = residuals(t, theta, true);
            std::swap(e_, trial_e_);
            std::swap(jacobian_, trial_jacobian_);
            if (!evaluated) continue;
            const double trial_gap = squared_gap(trial_e_, u);
            if (trial_gap <= gap || trial_gap == 0.0) {
                accepted = true;
                taken = lambda;
                std::swap(e_, trial_e_);
                std::swap(jacobian_, trial_jacobian_);
                gap = trial_gap;
            }
        }
        if (!accepted) return false;
        bool small = true;
        for (size_t j = 0; j < m; ++j)
            if (std::fabs(taken * step_[j]) > kTolerance * (1.0 + std::fabs(start_[j]))) small = false;
        if (small) return true;
    }
    return false;
}

inline bool StepProgram::run_needed(int32_t equation, int t) {
    // The registers of one equation that its undoing needs, values without derivatives.
    for (const int32_t at : needed_[static_cast<size_t>(equation)]) {
        const size_t i = static_cast<size_t>(at);
        const StepInstruction& in = code_[i];
        if (in.op == StepOp::Column || in.op == StepOp::Current) {
            if (!load(in, t, names_->observations, lanes_, lane_, &values_[i])) return false;
            continue;
        }
        if (log_source_[i] >= 0) {
            // the logarithm of a value solved as an exponential is that exponent
            const StepInstruction& operand = code_[static_cast<size_t>(in.a)];
            const double exponent = exponents_[static_cast<size_t>(log_source_[i])][cell(t - operand.offset)];
            if (!std::isnan(exponent)) {
                values_[i] = exponent;
                continue;
            }
        }
        const double b = in.b >= 0 ? values_[static_cast<size_t>(in.b)] : 0.0;
        if (!operate(in, values_[static_cast<size_t>(in.a)], b, &values_[i])) return false;
    }
    return true;
}

inline bool StepProgram::explicit_step(int t, const double* theta, const double* u) {
    if (!prepare(theta)) return false;
    for (int32_t j : order_) {
        const size_t e = static_cast<size_t>(j);
        if (!run_needed(j, t)) return false;
        double target = u[j];
        double exponent = kNoExponent;   // the value is exp(exponent) when a LOG was undone last
        if (!general_[e]) {
            target += values_[static_cast<size_t>(results_[e])];   // y = f + u
        } else {
            // Undo the operations from the root down: each node's value is the target, its other
            // operand keeps the value just computed.
            for (const auto& [at, side] : paths_[e]) {
                const StepInstruction& in = code_[static_cast<size_t>(at)];
                const double other = in.b >= 0 ? values_[static_cast<size_t>(side == 0 ? in.b : in.a)] : 0.0;
                exponent = in.op == StepOp::Log ? target : kNoExponent;
                switch (in.op) {
                case StepOp::Negate: target = -target; break;
                case StepOp::Add: target -= other; break;
                case StepOp::Subtract: target = side == 0 ? target + other : other - target; break;
                case StepOp::Multiply:
                    if (other == 0.0) return false;
                    target /= other;
                    break;
                case StepOp::Divide:
                    if (side == 0) {
                        target *= other;
                    } else {
                        if (target == 0.0) return false;
                        target = other / target;
                    }
                    break;
                case StepOp::Log: target = std::exp(target); break;
                case StepOp::Exp:
                    if (!(target > 0.0)) return false;
                    target = std::log(target);
                    break;
                case StepOp::Sqrt:
                    if (target < 0.0) return false;
                    target *= target;
                    break;
                default: return false;
                }
            }
        }
        if (!std::isfinite(target)) return false;
        endogenous_[e][cell(t)] = target;
        exponents_[e][cell(t)] = exponent;
    }
    return true;
}

inline bool StepProgram::linear_step(int t, const double* theta, const double* u) {
    if (!prepare(theta) || !factor_linear(t, theta)) return false;
    // the residuals are J y + e(0): e(0) from the registers that read data, the others held at
    // their values for current values 0
    for (const int32_t at : data_registers_) {
        const size_t i = static_cast<size_t>(at);
        const StepInstruction& in = code_[i];
        if (in.op == StepOp::Column) {
            if (!load(in, t, names_->observations, lanes_, lane_, &zero_values_[i])) return false;
            continue;
        }
        const double b = in.b >= 0 ? zero_values_[static_cast<size_t>(in.b)] : 0.0;
        if (!operate(in, zero_values_[static_cast<size_t>(in.a)], b, &zero_values_[i])) return false;
    }
    const size_t m = static_cast<size_t>(m_);
    for (size_t j = 0; j < m; ++j) {
        const double at_zero = zero_values_[static_cast<size_t>(results_[j])];
        step_[j] = u[j] - (general_[j] ? at_zero : -at_zero);
    }
    lu_apply(lu_.data(), m_, pivots_.data(), step_.data());
    for (size_t j = 0; j < m; ++j) {
        if (!std::isfinite(step_[j])) return false;
        endogenous_[j][cell(t)] = step_[j];
    }
    return true;
}

bool StepProgram::solve(int t, const double* theta, const double* u, int32_t lane) {
    const size_t m = static_cast<size_t>(m_);
    lane_ = lane;
    for (size_t j = 0; j < m; ++j) {
        endogenous_[j][cell(t)] = endogenous_[j][cell(t - 1)];
        exponents_[j][cell(t)] = kNoExponent;
    }
    if (explicit_) {
        if (explicit_step(t, theta, u)) return true;
        // A value an undoing cannot reach (a quotient by 0, the logarithm of a value not above
        // 0): Newton's method decides, from the start again.
        for (size_t j = 0; j < m; ++j) endogenous_[j][cell(t)] = endogenous_[j][cell(t - 1)];
    }
    if (!linear_) return newton(t, theta, u);
    // Linear: one substitution through the factor of the (constant) Jacobian.
    return linear_step(t, theta, u);
}

}  // namespace qor::model
