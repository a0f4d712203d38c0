// A project run over an environment with many counterparty types, only one of which its
// counterparties use: 2,000, 32,000 and 200,000 types, each naming the same scoring method, beside
// an environment of one type. Each environment is defined and saved by one qor process; then a
// fresh process only opens it (the types' document read back), and another opens it and runs the
// project. What a type adds to the run is the run's own time (its log's "Total time of the run")
// less that of the run over one type, divided by the number of types added; it must be flat: at
// 200,000 types at most twice what it is at 32,000 (2,000 types add too little to measure against
// a run's own noise). What a type adds to opening (processor time of the process that only opens)
// and to the peak resident size is printed beside it. Each process is repeated and keeps its cheapest time and smallest peak. The run's valuation
// (one loan, 1000 * (1 - (0.02 + 0.01) * 0.5) = 985) is checked in INSTVALS.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_processes.h"
#include "bench/bench_support.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSizes[] = {1, 2000, 32000, 200000};
constexpr int kRounds = 2;
constexpr double kFlatTarget = 2.0;
constexpr double kValue = 985.0;

// Defines the environment of n types (T1 .. Tn; only T1 has counterparties) and saves it.
std::string define_program(int n) {
    std::ostringstream p;
    p << "options generic nodate;\nlibname d 'scratch/t" << n << "';\n"
      << "data d.cpty; length CPTYTYPE $8 COUNTERPARTYID $8; CPTYTYPE = 'T1'; COUNTERPARTYID = 'A'; rating = 0.02;"
         " run;\n"
      << "data d.positions; length InstType $8 InstID $8 CPTYID $8; InstType = 'Loan'; InstID = 'L1';"
         " notional = 1000; CPTYID = 'A'; run;\n"
      << "data d.mkt; spread = 0.01; run;\n"
      << "proc zozu;\n  environment new=cp 'scratch/t" << n << "';\n"
      << "  declare instvars=(notional) num var rfvars=(spread) num var cptyvars=(rating) num var;\n"
      << "  method cscore kind=score; _pd_ = rating + spread; _lgd_ = 0.5; endmethod;\n"
      << "  method loanval kind=price; _value_ = notional * (1 - _pd_ * _lgd_); endmethod;\n"
      << "  instrument Loan variables=(notional counterpartyid) methods=(price loanval);\n";
    for (int i = 1; i <= n; ++i) p << "  cpty T" << i << " method=cscore;\n";
    p << "  cptydata cd data=d.cpty;\n  instdata pos file=d.positions format=simple;\n"
      << "  sources book pos cd;\n  read book out=bookfile;\n"
      << "  marketdata mkt file=d.mkt type=current;\n"
      << "  project p portfolio=bookfile marketdata=(mkt) instvals rundate='15MAR2021'd out=res"
      << " outpath='scratch/t" << n << "';\n  environment save;\nrun;\n";
    return p.str();
}

std::string open_program(int n) {
    std::ostringstream p;
    p << "options generic nodate;\nlibname d 'scratch/t" << n << "';\n"
      << "proc zozu;\n  environment open=cp 'scratch/t" << n << "';\nrun;\n";
    return p.str();
}

std::string run_program(int n) {
    std::ostringstream p;
    p << "options nodate stimer;\nlibname d 'scratch/t" << n << "';\n"
      << "proc zozu;\n  environment open=cp 'scratch/t" << n << "';\n  runproject p;\nrun;\n"
      << "libname res 'scratch/t" << n << "/res';\n"
      << "proc export data=res.instvals outfile=\"t" << n << "_instvals.csv\" dbms=csv replace raw; run;\n";
    return p.str();
}

// The value column of the one row of INSTVALS as exported.
double value_of(const fs::path& csv) {
    std::ifstream in(csv);
    std::string header, row;
    std::getline(in, header);
    std::getline(in, row);
    std::vector<std::string> names, cells;
    std::stringstream h(header), r(row);
    for (std::string f; std::getline(h, f, ',');) names.push_back(f);
    for (std::string f; std::getline(r, f, ',');) cells.push_back(f);
    for (size_t i = 0; i < names.size() && i < cells.size(); ++i)
        if (names[i] == "Value" || names[i] == "value" || names[i] == "VALUE") return std::atof(cells[i].c_str());
    return std::nan("");
}

struct Size {
    int types;
    double open_cpu = 1e30;
    double cpu = 1e30;
    double run_seconds = 1e30;   // the run's own time, as its log gives it
    double peak_mib = 1e30;
};

