// MAT_POWER and MAT_EXP run by compiled programs: exponentials against reference values of
// tests/reference/mat_exp_reference.py and closed forms, powers against repeated products,
// the identity cases, order changes between calls and refused shapes (memory failures: the
// built-ins' memory test).
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/numeric/matrix_product.h"
#include "engine/tables/run_block.h"
#include "tests/engine/builtins_fixture.h"

namespace {

// n is the order of the row-major matrix a, t is the time, and expected is exp(t a) in row-major
// order.
struct ExpCase {
    const char* name;
    int n;
    std::vector<double> a;
    double t;
    std::vector<double> expected;
};

// Rows printed by tests/reference/mat_exp_reference.py (60-digit expm, rounded to 17 digits).
const ExpCase kReference[] = {
    {"rating generator, t = 1", 3, {-0.1, 0.08, 0.02, 0.05, -0.15, 0.1, 0.0, 0.0, 0.0}, 1.0, {0.90661789628995455, 0.070654185435253134, 0.022727918274792314, 0.04415886589703321, 0.86245903039292135, 0.093382103710045451, 0.0, 0.0, 1.0}},
    {"rating generator, t = 5", 3, {-0.1, 0.08, 0.02, 0.05, -0.15, 0.1, 0.0, 0.0, 0.0}, 5.0, {0.63471006745993029, 0.21825446397655052, 0.14703546856351918, 0.13640903998534408, 0.49830102747458625, 0.36528993254006972, 0.0, 0.0, 1.0}},
    {"rotation", 2, {0.0, -1.0, 1.0, 0.0}, 0.7, {0.76484218728448845, -0.64421768723769102, 0.64421768723769102, 0.76484218728448845}},
    {"diagonal", 3, {1.5, 0.0, 0.0, 0.0, -2.0, 0.0, 0.0, 0.0, 0.25}, 2.0, {20.085536923187668, 0.0, 0.0, 0.0, 0.01831563888873418, 0.0, 0.0, 0.0, 1.6487212707001281}},
    {"nilpotent", 3, {0.0, 1.0, 2.0, 0.0, 0.0, 3.0, 0.0, 0.0, 0.0}, 1.5, {1.0, 1.5, 6.375, 0.0, 1.0, 4.5, 0.0, 0.0, 1.0}},
    {"(1 2 / 3 4) at t = 10", 2, {1.0, 2.0, 3.0, 4.0}, 10.0, {51251611092774709000000.0, 74695487322795299000000.0, 112043230984192950000000.0, 163294842076967660000000.0}},
    {"stiff generator", 3, {-1000.0, 999.0, 1.0, 500.0, -700.0, 200.0, 0.0, 0.0, 0.0}, 0.5, {0.000000000000000000000000000081413142840861984, 0.00000000000000000000000000014206522998925457, 1.0, 0.000000000000000000000000000071103718713340625, 0.00000000000000000000000000012407537406886636, 1.0, 0.0, 0.0, 1.0}},
};

std::string number_text(double x) {
    char text[40];
    // Seventeen significant digits carry t into the statement text without rounding it.
    std::snprintf(text, sizeof text, "%.17g", x);
    return text;
}

// A^p by p - 1 plain products (the identity for p = 0).
std::vector<double> repeated_product(const std::vector<double>& a, int n, int p) {
    // The result starts as the identity, so p = 0 gives the identity; each pass multiplies the
    // running result on the right by a with plain sums in i, j, m order.
    std::vector<double> r(static_cast<size_t>(n * n), 0.0);
    for (int i = 0; i < n; ++i) r[static_cast<size_t>(i * n + i)] = 1.0;
    for (int k = 0; k < p; ++k) {
        std::vector<double> next(r.size(), 0.0);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                for (int m = 0; m < n; ++m)
                    next[static_cast<size_t>(i * n + j)] += r[static_cast<size_t>(i * n + m)] * a[static_cast<size_t>(m * n + j)];
        r = next;
    }
    return r;
}

}  // namespace

