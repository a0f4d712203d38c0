// Value at risk by covariance simulation end to end: qor running bench/mc_var.qor (PAPC 8,
// MAXTHREADS 8) against bench/mc_var_numpy.py, an expert vectorised numpy script doing the same
// work from the same CSV files, which this benchmark writes from a fixed seed: 10,000 European
// calls on 50 spot factors with a 50 x 50 covariance, 10,000 draws, VaR at ALPHA 0.01 per cell.
// Wall-clock medians of three runs each, and each side's peak resident memory (the last round's,
// by /usr/bin/time); the two total VaRs must agree within 5% (the draws come from different
// generators).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"

#ifndef QOR_BINARY
#define QOR_BINARY "qor"
#endif
#ifndef QOR_MC_VAR_DIR
#define QOR_MC_VAR_DIR "bench"
#endif

namespace {

constexpr int kFactors = 50;
constexpr int kOptions = 10000;
constexpr int kRounds = 3;
constexpr double kRatioTarget = 4.0;
constexpr double kMemoryTarget = 0.25;   // our peak memory over numpy's, at most
constexpr double kAgreement = 0.05;
constexpr unsigned kSeed = 20261211;
const char* const kDesks[] = {"D1", "D2", "D3", "D4"};
const char* const kBooks[] = {"B1", "B2", "B3", "B4", "B5"};

// The market and the book: spots, a covariance of daily log changes from a one-factor model
// with idiosyncratic noise (positive definite), and calls struck near their spot. A call names
// its underlying twice: by number (k, which the numpy script reads) and by the name of its spot
// factor (und, the key of the reference the pricing method reads).
void write_inputs(const std::filesystem::path& dir) {
    std::mt19937_64 random(kSeed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> spot(kFactors), vol(kFactors), loading(kFactors);
    for (int i = 0; i < kFactors; ++i) {
        spot[i] = 50 + 100 * unit(random);
        vol[i] = 0.01 + 0.02 * unit(random);
        loading[i] = 0.3 + 0.6 * unit(random);
    }
    std::ofstream spots(dir / "spots.csv");
    for (int i = 0; i < kFactors; ++i) spots << (i ? "," : "") << "s" << i + 1;
    spots << "\n";
    for (int i = 0; i < kFactors; ++i) spots << (i ? "," : "") << spot[i];
    spots << "\n";
    std::ofstream cov(dir / "cov.csv");
    cov.precision(17);
    cov << "_NAME_,_TYPE_";
    for (int i = 0; i < kFactors; ++i) cov << ",s" << i + 1;
    cov << "\n";
    for (int i = 0; i < kFactors; ++i) {
        cov << "s" << i + 1 << ",COV";
        for (int j = 0; j < kFactors; ++j) {
            const double correlation = i == j ? 1.0 : loading[i] * loading[j];
            cov << "," << correlation * vol[i] * vol[j];
        }
        cov << "\n";
    }
    std::ofstream options(dir / "options.csv");
    options.precision(17);
    options << "InstID,k,und,strike,maturity,desk,book,Holding\n";
    for (int j = 0; j < kOptions; ++j) {
        const int k = static_cast<int>(random() % kFactors);
        const double strike = spot[k] * (0.8 + 0.4 * unit(random));
        const double maturity = 0.1 + 1.9 * unit(random);
        const int holding = 1 + static_cast<int>(random() % 10);   // long positions
        options << "C" << j + 1 << "," << k + 1 << ",S" << k + 1 << "," << strike << "," << maturity << ","
                << kDesks[random() % 4] << "," << kBooks[random() % 5] << "," << holding << "\n";
    }
}

// The rows of a CSV file as cells.
std::vector<std::vector<std::string>> read_csv(const std::filesystem::path& path) {
    std::vector<std::vector<std::string>> rows;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> cells;
        std::stringstream ls(line);
        for (std::string cell; std::getline(ls, cell, ',');) cells.push_back(cell);
        rows.push_back(cells);
    }
    return rows;
}

size_t column(const std::vector<std::string>& header, const std::string& name) {
    return static_cast<size_t>(std::find(header.begin(), header.end(), name) - header.begin());
}

// The total's VaR in qor's SIMSTAT (the row of the top of the cross-classification: its class
// columns hold the total mark "+"), and in the script's output (the row "Total"); NaN when not
// found.
double qor_total_var(const std::filesystem::path& path) {
    const auto rows = read_csv(path);
    if (rows.size() < 2) return NAN;
    const size_t var = column(rows[0], "VaR"), desk = column(rows[0], "desk"), book = column(rows[0], "book");
    for (size_t r = 1; r < rows.size(); ++r) {
        const auto& row = rows[r];
        auto total = [&](size_t c) { return c >= row.size() || row[c].empty() || row[c] == "+"; };
        if (total(desk) && total(book) && var < row.size()) return std::atof(row[var].c_str());
    }
    return NAN;
}

double numpy_total_var(const std::filesystem::path& path) {
    const auto rows = read_csv(path);
    for (size_t r = 1; r < rows.size(); ++r)
        if (!rows[r].empty() && rows[r][0] == "Total") return std::atof(rows[r][column(rows[0], "VaR")].c_str());
    return NAN;
}

// The peak resident memory /usr/bin/time wrote (its %M, kilobytes) in `path`; 0 when not found.
double peak_kilobytes(const std::filesystem::path& path) {
    std::ifstream in(path);
    double kilobytes = 0;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) kilobytes = std::atof(line.c_str());
    return kilobytes;
}

}  // namespace

