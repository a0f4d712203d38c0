// The lane forms that compiled code finds for a function give the bits the program itself gets:
// EXP, LOG (positive branch), PROBNORM, PROBIT and PDF('NORMAL') computed by a methods program (on
// the interpreter, and on machine code in the .native run) against the 4- and 8-lane forms of
// the routines they call, over values of every range and the ends.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "host/deterministic_math.h"
#include "runtime/compiler/functions.h"
#include "tests/compiler/compiler_fixture.h"

namespace {

using qor::cmp::BuiltinFunction;
using qor::cmp::find_builtin;
using qor::cmp::lane_forms_of;
using qor::cmp::LaneForms;

struct Function {
    const char* expr;               // of x
    double (*routine)(double);      // the deterministic routine it calls
};

TEST(LaneForms, ProgramsGetTheLaneFormsBits) {
    const Function functions[] = {{"exp(x)", qmexp},         {"log(x)", qmlog},
                                  {"probnorm(x)", qmprbnrm}, {"probit(x)", qmprobit},
                                  {"pdf('normal', x)", qmdnsnrm}};
    std::vector<double> xs = {0.0, -0.0, 1e-310, 0.3, 0.5, 0.975, 1.0 - 0x1p-53, 1e-20, 1.0, 2.5, -3.75, 20.0, -37.5,
                              -700.0, 700.0, 1e300,
                              // Phi's branch boundaries: |x| / sqrt 2 at 0.46875 and 4, exp(-y^2) at its floor
                              0.46875 * 1.4142135623730951, -0.6629126073623884, 5.656854249492381,
                              -5.656854249492382, 37.64030867301702, -37.640308673017026, 6e-16, -1e-320};
    for (int i = 1; xs.size() % 8 != 0 || i < 60; ++i) xs.push_back(std::ldexp(std::sin(i * 1.7), i % 23 - 11));
    for (const Function& f : functions) {
        LaneForms lanes = lane_forms_of(f.routine);
        ASSERT_TRUE(lanes.four && lanes.eight) << f.expr;
        std::vector<double> four(xs.size()), eight(xs.size());
        for (size_t i = 0; i < xs.size(); i += 4) lanes.four(&xs[i], &four[i]);
        for (size_t i = 0; i < xs.size(); i += 8) lanes.eight(&xs[i], &eight[i]);
        Compiled prog;
        ASSERT_TRUE(prog.build({"r = " + std::string(f.expr) + ";"})) << f.expr;
        for (size_t i = 0; i < xs.size(); ++i) {
            *prog.num("x") = xs[i];
            ASSERT_EQ(prog.run(), 0) << f.expr;
            double r = *prog.num("r");
            if (!std::isfinite(four[i])) continue;   // the program stores the missing value instead
            EXPECT_EQ(std::memcmp(&r, &four[i], 8), 0) << f.expr << " at " << xs[i];
            EXPECT_EQ(std::memcmp(&r, &eight[i], 8), 0) << f.expr << " at " << xs[i];
        }
    }
    // the EXP built-in itself is found too; a function without lane forms gets none
    const BuiltinFunction* exp_builtin = find_builtin("EXP", nullptr);
    EXPECT_EQ(lane_forms_of(exp_builtin->num1).four, lane_forms_of(qmexp).four);
    EXPECT_EQ(lane_forms_of(find_builtin("SIN", nullptr)->num1).four, nullptr);
}

}  // namespace
