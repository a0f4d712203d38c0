// Speed of the cash-flow built-ins, each against the same work written in C++, single-threaded,
// on the same data, with the results cross-checked, ratios printed in one run:
// (a) PV_CASHFLOW of a 20-flow instrument on a 10-point curve, run per state through cmpfrun,
//     against the same interpolation and discounting in C++ (target: at most 2);
// (b) process_cashflow over a 20-flow bond (yield, present values, Macaulay duration and
//     convexity, 10 gap buckets) against direct calls of zytm and zduracc plus the present
//     values, convexity and linear bucket split written inline (target: at most 1.5).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_engine.h"
#include "bench/bench_support.h"
#include "common/numeric/bond_yield.h"
#include "common/numeric/linalg.h"
#include "engine/builtins/cashflow_evaluation.h"
#include "engine/compiler/compiler_driver.h"
#include "engine/compiler/method_objects.h"
#include "engine/compiler/special_functions.h"
#include "engine/model/arrays/arrays.h"
#include "engine/model/variables/variables.h"
#include "engine/run/project_run.h"
#include "engine/tables/compiled_library_records.h"
#include "engine/tables/variable_record.h"
#include "host/missing.h"
#include "host/pool.h"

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

// ---- (a) PV_CASHFLOW through cmpfrun against C++ ----

constexpr int kCurvePoints = 10;
const double kPointYears[kCurvePoints] = {0.25, 0.5, 1, 2, 3, 5, 7, 10, 20, 30};

// The yields of state s: a curve rising from 1% to 5%, shifted by up to 2 points.
double state_yield(int s, int k) { return 0.01 + 0.04 * k / (kCurvePoints - 1) + 0.02 * s / kStates; }

// The same interpolation and discounting as the built-in: annual effective yields, linear
// between the enclosing points, flat beyond the ends; flows on or before the state date as they are.
double reference_pv(const Bond& b, const double* yields) {
    double sum = 0;
    for (int i = 0; i < kFlows; ++i) {
        const double t = (b.dates[i] - kStateDate) / 365.25;
        if (t <= 0) {
            sum += b.amounts[i];
            continue;
        }
        double y;
        if (t <= kPointYears[0]) {
            y = yields[0];
        } else if (t >= kPointYears[kCurvePoints - 1]) {
            y = yields[kCurvePoints - 1];
        } else {
            int k = 0;
            while (!(kPointYears[k] < t && t <= kPointYears[k + 1])) ++k;
            y = yields[k] + (yields[k + 1] - yields[k]) * (t - kPointYears[k]) / (kPointYears[k + 1] - kPointYears[k]);
        }
        sum += b.amounts[i] * std::pow(1 + y, -t);
    }
    return sum;
}

int declare_factor(RSKCON* con, const char* name, uint32_t type, double years, RSKVARIABLE** out) {
    RSKVARDEF request{};
    request.name = name;
    request.name_length = -1;
    request.kind = RSKVKIND_FACTOR;
    request.data_type = type;
    request.role = 321;   // IR
    request.currency = "USD";
    request.currency_length = -1;
    request.maturity = years;
    request.maturity_unit = 4;
    request.scale = qor::missing();
    request.environment = con->current_environment;
    return engine_routine<EngineSlot::rskvard>()(con, out, &request);
}

