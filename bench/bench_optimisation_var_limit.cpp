// The largest return at a value-at-risk limit against the least expected shortfall, end to end, on
// one universe (tests/reference/optimisation_var_universe.py, from its fixed seed: bounds [0, 0.15]
// per cell and a group row) at three sizes: 20 cells over 300 covariance draws, 60 over 1,000 and 60
// over 5,000, three targets each. qor runs the two programs the script writes for a size (the same
// simulation, so the same draws), interleaved; the figures are the wall time per limit (the
// limit's run less the shortfall's, over three limits), the ratio of the two runs, and the load
// average they were measured under. The exact search counts its effort, so the answers do not
// depend on the load: the limits that were not proved are printed with the gap their warning gives.
// Every limit's run must solve every target.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"

#ifndef QOR_BINARY
#define QOR_BINARY "qor"
#endif
#ifndef QOR_SOURCE_DIR
#define QOR_SOURCE_DIR "."
#endif

namespace {

struct Size {
    int cells, draws;
};
constexpr Size kSizes[] = {{20, 300}, {60, 1000}, {60, 5000}};
constexpr int kRounds = 1;

// Whether every OPTSUM row of the export has an optimal objective (the column after
// ConstraintRHS and CurObjective, the 14th).
bool every_target_solved(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::string line;
    int rows = 0;
    if (!std::getline(in, line)) return false;
    while (std::getline(in, line)) {
        size_t at = 0;
        for (int comma = 0; comma < 13 && at != std::string::npos; ++comma) at = line.find(',', at + 1);
        if (at == std::string::npos || at + 1 >= line.size() || line[at + 1] == ',') return false;
        ++rows;
    }
    return rows == 3;
}

// The limits of the log that the exact search did not prove, with the gap its warning gives:
// "Target t ... not proved optimal: ... its return may lie up to g% below the optimum".
std::vector<std::string> unproved_limits(const std::filesystem::path& log) {
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    std::string joined = text.str();
    for (char& c : joined)
        if (c == '\n') c = ' ';
    static const std::regex warning(
        "Target ([^ ]+) of analysis [^ ]+ \\(group [0-9]+, horizon [0-9]+\\) was solved to the best weights found, "
        "not proved optimal: ([^;]+); its return may lie up to ([^ ]+) below the optimum");
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(joined.begin(), joined.end(), warning); it != std::sregex_iterator(); ++it)
        found.push_back("limit " + (*it)[1].str() + ": up to " + (*it)[3].str() + " below the bound (" + (*it)[2].str() + ")");
    return found;
}

// One size: both runs timed; false when a run failed or a limit was left unsolved.
bool bench_size(const std::filesystem::path& dir, const Size& size) {
    std::string commands[2];
    const char* const kinds[2] = {"var", "es"};
    const std::string tag = std::to_string(size.cells) + "x" + std::to_string(size.draws);
    for (int i = 0; i < 2; ++i) {
        const std::filesystem::path where = dir / tag / kinds[i];
        const std::string write = "/usr/bin/python3 '" QOR_SOURCE_DIR "/tests/reference/optimisation_var_universe.py' '" +
                                  where.string() + "' " + kinds[i] + " " + std::to_string(size.cells) + " " +
                                  std::to_string(size.draws);
        if (std::system(write.c_str()) != 0) {
            std::printf("the universe could not be written (%s)\n", write.c_str());
            return false;
        }
        commands[i] = "cd '" + where.string() + "' && rm -rf data/scratch && mkdir data/scratch && QORUSER='" +
                      where.string() + "' '" QOR_BINARY "' --log qor.log --print qor.lst var_universe.qor";
    }
    std::vector<double> limit, shortfall;
    const bool ran = bench::time_interleaved(kRounds, commands[0], commands[1], &limit, &shortfall);
    const bool solved = every_target_solved(dir / tag / "var" / "data" / "scratch" / "optsum.csv");
    const double var_run = bench::median(limit), es_run = bench::median(shortfall);
    std::printf("%d cells, %d covariance draws, three targets each (%d run)\n", size.cells, size.draws, kRounds);
    std::printf("  largest return at value-at-risk limits : %8.3f s\n", var_run);
    std::printf("  least expected shortfall at returns    : %8.3f s\n", es_run);
    std::printf("  time per value-at-risk limit           : %8.3f s (the limit's run less the shortfall's, over 3)\n",
                (var_run - es_run) / 3.0);
    std::printf("  ratio value-at-risk limit / shortfall  : %8.2f\n", var_run / es_run);
    std::printf("  every value-at-risk limit solved       : %s\n", solved ? "yes" : "NO");
    const std::vector<std::string> unproved = unproved_limits(dir / tag / "var" / "qor.log");
    std::printf("  limits not proved optimal (last run)   : %zu\n", unproved.size());
    for (const std::string& line : unproved) std::printf("    %s\n", line.c_str());
    return ran && solved;
}

}  // namespace

int main() {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qor_bench_var_limit_" + std::to_string(::getpid()));
    bool ok = true;
    for (const Size& size : kSizes) ok = bench_size(dir, size) && ok;
    std::printf("  %s\n", bench::machine_line().c_str());
    if (ok && std::getenv("QOR_BENCH_KEEP_RUNS") == nullptr) std::filesystem::remove_all(dir);
    else std::printf("  the runs are kept in %s\n", dir.string().c_str());
    return ok ? 0 : 1;
}
