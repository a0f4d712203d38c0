// Peak memory of reading a large data set: a PROC SQL query over 1,000,000 observations against
// SQLite running the same query over the same rows in a database file, and a sequential read of
// the data set through the host services against the 32 MiB the read may use.
//
// Every side runs in a process of its own: qor on a program, or the sqlite3 command on the
// database; its peak resident size is the one wait4 reports for that child. Each side's process
// doing nothing is measured too, so that the figures show what the work itself adds. The sides run interleaved, round after round, and each keeps its smallest peak; the
// query results are checked between the sides and against the closed form.
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_members.h"
#include "bench/bench_support.h"
#include "host/dataset.h"
#include "runtime/storage/libraries.h"

namespace {

constexpr int kObservations = 1000000;
constexpr int kNumeric = 8;          // x1 .. x8, then a 16-byte key: 80 MB of observations
constexpr int kGroups = 1000;
constexpr int kRounds = 3;
constexpr double kQueryTarget = 2.0;  // our peak over SQLite's, at most
constexpr double kReadLimitMiB = 32;

double value_of(int row, int j) { return (row % 1000) * 0.5 + j; }
int group_of(int row) { return row % kGroups; }

// The query both sides run: a grouped sum that reads every observation, and a filter whose rows
// are written out.
const char kGrouped[] = "select g, sum(x1) as s, count(*) as n from big group by g";
const char kFiltered[] = "select key, x1, x2 from big where x3 >= 400";
// A join that looks the big data set up by value: ten rows of `small`, each matching the 1,000
// observations whose x2 is its v.
const char kJoined[] = "select b.x1, s.v from small s, big b where b.x2 = s.v";
constexpr int kSmallRows = 10;

void write_dataset() {
    qor_open_request r = bench::open_request("big", QOR_OPEN_OUTPUT);
    qor_dataset* ds = nullptr;
    if (xoopen(&ds, &r) != 0) std::abort();
    qor_putlist* put = nullptr;
    xvputi(ds, kNumeric + 2, &put);
    double numbers[kNumeric + 1];
    char key[17];
    for (int j = 0; j <= kNumeric; ++j) {
        qor_var_desc d;
        xvnamei(&d);
        std::string name = j == kNumeric ? "g" : "x" + std::to_string(j + 1);
        d.name_length = static_cast<int16_t>(name.size());
        std::memcpy(d.name, name.c_str(), name.size() + 1);
        xvputd(put, &d, &numbers[j], 8, nullptr);
    }
    qor_var_desc d;
    xvnamei(&d);
    d.type = QOR_VAR_CHARACTER;
    d.length = 16;
    d.name_length = 3;
    std::memcpy(d.name, "key", 4);
    xvputd(put, &d, key, 16, nullptr);
    xvpute(put);
    for (int row = 0; row < kObservations; ++row) {
        for (int j = 0; j < kNumeric; ++j) numbers[j] = value_of(row, j);
        numbers[kNumeric] = group_of(row);
        std::snprintf(key, sizeof key, "K%015d", row);   // 16 characters and the terminator
        qor_obs_request obs{};
        obs.dataset = ds;
        xyvput(put, 0);
        if (xoadd(&obs) != 0) std::abort();
    }
    xvputt(put);
    if (xoclose(ds, 0) != 0) std::abort();
}

// The ten rows of `small`: k = 0 .. 9 and v = x2 of the observations with row % 1000 = k.
void write_small_dataset() {
    qor_open_request r = bench::open_request("small", QOR_OPEN_OUTPUT);
    qor_dataset* ds = nullptr;
    if (xoopen(&ds, &r) != 0) std::abort();
    qor_putlist* put = nullptr;
    xvputi(ds, 2, &put);
    double numbers[2];
    const char* names[] = {"k", "v"};
    for (int j = 0; j < 2; ++j) {
        qor_var_desc d;
        xvnamei(&d);
        d.name_length = 1;
        std::memcpy(d.name, names[j], 2);
        xvputd(put, &d, &numbers[j], 8, nullptr);
    }
    xvpute(put);
    for (int k = 0; k < kSmallRows; ++k) {
        numbers[0] = k;
        numbers[1] = value_of(k, 1);
        qor_obs_request obs{};
        obs.dataset = ds;
        xyvput(put, 0);
        if (xoadd(&obs) != 0) std::abort();
    }
    xvputt(put);
    if (xoclose(ds, 0) != 0) std::abort();
}

void write_sqlite(const std::string& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) std::abort();
    std::string create = "create table big(";
    for (int j = 0; j < kNumeric; ++j) create += "x" + std::to_string(j + 1) + " real, ";
    create += "g real, key text)";
    sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr);
    sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "insert into big values(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", -1, &st, nullptr);
    char key[17];
    for (int row = 0; row < kObservations; ++row) {
        for (int j = 0; j < kNumeric; ++j) sqlite3_bind_double(st, j + 1, value_of(row, j));
        sqlite3_bind_double(st, kNumeric + 1, group_of(row));
        std::snprintf(key, sizeof key, "K%015d", row);
        sqlite3_bind_text(st, kNumeric + 2, key, 16, SQLITE_TRANSIENT);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "create table small(k real, v real)", nullptr, nullptr, nullptr);
    for (int k = 0; k < kSmallRows; ++k) {
        std::string insert = "insert into small values(" + std::to_string(k) + ", " +
                             std::to_string(value_of(k, 1)) + ")";
        sqlite3_exec(db, insert.c_str(), nullptr, nullptr, nullptr);
    }
    sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// Reads the data set `name` of the bench library through the host services, every observation
