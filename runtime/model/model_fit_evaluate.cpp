// Evaluating a model expression at one observation of the fit's data with forward derivatives:
// parameters, data columns, names defined by other equations, LAG, and the model's functions.
#include "runtime/model/model_fit_evaluate.h"

#include <cmath>

#include "host/missing.h"

namespace qor::model {
namespace {

// Walks an expression tree recursively, giving each node a Dual: its value and its slopes in width
// directions, with the parameters first and then the current values of the endogenous variables. A
// name is looked up as a parameter, then as a definition, which is evaluated in place, then as a
// data column. A false result means there is no value at t, for example from missing data, a lag
// before the first observation, division by zero, or a log or sqrt outside its domain; not_finite
// separates an overflow from these cases. unknown_name returns the first name that none of the
// tables knows.
constexpr int kDefinitionDepth = 64;   // deeper nesting of definitions is taken as a loop

struct Walker {
    const FitNames& names;
    const double* theta;
    size_t width;
    bool* not_finite;   // set when a value overflows or is not a number (may be null)

    // A constant has a zero slope in every direction.
    Dual constant(double value) const {
        Dual d;
        d.value = value;
        d.slope.assign(width, 0.0);
        return d;
    }

    // It returns false so that callers can write return overflow() in one step.
    bool overflow() const {
        if (not_finite != nullptr) *not_finite = true;
        return false;
    }

    // `current` is false under a LAG: earlier values do not move with the current step's.
    bool run(const Expression& e, int t, bool current, int depth, Dual* out) const {
        switch (e.kind) {
        case Node::Number: *out = constant(e.number); return true;
        case Node::Name: return name(e.name, t, current, depth, out);
        // LAG moves t back by steps: LAG2 at t = 5 reads t = 3, and a t below 0 fails at the
        // column lookup.
        case Node::Lag: return run(*e.left, t - e.steps, false, depth, out);
        default: break;
        }
        Dual a;
        if (!run(*e.left, t, current, depth, &a)) return false;
        Dual b;
        // Unary nodes have no right operand; b then stays empty and its term is skipped at the
        // chain rule below.
        if (e.right && !run(*e.right, t, current, depth, &b)) return false;
        double da = 0.0, db = 0.0;   // d out / d a and d out / d b
        double value = 0.0;
        switch (e.kind) {
        case Node::Negate: value = -a.value; da = -1.0; break;
        case Node::Add: value = a.value + b.value; da = db = 1.0; break;
        case Node::Subtract: value = a.value - b.value; da = 1.0; db = -1.0; break;
        case Node::Multiply: value = a.value * b.value; da = b.value; db = a.value; break;
        case Node::Divide:
            // Only an exact zero divisor is refused.
            if (b.value == 0.0) return false;
            value = a.value / b.value;
            da = 1.0 / b.value;
            db = -value / b.value;
            break;
        case Node::Power:
            value = std::pow(a.value, b.value);
            if (!std::isfinite(value)) return overflow();
            // With exponent 0 the value is the constant 1, so its slope in a is set to 0. The
            // slope in b, a^b ln a, is taken as 0 when a is not positive.
            da = b.value == 0.0 ? 0.0 : b.value * std::pow(a.value, b.value - 1.0);
            db = a.value > 0.0 ? value * std::log(a.value) : 0.0;
            break;
        case Node::Log:
            if (!(a.value > 0.0)) return false;
            value = std::log(a.value);
            da = 1.0 / a.value;
            break;
        case Node::Exp: value = std::exp(a.value); da = value; break;
        case Node::Sqrt:
            // sqrt(0) is allowed, and its slope is then set to 0 instead of infinity.
            if (!(a.value > 0.0)) {
                if (a.value != 0.0) return false;
            }
            value = std::sqrt(a.value);
            da = value > 0.0 ? 0.5 / value : 0.0;
            break;
        // At zero the slope of abs is taken as +1.
        case Node::Abs: value = std::fabs(a.value); da = a.value < 0.0 ? -1.0 : 1.0; break;
        default: return false;
        }
        // Chain rule: each slope is da times a's slope plus db times b's slope. For theta0 * 3
        // with theta0 = 2, a has slope [1, 0], so out is 6 with slope [3, 0].
        if (!std::isfinite(value)) return overflow();
        out->value = value;
        out->slope.assign(width, 0.0);
        for (size_t i = 0; i < width; ++i)
            out->slope[i] = da * a.slope[i] + (e.right ? db * b.slope[i] : 0.0);
        return true;
    }

    bool name(const std::string& n, int t, bool current, int depth, Dual* out) const {
        const auto parameter = names.parameters.find(n);
        if (parameter != names.parameters.end()) {
            *out = constant(theta[parameter->second]);
            out->slope[static_cast<size_t>(parameter->second)] = 1.0;
            return true;
        }
        const auto definition = names.definitions.find(n);
        if (definition != names.definitions.end()) {
            // depth counts only nested definitions, so a definition that refers back to itself
            // fails after 64 levels instead of recursing without end.
            if (depth >= kDefinitionDepth) return false;
            return run(*definition->second, t, current, depth + 1, out);
        }
        const auto column = names.columns.find(n);
        if (column == names.columns.end() || t < 0 || t >= names.observations) return false;
        const double value = column->second[t];
        // A missing value or NaN in the data gives no value, the same as an absent column.
        if (qor::is_missing(value) || std::isnan(value)) return false;
        *out = constant(value);
        const auto endogenous = names.endogenous.find(n);
        // Only a current value of an endogenous column gets a slope, at parameter_count plus its
        // index; lagged values stay constant.
        if (current && endogenous != names.endogenous.end())
            out->slope[static_cast<size_t>(names.parameter_count + endogenous->second)] = 1.0;
        return true;
    }
};

}  // namespace

bool evaluate(const Expression& e, const FitNames& names, int t, const double* theta, Dual* out, bool* not_finite) {
    // The width covers every parameter and every endogenous variable, so all Duals of one
    // evaluation have slopes of the same length.
    const Walker walker{names, theta, static_cast<size_t>(names.parameter_count + names.endogenous_count), not_finite};
    return walker.run(e, t, true, 0, out);
}

std::string unknown_name(const Expression& e, const FitNames& names) {
    // A name counts as known when it is a parameter, a definition or a data column.
    if (e.kind == Node::Name) {
        const bool known = names.parameters.count(e.name) != 0 || names.definitions.count(e.name) != 0 ||
                           names.columns.count(e.name) != 0;
        return known ? std::string() : e.name;
    }
    // The search is depth-first with the left operand before the right, and the first unknown name
    // found is returned.
    if (e.left) {
        std::string name = unknown_name(*e.left, names);
        if (!name.empty()) return name;
    }
    if (e.right) return unknown_name(*e.right, names);
    return std::string();
}

}  // namespace qor::model
