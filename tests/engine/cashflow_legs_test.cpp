// Cash-flow legs a pricing method writes ("_cashflow_.<leg>.<part>"): declared on each instance's
// own storage and listed once per leg in the run; read after pricing into the evaluation, which
// converts their amounts by the state's rate and puts date, amount x quantity and note into each
// row's leg columns; cleared for the next state. Expected numbers are worked here from the inputs.
#include <memory>
#include <string>
#include <vector>

#include "engine/builtins/cashflow_evaluation.h"
#include "engine/compiler/compiler_driver.h"
#include "engine/tables/run_block.h"
#include "tests/engine/builtins_fixture.h"

namespace {

class CashFlowLegsTest : public BuiltinCallTest {
protected:
    void SetUp() override {
        BuiltinCallTest::SetUp();
        run_block_ = std::make_unique<RSKRUNBLOCK>();
        con->run_block = run_block_.get();
    }
    void TearDown() override {
        rskcf_release_legs(con);
        con->run_block = nullptr;
        BuiltinCallTest::TearDown();
    }
    // A session whose undeclared names go to the engine's declaration hook, as a run's compile.
    cmp_instance* compile(const std::vector<std::string>& statements, int blocks = 1, bool strict = true) {
        close();
        extension_ = RSKCMPEXT{};
        extension_.con = con;
        extension_.handle = &handle_;
        handle_.declare_hook = 1;
        cmp_hooks hooks{};
        hooks.user = &extension_;
        hooks.declare = rskcmpd;
        if (cmpints(&handle_.compilation.program, &hooks) != 0) return nullptr;
        for (const std::string& s : statements) {
            char text[512], error[512];
            if (cmpprss(handle_.compilation.program, s.c_str(), static_cast<int>(s.size()), text, sizeof text, error,
                        sizeof error) > 0) {
                if (strict) ADD_FAILURE() << "refused: " << s << " " << error;
                return nullptr;
            }
        }
        if (cmpprss(handle_.compilation.program, CMP_END_MARKER, -1, nullptr, 0, nullptr, 0) != CMP_COMPLETE) return nullptr;
        if (cmpgen(handle_.compilation.program, blocks) != 0) return nullptr;
        return cmpinsb(handle_.compilation.program, 0);
    }
    std::string leg_name(int l) const {
        const RSKCFLEGNAME& leg = con->run_block->cashflow_eval.legs[l];
        return std::string(leg.name, static_cast<size_t>(leg.length));
    }

    std::unique_ptr<RSKRUNBLOCK> run_block_;
    RSKCMPEXT extension_{};
};

const std::vector<std::string> kTwoLegs = {
    "_cashflow_.fixed.count = 2;",
    "_cashflow_.fixed.date[1] = 14976;",
    "_cashflow_.fixed.date[2] = 15341;",
    "_cashflow_.fixed.amt[1] = 50;",
    "_cashflow_.fixed.amt[2] = 1050;",
    "_cashflow_.float.count = 1;",
    "_cashflow_.float.date[1] = 14976;",
    "_cashflow_.float.amt[1] = -40;",
    "_cashflow_.float.note[1] = 0.03;",
    "_cashflow_.fixed.count = _cashflow_.fixed.count;",   // a part named twice is one leg
};

TEST_F(CashFlowLegsTest, LegsAreListedOnceAndReachTheRowsConverted) {
    cmp_instance* instance = compile(kTwoLegs, 2);
    ASSERT_NE(instance, nullptr) << log();
    ASSERT_EQ(con->run_block->cashflow_eval.leg_count, 2) << log();
    EXPECT_EQ(con->run_block->cf_leg_count, 2);
    EXPECT_EQ(leg_name(0), "FIXED");
    EXPECT_EQ(leg_name(1), "FLOAT");
    ASSERT_EQ(cmpfrun(instance, 1), CMP_RUN_OK) << log();

    RSKCFLEG legs[kRskCfLegsMost];
    ASSERT_EQ(rskcf_instance_legs(con, instance, legs), 2);
    // The second instance ran nothing: its legs are its own, still empty.
    RSKCFLEG other[kRskCfLegsMost];
    rskcf_instance_legs(con, cmpinsb(handle_.compilation.program, 1), other);
    EXPECT_TRUE(qor::is_missing(other[0].count) || other[0].count == 0);

    // The state's rate 1.25 converts every amount; the position holds 2.
    const double rate = 1.25, quantity = 2, state_date = 14610;
    RSKCFSETTINGS settings{};
    RSKCFROWS rows{};
    ASSERT_EQ(process_cf_legs(legs, 2, nullptr, state_date, rate, nullptr), 0);
    ASSERT_EQ(output_cashflow(&settings, 0.05, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              rate, -1, state_date, legs, 2, 0, quantity, &rows),
              0);
    ASSERT_EQ(rows.count, 2);   // the longest leg's flows
    ASSERT_EQ(rows.leg_count, 2);
    const double m = qor::missing();
    const double expected[2][2][3] = {
        {{14976, 50 * rate * quantity, m}, {14976, -40 * rate * quantity, 0.03}},
        {{15341, 1050 * rate * quantity, m}, {m, m, m}},
    };
    for (int k = 0; k < 2; ++k)
        for (int l = 0; l < 2; ++l)
            for (int j = 0; j < 3; ++j) {
                SCOPED_TRACE("row " + std::to_string(k + 1) + " leg " + std::to_string(l) + " value " + std::to_string(j));
                const double got = rows.legs[(k * 2 + l) * 3 + j];
                if (qor::is_missing(expected[k][l][j])) EXPECT_TRUE(qor::is_missing(got)) << got;
                else EXPECT_DOUBLE_EQ(got, expected[k][l][j]);
            }
    rskcf_rows_free(&rows);

    // Cleared for the next state: no count, no values, so nothing is converted twice.
    rskcf_clear_legs(con, instance);
    rskcf_instance_legs(con, instance, legs);
    EXPECT_EQ(legs[0].count, 0);
    EXPECT_TRUE(qor::is_missing(legs[0].amounts[0]));
    EXPECT_TRUE(qor::is_missing(legs[1].third[0]));
}

TEST_F(CashFlowLegsTest, ANameWithoutAPartIsRefused) {
    const struct {
        const char* statement;
        bool refused;
    } rows[] = {
        {"_cashflow_.fixed.amount[1] = 1;", true},
        {"_cashflow_.fixed = 1;", true},
        {"_cashflow_.abcdefghijabcdefghijabcdefghijabc.count = 1;", true},   // a leg name of 33
        {"_cashflow_.abcdefghijabcdefghijabcdefghijab.count = 1;", false},   // of 32
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.statement);
        const size_t before = log().size();
        rskcf_release_legs(con);
        compile({row.statement}, 1, false);
        const std::string said = log().substr(before);
        EXPECT_EQ(said.find("598/3168") != std::string::npos, row.refused) << said;
        EXPECT_EQ(con->run_block->cashflow_eval.leg_count, row.refused ? 0 : 1);
    }
}

}  // namespace
