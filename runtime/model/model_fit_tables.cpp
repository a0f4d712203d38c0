// The printed tables of a model fit (modfprt): 1 parameter estimates, 2 equation statistics,
// 3 parameter covariance, 4 TEST results, 5 ESTIMATE values.
#include <cmath>
#include <cstdio>
#include <string>

#include "host/missing.h"
#include "host/model.h"
#include "host/print.h"
#include "runtime/model/model_fit_tails.h"

namespace {

// A number 12 wide, or "." for a missing or undefined one.
std::string cell(double value) {
    // A missing or NaN value prints as 11 spaces and a '.', so the column stays 12 wide.
    if (qor::is_missing(value) || std::isnan(value)) return std::string(11, ' ') + ".";
    char text[32];
    std::snprintf(text, sizeof text, "%12.6g", value);
    return text;
}

}  // namespace

int modfprt(const qor_model_fit* fit) {
    // Prints nothing and returns 1 unless the fit finished with QOR_MODFIT_DONE.
    if (fit == nullptr || fit->status != QOR_MODFIT_DONE) return 1;
    // Output goes to the print file alone; the earlier selection is saved here and restored at the
    // end.
    const int previous = xpselec(0, -2);   // the print file alone
    const double degrees = static_cast<double>(fit->degrees_of_freedom);
    xpsout("Table 1: Parameter estimates (%i observations, %i degrees of freedom)", fit->observations_used,
           fit->degrees_of_freedom);
    xpsout("%-32s %12s %12s %12s %12s", "Parameter", "Estimate", "Std error", "t value", "Pr > |t|");
    for (int32_t i = 0; i < fit->parameter_count; ++i) {
        // t and its p-value exist only for a positive standard error; otherwise both print as '.'.
        const double t = fit->std_errors[i] > 0.0 ? fit->estimates[i] / fit->std_errors[i] : qor::make_missing();
        // The two-sided p uses the fit's degrees of freedom; zero or negative degrees give NaN,
        // which prints as '.'.
        const double p = fit->std_errors[i] > 0.0 ? qor::model::student_two_sided(t, degrees) : qor::make_missing();
        xpsout("%-32s %s %s %s %s", fit->parameter_names[i], cell(fit->estimates[i]).c_str(),
               cell(fit->std_errors[i]).c_str(), cell(t).c_str(), cell(p).c_str());
    }
    xpskip(1);
    xpsout("Table 2: Equation statistics");
    xpsout("%-32s %12s %12s %12s %12s %12s", "Equation", "Parameters", "SSE", "MSE", "Root MSE", "R-square");
    for (int32_t j = 0; j < fit->equation_count; ++j) {
        const qor_model_fit_equation& e = fit->equations[j];
        xpsout("%-32s %12i %s %s %s %s", e.name, e.parameters, cell(e.sse).c_str(), cell(e.mse).c_str(),
               cell(e.root_mse).c_str(), cell(e.r_square).c_str());
    }
    xpsout("Log-likelihood (normal errors) %s", cell(fit->log_likelihood).c_str());
    xpskip(1);
    xpsout("Table 3: Covariance of the estimates");
    for (int32_t i = 0; i < fit->parameter_count; ++i) {
        std::string line;
        char name[40];
        // The name is padded to 32 columns; the 40-byte buffer cuts names longer than 39
        // characters.
        std::snprintf(name, sizeof name, "%-32s", fit->parameter_names[i]);
        line = name;
        for (int32_t j = 0; j < fit->parameter_count; ++j)
            line += " " + cell(fit->covariance[static_cast<size_t>(i) * static_cast<size_t>(fit->parameter_count) + static_cast<size_t>(j)]);
        xpsout("%s", line.c_str());
    }
    xpskip(1);
    xpsout("Table 4: Tests");
    xpsout("%-40s %12s %12s %12s", "Test", "Wald", "Degrees", "Pr > ChiSq");
    for (int32_t v = 0; v < fit->value_count; ++v) {
        const qor_model_fit_value& x = fit->values[v];
        // One list holds both TEST and ESTIMATE values; it is scanned once for table 4 and again
        // for table 5.
        if (x.kind != QOR_MODFIT_VALUE_TEST) continue;
        xpsout("%-40s %s %12i %s", x.label, cell(x.value).c_str(), x.degrees, cell(x.probability).c_str());
    }
    xpskip(1);
    xpsout("Table 5: Estimates of functions of the parameters");
    xpsout("%-40s %12s %12s %12s", "Label", "Estimate", "Std error", "Pr > |t|");
    for (int32_t v = 0; v < fit->value_count; ++v) {
        const qor_model_fit_value& x = fit->values[v];
        if (x.kind != QOR_MODFIT_VALUE_ESTIMATE) continue;
        xpsout("%-40s %s %s %s", x.label, cell(x.value).c_str(), cell(x.std_error).c_str(), cell(x.probability).c_str());
    }
    // Restores the selection saved at the start.
    xpselec(0, previous);
    return 0;
}
