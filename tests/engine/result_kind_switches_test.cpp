// The column switches each result kind sets, checked against the column groups the results
// documentation gives per kind: computed variables, risk factors, and DATETIME beside _date_.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "engine/model/options/engine_options.h"
#include "engine/output/result_kinds.h"
#include "engine/tables/run_block.h"

namespace {

// Every code of the kind table, in table order.
constexpr int kAllKinds[] = {
    RSKRES_INSTVALS, RSKRES_MKTRATES, RSKRES_COMBINE, RSKRES_SUMMARY, RSKRES_SENS, RSKRES_SENS2,
    RSKRES_PLCURVE, RSKRES_PLSURF, RSKRES_SCEN, RSKRES_DVAR, RSKRES_INSTCFS, RSKRES_PARTIALDUR,
    RSKRES_SIMSTAT, RSKRES_SIMDENS, RSKRES_SIMRFIM, RSKRES_SIMRFS, RSKRES_SIMSTATE, RSKRES_SIMVALUE,
    RSKRES_SIMREPS, RSKRES_OPTSUM, RSKRES_OPTVALUE, RSKRES_OPTRESLT, RSKRES_ERRORS, RSKRES_MKTSTATE,
    RSKRES_ALLPRICE, RSKRES_SHOCKS, RSKRES_MODCOV, RSKRES_ALLCASHFLOW, RSKRES_CASHFLOW, RSKRES_ALGAPS,
    RSKRES_STATES_A, RSKRES_STATES_V, RSKRES_STATES, RSKRES_ALLPRICE_A, RSKRES_ALLPRICE_S,
    RSKRES_ALLPRICE_P, RSKRES_ALLPRICE_V, RSKRES_VALUES,
};

class ResultKindSwitches : public ::testing::Test {
protected:
    std::unique_ptr<RSKRUNRESULTS> results = std::make_unique<RSKRUNRESULTS>();
    RSKOPTREC options{};

    void request(int kind) { results->descriptors[kind].requested = 1; }

    // The switches of a kind opened with a fresh descriptor; rc is what rskres_kind_switches answered.
    RSKVARSWITCH switches(int kind, RSKRESDS* resds, int* rc = nullptr) {
        RSKVARSWITCH sw{};
        const int answered = rskres_kind_switches(results.get(), &options, kind, &sw, resds);
        if (rc != nullptr) *rc = answered;
        return sw;
    }
};

// Instrument and computed variable columns come in INSTVALS, ERRORS, VALUES and ALLPRICE_V only,
// and the instrument variables in INSTVALS alone.
TEST_F(ResultKindSwitches, VariableColumnsOnlyInTheInstrumentValueKinds) {
    for (int kind : kAllKinds) {
        SCOPED_TRACE(kind);
        RSKRESDS resds{};
        int rc = -1;
        switches(kind, &resds, &rc);
        EXPECT_EQ(rc, 0);
        const bool computed = kind == RSKRES_INSTVALS || kind == RSKRES_ERRORS || kind == RSKRES_VALUES ||
                              kind == RSKRES_ALLPRICE_V;
        EXPECT_EQ(resds.computed_vars, computed ? 1 : 0);
        EXPECT_EQ(resds.instrument_vars, kind == RSKRES_INSTVALS ? 1 : 0);
    }
}

// Risk factors: the sensitivity analysis's (mode 2) in SENS, SUMMARY and INSTVALS when SENS is in
// the run; every factor (mode 1) in MKTRATES and MKTSTATE; STATES_V those its view asked for; the
// delta-normal factors (mode 4) in DVAR; the simulated factors (mode 3) in SIMRFS and SIMSTATE,
// and in SIMSTAT when importance (SIMRFIM) is in the run. COMBINE has none.
TEST_F(ResultKindSwitches, RiskFactorModesOfTheKinds) {
    request(RSKRES_SENS);
    request(RSKRES_SIMRFIM);
    request(RSKRES_DVAR);
    results->descriptors[RSKRES_STATES_V].factor_mode = 4;
    struct Case {
        int kind;
        int factor_mode;
    };
    const Case cases[] = {
        {RSKRES_SENS, 2},    {RSKRES_SUMMARY, 2},  {RSKRES_INSTVALS, 2}, {RSKRES_MKTRATES, 1},
        {RSKRES_MKTSTATE, 1}, {RSKRES_STATES_V, 4}, {RSKRES_DVAR, 4},     {RSKRES_SIMRFS, 3},
        {RSKRES_SIMSTATE, 3}, {RSKRES_SIMSTAT, 3},  {RSKRES_COMBINE, 0},  {RSKRES_SENS2, 0},
        {RSKRES_VALUES, 0},   {RSKRES_ERRORS, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        RSKRESDS resds{};
        EXPECT_EQ(switches(c.kind, &resds).factor_mode, c.factor_mode);
    }
    // Without SENS in the run, INSTVALS and SUMMARY carry no factors; SENS2 brings them to SUMMARY.
    results->descriptors[RSKRES_SENS].requested = 0;
    RSKRESDS resds{};
    EXPECT_EQ(switches(RSKRES_INSTVALS, &resds).factor_mode, 0);
    EXPECT_EQ(switches(RSKRES_SUMMARY, &resds).factor_mode, 0);
    request(RSKRES_SENS2);
    EXPECT_EQ(switches(RSKRES_SUMMARY, &resds).factor_mode, 2);
    EXPECT_EQ(switches(RSKRES_INSTVALS, &resds).factor_mode, 0);
}

// On a time grid of date-time intervals every kind with a _date_ column has DATETIME too, and no
// kind has it on a grid of dates.
TEST_F(ResultKindSwitches, DateTimeComesWithTheDateColumnOnADateTimeGrid) {
    request(RSKRES_SIMSTAT);
    for (uint8_t grid : {0, 1}) {
        results->datetime_grid = grid;
        for (int kind : kAllKinds) {
            SCOPED_TRACE(kind);
            RSKRESDS resds{};
            const RSKVARSWITCH sw = switches(kind, &resds);
            EXPECT_EQ(sw.datetime, grid != 0 && sw.date_ != 0 ? 1 : 0);
        }
    }
}

// A code between the table's rows is no kind: 1, and nothing is switched.
TEST_F(ResultKindSwitches, CodeOutsideTheTableSwitchesNothing) {
    RSKRESDS resds{};
    int rc = 0;
    const RSKVARSWITCH sw = switches(RSKRES_UNNAMED_113, &resds, &rc);
    EXPECT_EQ(rc, 1);
    const RSKVARSWITCH untouched{};
    EXPECT_EQ(std::memcmp(&sw, &untouched, sizeof sw), 0);
}

}  // namespace
