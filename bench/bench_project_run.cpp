// RUNPROJECT of 100,000 calls with distinct strikes under a P/L curve of 100 points on spot,
// against the bare work: the same method compiled once, run per position and state.
// The bare run is what the pricing cannot avoid: the compiled method run per position and
// state, instrument and state rebound by pointer stores, each value added to its state's sum.
// Both sides run on one thread (PAPC 0); the P/L curve's values are checked against the bare
// sums. A sampling thread reads RssAnon while the project runs, from the progress note at a tenth
// of the positions to the end; the PAPC 8 time is printed too.
// Then the threads: the same calls under a curve of 1,000 points, on one pricing thread (PAPC 1)
// and on eight (PAPC 8), interleaved with what the machine gives eight threads now (eight
// independent threads of plain arithmetic against one, bench::core_scaling). The run's speed-up
// on eight threads is printed as a fraction of the machine's, and the eight-thread run's
// processor time (every thread of the process) against the one-thread run's. The two curves are
// the same to the bit, and three of their points match the closed-form Black-Scholes sums.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_peers.h"
#include "bench/bench_support.h"
#include "common/methods/methods_library.h"
#include "host/compiler.h"
#include "runtime/submit/program_runner.h"

namespace {

constexpr int kPositions = 100000;
constexpr int kPoints = 100;          // spot from 50 to 149
constexpr double kRate = 0.03, kSigma = 0.2, kMaturity = 0.5;
constexpr double kRatioTarget = 2.0;
constexpr long kGrowthLimit = 2L * 1024 * 1024;
constexpr int kWidePoints = 1000;     // spot from 50 to 1049, the threads' curve
constexpr int kThreads = 8;
constexpr double kScalingTarget = 0.75;   // of the machine's eight-thread speed-up
constexpr double kCpuTarget = 1.25;       // processor time on eight threads over one
constexpr int kRounds = 2;

double strike_of(int i) { return 50 + i / 1000.0; }   // i = 1 .. kPositions
double spot_of(int point) { return 50 + point; }       // point = 0 .. kPoints - 1

const char kMethod[] =
    "sq = sqrt(maturity);\n"
    "d1 = (log(spot / strike) + (rate + 0.5 * sigma * sigma) * maturity) / (sigma * sq);\n"
    "_value_ = spot * probnorm(d1) - strike * exp(-rate * maturity) * probnorm(d1 - sigma * sq);\n";

std::string setup_program() {
    std::ostringstream p;
    p << "options generic;\n"
      << "data work.calls; do i = 1 to " << kPositions << "; InstID = cats('C', i); strike = 50 + i / 1000;"
      << " maturity = " << kMaturity << "; Holding = 1; output; end; drop i; run;\n"
      << "data work.mkt; spot = 100; rate = " << kRate << "; sigma = " << kSigma << "; run;\n"
      << "proc zozu;\n  environment new=big 'data' autosave;\n"
      << "  declare instvars=(strike maturity) num var rfvars=(spot rate sigma) num var;\n"
      << "  method bs kind=price;\n" << kMethod << "  endmethod;\n"
      << "  instrument Call variables=(strike maturity Holding) methods=(price bs);\n"
      << "  instdata calls file=work.calls type=Call format=simple;\n"
      << "  sources book calls;\n  read book out=bookfile;\n"
      << "  marketdata mkt file=work.mkt type=current;\n"
      << "  plcurve curve spot (min=50 max=" << 50 + kPoints - 1 << " n=" << kPoints << ") value;\n"
      << "  plcurve wide spot (min=50 max=" << 50 + kWidePoints - 1 << " n=" << kWidePoints << ") value;\n"
      << "  project p1 portfolio=bookfile analysis=(curve) marketdata=mkt rundate='15MAR2021'd out=res"
      << " outpath='data';\n"
      << "  project p2 portfolio=bookfile analysis=(wide) marketdata=mkt rundate='15MAR2021'd out=res"
      << " outpath='data';\nrun;\n";
    return p.str();
}

// The run: the environment is not saved at the step's end (saving copies the environment's
// files aside, which is no part of running the project). A progress note every tenth of the
// positions marks where the memory growth is measured from.
std::string run_program(int papc, const char* project = "p1") {
    return "options generic papc=" + std::to_string(papc) +
           ";\nproc zozu;\n  environment open=big 'data' noautosave;\n  runproject " + project + " prgsnote=" +
           std::to_string(kPositions / 10) + ";\nrun;\n"
           "libname res 'data/res';\n"
           "data work.curve; set res.plcurve; format Value best16.; run;\n"
           "proc export data=work.curve outfile='plcurve.csv' dbms=csv replace; run;\n";
}

long rss_anon_bytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("RssAnon:", 0) == 0) return std::atol(line.c_str() + 8) * 1024;
    return 0;
}

