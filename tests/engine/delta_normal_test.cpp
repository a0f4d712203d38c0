// Delta-normal value at risk against z * sqrt(d' C d) worked by hand (covariance and correlation,
// categories, horizon, degenerate forms, a matrix repaired), and position equivalents of a
// zero-coupon bond priced through the pricing stand-in against its closed-form derivative.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "common/intervals/interval_spec.h"
#include "engine/analyses/shared/analysis_definitions.h"
#include "engine/analyses/delta_normal/delta_normal.h"
#include "engine/analyses/sensitivity/position_equivalents.h"
#include "engine/analyses/sensitivity/sensitivity.h"
#include "engine/analyses/sensitivity/sensitivity_shifts.h"
#include "engine/model/categories/categories.h"
#include "engine/model/names/name_records.h"
#include "host/pool.h"
#include "tests/engine/pricing_fixture.h"

namespace {

// Every expected value at risk below is this factor times the square root of the form and the
// horizon scale, e.g. 1.6448536 * sqrt(565) = 39.0977 for the unconditional case.
constexpr double kZ95 = 1.6448536269514722;   // -probit(0.05)

// The two-factor book of the checks: 100 x1 - 50 x2, C = [[0.04, 0.006], [0.006, 0.09]].
struct TwoFactors {
    // For n = 2 the packed triangle takes 2 * 3 / 2 = 3 entries, read as c11, c12, c22; with
    // deltas (100, -50) the form is 0.04 * 10000 + 2 * 0.006 * 100 * (-50) + 0.09 * 2500 = 400 -
    // 60 + 225 = 565.
    std::vector<double> matrix{0.04, 0.006, 0.09, 0, 0, 0};   // packed, then the test copy
    std::vector<double> volatilities{1, 1, 0, 0};
    double deltas[2] = {100, -50};
    // Value-initialised, so the fields the constructor leaves alone, the volatilities pointer
    // among them, start at zero or null.
    RSKDVRWORK work{};
    TwoFactors() {
        work.n = 2;
        work.open_type = RSKMDS_COVARIANCE;
        work.matrix = matrix.data();
        // results counts the unconditional value plus each kept category, as the run test's 3 for
        // two kept categories shows; here there is only the unconditional value.
        work.results = 1;
    }
};

TEST(DeltaNormal, QuadraticFormsAgainstHandComputedValues) {
    TwoFactors book;
    const uint8_t only_x1[] = {1, 0}, all_but_x1[] = {0, 1}, none[] = {0, 0};
    struct Case {
        const char* what;
        const uint8_t* mask;
        double var;
    };
    // A mask byte of 1 keeps that factor in the form and 0 drops it: {1, 0} leaves 0.04 * 100^2 =
    // 400, so 20 * kZ95 = 32.897; {0, 1} leaves 0.09 * 50^2 = 225, so 15 * kZ95 = 24.673; {0, 0}
    // leaves an empty form and 0.
    const Case cases[] = {
        {"unconditional: sqrt(565)", nullptr, 39.0977243783306},
        {"conditional on x1: sqrt(400)", only_x1, 32.8970725390294},
        {"marginal of x1: sqrt(225)", all_but_x1, 24.6728044042721},
        {"a marginal category holding every factor", none, 0},
    };
    // The tolerance is relative to the value plus an absolute 1e-12, so the zero case is still
    // checked tightly.
    for (const Case& c : cases)
        EXPECT_NEAR(rsadvr_value_at_risk(&book.work, book.deltas, c.mask, kZ95, 1), c.var, 1e-12 * (1 + c.var)) << c.what;

    // The same from a correlation: vols 0.2 and 0.3, rho 0.1, the deltas weighted by the vols.
    book.matrix = {1, 0.1, 1, 0, 0, 0};
    // These volatilities and the correlation rebuild the same C: 0.2^2 = 0.04, 0.3^2 = 0.09 and
    // 0.1 * 0.2 * 0.3 = 0.006, so the result is the covariance case's value again.
    book.volatilities = {0.2, 0.3, 0, 0};
    // Assigning new contents to the vectors may move their storage, so the raw pointers in the
    // work area are set again before use.
    book.work.matrix = book.matrix.data();
    book.work.volatilities = book.volatilities.data();
    book.work.open_type = RSKMDS_CORRELATION;
    EXPECT_NEAR(rsadvr_value_at_risk(&book.work, book.deltas, nullptr, kZ95, 1), 39.0977243783306, 1e-12 * 40);
    // One missing volatility makes the whole value at risk missing; it is not treated as a zero.
    book.volatilities[1] = qor::missing();
    EXPECT_TRUE(qor::is_missing(rsadvr_value_at_risk(&book.work, book.deltas, nullptr, kZ95, 1)));
}

TEST(DeltaNormal, DegenerateFormsAlphaAndHorizon) {
    // One factor, so the packed triangle is the single variance in matrix[0].
    std::vector<double> matrix{-1e-17, 0};
    RSKDVRWORK one{};
    one.n = 1;
    one.matrix = matrix.data();
    const double delta = 1;
    EXPECT_EQ(rsadvr_value_at_risk(&one, &delta, nullptr, kZ95, 1), 0.0) << "s^2 just below 0 is 0";
    // A variance clearly below zero is not clamped the way -1e-17 is; it yields a missing value,
    // as does a missing entry.
    matrix[0] = -1;
    EXPECT_TRUE(qor::is_missing(rsadvr_value_at_risk(&one, &delta, nullptr, kZ95, 1)));
    matrix[0] = qor::missing();
    EXPECT_TRUE(qor::is_missing(rsadvr_value_at_risk(&one, &delta, nullptr, kZ95, 1)));

    // The quantile comes back positive, so it multiplies the square root directly; an alpha at or
    // below zero is replaced by 0.05, as the next two checks show.
    EXPECT_DOUBLE_EQ(rsadvr_quantile(0.05), kZ95);
    EXPECT_DOUBLE_EQ(rsadvr_quantile(0), kZ95) << "ALPHA 0 acts as 0.05";
    EXPECT_DOUBLE_EQ(rsadvr_quantile(-1), kZ95);

    // 1960-01-04 (day 3) is a Monday: 14 days on are 10 weekdays, k = sqrt(10).
    interval_spec weekday{};
    // A zero return means the interval name was recognised; the spec then steps dates by weekdays
    // in the calls below.
    ASSERT_EQ(zintstr("WEEKDAY", -1, &weekday), 0);
    RSKANALYSIS analysis{};
    analysis.evaluation_date = 17;
    analysis.more_dates = qor::missing();
    TwoFactors book;
    const double k = rsadvr_horizon_scale(&analysis, &weekday, 3);
    // Day 3 to day 17 spans 10 weekdays, so k = sqrt(10) = 3.1623 and 39.0977 * 3.1623 = 123.638.
    EXPECT_NEAR(rsadvr_value_at_risk(&book.work, book.deltas, nullptr, kZ95, k), 123.637860365016, 1e-12 * 124);
    analysis.evaluation_date = qor::missing();
    // Without an evaluation date there is no horizon and the scale is 1, leaving the one-period
    // value.
    EXPECT_EQ(rsadvr_horizon_scale(&analysis, &weekday, 3), 1);
    analysis.evaluation_date = -1;
    analysis.more_dates = -4;
    // A more_dates of -4 with evaluation_date -1 sets a horizon of 4 weekdays, day 3 to day 7 as
    // the date checks below confirm, so k = sqrt(4) = 2.
    EXPECT_EQ(rsadvr_horizon_scale(&analysis, &weekday, 3), 2);

    // The rows' date of that horizon: 4 weekdays after Monday 1960-01-04 is Friday 1960-01-08
    // (day 7); without MOREDATE the base date; without EVALDATE one weekday on (day 4); an
    // EVALDATE that is a date is taken as it is; on Friday one weekday on is Monday (day 10).
    EXPECT_EQ(rsadvr_horizon_date(&analysis, &weekday, 3), 7);
    analysis.more_dates = qor::missing();
    EXPECT_EQ(rsadvr_horizon_date(&analysis, &weekday, 3), 3);
    analysis.evaluation_date = qor::missing();
    EXPECT_EQ(rsadvr_horizon_date(&analysis, &weekday, 3), 4);
    EXPECT_EQ(rsadvr_horizon_date(&analysis, &weekday, 7), 10);
    analysis.evaluation_date = 17;
    EXPECT_EQ(rsadvr_horizon_date(&analysis, &weekday, 3), 17);
    EXPECT_EQ(rsadvr_horizon_date(&analysis, &weekday, qor::missing()), 17) << "a date given needs no base";
    analysis.evaluation_date = qor::missing();
    // With neither an evaluation date nor a base date there is nothing to step from, so the date
    // is missing.
    EXPECT_TRUE(qor::is_missing(rsadvr_horizon_date(&analysis, &weekday, qor::missing())));
}

// The tests call the delta-normal steps in this order: work area, factors, matrix and categories,
// then rsadvr1 makes states, rsadvr2 turns prices into a cell, rsadvr3 adds cells into a parent,
// rsadvr4 computes values at risk and rsadvr5 writes rows.
class DeltaNormalRun : public PricingHarness {
protected:
    RSKANALYSIS analysis_{};
    RSKANLPROC proc_{};

