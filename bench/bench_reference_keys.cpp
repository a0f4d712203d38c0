// PV_CASHFLOW through a reference against the curve named directly: 200 bonds of 10 annual flows
// on a 10-point curve, priced in the base case and 10,000 states of a P/L curve on the curve's
// 5-year point (2,000,200 calls a run), RUNPROJECT on one thread (PAPC 0). Three types price the
// same bonds the same way and differ only in how the method names the curve:
//   direct   pv_cashflow(., , , gov)    the array itself
//   text     pv_cashflow(., , , ycc)    a reference keyed by the text variable ccy ('GOV')
//   number   pv_cashflow(., , , yn)     a reference keyed by the number grade (0.1)
// Each round runs the three projects one after the other (the order turning each round), and the
// best processor time of the calling thread over the rounds is kept. The P/L curves of the three
// must be equal to the bit, and its base value the bonds' present value computed here. Printed:
// the keyed runs' time over the direct run's (target: at most 1.05 each) and what a keyed call
// costs more than a direct one.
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

constexpr int kBonds = 200;
constexpr int kFlows = 10;
constexpr int kPoints = 10;
constexpr int kStates = 10000;
constexpr int kRounds = 5;
constexpr double kTarget = 1.05;
constexpr double kBaseDate = 14610;   // 1 January 2000 (NODATE)
const char* const kKinds[3] = {"direct", "text", "number"};

double yield_at(int point) { return 0.01 + 0.002 * point; }   // point 1 .. 10 years

std::string setup_program() {
    std::ostringstream p;
    p << "options generic nodate;\n"
      << "data work.bonds; length InstID $8 InstType $8 Currency $3 ccy $8 _CFCUR_ $3;\n"
      << "  Currency = 'EUR'; _CFCUR_ = 'EUR'; ccy = 'GOV'; grade = 0.1;\n"
      << "  do kind = 1 to 3;\n"
      << "    if kind = 1 then InstType = 'Direct'; else if kind = 2 then InstType = 'Text'; else InstType = 'Number';\n"
      << "    do b = 1 to " << kBonds << ";\n"
      << "      InstID = cats('B', b); coupon = 2 + mod(b, 7);\n"
      << "      do k = 1 to " << kFlows << ";\n"
      << "        _CFDATE_ = '01JAN2000'd + round(365.25 * (k + b / 400));\n"
      << "        _CFAMNT_ = coupon + 100 * (k = " << kFlows << "); output;\n"
      << "      end;\n    end;\n  end;\n  drop kind b k coupon;\nrun;\n"
      << "data work.direct; set work.bonds; if InstType = 'Direct'; run;\n"
      << "data work.text; set work.bonds; if InstType = 'Text'; run;\n"
      << "data work.number; set work.bonds; if InstType = 'Number'; run;\n"
      << "data work.mkt;";
    for (int i = 1; i <= kPoints; ++i) p << " g" << i << " = " << yield_at(i) << ";";
    p << " run;\nproc zozu;\n  environment new=keys 'data' autosave;\n  declare";
    for (int i = 1; i <= kPoints; ++i) p << " rfvars=g" << i << " num ir currency=EUR maturity=" << i << " y";
    p << "\n          instvars=(ccy) char var instvars=(grade) num var\n"
      << "          refvars=ycc array ir name=ccy refvars=yn array ir name=grade;\n"
      << "  arrays gov var=ir elements=(";
    for (int i = 1; i <= kPoints; ++i) p << (i > 1 ? " g" : "g") << i;
    p << ") currency=EUR refmap=(ycc GOV yn 0.1);\n"
      << "  method pvd kind=price; _value_ = pv_cashflow(., , , gov); endmethod;\n"
      << "  method pvt kind=price; _value_ = pv_cashflow(., , , ycc); endmethod;\n"
      << "  method pvn kind=price; _value_ = pv_cashflow(., , , yn); endmethod;\n"
      << "  instrument Direct kind=cashflows variables=(Currency ccy grade) methods=(price pvd);\n"
      << "  instrument Text kind=cashflows variables=(Currency ccy grade) methods=(price pvt);\n"
      << "  instrument Number kind=cashflows variables=(Currency ccy grade) methods=(price pvn);\n";
    for (const char* k : kKinds)
        p << "  instdata " << k << " file=work." << k << " format=cash_flow;\n"
          << "  sources s" << k << " " << k << ";\n  read s" << k << " out=f" << k << ";\n";
    p << "  marketdata mkt file=work.mkt type=current;\n"
      << "  plcurve curve g5 (min=0.005 max=0.06 n=" << kStates << ") value;\n";
    for (const char* k : kKinds)
        p << "  project p" << k << " portfolio=f" << k << " analysis=(curve) marketdata=mkt currency=EUR out=r" << k
          << " outpath='data';\n";
    p << "run;\n";
    return p.str();
}