// made current in turn: the sum of its variable number `variable` into *sum and the number of
// observations into *rows. False when it does not open.
bool sum_through_services(const char* name, int variable, double* sum, long long* rows) {
    qor_open_request r = bench::open_request(name, QOR_OPEN_INPUT);
    qor_dataset* ds = nullptr;
    if (xoopen(&ds, &r) != 0) return false;
    qor_obs_request obs{};
    obs.dataset = ds;
    double x = 0;
    while (xoget(&obs, QOR_GET_NEXT) == 0) {
        xvget1f(ds, variable, &x);
        *sum += x;
        ++*rows;
    }
    xoclose(ds, 0);
    return true;
}

// The sequential read through the host services, in this program started again with "--read":
// every observation made current and one value taken, the total printed.
int read_through_services(const std::string& dir) {
    qor::runtime::assign_library("benchlib", dir, "");
    double sum = 0;
    long long rows = 0;
    if (!sum_through_services("big", 1, &sum, &rows)) return 1;
    // x1 = (row % 1000) / 2 over 10^6 rows: 1000 * 499500 / 2.
    return rows == kObservations && sum == 1000.0 * 499500.0 / 2 ? 0 : 1;
}

// Runs a command (argv, null-terminated) as a child with its output in `log` and returns the
// child's peak resident size in MiB, negative when it failed.
double peak_of(const char* const* argv, const std::string& log) {
    pid_t pid = fork();
    if (pid == 0) {
        if (!std::freopen(log.c_str(), "w", stdout) || !std::freopen(log.c_str(), "a", stderr)) _exit(2);
        execvp(argv[0], const_cast<char* const*>(argv));
        _exit(3);
    }
    int status = 0;
    struct rusage usage {};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return -1;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return static_cast<double>(usage.ru_maxrss) / 1024.0;   // ru_maxrss is in KiB
}

// A qor program file in the bench directory; its path.
std::string program_file(const std::string& dir, const std::string& name, const std::string& body) {
    std::string path = dir + "/" + name + ".qor";
    FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) std::abort();
    std::fprintf(f, "libname benchlib '%s';\n%s", dir.c_str(), body.c_str());
    std::fclose(f);
    return path;
}

std::string sql_program(const char* query, const char* out) {
    std::string text = query;
    text.replace(text.find(" big"), 4, " benchlib.big");
    if (size_t at = text.find(" small"); at != std::string::npos) text.replace(at, 6, " benchlib.small");
    return std::string("proc sql;\n  create table benchlib.") + out + " as " + text + ";\nquit;\n";
}

// One measured side: a command line.
struct Side {
    const char* label;
    std::vector<std::string> argv;
    double best = 1e30;
};

