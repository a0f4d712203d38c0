// A model fitted on a data set: the estimates equal those of the reference, OUT= holds the
// residuals per observation and OUTS= the innovation covariance, and data sets that cannot be
// read or written fail the fit without leaving a data set behind.
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/compiler.h"
#include "host/model.h"
#include "runtime/procs/proc_datasets.h"
#include "tests/runtime/dataset_fixture.h"
#include "tests/runtime/model_history.h"

namespace {

class ModelFitDatasets : public DatasetTest {
public:
    // Writes the r and s series of History to member HIST as variables "r" and "S". xvputd binds
    // each variable to the addresses of the locals r and s, so the loop only assigns them before
    // each xyvput. xvpute ends the declaration and xvputt releases the put list before the close.
    void write_history() {
        static const History data;
        int rc = 0;
        qor_dataset* ds = open("HIST", QOR_OPEN_OUTPUT, &rc);
        ASSERT_EQ(rc, 0);
        qor_putlist* put = nullptr;
        ASSERT_EQ(xvputi(ds, 2, &put), 0);
        double r = 0.0, s = 0.0;
        qor_var_desc dr = var("r", QOR_VAR_NUMERIC, 8), ds_ = var("S", QOR_VAR_NUMERIC, 8);
        ASSERT_EQ(xvputd(put, &dr, &r, 8, nullptr), 0);
        ASSERT_EQ(xvputd(put, &ds_, &s, 8, nullptr), 0);
        ASSERT_EQ(xvpute(put), 0);
        for (size_t t = 0; t < data.r.size(); ++t) {
            r = data.r[t];
            s = data.s[t];
            qor_obs_request obs{};
            obs.dataset = ds;
            ASSERT_EQ(xyvput(put, 0), 0);
            ASSERT_EQ(xoadd(&obs), 0);
        }
        xvputt(put);
        ASSERT_EQ(xoclose(ds, 0), 0);
    }
    // The second equation is in general form (eq.s), and the end marker must complete the source.
    // The caller frees the source with modendl.
    qor_model_source* parse() {
        qor_model_source* source = nullptr;
        EXPECT_EQ(modintl(&source), 0);
        modprsl(source, "r = a + b*lag(r);", -1);
        modprsl(source, "eq.s = log(s) - log(lag(s)) - mu;", -1);
        EXPECT_EQ(modprsl(source, CMP_END_MARKER, -1), QOR_MODPARSE_COMPLETE);
        return source;
    }
    // The arrays are static so their pointers stay valid after the request is returned; the starts
    // are those of a, b and mu, in that order.
    qor_model_fit_request sur() {
        static const char* endogenous[] = {"r", "s"};
        static const char* parameters[] = {"a", "b", "mu"};
        static const double starts[] = {0.0, 0.5, 0.0};
        qor_model_fit_request request{};
        request.method = QOR_MODFIT_SUR;
        request.endogenous_count = 2;
        request.endogenous = endogenous;
        request.parameter_count = 3;
        request.parameters = parameters;
        request.starts = starts;
        return request;
    }
    // Every numeric column of a data set, by variable name.
    std::map<std::string, std::vector<double>> read(const char* member) {
        std::map<std::string, std::vector<double>> out;
        qor::runtime::DatasetName name{"DSTEST", member};
        qor::runtime::DatasetReader reader;
        // A member that cannot be opened gives an empty map. Text variables are kept under
        // "name$value" with a 0.0 entry, so a test can check them with count, as with _NAME_$R.
        if (!reader.open(name, "TEST")) return out;
        while (reader.next() == 1)
            for (size_t i = 0; i < reader.variables().size(); ++i)
                if (reader.variables()[i].desc.type == QOR_VAR_NUMERIC)
                    out[reader.variables()[i].name].push_back(reader.number(i));
                else
                    out[reader.variables()[i].name + "$" + reader.text(i)].push_back(0.0);
        return out;
    }
};

// Returns the numbers after the first field of the first line whose first field is key, or an
// empty vector when no line matches or the file cannot be read.
std::vector<double> reference(const std::string& key) {
    std::ifstream in(std::string(QOR_SOURCE_DIR) + "/tests/reference/model_fit_reference.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name;
        fields >> name;
        if (name != key) continue;
        std::vector<double> values;
        double v = 0.0;
        while (fields >> v) values.push_back(v);
        return values;
    }
    return {};
}

TEST_F(ModelFitDatasets, FitOnADataSetWritesResidualsAndCovariance) {
    write_history();
    qor_model_source* source = parse();
    const qor_model_fit_request request = sur();
    qor_model_fit* fit = nullptr;
    // The arguments are the data set, SDATA=, OUT= and OUTS=; the log is printed when the fit
    // fails.
    ASSERT_EQ(modfds(source, &request, "dstest.hist", nullptr, "dstest.fitout", "dstest.fitcov", &fit), 0) << log();
    const std::vector<double> estimates = reference("sur.estimates"), innovation = reference("sur.innovation");
    ASSERT_EQ(estimates.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(fit->estimates[i], estimates[i], 1e-8 * 0.8);
    EXPECT_TRUE(std::filesystem::exists(file("fitout"))) << "the file the failure test looks for";
    auto out = read("FITOUT");
    ASSERT_EQ(out["_OBS_"].size(), 500u);
    EXPECT_TRUE(qor::is_missing(out["RESID_R"][0])) << "the first observation has no lag";
    EXPECT_TRUE(qor::is_missing(out["PRED_S"][7])) << "a general-form equation predicts nothing";
    double sse = 0.0;
    // t starts at 1 because the first residual is missing. The mean square over 499 observations
    // is compared with innovation[3], the S,S entry of the row-major 2x2 covariance, whose entries
    // are ordered R,R, R,S, S,R, S,S.
    for (size_t t = 1; t < 500; ++t) sse += out["RESID_S"][t] * out["RESID_S"][t];
    EXPECT_NEAR(sse / 499.0, innovation[3], 1e-8 * innovation[3]);
    // Prediction plus residual gives back the observed r.
    EXPECT_NEAR(out["PRED_R"][10] + out["RESID_R"][10], History().r[10], 1e-15);
    auto cov = read("FITCOV");
    // There is one covariance row per equation, with numeric columns R and S and the equation's
    // name in the text variable _NAME_.
    ASSERT_EQ(cov["R"].size(), 2u);
    EXPECT_EQ(cov.count("_NAME_$R"), 1u);
    EXPECT_EQ(cov.count("_NAME_$S"), 1u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_NEAR(cov["R"][i], innovation[i * 2], 1e-8 * innovation[3]);
        EXPECT_NEAR(cov["S"][i], innovation[i * 2 + 1], 1e-8 * innovation[3]);
    }
    modffree(fit);

    // SDATA= the innovation covariance just written: SUR weighted by it reproduces the fixed-point
    // property that the second stage uses exactly that covariance (its estimates differ from the
    // one-step SUR, whose weights came from the least-squares residuals)
    ASSERT_EQ(modfds(source, &request, "dstest.hist", "dstest.fitcov", nullptr, nullptr, &fit), 0) << log();
    const std::vector<double> iterated = reference("fiml_rates.estimates");
    EXPECT_LT(std::fabs(fit->estimates[1] - iterated[1]), std::fabs(estimates[1] - iterated[1]))
        << "one more SUR step moves towards the iterated fit";
    modffree(fit);
    // a covariance data set without a row for each equation is refused
    qor_model_fit_request only_r = request;
    // This fit has only the r equation, so its weights cannot be taken from FITCOV and the fit is
    // refused with a message in the log.
    only_r.endogenous_count = 1;
    const char* just_r[] = {"a", "b"};
    only_r.parameter_count = 2;
    only_r.parameters = just_r;
    qor_model_source* rates_only = nullptr;
    ASSERT_EQ(modintl(&rates_only), 0);
    modprsl(rates_only, "r = a + b*lag(r);", -1);
    ASSERT_EQ(modprsl(rates_only, CMP_END_MARKER, -1), QOR_MODPARSE_COMPLETE);
    // fit is reset so the modffree below frees only what this failing call left.
    fit = nullptr;
    EXPECT_EQ(modfds(rates_only, &only_r, "dstest.hist", "dstest.fitcov", nullptr, nullptr, &fit), 1);
    modendl(rates_only);
    EXPECT_NE(log().find("no equation of the fit"), std::string::npos) << log();
    modffree(fit);
    modendl(source);
}

TEST_F(ModelFitDatasets, UnreadableInputsAndFailedFitsLeaveNoOutput) {
    write_history();
    qor_model_source* source = parse();
    qor_model_fit_request request = sur();
    qor_model_fit* fit = nullptr;
    // An input that does not exist fails before a fit is created, so fit stays nullptr.
    EXPECT_EQ(modfds(source, &request, "dstest.nosuch", nullptr, "dstest.fitout", nullptr, &fit), 1);
    EXPECT_EQ(fit, nullptr);
    EXPECT_NE(log().find("does not exist"), std::string::npos) << log();
    EXPECT_EQ(modfds(source, &request, "dstest.hist", nullptr, "dstest.bad-name", nullptr, &fit), 1);
    // a fit that fails writes neither data set
    const char* one[] = {"a"};
    // A single parameter while the equations use a, b and mu: a fit object is still returned, with
    // status QOR_MODFIT_BAD_REQUEST, and neither output data set exists afterwards.
    request.parameter_count = 1;
    request.parameters = one;
    EXPECT_EQ(modfds(source, &request, "dstest.hist", nullptr, "dstest.fitout", "dstest.fitcov", &fit), 1);
    ASSERT_NE(fit, nullptr);
    EXPECT_EQ(fit->status, QOR_MODFIT_BAD_REQUEST);
    modffree(fit);
    EXPECT_FALSE(std::filesystem::exists(file("fitout")));
    EXPECT_FALSE(std::filesystem::exists(file("fitcov")));
    modendl(source);
}

}  // namespace
