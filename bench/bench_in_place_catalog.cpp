// What writing an environment in place and opening one cost, each in qor processes:
// - one step defining 300 scenarios in an environment changed in place (ENVCOPY off: each
//   definition goes into the catalog when it is made) against the same step through a working
//   copy with one save at its end (ENVCOPY on); the ratio of their wall times, target at most 1.5;
// - opening an environment whose counterparty model holds 2,000 and 200,000 types (each naming
//   one scoring method) against one of a single type: what a type adds to the open's processor
//   time, at 200,000 types against 2,000, target at most 1.2 (flat: the stored document is read
//   and parsed once, whatever its size).
// - the disk the same two steps use: the most bytes their files take at once (the environment's
//   files and WORK, sampled while the step runs) against the bytes the environment stores at the
//   end; ENVCOPY off, whose catalog log is folded back as the step goes, target at most 2 times.
// Each process runs several times and keeps its cheapest time; every run starts from the same
// stored environment. The 300 scenarios are checked stored in both forms (PRINT shows each).
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_processes.h"
#include "bench/bench_support.h"

namespace fs = std::filesystem;

namespace {

constexpr int kDefinitions = 300;
constexpr int kRounds = 3;
// The 2,000-type figure is the difference of two opens of a tenth of a second: more rounds, each
// size alike, so that its minimum is not one lucky or unlucky process.
constexpr int kOpenRounds = 7;
constexpr double kDefinitionsTarget = 1.5;
constexpr double kTypesTarget = 1.2;
constexpr double kDiskTarget = 2.0;
constexpr int kTypeSizes[] = {1, 2000, 200000};

std::string create_definitions_program() {
    return "options generic nodate;\nproc zozu;\n  environment new=desk 'scratch/defs';\n"
           "  declare rfvars=(x1) num var;\n  environment save;\nrun;\n";
}

std::string definitions_program(bool in_place) {
    std::ostringstream p;
    p << "options generic nodate;\nproc zozu;\n";
    if (in_place) p << "  setoptions noenvcopy;\n";
    p << "  environment open=desk 'scratch/defs';\n";
    for (int i = 1; i <= kDefinitions; ++i) p << "  scenario s" << i << " x1 = " << i << " abs;\n";
    if (!in_place) p << "  environment save;\n";
    p << "run;\n";
    return p.str();
}

std::string listing_program() {
    std::ostringstream p;
    p << "options generic nodate;\nproc zozu;\n  environment open=desk 'scratch/defs';\n  print analysis=(";
    for (int i = 1; i <= kDefinitions; ++i) p << (i > 1 ? " s" : "s") << i;
    p << ");\nrun;\n";
    return p.str();
}

std::string define_types_program(int n) {
    std::ostringstream p;
    p << "options generic nodate;\nproc zozu;\n  environment new=cp 'scratch/t" << n << "';\n"
      << "  declare cptyvars=(rating) num var;\n"
      << "  method cscore kind=score; _pd_ = rating; _lgd_ = 0.5; endmethod;\n";
    for (int i = 1; i <= n; ++i) p << "  cpty T" << i << " method=cscore;\n";
    p << "  environment save;\nrun;\n";
    return p.str();
}

std::string open_types_program(int n) {
    std::ostringstream p;
    p << "options generic nodate;\nproc zozu;\n  environment open=cp 'scratch/t" << n << "';\nrun;\n";
    return p.str();
}

double now_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Runs one program; its wall time into *wall.
bool run_qor(const fs::path& dir, const std::string& name, bench::Ended* out, double* wall = nullptr) {
    const fs::path log = dir / (name + ".log");
    const double begin = now_seconds();
    *out = bench::finish(bench::start({QOR_BINARY, "--log", log.string(), name + ".qor"}, dir, dir / (name + ".out"),
                                      {"QORUSER=" + (dir / "qoruser").string()}));
    if (wall != nullptr) *wall = now_seconds() - begin;
    if (!out->ok) std::fprintf(stderr, "qor failed on %s: see %s\n", name.c_str(), log.c_str());
    return out->ok;
}

// The bytes of the files under `where` now (files that go while they are counted count nothing).
uintmax_t bytes_under(const fs::path& where) {
    uintmax_t total = 0;
    std::error_code error;
    for (fs::recursive_directory_iterator it(where, error), end; !error && it != end; it.increment(error)) {
        std::error_code size_error;
        const uintmax_t size = it->is_regular_file(size_error) ? it->file_size(size_error) : 0;
        if (!size_error) total += size;
    }
    return total;
}

// Runs one program with WORK under dir/tmp, sampling the bytes on disk of the environment's
// directory and WORK every half millisecond: the most seen into *peak.
bool run_sampling_disk(const fs::path& dir, const std::string& name, uintmax_t* peak) {
    const fs::path log = dir / (name + ".log");
    fs::create_directories(dir / "tmp");
    const pid_t pid = bench::start({QOR_BINARY, "--log", log.string(), name + ".qor"}, dir, dir / (name + ".out"),
                                   {"QORUSER=" + (dir / "qoruser").string(), "TMPDIR=" + (dir / "tmp").string()});
    *peak = 0;
    int status = 0;
    for (pid_t ended = 0; ended == 0 && pid > 0;) {
        ended = waitpid(pid, &status, WNOHANG);
        *peak = std::max(*peak, bytes_under(dir / "scratch" / "defs") + bytes_under(dir / "tmp"));
        if (ended == 0) usleep(500);
    }
    const bool ok = pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!ok) std::fprintf(stderr, "qor failed on %s: see %s\n", name.c_str(), log.c_str());
    return ok;
}

