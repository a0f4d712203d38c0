// Whole qor runs against numpy scripts doing the same work from the same CSV files, which this
// benchmark writes from fixed formulas into a directory of its own: a Black-Scholes P/L surface
// of 100,000 European calls x 1,000 states (spot x volatility), and a P/L curve of 1,000 parallel
// shifts of the rate over 10,000 bonds with their own dates (annual coupons by a DO WHILE loop).
// Each qor run is a whole process (import, environment, READ, the project, the export); the
// same program over the smallest grid is the set-up run, which the pricing's figures leave out.
// The scripts (peer_numpy_surface.py, peer_numpy_dated_bonds.py) run in one process, and in
// eight each pricing an eighth of the book. Cross-checked first (every point against numpy to
// 1e-9, three points against closed forms computed here, 1 and 8 threads the same bits); then
// interleaved rounds, minimum and median of each side, the targets' ratios and the load. Last,
// the same bonds cut to one flow each (maturities under a year) on one thread: what a position and
// state costs in all, the run less its set-up run over positions x states.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_peers.h"
#include "bench/bench_processes.h"
#include "bench/bench_support.h"

#ifndef QOR_BINARY
#define QOR_BINARY "qor"
#endif
#ifndef QOR_BENCH_DIR
#define QOR_BENCH_DIR "bench"
#endif

namespace {

namespace fs = std::filesystem;

constexpr int kCalls = 100000;
constexpr int kBonds = 10000;
constexpr int kProcesses = 8;       // numpy's processes, and qor's pricing threads (PAPC)
constexpr int kRounds = 5;
constexpr double kAgreement = 1e-9;
constexpr double kRatioTarget = 1.5;     // qor over numpy, on one thread and on eight
constexpr double kSpeedUpTarget = 5;     // the pricing's wall time, 8 threads over 1
constexpr double kCpuTarget = 1.25;      // the pricing's processor time, 8 threads over 1
constexpr double kOneFlowTarget = 12e-9; // seconds a one-flow bond's position and state costs in all
constexpr double kRate = 0.03, kSpot = 100, kSigma = 0.2;

// A grid of the analysis: points low + j (high - low) / (points - 1).
struct Grid {
    double low, high;
    int points;
    double at(int j) const { return low + j * ((high - low) / (points - 1)); }
    std::string text() const {   // "MIN:MAX:N", as the scripts take it
        std::ostringstream s;
        s.precision(15);
        s << low << ":" << high << ":" << points;
        return s.str();
    }
};

const Grid kSpots{60, 139, 40}, kSigmas{0.1, 0.34, 25};       // 1,000 states
const Grid kSetUpSpots{60, 139, 2}, kSetUpSigmas{0.1, 0.34, 2};   // 4 states: the smallest surface
const Grid kShifts{-0.005, 0.005, 1000}, kSetUpShifts{-0.005, 0.005, 2};

double strike_of(int i) { return 50 + i / 1000.0; }                  // i = 1 .. kCalls
double maturity_of(int i) { return 0.25 + (i % 40) / 40.0; }
int holding_of(int i) { return 1 + i % 3; }

// The dated bonds, as bench_peer_numpy's: maturities on a grid of 1/1024 of a year, no two alike.
struct Bond {
    double maturity, coupon, spread, face;
    int holding;
};
Bond bond_of(long j) {   // j = 0 .. kBonds - 1
    return {static_cast<double>(512 + (j * 7919) % 19968) / 1024.0, 1 + static_cast<double>((j * 104729) % 5000) / 1000.0,
            static_cast<double>((j * 31) % 200) / 100000.0, 100, static_cast<int>(1 + j % 3)};
}
// The same bonds with one flow each: maturities from a quarter to three quarters of a year.
Bond one_flow_bond_of(long j) {
    Bond b = bond_of(j);
    b.maturity = 0.25 + static_cast<double>(j % 512) / 1024.0;
    return b;
}

void write_bonds(const fs::path& path, Bond (*bond)(long)) {
    std::ofstream bonds(path);
    bonds.precision(17);
    bonds << "InstID,maturity,coupon,spread,face,Holding\n";
    for (long j = 0; j < kBonds; ++j) {
        const Bond b = bond(j);
        bonds << "B" << j + 1 << "," << b.maturity << "," << b.coupon << "," << b.spread << "," << b.face << ","
              << b.holding << "\n";
    }
}

void write_inputs(const fs::path& dir) {
    std::ofstream calls(dir / "calls.csv");
    calls.precision(17);
    calls << "InstID,strike,maturity,Holding\n";
    for (int i = 1; i <= kCalls; ++i)
        calls << "C" << i << "," << strike_of(i) << "," << maturity_of(i) << "," << holding_of(i) << "\n";
    std::ofstream market(dir / "calls_market.csv");
    market << "spot,rate,sigma\n" << kSpot << "," << kRate << "," << kSigma << "\n";
    write_bonds(dir / "bonds.csv", bond_of);
    write_bonds(dir / "short.csv", one_flow_bond_of);
    std::ofstream(dir / "bonds_market.csv") << "rate\n" << kRate << "\n";
    std::ofstream(dir / "short_market.csv") << "rate\n" << kRate << "\n";
}

// The closed forms: the book's value at a point of the surface, and at a rate of the curve.
double call_book_value(double spot, double sigma) {
    auto cdf = [](double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); };
    double sum = 0;
    for (int i = 1; i <= kCalls; ++i) {
        const double k = strike_of(i), t = maturity_of(i), root = std::sqrt(t);
        const double d1 = (std::log(spot / k) + (kRate + 0.5 * sigma * sigma) * t) / (sigma * root);
        sum += holding_of(i) * (spot * cdf(d1) - k * std::exp(-kRate * t) * cdf(d1 - sigma * root));
    }
    return sum;
}