    void SetUp() override {
        PricingHarness::SetUp();
        analysis_.kind = RSKANL_DELTANORMAL;
        // A missing evaluation date gives a horizon scale of 1, as the degenerate test shows, so
        // the run's values match the one-period hand values.
        analysis_.evaluation_date = qor::missing();
        analysis_.more_dates = qor::missing();
        proc_.analysis = &analysis_;
    }
    // Meaningful only after rsadvr_work has set proc_.work; proc_ is value-initialised, so before
    // that this is null.
    RSKDVRWORK* work() { return static_cast<RSKDVRWORK*>(proc_.work); }
    // State s of the analysis is read from state slot s + 2; the position-equivalent test writes
    // slots 2 and 3 the same way for its two states.
    void set_price(int state, double value) { get_state_value(run(), state + 2)[0] = value; }
    // A category of the given factors, named in list 0 or 1 of the analysis.
    void category(const char* name, std::initializer_list<const char*> members, bool conditional) {
        // The name record takes a non-const text pointer, hence the cast.
        RSKNAMEREC key{0, static_cast<uint16_t>(std::strlen(name)), const_cast<char*>(name)};
        RSKCATEGORY* c = nullptr;
        ASSERT_EQ(rskcatd(con, &key, &c), 0);
        for (const char* m : members) ASSERT_EQ(rskcata(con, c, variable(m)), 0);
        // Each name joins either the conditional or the marginal list of the analysis, and that
        // list's count is raised with it so list and count agree.
        if (conditional) {
            ASSERT_EQ(rsklsta(con, &analysis_.conditional_head, &analysis_.conditional_tail, name, static_cast<int>(std::strlen(name))), 0);
            ++analysis_.conditional_count;
        } else {
            ASSERT_EQ(rsklsta(con, &analysis_.marginal_head, &analysis_.marginal_tail, name, static_cast<int>(std::strlen(name))), 0);
            ++analysis_.marginal_count;
        }
    }
};

// The rows rsadvr5 writes, as a row writer collects them.
struct CollectedRows {
    // Global because collect is handed over as a plain function pointer; each test resets it
    // before rsadvr5 runs.
    std::vector<std::string> modes, categories;
    std::vector<double> vars, spot_column;
    // Points at the spot variable's value so each collected row records what that column held
    // while the row was written.
    const double* spot = nullptr;
} g_rows;

int collect(RSKCON* con, RSKRESDS*) {
    RSKRUNRESULTS* r = rskres_run(con);
    // The mode and category fields are fixed width with no terminator, so they are copied at their
    // full 32 and 8 bytes, trailing blanks included, which is why categories compare as "RATES
    // ".
    g_rows.modes.emplace_back(r->row.simulation_mode, 32);
    g_rows.categories.emplace_back(r->row.simulation_category, 8);
    g_rows.vars.push_back(r->row.var);
    g_rows.spot_column.push_back(*g_rows.spot);
    return 0;
}

TEST_F(DeltaNormalRun, CellsFromPricesToRowsWithCategories) {
    prepare(0, 4, {"_value_ = spot;"});
    run_.set_base({2, 4, 0.2, 1});
    ASSERT_EQ(rsa_append_run_factor(con, &proc_, variable("spot"), 0), 0);
    ASSERT_EQ(rsa_append_run_factor(con, &proc_, variable("rate"), 1), 0);
    ASSERT_NE(rsadvr_work(con, &proc_), nullptr);
    ASSERT_EQ(rsadvr_factors(con, &proc_, work()), 0);
    std::vector<double> matrix{0.04, 0.006, 0.09, 0, 0, 0};
    work()->matrix = matrix.data();
    work()->open_type = RSKMDS_COVARIANCE;
    variable("spot")->matrix_index = 0;
    variable("rate")->matrix_index = 1;
    // RATES is conditional on spot and SPOTS is marginal of spot, matching the hand cases with
    // masks {1, 0} and {0, 1}.
    category("RATES", {"spot"}, true);
    category("NOSUCH", {}, true);      // empty: left out after 598/2800
    category("SPOTS", {"spot"}, false);
    ASSERT_EQ(rsadvr_categories(con, &proc_, work()), 0);
    // The unconditional value plus RATES and SPOTS; NOSUCH, having no members, is not counted.
    EXPECT_EQ(work()->results, 3);
    EXPECT_NE(log().find("598/2800"), std::string::npos);

    ASSERT_EQ(rsadvr1(con, &proc_), 0) << log();
    ASSERT_EQ(run()->state_buffer.appended, 4);
    // spot h = 2e-4, rate h = 4e-4; the rate is a ratio factor: its delta is taken per relative
    // change, so a value slope of -12.5 contributes -12.5 * 4 = -50.
    variable("spot")->measurement_level = 2;
    variable("rate")->measurement_level = 1;
    // Central differences give the deltas: (1.02 - 0.98) / (2 * 2e-4) = 100 for spot and (0.995 -
    // 1.005) / (2 * 4e-4) = -12.5 for rate, which the ratio scaling turns into -50.
    const double prices[] = {1 + 100 * 2e-4, 1 - 100 * 2e-4, 1 - 12.5 * 4e-4, 1 + 12.5 * 4e-4};
    for (int s = 0; s < 4; ++s) set_price(s, prices[s]);
    // The cell holds the two deltas first and then one slot per result, three here.
    std::vector<double> cell(2 + 3, 0.0);
    ASSERT_EQ(rsadvr2(con, &proc_, cell.data(), 0, 3), 0);
    EXPECT_NEAR(cell[0], 100, 1e-9);
    EXPECT_NEAR(cell[1], -50, 1e-9);

    std::vector<double> parent(5, 0.0);
    ASSERT_EQ(rsadvr3(con, &proc_, parent.data(), cell.data(), 0, 1), 0);
    ASSERT_EQ(rsadvr4(con, &proc_, parent.data()), 0);
    // With deltas (100, -50), the same C and a scale of 1, the three results equal the hand
    // values: unconditional, RATES, then SPOTS.
    EXPECT_NEAR(parent[2], 39.0977243783306, 1e-9);
    EXPECT_NEAR(parent[3], 32.8970725390294, 1e-9);
    EXPECT_NEAR(parent[4], 24.6728044042721, 1e-9);

    g_rows = CollectedRows{};
    g_rows.spot = static_cast<const double*>(variable("spot")->value);
    rskres_run(con)->row.mtm = 1000;
    const double spot_before = *static_cast<double*>(variable("spot")->value);
    // While writing each row rsadvr5 puts the deltas into the factor variables, so collect sees
    // spot at 100 in the unconditional row and missing in the marginal one; the old values are
    // restored afterwards.
    ASSERT_EQ(rsadvr5(con, &proc_, parent.data(), &collect, nullptr), 0);
    const std::vector<std::string> modes{"Unconditional", "Conditional", "Marginal"};
    ASSERT_EQ(g_rows.modes.size(), 3u);
    for (size_t t = 0; t < 3; ++t) {
        EXPECT_EQ(g_rows.modes[t].substr(0, modes[t].size()), modes[t]);
        EXPECT_NEAR(g_rows.vars[t], parent[2 + t], 1e-12);
    }
    EXPECT_EQ(g_rows.categories[1], "RATES   ");
    EXPECT_EQ(g_rows.categories[2], "SPOTS   ");
    EXPECT_NEAR(g_rows.spot_column[0], 100, 1e-9);
    EXPECT_TRUE(qor::is_missing(g_rows.spot_column[2])) << "the marginal row leaves out the category's factor";
    EXPECT_EQ(*static_cast<double*>(variable("spot")->value), spot_before) << "the columns are put back";

    // A ratio factor at (or below) 1.1e-16 contributes nothing.
    work()->base_values[1] = 1e-17;
    std::vector<double> tiny(5, 0.0);
    ASSERT_EQ(rsadvr2(con, &proc_, tiny.data(), 0, 3), 0);
    EXPECT_EQ(tiny[1], 0.0);
    // A missing delta gives a missing value at risk for the cell, no failure.
    tiny[0] = qor::missing();
    // A missing first delta makes the unconditional value in tiny[2] missing while the call itself
    // still returns 0.
    ASSERT_EQ(rsadvr4(con, &proc_, tiny.data()), 0);
    EXPECT_TRUE(qor::is_missing(tiny[2]));
}

// The category tables cannot be had: 598/2797 with their label once, the build fails (1), and
// the same build succeeds once memory is back.
TEST_F(DeltaNormalRun, CategoryTablesWithoutMemoryFailTheBuild) {
    prepare(0, 4, {"_value_ = spot;"});
    ASSERT_EQ(rsa_append_run_factor(con, &proc_, variable("spot"), 0), 0);
    ASSERT_NE(rsadvr_work(con, &proc_), nullptr);
    ASSERT_EQ(rsadvr_factors(con, &proc_, work()), 0);
    variable("spot")->matrix_index = 0;
    category("SPOTS", {"spot"}, true);
    // Cleared so that this failure's 598/2797 message can be logged here.
    con->no_memory_reported = 0;
    const size_t at = log().size();
    // The first pool allocation from here on fails; passing 0 afterwards turns the failures off.
    qor_pool_fail_nth(1);
    EXPECT_EQ(rsadvr_categories(con, &proc_, work()), 1);
    qor_pool_fail_nth(0);
    EXPECT_NE(log().find("598/2797", at), std::string::npos) << log().substr(at);
    EXPECT_NE(log().find("simulation work vector", at), std::string::npos) << log().substr(at);
    // The same work area builds once memory is back: the unconditional value plus SPOTS gives 2
    // results.
    ASSERT_EQ(rsadvr_categories(con, &proc_, work()), 0);
    EXPECT_EQ(work()->results, 2);
}

// The matrix block, and the volatility block of a correlation, cannot be had: 598/2797 with the
// block's label, the build fails (1); with memory back both blocks are there, the volatilities
// starting at 1 with no mean.
TEST_F(DeltaNormalRun, MatrixAndVolatilityBlocksWithoutMemoryFailTheBuild) {
    prepare(0, 1, {"_value_ = spot;"});
    struct Case {
        int open_type;
        long fail_at;
        const char* label;
    };
    // fail_at 1 refuses the matrix block; for a correlation fail_at 2 lets the matrix through and
    // refuses the volatility block, so the matrix is taken before the volatilities.
    const Case cases[] = {{RSKMDS_COVARIANCE, 1, "delta-normal covariance matrix"},
                          {RSKMDS_CORRELATION, 1, "delta-normal covariance matrix"},
                          {RSKMDS_CORRELATION, 2, "volatility vector"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RSKDVRWORK w{};
        w.n = 2;
        w.open_type = c.open_type;
        con->no_memory_reported = 0;
        const size_t at = log().size();
        qor_pool_fail_nth(c.fail_at);
        EXPECT_EQ(rsadvr_matrix_blocks(con, &w), 1);
        qor_pool_fail_nth(0);
        EXPECT_NE(log().find("598/2797", at), std::string::npos) << log().substr(at);
        EXPECT_NE(log().find(c.label, at), std::string::npos) << log().substr(at);
        RSKDVRWORK again{};
        again.n = 2;
        again.open_type = c.open_type;
        ASSERT_EQ(rsadvr_matrix_blocks(con, &again), 0);
        ASSERT_NE(again.matrix, nullptr);
        if (c.open_type != RSKMDS_CORRELATION) continue;
        ASSERT_NE(again.volatilities, nullptr);
        EXPECT_EQ(again.volatilities[0], 1.0);
        EXPECT_EQ(again.volatilities[3], 0.0);
    }
}

TEST_F(DeltaNormalRun, MatrixThatIsNotSemidefiniteIsRepaired) {
    prepare(0, 1, {"_value_ = spot;"});
    // C = [[1, 2], [2, 1]] has eigenvalues 3 and -1, so it is not semidefinite.
    std::vector<double> matrix{1, 2, 1, 0, 0, 0};
    RSKDVRWORK w{};
    w.n = 2;
    w.matrix = matrix.data();
    ASSERT_EQ(rsadvr_test_matrix(con, &w), 0);
    EXPECT_NE(log().find("598/2649"), std::string::npos);
    // (1, -1) had a form of -2; the repaired matrix gives none below 0.
    const double d[] = {1, -1};
    // The form is recomputed from the same vector rsadvr_test_matrix was given, so the repair is
    // checked in place.
    const double form = matrix[0] * d[0] * d[0] + 2 * matrix[1] * d[0] * d[1] + matrix[2] * d[1] * d[1];
    EXPECT_GE(form, -1e-12);
    const size_t at = log().size();
    std::vector<double> good{0.04, 0.006, 0.09, 0, 0, 0};
    w.matrix = good.data();
    ASSERT_EQ(rsadvr_test_matrix(con, &w), 0);
    EXPECT_EQ(log().find("598/2649", at), std::string::npos);
    // A semidefinite matrix is left as it was, with no 598/2649 message.
    EXPECT_EQ(good[1], 0.006);
}

// Each call builds a fresh position-equivalent analysis, prices the bond in its shifted states and
// returns the cell; restart_run lets one test call it several times.
class PositionEquivalents : public PricingHarness {
protected:
    // A zero-coupon bond 100 / (1 + r)^10 on the rate, priced in the two shifted states.
    std::vector<double> equivalent_of(double benchmark_time, double rate) {
        RSKANALYSIS analysis{};
        analysis.kind = RSKANL_POSEQ;
        analysis.bench_time = benchmark_time;
        RSKANLPROC proc{};
        proc.analysis = &analysis;
        prepare(0, 2, {"_value_ = 100 * exp(-10 * log(1 + rate));"});
        run_.set_base({100, rate, 0.2, 1});
        EXPECT_EQ(rsa_append_run_factor(con, &proc, variable("rate"), 0), 0);
        EXPECT_EQ(rsapeq_prepare(con, &proc), 0);
        // Two doubles per cell: the derivative, then the position equivalent, as cell[0] and
        // cell[1] are checked below.
        EXPECT_EQ(proc.cell_size, 16);
        EXPECT_EQ(rsapeq1(con, &proc), 0) << log();
        appended_ = run()->state_buffer.appended;
        std::vector<double> cell(2, 0.0);
        // Pricing and rsapeq2 run only when both shifted states exist; a rate with no base value
        // appends none, and rsapeq4 still runs on the zeroed cell.
        if (appended_ == 2) {
            run_.assign_blocks();
            run_.need({"rate"});
            run_.result(RSKANL_POSEQ, 0, 2);
            EXPECT_EQ(run_.price(100, 1), 0) << log();
            EXPECT_EQ(rsapeq2(con, &proc, cell.data(), 0, 1), 0);
        }
        EXPECT_EQ(rsapeq4(con, &proc, cell.data()), 0);
        restart_run();
        return cell;
    }
    int appended_ = 0;
};

TEST_F(PositionEquivalents, ZeroCouponAgainstItsDerivative) {
    struct Case {
        double benchmark_time, equivalent;
    };
    // dV/dr = -1000 / 1.05^11; D = 1 for T = 1 and -1 / 1.05 for T = 2.
    for (const Case& c : {Case{1, -584.6792890864}, Case{2, 613.9132535408}}) {
        const std::vector<double> cell = equivalent_of(c.benchmark_time, 0.05);
        EXPECT_NEAR(cell[0], -584.6792890864, 1e-6 * 585);
        EXPECT_NEAR(cell[1], c.equivalent, 1e-6 * std::fabs(c.equivalent)) << c.benchmark_time;
    }
    const std::vector<double> none = equivalent_of(1, qor::missing());
    EXPECT_EQ(appended_, 0) << "a benchmark without base value makes no state";
}

TEST_F(PositionEquivalents, MissingShiftedValuesStayInTheirCell) {
    RSKANALYSIS analysis{};
    analysis.bench_time = 1;
    RSKANLPROC proc{};
    proc.analysis = &analysis;
    prepare(0, 2, {"_value_ = rate;"});
    run_.set_base({100, 0.05, 0.2, 1});
    ASSERT_EQ(rsa_append_run_factor(con, &proc, variable("rate"), 0), 0);
    ASSERT_EQ(rsapeq_prepare(con, &proc), 0);
    ASSERT_EQ(rsapeq1(con, &proc), 0);
    std::vector<double> missing_cell(2, 0.0), priced_cell(2, 0.0), total(2, 0.0);
    get_state_value(run(), 2)[0] = qor::missing();
    get_state_value(run(), 3)[0] = 1;
    ASSERT_EQ(rsapeq2(con, &proc, missing_cell.data(), 0, 1), 0);
    // Slot 2 at 1 + 1e-5 against slot 3 at 1 gives 1e-5 / (2 * 5e-6) = 1, the expected equivalent;
    // the earlier missing slot 2 left the first cell missing instead.
    get_state_value(run(), 2)[0] = 1 + 2 * 5e-6;
    ASSERT_EQ(rsapeq2(con, &proc, priced_cell.data(), 0, 1), 0);
    // Both cells are added into one total, so the parent sees the missing child while the priced
    // cell still gets its own value.
    for (auto* c : {&missing_cell, &priced_cell}) {
        ASSERT_EQ(rsapeq3(con, &proc, total.data(), c->data(), 0, 1), 0);
        ASSERT_EQ(rsapeq4(con, &proc, c->data()), 0);
    }
    EXPECT_TRUE(qor::is_missing(missing_cell[1]));
    EXPECT_NEAR(priced_cell[1], 1, 1e-9);
    EXPECT_TRUE(qor::is_missing(total[0])) << "the missing child makes the parent missing";
}

TEST_F(PositionEquivalents, FractionalBenchmarkTimeIsRefusedWhenDefined) {
    RSKANALYSIS* analysis = nullptr;
    RSKANALYSIS record{};
    rskname(con, &record.name, "PQ", 2);
    analysis = &record;
    RSKNAMEREC bench{0, 4, const_cast<char*>("rate")};
    // The fractional time 2.5 is refused with 1 and the message, and no entry is added to the
    // analysis.
    EXPECT_EQ(rsapeqa(con, analysis, &bench, 2.5), 1);
    EXPECT_NE(log().find("must be a whole number"), std::string::npos);
    EXPECT_EQ(analysis->entry_count, 0);
}

// Out of memory in a build: 598/2797 once with the block's label, that analysis fails (1), no
// crash; the same build succeeds once memory is back.
TEST_F(PositionEquivalents, BuildsFailCleanlyWithoutMemory) {
    prepare(0, 3, {"_value_ = spot;"});
    RSKANALYSIS analysis{};
    analysis.kind = RSKANL_SENSITIVITY;
    analysis.sensitivity.cross_gamma = 1;
    struct Case {
        const char* label;
        int (*build)(RSKCON*, RSKANLPROC*, RSKANALYSIS*);
    };
    // The lambdas adapt builds with other signatures to one; the work-area build returns a
    // pointer, so null is mapped to the failure code 1.
    const Case cases[] = {
        {"sensitivity work vector", &rsadel_prepare},
        {"position equivalent scale factors", [](RSKCON* c, RSKANLPROC* p, RSKANALYSIS*) { return rsapeq_prepare(c, p); }},
        {"delta-normal work area", [](RSKCON* c, RSKANLPROC* p, RSKANALYSIS*) { return rsadvr_work(c, p) != nullptr ? 0 : 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RSKANLPROC proc{};
        proc.analysis = &analysis;
        ASSERT_EQ(rsa_append_run_factor(con, &proc, variable("spot"), 0), 0);
        con->no_memory_reported = 0;
        const size_t at = log().size();
        qor_pool_fail_nth(1);
        EXPECT_EQ(c.build(con, &proc, &analysis), 1);
        qor_pool_fail_nth(0);
        EXPECT_NE(log().find("598/2797", at), std::string::npos);
        EXPECT_NE(log().find(c.label, at), std::string::npos) << log().substr(at);
        EXPECT_EQ(c.build(con, &proc, &analysis), 0);
    }
}

}  // namespace
