// A book of calls beside one position whose type runs its helper by a name the position holds
// (CALLSUBR of a computed name), under a P/L curve on spot. That type's states each start from a
// copy of the position's values and run neither in the compiled loop's lanes nor in flight; the
// calls' type keeps both. Timed on four pricing threads, interleaved rounds, best of each:
//   plain  the calls alone                    mixed  the calls and the named-call position
//   named  the named-call position alone      one    one call alone
// What a run costs around its pricing (opening the environment, the curve's output) is the one
// call's run: the books' pricing is their run less that. The named-call position's own cost is
// named - one; the mixed book's pricing should cost at most 1.1 x the plain book's plus that. The mixed curve is checked
// against plain + named point by point, and against the mixed curve on one pricing thread, to
// the bit. Prints the load average the figures were measured under.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_peers.h"
#include "bench/bench_support.h"
#include "runtime/submit/program_runner.h"

namespace {

constexpr int kCalls = 2000;
constexpr int kPoints = 10000;   // spot from 50 to 10049
constexpr int kThreads = 4;
constexpr int kRounds = 3;
constexpr double kTarget = 1.1;

const char kBlackScholes[] =
    "sq = sqrt(maturity);\n"
    "d1 = (log(spot / strike) + (rate + 0.5 * sigma * sigma) * maturity) / (sigma * sq);\n"
    "lv = spot * probnorm(d1) - strike * exp(-rate * maturity) * probnorm(d1 - sigma * sq);\n";

std::string setup_program() {
    std::ostringstream p;
    p << "options generic;\n"
      << "data work.calls; do i = 1 to " << kCalls << "; InstID = cats('C', i); strike = 50 + i / 10;"
      << " maturity = 0.5; output; end; drop i; run;\n"
      << "data work.one; set work.calls(obs=1); run;\n"
      << "data work.named; length InstID $8 hname $8; InstID = 'N1'; strike = 120; maturity = 0.5;"
      << " hname = 'hbs'; run;\n"
      << "data work.mkt; spot = 100; rate = 0.03; sigma = 0.2; run;\n"
      << "proc zozu;\n  environment new=named 'data' autosave;\n"
      << "  declare instvars=(strike maturity) num var instvars=(hname) char var rfvars=(spot rate sigma) num var;\n"
      << "  method hbs;\n" << kBlackScholes << "  endmethod;\n"
      << "  method bs kind=price;\n" << kBlackScholes << "  _value_ = lv;\n  endmethod;\n"
      << "  method byname kind=price; call callsubr(hname); _value_ = lv; endmethod;\n"
      << "  instrument Call variables=(strike maturity) methods=(price bs);\n"
      << "  instrument Named variables=(strike maturity hname) methods=(price byname);\n"
      << "  instdata calls file=work.calls type=Call format=simple;\n"
      << "  instdata one file=work.one type=Call format=simple;\n"
      << "  instdata named file=work.named type=Named format=simple;\n"
      << "  sources plain calls;\n  sources mixed calls named;\n  sources alone named;\n  sources single one;\n"
      << "  read plain out=plainfile;\n  read mixed out=mixedfile;\n  read alone out=namedfile;\n"
      << "  read single out=onefile;\n"
      << "  marketdata mkt file=work.mkt type=current;\n"
      << "  plcurve curve spot (min=50 max=" << 50 + kPoints - 1 << " n=" << kPoints << ") value;\n";
    for (const char* book : {"plain", "mixed", "named", "one"})
        p << "  project " << book << " portfolio=" << book << "file analysis=(curve) marketdata=mkt"
          << " rundate='15MAR2021'd out=" << book << " outpath='data';\n";
    p << "run;\n";
    return p.str();
}

// The project's run, its P/L curve exported to <project>.csv. The market data are made again:
// WORK is the process's, and each run opens the environment anew.
std::string run_program(const std::string& project, int papc) {
    return "options generic papc=" + std::to_string(papc) +
           ";\ndata work.mkt; spot = 100; rate = 0.03; sigma = 0.2; run;\n"
           "proc zozu;\n  environment open=named 'data' noautosave;\n  runproject " + project + ";\nrun;\n"
           "libname res 'data/" + project + "';\n"
           "data work.curve; set res.plcurve; format Value best16.; run;\n"
           "proc export data=work.curve outfile='" + project + ".csv' dbms=csv replace; run;\n";
}

// Seconds of one run of the project; negative when it failed.
double run_seconds(const std::string& project, int papc) {
    const auto t0 = std::chrono::steady_clock::now();
    const auto result = qor::runtime::run_program_text(run_program(project, papc), "bench_named_call_types");
    const double seconds = bench::seconds_since(t0);
    return result.worst_code == 0 ? seconds : -1;
}

std::vector<double> curve_of(const std::string& project) { return bench::csv_column(project + ".csv", "Value"); }

}  // namespace

