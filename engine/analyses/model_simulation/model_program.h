// The combined model of a model Monte Carlo simulation: the models' programs joined into one
// source, stepped forward by the host's model stepper, with the block-diagonal innovation
// covariance and each model's parameter covariance factor.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/model.h"

// Roles of a model variable, which the analysis marks on the risk factors of the same name.
enum : uint8_t {
    RSKMOD_ENDOGENOUS = 1,           // solved by an equation
    RSKMOD_EXOGENOUS = 2,            // read in the step it is used in, never solved
    RSKMOD_LAGGED = 3                // the engine's third list (no model variable has it here)
};

// One model of the combination: its equations and parameters, which follow those of the models
// before it.
struct model_block {
    int32_t first_equation = 0, equations = 0;
    int32_t first_parameter = 0, parameters = 0;
    std::vector<double> parameter_factor;    // packed Cholesky factor of COVB; empty without one
    std::vector<double> residuals;           // empirical innovations: the fit's residuals, row by row
    int32_t residual_rows = 0;
};

struct model_program {
    std::vector<std::string> endogenous;     // the variable of each equation, in equation order
    std::vector<std::string> exogenous;
    std::vector<std::string> parameters;
    std::vector<double> estimates;
    std::vector<double> covariance;          // packed lower triangle over all equations
    std::vector<model_block> blocks;
    int32_t history = 1;                     // observations the stepper starts from
    qor_model_source* source = nullptr;
    qor_model_stepper* stepper = nullptr;
    ~model_program();
};

// Reads the models' parameter entries ("library.environment.model.MODPARMS" each) and combines
// their programs into one that can take `steps` steps per run; with `residuals`, also each
// model's residual data set (the rows empirical innovations are drawn from). Null after a message
// saying what is wrong (an entry, a variable solved by two models, a parameter of two models, a
// program that does not parse or names what no model knows, a parameter covariance that is not
// semidefinite, residuals that cannot be read).
model_program* combine_models(const char* const* entries, int32_t count, int32_t steps, bool residuals);
