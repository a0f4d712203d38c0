// Evaluating a model expression at one observation of the fit's data, with its derivatives with
// respect to the parameters and to the current values of the endogenous variables.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "runtime/model/model_source.h"

namespace qor::model {

// What a name in an expression stands for during a fit.
struct FitNames {
    int observations = 0;
    int parameter_count = 0;                         // k
    int endogenous_count = 0;                        // m: derivatives k .. k+m-1
    std::map<std::string, int> parameters;           // name -> index
    std::map<std::string, int> endogenous;           // name -> index
    std::map<std::string, const double*> columns;    // name -> data column
    std::map<std::string, const Expression*> definitions;   // names an equation defines
};

// A value with its derivatives (k + m of them).
struct Dual {
    double value = 0.0;
    std::vector<double> slope;
};

// Evaluates `e` at observation t with the parameters `theta`. False when the value does not exist
// there (before the first observation, a missing value, the logarithm of a non-positive number,
// a division by zero, a definition read in a loop, a value that is not finite); *not_finite, when
// given, is set in the last case.
bool evaluate(const Expression& e, const FitNames& names, int t, const double* theta, Dual* out,
              bool* not_finite = nullptr);

// The first name `e` reads that the fit does not know, or an empty string.
std::string unknown_name(const Expression& e, const FitNames& names);

}  // namespace qor::model
