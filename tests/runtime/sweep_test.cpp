// The sweep service: one pivot of a packed symmetric matrix against values worked by hand, a
// dependent pivot left alone under the tolerance, and refused arguments.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "host/vector.h"

namespace {

void expect_packed(const std::vector<double>& got, const std::vector<double>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-14) << "element " << i;
}

}  // namespace

TEST(SweepService, PivotsOfAThreeByThreeMatrix) {
    // A = [[4,2,2],[2,5,3],[2,3,6]], packed lower triangle.
    std::vector<double> a = {4, 2, 5, 2, 3, 6};
    ASSERT_EQ(zsweep(a.data(), 3, 0, 1e-8), 0);
    // a00 = -1/4; a10 = a20 = 2/4; a11 = 5 - 2*2/4; a21 = 3 - 2*2/4; a22 = 6 - 2*2/4.
    expect_packed(a, {-0.25, 0.5, 4, 0.5, 2, 5});
    ASSERT_EQ(zsweep(a.data(), 3, 1, 1e-8), 0);
    // Rows 0 and 1 now hold -inverse([[4,2],[2,5]]) = -[[5,-2],[-2,4]]/16; column 2 the regression
    // of cell 3 on cells 1 and 2: inverse * (2, 3) = (0.25, 0.5); its variance left 6 - 2 = 4.
    expect_packed(a, {-0.3125, 0.125, -0.25, 0.25, 0.5, 4});
}

TEST(SweepService, DependentPivotIsLeftAloneUnderTheTolerance) {
    // Cell 3 = cell 1 + cell 2: after two pivots its variance left is 0 and its coefficients 1, 1.
    std::vector<double> a = {4, 2, 5, 6, 7, 13};
    ASSERT_EQ(zsweep(a.data(), 3, 0, 1e-8), 0);
    ASSERT_EQ(zsweep(a.data(), 3, 1, 1e-8), 0);
    std::vector<double> before = a;
    EXPECT_EQ(zsweep(a.data(), 3, 2, 1e-8), 1);
    EXPECT_EQ(a, before);
    EXPECT_NEAR(a[3], 1.0, 1e-14);
    EXPECT_NEAR(a[4], 1.0, 1e-14);

    // The tolerance is absolute: a pivot of 4 is swept at 3.9 and refused at 4.
    std::vector<double> b = {4, 2, 5};
    EXPECT_EQ(zsweep(b.data(), 2, 0, 4.0), 1);
    EXPECT_EQ(b, (std::vector<double>{4, 2, 5}));
    EXPECT_EQ(zsweep(b.data(), 2, 0, 3.9), 0);
    std::vector<double> nan_pivot = {std::nan(""), 1, 1};
    EXPECT_EQ(zsweep(nan_pivot.data(), 2, 0, 1e-8), 1);
}

TEST(SweepService, RefusesBadArguments) {
    double a[3] = {1, 0, 1};
    EXPECT_EQ(zsweep(nullptr, 2, 0, 0), -1);
    EXPECT_EQ(zsweep(a, 0, 0, 0), -1);
    EXPECT_EQ(zsweep(a, 2, 2, 0), -1);
    EXPECT_EQ(zsweep(a, 2, -1, 0), -1);
}