// "Total time of the run: M minutes S seconds" from a run's log, in seconds; -1 when absent.
double run_time_of(const fs::path& log) {
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
        const size_t at = line.find("Total time of the run: ");
        if (at == std::string::npos) continue;
        double minutes = 0, seconds = 0;
        if (std::sscanf(line.c_str() + at, "Total time of the run: %lf minutes %lf seconds", &minutes, &seconds) == 2)
            return minutes * 60 + seconds;
    }
    return -1;
}

bool run_qor(const fs::path& dir, const std::string& name, bench::Ended* out) {
    const fs::path log = dir / (name + ".log");
    *out = bench::finish(bench::start({QOR_BINARY, "--log", log.string(), name + ".qor"}, dir, dir / (name + ".out"),
                                      {"QORUSER=" + (dir / "qoruser").string()}));
    if (!out->ok) std::fprintf(stderr, "qor failed on %s: see %s\n", name.c_str(), log.c_str());
    return out->ok;
}

}  // namespace

int main() {
    const fs::path dir = fs::temp_directory_path() / ("bench_counterparty_types." + std::to_string(getpid()));
    fs::create_directories(dir / "qoruser");
    std::vector<Size> sizes;
    for (int n : kSizes) {
        sizes.push_back(Size{n});
        fs::create_directories(dir / "scratch" / ("t" + std::to_string(n)));
        std::ofstream(dir / ("define" + std::to_string(n) + ".qor")) << define_program(n);
        std::ofstream(dir / ("open" + std::to_string(n) + ".qor")) << open_program(n);
        std::ofstream(dir / ("run" + std::to_string(n) + ".qor")) << run_program(n);
    }
    std::printf("%s\n", bench::machine_line().c_str());
    bench::Ended e;
    for (const Size& s : sizes)
        if (!run_qor(dir, "define" + std::to_string(s.types), &e)) return 1;
    for (int r = 0; r < kRounds; ++r)
        for (Size& s : sizes) {
            if (!run_qor(dir, "open" + std::to_string(s.types), &e)) return 1;
            s.open_cpu = std::min(s.open_cpu, e.cpu);
            if (!run_qor(dir, "run" + std::to_string(s.types), &e)) return 1;
            const double own = run_time_of(dir / ("run" + std::to_string(s.types) + ".log"));
            if (own < 0) {
                std::fprintf(stderr, "the run over %d types does not give its time\n", s.types);
                return 1;
            }
            s.run_seconds = std::min(s.run_seconds, own);
            s.cpu = std::min(s.cpu, e.cpu);
            s.peak_mib = std::min(s.peak_mib, e.peak_mib);
            const double value = value_of(dir / ("t" + std::to_string(s.types) + "_instvals.csv"));
            if (!(std::fabs(value - kValue) < 1e-9)) {
                std::fprintf(stderr, "the run over %d types values the loan at %g, not %g\n", s.types, value, kValue);
                return 1;
            }
        }
    const Size& base = sizes.front();
    std::printf("%8d type : the run %7.3f s; open %7.3f s, open and run %7.3f s processor time, peak %7.1f MiB\n",
                base.types, base.run_seconds, base.open_cpu, base.cpu, base.peak_mib);
    double at_32000 = 0, at_200000 = 0;
    for (size_t i = 1; i < sizes.size(); ++i) {
        const Size& s = sizes[i];
        const double n = static_cast<double>(s.types - base.types);
        const double run_us = std::max(s.run_seconds - base.run_seconds, 0.0) * 1e6 / n;
        const double open_us = std::max(s.open_cpu - base.open_cpu, 0.0) * 1e6 / n;
        const double kib = std::max(s.peak_mib - base.peak_mib, 0.0) * 1024.0 / n;
        std::printf("%8d types: the run %7.3f s; open %7.3f s, open and run %7.3f s, peak %7.1f MiB; a type adds "
                    "%6.2f us to the run, %6.2f us to the open and %5.2f KiB\n",
                    s.types, s.run_seconds, s.open_cpu, s.cpu, s.peak_mib, run_us, open_us, kib);
        if (s.types == 32000) at_32000 = run_us;
        if (s.types == 200000) at_200000 = run_us;
    }
    // Below a microsecond a type the run's time does not depend on the types at all.
    const double floor_us = 1.0;
    const double ratio = std::max(at_200000, floor_us) / std::max(at_32000, floor_us);
    std::printf("run time a type, 200,000 / 32,000 types: %.2f (target <= %.1f)\n", ratio, kFlatTarget);
    fs::remove_all(dir);
    return ratio <= kFlatTarget ? 0 : 1;
}