class MatrixBuiltinTest : public BuiltinCallTest {
protected:
    // Runs MAT_EXP(a, r, t) (t_text the argument as written) and answers the run's code.
    int run_exp(int n, const std::vector<double>& a, const std::string& t_text, cmp_instance** out) {
        // The result array is declared with open dimensions so that MAT_EXP sizes it; t_text goes
        // into the call unchanged, which lets "." and "-3" be passed as written.
        std::vector<std::string> s = fill("a", n, a);
        s.push_back("array r[*, *];");
        s.push_back("call MAT_EXP(a, r, " + t_text + ");");
        *out = build(s);
        // Answers -1, with *out left null, when the program could not be built; otherwise it
        // answers the run's own code.
        if (*out == nullptr) return -1;
        return cmpfrun(*out, 1);
    }
    // Answers the largest absolute entry, or 0 for an empty vector; the callers use it to scale
    // their tolerances.
    double largest(const std::vector<double>& v) {
        double m = 0.0;
        for (double x : v) m = std::max(m, std::fabs(x));
        return m;
    }
};

TEST_F(MatrixBuiltinTest, ExponentialMatchesTheReferenceToItsLargestEntry) {
    for (const ExpCase& c : kReference) {
        SCOPED_TRACE(c.name);
        cmp_instance* instance = nullptr;
        ASSERT_EQ(run_exp(c.n, c.a, number_text(c.t), &instance), CMP_RUN_OK) << log();
        // The tolerance is relative to the largest entry, so in the stiff case, whose largest
        // entry is 1, the entries near 1e-28 only need to be within 1e-10 of their reference.
        const double tolerance = 1e-10 * largest(c.expected);
        for (int i = 0; i < c.n; ++i)
            for (int j = 0; j < c.n; ++j)
                EXPECT_NEAR(element(instance, "R", i + 1, j + 1), c.expected[static_cast<size_t>(i * c.n + j)], tolerance)
                    << i << "," << j;
    }
}

TEST_F(MatrixBuiltinTest, TwoStateGeneratorMatchesItsClosedForm) {
    // Q = (-a a / b -b): exp(tQ) = (1/(a+b)) (b + a e, a - a e / b - b e, a + b e), e = exp(-(a+b)t).
    const double a = 0.2, b = 0.1, t = 2.5;
    const double e = std::exp(-(a + b) * t);
    // With a = 0.2, b = 0.1 and t = 2.5, e = exp(-0.75) ≈ 0.47237, so the first entry is (0.1 +
    // 0.0944733) / 0.3 ≈ 0.648244.
    const double expected[4] = {(b + a * e) / (a + b), (a - a * e) / (a + b), (b - b * e) / (a + b), (a + b * e) / (a + b)};
    // The formula is checked against a fixed number before it is used to judge MAT_EXP.
    EXPECT_NEAR(expected[0], 0.648244368494010, 1e-15);
    cmp_instance* instance = nullptr;
    ASSERT_EQ(run_exp(2, {-a, a, b, -b}, "2.5", &instance), CMP_RUN_OK) << log();
    // Index k runs over the 2 x 2 result row by row: row k / 2 + 1 and column k % 2 + 1, both
    // counted from 1.
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(element(instance, "R", k / 2 + 1, k % 2 + 1), expected[k], 1e-12 * std::fabs(expected[k])) << k;
}

TEST_F(MatrixBuiltinTest, NoTimeOrAZeroMatrixGivesTheIdentity) {
    const std::vector<double> q = {-0.2, 0.2, 0.1, -0.1};
    const struct {
        std::vector<double> a;
        const char* t;
    } rows[] = {{q, "0"}, {q, "."}, {q, "-3"}, {{0, 0, 0, 0}, "7"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.t);
        cmp_instance* instance = nullptr;
        ASSERT_EQ(run_exp(2, row.a, row.t, &instance), CMP_RUN_OK) << log();
        // k % 3 == 0 is true only for k = 0 and k = 3, the two diagonal entries.
        for (int k = 0; k < 4; ++k) EXPECT_EQ(element(instance, "R", k / 2 + 1, k % 2 + 1), k % 3 == 0 ? 1.0 : 0.0) << k;
    }
}

