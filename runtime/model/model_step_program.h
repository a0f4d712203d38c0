// A model's equations compiled once into a flat program for stepping: a list of instructions over
// registers (the expression trees with definitions inlined and LAG offsets resolved), evaluated per
// step with forward derivatives in the current endogenous values and without allocation. A step
// is solved the cheapest way the equations allow: when each can be solved for its own variable
// in turn (a recursive system whose variable appears once, under operations that can be undone),
// by undoing them; else when they are linear in the current values with coefficients that only
// parameters make, through a factor of the Jacobian kept while the parameters stay; else by
// Newton's method. What only numbers and parameters make is computed once per set of parameters,
// not per step. Several replications can be stepped side by side as lanes (model_step_lanes.cpp):
// every column then holds each observation's values lane by lane, and each operation runs over
// all lanes at once; a lane its block form cannot solve is solved alone, the same way as here.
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
    // With `lanes` replications side by side, observation t of lane l is at t * lanes + l in
    // every column.
    bool compile(const std::vector<const Expression*>& equations, const std::vector<bool>& general,
                 const FitNames& names, const std::vector<double*>& solved, int32_t lanes = 1);
    // Solves the step at observation t (whose endogenous values start as those of t - 1) so that
    // the residuals equal u. False when it cannot be solved. With lanes, solves lane `lane` only.
    bool solve(int t, const double* theta, const double* u, int32_t lane = 0);
    // Solves the step at observation t for the first `count` lanes, the innovation of equation j
    // in lane l at u[j * lanes + l]: failed[l] is 1 where lane l cannot be solved, else 0. Every
    // lane's values are those solve() gives it alone, to the bit.
    void solve_lanes(int t, const double* theta, const double* u, int32_t count, uint8_t* failed);
    // The parameters given to solve() changed: what they make is evaluated again at the next step.
    // Until then the program takes them to be the ones it last prepared.
    void parameters_changed() { prepared_ = false; factored_ = false; }
    // Whether a step is solved without Newton's method: undone in turn, or substituted.
    bool block_form() const { return explicit_ || linear_; }

private:
    int32_t emit(const Expression& e, int offset, bool current, int depth);
    bool prepare(const double* theta);
    bool linear_step(int t, const double* theta, const double* u);
    bool run(int t, const double* theta, bool slopes);
    bool residuals(int t, const double* theta, bool slopes);
    bool factor_linear(int t, const double* theta);
    bool newton(int t, const double* theta, const double* u);
    bool run_needed(int32_t equation, int t);
    bool plan_explicit();
    bool explicit_step(int t, const double* theta, const double* u);
    // The lane forms (model_step_lanes.cpp): a value a lane cannot reach is NaN; false when no
    // lane can be solved this way (an observation out of range).
    void fill_lanes();
    bool run_needed_lanes(int32_t equation, int t, int32_t count);
    bool explicit_lanes(int t, const double* u, int32_t count);
    bool linear_lanes(int t, const double* u, int32_t count);
    // Where observation t of the lane being solved alone is in a column.
    size_t cell(int t) const { return static_cast<size_t>(t) * static_cast<size_t>(lanes_) + static_cast<size_t>(lane_); }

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
    // What numbers and parameters alone make (kind_ kFixed) is evaluated by prepare() for a set of
    // parameters and kept in values_ while they stay.
    std::vector<uint8_t> kind_;             // per register: kFixed, kData or kCurrent
    std::vector<int32_t> live_;             // the registers that are not fixed, in order
    std::vector<std::vector<int32_t>> needed_;   // explicit: per equation the registers it
                                            // evaluates (not fixed, not on its undoing path)
    bool prepared_ = false, prepared_ok_ = false;
    // Linear: the residuals are J y + e(0); e(0) is evaluated from the registers that read data
    // (data_registers_) over zero_values_, whose other registers hold their value at y = 0 for
    // the prepared parameters.
    std::vector<int32_t> data_registers_;
    std::vector<double> zero_values_;
    // A logarithm of an endogenous variable's value (log_source_ its index, else -1) reads the
    // exponent the value was solved as the exponential of, when the step reached the value by
    // undoing a LOG last: exponents_ per variable and observation, NaN where there is none.
    std::vector<int32_t> log_source_;
    std::vector<std::vector<double>> exponents_;
    // Work areas, sized once.
    std::vector<double> values_, slopes_;   // registers; registers x m
    std::vector<double> e_, jacobian_, trial_e_, trial_jacobian_, step_, start_, lu_;
    std::vector<int32_t> pivots_;
    bool factored_ = false;                 // the linear factor is of the prepared parameters
    // Lanes: their count, the one solve() works on, and per register its value in every lane
    // (lane_values_) and, for a linear program, its value at current values 0
    // (lane_zero_values_); fixed registers hold their prepared value in every lane once
    // lanes_filled_. lane_steps_ is a work area (a linear step's right sides).
    int32_t lanes_ = 1;
    int32_t lane_ = 0;
    std::vector<double> lane_values_, lane_zero_values_, lane_steps_;
    // explicit: where each register's lane values are read this step: its own in lane_values_,
    // or, for a data or current value, the column itself, and for the logarithm of a value
    // solved as an exponential the exponents, when every lane has one
    std::vector<const double*> lane_reads_;
    std::vector<uint8_t> exponents_read_;   // per variable: a logarithm reads its exponents
    std::vector<uint8_t> log_last_;         // per variable: its undoing ends with a LOG
    std::vector<int32_t> lanes_solved_;     // per observation: the lanes the block solved, all
                                            // of them, else 0
    std::vector<double> lane_gaps_;         // per lane: NaN where a value it solved is not finite
    bool lanes_filled_ = false;
};

}  // namespace qor::model
