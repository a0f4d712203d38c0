// The deterministic functions' cost per value: the one-number form and the 4- and 8-lane forms
// of exp, log, pow and the normal law, against glibc (and the common library's normal law, which
// is written over glibc's exp), against numpy/scipy in a subprocess of the same run (the same
// inputs: their sums cross-check), and SLEEF's FMA-free deterministic variants ("cinz") against
// the FMA ones ("finz") that the library uses. Each side is timed over the same in-cache array,
// the sides interleaved round by round (ours, numpy's script, ours again), best of the rounds. A
// second case times Phi's lane forms over inputs that mix its branches within a group of lanes.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_peers.h"
#include "bench/bench_support.h"
#include "bench/sleef_variants.h"
#include "common/distributions/normal.h"
#include "host/deterministic_math.h"

#ifndef QOR_MATH_PEER_SCRIPT
#define QOR_MATH_PEER_SCRIPT "bench/peer_numpy_math.py"
#endif

namespace {

constexpr int kValues = 16384;
constexpr int kRounds = 60;
constexpr double kGolden = 0.6180339887498949;

// lo + (hi - lo) * frac(i * golden), as the numpy script makes them.
std::vector<double> inputs(double lo, double hi) {
    std::vector<double> v(kValues);
    for (int i = 0; i < kValues; ++i) v[static_cast<size_t>(i)] = lo + (hi - lo) * std::fmod(i * kGolden, 1.0);
    return v;
}

struct Inputs {
    std::vector<double> exp = inputs(-20.0, 20.0), log = inputs(1e-3, 1e3);
    std::vector<double> base = inputs(0.5, 2.0), power = inputs(-30.0, 30.0);
    std::vector<double> normal = inputs(-8.0, 8.0), p = inputs(1e-12, 1.0 - 1e-12);
};

using Unary = double (*)(double);
using Lanes = void (*)(const double*, double*);

double seconds_of(const std::function<void()>& work) {
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One timed variant: its best nanoseconds per value and the sum of its results.
struct Variant {
    std::string name;
    std::function<void(double*)> run;   // fills out[0 .. kValues)
    double best_ns = 1e30;
    double sum = 0;
};

std::function<void(double*)> one_by_one(const std::vector<double>& x, Unary f) {
    return [&x, f](double* out) {
        for (int i = 0; i < kValues; ++i) out[i] = f(x[static_cast<size_t>(i)]);
    };
}
std::function<void(double*)> in_lanes(const std::vector<double>& x, Lanes f, int width) {
    return [&x, f, width](double* out) {
        for (int i = 0; i < kValues; i += width) f(&x[static_cast<size_t>(i)], out + i);
    };
}

double glibc_exp(double x) { return std::exp(x); }
double glibc_log(double x) { return std::log(x); }

// numpy's lines "name ns sum"; empty with `note` set when the script could not run.
std::map<std::string, std::pair<double, double>> run_numpy(std::string& note) {
    std::map<std::string, std::pair<double, double>> r;
    std::string command = bench::python() + " '" + QOR_MATH_PEER_SCRIPT + "' " + std::to_string(kValues) + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        note = "could not start " + command;
        return r;
    }
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        std::istringstream in(line);
        std::string name;
        double ns = 0, sum = 0;
        if (in >> name >> ns >> sum) r[name] = {ns, sum};
        else note = line;
    }
    pclose(pipe);
    return r;
}

struct Group {
    std::string title, numpy_key;
    std::vector<Variant> variants;
};

void time_round(std::vector<Group>& groups, std::vector<double>& out) {
    for (Group& g : groups)
        for (Variant& v : g.variants) {
            double s = seconds_of([&] { v.run(out.data()); });
            v.best_ns = std::min(v.best_ns, s / kValues * 1e9);
        }
}