TEST_F(MatrixBuiltinTest, PowerEqualsRepeatedProductsExactly) {
    const std::vector<double> a = {1, 2, 0, -1, 3, 1, 2, 0, 1};
    // Exact equality holds because the entries are small integers, so every product up to A^8 is
    // an integer computed without rounding.
    for (int p : {0, 1, 2, 3, 8}) {
        SCOPED_TRACE(p);
        std::vector<std::string> s = fill("a", 3, a);
        s.push_back("array r[*, *];");
        s.push_back("call MAT_POWER(a, r, " + std::to_string(p) + ");");
        cmp_instance* instance = build(s);
        ASSERT_NE(instance, nullptr) << log();
        ASSERT_EQ(cmpfrun(instance, 1), CMP_RUN_OK) << log();
        const std::vector<double> expected = repeated_product(a, 3, p);
        for (int k = 0; k < 9; ++k) EXPECT_EQ(element(instance, "R", k / 3 + 1, k % 3 + 1), expected[static_cast<size_t>(k)]) << k;
        // The method's own array is left as it was.
        EXPECT_EQ(element(instance, "A", 2, 1), -1.0);
    }
}

TEST_F(MatrixBuiltinTest, AnOrderChangeBetweenCallsResizesTheResult) {
    // DYNAMIC_ARRAY sizes d by n at each run, so the same program sees orders 2, 4 and 3, growing
    // the result and then shrinking it.
    cmp_instance* instance = build({"array d[*, *];", "array r[*, *];", "call DYNAMIC_ARRAY(d, n, n);",
                                    "do i = 1 to n; do j = 1 to n; d[i, j] = i + 2 * j; end; end;",
                                    "call MAT_POWER(d, r, 3);"});
    ASSERT_NE(instance, nullptr) << log();
    for (int n : {2, 4, 3}) {
        SCOPED_TRACE(n);
        *number(instance, "N") = n;
        ASSERT_EQ(cmpfrun(instance, 1), CMP_RUN_OK) << log();
        std::vector<double> a;
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j) a.push_back(i + 2 * j);
        const std::vector<double> expected = repeated_product(a, n, 3);
        int rows = 0, columns = 0;
        // cmpmtrxe answers the result's current dimensions, which must follow each change of n.
        cmpmtrxe(instance, symbol("R"), &rows, &columns);
        EXPECT_EQ(rows, n);
        EXPECT_EQ(columns, n);
        for (int k = 0; k < n * n; ++k) EXPECT_EQ(element(instance, "R", k / n + 1, k % n + 1), expected[static_cast<size_t>(k)]) << k;
    }
}

TEST_F(MatrixBuiltinTest, ANonSquareArrayFailsTheRunWithItsMessage) {
    // The 2 x 3 array reaches MAT_EXP only at run time, so the program builds and the run then
    // fails with 670/3803.
    cmp_instance* instance = build({"array d[*, *];", "array r[*, *];", "call DYNAMIC_ARRAY(d, 2, 3);",
                                    "do i = 1 to 2; do j = 1 to 3; d[i, j] = 1; end; end;", "call MAT_EXP(d, r, 1);"});
    ASSERT_NE(instance, nullptr) << log();
    EXPECT_EQ(cmpfrun(instance, 1), CMP_RUN_FAILED);
    EXPECT_EQ(count_of(log(), "670/3803"), 1) << log();
}

TEST_F(MatrixBuiltinTest, AMissingEntryLeavesTheResultMissing) {
    cmp_instance* instance = nullptr;
    // The matrix without a missing entry runs normally; the next build closes this program before
    // it compiles the second one.
    ASSERT_EQ(run_exp(2, {1, 0, 0, 1}, "1", &instance), CMP_RUN_OK);
    std::vector<std::string> s = fill("a", 2, {1, 0, 0, 1});
    s.push_back("a[1, 2] = .;");
    s.push_back("array r[*, *];");
    s.push_back("call MAT_EXP(a, r, 1);");
    instance = build(s);
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(cmpfrun(instance, 1), CMP_RUN_OK) << log();
    // A single missing entry leaves all four result entries missing, not just the one in its
    // position.
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(qor::is_missing(element(instance, "R", k / 2 + 1, k % 2 + 1))) << k;
}

