// Speed of the per-state cash-flow evaluation: process_cashflow over a 20-flow bond (yield,
// present values, Macaulay duration and convexity, 10 gap buckets) against the same work done
// by direct calls of zytm and zduracc plus the present values, convexity and linear bucket split
// written inline, single-threaded, on the same data, with the results cross-checked. Prints the
// ratio measured in the same run (target: at most 1.5).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/bench_support.h"
#include "common/numeric/bond_yield.h"
#include "common/numeric/linalg.h"
#include "engine/builtins/cashflow_evaluation.h"
#include "engine/run/project_run.h"
#include "host/missing.h"

namespace {

constexpr int kFlows = 20;
constexpr int kBuckets = 10;
constexpr int kStates = 2000;
constexpr int kRounds = 15;
constexpr double kStateDate = 14610;   // 1 January 2000

struct Bond {
    std::vector<double> dates, amounts, cuts, prices;
};

// A 10-year bond paying 2.5 twice a year and 100 at the end, priced in each state from a yield
// between 1% and 9%; buckets at 0, 1, 2, ..., 9 years after the state date.
Bond make_bond() {
    Bond b;
    for (int i = 1; i <= kFlows; ++i) {
        b.dates.push_back(kStateDate + 182.625 * i);
        b.amounts.push_back(i == kFlows ? 102.5 : 2.5);
    }
    for (int j = 0; j < kBuckets; ++j) b.cuts.push_back(kStateDate + 365.25 * j);
    for (int s = 0; s < kStates; ++s) {
        const double y = 0.01 + 0.08 * s / kStates;
        double p = 0;
        for (int i = 0; i < kFlows; ++i) p += b.amounts[i] * std::pow(1 + y, -(b.dates[i] - kStateDate) / 365.25);
        b.prices.push_back(p);
    }
    return b;
}

struct Result {
    double yield, duration, convexity, buckets[kBuckets];
};

// The reference: zytm for the yield, zduracc for the duration sums, the rest inline.
void reference(const Bond& b, double price, Result* r) {
    double times[kFlows], pv[kFlows];
    for (int i = 0; i < kFlows; ++i) times[i] = (b.dates[i] - kStateDate) / 365.25;
    int error = 0;
    zytm(&r->yield, YIELD_EFFECTIVE, kFlows, times, b.amounts.data(), &price, &error);
    double tcd = 0, cd = 0;
    zduracc(&tcd, &cd, kFlows, times, b.amounts.data(), r->yield, &error);
    const double v = 1 / (1 + r->yield);
    double c = 0;
    for (int i = 0; i < kFlows; ++i) {
        pv[i] = b.amounts[i] * std::pow(v, times[i]);
        c += times[i] * times[i] * pv[i];
    }
    r->duration = tcd / price;
    r->convexity = c / price;
    for (double& x : r->buckets) x = 0;
    int j = 1;
    for (int i = 0; i < kFlows; ++i) {
        const double d = b.dates[i];
        if (d > b.cuts[kBuckets - 1]) continue;
        while (j < kBuckets && d > b.cuts[j]) ++j;
        const double w = (d - b.cuts[j - 1]) / (b.cuts[j] - b.cuts[j - 1]);
        r->buckets[j] += w * b.amounts[i];
        r->buckets[j - 1] += (1 - w) * b.amounts[i];
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    const Bond bond = make_bond();
    RSKCFSETTINGS settings{};
    settings.cut_points = bond.cuts.data();
    settings.bucket_count = kBuckets;
    settings.convert = 1;
    settings.gap = 1;
    settings.duration = settings.convexity = 1;
    settings.split_ratio = qor::missing();
    std::vector<double> pv(kFlows), converted(kFlows), second(kFlows), times(kFlows), repricing(kFlows);
    RSKCFWORK work{};
    work.capacity = kFlows;
    work.present_values = pv.data();
    work.converted = converted.data();
    work.converted_second = second.data();
    work.times = times.data();
    work.repricing = repricing.data();
    RSKCFFLOWS flows{};
    flows.count = kFlows;
    flows.dates = bond.dates.data();
    flows.amounts = bond.amounts.data();
    flows.switch_value = qor::missing();

    std::vector<Result> ours(kStates), theirs(kStates);
    auto run_ours = [&] {
        for (int s = 0; s < kStates; ++s) {
            Result& r = ours[s];
            double sum = 0;
            RSKCFCALL call{};
            call.state_date = kStateDate;
            call.price = bond.prices[s];
            call.yield = &r.yield;
            call.duration = &r.duration;
            call.convexity = &r.convexity;
            call.sum = &sum;
            call.gap = r.buckets;
            call.state_index = s;
            call.rate = 1.0;
            call.source = 1;
            call.quantity = 1;
            process_cashflow(&settings, &work, &call, &flows);
            r.yield = 1 / r.yield - 1;   // the place receives the discount base
        }
        benchmark::DoNotOptimize(ours.data());
    };
    auto run_reference = [&] {
        for (int s = 0; s < kStates; ++s) reference(bond, bond.prices[s], &theirs[s]);
        benchmark::DoNotOptimize(theirs.data());
    };

    run_ours();
    run_reference();
    double worst = 0;
    for (int s = 0; s < kStates; ++s) {
        worst = std::max(worst, std::fabs(ours[s].yield - theirs[s].yield));
        worst = std::max(worst, std::fabs(ours[s].duration - theirs[s].duration));
        worst = std::max(worst, std::fabs(ours[s].convexity - theirs[s].convexity) / theirs[s].convexity);
        for (int j = 0; j < kBuckets; ++j) worst = std::max(worst, std::fabs(ours[s].buckets[j] - theirs[s].buckets[j]));
    }
    if (worst > 1e-8) {
        std::printf("process_cashflow and the reference disagree by %.3g\n", worst);
        return 1;
    }
    const double ours_s = bench::best_seconds(kRounds, run_ours);
    const double theirs_s = bench::best_seconds(kRounds, run_reference);
    std::printf("process_cashflow, %d flows, %d buckets, %d states: %.3f us per state; zytm + zduracc + "
                "inline: %.3f us; ratio %.2f (target at most 1.5); largest difference %.2g (%s)\n",
                kFlows, kBuckets, kStates, 1e6 * ours_s / kStates, 1e6 * theirs_s / kStates, ours_s / theirs_s, worst,
                bench::machine_line().c_str());
    return 0;
}
