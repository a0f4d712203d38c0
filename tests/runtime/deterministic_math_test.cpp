// The deterministic functions: the one-number form and the 4- and 8-lane forms give the same
// bits for every input (edge values, a large random sample, and Phi's branch boundaries in every
// lane position beside every mix of branches), the special cases follow the C library, and the
// normal law holds its accuracy against 50-digit references
// (tests/reference/deterministic_normal_reference.py prints them) and Phi against published tables.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "host/deterministic_math.h"
#include "host/missing.h"

namespace {

uint64_t bits(double x) {
    uint64_t b;
    std::memcpy(&b, &x, 8);
    return b;
}

// Ends of ranges and the thresholds where each routine changes branch or overflows.
std::vector<double> edge_values() {
    std::vector<double> v = {0.0, -0.0, 4.9406564584124654e-324, -4.9406564584124654e-324, 1e-310, -1e-310,
                             DBL_MIN, -DBL_MIN, DBL_MAX, -DBL_MAX, INFINITY, -INFINITY, NAN,
                             qor::missing(), qor::make_missing('A'), qor::make_missing(95),
                             709.782712893384, 709.7827128933841, -708.3964185322641, -745.1332191019411,
                             -745.1332191019412, -746.0, 710.0, 1.0, -1.0, 2.0, 0.5, 1e-16, 0.075, 0.925,
                             1.0 - 0x1p-53, 0.6629126073623883, 5.656854249492381, 1419.5755, 38.72983346207417,
                             -38.72983346207417, 37.5, -37.5, -38.5, 1e300, -1e300, 3e-300, 0.46875, 4.0};
    for (double x : std::vector<double>(v)) {   // each value's neighbours
        if (std::isfinite(x)) {
            v.push_back(std::nextafter(x, INFINITY));
            v.push_back(std::nextafter(x, -INFINITY));
        }
    }
    return v;
}

// Edges, then random doubles of every sign and magnitude, then probabilities in (0, 1) with
// the tails weighted (the quantile's branches), padded to a multiple of 8.
std::vector<double> sample() {
    std::vector<double> v = edge_values();
    std::mt19937_64 rng(20260101);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < 400000; ++i) {
        double mantissa = unit(rng) * 2.0 - 1.0;
        int exponent = static_cast<int>(rng() % 24) - 14;   // |x| from about 1e-4 to 1e3
        v.push_back(std::ldexp(mantissa, exponent) * 8.0);
    }
    for (int i = 0; i < 100000; ++i) {
        uint64_t b = rng();   // any bit pattern: denormals, NaNs of any payload, infinities
        double x;
        std::memcpy(&x, &b, 8);
        v.push_back(x);
    }
    for (int i = 0; i < 200000; ++i) {
        double p = std::ldexp(unit(rng), -static_cast<int>(rng() % 1080));
        v.push_back(i % 2 ? p : 1.0 - p);
    }
    while (v.size() % 8) v.push_back(0.25);
    return v;
}

struct UnaryForms {
    const char* name;
    double (*one)(double);
    void (*four)(const double*, double*);
    void (*eight)(const double*, double*);
};

TEST(DeterministicMath, LaneFormsGiveTheOneNumberFormsBits) {
    const UnaryForms forms[] = {{"exp", qmexp, qmexp4, qmexp8},
                                {"log", qmlog, qmlog4, qmlog8},
                                {"normal cdf", qmprbnrm, qmprbnrm4, qmprbnrm8},
                                {"normal density", qmdnsnrm, qmdnsnrm4, qmdnsnrm8},
                                {"normal quantile", qmprobit, qmprobit4, qmprobit8}};
    const std::vector<double> x = sample();
    for (const UnaryForms& f : forms) {
        std::vector<double> four(x.size()), eight(x.size());
        for (size_t i = 0; i < x.size(); i += 4) f.four(&x[i], &four[i]);
        for (size_t i = 0; i < x.size(); i += 8) f.eight(&x[i], &eight[i]);
        int mismatches = 0;
        for (size_t i = 0; i < x.size() && mismatches < 5; ++i) {
            uint64_t one = bits(f.one(x[i]));
            if (one != bits(four[i]) || one != bits(eight[i])) {
                ++mismatches;
                ADD_FAILURE() << f.name << " of " << x[i] << " (bits " << std::hex << bits(x[i]) << "): one "
                              << one << ", 4 lanes " << bits(four[i]) << ", 8 lanes " << bits(eight[i]);
            }
        }
    }
}

