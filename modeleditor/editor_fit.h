// The model editor's fit: the specification's roles, start values, method and data turned into
// a fit of the checked model source, and the fit's results turned into the output list (MODOUT)
// and the estimated form of the specification (MODPARMS).
#pragma once
#include <string>
#include <vector>

#include "host/model.h"
#include "modeleditor/model_state.h"

// Fits the model: `source_lines` are the model text (with the fit options' extra statements
// added from the specification), the roles and start values come from the state's
// specification, the data from its DATA= (and SDATA=), the predictions and residuals go to
// `out` (may be empty). The fit is returned in `fit` (free it with modffree) when one was made.
// 0 fitted; 1 refused or failed (the reason on the log).
int editor_fit(const model_state& state, const std::vector<std::string>& source_lines, const std::string& out,
               qor_model_fit** fit);

// Fills `output` (its items replaced) with the result tables of a fit: one list MODOUT holding
// PARMEST, RESIDERR, PARMCOV, TESTS and ESTIMATE, each a list of rows of named items. 0 or -999.
int editor_output_list(const qor_model_fit& fit, qor_list* output);

// Writes the estimates into the specification (PARM, and METHOD, NOBS, EQUATIONS, COVARIANCE,
// COVB in ESTIMATES), the form a MODPARMS entry holds. 0 or -999.
int editor_store_estimates(const qor_model_fit& fit, const std::string& method, model_state* state);

// Prints table 1 to 5 of an output list (PARMEST, RESIDERR, PARMCOV, TESTS, ESTIMATE) to the
// print file. false when the list has no such table.
bool editor_print_table(const qor_list* output, int table);

// Why a fit failed, in words for 421/3181: the fit's status (too few observations, singular data,
// no convergence after its iterations, ...), or that its statements do not compile when no fit
// was made.
std::string editor_fit_failure(const qor_model_fit* fit);

// The estimation method a METHOD= name stands for; 0 for a name that is none.
int editor_fit_method(const std::string& name);
