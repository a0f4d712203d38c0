// Reading one estimated model for the model engine: its parameter entry (MODPARMS, a typed list
// in the environment's catalog) and the statements of its model program (the MODEL entry).
#pragma once
#include <string>
#include <vector>

// What the engine needs of one model.
struct model_entry {
    std::string name;                        // "library.environment.model.MODPARMS"
    std::vector<std::string> statements;     // the model program's statements, in order
    std::vector<std::string> equations;      // EQUATIONS: a variable, or EQ.name
    std::vector<std::string> exogenous;      // EXOG
    std::vector<std::string> parameters;     // PARM names, in their order
    std::vector<double> estimates;           // PARM numbers
    std::vector<double> covariance;          // the innovations' packed lower triangle over equations
    std::vector<double> parameter_covariance;   // COVB over parameters, packed; empty without one
    std::string residual_data;               // "library.<model>_<catalog>": the residuals of its fit
};

// The variable an equation of EQUATIONS solves: the item itself, or `name` of EQ.name.
std::string equation_variable(const std::string& equation);

// Reads the model whose parameter entry is `parms_name` ("library.environment.model.MODPARMS").
// 0; 1 after a message naming the entry and what is wrong with it (missing, unreadable, or a
// list without the equations, covariance or estimates a simulation needs).
int read_model_entry(const char* parms_name, model_entry* out);
