// Speed of pricing positions in every state of a run: (a) a book of positions on PAPC 0 and 8,
// priced states per second and their ratio; (b) one block's loop against the bare compiled-method
// loop over the same states; (c) re-pricing avoidance when 100 of 1,000 states move what the
// method reads. Every part prints a hash of all rows for PAPC 0, 1, 3 and 8, which must agree.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_engine.h"
#include "bench/bench_support.h"
#include "host/anchor.h"
#include "host/compiler.h"
#include "host/kit.h"
#include "host/options.h"
#include "tests/compiler/pricing_methods.h"
#include "tests/engine/pricing_run.h"

namespace {

using bench::seconds_since;

constexpr int kStates = 1000;
const PricingState kBase{100, 0.03, 0.2, 1.0};

long positions_wanted() {
    const char* text = std::getenv("QOR_BENCH_POSITIONS");
    const long n = text != nullptr ? std::atol(text) : 10000;
    return n > 0 ? n : 10000;
}

// FNV-1a over bytes, folded into a running hash.
uint64_t fold(uint64_t h, const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ULL;
    return h;
}

// State i of the book: the methods benchmark's market states, other unchanged, so that every
// state moves spot, rate and vol.
PricingState book_state(int i) {
    const MarketState m = state_of(i);
    return PricingState{m.spot, m.rate, m.vol, kBase.other};
}

void fail(const char* what) {
    std::fprintf(stderr, "bench_pricing: %s failed\n", what);
    std::exit(1);
}

// A run of `states` states on PAPC papc with the Black-Scholes method; state i from make(i).
template <typename Make>
void prepare(PricingRun& run, int papc, int states, Make make, bool price_all = false) {
    if (run.prepare(papc, states, black_scholes_main()) != 0) fail("the run's preparation");
    run.run()->price_all_states = price_all ? 1 : 0;
    run.set_base(kBase);
    for (int s = 0; s < states; ++s)
        if (run.append_state(s, make(s)) != 0) fail("appending a state");
    run.assign_blocks();
    run.need({"spot", "rate", "sigma"});
    run.result(5, 0, states);
}

struct BookRun {
    double seconds;
    uint64_t hash;
    int64_t priced;
    int64_t reused;
};

// The 10th percentile of the times: on a machine others load, the positions no thread of which
// lost its core, which tell what the run does on a quiet machine.
double tenth_percentile(std::vector<double> times) {
    if (times.empty()) return 0;
    const size_t k = times.size() / 10;
    std::nth_element(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(k), times.end());
    return times[k];
}

// The median of the times.
double median(std::vector<double> times) {
    if (times.empty()) return 0;
    const size_t k = times.size() / 2;
    std::nth_element(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(k), times.end());
    return times[k];
}

// States priced and reused by the run's blocks so far.
int64_t priced_so_far(PricingRun& run) {
    int64_t n = 0;
    for (int i = 0; i < run.run()->thread_count; ++i) n += run.run()->thread_blocks[i].priced;
    return n;
}
int64_t reused_so_far(PricingRun& run) {
    int64_t n = 0;
    for (int i = 0; i < run.run()->thread_count; ++i) n += run.run()->thread_blocks[i].reused;
    return n;
}

// Positions priced before the timing of each thread count: the method reaches machine code on
// every block's instance, so that no side's time holds the compile or the interpreter.
constexpr long kWarmPositions = 300;

// Prices positions [first, first + positions) (strikes and maturities varying) after the
// warm-up; the rows of each are folded into `hash`, the time of each appended to `times`.
BookRun price_book(PricingRun& run, long first, long positions, uint64_t hash, std::vector<double>* times) {
    BookRun out{0, hash, 0, 0};
    for (long k = 0; k < kWarmPositions; ++k)
        if (run.price(80 + static_cast<double>(k % 41), 1.0) != 0) fail("pricing");
    const int64_t priced_before = priced_so_far(run), reused_before = reused_so_far(run);
    for (long k = first; k < first + positions; ++k) {
        const double strike = 80 + static_cast<double>(k % 41);
        const double maturity = 0.25 + 0.25 * static_cast<double>(k % 8);
        const auto t0 = std::chrono::steady_clock::now();
        if (run.price(strike, maturity) != 0) fail("pricing");
        const double seconds = seconds_since(t0);
        out.seconds += seconds;
        if (times != nullptr) times->push_back(seconds);
        out.hash = fold(out.hash, run.rows());
    }
    out.priced = priced_so_far(run) - priced_before;
    out.reused = reused_so_far(run) - reused_before;
    return out;
}

constexpr uint64_t kHashStart = 1469598103934665603ULL;

// The book on one thread count in one go: its rows' hash, printed with its rate.
uint64_t book_hash(PricingRun& run, int papc, long positions) {
    prepare(run, papc, kStates, book_state);
    const BookRun r = price_book(run, 0, positions, kHashStart, nullptr);
    run.finish();
    std::printf("  PAPC %d: %.3g priced states per second, rows hash %016llx\n", papc,
                static_cast<double>(r.priced) / r.seconds, static_cast<unsigned long long>(r.hash));
    return r.hash;
}

// (a) The book on PAPC 0 and 8 in alternating rounds, each round a tenth of the positions on
// one, then on the other: the host of this machine moves between speeds over seconds, and both
// sides of a round meet the same one. Then PAPC 1 and 3 for the rows' hash.
void book(PricingRun& run, long positions) {
    constexpr int kRoundsA = 10;
    std::printf("(a) %ld positions x %d states, every state moving spot, rate and vol, PAPC 0 and 8 in %d "
                "alternating rounds\n",
                positions, kStates, kRoundsA);
    const double cores_before = bench::core_scaling(8);
    const long per_round = std::max(1L, positions / kRoundsA);
    double seconds[2] = {0, 0};
    int64_t priced[2] = {0, 0};
    uint64_t hash[2] = {kHashStart, kHashStart};
    std::vector<double> times[2], ratios;
    for (int r = 0; r < kRoundsA; ++r) {
        double rate[2] = {0, 0};
        for (int side : {0, 1}) {
            prepare(run, side == 0 ? 0 : 8, kStates, book_state);
            const BookRun b = price_book(run, r * per_round, per_round, hash[side], &times[side]);
            run.finish();
            hash[side] = b.hash;
            seconds[side] += b.seconds;
            priced[side] += b.priced;
            rate[side] = static_cast<double>(b.priced) / b.seconds;
        }
        ratios.push_back(rate[1] / (8 * rate[0]));
    }
    const double cores_after = bench::core_scaling(8);
    const double rate0 = static_cast<double>(priced[0]) / seconds[0];
    const double rate8 = static_cast<double>(priced[1]) / seconds[1];
    std::printf("  PAPC 0: %.3g priced states per second, rows hash %016llx\n", rate0,
                static_cast<unsigned long long>(hash[0]));
    std::printf("  PAPC 8: %.3g priced states per second, rows hash %016llx\n", rate8,
                static_cast<unsigned long long>(hash[1]));
    const uint64_t hash1 = book_hash(run, 1, per_round * kRoundsA);
    const uint64_t hash3 = book_hash(run, 3, per_round * kRoundsA);
    const bool same = hash[1] == hash[0] && hash1 == hash[0] && hash3 == hash[0];
    const double ratio = rate8 / (8 * rate0);
    const double median0 = median(times[0]), median8 = median(times[1]);
    const double quick0 = tenth_percentile(times[0]), quick8 = tenth_percentile(times[1]);
    std::printf("  PAPC 8 against 8 x PAPC 0: %.2f (target 0.85), median of the rounds' ratios %.2f; rows %s\n", ratio,
                median(ratios), same ? "identical" : "DIFFER");
    std::printf("  a position's time, PAPC 0 and PAPC 8: median %.1f and %.1f us (ratio %.2f), 10th percentile %.1f and "
                "%.1f us (ratio %.2f)\n",
                1e6 * median0, 1e6 * median8, median8 > 0 ? median0 / (8 * median8) : 0.0, 1e6 * quick0, 1e6 * quick8,
                quick8 > 0 ? quick0 / (8 * quick8) : 0.0);
    const double cores = 0.5 * (cores_before + cores_after);
    std::printf("  what 8 cores give now: plain arithmetic on 8 threads runs at %.2f and %.2f of 8 x one thread (before "
                "and after; about 0.95 when the host gives this machine 8 cores of its own), so PAPC 8 reaches %.2f "
                "of what the machine allows\n",
                cores_before, cores_after, cores > 0 ? ratio / cores : 0.0);
}

// The bare loop of the methods benchmark: the Black-Scholes method compiled on its own (tier as
// given), bound to one instrument, run on each market state in turn.
struct BareLoop {
    cmp_session* session = nullptr;
    cmp_instance* instance = nullptr;
    int market = -1;
    double* result = nullptr;
    Instrument instrument{100, 1.5, 0, 0};
    std::vector<MarketState> states;