// Phi's lanes share one division among Cody's branches, so a lane's bits must not depend on
// what its neighbours are. First each case value sits in every lane position of groups whose
// other lanes are near zero, in the middle, far, or a mix of all three with a NaN and an
// infinity; the cases are the branches' boundaries in x (|x| / sqrt 2 at 4.2e-16, 0.46875, 4,
// where exp(-y^2) leaves the exponential's range and where erfc is taken as 0) with their
// neighbouring doubles, and the specials. Then values spread densely over each branch fill
// groups that take the three branches in turn, each lane position each branch: a last bit of
// the far branch's small correction term reaches the result for few values only.
TEST(DeterministicMath, NormalCdfLanesGiveTheOneNumberBitsInEveryMixOfBranches) {
    int mismatches = 0;
    auto check_group = [&mismatches](const double* group, const std::string& where) {
        double four[8], eight[8];
        qmprbnrm4(group, four);
        qmprbnrm4(group + 4, four + 4);
        qmprbnrm8(group, eight);
        for (int i = 0; i < 8 && mismatches < 5; ++i) {
            uint64_t one = bits(qmprbnrm(group[i]));
            if (one != bits(four[i]) || one != bits(eight[i])) {
                ++mismatches;
                ADD_FAILURE() << "Phi of " << group[i] << " in lane " << i << " (" << where << "): one " << std::hex
                              << one << ", 4 lanes " << bits(four[i]) << ", 8 lanes " << bits(eight[i]);
            }
        }
    };
    std::vector<double> cases = {0.0, -0.0, 4.9406564584124654e-324, -4.9406564584124654e-324, 1e-310, -DBL_MIN,
                                 INFINITY, -INFINITY, NAN, qor::missing(), qor::make_missing('Z'), 0.3, -2.5,
                                 8.0, -20.0, DBL_MAX, -DBL_MAX};
    for (double boundary : {5.939696961966999e-16, 0.6629126073623883, 5.656854249492381, 37.64030867301702,
                            1419.5654257867802}) {
        for (double sign : {1.0, -1.0}) {
            double up = sign * boundary, down = up;
            for (int step = 0; step <= 8; ++step) {
                cases.push_back(up);
                if (step > 0) cases.push_back(down);
                up = std::nextafter(up, INFINITY);
                down = std::nextafter(down, -INFINITY);
            }
        }
    }
    const double backgrounds[][8] = {{0.1, -0.2, 0.3, -0.4, 0.5, -0.6, 0.05, -1e-9},
                                     {0.7, -1.5, 2.5, -3.5, 4.5, -5.5, 1.0, -0.9},
                                     {5.7, -6.0, 9.0, -12.0, 15.0, -30.0, 38.0, -1e4},
                                     {0.1, 2.0, -9.0, NAN, -0.3, -4.0, INFINITY, 40.0}};
    for (double value : cases)
        for (const auto& background : backgrounds)
            for (int lane = 0; lane < 8; ++lane) {
                double group[8];
                std::memcpy(group, background, sizeof group);
                group[lane] = value;
                check_group(group, "case in lane " + std::to_string(lane));
            }
    const int per_branch = 8192;
    std::vector<double> branches[3];
    for (int i = 0; i < per_branch; ++i) {
        const double spread = std::fmod(i * 0.6180339887498949, 1.0), sign = i % 2 ? -1.0 : 1.0;
        branches[0].push_back(sign * 0.6629 * spread);
        branches[1].push_back(sign * (0.663 + 4.99 * spread));
        branches[2].push_back(sign * (5.657 + 32.0 * spread));
    }
    size_t taken[3] = {0, 0, 0};
    for (int g = 0; taken[2] + 8 <= per_branch; ++g) {
        double group[8];
        for (int lane = 0; lane < 8; ++lane) {
            const int branch = (lane + g) % 3;
            group[lane] = branches[branch][taken[branch]++];
        }
        check_group(group, "mixed group " + std::to_string(g));
    }
}

TEST(DeterministicMath, PowerLaneFormsGiveTheOneNumberFormsBits) {
    std::vector<double> edges = edge_values();
    edges.insert(edges.end(), {3.0, -3.0, 0.5, -0.5, 1.5, 10.0, -2.0, 1e-3, 123.456});
    std::vector<double> xs, ys;
    for (double a : edges)
        for (double b : edges) {
            xs.push_back(a);
            ys.push_back(b);
        }
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> base(0.0, 4.0), exponent(-40.0, 40.0);
    for (int i = 0; i < 200000; ++i) {
        xs.push_back(base(rng));
        ys.push_back(exponent(rng));
    }
    while (xs.size() % 8) {
        xs.push_back(2.0);
        ys.push_back(2.0);
    }
    std::vector<double> four(xs.size()), eight(xs.size());
    for (size_t i = 0; i < xs.size(); i += 4) qmpow4(&xs[i], &ys[i], &four[i]);
    for (size_t i = 0; i < xs.size(); i += 8) qmpow8(&xs[i], &ys[i], &eight[i]);
    int mismatches = 0;
    for (size_t i = 0; i < xs.size() && mismatches < 5; ++i) {
        uint64_t one = bits(qmpow(xs[i], ys[i]));
        if (one != bits(four[i]) || one != bits(eight[i])) {
            ++mismatches;
            ADD_FAILURE() << "pow(" << xs[i] << ", " << ys[i] << ")";
        }
    }
}

