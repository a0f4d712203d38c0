// Re-pricing avoidance on a book in many currencies: one zero-bond type held in 24 currencies,
// reported in USD, each bond reading its own currency's curve through a reference keyed by
// Currency and converted at its own rate, under a sensitivity to all 48 curves and rates.
// - States priced per position: the 24-currency book against the same book held in one currency
//   (what re-pricing avoidance gives a book whose positions all read the same two factors); a
//   bond must be priced in the states of its own curve and rate only, so the two are within 10%.
// - Peak memory: 100,000 positions with their currencies interleaved against the same positions
//   sorted by currency; the masks of the positions are kept once each whatever their order, so
//   the two are within 10%.
// Each side is a qor process (its peak resident size as wait4 reports it); the sides run
// interleaved, round after round, and keep their smallest peak. The sensitivity of the
// interleaved and the sorted book is the same to 1e-9 relative (the same positions, summed in
// another order).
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

const char* const kCurrencies[] = {"EUR", "GBP", "JPY", "CHF", "CAD", "AUD", "NZD", "SEK", "NOK", "DKK", "PLN", "CZK",
                                   "HUF", "TRY", "ZAR", "MXN", "BRL", "CNY", "HKD", "SGD", "KRW", "INR", "THB", "ILS"};
constexpr int kCount = 24;
constexpr int kSmallBook = 2400;       // 100 positions a currency
constexpr int kLargeBook = 100000;
constexpr int kRounds = 3;
constexpr double kStatesTarget = 1.10;
constexpr double kMemoryTarget = 1.10;

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Position k (0-based) of an n-position book is in currency k % 24 (or the first, for the book in
// one currency), with a nominal and years of its own; the interleaved book holds them in that
// order, the sorted one the same positions ordered by currency.
enum class Order { kInterleaved, kSorted, kOne };

void write_book(const fs::path& file, int n, Order order) {
    std::vector<int> positions(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) positions[static_cast<size_t>(k)] = k;
    if (order == Order::kSorted)
        std::stable_sort(positions.begin(), positions.end(), [](int a, int b) { return a % kCount < b % kCount; });
    std::ofstream out(file);
    out << "InstID,InstType,Currency,nominal,years\n";
    for (int k : positions)
        out << "B" << k + 1 << ",ZeroBond," << kCurrencies[order == Order::kOne ? 0 : k % kCount] << ","
            << 1000 + k % 997 << "," << 1 + k % 10 << "\n";
}

void write_market(const fs::path& file) {
    std::ofstream out(file);
    for (int c = 0; c < kCount; ++c) out << (c ? "," : "") << "y_" << lower(kCurrencies[c]) << "," << lower(kCurrencies[c]) << "usd";
    out << "\n";
    for (int c = 0; c < kCount; ++c) out << (c ? "," : "") << 0.01 + 0.002 * c << "," << 0.5 + 0.1 * c;
    out << "\n";
}

std::string program(const std::string& book) {
    std::ostringstream p, factors, names;
    for (int c = 0; c < kCount; ++c) {
        const std::string code = kCurrencies[c], y = "y_" + lower(code), fx = lower(code) + "usd";
        factors << "          rfvars=(" << y << ") num var refmap=(iyield " << code << ")\n"
                << "          rfvars=(" << fx << ") num fx_spot fromcur=" << code << " tocur=USD\n";
        names << " " << y << " " << fx;
    }
    p << "options generic nodate;\n"
      << "proc import datafile=\"" << book << ".csv\" out=work.book dbms=csv replace; run;\n"
      << "proc import datafile=\"market.csv\" out=work.mkt dbms=csv replace; run;\n"
      << "proc zozu;\n  environment new=ccy 'scratch';\n"
      << "  declare instvars=(nominal years) num var refvars=(iyield) num var name=Currency\n"
      << factors.str() << "  ;\n"
      << "  method zb kind=price; _value_ = nominal / (1 + iyield) ** years; endmethod;\n"
      << "  instrument ZeroBond variables=(Currency nominal years) methods=(price zb);\n"
      << "  instdata book file=work.book format=simple;\n  sources src book;\n  read src out=bookfile;\n"
      << "  marketdata mkt file=work.mkt type=current;\n"
      << "  sensitivity sens vars=(" << names.str() << ");\n"
      << "  project p portfolio=bookfile analysis=(sens) marketdata=(mkt) rundate='15MAR2021'd currency=USD"
      << " out=res outpath='scratch';\n  runproject p;\nrun;\n"
      << "libname res 'scratch/res';\n"
      << "proc export data=res.sens outfile=\"" << book << "_sens.csv\" dbms=csv replace raw; run;\n";
    return p.str();
}

struct Side {
    std::string name;
    int positions;
    Order order;
    double peak_mib = 1e30;
    long priced = -1;
};

// The number of the note "N market states were priced for project p" in a log; -1 if none.
long states_priced(const fs::path& log) {
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
        const size_t at = line.find(" market states were priced for project");
        if (at == std::string::npos) continue;
        const size_t start = line.rfind(' ', at - 1);
        return std::atol(line.substr(start == std::string::npos ? 0 : start + 1).c_str());
    }
    return -1;
}