double process_cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

struct RunFigures {
    double seconds = 0;
    double cpu_seconds = 0;   // processor time of the calling thread
    double process_cpu = 0;   // processor time of every thread of the process
    long growth = -1;         // RssAnon growth from the note at a tenth of the positions to the end
    bool ok = false;
};

// Watches the log (standard error) for the progress note at a tenth of the positions: the log
// goes through a pipe whose reader passes every byte on and raises the flag at the note.
class NoteWatch {
public:
    explicit NoteWatch(std::atomic<bool>* seen) : seen_(seen) {
        int ends[2];
        if (pipe(ends) != 0) return;
        std::fflush(stderr);
        saved_ = dup(2);
        dup2(ends[1], 2);
        close(ends[1]);
        reader_ = std::thread([this, in = ends[0]] { pass_on(in); });
    }
    ~NoteWatch() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        dup2(saved_, 2);   // the pipe's last writer goes: the reader sees its end
        reader_.join();
        close(saved_);
    }

private:
    void pass_on(int in) {
        const std::string note = std::to_string(kPositions / 10) + " of " + std::to_string(kPositions) + " positions";
        std::string line;
        char chunk[4096];
        for (ssize_t n; (n = read(in, chunk, sizeof chunk)) > 0;) {
            if (write(saved_, chunk, static_cast<size_t>(n)) < 0) break;
            for (ssize_t i = 0; i < n; ++i) {
                if (chunk[i] != '\n') {
                    line += chunk[i];
                    continue;
                }
                if (line.find(note) != std::string::npos) seen_->store(true);
                line.clear();
            }
        }
        close(in);
    }
    std::atomic<bool>* seen_;
    int saved_ = -1;
    std::thread reader_;
};