double bond_book_value(double rate, Bond (*bond)(long) = bond_of) {
    double sum = 0;
    for (long j = 0; j < kBonds; ++j) {
        const Bond b = bond(j);
        double value = b.face * std::exp(-(rate + b.spread) * b.maturity);
        double t = b.maturity - std::floor(b.maturity);
        if (t <= 0) t = 1;
        for (; t <= b.maturity; t += 1) value += b.coupon * std::exp(-(rate + b.spread) * t);
        sum += b.holding * value;
    }
    return sum;
}

// The qor programs: import the book and the market, define the environment, READ, run the
// project over `analysis` at PAPC `threads`, export the result's points to `out`.
const char kCallMethod[] =
    "  declare instvars=(strike maturity) num var rfvars=(spot rate sigma) num var;\n"
    "  method bs kind=price;\n"
    "    sq = sqrt(maturity);\n"
    "    d1 = (log(spot / strike) + (rate + 0.5 * sigma * sigma) * maturity) / (sigma * sq);\n"
    "    _value_ = spot * probnorm(d1) - strike * exp(-rate * maturity) * probnorm(d1 - sigma * sq);\n"
    "  endmethod;\n"
    "  instrument Call variables=(strike maturity Holding) methods=(price bs);\n";

const char kBondMethod[] =
    "  declare instvars=(maturity coupon spread face) num var rfvars=(rate) num var;\n"
    "  method dated_bond kind=price 'annual coupons back from its maturity';\n"
    "    t = maturity - floor(maturity);\n"
    "    if t <= 0 then t = 1;\n"
    "    pv = 0;\n"
    "    do while (t <= maturity);\n"
    "      pv = pv + coupon * exp(-(rate + spread) * t);\n"
    "      t = t + 1;\n"
    "    end;\n"
    "    _value_ = pv + face * exp(-(rate + spread) * maturity);\n"
    "  endmethod;\n"
    "  instrument Bond variables=(maturity coupon spread face Holding) methods=(price dated_bond);\n";

std::string grid_entry(const char* factor, const Grid& g) {
    std::ostringstream s;
    s.precision(15);
    s << factor << " (min=" << g.low << " max=" << g.high << " n=" << g.points << ")";
    return s.str();
}

std::string program(const std::string& book, const char* declarations, const std::string& analysis,
                    const char* result, int threads, const std::string& out) {
    std::ostringstream p;
    p << "options generic papc=" << threads << ";\n"
      << "proc import datafile=\"" << book << ".csv\" out=work.book dbms=csv replace; run;\n"
      << "proc import datafile=\"" << book << "_market.csv\" out=work.mkt dbms=csv replace; run;\n"
      << "proc zozu;\n  environment new=runs 'scratch';\n"
      << declarations << "  instdata book file=work.book type=" << (book == "calls" ? "Call" : "Bond")
      << " format=simple;\n"
      << "  sources all book;\n  read all out=bookfile;\n"
      << "  marketdata mkt file=work.mkt type=current;\n"
      << "  " << analysis << ";\n"
      << "  project p1 portfolio=bookfile analysis=(a1) marketdata=mkt rundate='15MAR2021'd out=res"
      << " outpath='scratch';\n"
      << "  runproject p1 maxthreads=" << threads << ";\nrun;\n"
      << "libname res 'scratch/res';\n"
      << "data work.points; set res." << result << "; keep Factor1" << (book == "calls" ? " Factor2" : "")
      << " Value PL; run;\n"
      << "proc export data=work.points outfile=\"" << out << "\" dbms=csv replace raw; run;\n";
    return p.str();
}