int main() {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qor_bench_mc_var_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    write_inputs(dir);
    const std::string in_dir = "cd '" + dir.string() + "' && ";
    const std::string qor = in_dir + "rm -rf scratch simstat.csv && mkdir scratch && QORUSER='" + dir.string() +
                            "' /usr/bin/time -f %M -o qor.rss '" QOR_BINARY
                            "' --log qor.log --print qor.lst '" QOR_MC_VAR_DIR "/mc_var.qor'";
    const std::string numpy =
        in_dir + "/usr/bin/time -f %M -o numpy.rss /usr/bin/python3 '" QOR_MC_VAR_DIR "/mc_var_numpy.py' .";

    std::vector<double> ours, theirs;
    const bool ran = bench::time_interleaved(kRounds, qor, numpy, &ours, &theirs);
    const double our_var = qor_total_var(dir / "simstat.csv");
    const double their_var = numpy_total_var(dir / "numpy_simstat.csv");
    const bool agree = std::fabs(our_var / their_var - 1) < kAgreement;
    const double our_peak = peak_kilobytes(dir / "qor.rss"), their_peak = peak_kilobytes(dir / "numpy.rss");

    std::printf("VaR by covariance simulation: %d calls on %d factors, 10,000 draws, ALPHA 0.01\n", kOptions, kFactors);
    std::printf("  qor mc_var.qor (PAPC 8, MAXTHREADS 8), median of %d : %8.3f s\n", kRounds, bench::median(ours));
    std::printf("  numpy/scipy script (one thread), median of %d      : %8.3f s\n", kRounds, bench::median(theirs));
    std::printf("  ratio numpy/qor                                    : %8.2f (target at least %.0f)\n",
                bench::median(theirs) / bench::median(ours), kRatioTarget);
    std::printf("  peak resident memory, qor / numpy                  : %8.2f (%.0f MB / %.0f MB; target at most %.2f)\n",
                their_peak > 0 ? our_peak / their_peak : 0.0, our_peak / 1024, their_peak / 1024, kMemoryTarget);
    std::printf("  total VaR: qor %.6g, numpy %.6g (%s within %.0f%%)\n", our_var, their_var, agree ? "agree" : "do NOT agree",
                100 * kAgreement);
    std::printf("  %s\n", bench::machine_line().c_str());
    // QOR_BENCH_KEEP_RUNS set: the inputs, logs and results stay, to profile a side alone.
    if (ran && agree && std::getenv("QOR_BENCH_KEEP_RUNS") == nullptr) std::filesystem::remove_all(dir);
    else std::printf("  the runs are kept in %s\n", dir.string().c_str());
    return ran && agree ? 0 : 1;
}