    explicit BareLoop(int tier) {
        session = bare_pricing_session("black_scholes", tier, 1);
        if (session == nullptr) fail("the bare program");
        instance = cmpinsb(session, 0);
        cmpbasev(instance)[cmpbasei(session, "_ZOZU_VALUE_INST_", -1)] = &instrument;
        market = cmpbasei(session, "_ZOZU_MKT_INST_", -1);
        states.resize(kStates);
        for (int i = 0; i < kStates; ++i) states[static_cast<size_t>(i)] = state_of(i);
        result = cmppdva(instance, cmpsyms(session, "call_value", -1));
    }
    ~BareLoop() { cmpends(session); }
    BareLoop(const BareLoop&) = delete;
    BareLoop& operator=(const BareLoop&) = delete;

    // One pass over the states; the values summed into `check`.
    void pass(double& check) {
        for (int i = 0; i < kStates; ++i) {
            cmpbasev(instance)[market] = &states[static_cast<size_t>(i)];
            if (cmpfrun(instance, i) != 0) fail("the bare run");
            check += *result;
        }
    }
    // The value of state i, as the bare loop computes it.
    const double* value_of(int i) {
        cmpbasev(instance)[market] = &states[static_cast<size_t>(i)];
        cmpfrun(instance, i);
        return result;
    }
};

// (b) One block: rskex1 and rsktdPP over the states against the bare cmpfrun loop of the methods
// benchmark over the same market states. The rounds of the two alternate, and the ratio is the
// median of the ratios of rounds run one after the other, so that both sides of each ratio meet
// the same machine when others load it (its speed changes by a fifth from one moment to the next).
void one_block(PricingRun& run) {
    constexpr int kRounds = 201;
    prepare(run, 0, kStates, book_state);
    if (run.price(100, 1.5) != 0) fail("pricing");
    RSKTHREADCTL* block = &run.run()->thread_blocks[0];
    // Warmed up until the block's program runs as machine code (its instances share the tier's
    // threshold), so that the timing holds no compile; the bare loop then runs on the same tier.
    const cmp_instance* engine_instance = block->record != nullptr ? block->record->instance : nullptr;
    for (int r = 0; r < 200 && engine_instance != nullptr && cmptier(engine_instance) != CMP_TIER_NATIVE; ++r)
        rskex1(run.con, block);
    const int tier = engine_instance != nullptr ? cmptier(engine_instance) : CMP_TIER_VM;
    BareLoop bare(tier);
    double check = 0;
    bare.pass(check);   // warm up, as the engine's instance is
    rskex1(run.con, block);
    std::vector<double> engine_times, bare_times, ratios;
    for (int r = 0; r < kRounds; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        rskex1(run.con, block);
        engine_times.push_back(seconds_since(t0) / kStates);
        const auto t1 = std::chrono::steady_clock::now();
        bare.pass(check);
        bare_times.push_back(seconds_since(t1) / kStates);
        ratios.push_back(engine_times.back() / bare_times.back());
    }
    const double engine = median(engine_times);
    const double bare_time = median(bare_times);
    int agree = 0;
    for (int i = 0; i < kStates; ++i)
        agree += std::memcmp(bare.value_of(i), &get_state_value(run.run(), i + 2)[0], sizeof(double)) == 0;
    std::printf("(b) one block: %.1f ns per priced state through rskex1 and rsktdPP, bare cmpfrun %.1f ns "
                "(medians of %d alternating rounds): ratio %.2f (median of the rounds' ratios; target 1.5), "
                "both %s; %d of %d values bit-identical (checksum %.6g)\n",
                1e9 * engine, 1e9 * bare_time, kRounds, median(ratios),
                tier == CMP_TIER_NATIVE ? "as machine code" : "on the VM", agree, kStates, check);
    run.finish();
}

// (c) 100 states move spot, 900 move other only.
void avoidance(PricingRun& run, long positions) {
    auto make = [](int s) {
        PricingState st = kBase;
        if (s % 10 == 0) st.spot = book_state(s).spot;
        else st.other = 2.0 + s;
        return st;
    };
    std::printf("(c) %ld positions x %d states, 100 moving spot and 900 only other\n", positions, kStates);
    double seconds[2] = {0, 0};
    uint64_t hashes[2] = {0, 0};
    for (int all : {0, 1}) {
        run.con->papc = 0;
        prepare(run, 0, kStates, make, all == 1);
        const BookRun r = price_book(run, 0, positions, kHashStart, nullptr);
        seconds[all] = r.seconds;
        hashes[all] = r.hash;
        std::printf("  %s: block 0 priced %lld, reused %lld (%.1f priced per position), %.3f s\n",
                    all ? "price-all-states" : "avoidance", static_cast<long long>(r.priced),
                    static_cast<long long>(r.reused), static_cast<double>(r.priced) / static_cast<double>(positions),
                    r.seconds);
        run.finish();
    }
    uint64_t papc_hash[4] = {0, 0, 0, 0};
    int k = 0;
    for (int papc : {0, 1, 3, 8}) {
        prepare(run, papc, kStates, make);
        papc_hash[k++] = price_book(run, 0, positions / 10 + 1, kHashStart, nullptr).hash;
        run.finish();
    }
    std::printf("  rows %s with the price-all-states switch; time ratio %.2f; PAPC 0/1/3/8 hashes %s\n",
                hashes[0] == hashes[1] ? "identical" : "DIFFER", seconds[1] / seconds[0],
                papc_hash[0] == papc_hash[1] && papc_hash[0] == papc_hash[2] && papc_hash[0] == papc_hash[3] ? "equal"
                                                                                                          : "DIFFER");
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::EngineStep step;
    xoptbst("GENERIC", 1);
    PricingRun run;
    if (run.define(step.con) != 0) fail("the definitions");
    qor_kit* kit = qor_global_gcb()->kit;
    const int processors = kit != nullptr && kit->ops->processor_count != nullptr ? kit->ops->processor_count(kit) : -1;
    std::printf("processor_count %d; %s\n", processors, bench::machine_line().c_str());
    const long positions = positions_wanted();
    book(run, positions);
    one_block(run);
    avoidance(run, positions);
    std::printf("%s\n", bench::machine_line().c_str());
    benchmark::Shutdown();
    return 0;
}