// ---- Processes ----

std::string file_text(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The "key value" lines a script printed.
std::map<std::string, std::string> fields_of(const fs::path& path) {
    std::map<std::string, std::string> fields;
    std::istringstream lines(file_text(path));
    for (std::string line; std::getline(lines, line);) {
        const size_t space = line.find(' ');
        if (space != std::string::npos) fields[line.substr(0, space)] = line.substr(space + 1);
    }
    return fields;
}

double number(const std::map<std::string, std::string>& fields, const char* key) {
    const auto at = fields.find(key);
    return at == fields.end() ? NAN : std::strtod(at->second.c_str(), nullptr);
}

// One timed run: wall seconds from the start to the end (negative when it failed), processor seconds.
struct Timed {
    double wall = -1, cpu = 0;
};

// ---- A book's runs ----

struct Book {
    std::string name;          // "calls" or "bonds": its files and its script's words
    std::string title;
    const char* declarations;
    std::string analysis, set_up_analysis;
    const char* result;        // the result data set (PLSURF, PLCURVE)
    std::vector<std::string> script;   // the script and its arguments before OUT
    std::vector<std::string> grids;    // the script's arguments after OUT
    std::vector<std::string> numpy_columns;   // the script's columns: the factors, then value and pl
    std::vector<std::string> qor_columns;     // the same in the exported result
};

class Runner {
public:
    explicit Runner(fs::path dir) : dir_(std::move(dir)) {}

    // A whole qor run of `source` (written to NAME.qor) at PAPC `threads`.
    Timed qor(const std::string& name, const std::string& source) {
        std::ofstream(dir_ / (name + ".qor")) << source;
        std::error_code ignored;
        fs::remove_all(dir_ / "scratch", ignored);
        fs::create_directories(dir_ / "scratch");
        const std::vector<std::string> argv = {QOR_BINARY, "--log", name + ".log", "--print", name + ".lst", name + ".qor"};
        Timed t;
        const auto t0 = std::chrono::steady_clock::now();
        const bench::Ended e = bench::finish(bench::start(argv, dir_, dir_ / (name + ".out"), qor_settings()));
        t.wall = e.ok ? bench::seconds_since(t0) : -1;
        t.cpu = e.cpu;
        if (!e.ok) fail("qor " + name + ".qor failed: see " + (dir_ / (name + ".log")).string());
        return t;
    }

    // The script in one process, writing `out`: wall seconds by its own clock (after the imports
    // to the written result), processor seconds of the same span; `whole` the process's wall time.
    Timed numpy(const Book& book, const std::string& out, double* whole = nullptr) {
        std::vector<std::string> argv = script_argv(book, out);
        const auto t0 = std::chrono::steady_clock::now();
        const bench::Ended e = bench::finish(bench::start(argv, dir_, dir_ / (out + ".txt"), bench::tuned_allocator()));
        if (whole) *whole = bench::seconds_since(t0);
        const auto fields = fields_of(dir_ / (out + ".txt"));
        note_numpy(fields);
        Timed t;
        if (skipped()) return t;
        if (!e.ok || !fields.count("seconds")) {
            fail("the numpy script failed (" + argv[0] + " " + argv[1] + "): " + file_text(dir_ / (out + ".txt")));
            return t;
        }
        t.wall = number(fields, "seconds");
        t.cpu = number(fields, "cpu_seconds");
        return t;
    }

    // The script in kProcesses processes, each an eighth of the book, its partial sums written to
    // OUT.K: started together (each waits, imported, for the go file), the wall seconds from the
    // first one's start of its clock to the last one's end, the processor seconds of all the
    // clocks' spans added.
    Timed numpy_processes(const Book& book, const std::string& out) {
        const fs::path go = dir_ / "go";
        std::error_code ignored;
        fs::remove(go, ignored);
        std::vector<pid_t> pids;
        for (int k = 0; k < kProcesses; ++k) {
            fs::remove(dir_ / (out + "." + std::to_string(k) + ".txt"), ignored);   // no "ready" of the last round
            std::vector<std::string> argv = script_argv(book, out + "." + std::to_string(k));
            for (const std::string& a : {std::string("share"), std::to_string(k), std::to_string(kProcesses), go.string()})
                argv.push_back(a);
            pids.push_back(bench::start(argv, dir_, dir_ / (out + "." + std::to_string(k) + ".txt"), bench::tuned_allocator()));
        }
        // every process ready (or ended, when it failed), for a minute at most
        const auto t0 = std::chrono::steady_clock::now();
        for (int k = 0; k < kProcesses && bench::seconds_since(t0) < 60;) {
            const std::string said = file_text(dir_ / (out + "." + std::to_string(k) + ".txt"));
            const pid_t pid = pids[static_cast<size_t>(k)];
            int status = 0;
            if (pid < 0 || said.rfind("ready", 0) == 0 || said.rfind("skip", 0) == 0 || waitpid(pid, &status, WNOHANG) != 0)
                ++k;
            else
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        std::ofstream(go).close();
        Timed t;
        double began = 1e300, ended = 0, cpu = 0;
        bool ok = true;
        for (int k = 0; k < kProcesses; ++k) {
            const bench::Ended e = bench::finish(pids[static_cast<size_t>(k)]);
            const auto fields = fields_of(dir_ / (out + "." + std::to_string(k) + ".txt"));
            note_numpy(fields);
            ok = ok && e.ok && fields.count("began") && fields.count("ended");
            began = std::min(began, number(fields, "began"));
            ended = std::max(ended, number(fields, "ended"));
            cpu += number(fields, "cpu_seconds");
        }
        if (!ok) {
            fail("a process of the numpy script failed: " + file_text(dir_ / (out + ".0.txt")));
            return t;
        }
        t.wall = ended - began;
        t.cpu = cpu;
        return t;
    }

    bool failed() const { return failed_; }
    void fail(const std::string& why) {
        if (!failed_) std::printf("bench_peer_numpy_runs: %s\n", why.c_str());
        failed_ = true;
    }
    bool skipped() const { return !skip_.empty(); }
    const std::string& skip_note() const { return skip_; }
    const std::string& normal() const { return normal_; }
    const std::string& numpy_version() const { return numpy_version_; }
    const fs::path& dir() const { return dir_; }

private:
    std::vector<std::string> script_argv(const Book& book, const std::string& out) const {
        std::vector<std::string> argv = {bench::python()};
        argv.insert(argv.end(), book.script.begin(), book.script.end());
        argv.push_back(out);
        argv.insert(argv.end(), book.grids.begin(), book.grids.end());
        return argv;
    }
    // qor's machine code kept in the run's directory: the first run fills it, every later run
    // loads it, as a user's runs after the first do.
    std::vector<std::string> qor_settings() const {
        return {"QORUSER=" + dir_.string(), "QOR_METHODS_CACHE=" + (dir_ / "methods_cache").string()};
    }
    void note_numpy(const std::map<std::string, std::string>& fields) {
        if (fields.count("skip")) skip_ = fields.at("skip");
        if (fields.count("normal")) normal_ = fields.at("normal");
        if (fields.count("numpy")) numpy_version_ = fields.at("numpy");
    }

    fs::path dir_;
    bool failed_ = false;
    std::string skip_, normal_, numpy_version_;
};

// The points of a result: the factors' values, the value sums and the P/L.
struct Points {
    std::vector<std::vector<double>> factors;
    std::vector<double> value, pl;
    size_t size() const { return value.size(); }
};

Points points_of(const fs::path& path, const std::vector<std::string>& columns) {
    Points p;
    for (size_t c = 0; c + 2 < columns.size(); ++c) p.factors.push_back(bench::csv_column(path.string(), columns[c]));
    p.value = bench::csv_column(path.string(), columns[columns.size() - 2]);
    p.pl = bench::csv_column(path.string(), columns.back());
    return p;
}

// The partial sums of the processes, added in process order.
Points added_shares(const fs::path& dir, const std::string& out, const std::vector<std::string>& columns) {
    Points sum;
    for (int k = 0; k < kProcesses; ++k) {
        const Points share = points_of(dir / (out + "." + std::to_string(k)), columns);
        if (k == 0) {
            sum = share;
            continue;
        }
        if (share.size() != sum.size()) return {};
        for (size_t i = 0; i < sum.size(); ++i) {
            sum.value[i] += share.value[i];
            sum.pl[i] += share.pl[i];
        }
    }
    return sum;
}

// The largest difference of two results' points (the factors and value sums relative, the P/L
// relative to the larger of the point's value and base value); 1 when they do not match up.
double difference(const Points& a, const Points& b) {
    if (a.size() == 0 || a.size() != b.size() || a.factors.size() != b.factors.size()) return 1;
    double worst = 0;
    auto relative = [](double x, double y, double scale) { return std::fabs(x - y) / std::max(scale, 1e-300); };
    for (size_t i = 0; i < a.size(); ++i) {
        for (size_t f = 0; f < a.factors.size(); ++f) {
            if (a.factors[f].size() != a.size() || b.factors[f].size() != a.size()) return 1;
            worst = std::max(worst, relative(a.factors[f][i], b.factors[f][i], std::fabs(b.factors[f][i])));
        }
        if (a.pl.size() != a.size() || b.pl.size() != a.size()) return 1;
        worst = std::max(worst, relative(a.value[i], b.value[i], std::fabs(b.value[i])));
        const double scale = std::max(std::fabs(b.value[i]), std::fabs(b.value[i] - b.pl[i]));
        worst = std::max(worst, relative(a.pl[i], b.pl[i], scale));
    }
    return worst;
}

// A side's times over the rounds: wall and processor seconds of each.
struct Figures {
    std::vector<double> wall, cpu;
    void add(const Timed& t) {
        wall.push_back(t.wall);
        cpu.push_back(t.cpu);
    }
    double least() const { return *std::min_element(wall.begin(), wall.end()); }
    double median() const { return bench::median(wall); }
    double least_cpu() const { return *std::min_element(cpu.begin(), cpu.end()); }
    double median_cpu() const { return bench::median(cpu); }
    // The pricing: each round's run less the same round's set-up run.
    Figures less(const Figures& set_up) const {
        Figures f;
        for (size_t r = 0; r < wall.size() && r < set_up.wall.size(); ++r)
            f.add({wall[r] - set_up.wall[r], cpu[r] - set_up.cpu[r]});
        return f;
    }
};

const char* verdict(bool met) { return met ? "met" : "NOT MET"; }

// The largest relative difference of a result's values from closed forms at given points (each
// closed form's factors are the grid's own); false in `all_found` when a point is not in it.
double closed_form_difference(const Points& ours, const std::vector<std::pair<std::vector<double>, double>>& closed,
                              bool* all_found) {
    double worst = 0;
    *all_found = true;
    for (const auto& [factors, expected] : closed) {
        bool found = false;
        for (size_t i = 0; i < ours.size() && !found; ++i) {
            bool here = true;
            for (size_t f = 0; f < factors.size(); ++f)
                here = here && ours.factors[f].size() == ours.size() &&
                       std::fabs(ours.factors[f][i] - factors[f]) <= 1e-12 * std::fabs(factors[f]);
            if (!here) continue;
            found = true;
            worst = std::max(worst, std::fabs(ours.value[i] - expected) / std::fabs(expected));
        }
        *all_found = *all_found && found;
    }
    return worst;
}

// Cross-checks and times one book; false when a run failed or a check disagreed.
bool run_book(Runner& runner, const Book& book, const std::vector<std::pair<std::vector<double>, double>>& closed) {
    const std::string load_before = bench::machine_line();
    const std::string full = book.name + "_full_", set_up = book.name + "_setup_";
    auto source = [&](bool whole, int threads) {
        return program(book.name, book.declarations, whole ? book.analysis : book.set_up_analysis, book.result, threads,
                       (whole ? full : set_up) + std::to_string(threads) + ".csv");
    };
    // The cross-check: qor on 1 and 8 threads, the set-up runs, numpy in 1 and 8 processes.
    runner.qor(full + "1", source(true, 1));
    runner.qor(full + "8", source(true, kProcesses));
    runner.qor(set_up + "1", source(false, 1));
    runner.qor(set_up + "8", source(false, kProcesses));
    if (runner.failed()) return false;
    const std::string one_text = file_text(runner.dir() / (full + "1.csv"));
    const bool same_bits = one_text == file_text(runner.dir() / (full + "8.csv"));
    const Points ours = points_of(runner.dir() / (full + "1.csv"), book.qor_columns);
    const Points set_up_points = points_of(runner.dir() / (set_up + "1.csv"), book.qor_columns);
    bool closed_ok = true;
    const double worst_closed = closed_form_difference(ours, closed, &closed_ok);
    std::printf("%s\n", book.title.c_str());
    std::printf("  before: %s\n", load_before.c_str());
    std::printf("  cross-check: qor's %zu points; %s\n", ours.size(),
                same_bits ? "1 and 8 threads the same bits" : "1 and 8 threads DIFFER");
    std::printf("  closed forms at %zu points: largest relative difference %.3g (%s)\n", closed.size(), worst_closed,
                closed_ok && worst_closed <= kAgreement ? "within 1e-9" : "DISAGREE");
    bool ok = same_bits && closed_ok && worst_closed <= kAgreement && set_up_points.size() > 0;
    if (!ok) runner.fail("the qor runs of " + book.name + " disagree (results kept)");

    runner.numpy(book, book.name + "_numpy.csv");
    if (runner.skipped()) {
        std::printf("  numpy skipped: %s\n", runner.skip_note().c_str());
        return ok;
    }
    runner.numpy_processes(book, book.name + "_numpy_shares.csv");
    if (runner.failed()) return false;
    const double against_one = difference(ours, points_of(runner.dir() / (book.name + "_numpy.csv"), book.numpy_columns));
    const double against_eight =
        difference(ours, added_shares(runner.dir(), book.name + "_numpy_shares.csv", book.numpy_columns));
    std::printf("  against numpy %s (normal distribution: %s): 1 process %.3g, %d processes %.3g (%s)\n",
                runner.numpy_version().c_str(), book.name == "calls" ? runner.normal().c_str() : "not used",
                against_one, kProcesses, against_eight,
                against_one <= kAgreement && against_eight <= kAgreement ? "within 1e-9" : "DISAGREE");
    if (against_one > kAgreement || against_eight > kAgreement) {
        runner.fail("qor's and numpy's " + book.name + " disagree (results kept)");
        return false;
    }
    if (!ok) return false;

    // The rounds, interleaved.
    Figures qor_one, qor_eight, set_up_one, set_up_eight, numpy_one, numpy_eight;
    std::vector<double> numpy_whole;
    for (int r = 0; r < kRounds && !runner.failed(); ++r) {
        qor_one.add(runner.qor(full + "1", source(true, 1)));
        qor_eight.add(runner.qor(full + "8", source(true, kProcesses)));
        set_up_one.add(runner.qor(set_up + "1", source(false, 1)));
        set_up_eight.add(runner.qor(set_up + "8", source(false, kProcesses)));
        double whole = 0;
        numpy_one.add(runner.numpy(book, book.name + "_numpy.csv", &whole));
        numpy_whole.push_back(whole);
        numpy_eight.add(runner.numpy_processes(book, book.name + "_numpy_shares.csv"));
        ok = ok && file_text(runner.dir() / (full + "1.csv")) == one_text &&
             file_text(runner.dir() / (full + "8.csv")) == one_text;
    }
    if (runner.failed()) return false;
    if (!ok) {
        runner.fail("a timed qor run of " + book.name + " gave other results than the cross-checked one");
        return false;
    }
    auto line = [](const char* what, const Figures& f, const char* cpu_what) {
        std::printf("  %-44s: min %7.3f s, median %7.3f s (%s min %.3f s, median %.3f s)\n", what, f.least(), f.median(),
                    cpu_what, f.least_cpu(), f.median_cpu());
    };
    std::printf("  rounds: %d, interleaved; qor: the whole process; numpy: its own clock, after the imports\n", kRounds);
    line("qor, 1 thread (PAPC 1)", qor_one, "processor");
    line("qor, 8 threads (PAPC 8)", qor_eight, "processor");
    line("set-up run (smallest grid), 1 thread", set_up_one, "processor");
    line("set-up run (smallest grid), 8 threads", set_up_eight, "processor");
    line("numpy, 1 process", numpy_one, "processor");
    line("numpy, 8 processes (first start to last end)", numpy_eight, "processor of all");
    std::printf("  %-44s: min %7.3f s, median %7.3f s (interpreter and imports included)\n", "numpy, 1 process, whole",
                *std::min_element(numpy_whole.begin(), numpy_whole.end()), bench::median(numpy_whole));
    const Figures pricing_one = qor_one.less(set_up_one), pricing_eight = qor_eight.less(set_up_eight);
    const Figures eight_less_one_set_up = qor_eight.less(set_up_one);
    line("pricing, 1 thread (run less set-up run)", pricing_one, "processor");
    line("pricing, 8 threads (run less set-up run)", pricing_eight, "processor");
    auto ratio = [](const char* what, double least, double median, double target, bool at_least) {
        std::printf("  %-44s: %6.2f (medians %.2f; target %s %.2f: %s)\n", what, least, median, at_least ? ">=" : "<=",
                    target, verdict(at_least ? least >= target : least <= target));
    };
    ratio("qor 1 thread over numpy 1 process", numpy_one.least() / qor_one.least(),
          numpy_one.median() / qor_one.median(), kRatioTarget, true);
    std::printf("  %-44s: %6.2f (medians %.2f)\n", "same, numpy's whole process",
                *std::min_element(numpy_whole.begin(), numpy_whole.end()) / qor_one.least(),
                bench::median(numpy_whole) / qor_one.median());
    ratio("qor 8 threads over numpy 8 processes", numpy_eight.least() / qor_eight.least(),
          numpy_eight.median() / qor_eight.median(), kRatioTarget, true);
    // The pricing is a difference of two runs of each round: its minimum is the round whose set-up
    // run happened to be slowest, so the verdicts on it go by the medians.
    auto ratio_of_medians = [](const char* what, double median, double least, double target, bool at_least) {
        std::printf("  %-44s: %6.2f (minima %.2f; target %s %.2f by the medians: %s)\n", what, median, least,
                    at_least ? ">=" : "<=", target, verdict(at_least ? median >= target : median <= target));
    };
    ratio_of_medians("pricing's speed-up, 8 threads over 1", pricing_one.median() / pricing_eight.median(),
                     pricing_one.least() / pricing_eight.least(), kSpeedUpTarget, true);
    std::printf("  %-44s: %6.2f (medians %.2f)\n", "speed-up, 8-thread run less 1-thread set-up",
                pricing_one.least() / eight_less_one_set_up.least(), pricing_one.median() / eight_less_one_set_up.median());
    ratio_of_medians("pricing's processor time, 8 threads over 1", pricing_eight.median_cpu() / pricing_one.median_cpu(),
                     pricing_eight.least_cpu() / pricing_one.least_cpu(), kCpuTarget, false);
    // The same work split over eight processes that share nothing: what eight busy cores of this
    // machine cost beside one, whatever the program (each process's own clock, after its imports).
    std::printf("  %-44s: %6.2f (minima %.2f)\n", "numpy's processor time, 8 processes over 1",
                numpy_eight.median_cpu() / numpy_one.median_cpu(), numpy_eight.least_cpu() / numpy_one.least_cpu());
    std::printf("  after: %s\n", bench::machine_line().c_str());
    return true;
}

// The one-flow bonds on one thread: the run and its set-up run, interleaved; a position and state
// costs their difference over the book's positions and the curve's states. The run's values are
// checked against the closed forms first.
bool run_one_flow(Runner& runner, const std::vector<std::pair<std::vector<double>, double>>& closed) {
    const std::string load_before = bench::machine_line();
    auto source = [](bool whole) {
        return program("short", kBondMethod, "plcurve a1 " + grid_entry("rate", whole ? kShifts : kSetUpShifts) + " abs",
                       "plcurve", 1, whole ? "short_full_1.csv" : "short_setup_1.csv");
    };
    runner.qor("short_full_1", source(true));
    if (runner.failed()) return false;
    bool found = true;
    const double worst =
        closed_form_difference(points_of(runner.dir() / "short_full_1.csv", {"Factor1", "Value", "PL"}), closed, &found);
    std::printf("One-flow bonds (the dated bonds, maturities under a year), %d x %d parallel shifts, 1 thread\n", kBonds,
                kShifts.points);
    std::printf("  before: %s\n", load_before.c_str());
    std::printf("  closed forms at %zu points: largest relative difference %.3g (%s)\n", closed.size(), worst,
                found && worst <= kAgreement ? "within 1e-9" : "DISAGREE");
    if (!found || worst > kAgreement) {
        runner.fail("the one-flow bonds' values disagree with the closed forms (results kept)");
        return false;
    }
    Figures whole, set_up;
    for (int r = 0; r < kRounds && !runner.failed(); ++r) {
        whole.add(runner.qor("short_full_1", source(true)));
        set_up.add(runner.qor("short_setup_1", source(false)));
    }
    if (runner.failed()) return false;
    const Figures pricing = whole.less(set_up);
    const double valuations = static_cast<double>(kBonds) * kShifts.points;
    std::printf("  run: median %.3f s; set-up run (2 shifts): median %.3f s\n", whole.median(), set_up.median());
    std::printf("  %-44s: %6.1f ns (minimum %.1f ns; target <= %.0f ns by the median: %s)\n",
                "a position and state, in all", 1e9 * pricing.median() / valuations,
                1e9 * pricing.least() / valuations, 1e9 * kOneFlowTarget,
                verdict(pricing.median() / valuations <= kOneFlowTarget));
    std::printf("  after: %s\n", bench::machine_line().c_str());
    return true;
}

}  // namespace

int main() {
    const fs::path dir = fs::temp_directory_path() / ("qor_bench_peer_numpy_runs_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    write_inputs(dir);
    Runner runner(dir);
    const std::string bench_dir = QOR_BENCH_DIR;

    Book calls;
    calls.name = "calls";
    calls.title = "Black-Scholes P/L surface, 100,000 calls x 1,000 states (spot 40 x volatility 25), whole runs";
    calls.declarations = kCallMethod;
    calls.analysis = "plsurface a1 " + grid_entry("spot", kSpots) + " value " + grid_entry("sigma", kSigmas) + " value";
    calls.set_up_analysis =
        "plsurface a1 " + grid_entry("spot", kSetUpSpots) + " value " + grid_entry("sigma", kSetUpSigmas) + " value";
    calls.result = "plsurf";
    calls.script = {bench_dir + "/peer_numpy_surface.py", "calls.csv", "calls_market.csv"};
    calls.grids = {kSpots.text(), kSigmas.text()};
    calls.numpy_columns = {"spot", "sigma", "value", "pl"};
    calls.qor_columns = {"Factor1", "Factor2", "Value", "PL"};
    std::vector<std::pair<std::vector<double>, double>> call_points;
    for (const auto& [i, j] : {std::pair{0, 0}, std::pair{20, 10}, std::pair{kSpots.points - 1, kSigmas.points - 1}})
        call_points.push_back({{kSpots.at(i), kSigmas.at(j)}, call_book_value(kSpots.at(i), kSigmas.at(j))});

    Book bonds;
    bonds.name = "bonds";
    bonds.title = "Dated bond book, 10,000 bonds with their own dates x 1,000 parallel shifts (P/L curve), whole runs";
    bonds.declarations = kBondMethod;
    bonds.analysis = "plcurve a1 " + grid_entry("rate", kShifts) + " abs";
    bonds.set_up_analysis = "plcurve a1 " + grid_entry("rate", kSetUpShifts) + " abs";
    bonds.result = "plcurve";
    bonds.script = {bench_dir + "/peer_numpy_dated_bonds.py", "curve", "bonds.csv", "bonds_market.csv"};
    bonds.grids = {kShifts.text()};
    bonds.numpy_columns = {"rate", "value", "pl"};
    bonds.qor_columns = {"Factor1", "Value", "PL"};
    std::vector<std::pair<std::vector<double>, double>> bond_points, one_flow_points;
    for (int j : {0, 500, kShifts.points - 1}) {
        const double rate = (kRate + kShifts.low) + j * ((kShifts.high - kShifts.low) / (kShifts.points - 1));
        bond_points.push_back({{rate}, bond_book_value(rate)});
        one_flow_points.push_back({{rate}, bond_book_value(rate, one_flow_bond_of)});
    }

    const bool ok = run_book(runner, calls, call_points) && run_book(runner, bonds, bond_points) &&
                    run_one_flow(runner, one_flow_points) && !runner.failed();
    // QOR_BENCH_KEEP_RUNS set: the inputs, programs, logs and results stay, to look at a side alone.
    if (ok && std::getenv("QOR_BENCH_KEEP_RUNS") == nullptr) fs::remove_all(dir);
    else std::printf("  the runs are kept in %s\n", dir.c_str());
    return ok ? 0 : 1;
}
