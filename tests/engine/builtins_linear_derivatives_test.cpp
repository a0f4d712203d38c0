// _LINTRANS and SET_DER run by compiled programs: a transformation's outputs against the sums
// worked here, a missing coefficient or scale touching only its output; derivative deposits in
// the base state, accumulation from the initial value, refused point numbers and runs that do
// not collect derivatives.
#include <cmath>
#include <string>
#include <vector>

#include "engine/builtins/builtins.h"
#include "engine/builtins/cashflow_evaluation.h"
#include "engine/compiler/dependencies.h"
#include "engine/model/arrays/arrays.h"
#include "engine/model/parameters/parameter_matrices.h"
#include "engine/tables/run_block.h"
#include "engine/tables/variable_record.h"
#include "tests/engine/builtins_fixture.h"

class LinearTransformationTest : public BuiltinCallTest {
protected:
    void SetUp() override {
        // Each of the five variables reads and writes straight into values_, so a test sets the
        // inputs and checks the outputs there without going through the engine.
        BuiltinCallTest::SetUp();
        const char* names[] = {"X1", "X2", "Y1", "Y2", "Y3"};
        for (int i = 0; i < 5; ++i) {
            ASSERT_EQ(declare(Declare(names[i]), &variables_[i]), 0) << log();
            variables_[i]->value = &values_[i];
        }
        // The coefficients are stored row-major in the 2 x 3 matrix, so input j's coefficient for
        // output i sits at j * 3 + i.
        matrix_.rows.count = 2;      // the inputs X1, X2
        matrix_.columns.count = 3;   // the outputs Y1, Y2, Y3
        matrix_.values = coefficients_;
        // The matrix's means serve as the outputs' offsets and its deviations as their scales, one
        // per output column.
        matrix_.means = offsets_;
        matrix_.deviations = scales_;
        transformation_.inputs = variables_;
        transformation_.input_count = 2;
        // The outputs start at Y1, so they do not overlap the inputs; the aliasing test repoints
        // them at variables_ to make them overlap.
        transformation_.outputs = variables_ + 2;
        transformation_.output_count = 3;
        transformation_.matrix = &matrix_;
        // The single reference entry holds the transformation, and it is the entry the tests'
        // _LINTRANS(0) names.
        reference_.object = &transformation_;
        handle_.references = &reference_;
        handle_.reference_count = 1;
    }
    void TearDown() override {
        // The value pointers are reset to null so the declared variables do not keep pointing into
        // this fixture's arrays once it is destroyed.
        for (RSKVARIABLE* v : variables_)
            if (v != nullptr) v->value = nullptr;
        handle_.references = nullptr;
        handle_.reference_count = 0;
        BuiltinCallTest::TearDown();
    }

    RSKVARIABLE* variables_[5] = {};
    double values_[5] = {};
    double coefficients_[6] = {};    // row j: input j's coefficients for Y1, Y2, Y3
    double offsets_[3] = {};
    double scales_[3] = {};
    RSKPARMATRIX matrix_{};
    RSKLINTRANS transformation_{};
    RSKREFENTRY reference_{};
};