std::string run_program(const char* kind) {
    return std::string("options generic nodate papc=0;\nproc zozu;\n  environment open=keys 'data' noautosave;\n") +
           "  runproject p" + kind + ";\nrun;\nlibname r 'data/r" + kind + "';\n" +
           "data work.curve; set r.plcurve; format Value best16.; run;\n" +
           "proc export data=work.curve outfile='" + kind + ".csv' dbms=csv replace; run;\n";
}

struct Run {
    double cpu = 0;
    std::vector<double> curve;
    bool ok = false;
};

Run run_one(const char* kind) {
    Run r;
    const double cpu0 = bench::thread_cpu_seconds();
    r.ok = qor::runtime::run_program_text(run_program(kind), "bench_reference_keys").worst_code == 0;
    r.cpu = bench::thread_cpu_seconds() - cpu0;
    r.curve = bench::csv_column(std::string(kind) + ".csv", "Value");
    return r;
}

// The book's base value computed here: every bond's flows discounted on the base curve.
double base_value() {
    auto curve = [](double t) {
        if (t <= 1) return yield_at(1);
        if (t >= kPoints) return yield_at(kPoints);
        const int k = static_cast<int>(std::floor(t));
        const double a = k, y = (t == a) ? yield_at(k) : yield_at(k) + (yield_at(k + 1) - yield_at(k)) * (t - a);
        return y;
    };
    double sum = 0;
    for (int b = 1; b <= kBonds; ++b)
        for (int k = 1; k <= kFlows; ++k) {
            const double date = kBaseDate + std::round(365.25 * (k + b / 400.0));
            const double amount = 2 + b % 7 + (k == kFlows ? 100 : 0);
            const double t = (date - kBaseDate) / 365.25;
            sum += amount * std::pow(1 + curve(t), -t);
        }
    return sum;
}

}  // namespace

int main() {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qor_bench_reference_keys_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "data");
    std::filesystem::current_path(dir);
    if (qor::runtime::run_program_text(setup_program(), "bench_reference_keys").worst_code != 0) {
        std::printf("bench_reference_keys: the set-up program failed\n");
        return 1;
    }
    const std::string load_before = bench::machine_line();
    double best[3] = {1e30, 1e30, 1e30};
    std::vector<double> curves[3];
    bool ok = true;
    for (int round = 0; round < kRounds; ++round)
        for (int i = 0; i < 3; ++i) {
            const int k = (i + round) % 3;
            Run r = run_one(kKinds[k]);
            ok = ok && r.ok && r.curve.size() == static_cast<size_t>(kStates);
            best[k] = std::min(best[k], r.cpu);
            curves[k] = std::move(r.curve);
        }
    const std::string load_after = bench::machine_line();
    std::filesystem::current_path(dir.parent_path());
    std::filesystem::remove_all(dir);
    if (!ok) {
        std::printf("bench_reference_keys: a run failed or its P/L curve does not have %d points\n", kStates);
        return 1;
    }
    const bool same = curves[0] == curves[1] && curves[0] == curves[2];
    // The P/L curve's point at the base 5-year yield (g5 = 0.02: point 2727 of 0 .. 9999 over 0.005 .. 0.06)
    // holds the base value's P/L of 0; its value is the book's value on the base curve.
    const int base_point = static_cast<int>(std::lround((yield_at(5) - 0.005) / (0.055 / (kStates - 1))));
    const double expected = base_value();
    const double at_base = curves[0][static_cast<size_t>(base_point)];
    const double base_error = std::fabs(at_base - expected) / expected;
    const double calls = static_cast<double>(kBonds) * (kStates + 1);
    std::printf("PV_CASHFLOW, %d bonds x %d flows on a %d-point curve, %d states + base (%.0f calls a run), PAPC 0, "
                "best of %d rounds\n",
                kBonds, kFlows, kPoints, kStates, calls, kRounds);
    std::printf("%s\n", load_before.c_str());
    std::printf("  direct (curve named):        %.3f s\n", best[0]);
    for (int k = 1; k < 3; ++k)
        std::printf("  keyed by %-6s variable:     %.3f s  ratio %.3f (target <= %.2f)  %+.1f ns a call\n",
                    kKinds[k], best[k], best[k] / best[0], kTarget, 1e9 * (best[k] - best[0]) / calls);
    std::printf("  P/L curves of the three equal to the bit: %s; value at the base curve %.10g, by hand %.10g "
                "(relative %.2g)\n",
                same ? "yes" : "NO", at_base, expected, base_error);
    std::printf("%s\n", load_after.c_str());
    return same && base_error < 1e-9 ? 0 : 1;
}