// The grouped sum's total and row count from a result, for the cross-check.
bool check_results(const std::string& dir) {
    sqlite3* db = nullptr;
    if (sqlite3_open((dir + "/big.db").c_str(), &db) != SQLITE_OK) return false;
    double sqlite_sum = 0;
    long long sqlite_rows = 0, filtered = 0;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "select sum(s), count(*) from grouped", -1, &st, nullptr);
    if (sqlite3_step(st) == SQLITE_ROW) {
        sqlite_sum = sqlite3_column_double(st, 0);
        sqlite_rows = sqlite3_column_int64(st, 1);
    }
    sqlite3_finalize(st);
    sqlite3_prepare_v2(db, "select count(*) from filtered", -1, &st, nullptr);
    if (sqlite3_step(st) == SQLITE_ROW) filtered = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    long long sqlite_joined = 0;
    double sqlite_joined_sum = 0;
    sqlite3_prepare_v2(db, "select count(*), sum(x1) from joined", -1, &st, nullptr);
    if (sqlite3_step(st) == SQLITE_ROW) {
        sqlite_joined = sqlite3_column_int64(st, 0);
        sqlite_joined_sum = sqlite3_column_double(st, 1);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);

    double ours_sum = 0;
    long long ours_rows = 0;
    if (!sum_through_services("grouped", 2, &ours_sum, &ours_rows)) return false;
    int64_t ours_filtered = 0;
    qor_open_request r = bench::open_request("filtered", QOR_OPEN_INPUT);
    qor_dataset* ds = nullptr;
    if (xoopen(&ds, &r) != 0) return false;
    xoinfo(ds, QOR_INFO_OBSERVATIONS, &ours_filtered);
    xoclose(ds, 0);
    // Closed forms: x1 = (row % 1000) / 2 sums to 1000 * 499500 / 2; x3 = (row % 1000) / 2 + 2
    // is at least 400 for row % 1000 >= 796, 204 of every 1000 rows.
    double expected_sum = 1000.0 * 499500.0 / 2;
    long long expected_filtered = 204LL * (kObservations / 1000);
    bool ok = ours_rows == kGroups && sqlite_rows == kGroups && ours_sum == expected_sum &&
              sqlite_sum == expected_sum && ours_filtered == expected_filtered && filtered == expected_filtered;
    // The join: 1,000 observations for each k of small, x1 = k / 2 on each: 1000 * (0 + ... + 9) / 2.
    long long ours_joined = 0;
    double ours_joined_sum = 0;
    if (!sum_through_services("joined", 1, &ours_joined_sum, &ours_joined)) return false;
    const long long expected_joined = 1000LL * kSmallRows * (kObservations / 1000000);
    const double expected_joined_sum = 1000.0 * 45 / 2;
    if (ours_joined != expected_joined || sqlite_joined != expected_joined || ours_joined_sum != expected_joined_sum ||
        sqlite_joined_sum != expected_joined_sum) {
        std::printf("the joins differ: %lld/%lld rows (expected %lld), sums %.1f/%.1f (expected %.1f)\n", ours_joined,
                    sqlite_joined, expected_joined, ours_joined_sum, sqlite_joined_sum, expected_joined_sum);
        return false;
    }
    double read_sum = 0, read_rows = 0;
    r = bench::open_request("readsum", QOR_OPEN_INPUT);
    if (xoopen(&ds, &r) != 0) return false;
    qor_obs_request obs{};
    obs.dataset = ds;
    if (xoget(&obs, QOR_GET_NEXT) == 0) {
        xvget1f(ds, 1, &read_sum);
        xvget1f(ds, 2, &read_rows);
    }
    xoclose(ds, 0);
    if (read_sum != expected_sum || read_rows != kObservations) {
        std::printf("the sequential read gave %.1f over %.0f observations\n", read_sum, read_rows);
        return false;
    }
    if (!ok)
        std::printf("results differ: groups %lld/%lld, sums %.1f/%.1f (expected %.1f), filtered %lld/%lld "
                    "(expected %lld)\n",
                    ours_rows, sqlite_rows, ours_sum, sqlite_sum, expected_sum,
                    static_cast<long long>(ours_filtered), filtered, expected_filtered);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--read") == 0) return read_through_services(argv[2]);
    if (argc == 2 && std::strcmp(argv[1], "--idle") == 0) return 0;
    std::string dir = std::filesystem::temp_directory_path() / ("qor_bench_memory_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    qor::runtime::assign_library("benchlib", dir, "");
    write_dataset();
    write_small_dataset();
    write_sqlite(dir + "/big.db");

    // qor beside this program; the sqlite3 command from the path.
    std::string qor = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "qor";
    std::string db = dir + "/big.db";
    std::string self = std::filesystem::read_symlink("/proc/self/exe");
    std::string read = program_file(dir, "read", "data benchlib.readsum; set benchlib.big end=last; s + x1; n + 1;\n"
                                                 "  if last then output; keep s n; run;\n");
    Side sides[] = {
        {"services doing nothing", {self, "--idle"}},
        {"services sequential read", {self, "--read", dir}},
        {"qor doing nothing", {qor, program_file(dir, "idle", "data _null_; x = 1; run;\n")}},
        {"sqlite3 doing nothing", {"sqlite3", db, "select 1"}},
        {"qor sequential read", {qor, read}},
        {"qor sequential read, VM", {"env", "QOR_METHODS_TIER=vm", qor, read}},
        {"qor grouped query", {qor, program_file(dir, "grouped", sql_program(kGrouped, "grouped"))}},
        {"sqlite3 grouped query",
         {"sqlite3", db, std::string("drop table if exists grouped; create table grouped as ") + kGrouped}},
        {"qor filtered query", {qor, program_file(dir, "filtered", sql_program(kFiltered, "filtered"))}},
        {"sqlite3 filtered query",
         {"sqlite3", db, std::string("drop table if exists filtered; create table filtered as ") + kFiltered}},
        {"qor joined query", {qor, program_file(dir, "joined", sql_program(kJoined, "joined"))}},
        {"sqlite3 joined query",
         {"sqlite3", db, std::string("drop table if exists joined; create table joined as ") + kJoined}},
    };
    for (int round = 0; round < kRounds; ++round) {
        for (Side& side : sides) {
            std::vector<const char*> argv;
            for (const std::string& a : side.argv) argv.push_back(a.c_str());
            argv.push_back(nullptr);
            double peak = peak_of(argv.data(), dir + "/side.log");
            if (peak < 0) {
                std::printf("%s failed (log in %s/side.log)\n", side.label, dir.c_str());
                return 1;
            }
            side.best = std::min(side.best, peak);
        }
    }
    if (!check_results(dir)) return 1;
    std::filesystem::remove_all(dir);

    std::printf("Peak resident memory, %d observations (%d MB data set), smallest of %d interleaved rounds\n",
                kObservations, kObservations * ((kNumeric + 1) * 8 + 16) / 1000000, kRounds);
    std::printf("  %s\n", bench::machine_line().c_str());
    for (const Side& side : sides) std::printf("  %-24s: %7.1f MiB\n", side.label, side.best);
    // What the work adds to each process doing nothing: the two sides start from different sizes
    // (qor's start-up maps its host library), so the query's own memory is compared, beside the
    // peaks themselves. A query that stays under qor's start-up peak adds nothing to it.
    double services_read = sides[1].best - sides[0].best, qor_read = sides[4].best - sides[2].best;
    std::printf("  sequential read, services: %7.1f MiB peak (limit %.0f MiB), %.1f MiB over doing nothing\n",
                sides[1].best, kReadLimitMiB, services_read);
    std::printf("  sequential read, qor     : %7.1f MiB peak, %.1f MiB over doing nothing (%.1f MiB on the VM "
                "tier: the rest is the native tier's compile of the step)\n",
                sides[4].best, qor_read, sides[5].best);
    const char* names[] = {"grouped", "filtered", "joined"};
    for (int q = 0; q < 3; ++q) {
        const Side& ours = sides[6 + 2 * q];
        const Side& theirs = sides[7 + 2 * q];
        double ours_work = ours.best - sides[2].best, their_work = theirs.best - sides[3].best;
        std::printf("  %-8s query: qor adds %.1f MiB, sqlite3 %.1f MiB: ratio %.2f (target at most %.1f); "
                    "peaks %.1f and %.1f MiB (ratio %.2f)\n",
                    names[q], ours_work, their_work, ours_work / their_work, kQueryTarget, ours.best, theirs.best,
                    ours.best / theirs.best);
    }
    return 0;
}
