// Portfolio optimisation against scipy, in two parts.
// (a) The expected-shortfall linear programme of 10,000 scenarios of 50 assets at tail probability
// 0.05 with a return target, in the sparse layout the optimisation analysis writes: qor running
// PROC LINPROG on it (read the data set, solve, write OUT= and ROWOUT=) against
// bench/optimisation_scipy.py, which loads the same scenarios as raw doubles, builds the same
// programme with scipy.sparse, solves it with linprog(method='highs') and saves the weights. The
// data set is imported before the timing starts; the two optima must agree within 1e-7 relative.
// (b) The minimum-variance frontier of 100 cells at 10 return targets over 5,000 draws, through
// the engine's nonlinear path as the analysis drives it (scenario means, covariance with divisor
// N, then per target znlo_target, znloinit, znlorun, znlopost with the engine's callbacks and the
// "qornlobr" module, the module bound before the clock as a run binds it once) against
// bench/minimum_variance_scipy.py, which forms the same covariance with numpy and solves each
// target with scipy.optimize.minimize(method='SLSQP') given the analytic gradient and the
// constraints' Jacobians, from the same start x = 0; its clock starts after the scenarios are
// loaded. Every optimal standard deviation must agree within 1e-6 relative.
// Both sides run on one thread, from inputs this benchmark writes once from a fixed seed;
// wall-clock medians of interleaved runs, with the load average they were measured under.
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

#include "bench/bench_engine.h"
#include "bench/bench_support.h"
#include "engine/analyses/optimisation/optimisation_measures.h"
#include "engine/analyses/optimisation/optimisation_nlo.h"
#include "engine/tables/optimisation_run_records.h"
#include "engine/tables/run_block.h"
#include "host/nlo_bridge.h"
#include "host/pool.h"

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

// (b): the minimum-variance frontier.
constexpr int kCells = 100;
constexpr int kDraws = 5000;
constexpr int kTargets = 10;
constexpr int kFrontierRounds = 5;
constexpr double kFrontierAgreement = 1e-6;
constexpr unsigned kFrontierSeed = 20261213;
// The option text the analysis hands the module when the step gives no NLOPTIONS.
constexpr char kEngineOptions[] = "GCONV=1e-13";
// SLSQP's stopping test is an absolute change of the objective, a variance near 1e-5 to 1e-4
// here: 1e-14 is the loosest power of ten whose optima lie within the agreement of the exact
// ones (from the Lagrange conditions on the active set); 1e-13 leaves them some 1e-5 off.
constexpr double kSlsqpFtol = 1e-14;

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

