// The model engine over model entries in an environment catalog: steps against an independent
// recursion of the equations with a reference Cholesky of the innovations, models solved
// together, blocks and deficient covariances, parameter draws, the run-in over data periods,
// lags, the innovation option and the covariance used, refused entries; then the model generator
// in a small harness: horizons, parts, a failing state, and blocks of replications stepped side
// by side handing over what one at a time does.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/distributions/normal.h"
#include "common/intervals/interval_spec.h"
#include "common/random/random_stream.h"
#include "engine/analyses/model_simulation/model_montecarlo.h"
#include "engine/analyses/simulation/random_streams.h"
#include "engine/model/names/name_records.h"
#include "engine/tables/variable_record.h"
#include "host/catalog.h"
#include "host/dataset.h"
#include "host/missing.h"
#include "runtime/storage/libraries.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/model_entry_lists.h"

namespace {

namespace fs = std::filesystem;

constexpr double kFriday = 23380;   // 5 January 2024

// A short rate with an exogenous input and a spot price whose log moves with the rate; the
// reference below solves it apart.
model_entry_content rate_and_spot() {
    model_entry_content m;
    m.description = "Short rate and spot";
    m.statements = {"r = c + a*lag(r) + g*x;", "eq.s = log(s) - log(lag(s)) - k*r;"};
    m.equations = {"R", "EQ.S"};
    m.endogenous = {"R", "S"};
    m.exogenous = {"X"};
    m.estimates = {{"C", 0.01}, {"A", 0.5}, {"G", 2}, {"K", 0.1}};
    m.covariance = {0.04, 0.006, 0.09};
    return m;
}

// A model of the given statements with one equation per variable of `solved` and no parameters.
model_entry_content plain(std::vector<std::string> statements, std::vector<std::string> solved,
                          std::vector<double> covariance) {
    model_entry_content m;
    m.statements = std::move(statements);
    m.equations = solved;
    m.endogenous = std::move(solved);
    m.covariance = std::move(covariance);
    return m;
}

class ModelEntries : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        dir_ = test_path("models");
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        ASSERT_EQ(qor::runtime::assign_library("MODLIB", dir_, ""), 0);
    }
    void TearDown() override {
        if (engine_ != nullptr) rskamtd(engine_, nullptr);
        qor::runtime::clear_library("MODLIB");
        fs::remove_all(dir_);
        EngineTest::TearDown();
    }

    // The model's entries in the environment catalog MENV of library MODLIB.
    static void put(const char* model, const model_entry_content& content) {
        ASSERT_EQ(model_entry_lists::write("MODLIB", "MENV", model, content), 0);
    }

    // Creates and prepares the engine over the named models, binding the names in values_.
    RSKMODENGINE* make(std::vector<std::string> members, int pivot = 0, int uncertainty = 0,
                       int32_t innovation = RSKMOD_INNOVATIONS_ON) {
        names_.clear();
        for (const std::string& m : members) names_.push_back("MODLIB.MENV." + m + ".MODPARMS");
        pointers_.clear();
        for (const std::string& n : names_) pointers_.push_back(n.c_str());
        parms_ = RSKMODPARMS{};
        parms_.models = pointers_.data();
        parms_.model_count = static_cast<int32_t>(pointers_.size());
        parms_.steps = 20;
        parms_.start_date = kFriday;
        parms_.data_date = data_date_;
        zintstr(interval_name_.c_str(), static_cast<int>(interval_name_.size()), &parms_.interval);
        parms_.con = &con_;
        parms_.pivot = pivot;
        parms_.parameter_uncertainty = uncertainty;
        parms_.innovation = innovation;
        parms_.psd_method = psd_method_;
        parms_.covariance_data = covariance_data_;
        parms_.get_data = data_calls_ != nullptr ? &data : nullptr;
        engine_ = rskamti(&parms_);
        if (engine_ != nullptr && rskamte(&address, engine_) != 0) {
            rskamtd(engine_, nullptr);
            engine_ = nullptr;
        }
        return engine_;
    }

    static double* address(const char* name, void*, RSKCON*) {
        for (auto& [n, v] : *values_)
            if (n == name) return &v;
        return nullptr;
    }
    // The data of a date: X takes the date's value; a call is counted.
    static int data(double date, RSKCON*) {
        ++*data_calls_;
        (*values_)[0].second = date / 1000.0;
        return 0;
    }

    std::string dir_;
    std::vector<std::string> names_;
    std::vector<const char*> pointers_;
    RSKMODPARMS parms_{};
    RSKMODENGINE* engine_ = nullptr;
    double data_date_ = kFriday;
    int32_t psd_method_ = 0;
    std::string interval_name_ = "WEEKDAY";
    const double* covariance_data_ = nullptr;
    static inline std::vector<std::pair<std::string, double>>* values_ = nullptr;
    static inline int* data_calls_ = nullptr;
};