// Returns the ratio, or a negative value when the set-up or the cross-check fails.
double bench_present_value(const Bond& bond) {
    bench::EngineStep engine;
    RSKCON* con = engine.con;
    // The state date, as the pricing gives it, and the curve USD of 10 points.
    double state_date = kStateDate;
    RSKVARIABLE* date = con->system_variables != nullptr ? con->system_variables->date : nullptr;
    if (date == nullptr) return -1;
    void* saved_date = date->value;
    date->value = &state_date;
    std::vector<std::string> names;
    for (int k = 0; k < kCurvePoints; ++k) {
        names.push_back("USD" + std::to_string(k + 1));
        if (declare_factor(con, names.back().c_str(), 1, kPointYears[k], nullptr) != 0) return -1;
    }
    RSKVARIABLE* curve = nullptr;
    if (declare_factor(con, "USD", RSKDTYPE_ARRAY, qor::missing(), &curve) != 0 || curve == nullptr) return -1;
    for (const std::string& n : names)
        if (rskarya(con, curve, n.c_str(), -1) != 0) return -1;
    if (engine_routine<EngineSlot::rsk0>()(con) != 0) return -1;

    // The method's program: the flows as arrays, the curve's yields in the state, one call.
    RSKCMPCON handle{};
    RSKRUNCOMPILE run{};
    handle.con = con;
    handle.execution_blocks = 1;
    handle.pool = xmpoolc(16384, 16384, 0);
    run.execution_blocks = 1;
    con->run_compile = &run;
    cmp_session* session = nullptr;
    cmp_hooks hooks{};
    std::vector<std::string> source = {"array d[" + std::to_string(kFlows) + "];",
                                       "array a[" + std::to_string(kFlows) + "];",
                                       "array usd[" + std::to_string(kCurvePoints) + "];"};
    source.push_back("x = PV_CASHFLOW(" + std::to_string(kFlows) + ", d, a, usd);");
    double ratio = -1;
    cmp_instance* instance = nullptr;
    bool built = cmpints(&session, &hooks) == 0 && (handle.compilation.program = session) != nullptr &&
                 cmpdyna(session) == 0 && install_special_functions(&handle) == 0;
    for (size_t i = 0; built && i < source.size(); ++i) {
        char text[512], error[512];
        built = cmpprss(session, source[i].c_str(), static_cast<int>(source[i].size()), text, sizeof text, error,
                        sizeof error) <= 0;
        if (!built) std::printf("(a) refused: %s %s\n", source[i].c_str(), error);
    }
    if (built) built = cmpprss(session, CMP_END_MARKER, -1, nullptr, 0, nullptr, 0) == CMP_COMPLETE && cmpgen(session, 1) == 0;
    if (built) instance = cmpinsb(session, 0);
    cmp_symbol* usd = instance != nullptr ? cmpsyms(session, "USD", -1) : nullptr;
    cmp_symbol* x = instance != nullptr ? cmpsyms(session, "X", -1) : nullptr;
    if (usd != nullptr && x != nullptr) {
        double* result = cmppdva(instance, x);
        double* yields[kCurvePoints];
        for (int k = 0; k < kCurvePoints; ++k) yields[k] = cmpmatn(instance, usd, k + 1, 1);
        // The flows are the instrument's: set once, as a position's values are.
        cmp_symbol* d = cmpsyms(session, "D", -1);
        cmp_symbol* a = cmpsyms(session, "A", -1);
        for (int i = 0; i < kFlows; ++i) {
            *cmpmatn(instance, d, i + 1, 1) = bond.dates[i];
            *cmpmatn(instance, a, i + 1, 1) = bond.amounts[i];
        }
        std::vector<double> ours(kStates), theirs(kStates), state(kCurvePoints);
        bool failed = false;
        auto run_ours = [&] {
            for (int s = 0; s < kStates; ++s) {
                for (int k = 0; k < kCurvePoints; ++k) *yields[k] = state_yield(s, k);
                failed |= cmpfrun(instance, s + 1) != 0;
                ours[s] = *result;
            }
            benchmark::DoNotOptimize(ours.data());
        };
        auto run_reference = [&] {
            for (int s = 0; s < kStates; ++s) {
                for (int k = 0; k < kCurvePoints; ++k) state[k] = state_yield(s, k);
                theirs[s] = reference_pv(bond, state.data());
            }
            benchmark::DoNotOptimize(theirs.data());
        };
        run_ours();
        run_reference();
        double worst = 0;
        for (int s = 0; s < kStates; ++s) worst = std::max(worst, std::fabs(ours[s] / theirs[s] - 1));
        if (failed || !(worst < 1e-13)) {
            std::printf("(a) PV_CASHFLOW and the reference disagree by %.3g%s\n", worst, failed ? " (a run failed)" : "");
        } else {
            const double ours_s = bench::best_seconds(kRounds, run_ours);
            const double theirs_s = bench::best_seconds(kRounds, run_reference);
            ratio = ours_s / theirs_s;
            std::printf("(a) PV_CASHFLOW, %d flows, %d-point curve, %d states through cmpfrun: %.3f us per state; "
                        "C++: %.3f us; ratio %.2f (target at most 2); largest relative difference %.2g\n",
                        kFlows, kCurvePoints, kStates, 1e6 * ours_s / kStates, 1e6 * theirs_s / kStates, ratio, worst);
        }
    } else {
        std::printf("(a) the PV_CASHFLOW program cannot be built\n");
    }
    if (session != nullptr) cmpends(session);
    con->run_compile = nullptr;
    xmpoold(handle.pool);
    date->value = saved_date;
    return ratio;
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
    if (bench_present_value(bond) < 0) return 1;
    std::printf("(b) process_cashflow, %d flows, %d buckets, %d states: %.3f us per state; zytm + zduracc + "
                "inline: %.3f us; ratio %.2f (target at most 1.5); largest difference %.2g (%s)\n",
                kFlows, kBuckets, kStates, 1e6 * ours_s / kStates, 1e6 * theirs_s / kStates, ours_s / theirs_s, worst,
                bench::machine_line().c_str());
    return 0;
}
