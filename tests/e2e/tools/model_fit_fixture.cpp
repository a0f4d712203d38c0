// Test fixture of the model scenarios: fits the short-rate and stock model on the history data set
// a scenario program wrote and stores the model as the model editor's save does (MODPARMS and
// MODEL in the environment's catalog, residuals in <model>_<environment>), because no statement
// of the runtime fits and saves a model yet. Also writes the estimates as a CSV file for the
// scenario's programs to print.
//
//   model_fit_fixture <library directory> <environment> <model> <history member>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "host/compiler.h"
#include "host/model.h"
#include "runtime/storage/libraries.h"
#include "tests/support/model_entry_lists.h"

namespace {

const char* const kStatements[] = {"r = a + b*lag(r);", "eq.s = log(s) - log(lag(s)) - mu;"};

int fail(const char* what) {
    std::fprintf(stderr, "model_fit_fixture: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) return fail("usage: model_fit_fixture directory environment model history");
    const std::string directory = argv[1], environment = argv[2], model = argv[3], history = argv[4];
    if (qor::runtime::assign_library("MFIX", directory, "") != 0) return fail("the library cannot be assigned");
    qor_model_source* source = nullptr;
    if (modintl(&source) != 0) return fail("no source");
    for (const char* statement : kStatements) modprsl(source, statement, -1);
    if (modprsl(source, CMP_END_MARKER, -1) != QOR_MODPARSE_COMPLETE) return fail("the source does not parse");
    static const char* endogenous[] = {"R", "S"};
    static const char* parameters[] = {"A", "B", "MU"};
    static const double starts[] = {0.0, 0.5, 0.0};
    qor_model_fit_request request{};
    request.method = QOR_MODFIT_SUR;
    request.endogenous_count = 2;
    request.endogenous = endogenous;
    request.parameter_count = 3;
    request.parameters = parameters;
    request.starts = starts;
    qor_model_fit* fit = nullptr;
    const std::string residuals = "MFIX." + model + "_" + environment;
    if (modfds(source, &request, ("MFIX." + history).c_str(), nullptr, residuals.c_str(), nullptr, &fit) != 0)
        return fail("the fit failed");
    model_entry_content content;
    content.description = "Short rate and stock";
    content.statements.assign(std::begin(kStatements), std::end(kStatements));
    content.equations = {"R", "EQ.S"};
    content.endogenous = {"R", "S"};
    content.observations = fit->observations_used;
    for (int32_t i = 0; i < fit->parameter_count; ++i) content.estimates.emplace_back(parameters[i], fit->estimates[i]);
    const int32_t m = fit->equation_count, k = fit->parameter_count;
    for (int32_t i = 0; i < m; ++i)
        for (int32_t j = 0; j <= i; ++j) content.covariance.push_back(fit->innovation_covariance[i * m + j]);
    for (int32_t i = 0; i < k; ++i)
        for (int32_t j = 0; j <= i; ++j) content.parameter_covariance.push_back(fit->covariance[i * k + j]);
    if (model_entry_lists::write("MFIX", environment, model, content) != 0) return fail("the entries cannot be written");
    std::ofstream csv(directory + "/" + model + "_estimates.csv");
    csv.precision(17);
    csv << "a,b,mu,srr,srs,sss,nobs\n"
        << fit->estimates[0] << ',' << fit->estimates[1] << ',' << fit->estimates[2] << ','
        << fit->innovation_covariance[0] << ',' << fit->innovation_covariance[1] << ','
        << fit->innovation_covariance[3] << ',' << fit->observations_used << '\n';
    modffree(fit);
    modendl(source);
    qor::runtime::clear_library("MFIX");
    return csv ? 0 : fail("the estimates cannot be written");
}