// Where the C library's answer is exact (special cases, overflow, exact powers), ours is the same.
TEST(DeterministicMath, SpecialCasesFollowTheCLibrary) {
    // bases and exponents whose powers are exact, overflow, underflow or are special cases
    const double bases[] = {0.0, -0.0, 1.0, -1.0, 2.0, -2.0, 0.5, 1e-310, INFINITY, -INFINITY, NAN};
    const double exponents[] = {0.0, -0.0, 1.0, -1.0, 2.0, -2.0, 3.0, -3.0, INFINITY, -INFINITY, NAN};
    for (double x : bases) {
        for (double y : exponents) {
            double ours = qmpow(x, y), theirs = std::pow(x, y);
            if (std::isnan(theirs)) EXPECT_TRUE(std::isnan(ours)) << x << " ** " << y;
            else EXPECT_EQ(bits(ours), bits(theirs)) << x << " ** " << y;
        }
    }
    for (int b = -12; b <= 12; ++b)   // integer powers that a double holds exactly
        for (int e = 0; e <= 15; ++e)
            if (std::fabs(std::pow(b, e)) < 0x1p53) {
                EXPECT_EQ(qmpow(b, e), std::pow(b, e)) << b << " ** " << e;
            }
    EXPECT_EQ(qmexp(0.0), 1.0);
    EXPECT_EQ(qmexp(710.0), INFINITY);
    EXPECT_EQ(qmexp(-746.0), 0.0);
    EXPECT_EQ(qmexp(-INFINITY), 0.0);
    EXPECT_TRUE(std::isnan(qmexp(NAN)));
    EXPECT_EQ(qmlog(1.0), 0.0);
    EXPECT_EQ(qmlog(0.0), -INFINITY);
    EXPECT_EQ(qmlog(INFINITY), INFINITY);
    EXPECT_TRUE(std::isnan(qmlog(-1.0)));
    EXPECT_NEAR(qmlog(4.9406564584124654e-324), -744.44007192138126, 1e-12);   // a denormal
}

struct Reference {
    double in, expected;
};

TEST(DeterministicMath, NormalLawAgainstDecimalReferences) {
    const Reference cdf[] = {{-37.5, 4.6053530095819548438e-308}, {-30, 4.9067139271481870595e-198},
                             {-20, 2.7536241186062336951e-89}, {-10, 7.619853024160526066e-24},
                             {-5.6, 1.071759025831092932e-8}, {-1, 0.15865525393145705141},
                             {-0.6, 0.27425311775007358769}, {-0.2, 0.42074029056089697262},
                             {0.2, 0.57925970943910302738}, {0.6, 0.72574688224992641231},
                             {1, 0.84134474606854294859}, {3, 0.99865010196836990547},
                             {5.7, 0.99999999400962859894}, {8, 0.9999999999999993779}};
    // Phi(x) = erfc(-x / sqrt 2) / 2: rounding x / sqrt 2 costs about x^2 ulps in the far tail.
    for (const Reference& c : cdf)
        EXPECT_NEAR(qmprbnrm(c.in) / c.expected, 1.0, 2e-15 + c.in * c.in * 1.2e-16) << c.in;
    const Reference density[] = {{-37.5, 1.7282337322841052208e-306}, {-20, 5.5209483621597631896e-88},
                                 {-8.5, 8.1662356316695500394e-17}, {-3, 0.0044318484119380071756},
                                 {-0.46875, 0.35743497751953726992}, {0, 0.39894228040143267794},
                                 {0.3, 0.38138781546052408688}, {1.96, 0.058440944333451464389},
                                 {7, 9.1347204083645933429e-12}};
    for (const Reference& c : density) EXPECT_NEAR(qmdnsnrm(c.in) / c.expected, 1.0, 1e-15) << c.in;
    const Reference quantile[] = {{1e-300, -37.047096299361199237}, {1e-200, -30.205594179579643063},
                                  {1e-100, -21.273453560965324294}, {1e-50, -14.933337534788488981},
                                  {1e-30, -11.46402468844361572}, {1e-20, -9.2623400897984075796},
                                  {1e-17, -8.4937932241095980661}, {9.9e-17, -8.2232871562020751258},
                                  {1e-16, -8.2220822161304356152}, {1e-10, -6.3613409024040561991},
                                  {0.001, -3.0902323061678135354}, {0.02425, -1.9729610513118848376},
                                  {0.075, -1.4395314709384559349}, {0.3, -0.52440051270804081597},
                                  {0.7, 0.52440051270804065631}, {0.925, 1.4395314709384562291},
                                  {0.999, 3.0902323061678132778}, {0.999999999, 5.9978070196016374264}};
    for (const Reference& c : quantile) EXPECT_NEAR(qmprobit(c.in) / c.expected, 1.0, 1e-13) << c.in;
    EXPECT_EQ(qmprobit(0.5), 0.0);
}