void BM_DeterministicMath(benchmark::State& state) {
    const Inputs in;
    const bool avx512 = __builtin_cpu_supports("avx512f"), avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    std::vector<Group> groups;
    auto add = [&](const std::string& title, const std::string& key, const std::vector<double>& x, Unary reference,
                   const char* reference_name, Unary one, Lanes four, Lanes eight) {
        groups.push_back({title, key,
                          {{reference_name, one_by_one(x, reference)},
                           {"ours, one value", one_by_one(x, one)},
                           {"ours, 4 lanes", in_lanes(x, four, 4)},
                           {"ours, 8 lanes", in_lanes(x, eight, 8)}}});
    };
    add("exp, x in [-20, 20]", "exp", in.exp, glibc_exp, "glibc exp", qmexp, qmexp4, qmexp8);
    add("log, x in [1e-3, 1e3]", "log", in.log, glibc_log, "glibc log", qmlog, qmlog4, qmlog8);
    add("normal cdf, x in [-8, 8]", "normal_cdf", in.normal, zprbnrm, "common zprbnrm (glibc exp)", qmprbnrm, qmprbnrm4,
        qmprbnrm8);
    add("normal quantile, p in (0, 1)", "normal_quantile", in.p, zprobit, "common zprobit (glibc log)", qmprobit,
        qmprobit4, qmprobit8);
    add("normal density, x in [-8, 8]", "normal_density", in.normal, zdnsnrm, "common zdnsnrm (glibc exp)", qmdnsnrm,
        qmdnsnrm4, qmdnsnrm8);
    groups.push_back({"pow, x in [0.5, 2], y in [-30, 30]", "pow",
                      {{"glibc pow", [&](double* out) {
                            for (int i = 0; i < kValues; ++i) out[i] = std::pow(in.base[static_cast<size_t>(i)], in.power[static_cast<size_t>(i)]);
                        }},
                       {"ours, one value", [&](double* out) {
                            for (int i = 0; i < kValues; ++i) out[i] = qmpow(in.base[static_cast<size_t>(i)], in.power[static_cast<size_t>(i)]);
                        }},
                       {"ours, 4 lanes", [&](double* out) {
                            for (int i = 0; i < kValues; i += 4) qmpow4(&in.base[static_cast<size_t>(i)], &in.power[static_cast<size_t>(i)], out + i);
                        }},
                       {"ours, 8 lanes", [&](double* out) {
                            for (int i = 0; i < kValues; i += 8) qmpow8(&in.base[static_cast<size_t>(i)], &in.power[static_cast<size_t>(i)], out + i);
                        }}}});
    Group sleef{"SLEEF's deterministic variants: FMA-free (cinz) against FMA (finz)", "", {}};
    sleef.variants.push_back({"exp cinz, one value", one_by_one(in.exp, sleef_variants::exp_cinz1)});
    if (avx2) {
        sleef.variants.push_back({"exp finz, one value", one_by_one(in.exp, sleef_variants::exp_finz1)});
        sleef.variants.push_back({"exp cinz, 4 lanes", in_lanes(in.exp, sleef_variants::exp_cinz4, 4)});
        sleef.variants.push_back({"exp finz, 4 lanes", in_lanes(in.exp, sleef_variants::exp_finz4, 4)});
    }
    if (avx512) {
        sleef.variants.push_back({"exp cinz, 8 lanes", in_lanes(in.exp, sleef_variants::exp_cinz8, 8)});
        sleef.variants.push_back({"exp finz, 8 lanes", in_lanes(in.exp, sleef_variants::exp_finz8, 8)});
    }
    sleef.variants.push_back({"log cinz, one value", one_by_one(in.log, sleef_variants::log_cinz1)});
    if (avx2) {
        sleef.variants.push_back({"log finz, one value", one_by_one(in.log, sleef_variants::log_finz1)});
        sleef.variants.push_back({"log cinz, 4 lanes", in_lanes(in.log, sleef_variants::log_cinz4, 4)});
        sleef.variants.push_back({"log finz, 4 lanes", in_lanes(in.log, sleef_variants::log_finz4, 4)});
    }
    if (avx512) {
        sleef.variants.push_back({"log cinz, 8 lanes", in_lanes(in.log, sleef_variants::log_cinz8, 8)});
        sleef.variants.push_back({"log finz, 8 lanes", in_lanes(in.log, sleef_variants::log_finz8, 8)});
    }
    if (avx512) groups.push_back(sleef);   // its file is compiled for AVX-512F

    std::vector<double> out(kValues);
    std::string note;
    std::map<std::string, std::pair<double, double>> numpy;
    for (auto _ : state) {
        for (int r = 0; r < kRounds / 2; ++r) time_round(groups, out);
        numpy = run_numpy(note);
        for (int r = 0; r < kRounds / 2; ++r) time_round(groups, out);
    }
    for (Group& g : groups)
        for (Variant& v : g.variants) {
            v.run(out.data());
            v.sum = 0;
            for (double x : out) v.sum += x;
        }
    std::printf("Cost per value over %d in-cache values, best of %d rounds (%s):\n", kValues, kRounds,
                bench::machine_line().c_str());
    for (const Group& g : groups) {
        std::printf("  %s\n", g.title.c_str());
        const double reference = g.variants.front().best_ns;
        for (const Variant& v : g.variants)
            std::printf("    %-30s %7.3f ns  %5.2fx the first line\n", v.name.c_str(), v.best_ns, reference / v.best_ns);
        if (g.numpy_key.empty()) continue;
        auto it = numpy.find(g.numpy_key);
        if (it == numpy.end()) {
            std::printf("    numpy peer skipped: %s\n", note.c_str());
            continue;
        }
        const Variant& widest = g.variants.back();
        double relative = std::fabs(it->second.second - widest.sum) / std::max(1.0, std::fabs(it->second.second));
        std::printf("    %-30s %7.3f ns  ours at 8 lanes %.2fx numpy's speed (sums agree to %.1e)\n", "numpy/scipy",
                    it->second.first, it->second.first / widest.best_ns, relative);
        state.counters[g.numpy_key + "_vs_numpy"] = it->second.first / widest.best_ns;
    }
    std::printf("  (the load average after the run: %s)\n", bench::machine_line().c_str());
}