bool run_side(const fs::path& dir, Side* side) {
    const fs::path log = dir / (side->name + ".log");
    const bench::Ended e = bench::finish(bench::start({QOR_BINARY, "--log", log.string(), side->name + ".qor"}, dir,
                                                      dir / (side->name + ".out"), {}));
    if (!e.ok) {
        std::fprintf(stderr, "qor failed on %s: see %s\n", side->name.c_str(), log.c_str());
        return false;
    }
    side->peak_mib = std::min(side->peak_mib, e.peak_mib);
    side->priced = states_priced(log);
    return side->priced > 0;
}

std::vector<double> numbers_of(const fs::path& csv) {
    std::ifstream in(csv);
    std::vector<double> out;
    std::string line;
    std::getline(in, line);   // the names
    while (std::getline(in, line)) {
        std::stringstream fields(line);
        for (std::string f; std::getline(fields, f, ',');) {
            char* end = nullptr;
            const double v = std::strtod(f.c_str(), &end);
            if (end != f.c_str()) out.push_back(v);
        }
    }
    return out;
}

bool same_sensitivity(const fs::path& a, const fs::path& b) {
    const std::vector<double> x = numbers_of(a), y = numbers_of(b);
    if (x.empty() || x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i)
        if (std::fabs(x[i] - y[i]) > 1e-9 * std::max({std::fabs(x[i]), std::fabs(y[i]), 1.0})) return false;
    return true;
}

}  // namespace

int main() {
    const fs::path dir = fs::temp_directory_path() / ("bench_currency_masks." + std::to_string(getpid()));
    fs::create_directories(dir / "scratch");
    write_market(dir / "market.csv");
    std::vector<Side> sides = {{"many", kSmallBook, Order::kInterleaved},
                               {"one", kSmallBook, Order::kOne},
                               {"interleaved", kLargeBook, Order::kInterleaved},
                               {"sorted", kLargeBook, Order::kSorted}};
    for (const Side& s : sides) {
        write_book(dir / (s.name + ".csv"), s.positions, s.order);
        std::ofstream(dir / (s.name + ".qor")) << program(s.name);
    }
    std::printf("%s\n", bench::machine_line().c_str());
    bool ok = true;
    for (int r = 0; r < kRounds && ok; ++r)
        for (Side& s : sides) ok = ok && run_side(dir, &s);
    if (!ok) return 1;
    if (!same_sensitivity(dir / "interleaved_sens.csv", dir / "sorted_sens.csv")) {
        std::fprintf(stderr, "the interleaved and the sorted book's sensitivities differ\n");
        return 1;
    }
    for (const Side& s : sides)
        std::printf("%-12s %6d positions: %9ld states priced (%.2f a position), peak %.1f MiB\n", s.name.c_str(),
                    s.positions, s.priced, static_cast<double>(s.priced) / s.positions, s.peak_mib);
    const double states = (static_cast<double>(sides[0].priced) / sides[0].positions) /
                          (static_cast<double>(sides[1].priced) / sides[1].positions);
    const double memory = sides[2].peak_mib / sides[3].peak_mib;
    std::printf("states priced a position, 24 currencies / one currency: %.3f (target <= %.2f)\n", states, kStatesTarget);
    std::printf("peak memory, interleaved / sorted: %.3f (target <= %.2f)\n", memory, kMemoryTarget);
    fs::remove_all(dir);
    return states <= kStatesTarget && memory <= kMemoryTarget ? 0 : 1;
}