// Phi against published values, in every form (one group of 8 lanes): Abramowitz and Stegun's
// table 26.1 (15 decimals) and the quantiles of the normal tables, whose Phi is exactly the
// probability (20 digits, rounded to the nearest double here, which moves Phi by at most
// phi(x) |x| 2^-53). The tolerance is the documented accuracy plus the reference's own rounding.
TEST(DeterministicMath, NormalCdfAgainstPublishedValues) {
    struct Published {
        double x, phi, rounding;   // rounding: the reference's own error relative to phi
    };
    auto quantile = [](double x, double p) {
        double density = std::exp(-0.5 * x * x) / std::sqrt(2 * M_PI);
        return Published{x, p, density * std::fabs(x) * 0x1p-53 / p};
    };
    const Published published[8] = {{0.5, 0.691462461274013, 5e-16 / 0.69},
                                    {1.0, 0.841344746068543, 5e-16 / 0.84},
                                    {2.0, 0.977249868051821, 5e-16 / 0.97},
                                    {3.0, 0.998650101968370, 5e-16 / 0.99},
                                    quantile(1.9599639845400542355, 0.975),
                                    quantile(-1.6448536269514727149, 0.05),
                                    quantile(2.5758293035489007610, 0.995),
                                    quantile(-3.0902323061678135415, 0.001)};
    double x[8], four[8], eight[8];
    for (int i = 0; i < 8; ++i) x[i] = published[i].x;
    qmprbnrm4(x, four);
    qmprbnrm4(x + 4, four + 4);
    qmprbnrm8(x, eight);
    for (int i = 0; i < 8; ++i) {
        const Published& c = published[i];
        const double tolerance = 2e-15 + 1.2e-16 * c.x * c.x + c.rounding;
        EXPECT_NEAR(qmprbnrm(c.x) / c.phi, 1.0, tolerance) << c.x;
        EXPECT_NEAR(four[i] / c.phi, 1.0, tolerance) << c.x;
        EXPECT_NEAR(eight[i] / c.phi, 1.0, tolerance) << c.x;
    }
}

TEST(DeterministicMath, NormalLawEndsAndMissingValues) {
    EXPECT_EQ(qmprbnrm(0.0), 0.5);
    EXPECT_EQ(qmprbnrm(-40.0), 0.0);
    EXPECT_EQ(qmprbnrm(40.0), 1.0);
    EXPECT_EQ(qmprbnrm(-INFINITY), 0.0);
    EXPECT_EQ(qmprbnrm(INFINITY), 1.0);
    EXPECT_EQ(bits(qmprbnrm(qor::make_missing('A'))), bits(qor::missing()));
    EXPECT_EQ(qmdnsnrm(40.0), 0.0);
    EXPECT_EQ(qmdnsnrm(-INFINITY), 0.0);
    EXPECT_EQ(qor::missing_code(qmdnsnrm(qor::make_missing('B'))), 'B');   // passes through with its code
    for (double p : {0.0, 1.0, -0.5, 1.5, double(INFINITY), double(NAN)})
        EXPECT_EQ(bits(qmprobit(p)), bits(qor::missing())) << p;
    // the quantile never decreases, denormal probabilities held at the lowest value
    const double lowest = -std::sqrt(1416.792837);
    EXPECT_EQ(qmprobit(4.9406564584124654e-324), lowest);
    double previous = -INFINITY;
    for (double p = 4.9406564584124654e-324; p < 1.0; p = p * 1.7 + 1e-320) {
        double q = qmprobit(p);
        EXPECT_LE(previous, q) << p;
        previous = q;
    }
    EXPECT_GT(qmprobit(1.0 - 0x1p-53), 8.2);
}

}  // namespace
