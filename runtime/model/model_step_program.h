// A model's equations compiled once into a flat program for stepping: a list of instructions over
// registers (the expression trees with definitions inlined and LAG offsets resolved), evaluated per
// step with forward derivatives in the current endogenous values and without allocation. A step
// is solved the cheapest way the equations allow: when each can be solved for its own variable
// in turn (a recursive system whose variable appears once, under operations that can be undone),
// by undoing them; else when they are linear in the current values with coefficients that only
// parameters make, through a factor of the Jacobian kept while the parameters stay; else by
// Newton's method.
#pragma once
#include <cstdint>
#include <vector>

#include "runtime/model/model_fit_evaluate.h"

namespace qor::model {

enum class StepOp : uint8_t {
    Constant, Parameter, Column, Current,
    Negate, Add, Subtract, Multiply, Divide, Power, Log, Exp, Sqrt, Abs
};

struct StepInstruction {
    StepOp op = StepOp::Constant;
    int32_t a = -1, b = -1;          // operand registers
    double number = 0.0;             // Constant
    const double* column = nullptr;  // Column and Current: the variable's values by observation
    int32_t index = 0;               // Parameter: its index; Current: the endogenous variable's
    int32_t offset = 0;              // Column: observations back (LAG)
    uint8_t current = 0;             // the value moves with the current endogenous values
};

class StepProgram {
public:
    // Compiles the equations (normal form y - f, or general form f, per `general`) over the names;
    // equation j solves the values of `solved[j]` (its endogenous variable's column). False when a
    // name is unknown or definitions nest in a loop.
    bool compile(const std::vector<const Expression*>& equations, const std::vector<bool>& general,
                 const FitNames& names, const std::vector<double*>& solved);
    // Solves the step at observation t (whose endogenous values start as those of t - 1) so that
    // the residuals equal u. False when it cannot be solved.
    bool solve(int t, const double* theta, const double* u);

private:
    int32_t emit(const Expression& e, int offset, bool current, int depth);
    bool run(int t, const double* theta, bool slopes);
    bool residuals(int t, const double* theta, bool slopes);
    bool factor_linear(int t, const double* theta);
    bool newton(int t, const double* theta, const double* u);
    bool run_range(int32_t first, int32_t last, int t, const double* theta);
    bool plan_explicit();
    bool explicit_step(int t, const double* theta, const double* u);

    const FitNames* names_ = nullptr;
    std::vector<StepInstruction> code_;
    std::vector<int32_t> results_;          // per equation: the register of its expression
    std::vector<int32_t> firsts_;           // per equation: the first register of its expression
    std::vector<uint8_t> general_;
    std::vector<double*> endogenous_;       // per equation: the column it solves
    int32_t m_ = 0;
    bool failed_ = false;
    bool linear_ = false;                   // the Jacobian depends on parameters only
    bool explicit_ = false;                 // every equation is solved for its variable in turn
    std::vector<int32_t> order_;            // explicit: the equations in the order they are solved
    std::vector<std::vector<std::pair<int32_t, uint8_t>>> paths_;   // explicit: per equation the
                                            // registers from its root down to its variable, and
                                            // which operand (0 a, 1 b) leads on
    // Work areas, sized once.
    std::vector<double> values_, slopes_;   // registers; registers x m
    std::vector<double> e_, jacobian_, trial_e_, trial_jacobian_, step_, start_, lu_;
    std::vector<int32_t> pivots_;
    std::vector<double> factored_theta_;    // the parameters the linear factor was made with
    bool factored_ = false;
};

}  // namespace qor::model