TEST_F(ModelEntries, StepsFollowTheEquationsWithCorrelatedInnovations) {
    put("RATES", rate_and_spot());
    std::vector<std::pair<std::string, double>> values = {{"X", 0.003}, {"R", 0.02}, {"S", 100}};
    values_ = &values;
    ASSERT_NE(make({"RATES"}), nullptr) << log();
    EXPECT_EQ(parms_.equations, 2);
    EXPECT_EQ(parms_.draws_per_step, 2);
    ASSERT_EQ(parms_.lists[0].count, 2);
    ASSERT_EQ(parms_.lists[1].count, 1);
    EXPECT_STREQ(parms_.lists[1].names[0], "X");

    // L of [[0.04, 0.006], [0.006, 0.09]] by hand.
    const double l11 = 0.2, l21 = 0.006 / 0.2, l22 = std::sqrt(0.09 - l21 * l21);
    const double draws[3][2] = {{0.5, -1.2}, {1.5, 0.3}, {-0.7, 2.0}};
    const double dates[3] = {kFriday + 3, kFriday + 4, kFriday + 5};   // Monday to Wednesday
    for (int replication = 0; replication < 2; ++replication) {
        values = {{"X", 0.003}, {"R", 0.02}, {"S", 100}};
        ASSERT_EQ(rskamtr(engine_), 0);
        double r = 0.02, s = 100;
        for (int t = 0; t < 3; ++t) {
            const double u1 = l11 * draws[t][0], u2 = l21 * draws[t][0] + l22 * draws[t][1];
            r = 0.01 + 0.5 * r + 2 * 0.003 + u1;
            s = std::exp(std::log(s) + 0.1 * r + u2);
            EXPECT_EQ(rskamts(engine_, draws[t]), dates[t]);
            EXPECT_NEAR(values[1].second, r, 1e-14);
            EXPECT_NEAR(values[2].second, s, 1e-11 * s);
            EXPECT_EQ(values[0].second, 0.003);
        }
    }
    // The innovations' distribution functions: N(0, 0.2^2) and N(0, 0.3^2).
    EXPECT_NEAR(rskacdf(engine_, "R", 0.2 * 1.959963984540054), 0.975, 1e-12);
    EXPECT_NEAR(rskacdfi(engine_, "s", 0.975), 0.3 * 1.959963984540054, 1e-9);
    EXPECT_TRUE(qor::is_missing(rskacdf(engine_, "X", 0.1)));
    int count = -1;
    EXPECT_EQ(rskainf(engine_, 1, &count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(rskainf(engine_, 2, &count), 1);
}

// Two models whose equations read each other's current values are solved together: x and y of
// x = 1 + 0.5 y + u, y = 2 - 0.25 x + v, from the closed form of the 2 x 2 system.
TEST_F(ModelEntries, ModelsReadingEachOthersCurrentValuesAreSolvedTogether) {
    put("ONE", plain({"x = 1 + 0.5*y;"}, {"X"}, {1}));
    put("TWO", plain({"y = 2 - 0.25*x;"}, {"Y"}, {4}));
    std::vector<std::pair<std::string, double>> values = {{"W", 0}, {"X", 0}, {"Y", 0}};
    values_ = &values;
    ASSERT_NE(make({"ONE", "TWO"}), nullptr) << log();
    ASSERT_EQ(rskamtr(engine_), 0);
    const double draws[2] = {0.3, -0.5};
    const double u = 0.3, v = 2 * -0.5;
    ASSERT_FALSE(qor::is_missing(rskamts(engine_, draws)));
    // x = 1 + 0.5 (2 - 0.25 x + v) + u  =>  x (1 + 0.125) = 2 + 0.5 v + u.
    const double x = (2 + 0.5 * v + u) / 1.125;
    EXPECT_NEAR(values[1].second, x, 1e-12);
    EXPECT_NEAR(values[2].second, 2 - 0.25 * x + v, 1e-12);
}

// Three innovations of rank 2 in two blocks: the second block's two equations share their
// innovation, so there are two draws per step, with and without pivoting.
TEST_F(ModelEntries, BlocksCombineAndADeficientCovarianceTakesFewerDraws) {
    put("ONE", plain({"y1 = lag(y1);"}, {"Y1"}, {4}));
    put("TWO", plain({"y2 = lag(y2);", "y3 = lag(y3);"}, {"Y2", "Y3"}, {1, 1, 1}));
    for (int pivot : {0, 1}) {
        SCOPED_TRACE(pivot);
        std::vector<std::pair<std::string, double>> values = {{"X", 0}, {"Y1", 1}, {"Y2", 2}, {"Y3", 3}};
        values_ = &values;
        ASSERT_NE(make({"ONE", "TWO"}, pivot), nullptr) << log();
        EXPECT_EQ(parms_.draws_per_step, 2);
        ASSERT_EQ(rskamtr(engine_), 0);
        const double draws[2] = {0.5, -1.5};
        ASSERT_FALSE(qor::is_missing(rskamts(engine_, draws)));
        // Pivoting takes Y1 (variance 4) first: the draws land on the same innovations either way.
        EXPECT_NEAR(values[1].second, 1 + 2 * 0.5, 1e-14);
        EXPECT_NEAR(values[2].second, 2 - 1.5, 1e-14);
        EXPECT_NEAR(values[3].second, 3 - 1.5, 1e-14);
        rskamtd(engine_, nullptr);
        engine_ = nullptr;
    }
}

TEST_F(ModelEntries, ParametersAreDrawnOnTheFirstStepOfEachReplication) {
    model_entry_content ar = plain({"y = c + a*lag(y);"}, {"Y"}, {1});
    ar.estimates = {{"C", 1}, {"A", 0.5}};
    ar.parameter_covariance = {0.25, 0, 0.01};
    put("AR", ar);
    std::vector<std::pair<std::string, double>> values = {{"X", 0}, {"Y", 2}};
    values_ = &values;
    ASSERT_NE(make({"AR"}, 0, 1), nullptr) << log();
    int count = 0;
    ASSERT_EQ(rskainf(engine_, 1, &count), 0);
    ASSERT_EQ(count, 2);
    // First step: the innovation, then the two parameter draws; later steps: the innovation.
    for (const double p : {1.0, -2.0}) {
        values[1].second = 2;
        ASSERT_EQ(rskamtr(engine_), 0);
        const double first[3] = {0.1, p, 3 * p};
        const double second[1] = {-0.4};
        const double c = 1 + 0.5 * p, a = 0.5 + 0.1 * 3 * p;
        rskamts(engine_, first);
        EXPECT_NEAR(values[1].second, c + a * 2 + 0.1, 1e-14);
        const double y1 = values[1].second;
        rskamts(engine_, second);
        EXPECT_NEAR(values[1].second, c + a * y1 - 0.4, 1e-14);
    }
    // Without uncertainty the estimates stay: no parameter draws.
    rskamtd(engine_, nullptr);
    engine_ = nullptr;
    ASSERT_NE(make({"AR"}), nullptr) << log();
    ASSERT_EQ(rskainf(engine_, 1, &count), 0);
    EXPECT_EQ(count, 0);
}

// The data begin three weekdays before the start: the first replication runs in over them (the
// data callback is asked for each), the second starts from the same history.
TEST_F(ModelEntries, TheRunInOverDataPeriodsGivesTheLagsOfTheLastObservation) {
    model_entry_content data = plain({"y = lag(x);"}, {"Y"}, {1});
    data.exogenous = {"X"};
    put("DATA", data);
    std::vector<std::pair<std::string, double>> values = {{"X", 0}, {"Y", 0}};
    values_ = &values;
    int calls = 0;
    data_calls_ = &calls;
    data_date_ = kFriday - 4;   // Monday before: Monday to Thursday lie before the start
    ASSERT_NE(make({"DATA"}), nullptr) << log();
    const double draw[1] = {0.25};
    for (int replication = 0; replication < 2; ++replication) {
        ASSERT_EQ(rskamtr(engine_), 0);
        EXPECT_EQ(calls, replication == 0 ? 4 : 5);
        rskamts(engine_, draw);
        EXPECT_NEAR(values[1].second, (kFriday - 1) / 1000.0 + 0.25, 1e-12);
    }
    data_calls_ = nullptr;
}

// A lag two steps back starts from the base value for both earlier observations, and the steps
// of a replication go on from what the earlier steps solved, whatever the factors hold between.
TEST_F(ModelEntries, DeeperLagsStartFromTheBaseAndFollowTheSolvedSteps) {
    put("AR2", plain({"y = 0.5*lag(y) + 0.25*lag(y, 2);"}, {"Y"}, {1}));
    std::vector<std::pair<std::string, double>> values = {{"X", 0}, {"Y", 8}};
    values_ = &values;
    ASSERT_NE(make({"AR2"}), nullptr) << log();
    ASSERT_EQ(rskamtr(engine_), 0);
    const double zero[1] = {0};
    rskamts(engine_, zero);
    EXPECT_DOUBLE_EQ(values[1].second, 0.5 * 8 + 0.25 * 8);
    values[1].second = -1000;   // a state's pricing may move the factor: the lags stay
    EXPECT_EQ(rskastl(engine_), 0);
    rskamts(engine_, zero);
    EXPECT_DOUBLE_EQ(values[1].second, 0.5 * 6 + 0.25 * 8);
}

// Innovations off: the expected path. COVDATA's covariance replaces the estimated one; a
// covariance that is not semidefinite is refused, or repaired when the PSD method asks.
TEST_F(ModelEntries, TheInnovationOptionAndTheCovarianceUsed) {
    put("RATES", rate_and_spot());
    std::vector<std::pair<std::string, double>> values = {{"X", 0.003}, {"R", 0.02}, {"S", 100}};
    values_ = &values;
    ASSERT_NE(make({"RATES"}, 0, 0, RSKMOD_INNOVATIONS_OFF), nullptr) << log();
    ASSERT_EQ(rskamtr(engine_), 0);
    const double draws[2] = {3, 3};
    rskamts(engine_, draws);
    EXPECT_NEAR(values[1].second, 0.01 + 0.5 * 0.02 + 2 * 0.003, 1e-15);
    rskamtd(engine_, nullptr);
    engine_ = nullptr;

    const double replaced[3] = {0.01, 0, 0.16};
    covariance_data_ = replaced;
    values = {{"X", 0.003}, {"R", 0.02}, {"S", 100}};
    ASSERT_NE(make({"RATES"}), nullptr) << log();
    EXPECT_EQ(engine_->covariance[2], 0.16);
    EXPECT_NEAR(rskacdfi(engine_, "R", 0.975), 0.1 * 1.959963984540054, 1e-9);
    rskamtd(engine_, nullptr);
    engine_ = nullptr;

    const double indefinite[3] = {1, 2, 1};   // eigenvalues 3 and -1
    covariance_data_ = indefinite;
    EXPECT_EQ(make({"RATES"}), nullptr);
    EXPECT_NE(log().find("not positive semidefinite"), std::string::npos) << log();
    psd_method_ = 1;
    ASSERT_NE(make({"RATES"}), nullptr) << log();
    // The repaired matrix is semidefinite: its determinant is not below 0.
    const double* c = engine_->covariance;
    EXPECT_GE(c[0] * c[2] - c[1] * c[1], -1e-12);
    covariance_data_ = nullptr;
    psd_method_ = 0;
}

// Writes the fit residuals of model RATES as the fit's OUT= data set: RESID_R and RESID_S per
// observation (missing where the observation was not used).
void write_residuals(const std::vector<std::pair<double, double>>& rows) {
    qor_open_request r;
    std::memset(&r, 0, sizeof r);
    std::memcpy(r.libref, "MODLIB  ", 8);
    const char* member = "RATES_MENV";
    r.member.length = static_cast<int16_t>(std::strlen(member));
    std::memcpy(r.member.text, member, std::strlen(member));
    std::memset(r.member_type, ' ', 8);
    r.mode = QOR_OPEN_OUTPUT;
    qor_dataset* ds = nullptr;
    ASSERT_EQ(xoopen(&ds, &r), 0);
    qor_putlist* put = nullptr;
    ASSERT_EQ(xvputi(ds, 2, &put), 0);
    double values[2] = {0, 0};
    const char* names[2] = {"RESID_R", "RESID_S"};
    for (int i = 0; i < 2; ++i) {
        qor_var_desc d;
        xvnamei(&d);
        d.type = QOR_VAR_NUMERIC;
        d.length = 8;
        d.name_length = static_cast<int16_t>(std::strlen(names[i]));
        std::memcpy(d.name, names[i], std::strlen(names[i]));
        ASSERT_EQ(xvputd(put, &d, &values[i], 8, nullptr), 0);
    }
    ASSERT_EQ(xvpute(put), 0);
    for (const auto& [e, u] : rows) {
        values[0] = e;
        values[1] = u;
        qor_obs_request obs{};
        obs.dataset = ds;
        ASSERT_EQ(xyvput(put, 0), 0);
        ASSERT_EQ(xoadd(&obs), 0);
    }
    xvputt(put);
    ASSERT_EQ(xoclose(ds, 0), 0);
}

// Empirical innovations: one draw per model picks a row of its residuals (the rows with every
// residual present), whose values are the step's shocks as they are.
TEST_F(ModelEntries, EmpiricalInnovationsAreRowsOfTheFitResiduals) {
    put("RATES", rate_and_spot());
    write_residuals({{0.001, -0.02}, {qor::missing(), 0.5}, {-0.003, 0.04}});
    std::vector<std::pair<std::string, double>> values = {{"X", 0.003}, {"R", 0.02}, {"S", 100}};
    values_ = &values;
    ASSERT_NE(make({"RATES"}, 0, 0, RSKMOD_INNOVATIONS_EMPIRICAL), nullptr) << log();
    EXPECT_EQ(parms_.draws_per_step, 1);
    // Two complete rows: a draw below the median takes the first, one above it the second.
    const struct {
        double z, e, u;
    } cases[] = {{-0.5, 0.001, -0.02}, {0.5, -0.003, 0.04}, {8.0, -0.003, 0.04}, {-8.0, 0.001, -0.02}};
    for (const auto& c : cases) {
        values = {{"X", 0.003}, {"R", 0.02}, {"S", 100}};
        ASSERT_EQ(rskamtr(engine_), 0);
        const double draw[1] = {c.z};
        ASSERT_FALSE(qor::is_missing(rskamts(engine_, draw)));
        const double r = 0.01 + 0.5 * 0.02 + 2 * 0.003 + c.e;
        EXPECT_NEAR(values[1].second, r, 1e-15) << c.z;
        EXPECT_NEAR(values[2].second, 100 * std::exp(0.1 * r + c.u), 1e-10) << c.z;
    }
    rskamtd(engine_, nullptr);
    engine_ = nullptr;
    // Without its residual data set the model cannot draw from it.
    std::filesystem::remove(dir_ + "/rates_menv.qor7bdat");
    EXPECT_EQ(make({"RATES"}, 0, 0, RSKMOD_INNOVATIONS_EMPIRICAL), nullptr);
    EXPECT_NE(log().find("MODLIB.RATES_MENV cannot be read"), std::string::npos) << log();
}

// A date-time interval counts in seconds: hourly steps from a Friday's midnight are a 24th of a
// day each, and the run-in counts the hours from the data's first hour.
TEST_F(ModelEntries, DateTimeIntervalsStepInSeconds) {
    put("WALK", plain({"y = lag(y);"}, {"Y"}, {1}));
    std::vector<std::pair<std::string, double>> values = {{"X", 0}, {"Y", 0}};
    values_ = &values;
    interval_name_ = "HOUR";
    ASSERT_NE(make({"WALK"}), nullptr) << log();
    ASSERT_EQ(rskamtr(engine_), 0);
    const double draw[1] = {0};
    for (int hour = 1; hour <= 3; ++hour) EXPECT_NEAR(rskamts(engine_, draw), kFriday + hour / 24.0, 1e-12) << hour;
    rskamtd(engine_, nullptr);
    engine_ = nullptr;
    // Data from 6 hours before the start: an exogenous model runs in over those hours.
    model_entry_content data = plain({"y = lag(x);"}, {"Y"}, {1});
    data.exogenous = {"X"};
    put("DATA", data);
    int calls = 0;
    data_calls_ = &calls;
    data_date_ = kFriday - 6 / 24.0;
    ASSERT_NE(make({"DATA"}), nullptr) << log();
    EXPECT_EQ(engine_->data_intervals, 6);
    ASSERT_EQ(rskamtr(engine_), 0);
    EXPECT_EQ(calls, 6);
    data_calls_ = nullptr;
    data_date_ = kFriday;
    interval_name_ = "WEEKDAY";
}

TEST_F(ModelEntries, BadEntriesAreRefusedWithTheirReason) {
    struct Case {
        const char* what;
        model_entry_content content;
        const char* reason;
    };
    model_entry_content no_equations = plain({"y = lag(y);"}, {}, {});
    model_entry_content short_covariance = plain({"y = lag(y);", "z = lag(z);"}, {"Y", "Z"}, {1, 0});
    model_entry_content bad_covb = plain({"y = c*lag(y);"}, {"Y"}, {1});
    bad_covb.estimates = {{"C", 1}};
    bad_covb.parameter_covariance = {1, 0, 1};
    model_entry_content no_statements = plain({}, {"Y"}, {1});
    const Case cases[] = {
        {"no equations", no_equations, "it has no EQUATIONS"},
        {"short covariance", short_covariance, "COVARIANCE is not one row per equation"},
        {"COVB of another size", bad_covb, "COVB is not one row per parameter"},
        {"no statements", no_statements, "has no statements"},
        {"a statement that does not parse", plain({"y = lag(y) +;"}, {"Y"}, {1}), "does not parse"},
        {"an unknown name", plain({"y = lag(y) + q;"}, {"Y"}, {1}), "reads Q"},
        {"an equation missing", plain({"y = lag(y);"}, {"Z"}, {1}), "Z has no equation"},
    };
    std::vector<std::pair<std::string, double>> values = {{"X", 0}};
    values_ = &values;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put("BAD", c.content);
        EXPECT_EQ(make({"BAD"}), nullptr);
        EXPECT_NE(log().find(c.reason), std::string::npos) << log();
        EXPECT_NE(log().find("598/8000"), std::string::npos);
    }
    put("ONE", plain({"y = lag(y);"}, {"Y"}, {1}));
    EXPECT_EQ(make({"ONE", "ONE"}), nullptr);
    EXPECT_NE(log().find("Y is solved by two models"), std::string::npos) << log();
    EXPECT_EQ(make({"ABSENT"}), nullptr);
    EXPECT_NE(log().find("cannot be opened"), std::string::npos);
    // A MODPARMS without its program.
    qor_list* empty = model_entry_lists::fresh();
    slsnc(empty, "KIND", "L");
    ASSERT_EQ(slofile(empty, "MODLIB.MENV.ONE.MODEL", 'W'), 0);
    sldel(empty, 0);
    EXPECT_EQ(make({"ONE"}), nullptr);
    EXPECT_NE(log().find("has no statements"), std::string::npos) << log();
}

TEST(ModelConfidence, OutsideTheOpenIntervalItIsOne) {
    EXPECT_EQ(rsamod_confidence(0.95), 0.95);
    EXPECT_EQ(rsamod_confidence(1.0), 1.0);
    for (double bad : {0.0, -0.5, 1.5, 1e-200, qor::missing()}) EXPECT_EQ(rsamod_confidence(bad), 1.0) << bad;
}

// ---- The generator in a harness ----

struct State {
    int32_t j, h;
    double value;
    int32_t steps;
    double date;
};

class ModelGenerator : public ModelEntries {
protected:
    // A random walk Y (step variance 0.25) from 10, R replications, the given horizons; or the
    // given equation for Y and step variance.
    // With `model`, that model (Y its first variable) under the given pivoting.
    void make_generator(int32_t replications, std::vector<int32_t> horizons, const char* equation = "y = lag(y);",
                        double variance = 0.25, const model_entry_content* model = nullptr, int pivot = 0) {
        put("WALK", model != nullptr ? *model : plain({equation}, {"Y"}, {variance}));
        horizons_ = std::move(horizons);
        base_ = current_ = 10;
        rskname(&con_, &variable_.name, "Y", 1);
        variable_.kind = RSKVKIND_FACTOR;
        variable_.value = &current_;
        variable_.base_value = &base_;
        factor_.variable = &variable_;
        bound_ = {{"X", 0}, {"Y", 0}, {"W", 1}};
        values_ = &bound_;
        ASSERT_NE(make({"WALK"}, pivot), nullptr) << log();
        // The model reads and writes the factor's own value.
        engine_->endogenous_bound[0] = &current_;

        sim_ = RSKMODSIM{};
        sim_.engine = engine_;
        sim_.steps = horizons_.back();
        sim_.fixed_date = qor::missing();
        work_vector_.assign(static_cast<size_t>(sim_.steps) * static_cast<size_t>(engine_->draws_per_step), 0.0);
        sim_.work = work_vector_.data();
        RSKSIMGEN& g = sim_.gen;
        g.factors = &factor_;
        g.factor_count = 1;
        g.scale = 1.0;
        g.horizon_count = static_cast<int32_t>(horizons_.size());
        g.horizons = horizons_.data();
        g.part = g.parts = 1;

        rskname(&con_, &analysis_.name, "MODELMC", 7);
        work_ = RSKSIMWORK{};
        work_.replications = replications;
        work_.horizon_count = g.horizon_count;
        work_.horizons = horizons_.data();
        work_.part_step = 1;
        work_.part_count = replications;
        work_.generator = &sim_;
        work_.generator_code = RSKRAN_TWISTER;
        work_.seed = 4711;
        run_ = RSKANLPROC{};
        run_.analysis = &analysis_;
        run_.work = &work_;
    }

    static int capture(RSKCON*, RSKANLPROC*, int32_t, int32_t r, int32_t h) {
        states_.push_back(State{r, h, *live_, live_engine_->steps, live_work_->generated_date});
        return r == fail_at_.first && h == fail_at_.second ? 1 : 0;
    }

    int generate() {
        states_.clear();
        live_ = &current_;
        live_engine_ = engine_;
        live_work_ = &work_;
        return rsamodg(&con_, &run_, &capture, 0);
    }

    static std::vector<double> normals(int32_t seed, size_t count) {
        random_stream* s = zrndalo(static_cast<uint32_t>(seed));
        std::vector<double> z(count);
        for (double& x : z) x = zprobit(rnd_uniform(s->state));
        zrndfre(s);
        return z;
    }

    RSKANALYSIS analysis_{};
    RSKANLPROC run_{};
    RSKSIMWORK work_{};
    RSKMODSIM sim_{};
    RSKVARIABLE variable_{};
    RSKSIMFACTOR factor_{};
    double base_ = 0, current_ = 0;
    std::vector<int32_t> horizons_;
    std::vector<double> work_vector_;
    std::vector<std::pair<std::string, double>> bound_;
    static inline std::vector<State> states_;
    static inline double* live_ = nullptr;
    static inline RSKMODENGINE* live_engine_ = nullptr;
    static inline RSKSIMWORK* live_work_ = nullptr;
    static inline std::pair<int32_t, int32_t> fail_at_{-1, -1};
};

TEST_F(ModelGenerator, EachHorizonIsAStateAfterItsStepsInEveryPart) {
    constexpr int32_t kReplications = 4;
    const std::vector<int32_t> horizons = {1, 5, 10, 20};
    const std::vector<double> z = normals(4711, 20 * kReplications);
    struct Part {
        int32_t first, count;
    };
    for (const Part& part : {Part{0, kReplications}, Part{1, 2}, Part{3, 1}}) {
        SCOPED_TRACE(part.first);
        make_generator(kReplications, horizons);
        work_.part_first = part.first;
        work_.part_count = part.count;
        ASSERT_EQ(generate(), 0) << log();
        ASSERT_EQ(states_.size(), static_cast<size_t>(part.count) * 4);
        size_t at = 0;
        for (int32_t j = part.first; j < part.first + part.count; ++j) {
            double y = 10;
            int32_t step = 0;
            for (int32_t h = 0; h < 4; ++h) {
                for (; step < horizons[static_cast<size_t>(h)]; ++step) y += 0.5 * z[static_cast<size_t>(j * 20 + step)];
                const State& s = states_[at++];
                EXPECT_EQ(s.j, j);
                EXPECT_EQ(s.h, h);
                EXPECT_EQ(s.steps, horizons[static_cast<size_t>(h)]);
                EXPECT_NEAR(s.value, y, 1e-12);
            }
        }
        rskamtd(engine_, nullptr);
        engine_ = nullptr;
    }
}

TEST_F(ModelGenerator, AFailedStateEndsOnlyTheHorizonsOfItsReplication) {
    make_generator(2, {1, 2, 3, 4});
    fail_at_ = {0, 1};
    EXPECT_EQ(generate(), 1);
    fail_at_ = {-1, -1};
    ASSERT_EQ(states_.size(), 2u + 4u);
    EXPECT_EQ(states_[1].h, 1);
    EXPECT_EQ(states_[2].j, 1);
    EXPECT_EQ(states_[5].h, 3);
}

// Blocks of replications stepped side by side hand over what one at a time hands over: every
// state (replication, horizon, value, steps, date) in the same order, the same message where a
// step cannot be solved, the same code. Y = 2 + log(LAG(Y)) with a wide innovation cannot be
// solved once a value falls to 0 or below: its replications fail at different steps, mid-block;
// parts start mid-block and the counts are no multiple of the block. A pair of correlated
// equations under pivoting takes two draws per step, Y's shock mixing both.
TEST_F(ModelGenerator, BlocksSteppedSideBySideHandOverWhatOneAtATimeDoes) {
    constexpr int32_t kReplications = 11;
    struct Run {
        std::vector<State> states;
        int rc;
        std::string messages;
    };
    const model_entry_content pair = plain({"y = 2 + log(lag(y));", "w = 0.5*lag(w);"}, {"Y", "W"},
                                           {0.25, 0.2, 0.36});
    const auto run = [&](int32_t first, int32_t count, int32_t width, double variance) {
        // variance 0: the correlated pair
        make_generator(kReplications, {2, 4, 7}, "y = 2 + log(lag(y));", variance, variance == 0 ? &pair : nullptr,
                       variance == 0 ? 1 : 0);
        if (variance == 0) {
            EXPECT_EQ(engine_->draws_per_step, 2);
        }
        work_.part_first = first;
        work_.part_count = count;
        sim_.lane_width = width;
        const size_t logged = log().size();
        Run out;
        out.rc = generate();
        out.states = states_;
        out.messages = log().substr(logged);
        rskamtd(engine_, nullptr);
        engine_ = nullptr;
        return out;
    };
    struct Part {
        int32_t first, count;
    };
    bool failed_mid_block = false;
    for (double variance : {0.25, 4.0, 0.0}) {
        for (const Part& part : {Part{0, kReplications}, Part{4, 7}, Part{5, 5}}) {
            const Run alone = run(part.first, part.count, 1, variance);
            for (int32_t width : {2, 3, 4, 64}) {
                SCOPED_TRACE(testing::Message() << "variance " << variance << " part " << part.first << "+" << part.count
                                                << " width " << width);
                const Run lanes = run(part.first, part.count, width, variance);
                EXPECT_EQ(lanes.rc, alone.rc);
                EXPECT_EQ(lanes.messages, alone.messages);
                ASSERT_EQ(lanes.states.size(), alone.states.size());
                for (size_t i = 0; i < alone.states.size(); ++i) {
                    const State &a = alone.states[i], &b = lanes.states[i];
                    EXPECT_EQ(b.j, a.j) << i;
                    EXPECT_EQ(b.h, a.h) << i;
                    EXPECT_EQ(b.steps, a.steps) << i;
                    EXPECT_EQ(b.date, a.date) << i;
                    EXPECT_EQ(std::memcmp(&b.value, &a.value, sizeof(double)), 0) << i << ": " << a.value << " " << b.value;
                }
                // The replication that cannot be stepped lies inside a block, after states of its own.
                const size_t at = alone.messages.find("598/2638");
                if (at != std::string::npos && !alone.states.empty()) {
                    const int32_t last = alone.states.back().j;
                    if ((last - part.first) % width != 0) failed_mid_block = true;
                }
            }
            if (variance != 4.0) {
                // The walk's replications all run through: its values follow the recursion.
                EXPECT_EQ(alone.rc, 0);
                EXPECT_EQ(alone.states.size(), static_cast<size_t>(part.count) * 3);
            } else {
                EXPECT_NE(alone.messages.find("598/2638"), std::string::npos) << alone.messages;
                EXPECT_EQ(alone.rc, 1);
            }
        }
    }
    EXPECT_TRUE(failed_mid_block);
}

TEST_F(ModelGenerator, AnEmptyModelListIsRefusedBeforeAnythingIsAllocated) {
    RSKANALYSIS analysis{};
    rskname(&con_, &analysis.name, "EMPTY", 5);
    analysis.simulation.start_date = kFriday;
    RSKANLPROC run{};
    run.analysis = &analysis;
    RSKMODSIM sim{};
    sim.steps = 1;
    const size_t before = qor_pool_live_blocks(con_.general_pool);
    EXPECT_EQ(rsamod0(&con_, &run, &sim), 1);
    EXPECT_NE(log().find("598/2631"), std::string::npos) << log();
    EXPECT_EQ(qor_pool_live_blocks(con_.general_pool), before);
    EXPECT_EQ(sim.engine, nullptr);
}

}  // namespace

namespace {

// Every allocation of the engine's creation and preparation failing in turn: a null engine or a
// working one, and no pool left behind.
TEST_F(ModelEntries, OutOfMemoryAtAnyPointLeavesNoEngineBehind) {
    put("RATES", rate_and_spot());
    std::vector<std::pair<std::string, double>> values = {{"X", 0.003}, {"R", 0.02}, {"S", 100}};
    values_ = &values;
    const size_t pools = qor_pools_live();
    bool completed = false;
    int refused = 0;
    for (long n = 1; n < 200 && !completed; ++n) {
        SCOPED_TRACE(n);
        qor_pool_fail_nth(n);
        RSKMODENGINE* engine = make({"RATES"});
        completed = qor_pool_fail_nth(0) > 0;
        if (engine == nullptr) ++refused;
        if (engine != nullptr) {
            const double draws[2] = {0.5, -1.2};
            ASSERT_EQ(rskamtr(engine), 0);
            EXPECT_FALSE(qor::is_missing(rskamts(engine, draws)));
            rskamtd(engine, nullptr);
            engine_ = nullptr;
        }
        EXPECT_EQ(qor_pools_live(), pools);
    }
    EXPECT_TRUE(completed);
    EXPECT_GT(refused, 5);
}

}  // namespace