int main() {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qor_bench_named_call_types_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "data");
    std::filesystem::current_path(dir);
    if (qor::runtime::run_program_text(setup_program(), "bench_named_call_types").worst_code != 0) {
        std::printf("bench_named_call_types: the set-up program failed\n");
        return 1;
    }
    const std::string load_before = bench::machine_line();
    const std::vector<std::string> projects = {"plain", "mixed", "named", "one"};
    std::vector<double> best(projects.size(), 1e30);
    bool ran = true;
    for (int r = 0; r < kRounds; ++r)
        for (size_t k = 0; k < projects.size(); ++k) {
            const double s = run_seconds(projects[k], kThreads);
            ran = ran && s > 0;
            best[k] = std::min(best[k], s);
        }
    const std::vector<double> plain = curve_of("plain"), mixed = curve_of("mixed"), named = curve_of("named");
    ran = ran && run_seconds("mixed", 1) > 0;
    const std::vector<double> mixed_one_thread = curve_of("mixed");
    const std::string load_after = bench::machine_line();
    std::filesystem::current_path(dir.parent_path());
    std::filesystem::remove_all(dir);

    double worst = 0;
    const bool sized = plain.size() == static_cast<size_t>(kPoints) && mixed.size() == plain.size() &&
                       named.size() == plain.size();
    for (size_t k = 0; sized && k < plain.size(); ++k)
        worst = std::max(worst, std::fabs(mixed[k] - (plain[k] + named[k])) / std::max(1.0, std::fabs(mixed[k])));
    const bool same_on_one_thread = sized && mixed == mixed_one_thread;
    const double own = std::max(0.0, best[2] - best[3]);
    const double plain_pricing = best[0] - best[3], mixed_pricing = best[1] - best[3];
    const double allowed = kTarget * plain_pricing + own;

    std::printf("RUNPROJECT, %d calls x %d curve points, PAPC %d, best of %d interleaved rounds\n", kCalls, kPoints,
                kThreads, kRounds);
    std::printf("  calls alone (plain)                  : %8.3f s\n", best[0]);
    std::printf("  calls and the named-call position    : %8.3f s\n", best[1]);
    std::printf("  named-call position alone            : %8.3f s\n", best[2]);
    std::printf("  one call alone (the run around)      : %8.3f s\n", best[3]);
    std::printf("  the named-call position's own cost   : %8.3f s (alone less one call alone)\n", own);
    std::printf("  pricing: plain %.3f s, mixed %.3f s  : mixed / plain %.3f\n", plain_pricing, mixed_pricing,
                mixed_pricing / plain_pricing);
    std::printf("  mixed / (%.1f x plain + own cost)     : %8.3f (target at most 1)\n", kTarget, mixed_pricing / allowed);
    std::printf("  mixed curve against plain + named    : largest relative difference %.3g\n", worst);
    std::printf("  mixed curve on 1 and %d threads       : %s\n", kThreads,
                same_on_one_thread ? "the same to the bit" : "DIFFER");
    std::printf("  before: %s\n", load_before.c_str());
    std::printf("  after:  %s\n", load_after.c_str());
    return ran && sized && worst < 1e-9 && same_on_one_thread ? 0 : 1;
}
