// Portfolio optimisation against scipy. (a) The expected-shortfall linear programme of 10,000
// scenarios of 50 assets at tail probability 0.05 with a return target, in the sparse layout the
// optimisation analysis writes: qor running PROC LINPROG on it (read the data set, solve, write
// OUT= and ROWOUT=) against bench/optimisation_scipy.py, which loads the same scenarios as raw
// doubles, builds the same programme with scipy.sparse, solves it with linprog(method='highs') and
// saves the weights. Both sides run on one thread, from inputs this benchmark writes once from a
// fixed seed (the data set is imported before the timing starts); wall-clock medians of three
// interleaved runs each. The two optima must agree within 1e-7 relative.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"

#ifndef QOR_BINARY
#define QOR_BINARY "qor"
#endif
#ifndef QOR_BENCH_DIR
#define QOR_BENCH_DIR "bench"
#endif

namespace {

constexpr int kScenarios = 10000;
constexpr int kAssets = 50;
constexpr double kAlpha = 0.05;
constexpr int kRounds = 3;
constexpr double kRatioTarget = 2.0;
constexpr double kAgreement = 1e-7;
constexpr unsigned kSeed = 20261212;

// The scenario returns of a one-factor market (each asset its own mean, volatility and loading),
// their means, and the programme in the sparse layout: objective "ES", bounds (upper 1 per asset,
// the threshold "VAR" free), the budget, one row per scenario and the return target last.
double write_inputs(const std::filesystem::path& dir) {
    std::mt19937_64 random(kSeed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::vector<double> drift(kAssets), vol(kAssets), loading(kAssets);
    for (int j = 0; j < kAssets; ++j) {
        drift[j] = 0.0002 + 0.0008 * unit(random);
        vol[j] = 0.01 + 0.02 * unit(random);
        loading[j] = 0.2 + 0.7 * unit(random);
    }
    std::vector<double> r(static_cast<size_t>(kScenarios) * kAssets), mu(kAssets, 0.0);
    for (int s = 0; s < kScenarios; ++s) {
        const double market = normal(random);
        for (int j = 0; j < kAssets; ++j) {
            const double own = normal(random);
            const double value = drift[j] + vol[j] * (loading[j] * market + std::sqrt(1 - loading[j] * loading[j]) * own);
            r[static_cast<size_t>(s) * kAssets + static_cast<size_t>(j)] = value;
            mu[static_cast<size_t>(j)] += value / kScenarios;
        }
    }
    std::ofstream(dir / "scenarios.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(r.data()), static_cast<std::streamsize>(r.size() * sizeof(double)));
    std::ofstream(dir / "means.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(mu.data()), static_cast<std::streamsize>(mu.size() * sizeof(double)));
    double target = 0;
    for (double m : mu) target += m / kAssets;   // the equal-weight portfolio's return: feasible

    std::ofstream lp(dir / "lpin.csv");
    lp.precision(17);
    lp << "_ROW_,_CONTYPE_,_COL_,_COEF_\nES,MIN,,\nES,,VAR,1\n";
    const double excess = (1.0 / kAlpha) / kScenarios;
    for (int k = 1; k <= kScenarios; ++k) lp << "ES,,Z" << k << "," << excess << "\n";
    lp << "LB,LOWERBD,,\nUB,UPPERBD,,\n";
    for (int j = 1; j <= kAssets; ++j) lp << "UB,,X" << j << ",1\n";
    lp << "LB,,VAR,-1e30\nBUDGET,EQ,_RHS_,1\n";
    for (int j = 1; j <= kAssets; ++j) lp << "BUDGET,,X" << j << ",1\n";
    for (int k = 1; k <= kScenarios; ++k) {
        lp << "S" << k << ",GE,_RHS_,0\nS" << k << ",,Z" << k << ",1\nS" << k << ",,VAR,1\n";
        for (int j = 1; j <= kAssets; ++j)
            lp << "S" << k << ",,X" << j << "," << r[static_cast<size_t>(k - 1) * kAssets + static_cast<size_t>(j - 1)] << "\n";
    }
    lp << "RETCON,GE,_RHS_," << target << "\n";
    for (int j = 1; j <= kAssets; ++j) lp << "RETCON,,X" << j << "," << mu[static_cast<size_t>(j - 1)] << "\n";
    return target;
}

// The optimum that PROC LINPROG left in _ORLP_ ("STATUS=SUCCESSFUL OBJECTIVE=..."), as the run's
// %PUT wrote it to the log; NaN when not there.
double qor_objective(const std::filesystem::path& log) {
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
        const size_t at = line.find("STATUS=SUCCESSFUL OBJECTIVE=");
        if (at != std::string::npos) return std::atof(line.c_str() + at + 28);
    }
    return NAN;
}

double scipy_objective(const std::filesystem::path& csv) {
    std::ifstream in(csv);
    std::string line;
    if (std::getline(in, line) && line.rfind("objective,", 0) == 0) return std::atof(line.c_str() + 10);
    return NAN;
}

}  // namespace

int main() {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qor_bench_optimisation_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const double target = write_inputs(dir);
    std::ofstream(dir / "import.qor") << "libname b '.';\nproc import datafile=\"lpin.csv\" out=b.lpin dbms=csv replace; run;\n";
    std::ofstream(dir / "solve.qor")
        << "libname b '.';\nproc linprog data=b.lpin out=b.cols rowout=b.rows noprint; run;\n%put &_ORLP_;\n";
    const std::string in_dir = "cd '" + dir.string() + "' && ";
    const std::string qor_env = "QORUSER='" + dir.string() + "' OMP_NUM_THREADS=1 '" QOR_BINARY "' ";
    if (bench::command_seconds(in_dir + qor_env + "--log import.log import.qor > /dev/null") < 0) {
        std::printf("the import of the programme failed: see %s\n", dir.string().c_str());
        return 1;
    }
    char arguments[160];
    std::snprintf(arguments, sizeof arguments, " . %d %d %.17g %.17g", kScenarios, kAssets, kAlpha, target);
    const std::string qor = in_dir + qor_env + "--log solve.log solve.qor > /dev/null";
    const std::string scipy =
        in_dir + "OMP_NUM_THREADS=1 /usr/bin/python3 '" QOR_BENCH_DIR "/optimisation_scipy.py'" + arguments;

    std::vector<double> ours, theirs;
    const bool ran = bench::time_interleaved(kRounds, qor, scipy, &ours, &theirs);
    const double our_objective = qor_objective(dir / "solve.log");
    const double their_objective = scipy_objective(dir / "es_scipy.csv");
    const bool agree = std::fabs(our_objective - their_objective) <= kAgreement * std::fabs(their_objective);

    std::printf("(a) expected-shortfall programme: %d scenarios x %d assets, alpha %.2f, one thread each\n", kScenarios,
                kAssets, kAlpha);
    std::printf("  qor PROC LINPROG (read, solve, write), median of %d : %8.3f s\n", kRounds, bench::median(ours));
    std::printf("  scipy linprog highs (load, solve, save), median of %d: %8.3f s\n", kRounds, bench::median(theirs));
    std::printf("  ratio qor/scipy                                     : %8.2f (target at most %.0f)\n",
                bench::median(ours) / bench::median(theirs), kRatioTarget);
    std::printf("  optimum: qor %.12g, scipy %.12g (%s within %.0e relative)\n", our_objective, their_objective,
                agree ? "agree" : "do NOT agree", kAgreement);
    std::printf("  %s\n", bench::machine_line().c_str());
    if (ran && agree) std::filesystem::remove_all(dir);
    else std::printf("  the runs are kept in %s\n", dir.string().c_str());
    return ran && agree ? 0 : 1;
}
