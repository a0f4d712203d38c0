// A program's second process against its first: a project run of 1,000 bonds (annual coupons by a
// DO WHILE loop, 1 to 10 years, discounted at the annual rate: a power, whose lane form the loop in
// lanes calls) under a P/L curve of 100 levels of the rate, each run a fresh qor
// process on the machine code (QOR_METHODS_TIER=native). The first process of a round, with an
// empty methods cache, compiles the methods and the loop over states and keeps them; the second,
// under the same address-space randomisation (its libraries at other addresses), must find the
// loop under the same key and load it (the tier's trace says which), and a third with the
// randomisation off (setarch -R), loading from the same cache, is the reference: the second's
// pricing time (its log's "Pricing time") is at most 1.2 times the third's. Peak resident sizes
// are printed beside them. Each round has a cache of its own; the medians of the rounds are
// compared. Every process's curve is the same to the bit, and three of its points match the sum
// of the bonds' discounted flows computed here.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_peers.h"
#include "bench/bench_processes.h"
#include "bench/bench_support.h"

#ifndef QOR_BINARY
#define QOR_BINARY "qor"
#endif

namespace fs = std::filesystem;

namespace {

constexpr int kBonds = 1000;
constexpr int kPoints = 100;            // rate from 0.01 to 0.109
constexpr int kRounds = 5;
constexpr double kRatioTarget = 1.2;    // the second process's pricing over a run without randomisation
constexpr double kAgreement = 1e-9;     // relative, against the discounted flows summed here

double coupon_of(int i) { return 1 + i % 7; }   // i = 1 .. kBonds
int maturity_of(int i) { return 1 + i % 10; }
double rate_of(int point) { return 0.01 + 0.001 * point; }

std::string define_program() {
    std::ostringstream p;
    p << "options generic nodate;\nlibname d 'data';\n"
      << "data work.bonds; do i = 1 to " << kBonds << "; InstID = cats('B', i); coupon = 1 + mod(i, 7);"
      << " maturity = 1 + mod(i, 10); Holding = 1; output; end; drop i; run;\n"
      << "data d.mkt; rate = 0.03; run;\n"
      << "proc zozu;\n  environment new=cb 'data' autosave;\n"
      << "  declare instvars=(coupon maturity) num var rfvars=(rate) num var;\n"
      << "  method bond kind=price;\n"
      << "    pv = 0; t = 1;\n    do while (t <= maturity);\n      pv = pv + coupon * (1 + rate) ** (-t);\n"
      << "      t = t + 1;\n    end;\n    _value_ = pv + 100 * (1 + rate) ** (-maturity);\n  endmethod;\n"
      << "  instrument Bond variables=(coupon maturity Holding) methods=(price bond);\n"
      << "  instdata bonds file=work.bonds type=Bond format=simple;\n"
      << "  sources book bonds;\n  read book out=bookfile;\n"
      << "  marketdata mkt file=d.mkt type=current;\n"
      << "  plcurve curve rate (min=0.01 max=" << rate_of(kPoints - 1) << " n=" << kPoints << ") value;\n"
      << "  project p1 portfolio=bookfile analysis=(curve) marketdata=mkt rundate='15MAR2021'd out=res"
      << " outpath='data';\nrun;\n";
    return p.str();
}

std::string run_program() {
    return "options generic nodate stimer;\nlibname d 'data';\nproc zozu;\n  environment open=cb 'data' noautosave;\n  runproject p1;\nrun;\n"
           "libname res 'data/res';\n"
           "data work.curve; set res.plcurve; format Value best16.; run;\n"
           "proc export data=work.curve outfile='plcurve.csv' dbms=csv replace; run;\n";
}

// The curve's value at `point`, summed here: each bond's coupons and face discounted at the rate.
double curve_value(int point) {
    const double r = rate_of(point);
    double sum = 0;
    for (int i = 1; i <= kBonds; ++i) {
        for (int t = 1; t <= maturity_of(i); ++t) sum += coupon_of(i) * std::pow(1 + r, -t);
        sum += 100 * std::pow(1 + r, -maturity_of(i));
    }
    return sum;
}

// "Pricing time: M minutes S seconds" from a run's log, in seconds; -1 when absent.
double pricing_time_of(const fs::path& log) {
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
        const size_t at = line.find("Pricing time: ");
        if (at == std::string::npos) continue;
        double minutes = 0, seconds = 0;
        if (std::sscanf(line.c_str() + at, "Pricing time: %lf minutes %lf seconds", &minutes, &seconds) == 2)
            return minutes * 60 + seconds;
    }
    return -1;
}