// Runs the project once, sampling RssAnon every 2 ms.
RunFigures run_project(int papc, const char* project = "p1") {
    std::vector<std::pair<bool, long>> samples;   // (after the note, RssAnon)
    std::atomic<bool> done{false}, tenth{false};
    RunFigures f;
    {
        NoteWatch watch(&tenth);
        std::thread sampler([&] {
            while (!done.load()) {
                const bool after = tenth.load();
                samples.emplace_back(after, rss_anon_bytes());
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        const auto t0 = std::chrono::steady_clock::now();
        const double cpu0 = bench::thread_cpu_seconds();
        const double process0 = process_cpu_seconds();
        const auto result = qor::runtime::run_program_text(run_program(papc, project), "bench_project_run");
        f.cpu_seconds = bench::thread_cpu_seconds() - cpu0;
        f.process_cpu = process_cpu_seconds() - process0;
        f.seconds = bench::seconds_since(t0);
        samples.emplace_back(true, rss_anon_bytes());
        done = true;
        sampler.join();
        f.ok = result.worst_code == 0;
    }
    long at_tenth = -1, highest = 0;
    for (const auto& [after, bytes] : samples) {
        if (!after) continue;
        if (at_tenth < 0) at_tenth = bytes;
        highest = std::max(highest, bytes);
    }
    f.growth = at_tenth < 0 ? -1 : highest - at_tenth;
    return f;
}

// The curve's value per point, from the exported P/L curve data set (its Value column).
std::vector<double> curve_values() { return bench::csv_column("plcurve.csv", "Value"); }

// The wide curve's value at `point`: the closed-form Black-Scholes calls summed over the book.
double closed_form_sum(int point) {
    const double spot = spot_of(point), root = std::sqrt(kMaturity);
    auto cdf = [](double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); };
    double sum = 0;
    for (int i = 1; i <= kPositions; ++i) {
        const double k = strike_of(i);
        const double d1 = (std::log(spot / k) + (kRate + 0.5 * kSigma * kSigma) * kMaturity) / (kSigma * root);
        sum += spot * cdf(d1) - k * std::exp(-kRate * kMaturity) * cdf(d1 - kSigma * root);
    }
    return sum;
}

struct ThreadFigures {
    double one = 1e30, many = 1e30;            // wall seconds, best of the rounds
    double one_cpu = 1e30, many_cpu = 1e30;    // processor seconds of the process, best of the rounds
    double machine = 0;                        // the machine's speed-up on eight threads, best
    bool ok = true;
    bool same_curve = true;
    double worst = 0;                          // largest relative difference to the closed form
};

// The wide curve on one and on eight pricing threads, interleaved with the machine's figure.
ThreadFigures measure_threads() {
    ThreadFigures f;
    std::vector<double> first;
    for (int r = 0; r < kRounds; ++r) {
        f.machine = std::max(f.machine, kThreads * bench::core_scaling(kThreads));
        const RunFigures one = run_project(1, "p2");
        const std::vector<double> curve_one = curve_values();
        const RunFigures many = run_project(kThreads, "p2");
        const std::vector<double> curve_many = curve_values();
        f.ok = f.ok && one.ok && many.ok && curve_one.size() == static_cast<size_t>(kWidePoints);
        f.same_curve = f.same_curve && curve_one == curve_many && (first.empty() || first == curve_one);
        if (first.empty()) first = curve_one;
        f.one = std::min(f.one, one.seconds);
        f.many = std::min(f.many, many.seconds);
        f.one_cpu = std::min(f.one_cpu, one.process_cpu);
        f.many_cpu = std::min(f.many_cpu, many.process_cpu);
    }
    if (first.size() == static_cast<size_t>(kWidePoints))
        for (int point : {0, kWidePoints / 20, kWidePoints - 1}) {
            const double expected = closed_form_sum(point);
            f.worst = std::max(f.worst, std::fabs(first[static_cast<size_t>(point)] - expected) / std::fabs(expected));
        }
    return f;
}

struct MarketRecord {
    double spot, rate, sigma;
};
struct CallRecord {
    double strike, maturity;
};

// The bare work: the method compiled once; per position its record, per state its market
// record, bound by pointer stores; each value added to its state's sum.
std::vector<double> bare_run(double* seconds, double* cpu_seconds) {
    cmp_session* s = nullptr;
    cmpints(&s, nullptr);
    methods_install_library(s);
    const cmp_member market[] = {{"SPOT", CMP_MEMBER_NUMBER, 0}, {"RATE", CMP_MEMBER_NUMBER, 8},
                                 {"SIGMA", CMP_MEMBER_NUMBER, 16}};
    const cmp_member inst[] = {{"STRIKE", CMP_MEMBER_NUMBER, 0}, {"MATURITY", CMP_MEMBER_NUMBER, 8}};
    cmpinss(s, "_BENCH_MKT_", -1, market, 3, sizeof(MarketRecord));
    cmpstri(s, "_BENCH_MKT_", -1, "_BENCH_MKT_INST_", -1, 1);
    cmpinss(s, "_BENCH_CALL_", -1, inst, 2, sizeof(CallRecord));
    cmpstri(s, "_BENCH_CALL_", -1, "_BENCH_CALL_INST_", -1, 1);
    const std::string text = std::string("method bs kind=price;\n") + kMethod + "endmethod;\nrunmethod bs;\n";
    std::stringstream lines(text);
    for (std::string l; std::getline(lines, l);) cmpprss(s, l.c_str(), -1, nullptr, 0, nullptr, 0);
    cmpprss(s, CMP_END_MARKER, -1, nullptr, 0, nullptr, 0);
    if (cmpgen(s, 1) != 0) std::abort();
    cmp_instance* in = cmpinsb(s, 0);
    void** bases = cmpbasev(in);
    const int market_slot = cmpbasei(s, "_BENCH_MKT_INST_", -1);
    const int call_slot = cmpbasei(s, "_BENCH_CALL_INST_", -1);
    const double* value = cmppdva(in, cmpsyms(s, "_VALUE_", -1));
    std::vector<MarketRecord> states(kPoints);
    for (int k = 0; k < kPoints; ++k) states[static_cast<size_t>(k)] = MarketRecord{spot_of(k), kRate, kSigma};
    std::vector<CallRecord> calls(kPositions);
    for (int i = 0; i < kPositions; ++i) calls[static_cast<size_t>(i)] = CallRecord{strike_of(i + 1), kMaturity};
    std::vector<double> sums(kPoints, 0.0);
    const auto t0 = std::chrono::steady_clock::now();
    const double cpu0 = bench::thread_cpu_seconds();
    for (int i = 0; i < kPositions; ++i) {
        bases[call_slot] = &calls[static_cast<size_t>(i)];
        for (int k = 0; k < kPoints; ++k) {
            bases[market_slot] = &states[static_cast<size_t>(k)];
            if (cmpfrun(in, static_cast<double>(k)) != 0) std::abort();
            sums[static_cast<size_t>(k)] += *value;
        }
    }
    *cpu_seconds = bench::thread_cpu_seconds() - cpu0;
    *seconds = bench::seconds_since(t0);
    cmpends(s);
    return sums;
}

}  // namespace

int main() {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qor_bench_project_run_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "data");
    std::filesystem::current_path(dir);
    if (qor::runtime::run_program_text(setup_program(), "bench_project_run").worst_code != 0) {
        std::printf("bench_project_run: the set-up program failed\n");
        return 1;
    }
    RunFigures ours = run_project(0);
    const std::vector<double> curve = curve_values();
    double bare_seconds = 0, bare_cpu = 0;
    const std::vector<double> sums = bare_run(&bare_seconds, &bare_cpu);
    if (!ours.ok || curve.size() != sums.size() || ours.growth < 0) {
        std::printf("bench_project_run: the run failed, gave no progress note or its curve has %zu points, not %d\n",
                    curve.size(), kPoints);
        return 1;
    }
    auto largest_difference = [&sums](const std::vector<double>& values) {
        if (values.size() != sums.size()) return 1.0;
        double worst = 0;
        for (size_t k = 0; k < sums.size(); ++k)
            worst = std::max(worst, std::fabs(values[k] - sums[k]) / std::max(1.0, std::fabs(sums[k])));
        return worst;
    };
    const double worst = largest_difference(curve);
    const RunFigures threaded = run_project(8);
    const double worst_threaded = largest_difference(curve_values());
    const std::string load_before = bench::machine_line();
    const ThreadFigures scaling = measure_threads();
    std::filesystem::current_path(dir.parent_path());
    std::filesystem::remove_all(dir);

    std::printf("RUNPROJECT, %d calls x %d curve points (%ld pricings), PAPC 0\n", kPositions, kPoints,
                static_cast<long>(kPositions) * kPoints);
    std::printf("  project run (open, run, results)   : %8.3f s\n", ours.seconds);
    std::printf("  bare compiled method, same work    : %8.3f s\n", bare_seconds);
    std::printf("  ratio run/bare                     : %8.2f (target at most %.0f)\n", ours.seconds / bare_seconds,
                kRatioTarget);
    std::printf("  processor time run/bare            : %8.2f (%.3f s / %.3f s, one thread each)\n",
                ours.cpu_seconds / bare_cpu, ours.cpu_seconds, bare_cpu);
    std::printf("  RssAnon growth 10%%..100%% positions : %8.2f MB (target below %.0f MB)\n",
                static_cast<double>(ours.growth) / 1048576.0, static_cast<double>(kGrowthLimit) / 1048576.0);
    std::printf("  curve against bare sums            : largest relative difference %.3g\n", worst);
    std::printf("  PAPC 8 project run                 : %8.3f s (%s, curve against bare sums %.3g)\n",
                threaded.seconds, threaded.ok ? "ok" : "failed", worst_threaded);
    std::printf("  %s\n", load_before.c_str());
    const double speed_up = scaling.one / scaling.many;
    const double fraction = scaling.machine > 0 ? speed_up / scaling.machine : 0;
    const double cpu_ratio = scaling.many_cpu / scaling.one_cpu;
    std::printf("RUNPROJECT, %d calls x %d curve points, PAPC 1 against PAPC %d (best of %d, interleaved)\n",
                kPositions, kWidePoints, kThreads, kRounds);
    std::printf("  one pricing thread                 : %8.3f s (processor %.3f s)\n", scaling.one, scaling.one_cpu);
    std::printf("  %d pricing threads                  : %8.3f s (processor %.3f s)\n", kThreads, scaling.many,
                scaling.many_cpu);
    std::printf("  speed-up on %d threads              : %8.2f; the machine's: %.2f\n", kThreads, speed_up,
                scaling.machine);
    std::printf("  speed-up over the machine's        : %8.2f (target at least %.2f)\n", fraction, kScalingTarget);
    std::printf("  processor time %d threads / one     : %8.2f (target at most %.2f)\n", kThreads, cpu_ratio,
                kCpuTarget);
    std::printf("  curves on 1 and %d threads          : %s; closed form: largest relative difference %.3g\n",
                kThreads, scaling.same_curve ? "the same to the bit" : "DIFFER", scaling.worst);
    std::printf("  %s\n", bench::machine_line().c_str());
    return worst < 1e-9 && threaded.ok && worst_threaded < 1e-9 && scaling.ok && scaling.same_curve &&
                   scaling.worst < 1e-9
               ? 0
               : 1;
}