// Phi in lanes over inputs whose groups mix Cody's three branches as a Black-Scholes surface's d1
// values do, and over inputs all in one branch: ns per 8-lane (and 4-lane) call against the
// one-number form run lane by lane over the same inputs, whose bits the lane forms must give.
struct BranchInputs {
    const char* title;
    std::vector<double> x;
};

// lo <= |x| <= hi, signs alternating, magnitudes by the golden sequence.
std::vector<double> magnitudes(double lo, double hi) {
    std::vector<double> v = inputs(lo, hi);
    for (size_t i = 1; i < v.size(); i += 2) v[i] = -v[i];
    return v;
}

// How many of the 8-lane groups of x take one, two or three of the branches (|x| / sqrt 2 up to
// 0.46875, up to 4, beyond).
std::string branch_mix(const std::vector<double>& x) {
    int groups[4] = {0, 0, 0, 0};
    for (size_t i = 0; i + 8 <= x.size(); i += 8) {
        bool taken[3] = {false, false, false};
        for (size_t k = i; k < i + 8; ++k) {
            double y = std::fabs(x[k] * 0.7071067811865476);
            taken[y <= 0.46875 ? 0 : y <= 4.0 ? 1 : 2] = true;
        }
        ++groups[taken[0] + taken[1] + taken[2]];
    }
    char line[128];
    std::snprintf(line, sizeof line, "8-lane groups taking 1/2/3 branches: %d/%d/%d", groups[1], groups[2], groups[3]);
    return line;
}

void BM_NormalCdfBranches(benchmark::State& state) {
    const BranchInputs cases[] = {{"mixed, x in [-15, 15] (a surface's d1)", inputs(-15.0, 15.0)},
                                  {"near zero only, |x| <= 0.66", magnitudes(0.0, 0.66)},
                                  {"middle only, 0.67 <= |x| <= 5.65", magnitudes(0.67, 5.65)},
                                  {"far only, 5.66 <= |x| <= 15", magnitudes(5.66, 15.0)}};
    std::vector<Group> groups;
    for (const BranchInputs& c : cases)
        groups.push_back({c.title, "",
                          {{"one-number form, lane by lane", one_by_one(c.x, qmprbnrm)},
                           {"4 lanes", in_lanes(c.x, qmprbnrm4, 4)},
                           {"8 lanes", in_lanes(c.x, qmprbnrm8, 8)}}});
    std::vector<double> out(kValues), one(kValues);
    for (auto _ : state)
        for (int r = 0; r < kRounds; ++r) time_round(groups, out);
    std::printf("Phi in lanes against the one-number form, %d in-cache values, best of %d rounds (%s):\n", kValues,
                kRounds, bench::machine_line().c_str());
    for (size_t g = 0; g < groups.size(); ++g) {
        groups[g].variants.front().run(one.data());
        std::printf("  %s; %s\n", groups[g].title.c_str(), branch_mix(cases[g].x).c_str());
        const double reference = groups[g].variants.front().best_ns;
        for (const Variant& v : groups[g].variants) {
            v.run(out.data());
            const bool same = std::memcmp(out.data(), one.data(), out.size() * sizeof(double)) == 0;
            std::printf("    %-30s %7.2f ns per 8 values  %5.2fx the one-number form%s\n", v.name.c_str(),
                        v.best_ns * 8, reference / v.best_ns, same ? "" : "  DIFFERENT BITS");
        }
        state.counters[std::string("cdf8_vs_one_") + std::to_string(g)] = reference / groups[g].variants.back().best_ns;
    }
    std::printf("  (the load average after the run: %s)\n", bench::machine_line().c_str());
}

}  // namespace

BENCHMARK(BM_NormalCdfBranches)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_DeterministicMath)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_MAIN();