// What the tier's trace says of the loop over states: "compiled <key>", "loaded <key>", or "".
std::string loop_of(const fs::path& log) {
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
        for (const char* how : {"compiled", "loaded"}) {
            const std::string said = std::string("The loop over states was ") + how;
            const size_t at = line.find(said);
            if (at == std::string::npos) continue;
            const size_t key = line.find("(states-", at);
            const size_t end = key == std::string::npos ? key : line.find(')', key);
            return std::string(how) + " " + (end == std::string::npos ? "-" : line.substr(key + 1, end - key - 1));
        }
    }
    return "";
}

struct Run {
    double pricing = -1;   // seconds, as the log gives it
    double wall = 0;       // the whole process
    double peak_mib = 0;
    std::string loop;      // loop_of
    std::vector<double> curve;
};

// One qor process of the run program in `dir`, its methods cache `cache`; `fixed`: with the
// address-space randomisation off (through setarch, as a user would).
bool run_qor(const fs::path& dir, const fs::path& cache, const std::string& name, bool fixed, Run* out) {
    const fs::path log = dir / (name + ".log");
    std::vector<std::string> argv = {QOR_BINARY, "--log", log.string(), "run.qor"};
    if (fixed) argv.insert(argv.begin(), {"setarch", "-R"});
    const auto t0 = std::chrono::steady_clock::now();
    const bench::Ended e = bench::finish(
        bench::start(argv, dir, dir / (name + ".out"),
                     {"QORUSER=" + (dir / "qoruser").string(), "QOR_METHODS_CACHE=" + cache.string(),
                      "QOR_METHODS_TIER=native", "QOR_NATIVE_TRACE=1"}));
    out->wall = bench::seconds_since(t0);
    out->peak_mib = e.peak_mib;
    out->pricing = pricing_time_of(log);
    out->loop = loop_of(log);
    out->curve = bench::csv_column((dir / "plcurve.csv").string(), "Value");
    if (!e.ok || out->pricing < 0 || out->curve.size() != static_cast<size_t>(kPoints)) {
        std::fprintf(stderr, "qor failed on %s, gave no pricing time or no curve: see %s\n", name.c_str(), log.c_str());
        return false;
    }
    return true;
}

// Whether setarch can turn the randomisation off here (a container may forbid the personality).
bool can_fix_layout() {
    return std::system("setarch -R true >/dev/null 2>&1") == 0;
}

}  // namespace

