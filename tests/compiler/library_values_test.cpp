// Values of the common library that programs meet through the methods language, each against an
// independent figure: beta densities at the ends of [0, 1] (scipy.stats.beta.pdf), INTNX steps
// floored a hair above their value, and interval names held in blank-padded character variables.
#include <cmath>
#include <string>
#include <vector>

#include "host/missing.h"
#include "tests/compiler/compiler_fixture.h"

namespace {

struct LibraryCase {
    std::vector<std::string> program;   // statements; the last sets r
    double expected;                    // NaN: missing
};

TEST(LibraryValues, AgreeWithIndependentFigures) {
    const double M = qor::missing();
    // Dates: 31JAN2024 is day 23406; 01FEB2024 23407, 01MAR2024 23436, 01APR2024 23467,
    // 01NOV2023 23315, 01OCT2023 23284 (days from 01JAN1960).
    const LibraryCase cases[] = {
        // scipy.stats.beta.pdf(0, 1, 4) = 4, (1, 3, 1) = 3, (0, 1, 1) = 1, (1, 1, 1) = 1; inside and
        // at an end where the density vanishes or is unbounded.
        {{"r = pdf('BETA', 0, 1, 4);"}, 4},
        {{"r = pdf('BETA', 1, 3, 1);"}, 3},
        {{"r = pdf('BETA', 0, 1, 1);"}, 1},
        {{"r = pdf('BETA', 1, 1, 1);"}, 1},
        {{"r = pdf('BETA', 0.5, 2, 2);"}, 1.5},
        {{"r = pdf('BETA', 0, 2, 4);"}, 0},
        {{"r = pdf('BETA', 0, 0.5, 4);"}, M},
        // n is floored after a hair is added: 2.9999999999999 counts as 3, -2.5 as -3 (never cut
        // toward zero, which gave 01MAR2024 and 01NOV2023).
        {{"r = intnx('MONTH', '31JAN2024'd, 2.9999999999999);"}, 23467},
        {{"r = intnx('MONTH', '31JAN2024'd, -2.5);"}, 23284},
        {{"r = intnx('MONTH', '31JAN2024'd, 2.5);"}, 23436},
        {{"r = intnx('MONTH', '31JAN2024'd, -2.5, 'E');"}, 23314},
        // An interval name in a character variable is blank-padded to its length.
        {{"length iv $ 12;", "iv = 'MONTH';", "r = intnx(iv, '31JAN2024'd, 1);"}, 23407},
        {{"length iv $ 12;", "iv = 'month';", "r = intck(iv, '31JAN2024'd, '01APR2024'd);"}, 3},
        {{"length iv $ 12;", "iv = 'NOSUCH';", "r = intnx(iv, '31JAN2024'd, 1);"}, M},
    };
    for (const LibraryCase& c : cases) {
        const std::string text = c.program.back();
        Compiled prog;
        ASSERT_TRUE(prog.build(c.program)) << text << ": " << (prog.errors.empty() ? "" : prog.errors[0]);
        ASSERT_EQ(prog.run(), 0) << text;
        ASSERT_NE(prog.num("r"), nullptr) << text;
        const double r = *prog.num("r");
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(qor::is_missing(r)) << text << " gave " << r;
        } else {
            EXPECT_NEAR(r, c.expected, 1e-12 * std::max(1.0, std::fabs(c.expected))) << text;
        }
    }
}

}  // namespace