// Worked for "plain" with x = (2, -1): Y1 = 2*1 - 1*4 = -2, Y2 = 2*0.5 - 1*2 = -1, Y3 = 2*(-3) -
// 1*0.25 = -6.25; with offsets and scales Y1 becomes -2*2 + 10 = 6.
TEST_F(LinearTransformationTest, OutputsAreTheScaledSumsAndMissingValuesStayInTheirColumn) {
    cmp_instance* instance = build({"call _LINTRANS(0);"});
    ASSERT_NE(instance, nullptr) << log();
    const double m = qor::missing();
    const struct {
        const char* name;
        double x[2];
        double a[6];
        double offsets[3], scales[3];
        double expected[3];
    } rows[] = {
        {"plain", {2, -1}, {1, 0.5, -3, 4, 2, 0.25}, {0, 0, 0}, {1, 1, 1}, {2 - 4, 1 - 2, -6 - 0.25}},
        // Offsets and scales come after the sum: (x'A_i) S_i + O_i.
        {"offset and scale", {2, -1}, {1, 0.5, -3, 4, 2, 0.25}, {10, -1, 0.5}, {2, 3, -1}, {-2 * 2 + 10, -1 * 3 - 1, -6.25 * -1 + 0.5}},
        {"a missing coefficient", {2, -1}, {1, m, -3, 4, 2, 0.25}, {0, 0, 0}, {1, 1, 1}, {-2, m, -6.25}},
        {"a missing scale", {2, -1}, {1, 0.5, -3, 4, 2, 0.25}, {0, 0, 0}, {1, 1, m}, {-2, -1, m}},
        {"a missing input", {m, -1}, {1, 0.5, -3, 4, 2, 0.25}, {0, 0, 0}, {1, 1, 1}, {m, m, m}},
    };
    // One compiled program serves every row, because the call reads its inputs, coefficients,
    // offsets and scales through pointers at run time.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        values_[0] = row.x[0];
        values_[1] = row.x[1];
        for (int i = 0; i < 6; ++i) coefficients_[i] = row.a[i];
        for (int i = 0; i < 3; ++i) {
            offsets_[i] = row.offsets[i];
            scales_[i] = row.scales[i];
            // Presetting the outputs to 99 makes an output the call failed to write show 99 rather
            // than the previous row's result.
            values_[2 + i] = 99;
        }
        ASSERT_EQ(cmpfrun(instance, 1), CMP_RUN_OK) << log();
        for (int i = 0; i < 3; ++i) {
            // A missing expected value is checked with qor::is_missing, and every other value by
            // EXPECT_DOUBLE_EQ.
            if (qor::is_missing(row.expected[i]))
                EXPECT_TRUE(qor::is_missing(values_[2 + i])) << i << " " << values_[2 + i];
            else
                EXPECT_DOUBLE_EQ(values_[2 + i], row.expected[i]) << i;
        }
    }
}

// If the outputs were stored while being computed, X2' would read X1 = 7 and give 11, and Y1 would
// give 7; the expected 7, 7 and 3 hold only if every output uses the inputs as they were before
// the call.
TEST_F(LinearTransformationTest, AnOutputThatIsAlsoAnInputUsesTheValueBeforeTheCall) {
    // The outputs are X1, X2 and Y1: X2' and Y1 read X1 as it was before X1' was stored.
    transformation_.outputs = variables_;
    values_[0] = 3;
    values_[1] = 4;
    // Row 0 holds X1's coefficients {1, 1, 1} and row 1 holds X2's {1, 1, 0}, so the third output
    // is 3*1 + 4*0 = 3.
    const double a[6] = {1, 1, 1, 1, 1, 0};   // X1' = X1 + X2, X2' = X1 + X2, Y1 = X1
    for (int i = 0; i < 6; ++i) coefficients_[i] = a[i];
    for (int i = 0; i < 3; ++i) {
        offsets_[i] = 0;
        scales_[i] = 1;
    }
    cmp_instance* instance = build({"call _LINTRANS(0);"});
    ASSERT_NE(instance, nullptr) << log();
    ASSERT_EQ(cmpfrun(instance, 1), CMP_RUN_OK) << log();
    EXPECT_EQ(values_[0], 7.0);
    EXPECT_EQ(values_[1], 7.0);
    EXPECT_EQ(values_[2], 3.0);
}

// The four points of the USD curve have their method_delta and method_gamma pointing into first_
// and second_, so SET_DER's deposits land where the test can read them.
class DerivativeTest : public BuiltinCallTest {
protected:
    void SetUp() override {
        BuiltinCallTest::SetUp();
        declare_usd_curve(&curve_);
        // ASSERT inside declare_usd_curve returns only from that helper, so SetUp must stop here
        // itself before it dereferences curve_.
        if (HasFatalFailure()) return;
        for (int i = 0; i < 4; ++i) {
            ASSERT_NE(curve_->elements[i], nullptr);
            curve_->elements[i]->method_delta = &first_[i];
            curve_->elements[i]->method_gamma = &second_[i];
        }
        // Zeroing the built-ins state makes collect_derivatives and the other run flags start from
        // zero; each row sets collect_derivatives itself.
        std::memset(&con->run_block->builtins, 0, sizeof con->run_block->builtins);
    }
    void TearDown() override {
        if (curve_ != nullptr && curve_->elements != nullptr)
            for (int i = 0; i < 4; ++i)
                if (curve_->elements[i] != nullptr) curve_->elements[i]->method_delta = curve_->elements[i]->method_gamma = nullptr;
        BuiltinCallTest::TearDown();
    }
    // rskder_initial() marks a slot as never written, and the checks compare against it bit for
    // bit.
    void reset() {
        for (int i = 0; i < 4; ++i) first_[i] = second_[i] = rskder_initial();
    }

