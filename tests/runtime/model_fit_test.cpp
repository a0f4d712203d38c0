// The model source parser (errors with their line and column, statements left open, refused
// equation kinds, generated names, long input) and the fit against the independent numbers of
// tests/reference/model_fit_reference.py: least squares, weights, seemingly unrelated
// regression, a linear restriction, a parameter entering nonlinearly, ESTIMATE and TEST.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/compiler.h"
#include "host/missing.h"
#include "host/model.h"
#include "tests/runtime/model_history.h"

namespace {

struct Source {
    qor_model_source* source = nullptr;
    std::vector<int> codes;
    int end = 0;
    explicit Source(const std::vector<std::string>& lines) {
        EXPECT_EQ(modintl(&source), 0);
        for (const std::string& line : lines) codes.push_back(modprsl(source, line.c_str(), -1));
        end = modprsl(source, CMP_END_MARKER, -1);
    }
    ~Source() { modendl(source); }
    int error_line() const {
        int32_t line = 0, column = 0;
        moderrl(source, &line, &column);
        return line;
    }
    int error_column() const {
        int32_t line = 0, column = 0;
        moderrl(source, &line, &column);
        return column;
    }
};

TEST(ModelSource, ErrorsKeepTheirLineAndColumnApart) {
    struct Case {
        std::vector<std::string> lines;
        int line, column;
    };
    const std::vector<Case> cases = {
        // column 12 of line 3: the ')' where an operand belongs
        {{"r = a + b*lag(r);", "/* a comment", "   over two lines */", "x = a + b *) c;"}, 4, 12},
        {{"r = a + b*lag(r);", "/* a comment */", "x = a + b *) c;"}, 3, 12},
        {{"r = a +", "", "    b * lag(r) )", ";"}, 3, 16},
        {{"r = log(a, b);"}, 1, 10},
        {{"r = lag(r, 0);"}, 1, 12},
        {{"r = unknownfn(a);"}, 1, 5},
        {{"r = a;", "r = b;"}, 2, 1},
        {{"estimate 'open label a;"}, 1, 10},
        {{"r = 2a;"}, 1, 6},
    };
    for (const Case& c : cases) {
        Source s(c.lines);
        EXPECT_EQ(s.error_line(), c.line) << c.lines[0];
        EXPECT_EQ(s.error_column(), c.column) << c.lines[0];
        EXPECT_EQ(s.end, QOR_MODPARSE_INCOMPLETE) << c.lines[0];
        // the line that holds the error answers with its number (an open label only shows at the end)
        bool answered = s.codes.back() == QOR_MODPARSE_OPEN;
        for (int code : s.codes) answered = answered || code == c.line;
        EXPECT_TRUE(answered) << c.lines[0];
    }
}

TEST(ModelSource, StatementsSpanLinesAndTheEndMarkerClosesTheLast) {
    Source spanning({"r = a", "  + b*lag(r)", ";", "eq.s = log(s) - log(lag(s, 1)) - mu;"});
    EXPECT_EQ(spanning.codes, (std::vector<int>{QOR_MODPARSE_OPEN, QOR_MODPARSE_OPEN, QOR_MODPARSE_ACCEPTED,
                                                QOR_MODPARSE_ACCEPTED}));
    EXPECT_EQ(spanning.end, QOR_MODPARSE_COMPLETE);
    // the last statement lacks its ';': it is still parsed, and the end says it was open
    Source open({"r = a + b*lag(r);", "eq.s = log(s) - mu"});
    EXPECT_EQ(open.codes.back(), QOR_MODPARSE_OPEN);
    EXPECT_EQ(open.end, QOR_MODPARSE_INCOMPLETE);
    EXPECT_EQ(open.error_line(), 0);
    int32_t flags = 0;
    bool found = false;
    for (int32_t i = 0; i < modnsym(open.source); ++i)
        if (std::string(modsyml(open.source, i, &flags)) == "EQ.S") found = true;
    EXPECT_TRUE(found);
}

TEST(ModelSource, GeneratedNamesAreHiddenAndVarianceEquationsRefused) {
    Source s({"r = a + b*lag(r);", "EQ.S = log(s) - log(lag(s)) - mu;", "estimate 'half' log(0.5)/log(b);"});
    ASSERT_EQ(s.end, QOR_MODPARSE_COMPLETE);
    std::map<std::string, int32_t> flags;
    for (int32_t i = 0; i < modnsym(s.source); ++i) {
        int32_t f = 0;
        const char* name = modsyml(s.source, i, &f);
        flags[name] = f;
    }
    for (const char* hidden : {"PRED.R", "RESID.R", "EQ.S"}) EXPECT_TRUE(flags[hidden] & QOR_MODSYM_HIDDEN) << hidden;
    for (const char* shown : {"R", "A", "B", "S", "MU"}) EXPECT_FALSE(flags[shown] & QOR_MODSYM_HIDDEN) << shown;
    EXPECT_TRUE(flags["R"] & QOR_MODSYM_ASSIGNED);
    EXPECT_EQ(modsyml(s.source, modnsym(s.source), nullptr), nullptr);

    for (const char* refused : {"h.r = a * resid.r**2;", "error.r = t(r, 5);", "pred.r = a;", "r = resid.r;"}) {
        Source bad({"r = a + b*lag(r);", refused});
        EXPECT_EQ(bad.error_line(), 2) << refused;
        EXPECT_EQ(bad.end, QOR_MODPARSE_INCOMPLETE) << refused;
    }
}

TEST(ModelSource, LongLabelsAndLinesAreRefusedOrTakenWhole) {
    // a label longer than any fixed statement buffer is refused with its position, not written over
    const std::string label(5000, 'x');
    Source long_label({"estimate '" + label + "' a;"});
    EXPECT_EQ(long_label.error_line(), 1);
    EXPECT_EQ(long_label.error_column(), 10);
    // a long equation on one line is taken whole
    std::string terms = "r = a";
    for (int i = 0; i < 2000; ++i) terms += " + b*lag(r, " + std::to_string(1 + i % 9) + ")";
    Source long_line({terms + ";"});
    EXPECT_EQ(long_line.end, QOR_MODPARSE_COMPLETE);
}

// ---- The fit ----

std::map<std::string, std::vector<double>> reference() {
    std::map<std::string, std::vector<double>> out;
    std::ifstream in(std::string(QOR_SOURCE_DIR) + "/tests/reference/model_fit_reference.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string key;
        fields >> key;
        double v = 0.0;
        while (fields >> v) out[key].push_back(v);
    }
    return out;
}

void expect_near_relative(const double* got, const std::vector<double>& want, const std::string& what) {
    ASSERT_FALSE(want.empty()) << what;
    double scale = 0.0;
    for (double v : want) scale = std::max(scale, std::fabs(v));
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(got[i], want[i], 1e-8 * scale) << what << " element " << i;
}

struct Fit {
    qor_model_source* source = nullptr;
    qor_model_fit* fit = nullptr;
    int rc = -1;
    Fit(const std::vector<std::string>& lines, int method, std::vector<std::string> endogenous,
        std::vector<std::string> parameters, std::vector<double> starts, const char* weight = nullptr,
        std::vector<std::string> instruments = {}) {
        static const History data;
        EXPECT_EQ(modintl(&source), 0);
        for (const std::string& line : lines) EXPECT_LE(modprsl(source, line.c_str(), -1), 0) << line;
        EXPECT_EQ(modprsl(source, CMP_END_MARKER, -1), QOR_MODPARSE_COMPLETE);
        std::vector<const char*> endo, parms;
        for (const std::string& e : endogenous) endo.push_back(e.c_str());
        for (const std::string& p : parameters) parms.push_back(p.c_str());
        const char* names[] = {"r", "S", "w", "r2", "y1", "y2", "x1", "x2"};
        const double* columns[] = {data.r.data(),  data.s.data(),  data.w.data(),  data.r2.data(),
                                   data.y1.data(), data.y2.data(), data.x1.data(), data.x2.data()};
        std::vector<const char*> instrument_names;
        for (const std::string& z : instruments) instrument_names.push_back(z.c_str());
        qor_model_fit_request request{};
        request.method = method;
        request.endogenous_count = static_cast<int32_t>(endo.size());
        request.endogenous = endo.data();
        request.parameter_count = static_cast<int32_t>(parms.size());
        request.parameters = parms.data();
        request.starts = starts.data();
        request.weight = weight;
        request.observations = 500;
        request.column_count = 8;
        request.instrument_count = static_cast<int32_t>(instrument_names.size());
        request.instruments = instrument_names.data();
        request.column_names = names;
        request.columns = columns;
        rc = modfsl(source, &request, &fit);
    }
    ~Fit() {
        modffree(fit);
        modendl(source);
    }
};

const std::vector<std::string> kRates = {"r = a + b*lag(r);", "eq.s = log(s) - log(lag(s)) - mu;"};

TEST(ModelFit, LeastSquaresAndSeeminglyUnrelatedRegressionMatchTheReference) {
    const auto want = reference();
    Fit ols(kRates, QOR_MODFIT_OLS, {"r", "s"}, {"a", "b", "mu"}, {0.0, 0.5, 0.0});
    ASSERT_EQ(ols.rc, 0);
    EXPECT_EQ(ols.fit->observations_used, 499);   // the first has no lag
    expect_near_relative(ols.fit->estimates, want.at("ols.estimates"), "ols estimates");
    expect_near_relative(ols.fit->covariance, want.at("ols.covariance"), "ols covariance");
    const double sse[] = {ols.fit->equations[0].sse, ols.fit->equations[1].sse};
    expect_near_relative(sse, want.at("ols.sse"), "ols sse");
    expect_near_relative(&ols.fit->equations[0].r_square, want.at("ols.rsquare"), "ols r-square");
    EXPECT_TRUE(qor::is_missing(ols.fit->equations[1].r_square)) << "general form has no R-square";
    EXPECT_TRUE(qor::is_missing(ols.fit->residuals[0])) << "observation 1 was not used";

    Fit sur(kRates, QOR_MODFIT_SUR, {"r", "s"}, {"a", "b", "mu"}, {0.0, 0.5, 0.0});
    ASSERT_EQ(sur.rc, 0);
    expect_near_relative(sur.fit->estimates, want.at("sur.estimates"), "sur estimates");
    expect_near_relative(sur.fit->covariance, want.at("sur.covariance"), "sur covariance");
    expect_near_relative(sur.fit->innovation_covariance, want.at("sur.innovation"), "innovation covariance");
    expect_near_relative(&sur.fit->log_likelihood, want.at("sur.loglik"), "log-likelihood");
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_NEAR(sur.fit->std_errors[i], std::sqrt(want.at("sur.covariance")[static_cast<size_t>(i * 4)]),
                    1e-8 * sur.fit->std_errors[i]);
}

TEST(ModelFit, WeightsRestrictionsAndNonlinearParametersMatchTheReference) {
    const auto want = reference();
    Fit weighted({"r = a + b*lag(r);"}, QOR_MODFIT_OLS, {"r"}, {"a", "b"}, {0.0, 0.0}, "w");
    ASSERT_EQ(weighted.rc, 0);
    expect_near_relative(weighted.fit->estimates, want.at("wls.estimates"), "wls estimates");
    expect_near_relative(weighted.fit->covariance, want.at("wls.covariance"), "wls covariance");

    Fit restricted({"r = a + b*lag(r);", "restrict a + b = 0.78;"}, QOR_MODFIT_OLS, {"r"}, {"a", "b"}, {0.0, 0.0});
    ASSERT_EQ(restricted.rc, 0);
    expect_near_relative(restricted.fit->estimates, want.at("restricted.estimates"), "restricted estimates");
    expect_near_relative(restricted.fit->covariance, want.at("restricted.covariance"), "restricted covariance");

    // b = exp(lb) is nonlinear in lb: Gauss-Newton reaches the least-squares fit and the error of
    // lb is the delta-method error of log b
    Fit nonlinear({"r = a + exp(lb)*lag(r);", "estimate 'half life' log(0.5)/lb;", "test 'b' exp(lb) = 0.75;"},
                  QOR_MODFIT_OLS, {"r"}, {"a", "lb"}, {0.0, -1.0});
    ASSERT_EQ(nonlinear.rc, 0);
    expect_near_relative(nonlinear.fit->estimates, want.at("nls.estimates"), "nonlinear estimates");
    expect_near_relative(nonlinear.fit->std_errors, want.at("nls.errors"), "nonlinear errors");
    ASSERT_EQ(nonlinear.fit->value_count, 2);
    const double half[] = {nonlinear.fit->values[0].value, nonlinear.fit->values[0].std_error};
    expect_near_relative(half, want.at("nls.halflife"), "ESTIMATE half life");
    EXPECT_STREQ(nonlinear.fit->values[0].label, "half life");
    // the Wald statistic of exp(lb) = 0.75 is that of b = 0.75 in the linear fit (invariance of
    // the delta method to the parameterisation holds only to first order: compare loosely)
    EXPECT_NEAR(nonlinear.fit->values[1].value, want.at("ols.wald")[0], 1e-6);
    EXPECT_EQ(nonlinear.fit->values[1].degrees, 1);
    EXPECT_GT(nonlinear.fit->values[1].probability, 0.3);
    EXPECT_LT(nonlinear.fit->values[1].probability, 0.35);
    EXPECT_EQ(modfprt(nonlinear.fit), 0);
}

// BOUNDS and a nonlinear RESTRICT go to the nonlinear solver; a bound that binds gives the
// restricted least squares of the closed form, with the bound parameter held fixed.
TEST(ModelFit, BoundsAndNonlinearRestrictionsMatchTheReference) {
    const auto want = reference();
    Fit bounded({"r = a + b*lag(r);", "bounds 0 <= b <= 0.7;"}, QOR_MODFIT_OLS, {"r"}, {"a", "b"}, {0.0, 0.5});
    ASSERT_EQ(bounded.rc, 0);
    expect_near_relative(bounded.fit->estimates, want.at("bounded.estimates"), "bounded estimates");
    expect_near_relative(bounded.fit->covariance, want.at("bounded.covariance"), "bounded covariance");
    EXPECT_EQ(bounded.fit->std_errors[1], 0.0) << "a parameter at its bound has no error";
    EXPECT_EQ(bounded.fit->degrees_of_freedom, 499 - 1);

    // written the other way round and from a start outside the bounds; a bound that does not bind
    // leaves the least-squares fit as it is
    Fit reversed({"r = a + b*lag(r);", "bounds 0.7 >= b, a > -1;"}, QOR_MODFIT_OLS, {"r"}, {"a", "b"}, {0.0, 2.0});
    ASSERT_EQ(reversed.rc, 0);
    expect_near_relative(reversed.fit->estimates, want.at("bounded.estimates"), "bound written reversed");
    Fit loose({"r = a + b*lag(r);", "bounds b >= 0;"}, QOR_MODFIT_OLS, {"r"}, {"a", "b"}, {0.0, 0.5});
    ASSERT_EQ(loose.rc, 0);
    const std::vector<double> ols(want.at("ols.estimates").begin(), want.at("ols.estimates").begin() + 2);
    expect_near_relative(loose.fit->estimates, ols, "bound that does not bind");
    EXPECT_GT(loose.fit->std_errors[1], 0.0);

    // both stages of seemingly unrelated regression meet the bound
    std::vector<std::string> rates = kRates;
    rates.push_back("bounds mu <= 0;");
    Fit sur(rates, QOR_MODFIT_SUR, {"r", "s"}, {"a", "b", "mu"}, {0.0, 0.5, 0.0});
    ASSERT_EQ(sur.rc, 0);
    expect_near_relative(sur.fit->estimates, want.at("bounded_sur.estimates"), "bounded sur estimates");
    expect_near_relative(sur.fit->covariance, want.at("bounded_sur.covariance"), "bounded sur covariance");

    Fit nonlinear({"r = a + b*lag(r);", "restrict a = 0.02*b**2;"}, QOR_MODFIT_OLS, {"r"}, {"a", "b"}, {0.0, 0.5});
    ASSERT_EQ(nonlinear.rc, 0);
    expect_near_relative(nonlinear.fit->estimates, want.at("nonlinear_restricted.estimates"), "nonlinear restriction");
    expect_near_relative(nonlinear.fit->covariance, want.at("nonlinear_restricted.covariance"),
                         "nonlinear restriction covariance");
    EXPECT_EQ(nonlinear.fit->degrees_of_freedom, 499 - 1);
}

TEST(ModelFit, TwoStageLeastSquaresMatchesTheReference) {
    const auto want = reference();
    Fit tsls({"r = a + b*lag(r);"}, QOR_MODFIT_2SLS, {"r"}, {"a", "b"}, {0.0, 0.0}, nullptr, {"r2"});
    ASSERT_EQ(tsls.rc, 0);
    EXPECT_EQ(tsls.fit->observations_used, 498);   // the instrument starts at the third
    expect_near_relative(tsls.fit->estimates, want.at("tsls.estimates"), "2sls estimates");
    expect_near_relative(tsls.fit->covariance, want.at("tsls.covariance"), "2sls covariance");
    // a bound that binds: the projected sum of squares restricted to it
    Fit bounded({"r = a + b*lag(r);", "bounds b <= 0.8;"}, QOR_MODFIT_2SLS, {"r"}, {"a", "b"}, {0.0, 0.0}, nullptr,
                {"r2"});
    ASSERT_EQ(bounded.rc, 0);
    expect_near_relative(bounded.fit->estimates, want.at("tsls_bounded.estimates"), "bounded 2sls estimates");
    expect_near_relative(bounded.fit->covariance, want.at("tsls_bounded.covariance"), "bounded 2sls covariance");
}

TEST(ModelFit, FullInformationMaximumLikelihoodMatchesTheReference) {
    const auto want = reference();
    // a simultaneous pair: the log-Jacobian log|1 - b g| moves with the parameters
    Fit pair({"y1 = a + b*y2 + f*x1;", "y2 = c + g*y1 + d*x2;"}, QOR_MODFIT_FIML, {"y1", "y2"},
             {"a", "b", "f", "c", "g", "d"}, {0.0, 0.0, 0.0, 0.0, 0.0, 0.0});
    ASSERT_EQ(pair.rc, 0);
    expect_near_relative(pair.fit->estimates, want.at("fiml.estimates"), "fiml estimates");
    expect_near_relative(pair.fit->innovation_covariance, want.at("fiml.innovation"), "fiml innovation covariance");
    // the reference takes second differences of the likelihood: compare its curvature loosely
    const std::vector<double>& covariance = want.at("fiml.covariance");
    for (size_t i = 0; i < covariance.size(); ++i)
        EXPECT_NEAR(pair.fit->covariance[i], covariance[i], 1e-5 * 0.003) << "fiml covariance element " << i;
    // least squares ignores the simultaneity: its b is off
    Fit ols({"y1 = a + b*y2 + f*x1;", "y2 = c + g*y1 + d*x2;"}, QOR_MODFIT_OLS, {"y1", "y2"},
            {"a", "b", "f", "c", "g", "d"}, {0.0, 0.0, 0.0, 0.0, 0.0, 0.0});
    ASSERT_EQ(ols.rc, 0);
    EXPECT_GT(std::fabs(ols.fit->estimates[1] - want.at("fiml.estimates")[1]), 1e-3);

    // the rates block, general form included: the maximum is that of iterated SUR
    Fit rates(kRates, QOR_MODFIT_FIML, {"r", "s"}, {"a", "b", "mu"}, {0.0, 0.5, 0.0});
    ASSERT_EQ(rates.rc, 0);
    expect_near_relative(rates.fit->estimates, want.at("fiml_rates.estimates"), "fiml rates estimates");

    // under a bound that binds the nonlinear solver maximises the likelihood: iterated SUR
    // restricted to the bound
    std::vector<std::string> bounded = kRates;
    bounded.push_back("bounds mu <= 0;");
    Fit at_bound(bounded, QOR_MODFIT_FIML, {"r", "s"}, {"a", "b", "mu"}, {0.0, 0.5, 0.0});
    ASSERT_EQ(at_bound.rc, 0);
    expect_near_relative(at_bound.fit->estimates, want.at("fiml_rates_bounded.estimates"), "bounded fiml estimates");
    EXPECT_EQ(at_bound.fit->std_errors[2], 0.0);
    // and under the restriction to it
    std::vector<std::string> restricted = kRates;
    restricted.push_back("restrict mu = 0;");
    Fit held(restricted, QOR_MODFIT_FIML, {"r", "s"}, {"a", "b", "mu"}, {0.0, 0.5, 0.0});
    ASSERT_EQ(held.rc, 0);
    expect_near_relative(held.fit->estimates, want.at("fiml_rates_bounded.estimates"), "restricted fiml estimates");
    EXPECT_NEAR(held.fit->std_errors[2], 0.0, 1e-12);

    Fit weighted(kRates, QOR_MODFIT_FIML, {"r", "s"}, {"a", "b", "mu"}, {0.0, 0.5, 0.0}, "w");
    EXPECT_EQ(weighted.fit->status, QOR_MODFIT_BAD_REQUEST);
}

TEST(ModelFit, RequestsTheFitCannotServeAreRefusedWithAStatus) {
    struct Case {
        std::vector<std::string> lines;
        std::vector<std::string> endogenous, parameters;
        int32_t status;
    };
    const std::vector<Case> cases = {
        {{"r = a + b*lag(r);"}, {"r"}, {"a"}, QOR_MODFIT_BAD_REQUEST},              // b is nothing known
        {{"r = a + b*lag(r);"}, {"q"}, {"a", "b"}, QOR_MODFIT_BAD_REQUEST},          // no equation for q
        {{"r = a + b*lag(r);"}, {"r", "R"}, {"a", "b"}, QOR_MODFIT_BAD_REQUEST},     // r twice
        {{"r = a + b*lag(r);"}, {"r"}, {"a", "b", "r"}, QOR_MODFIT_BAD_REQUEST},     // r a parameter too
        {{"r = a + b*lag(r);"}, {"r"}, {"a", "b", "c"}, QOR_MODFIT_BAD_REQUEST},     // c read nowhere
        {{"r = a + b*lag(r);", "bounds a < b;"}, {"r"}, {"a", "b"}, QOR_MODFIT_BAD_REQUEST},          // no number
        {{"r = a + b*lag(r);", "bounds 0 < 1;"}, {"r"}, {"a", "b"}, QOR_MODFIT_BAD_REQUEST},          // no parameter
        {{"r = a + b*lag(r);", "bounds c < 1;"}, {"r"}, {"a", "b"}, QOR_MODFIT_BAD_REQUEST},          // not estimated
        {{"r = a + b*lag(r);", "bounds b > 1, b < 0;"}, {"r"}, {"a", "b"}, QOR_MODFIT_BAD_REQUEST},   // crossed
        {{"r = a + b*lag(r);", "restrict a*b = 1, a*a = 2;"}, {"r"}, {"a", "b"}, QOR_MODFIT_BAD_REQUEST},
        {{"r = a + b*lag(r);", "restrict c*b = 1;"}, {"r"}, {"a", "b"}, QOR_MODFIT_BAD_REQUEST},
        {{"r = a + b*lag(r);", "bounds a >= 1;", "restrict a = 0;"}, {"r"}, {"a", "b"}, QOR_MODFIT_BAD_REQUEST},
        {{"r = a + b + c*lag(r);"}, {"r"}, {"a", "b", "c"}, QOR_MODFIT_SINGULAR},  // a and b not separable
        {{"r = a + b*lag(r, 600);"}, {"r"}, {"a", "b"}, QOR_MODFIT_TOO_FEW_OBSERVATIONS},  // no usable observation
        {{"r = a + b*lag(r);", "restrict a = 1, a = 2;"}, {"r"}, {"a", "b"}, QOR_MODFIT_SINGULAR},
        {{"r = a + exp(b*10000);"}, {"r"}, {"a", "b"}, QOR_MODFIT_NOT_FINITE},         // exp(1000) in every row
        {{"r = a*exp(b*100000*lag(r));"}, {"r"}, {"a", "b"}, QOR_MODFIT_NOT_FINITE},  // finite, squares overflow
    };
    for (const Case& c : cases) {
        Fit f(c.lines, QOR_MODFIT_OLS, c.endogenous, c.parameters, std::vector<double>(c.parameters.size(), 0.1));
        EXPECT_EQ(f.rc, 1) << c.lines.back();
        ASSERT_NE(f.fit, nullptr);
        EXPECT_EQ(f.fit->status, c.status) << c.lines.back();
        EXPECT_EQ(modfprt(f.fit), 1);
    }
}

}  // namespace