TEST_F(MatrixBuiltinTest, AScalingBeyondItsBoundIsRefused) {
    cmp_instance* instance = nullptr;
    // Entries of 1e300 taken over a time of 1e10 exceed the scaling bound, so the run fails and
    // logs the message.
    EXPECT_EQ(run_exp(2, {1e300, 0, 0, 1e300}, "1e10", &instance), CMP_RUN_FAILED);
    EXPECT_NE(log().find("Cannot compute MAT_EXP function."), std::string::npos) << log();
}

TEST(MatrixProduct, ProductAndScaledNorm) {
    const double a[6] = {1, 2, 3, 4, 5, 6};      // 2 x 3
    const double b[6] = {7, 8, 9, 10, 11, 12};   // 3 x 2
    double c[4];
    // The arguments are the row count, the inner dimension and the column count of row-major
    // operands: c[0] = 1*7 + 2*9 + 3*11 = 58.
    zmmult(2, 3, 2, a, b, c);
    EXPECT_EQ(c[0], 58.0);
    EXPECT_EQ(c[1], 64.0);
    EXPECT_EQ(c[2], 139.0);
    EXPECT_EQ(c[3], 154.0);
    const double x[6] = {3, 99, 4, 99, 0, 99};
    // A stride of 2 picks 3, 4 and 0 and skips the 99s, which gives the norm 5.
    EXPECT_DOUBLE_EQ(zvenorm(3, x, 2), 5.0);
    const double big[2] = {3e200, 4e200};        // squares overflow without scaling
    EXPECT_DOUBLE_EQ(zvenorm(2, big, 1), 5e200);
    const double tiny[2] = {3e-200, 4e-200};     // and underflow
    EXPECT_DOUBLE_EQ(zvenorm(2, tiny, 1), 5e-200);
    // A vector of length zero has norm zero.
    EXPECT_EQ(zvenorm(0, x, 1), 0.0);
}

TEST_F(MatrixBuiltinTest, EachExecutionBlockComputesWithItsOwnRecordOnItsOwnThread) {
    // Four instances, each on a thread with its own t and order; every result matches its closed
    // form (the blocks' buffers are never shared).
    std::vector<std::string> s = {"array a[*, *];", "array r[*, *];", "call DYNAMIC_ARRAY(a, n, n);",
                                  "do i = 1 to n; do j = 1 to n; a[i, j] = 0; end; end;",
                                  "a[1, 1] = -0.2;", "a[1, 2] = 0.2;", "a[2, 1] = 0.1;", "a[2, 2] = -0.1;",
                                  "call MAT_EXP(a, r, t);"};
    constexpr int kBlocks = 4;
    // Each of the four blocks gets its own instance of the same program.
    ASSERT_NE(build(s, kBlocks), nullptr) << log();
    cmp_instance* instances[kBlocks];
    for (int b = 0; b < kBlocks; ++b) {
        instances[b] = cmpinsb(handle_.compilation.program, b);
        ASSERT_NE(instances[b], nullptr);
        *number(instances[b], "T") = 0.5 * (b + 1);
        *number(instances[b], "N") = 2 + b;   // the generator padded with zero rows and columns
    }
    // Each thread increments only its own element, so the counters are never written by two
    // threads.
    int failures[kBlocks] = {};
    std::vector<std::thread> threads;
    for (int b = 0; b < kBlocks; ++b)
        threads.emplace_back([&, b] {
            // Two hundred runs per thread make it likely that the four blocks' computations
            // overlap in time.
            for (int k = 0; k < 200; ++k)
                if (cmpfrun(instances[b], 1) != CMP_RUN_OK) ++failures[b];
        });
    for (std::thread& t : threads) t.join();
    for (int b = 0; b < kBlocks; ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(failures[b], 0);
        // These are the two-state closed form with a = 0.2 and b = 0.1: R11 = (b + a e) / (a + b)
        // and R21 = (b - b e) / (a + b).
        const double t = 0.5 * (b + 1), e = std::exp(-0.3 * t);
        EXPECT_NEAR(element(instances[b], "R", 1, 1), (0.1 + 0.2 * e) / 0.3, 1e-12);
        EXPECT_NEAR(element(instances[b], "R", 2, 1), (0.1 - 0.1 * e) / 0.3, 1e-12);
        if (b > 0) {
            EXPECT_NEAR(element(instances[b], "R", 2 + b, 2 + b), 1.0, 1e-12);
        }
    }
}