    RSKVARIABLE* curve_ = nullptr;
    double first_[4] = {}, second_[4] = {};
};

// Point numbers count from 1, so point 2 is slot 1 and point 3 is slot 2; the curve is named by
// the fourth argument ('EURO' names none), and a sixth argument of 1 adds to the slot, starting
// from 0 rather than from the initial value, so 2.5 + 1.5 = 4.
TEST_F(DerivativeTest, DepositsInTheBaseState) {
    const struct {
        const char* name;
        std::vector<std::string> statements;
        bool collect;
        double state;
        double first2, second3;      // expected slots (the initial value: nothing written)
        const char* message;
    } rows[] = {
        {"first order", {"call SET_DER(1, 2.5, 'USD', 'USD', 2);"}, true, 0, 2.5, rskder_initial(), nullptr},
        {"any other order is the second", {"call SET_DER(7, -4, 'usd', 'USD', 3);"}, true, 0, rskder_initial(), -4, nullptr},
        {"accumulating starts from 0", {"call SET_DER(1, 2.5, 'USD', 'USD', 2, 1);", "call SET_DER(1, 1.5, 'USD', 'USD', 2, 1);"},
         true, 0, 4.0, rskder_initial(), nullptr},
        {"without accumulating the last wins", {"call SET_DER(1, 2.5, 'USD', 'USD', 2);", "call SET_DER(1, 1.5, 'USD', 'USD', 2, 0);"},
         true, 0, 1.5, rskder_initial(), nullptr},
        {"point 0", {"call SET_DER(1, 2.5, 'USD', 'USD', 0);"}, true, 0, rskder_initial(), rskder_initial(), "598/3417"},
        {"beyond the last point", {"call SET_DER(1, 2.5, 'USD', 'USD', 5);"}, true, 0, rskder_initial(), rskder_initial(), "598/3417"},
        {"no such curve", {"call SET_DER(1, 2.5, 'USD', 'EURO', 1);"}, true, 0, rskder_initial(), rskder_initial(), "598/3416"},
        {"a run that does not collect", {"call SET_DER(1, 2.5, 'USD', 'USD', 2);"}, false, 0, rskder_initial(), rskder_initial(), nullptr},
        {"a state other than the base", {"call SET_DER(1, 2.5, 'USD', 'USD', 2);"}, true, 3, rskder_initial(), rskder_initial(), nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        reset();
        con->run_block->builtins.collect_derivatives = row.collect ? 1 : 0;
        // Only the log text written after this offset is searched, so messages from earlier rows
        // are not counted again.
        const size_t from = log().size();
        cmp_instance* instance = build(row.statements);
        ASSERT_NE(instance, nullptr) << log();
        // State 0 is the base state; state 3 must leave every slot at its initial value.
        ASSERT_EQ(cmpfrun(instance, row.state), CMP_RUN_OK) << log();
        // Bit patterns are compared so that the initial value is matched exactly, whatever its
        // value is.
        EXPECT_EQ(qor::bits_of(first_[1]), qor::bits_of(row.first2)) << first_[1];
        EXPECT_EQ(qor::bits_of(second_[2]), qor::bits_of(row.second3)) << second_[2];
        // No row names point 1 or point 4, so both of their slots must stay untouched in every
        // row.
        for (int i : {0, 3}) {
            EXPECT_EQ(qor::bits_of(first_[i]), qor::bits_of(rskder_initial()));
            EXPECT_EQ(qor::bits_of(second_[i]), qor::bits_of(rskder_initial()));
        }
        const std::string text = log().substr(from);
        // A row without an expected message must produce no 598/34xx message at all.
        if (row.message != nullptr) EXPECT_EQ(count_of(text, row.message), 1) << text;
        else EXPECT_EQ(text.find("598/34"), std::string::npos) << text;
    }
}
