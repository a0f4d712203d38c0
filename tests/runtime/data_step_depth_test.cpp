// A DATA step with a very long expression: a sum as long as the compiler takes runs and writes
// its value; a longer one, or parentheses nested past the limit, fail the step with an error
// instead of crashing it.
#include <gtest/gtest.h>

#include <string>

#include "runtime/compiler/parser.h"
#include "runtime/datastep/data_step.h"
#include "runtime/procs/proc_datasets.h"

namespace {

std::string sum_of_ones(int terms) {
    std::string s = "one";
    for (int k = 1; k < terms; ++k) s += " + one";
    return s;
}

TEST(DataStepDepth, LongestSumRunsAndLongerOnesFailTheStep) {
    const int longest = qor::cmp::kDeepestExpression - 1;
    ASSERT_EQ(qor::runtime::run_data_step("data sums; one = 1; total = " + sum_of_ones(longest) + "; run;", 1), 0);
    qor::runtime::DatasetReader reader;
    ASSERT_TRUE(reader.open({"WORK", "SUMS"}, "TEST"));
    ASSERT_EQ(reader.next(), 1);
    EXPECT_EQ(reader.number(1), longest);

    EXPECT_NE(qor::runtime::run_data_step("data _null_; one = 1; total = " + sum_of_ones(120000) + "; run;", 1), 0);
    EXPECT_NE(qor::runtime::run_data_step("data _null_; one = 1; total = " + std::string(30000, '(') + "one" +
                                              std::string(30000, ')') + "; run;",
                                          1),
              0);
}

}  // namespace