// (a): runs both sides, prints the figures; true when both ran and the optima agree.
bool expected_shortfall_programme(const std::filesystem::path& dir) {
    const double target = write_inputs(dir);
    std::ofstream(dir / "import.qor") << "libname b '.';\nproc import datafile=\"lpin.csv\" out=b.lpin dbms=csv replace; run;\n";
    std::ofstream(dir / "solve.qor")
        << "libname b '.';\nproc linprog data=b.lpin out=b.cols rowout=b.rows noprint; run;\n%put &_ORLP_;\n";
    const std::string in_dir = "cd '" + dir.string() + "' && ";
    const std::string qor_env = "QORUSER='" + dir.string() + "' OMP_NUM_THREADS=1 '" QOR_BINARY "' ";
    if (bench::command_seconds(in_dir + qor_env + "--log import.log import.qor > /dev/null") < 0) {
        std::printf("the import of the programme failed: see %s\n", dir.string().c_str());
        return false;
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
    return ran && agree;
}

// Scenario values of cells driven by three factors, each cell its own drift, volatility and
// loadings, written as raw doubles (draws x cells); and ten return targets from the equal-weight
// portfolio's mean return (feasible) up to 90% of the largest cell mean, written beside them.
struct Frontier {
    std::vector<double> scenarios;
    std::vector<double> targets;
};

Frontier write_frontier_inputs(const std::filesystem::path& dir) {
    std::mt19937_64 random(kFrontierSeed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> normal(0.0, 1.0);
    constexpr int kFactors = 3;
    std::vector<double> drift(kCells), vol(kCells), loading(static_cast<size_t>(kCells) * kFactors);
    for (int c = 0; c < kCells; ++c) {
        drift[static_cast<size_t>(c)] = 0.0001 + 0.0009 * unit(random);
        vol[static_cast<size_t>(c)] = 0.005 + 0.02 * unit(random);
        for (int f = 0; f < kFactors; ++f) loading[static_cast<size_t>(c * kFactors + f)] = 0.5 * unit(random);
    }
    Frontier frontier;
    frontier.scenarios.resize(static_cast<size_t>(kDraws) * kCells);
    std::vector<double> mean(kCells, 0.0);
    for (int s = 0; s < kDraws; ++s) {
        double factor[kFactors];
        for (double& f : factor) f = normal(random);
        for (int c = 0; c < kCells; ++c) {
            double common = 0, squares = 0;
            for (int f = 0; f < kFactors; ++f) {
                const double l = loading[static_cast<size_t>(c * kFactors + f)];
                common += l * factor[f];
                squares += l * l;
            }
            const double value =
                drift[static_cast<size_t>(c)] + vol[static_cast<size_t>(c)] * (common + std::sqrt(1 - squares) * normal(random));
            frontier.scenarios[static_cast<size_t>(s) * kCells + static_cast<size_t>(c)] = value;
            mean[static_cast<size_t>(c)] += value / kDraws;
        }
    }
    double low = 0;
    for (double m : mean) low += m / kCells;
    const double high = 0.9 * *std::max_element(mean.begin(), mean.end());
    for (int k = 0; k < kTargets; ++k) frontier.targets.push_back(low + (high - low) * k / (kTargets - 1));
    std::ofstream(dir / "minvar_scenarios.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(frontier.scenarios.data()),
               static_cast<std::streamsize>(frontier.scenarios.size() * sizeof(double)));
    std::ofstream(dir / "minvar_targets.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(frontier.targets.data()),
               static_cast<std::streamsize>(frontier.targets.size() * sizeof(double)));
    return frontier;
}

// One pass of the engine over the frontier, as the analysis makes it for one group and horizon:
// the scenario means, the covariance, the problem record, and each target solved from x = 0.
// The module stays bound across passes (a run binds it once). Fills the optimal standard
// deviations; false when a step fails or a target is left unsolved.
struct EngineFrontier {
    RSKCON* con;
    RSKNLOCOMM nlo{};   // the module bound to nlo.handle once, before the passes
    std::vector<uint8_t> excluded = std::vector<uint8_t>(kDraws, 0);
    std::vector<double> means = std::vector<double>(kCells, 0.0);
    std::vector<double> work = std::vector<double>(kDraws, 0.0);

    explicit EngineFrontier(RSKCON* engine) : con(engine) {}

    bool solve(std::vector<double>& scenarios, const std::vector<double>& targets, std::vector<double>& optima) {
        RSKOPTINFO info{};
        info.excluded = excluded.data();
        info.means = means.data();
        info.scenarios = scenarios.data();
        RSKOPTRES res{};
        res.problem = RSKOPT_MIN_STD;
        res.problem_flags[RSKOPT_MIN_STD] = 1;
        res.pctldef = 5;
        res.alpha = res.alpha_option = 0.05;
        res.n = kCells;
        res.draws = kDraws;
        res.work = work.data();
        res.work_length = kDraws;
        std::vector<uint8_t> solved(static_cast<size_t>(kTargets), 0);
        std::vector<double> objective(static_cast<size_t>(kTargets)), constraint(static_cast<size_t>(kTargets));
        RSKOPTRESULT result{};
        result.solved = solved.data();
        result.objective = objective.data();
        result.constraint = constraint.data();
        result.targets = const_cast<double*>(targets.data());
        result.target_count = kTargets;
        nlo.con = con;
        nlo.res = &res;
        nlo.options = kEngineOptions;
        nlo.loaded = 1;
        nlo.problem = RSKOPTPROBLEM{};

        if (opt_scenario_means(&info, kCells, kDraws) != kDraws) return false;
        if (getcovmat(con, &res, &info) != 0 || znlostri(con, &nlo) != 0) return false;
        znlo_scenarios(&nlo, &info);
        bool all = true;
        for (int k = 0; k < kTargets; ++k) {
            znlo_target(&nlo, targets[static_cast<size_t>(k)]);
            if (znloinit(con, &nlo) != 0) return false;
            znlorun(con, &nlo);
            znlopost(&nlo, &result, &info, k, RSKOPT_STD, RSKOPT_RETURN);
            all = all && nlo.status >= 0;
        }
        optima = objective;
        return all;
    }
};

// SLSQP's seconds on its own clock and its optima, as the script wrote them; empty on failure.
bool scipy_frontier(const std::filesystem::path& csv, double* seconds, std::vector<double>& optima) {
    std::ifstream in(csv);
    std::string line;
    if (!std::getline(in, line) || line.rfind("seconds,", 0) != 0) return false;
    *seconds = std::atof(line.c_str() + 8);
    optima.clear();
    while (std::getline(in, line)) optima.push_back(std::atof(line.c_str() + line.find(',') + 1));
    return optima.size() == static_cast<size_t>(kTargets);
}

// (b): runs both sides, prints the figures; true when both ran and every optimum agrees.
bool minimum_variance_frontier(const std::filesystem::path& dir) {
    Frontier frontier = write_frontier_inputs(dir);
    bench::EngineStep step;
    step.con->run_block = new RSKRUNBLOCK{};
    step.con->run_pool = xmpoolc(1 << 20, 1 << 20, 0);
    EngineFrontier engine(step.con);
    if (qor_nlo_load(kNloBridgeModule, &engine.nlo.handle) != 0) {
        std::printf("(b) the module %s cannot be bound\n", kNloBridgeModule);
        return false;
    }
    char arguments[160];
    std::snprintf(arguments, sizeof arguments, " . %d %d %.17g", kDraws, kCells, kSlsqpFtol);
    const std::string scipy = "cd '" + dir.string() +
                              "' && OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 MKL_NUM_THREADS=1 /usr/bin/python3 '" QOR_BENCH_DIR
                              "/minimum_variance_scipy.py'" +
                              arguments;

    std::vector<double> ours, theirs, our_optima, their_optima;
    bool ran = true;
    for (int r = 0; r < kFrontierRounds && ran; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        ran = engine.solve(frontier.scenarios, frontier.targets, our_optima);
        ours.push_back(bench::seconds_since(t0));
        double seconds = 0;
        ran = ran && std::system(scipy.c_str()) == 0 && scipy_frontier(dir / "minvar_scipy.csv", &seconds, their_optima);
        theirs.push_back(seconds);
    }
    engine.nlo.handle.entries.release(&engine.nlo.handle);
    xmpoold(step.con->run_pool);
    step.con->run_pool = nullptr;
    delete step.con->run_block;
    step.con->run_block = nullptr;

    double worst = 0;
    if (ran)
        for (int k = 0; k < kTargets; ++k) {
            const double a = our_optima[static_cast<size_t>(k)], b = their_optima[static_cast<size_t>(k)];
            worst = std::max(worst, std::isfinite(a) ? std::fabs(a - b) / std::fabs(b) : INFINITY);
        }
    const bool agree = ran && worst <= kFrontierAgreement;
    std::printf("(b) minimum-variance frontier: %d cells, %d targets, %d draws, one thread each\n", kCells, kTargets,
                kDraws);
    if (!ran) {
        std::printf("  a side failed: see %s\n", dir.string().c_str());
        return false;
    }
    std::printf("  engine znloinit/znlorun/znlopost, median of %d   : %8.4f s\n", kFrontierRounds, bench::median(ours));
    std::printf("  scipy SLSQP, analytic derivatives, median of %d  : %8.4f s\n", kFrontierRounds, bench::median(theirs));
    std::printf("  ratio engine/scipy                               : %8.2f (target below 1)\n",
                bench::median(ours) / bench::median(theirs));
    std::printf("  optima from %.6g to %.6g; largest relative difference %.2e (%s within %.0e)\n", our_optima.front(),
                our_optima.back(), worst, agree ? "agree" : "do NOT agree", kFrontierAgreement);
    std::printf("  %s\n", bench::machine_line().c_str());
    return agree;
}

}  // namespace

// Without an argument both parts run; "a" or "b" runs that part alone.
int main(int argc, char** argv) {
    // Both sides on one thread: the solver's libraries read these when they start, so the
    // benchmark runs itself again with them set.
    const char* one = std::getenv("OMP_NUM_THREADS");
    if (one == nullptr || std::string(one) != "1") {
        setenv("OMP_NUM_THREADS", "1", 1);
        setenv("OPENBLAS_NUM_THREADS", "1", 1);
        setenv("MKL_NUM_THREADS", "1", 1);
        execv("/proc/self/exe", argv);
    }
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qor_bench_optimisation_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string part = argc > 1 ? argv[1] : "";
    const bool programme = part == "b" || expected_shortfall_programme(dir);
    const bool frontier = part == "a" || minimum_variance_frontier(dir);
    if (programme && frontier) std::filesystem::remove_all(dir);
    else std::printf("the runs are kept in %s\n", dir.string().c_str());
    return programme && frontier ? 0 : 1;
}