int main() {
    const fs::path dir = fs::temp_directory_path() / ("bench_states_cache." + std::to_string(getpid()));
    fs::create_directories(dir / "qoruser");
    fs::create_directories(dir / "data");
    std::ofstream(dir / "define.qor") << define_program();
    std::ofstream(dir / "run.qor") << run_program();
    std::printf("%s\n", bench::machine_line().c_str());
    const bool fixed = can_fix_layout();
    if (!fixed) std::printf("setarch -R cannot turn the randomisation off here: the reference runs with it on\n");
    {
        bench::Ended e = bench::finish(bench::start({QOR_BINARY, "--log", (dir / "define.log").string(), "define.qor"},
                                                    dir, dir / "define.out", {"QORUSER=" + (dir / "qoruser").string()}));
        if (!e.ok) {
            std::fprintf(stderr, "the book could not be defined: see %s\n", (dir / "define.log").c_str());
            return 1;
        }
    }
    std::vector<double> first_pricing, second_pricing, fixed_pricing, first_peak, second_peak, fixed_peak;
    std::vector<double> first_wall, second_wall, fixed_wall;
    std::vector<double> curve;
    bool loads = true, same = true;
    for (int r = 0; r < kRounds; ++r) {
        const fs::path cache = dir / ("cache" + std::to_string(r));
        Run first, second, third;
        if (!run_qor(dir, cache, "first", false, &first) || !run_qor(dir, cache, "second", false, &second) ||
            !run_qor(dir, cache, "fixed", fixed, &third))
            return 1;
        const std::string key = first.loop.rfind("compiled ", 0) == 0 ? first.loop.substr(9) : "";
        const bool round_loads = !key.empty() && second.loop == "loaded " + key && third.loop == "loaded " + key;
        if (!round_loads)
            std::printf("round %d: the loop was %s, then %s, then %s\n", r + 1, first.loop.c_str(), second.loop.c_str(),
                        third.loop.c_str());
        loads = loads && round_loads;
        if (curve.empty()) curve = first.curve;
        same = same && first.curve == curve && second.curve == curve && third.curve == curve;
        first_pricing.push_back(first.pricing);
        second_pricing.push_back(second.pricing);
        fixed_pricing.push_back(third.pricing);
        first_peak.push_back(first.peak_mib);
        second_peak.push_back(second.peak_mib);
        fixed_peak.push_back(third.peak_mib);
        first_wall.push_back(first.wall);
        second_wall.push_back(second.wall);
        fixed_wall.push_back(third.wall);
        size_t entries = 0;
        for (const auto& e : fs::directory_iterator(cache)) entries += e.path().extension() == ".qmc";
        if (r == 0) std::printf("entries in a round's cache after its three processes: %zu\n", entries);
    }
    double worst = 0;
    for (int point : {0, kPoints / 2, kPoints - 1}) {
        const double want = curve_value(point);
        worst = std::max(worst, std::fabs(curve[static_cast<size_t>(point)] - want) / want);
    }
    std::printf("curve of %d points over %d bonds: every process the same bits: %s; largest relative difference from "
                "the discounted flows summed here, at three points: %.2e (within %.0e: %s)\n",
                kPoints, kBonds, same ? "yes" : "NO", worst, kAgreement, worst <= kAgreement ? "yes" : "NO");
    std::printf("the second process loads the loop the first kept, under the same key, in every round: %s\n",
                loads ? "yes" : "NO");
    auto line = [](const char* what, const std::vector<double>& pricing, const std::vector<double>& wall,
                   const std::vector<double>& peak) {
        std::printf("  %-44s pricing %6.2f s (%.2f..%.2f), process %6.2f s, peak %6.1f MiB\n", what,
                    bench::median(pricing), *std::min_element(pricing.begin(), pricing.end()),
                    *std::max_element(pricing.begin(), pricing.end()), bench::median(wall), bench::median(peak));
    };
    std::printf("medians of %d rounds (pricing: the log's, to 0.01 s; range in brackets):\n", kRounds);
    line("first process (compiles)", first_pricing, first_wall, first_peak);
    line("second process (loads)", second_pricing, second_wall, second_peak);
    line(fixed ? "randomisation off, setarch -R (loads)" : "reference, randomisation on (loads)", fixed_pricing,
         fixed_wall, fixed_peak);
    // the log gives hundredths of a second: a pricing of a few hundredths is compared at that grain
    const double second = std::max(bench::median(second_pricing), 0.01);
    const double reference = std::max(bench::median(fixed_pricing), 0.01);
    const double ratio = second / reference;
    std::printf("second over first: pricing %.2f, peak %.2f\n", second / std::max(bench::median(first_pricing), 0.01),
                bench::median(second_peak) / bench::median(first_peak));
    std::printf("second over randomisation off: pricing %.2f (target <= %.1f)\n", ratio, kRatioTarget);
    std::printf("  after: %s\n", bench::machine_line().c_str());
    fs::remove_all(dir);
    return loads && same && worst <= kAgreement && ratio <= kRatioTarget ? 0 : 1;
}