// The environment's catalog as first saved, put back before each run.
void restore(const fs::path& dir) {
    const fs::path catalog = dir / "scratch" / "defs" / "desk.qor7bcat";
    fs::copy_file(dir / "pristine.qor7bcat", catalog, fs::copy_options::overwrite_existing);
    for (const char* end : {"-wal", "-shm"}) fs::remove(catalog.string() + end);
}

// Whether the listing names every scenario s1 .. s300.
bool all_listed(const fs::path& listing) {
    std::ifstream in(listing);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (int i = 1; i <= kDefinitions; ++i) {
        const std::string name = "s" + std::to_string(i);
        bool found = false;
        for (size_t at = text.find(name); at != std::string::npos && !found; at = text.find(name, at + 1)) {
            const char before = at > 0 ? text[at - 1] : ' ';
            const char after = at + name.size() < text.size() ? text[at + name.size()] : ' ';
            found = !std::isalnum(static_cast<unsigned char>(before)) && !std::isdigit(static_cast<unsigned char>(after));
        }
        if (!found) return false;
    }
    return true;
}

}  // namespace

int main() {
    const fs::path dir = fs::temp_directory_path() / ("bench_in_place_catalog." + std::to_string(getpid()));
    fs::create_directories(dir / "qoruser");
    fs::create_directories(dir / "scratch" / "defs");
    std::printf("%s\n", bench::machine_line().c_str());
    bench::Ended e;

    // Definitions: in place against a working copy and a save.
    std::ofstream(dir / "create.qor") << create_definitions_program();
    std::ofstream(dir / "inplace.qor") << definitions_program(true);
    std::ofstream(dir / "copied.qor") << definitions_program(false);
    std::ofstream(dir / "listing.qor") << listing_program();
    if (!run_qor(dir, "create", &e)) return 1;
    fs::copy_file(dir / "scratch" / "defs" / "desk.qor7bcat", dir / "pristine.qor7bcat");
    double in_place = 1e30, copied = 1e30;
    for (int r = 0; r < kRounds; ++r) {
        for (bool place : {true, false}) {
            restore(dir);
            double wall = 0;
            if (!run_qor(dir, place ? "inplace" : "copied", &e, &wall)) return 1;
            (place ? in_place : copied) = std::min(place ? in_place : copied, wall);
            const fs::path listing = dir / "listing.lst";
            e = bench::finish(bench::start({QOR_BINARY, "--log", (dir / "listing.log").string(), "--print",
                                                listing.string(), "listing.qor"},
                                               dir, dir / "listing.out", {"QORUSER=" + (dir / "qoruser").string()}));
            if (!e.ok || !all_listed(listing)) {
                std::fprintf(stderr, "the %s step did not store its %d scenarios: see %s\n",
                             place ? "in-place" : "working-copy", kDefinitions, listing.c_str());
                return 1;
            }
        }
    }
    const double definitions_ratio = in_place / copied;
    std::printf("%d definitions: ENVCOPY off %.3f s, ENVCOPY on with a save %.3f s; ratio %.2f (target <= %.1f)\n",
                kDefinitions, in_place, copied, definitions_ratio, kDefinitionsTarget);

    // The disk the two steps use at most, against what the environment stores after them.
    double disk_ratio[2] = {0, 0};
    for (bool place : {true, false}) {
        restore(dir);
        uintmax_t peak = 0;
        if (!run_sampling_disk(dir, place ? "inplace" : "copied", &peak)) return 1;
        const uintmax_t stored = bytes_under(dir / "scratch" / "defs");
        disk_ratio[place ? 0 : 1] = static_cast<double>(peak) / static_cast<double>(std::max<uintmax_t>(stored, 1));
        std::printf("%d definitions, ENVCOPY %s: at most %ju bytes on disk for %ju stored; ratio %.2f", kDefinitions,
                    place ? "off" : "on ", peak, stored, disk_ratio[place ? 0 : 1]);
        if (place) std::printf(" (target <= %.1f)", kDiskTarget);
        std::printf("\n");
    }

    // Opening an environment of many counterparty types.
    std::vector<double> open_cpu;
    for (int n : kTypeSizes) {
        fs::create_directories(dir / "scratch" / ("t" + std::to_string(n)));
        std::ofstream(dir / ("types" + std::to_string(n) + ".qor")) << define_types_program(n);
        std::ofstream(dir / ("open" + std::to_string(n) + ".qor")) << open_types_program(n);
        if (!run_qor(dir, "types" + std::to_string(n), &e)) return 1;
        open_cpu.push_back(1e30);
    }
    for (int r = 0; r < kOpenRounds; ++r)
        for (size_t i = 0; i < std::size(kTypeSizes); ++i) {
            if (!run_qor(dir, "open" + std::to_string(kTypeSizes[i]), &e)) return 1;
            open_cpu[i] = std::min(open_cpu[i], e.cpu);
        }
    std::vector<double> per_type;
    for (size_t i = 1; i < std::size(kTypeSizes); ++i) {
        const double added = std::max(open_cpu[i] - open_cpu[0], 0.0);
        per_type.push_back(added * 1e6 / static_cast<double>(kTypeSizes[i] - kTypeSizes[0]));
        std::printf("open of %6d types: %7.3f s processor time (one type %7.3f s); a type adds %6.2f us\n",
                    kTypeSizes[i], open_cpu[i], open_cpu[0], per_type.back());
    }
    // Below a microsecond a type the open does not depend on the types at all.
    const double floor_us = 1.0;
    const double types_ratio = std::max(per_type.back(), floor_us) / std::max(per_type.front(), floor_us);
    std::printf("open time a type, 200,000 / 2,000 types: %.2f (target <= %.1f)\n", types_ratio, kTypesTarget);
    fs::remove_all(dir);
    return definitions_ratio <= kDefinitionsTarget && types_ratio <= kTypesTarget && disk_ratio[0] <= kDiskTarget ? 0
                                                                                                                : 1;
}
