// Reading counterparties back while positions are priced: 1,000,000 positions over 10,000
// counterparties with 250 market states each, looked up through read_cpty (the identifier's
// record, its observation read again, its block of rows read from the output member, its base
// row put in place) against the bare reads it is made of: one read_obs and one utility_read per
// position, by observation number. The positions come once sorted by counterparty and once
// shuffled.
//
// The two sides run interleaved, best of three rounds. Both add up the rating of every
// counterparty read and the first number of its base row; the sums must agree with each other
// and with the closed form.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/files/dataset.h"
#include "common/files/utilfile.h"
#include "common/hash/hash_table.h"
#include "engine/counterparty/containers.h"
#include "engine/counterparty/counterparty_run.h"
#include "host/dataset.h"
#include "host/pool.h"
#include "runtime/storage/libraries.h"

namespace {

constexpr int kCounterparties = 10000;
constexpr int kPositions = 1000000;
constexpr int kStates = 250;
constexpr int kRowBytes = 16;                       // _PD_ and _LGD_
constexpr int kBlockBytes = (kStates + 1) * kRowBytes;
constexpr int kRounds = 3;
constexpr int kIdLength = 8;

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "bench_counterparty: %s failed\n", what);
        std::exit(1);
    }
}

std::string bench_dir() {
    static std::string dir = [] {
        std::string d = std::filesystem::temp_directory_path() / ("qor_bench_cpty_" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        qor::runtime::assign_library("benchlib", d, "");
        return d;
    }();
    return dir;
}

// Counterparty n (from 1): identifier C<n>, rating n / 100000; its base row's _PD_ is n.
void identifier(int n, char* out) { std::snprintf(out, kIdLength + 1, "C%d", n); }
double rating(int n) { return n / 100000.0; }

// The input data set CPTYIN: CPTYID and RATING of every counterparty, in order.
void write_input() {
    qor_open_request r{};
    std::memcpy(r.libref, "BENCHLIB", 8);
    r.member.length = 6;
    std::memcpy(r.member.text, "CPTYIN", 6);
    std::memcpy(r.member_type, "DATA    ", 8);
    r.mode = QOR_OPEN_OUTPUT;
    qor_dataset* ds = nullptr;
    check(xoopen(&ds, &r) == 0, "input open for output");
    char id[kIdLength + 1];
    double value = 0;
    qor_putlist* put = nullptr;
    xvputi(ds, 2, &put);
    qor_var_desc d;
    xvnamei(&d);
    d.type = QOR_VAR_CHARACTER;
    d.length = kIdLength;
    d.name_length = static_cast<int16_t>(std::snprintf(d.name, sizeof d.name, "CPTYID"));
    xvputd(put, &d, id, kIdLength, nullptr);
    xvnamei(&d);
    d.name_length = static_cast<int16_t>(std::snprintf(d.name, sizeof d.name, "RATING"));
    xvputd(put, &d, &value, 8, nullptr);
    xvpute(put);
    qor_obs_request q{};
    q.dataset = ds;
    for (int n = 1; n <= kCounterparties; ++n) {
        std::memset(id, ' ', sizeof id);
        char text[kIdLength + 1];
        identifier(n, text);
        std::memcpy(id, text, std::strlen(text));
        value = rating(n);
        xyvput(put, 0);
        check(xoadd(&q) == 0, "input add");
    }
    xvputt(put);
    check(xoclose(ds, 0) == 0, "input close");
}

// The container as a run leaves it after scoring: the data set open on both sides, every
// counterparty recorded, the value buffer and vector made.
struct Run {
    qor_pool* pool = xmpoolc(0, 0, 0);
    RSKCPTYCON* c = nullptr;
    RSKCPTYDS* set = nullptr;
    char id[kIdLength]{};
    double rating = 0;
    std::vector<uint8_t> buffer = std::vector<uint8_t>(kBlockBytes);
    std::vector<uint8_t> vector = std::vector<uint8_t>(kRowBytes);

    Run() {
        c = new_cpty_con(pool);
        check(c != nullptr, "container");
        dataset* input = new_dataset(pool, "BENCHLIB", "CPTYIN", DATASET_READ);
        utilfile* output = new_utilfile(pool, "BENCHLIB", "CPTYOUT", UTILFILE_WRITE);
        set = new_cpty_ds(pool, "CD", input, output, 4);
        check(set != nullptr && open_dataset(input) == 0 && open_utilfile(output) == 0, "data set open");
        dataset_var* v_id = new_dataset_var(pool, "CPTYID", id, kIdLength, DATASET_TYPE_CHARACTER, nullptr);
        dataset_var* v_rating = new_dataset_var(pool, "RATING", &rating, 8, DATASET_TYPE_NUMERIC, v_id);
        check(v_rating != nullptr, "observation record");
        set->observation = new_dataset_obs(pool, v_id, 1);
        RSKCPTYTYPE* type = new_cpty_type(pool, "CORP", nullptr, nullptr, nullptr, 4);
        c->counterparties = new_hash_table(pool, kCounterparties);
        std::vector<double> block(kBlockBytes / 8);
        for (int n = 1; n <= kCounterparties; ++n) {
            for (size_t k = 0; k < block.size(); ++k) block[k] = n + static_cast<double>(k);
            check(utility_write(output, block.data(), kBlockBytes, static_cast<int64_t>(n - 1) * kBlockBytes) == 0,
                  "block write");
            char text[kIdLength + 1];
            identifier(n, text);
            RSKCPTY* counterparty = new_cpty(pool, text, type, n, set);
            check(counterparty != nullptr &&
                      hash_insert(c->counterparties, create_hash_item(pool, counterparty->id, counterparty)) ==
                          HASH_INSERTED,
                  "counterparty record");
        }
        c->state_count = kStates + 1;
        c->statelength = kRowBytes;
        c->value_buffer = buffer.data();
        c->value_vector = vector.data();
    }
    ~Run() {
        close_dataset(set->input);
        close_utilfile(set->output);
        xmpoold(pool);
    }
};

struct Sums {
    double ratings = 0;
    double base = 0;
};

// The position sequence: counterparty numbers, each counterparty 100 times.
std::vector<int> positions(bool shuffled) {
    std::vector<int> order(kPositions);
    for (int i = 0; i < kPositions; ++i) order[static_cast<size_t>(i)] = i / (kPositions / kCounterparties) + 1;
    if (shuffled) std::shuffle(order.begin(), order.end(), std::mt19937(20261211));
    return order;
}

Sums through_read_cpty(Run& run, const std::vector<int>& order, const std::vector<std::string>& ids) {
    Sums s;
    for (int n : order) {
        RSKCPTY* counterparty = read_cpty(run.c, ids[static_cast<size_t>(n)].c_str());
        check(counterparty != nullptr, "read_cpty");
        double pd;
        std::memcpy(&pd, run.c->value_vector, sizeof pd);
        s.ratings += run.rating;
        s.base += pd;
    }
    return s;
}

Sums bare_reads(Run& run, const std::vector<int>& order) {
    Sums s;
    auto* obs = static_cast<dataset_obs*>(run.set->observation);
    for (int n : order) {
        obs->number = n;
        check(read_obs(run.set->input, obs) == 0 &&
                  utility_read(run.set->output, run.buffer.data(), kBlockBytes,
                               static_cast<int64_t>(n - 1) * kBlockBytes) == 0,
              "bare read");
        double pd;
        std::memcpy(&pd, run.buffer.data(), sizeof pd);
        s.ratings += run.rating;
        s.base += pd;
    }
    return s;
}

template <typename F>
double seconds_of(F&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench_dir();
    write_input();
    int rc = 0;
    {
        Run run;
        std::vector<std::string> ids(kCounterparties + 1);
        for (int n = 1; n <= kCounterparties; ++n) {
            char text[kIdLength + 1];
            identifier(n, text);
            ids[static_cast<size_t>(n)] = text;
        }
        // Closed form: each counterparty 100 times; sum of n / 100000 and of n over n = 1..N.
        const double per = kPositions / kCounterparties;
        const double sum_n = static_cast<double>(kCounterparties) * (kCounterparties + 1) / 2;
        const Sums expected{per * sum_n / 100000.0, per * sum_n};
        std::printf("%d positions over %d counterparties, %d states (%d-byte blocks); best of %d interleaved rounds\n\n",
                    kPositions, kCounterparties, kStates, kBlockBytes, kRounds);
        for (bool shuffled : {false, true}) {
            const std::vector<int> order = positions(shuffled);
            double ours = 1e300, bare = 1e300;
            for (int round = 0; round < kRounds; ++round) {
                Sums a, b;
                ours = std::min(ours, seconds_of([&] { a = through_read_cpty(run, order, ids); }));
                bare = std::min(bare, seconds_of([&] { b = bare_reads(run, order); }));
                benchmark::DoNotOptimize(a);
                benchmark::DoNotOptimize(b);
                // The base sums are whole numbers; the ratings agree to rounding of the order.
                if (a.base != expected.base || b.base != expected.base ||
                    std::abs(a.ratings - expected.ratings) > 1e-6 || std::abs(b.ratings - expected.ratings) > 1e-6) {
                    std::fprintf(stderr, "bench_counterparty: sums %.17g %.17g and %.17g %.17g, expected %.17g %.17g\n",
                                 a.ratings, a.base, b.ratings, b.base, expected.ratings, expected.base);
                    rc = 1;
                }
            }
            std::printf("%-9s read_cpty %8.1f ms   read_obs + utility_read %8.1f ms   time ratio %5.2f (target 1.20)\n",
                        shuffled ? "shuffled" : "sorted", 1e3 * ours, 1e3 * bare, ours / bare);
        }
    }
    std::filesystem::remove_all(bench_dir());
    benchmark::Shutdown();
    return rc;
}
