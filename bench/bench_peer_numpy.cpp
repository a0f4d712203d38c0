// Compiled methods against a vectorised numpy script doing the same work: a book of 10,000
// market states x 100 European calls priced by Black-Scholes, ours as machine code on 1 and on
// 8 threads (an instance per thread), the script single-threaded in a subprocess of the same run;
// then 8 threads pricing as a project run's pricing threads do against the script as 8 processes,
// each a share of the book. Then a book of 10,000 bonds each with its own dates (annual coupons
// by a DO WHILE loop, discounted at rate + spread) under 1,000 parallel shifts, against its own
// script (peer_numpy_dated_bonds.py), on one thread and on eight; and that method's loop alone.
// The scripts run with the allocator's trim and map thresholds raised, as a tuned numpy does.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_peers.h"
#include "bench/bench_support.h"
#include "host/compiler.h"
#include "tests/compiler/pricing_in_cpp.h"
#include "tests/compiler/pricing_methods.h"

#ifndef QOR_PEER_SCRIPT
#define QOR_PEER_SCRIPT "bench/peer_numpy_black_scholes.py"
#endif
#ifndef QOR_PEER_DATED_SCRIPT
#define QOR_PEER_DATED_SCRIPT "bench/peer_numpy_dated_bonds.py"
#endif

namespace {

constexpr int kStates = 10000;
constexpr int kOptions = 100;
constexpr long kValuations = static_cast<long>(kStates) * kOptions;
constexpr int kThreads = 8;

// The book, made by the same formulas as the script's.
struct Book {
    std::vector<MarketState> states;
    std::vector<Instrument> options;
    Book() {
        for (int i = 0; i < kStates; ++i) states.push_back(state_of(i));
        for (int j = 0; j < kOptions; ++j)
            options.push_back(Instrument{70 + 0.6 * static_cast<double>(j), 0.25 + 0.05 * static_cast<double>(j), 0, 0});
    }
};

// The Black-Scholes method compiled for the native tier, an instance per thread; each valuation
// binds the instance to its state and option (two stores) and runs the program.
struct Pricer {
    cmp_session* s = nullptr;
    int market = -1, option = -1;
    std::vector<double*> result;
    bool native = true;
    explicit Pricer(const Book& book) {
        s = bare_pricing_session("black_scholes", CMP_TIER_NATIVE, kThreads);
        if (s == nullptr) std::abort();
        market = cmpbasei(s, "_ZOZU_MKT_INST_", -1);
        option = cmpbasei(s, "_ZOZU_VALUE_INST_", -1);
        for (int b = 0; b < kThreads; ++b) {
            cmp_instance* in = cmpinsb(s, b);
            result.push_back(cmppdva(in, cmpsyms(s, "CALL_VALUE", -1)));
            // the first run compiles; every instance then runs the machine code
            cmpbasev(in)[market] = const_cast<MarketState*>(&book.states[0]);
            cmpbasev(in)[option] = const_cast<Instrument*>(&book.options[0]);
            if (cmpfrun(in, 0) != 0) std::abort();
            native = native && cmptier(in) == CMP_TIER_NATIVE;
        }
    }
    ~Pricer() { cmpends(s); }
    Pricer(const Pricer&) = delete;
    Pricer& operator=(const Pricer&) = delete;

    // States from .. to - 1, every option; value (i, j) goes to out[i * kOptions + j].
    void price(const Book& book, int block, int from, int to, double* out) {
        cmp_instance* in = cmpinsb(s, block);
        void** bases = cmpbasev(in);
        const double* value = result[static_cast<size_t>(block)];
        for (int i = from; i < to; ++i) {
            bases[market] = const_cast<MarketState*>(&book.states[static_cast<size_t>(i)]);
            for (int j = 0; j < kOptions; ++j) {
                bases[option] = const_cast<Instrument*>(&book.options[static_cast<size_t>(j)]);
                if (cmpfrun(in, static_cast<double>(i)) != 0) std::abort();
                out[static_cast<long>(i) * kOptions + j] = *value;
            }
        }
    }
};

// The same method run over all the states of one option at a time by the compiler's loop over
// states (cmpfloop), as the counterparty scoring runs it: the states in vector lanes (as many as
// the processor's widest vectors hold), or one at a time (QOR_METHODS_LANES=1), chosen when the
// loop is compiled. The program copies the method's result (`result`) to a values record, one
// row per state. With `from_rows` each state's values start from its row (cmpfloop_rows), as a
// project run's pricing threads price a position's states.
struct LoopPricer {
    cmp_session* s = nullptr;
    cmp_instance* in = nullptr;
    int market = -1, option = -1;
    double value = 0;
    bool native = true;
    bool from_rows = false;
    LoopPricer(const Book& book, const char* lanes, const char* method = "black_scholes",
               const char* result = "call_value", bool rows_in = false)
        : from_rows(rows_in) {
        setenv("QOR_METHODS_LANES", lanes, 1);
        cmpints(&s, nullptr);
        cmpopt2(s, CMP_OPTION_TIER, CMP_TIER_NATIVE);
        methods_install_library(s);
        declare_pricing_structures(s);
        const cmp_member out[] = {{"V", CMP_MEMBER_NUMBER, 0}};
        cmpinss(s, "_ZOZU_OUT_STRUCT_", -1, out, 1, sizeof(double));
        cmpstri(s, "_ZOZU_OUT_STRUCT_", -1, "OUT", -1, 1);
        std::vector<std::string> program = pricing_program();
        program.push_back(std::string("runmethod ") + method + ";");
        program.push_back(std::string("out.v = ") + result + ";");
        for (const std::string& t : program) cmpprss(s, t.c_str(), -1, nullptr, 0, nullptr, 0);
        cmpprss(s, CMP_END_MARKER, -1, nullptr, 0, nullptr, 0);
        if (cmpgen(s, 1) != 0) std::abort();
        in = cmpinsb(s, 0);
        market = cmpbasei(s, "_ZOZU_MKT_INST_", -1);
        option = cmpbasei(s, "_ZOZU_VALUE_INST_", -1);
        cmpbasev(in)[cmpbasei(s, "OUT", -1)] = &value;
        cmpbasev(in)[market] = const_cast<MarketState*>(&book.states[0]);
        cmpbasev(in)[option] = const_cast<Instrument*>(&book.options[0]);
        if (cmpfrun(in, 0) != 0) std::abort();   // the first run compiles the program
        native = cmptier(in) == CMP_TIER_NATIVE;
        std::vector<double> rows(static_cast<size_t>(kStates));
        price_option(book, 0, rows.data());   // and the first loop its loop over states
        unsetenv("QOR_METHODS_LANES");
    }
    ~LoopPricer() { cmpends(s); }
    LoopPricer(const LoopPricer&) = delete;
    LoopPricer& operator=(const LoopPricer&) = delete;

    void price_option(const Book& book, int j, double* rows) {
        cmpbasev(in)[option] = const_cast<Instrument*>(&book.options[static_cast<size_t>(j)]);
        cmp_state_loop loop{market, kStates, book.states.data(), sizeof(MarketState), &value, rows,
                            sizeof(double), 0.0, 0};
        if ((from_rows ? cmpfloop_rows(in, &loop) : cmpfloop(in, &loop)) != CMP_RUN_OK) std::abort();
    }
    // Every option over every state; value (i, j) goes to out[j * kStates + i].
    void price(const Book& book, double* out) { price_options(book, 0, kOptions, out); }
    // Options from .. to - 1 over every state, the values placed as price places them.
    void price_options(const Book& book, int from, int to, double* out) {
        for (int j = from; j < to; ++j) price_option(book, j, out + static_cast<long>(j) * kStates);
    }
};

// The same book by the C++ formula (scalar, out of line), to show what one thread allows.
void price_in_cpp(const Book& book, double* out) {
    for (int i = 0; i < kStates; ++i)
        for (int j = 0; j < kOptions; ++j)
            out[static_cast<long>(i) * kOptions + j] =
                baseline_black_scholes(book.states[static_cast<size_t>(i)], book.options[static_cast<size_t>(j)]);
}

// What the script printed: "key value" lines, and the sampled values.
struct PeerRun {
    bool ran = false;
    std::string note;   // why it did not run
    std::map<std::string, std::string> fields;
    struct Sample {
        int state, option;
        double value;
    };
    std::vector<Sample> samples;
};

// The interpreter with glibc's allocator tuned: buffers are not trimmed or unmapped between uses.
std::string tuned_python() {
    std::string command;
    for (const std::string& setting : bench::tuned_allocator()) command += setting + " ";
    return command + bench::python();
}

PeerRun run_peer(const char* book = "", const char* script = QOR_PEER_SCRIPT) {
    PeerRun r;
    std::string command = tuned_python() + " '" + script + "' " + book + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        r.note = "could not start " + command;
        return r;
    }
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    int status = pclose(pipe);
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "sample") {
            PeerRun::Sample s{};
            if (words >> s.state >> s.option >> s.value) r.samples.push_back(s);
        } else {
            std::string rest;
            std::getline(words >> std::ws, rest);
            r.fields[key] = rest;
        }
    }
    if (r.fields.count("skip")) r.note = "numpy is not installed (" + r.fields["skip"] + ")";
    else if (status != 0 || !r.fields.count("seconds")) r.note = "the script failed: " + command + "\n" + out;
    else r.ran = true;
    return r;
}

double relative_difference(double a, double b) { return std::fabs(a - b) / std::max(std::fabs(b), 1e-300); }

// The script as kThreads processes pricing the Black-Scholes book together, each a share of the
// states: started, each prepares and prices its share once and says so; once all have, the file
// they wait for is made and they price their shares SHARE_REPEATS times. The wall seconds of one
// book are from the first process's start of its repeats to the last one's end (the system's
// monotonic clock on both sides), over the repeats; *sum the sum of every value. 0 when a process
// failed or numpy is missing (*note says why).
double numpy_on_processes(double* sum, std::string* note, const char* script = QOR_PEER_SCRIPT) {
    const std::string go = "/tmp/qor_bench_peer_numpy_go_" + std::to_string(::getpid());
    std::remove(go.c_str());
    std::vector<FILE*> pipes;
    for (int k = 0; k < kThreads; ++k) {
        const std::string command = tuned_python() + " '" + script + "' share " + std::to_string(k) + " " +
                                    std::to_string(kThreads) + " '" + go + "' 2>&1";
        if (FILE* pipe = popen(command.c_str(), "r")) pipes.push_back(pipe);
    }
    bool ready = pipes.size() == static_cast<size_t>(kThreads);
    char line[4096];
    for (FILE* pipe : pipes) {
        if (!std::fgets(line, sizeof line, pipe) || std::strncmp(line, "ready", 5) != 0) {
            if (ready) *note = line;
            ready = false;
        }
    }
    if (FILE* made = std::fopen(go.c_str(), "w")) std::fclose(made);
    double began = 1e300, ended = 0, repeats = 0;
    *sum = 0;
    for (FILE* pipe : pipes) {
        while (std::fgets(line, sizeof line, pipe)) {
            std::istringstream words(line);
            std::string key;
            double value = 0;
            words >> key >> value;
            if (key == "began") began = std::min(began, value);
            else if (key == "ended") ended = std::max(ended, value);
            else if (key == "repeats") repeats = value;
            else if (key == "sum") *sum += value;
        }
        if (pclose(pipe) != 0) ready = false;
    }
    std::remove(go.c_str());
    if (!ready || repeats <= 0 || ended <= began) {
        if (note->empty()) *note = "a process of the script failed";
        return 0;
    }
    return (ended - began) / repeats;
}

void BM_PeerNumpyBlackScholes(benchmark::State& state) {
    const Book book;
    Pricer pricer(book);
    std::vector<double> one(static_cast<size_t>(kValuations)), eight(static_cast<size_t>(kValuations));
    std::vector<double> cpp(static_cast<size_t>(kValuations));
    LoopPricer in_lanes(book, "auto"), one_by_one(book, "1");
    LoopPricer run_path(book, "auto", "black_scholes", "call_value", true);
    std::vector<double> lanes_rows(static_cast<size_t>(kValuations)), loop_rows(static_cast<size_t>(kValuations));
    std::vector<double> run_rows(static_cast<size_t>(kValuations));
    bench::Timing on_one, on_eight, cpp_one, lanes_one, loop_one, run_one;
    // Ours before and after the script, the best of each kept, so that a change of load during the
    // run weighs on both sides.
    auto measure = [&] {
        for (int k = 0; k < 5; ++k) {
            on_one.keep_best(bench::seconds_on_threads(1, [&](int) { pricer.price(book, 0, 0, kStates, one.data()); }));
            on_eight.keep_best(bench::seconds_on_threads(kThreads, [&](int t) {
                pricer.price(book, t, t * kStates / kThreads, (t + 1) * kStates / kThreads, eight.data());
            }));
            cpp_one.keep_best(bench::seconds_on_threads(1, [&](int) { price_in_cpp(book, cpp.data()); }));
            lanes_one.keep_best(bench::seconds_on_threads(1, [&](int) { in_lanes.price(book, lanes_rows.data()); }));
            loop_one.keep_best(bench::seconds_on_threads(1, [&](int) { one_by_one.price(book, loop_rows.data()); }));
            run_one.keep_best(bench::seconds_on_threads(1, [&](int) { run_path.price(book, run_rows.data()); }));
        }
    };
    for (auto _ : state) {
        measure();
        PeerRun peer = run_peer();
        measure();

        // Every valuation against the C++ formula, bit for bit, and the threads against one thread.
        long identical = 0, same_on_threads = 0, same_in_lanes = 0, same_in_loop = 0, same_on_run_path = 0;
        double sum = 0;
        for (size_t k = 0; k < one.size(); ++k) {
            identical += std::memcmp(&one[k], &cpp[k], sizeof(double)) == 0;
            same_on_threads += std::memcmp(&one[k], &eight[k], sizeof(double)) == 0;
            const size_t by_option = (k % kOptions) * kStates + k / kOptions;
            same_in_lanes += std::memcmp(&one[k], &lanes_rows[by_option], sizeof(double)) == 0;
            same_in_loop += std::memcmp(&one[k], &loop_rows[by_option], sizeof(double)) == 0;
            same_on_run_path += std::memcmp(&one[k], &run_rows[by_option], sizeof(double)) == 0;
            sum += one[k];
        }

        std::printf("Black-Scholes book, %d states x %d calls (%s)%s:\n", kStates, kOptions,
                    bench::machine_line().c_str(), pricer.native ? "" : " [NOTE: the program stayed on the VM]");
        std::printf("  ours, native tier: 1 thread %.3g valuations/s, %d threads %.3g valuations/s\n",
                    kValuations / on_one.wall, kThreads, kValuations / on_eight.wall);
        std::printf("  the C++ formula (scalar, out of line), 1 thread: %.3g valuations/s\n", kValuations / cpp_one.wall);
        std::printf("  ours against the C++ formula: %ld of %ld valuations bit-identical; %d threads against 1: %ld "
                    "identical\n",
                    identical, kValuations, kThreads, same_on_threads);
        std::printf("  ours, each option over the states by the loop over states (1 thread): one state at a time %.3g "
                    "valuations/s, in lanes %.3g valuations/s (%.2fx); %ld and %ld of %ld valuations bit-identical to "
                    "a run per valuation%s\n",
                    kValuations / loop_one.wall, kValuations / lanes_one.wall, loop_one.wall / lanes_one.wall,
                    same_in_loop, same_in_lanes, kValuations,
                    in_lanes.native && one_by_one.native ? "" : " [NOTE: a loop stayed on the VM]");
        if (!peer.ran) {
            std::printf("  numpy peer skipped: %s\n", peer.note.c_str());
            continue;
        }
        double numpy_seconds = std::strtod(peer.fields["seconds"].c_str(), nullptr);
        double numpy_sum = std::strtod(peer.fields["sum"].c_str(), nullptr);
        double worst = relative_difference(sum, numpy_sum);
        for (const PeerRun::Sample& s : peer.samples)
            worst = std::max(worst, relative_difference(one[static_cast<size_t>(s.state) * kOptions +
                                                            static_cast<size_t>(s.option)],
                                                        s.value));
        bool agree = worst <= 1e-9 && !peer.samples.empty();
        double ratio_one = numpy_seconds / on_one.wall, ratio_eight = numpy_seconds / on_eight.wall;
        double ratio_lanes = numpy_seconds / lanes_one.wall;
        double ratio_run = numpy_seconds / run_one.wall;
        state.counters["run_path_vs_numpy_1_thread"] = ratio_run;
        state.counters["lanes_vs_numpy_1_thread"] = ratio_lanes;
        state.counters["vs_numpy_1_thread"] = ratio_one;
        state.counters["vs_numpy_8_threads"] = ratio_eight;
        std::printf("  numpy %s, one thread: %.3g valuations/s\n", peer.fields["numpy"].c_str(),
                    kValuations / numpy_seconds);
        std::printf("  cross-check: sum and %zu sampled values, largest relative difference %.3g (%s)\n",
                    peer.samples.size(), worst, agree ? "agree to 1e-9" : "DISAGREE");
        double numpy_cpu = std::strtod(peer.fields["cpu_seconds"].c_str(), nullptr);
        std::printf("  1 thread: %.2f x numpy's throughput (target >= 1.5: %s); by processor time %.2f\n", ratio_one,
                    ratio_one >= 1.5 ? "met" : "NOT MET", numpy_cpu / on_one.cpu);
        std::printf("  1 thread, the states in lanes: %.2f x numpy's throughput (target >= 1.5: %s); by processor "
                    "time %.2f\n",
                    ratio_lanes, ratio_lanes >= 1.5 ? "met" : "NOT MET", numpy_cpu / lanes_one.cpu);
        std::printf("  1 thread, as a project run's pricing thread prices a position's states (each option's states "
                    "from their rows, in lanes): %.2f x numpy's throughput (target >= 1.5: %s); by processor time "
                    "%.2f; %ld of %ld valuations bit-identical to a run per valuation\n",
                    ratio_run, ratio_run >= 1.5 ? "met" : "NOT MET", numpy_cpu / run_one.cpu, same_on_run_path,
                    kValuations);
        std::printf("  %d threads: %.2f x single-threaded numpy's throughput (target >= 8 on an idle machine: %s)\n",
                    kThreads, ratio_eight, ratio_eight >= 8 ? "met" : "not met");
        if (!agree) state.SkipWithError("the compiled values and numpy's disagree");
        if (same_in_lanes != kValuations || same_in_loop != kValuations || same_on_run_path != kValuations)
            state.SkipWithError("the loop over states differs from a run per valuation");
    }
}

// The 20-flow bond method over the states by the loop over states, one state at a time against
// in lanes, on one thread, the two interleaved; every value of both compared bit for bit.
void BM_BondBookInLanes(benchmark::State& state) {
    Book book;
    for (size_t j = 0; j < book.options.size(); ++j) {
        book.options[j].coupon = 1 + 0.05 * static_cast<double>(j);
        book.options[j].face = 100;
    }
    LoopPricer in_lanes(book, "auto", "bond", "bond_value"), one_by_one(book, "1", "bond", "bond_value");
    LoopPricer run_path(book, "auto", "bond", "bond_value", true);
    std::vector<double> lanes_rows(static_cast<size_t>(kValuations)), loop_rows(static_cast<size_t>(kValuations));
    std::vector<double> run_rows(static_cast<size_t>(kValuations));
    bench::Timing lanes_one, loop_one, run_one;
    auto measure = [&] {
        for (int k = 0; k < 5; ++k) {
            loop_one.keep_best(bench::seconds_on_threads(1, [&](int) { one_by_one.price(book, loop_rows.data()); }));
            lanes_one.keep_best(bench::seconds_on_threads(1, [&](int) { in_lanes.price(book, lanes_rows.data()); }));
            run_one.keep_best(bench::seconds_on_threads(1, [&](int) { run_path.price(book, run_rows.data()); }));
        }
    };
    for (auto _ : state) {
        measure();
        PeerRun peer = run_peer("bond");
        measure();
        const bool same = std::memcmp(lanes_rows.data(), loop_rows.data(), lanes_rows.size() * sizeof(double)) == 0;
        std::printf("20-flow bond book, %d states x %d bonds by the loop over states, 1 thread (%s)%s:\n", kStates,
                    kOptions, bench::machine_line().c_str(),
                    in_lanes.native && one_by_one.native ? "" : " [NOTE: a loop stayed on the VM]");
        std::printf("  one state at a time %.3g valuations/s, in lanes %.3g valuations/s: %.2fx; values %s\n",
                    kValuations / loop_one.wall, kValuations / lanes_one.wall, loop_one.wall / lanes_one.wall,
                    same ? "bit-identical" : "DIFFERENT");
        state.counters["lanes_vs_one_state"] = loop_one.wall / lanes_one.wall;
        const bool same_run = std::memcmp(run_rows.data(), loop_rows.data(), run_rows.size() * sizeof(double)) == 0;
        if (!same || !same_run) state.SkipWithError("the lanes' values differ from one state at a time");
        if (!peer.ran) {
            std::printf("  numpy peer skipped: %s\n", peer.note.c_str());
            continue;
        }
        // numpy's values by state (rows) and bond (columns); ours by bond, then state
        double sum = 0, worst = 0;
        for (size_t k = 0; k < run_rows.size(); ++k) sum += run_rows[(k % kOptions) * kStates + k / kOptions];
        worst = relative_difference(sum, std::strtod(peer.fields["sum"].c_str(), nullptr));
        for (const PeerRun::Sample& s : peer.samples)
            worst = std::max(worst, relative_difference(run_rows[static_cast<size_t>(s.option) * kStates +
                                                                 static_cast<size_t>(s.state)],
                                                        s.value));
        const bool agree = worst <= 1e-9 && !peer.samples.empty();
        const double numpy_seconds = std::strtod(peer.fields["seconds"].c_str(), nullptr);
        const double numpy_cpu = std::strtod(peer.fields["cpu_seconds"].c_str(), nullptr);
        const double ratio_run = numpy_seconds / run_one.wall;
        state.counters["run_path_vs_numpy_1_thread"] = ratio_run;
        std::printf("  numpy %s, one thread (the 20 discount factors once per state, then a matrix product with the "
                    "flows): %.3g valuations/s; cross-check: sum and %zu sampled values, largest relative difference "
                    "%.3g (%s)\n",
                    peer.fields["numpy"].c_str(), kValuations / numpy_seconds, peer.samples.size(), worst,
                    agree ? "agree to 1e-9" : "DISAGREE");
        std::printf("  1 thread, as a project run's pricing thread prices a position's states (from their rows, in "
                    "lanes): %.3g valuations/s, %.2f x numpy's throughput (target >= 1.5: %s); by processor time "
                    "%.2f; in lanes without rows %.2f x numpy's\n",
                    kValuations / run_one.wall, ratio_run, ratio_run >= 1.5 ? "met" : "NOT MET", numpy_cpu / run_one.cpu,
                    numpy_seconds / lanes_one.wall);
        if (!agree) state.SkipWithError("the compiled values and numpy's disagree");
    }
}

BENCHMARK(BM_PeerNumpyBlackScholes)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Eight threads against eight numpy processes doing the same work: ours as a project run's pricing
// threads price states (each option's states from their rows, in lanes), an instance per thread,
// each thread an eighth of the options; the script as kThreads processes, each an eighth of the
// states (numpy_on_processes). Ours the best of ten, five before and five after the two batches of
// processes, whose best is kept too. Our values on eight threads are compared bit for bit with one
// thread's, and their sum with the processes' to 1e-9.
void BM_EightThreadsAgainstEightProcesses(benchmark::State& state) {
    const Book book;
    LoopPricer one(book, "auto", "black_scholes", "call_value", true);
    std::vector<std::unique_ptr<LoopPricer>> pricers;
    for (int t = 0; t < kThreads; ++t)
        pricers.push_back(std::make_unique<LoopPricer>(book, "auto", "black_scholes", "call_value", true));
    std::vector<double> rows_one(static_cast<size_t>(kValuations)), rows_eight(static_cast<size_t>(kValuations));
    one.price(book, rows_one.data());
    bench::Timing on_eight;
    auto measure = [&] {
        for (int k = 0; k < 5; ++k)
            on_eight.keep_best(bench::seconds_on_threads(kThreads, [&](int t) {
                pricers[static_cast<size_t>(t)]->price_options(book, t * kOptions / kThreads,
                                                               (t + 1) * kOptions / kThreads, rows_eight.data());
            }));
    };
    for (auto _ : state) {
        measure();
        double numpy_seconds = 1e30, numpy_sum = 0;
        std::string note;
        for (int batch = 0; batch < 2; ++batch) {
            const double seconds = numpy_on_processes(&numpy_sum, &note);
            if (seconds > 0) numpy_seconds = std::min(numpy_seconds, seconds);
        }
        measure();
        const bool same = std::memcmp(rows_one.data(), rows_eight.data(), rows_one.size() * sizeof(double)) == 0;
        double sum = 0;
        for (double v : rows_eight) sum += v;
        std::printf("Black-Scholes book, %d states x %d calls, %d threads against %d numpy processes (%s)%s:\n",
                    kStates, kOptions, kThreads, kThreads, bench::machine_line().c_str(),
                    one.native ? "" : " [NOTE: the program stayed on the VM]");
        std::printf("  ours, %d threads (each option's states from their rows, in lanes): %.3g valuations/s; values "
                    "%s one thread's\n",
                    kThreads, kValuations / on_eight.wall, same ? "bit-identical to" : "DIFFERENT from");
        if (!same) state.SkipWithError("the values on eight threads differ from one thread's");
        if (numpy_seconds >= 1e30) {
            std::printf("  numpy processes skipped: %s\n", note.c_str());
            continue;
        }
        const double worst = relative_difference(sum, numpy_sum);
        const double ratio = numpy_seconds / on_eight.wall;
        state.counters["vs_numpy_8_processes"] = ratio;
        std::printf("  numpy, %d processes of one thread each: %.3g valuations/s; sums agree to %.3g (%s)\n", kThreads,
                    kValuations / numpy_seconds, worst, worst <= 1e-9 ? "within 1e-9" : "DISAGREE");
        std::printf("  %d threads: %.2f x the throughput of %d numpy processes (target >= 1.5: %s)\n", kThreads, ratio,
                    kThreads, ratio >= 1.5 ? "met" : "NOT MET");
        if (worst > 1e-9) state.SkipWithError("the compiled values and numpy's disagree");
    }
}

BENCHMARK(BM_EightThreadsAgainstEightProcesses)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The dated bond book: 10,000 bonds, each with its own maturity on a grid of 1/1024 of a year
// (every flow time exact, no two bonds alike), an annual coupon back from maturity and the face
// at maturity, discounted at the state's rate plus the bond's spread; 1,000 states, the rate
// shifted in parallel from -0.5% to +0.5%. The same formulas as peer_numpy_dated_bonds.py.
constexpr int kDatedStates = 1000;
constexpr int kDatedBonds = 10000;
constexpr long kDatedValuations = static_cast<long>(kDatedStates) * kDatedBonds;

struct RateState {
    double rate;
};
struct DatedBond {
    double maturity, coupon, spread, face;
};

struct DatedBook {
    std::vector<RateState> states;
    std::vector<DatedBond> bonds;
    // every bond of the book, or `count` bonds of 19.5 years (20 coupons) for the loop alone
    explicit DatedBook(int count = kDatedBonds, bool twenty_flows = false) {
        for (int s = 0; s < kDatedStates; ++s) states.push_back({0.03 + (s - kDatedStates / 2) * 1e-5});
        for (long j = 0; j < count; ++j)
            bonds.push_back({twenty_flows ? 19.5 : static_cast<double>(512 + (j * 7919) % 19968) / 1024.0,
                             1 + static_cast<double>((j * 104729) % 5000) / 1000.0,
                             static_cast<double>((j * 31) % 200) / 100000.0, 100});
    }
};

// The method, compiled for the native tier with its loop over states in lanes (or one state at
// a time, `lanes` "1"); each bond's states priced from their rows by cmpfloop_rows, as a project
// run's pricing thread prices a position's states. Rows: bond j's states at j * kDatedStates.
struct DatedPricer {
    cmp_session* s = nullptr;
    cmp_instance* in = nullptr;
    int market = -1, bond = -1;
    double value = 0;
    bool native = true;
    DatedPricer(const DatedBook& book, const char* lanes) {
        setenv("QOR_METHODS_LANES", lanes, 1);
        cmpints(&s, nullptr);
        cmpopt2(s, CMP_OPTION_TIER, CMP_TIER_NATIVE);
        methods_install_library(s);
        const cmp_member market_members[] = {{"RATE", CMP_MEMBER_NUMBER, 0}};
        const cmp_member bond_members[] = {{"MATURITY", CMP_MEMBER_NUMBER, 0}, {"COUPON", CMP_MEMBER_NUMBER, 8},
                                           {"SPREAD", CMP_MEMBER_NUMBER, 16}, {"FACE", CMP_MEMBER_NUMBER, 24}};
        const cmp_member out[] = {{"V", CMP_MEMBER_NUMBER, 0}};
        cmpinss(s, "_ZOZU_MKT_STRUCT_", -1, market_members, 1, sizeof(RateState));
        cmpstri(s, "_ZOZU_MKT_STRUCT_", -1, "_ZOZU_MKT_INST_", -1, 1);
        cmpinss(s, "_ZOZU_VALUE_STRUCT_", -1, bond_members, 4, sizeof(DatedBond));
        cmpstri(s, "_ZOZU_VALUE_STRUCT_", -1, "_ZOZU_VALUE_INST_", -1, 1);
        cmpinss(s, "_ZOZU_OUT_STRUCT_", -1, out, 1, sizeof(double));
        cmpstri(s, "_ZOZU_OUT_STRUCT_", -1, "OUT", -1, 1);
        const char* const program[] = {
            "method dated_bond kind=price 'annual coupons back from its maturity';",
            "t = maturity - floor(maturity);",
            "if t <= 0 then t = 1;",
            "pv = 0;",
            "do while (t <= maturity);",
            "pv = pv + coupon * exp(-(rate + spread) * t);",
            "t = t + 1;",
            "end;",
            "dated_value = pv + face * exp(-(rate + spread) * maturity);",
            "endmethod;",
            "runmethod dated_bond;",
            "out.v = dated_value;",
        };
        for (const char* t : program) cmpprss(s, t, -1, nullptr, 0, nullptr, 0);
        cmpprss(s, CMP_END_MARKER, -1, nullptr, 0, nullptr, 0);
        if (cmpgen(s, 1) != 0) std::abort();
        in = cmpinsb(s, 0);
        market = cmpbasei(s, "_ZOZU_MKT_INST_", -1);
        bond = cmpbasei(s, "_ZOZU_VALUE_INST_", -1);
        cmpbasev(in)[cmpbasei(s, "OUT", -1)] = &value;
        cmpbasev(in)[market] = const_cast<RateState*>(&book.states[0]);
        cmpbasev(in)[bond] = const_cast<DatedBond*>(&book.bonds[0]);
        if (cmpfrun(in, 0) != 0) std::abort();   // the first run compiles the program
        native = cmptier(in) == CMP_TIER_NATIVE;
        std::vector<double> rows(static_cast<size_t>(kDatedStates));
        price(book, 0, 1, rows.data());   // and the first loop its loop over states
        unsetenv("QOR_METHODS_LANES");
    }
    ~DatedPricer() { cmpends(s); }
    DatedPricer(const DatedPricer&) = delete;
    DatedPricer& operator=(const DatedPricer&) = delete;

    // Bonds from .. to - 1 over every state; rows as the book's (bond j at j * kDatedStates),
    // `rows` pointing at bond 0's.
    void price(const DatedBook& book, int from, int to, double* rows) {
        for (int j = from; j < to; ++j) {
            cmpbasev(in)[bond] = const_cast<DatedBond*>(&book.bonds[static_cast<size_t>(j)]);
            cmp_state_loop loop{market, kDatedStates, book.states.data(), sizeof(RateState), &value,
                                rows + static_cast<long>(j) * kDatedStates, sizeof(double), 0.0, 0};
            if (cmpfloop_rows(in, &loop) != CMP_RUN_OK) std::abort();
        }
    }
};

// The dated book on one thread in lanes and one state at a time, and against the script on one
// thread; the loop alone (a 20-coupon bond over 1,000 states) in lanes against one state at a
// time; eight threads (an instance each, an eighth of the bonds) against the script as eight
// processes. Each side the best of five before and five after the script; every value of the
// lanes, of one state at a time and of eight threads the same bits; the script's sum and samples
// within 1e-9.
void BM_DatedBondBook(benchmark::State& state) {
    const DatedBook book, twenty(200, true);
    DatedPricer lanes(book, "auto"), one_state(book, "1");
    std::vector<std::unique_ptr<DatedPricer>> eight;
    for (int t = 0; t < kThreads; ++t) eight.push_back(std::make_unique<DatedPricer>(book, "auto"));
    const size_t n = static_cast<size_t>(kDatedValuations);
    std::vector<double> rows(n), rows_one_state(n), rows_eight(n);
    std::vector<double> loop_lanes(static_cast<size_t>(200 * kDatedStates)), loop_one(loop_lanes.size());
    bench::Timing in_lanes, by_state, on_eight, alone_lanes, alone_one;
    auto measure = [&] {
        for (int k = 0; k < 5; ++k) {
            in_lanes.keep_best(bench::seconds_on_threads(1, [&](int) { lanes.price(book, 0, kDatedBonds, rows.data()); }));
            by_state.keep_best(
                bench::seconds_on_threads(1, [&](int) { one_state.price(book, 0, kDatedBonds, rows_one_state.data()); }));
            on_eight.keep_best(bench::seconds_on_threads(kThreads, [&](int t) {
                eight[static_cast<size_t>(t)]->price(book, t * kDatedBonds / kThreads, (t + 1) * kDatedBonds / kThreads,
                                                     rows_eight.data());
            }));
        }
        // the loop alone is short (tens of milliseconds): more pairs, for a busy machine
        for (int k = 0; k < 20; ++k) {
            alone_lanes.keep_best(bench::seconds_on_threads(1, [&](int) { lanes.price(twenty, 0, 200, loop_lanes.data()); }));
            alone_one.keep_best(bench::seconds_on_threads(1, [&](int) { one_state.price(twenty, 0, 200, loop_one.data()); }));
        }
    };
    for (auto _ : state) {
        measure();
        PeerRun peer = run_peer("", QOR_PEER_DATED_SCRIPT);
        double numpy_eight = 1e30, numpy_eight_sum = 0;
        std::string note;
        for (int batch = 0; batch < 2; ++batch) {
            const double seconds = numpy_on_processes(&numpy_eight_sum, &note, QOR_PEER_DATED_SCRIPT);
            if (seconds > 0) numpy_eight = std::min(numpy_eight, seconds);
        }
        measure();
        const bool same_state = std::memcmp(rows.data(), rows_one_state.data(), n * sizeof(double)) == 0;
        const bool same_eight = std::memcmp(rows.data(), rows_eight.data(), n * sizeof(double)) == 0;
        const bool same_alone = std::memcmp(loop_lanes.data(), loop_one.data(), loop_lanes.size() * sizeof(double)) == 0;
        std::printf("Dated bond book, %d bonds with their own dates x %d parallel shifts (%s)%s:\n", kDatedBonds,
                    kDatedStates, bench::machine_line().c_str(),
                    lanes.native && one_state.native ? "" : " [NOTE: a loop stayed on the VM]");
        std::printf("  ours, 1 thread, each bond's states from their rows: in lanes %.3g valuations/s, one state at a "
                    "time %.3g valuations/s (%.2fx); values %s\n",
                    kDatedValuations / in_lanes.wall, kDatedValuations / by_state.wall, by_state.wall / in_lanes.wall,
                    same_state ? "bit-identical" : "DIFFERENT");
        const double alone = alone_one.wall / alone_lanes.wall;
        state.counters["loop_alone_lanes_vs_one_state"] = alone;
        std::printf("  the method's loop alone (20 coupons, %d states, 200 bonds): in lanes %.1f ns a state, one state "
                    "at a time %.1f ns: %.2fx (target >= 5: %s), by processor time %.2fx; values %s\n",
                    kDatedStates, alone_lanes.wall / (200.0 * kDatedStates) * 1e9,
                    alone_one.wall / (200.0 * kDatedStates) * 1e9, alone, alone >= 5 ? "met" : "NOT MET",
                    alone_one.cpu / alone_lanes.cpu, same_alone ? "bit-identical" : "DIFFERENT");
        std::printf("  ours, %d threads: %.3g valuations/s (%.2fx one thread); values %s one thread's\n", kThreads,
                    kDatedValuations / on_eight.wall, in_lanes.wall / on_eight.wall,
                    same_eight ? "bit-identical to" : "DIFFERENT from");
        if (!same_state || !same_eight || !same_alone) state.SkipWithError("the dated book's values differ");
        if (!peer.ran) {
            std::printf("  numpy peer skipped: %s\n", peer.note.c_str());
            continue;
        }
        // numpy's values by state (rows) and bond (columns); ours by bond, then state
        double sum = 0;
        for (size_t k = 0; k < n; ++k) sum += rows[(k % kDatedBonds) * kDatedStates + k / kDatedBonds];
        double worst = relative_difference(sum, std::strtod(peer.fields["sum"].c_str(), nullptr));
        for (const PeerRun::Sample& s : peer.samples)
            worst = std::max(worst, relative_difference(rows[static_cast<size_t>(s.option) * kDatedStates +
                                                             static_cast<size_t>(s.state)],
                                                        s.value));
        const bool agree = worst <= 1e-9 && !peer.samples.empty();
        const double numpy_seconds = std::strtod(peer.fields["seconds"].c_str(), nullptr);
        const double numpy_cpu = std::strtod(peer.fields["cpu_seconds"].c_str(), nullptr);
        const double ratio = numpy_seconds / in_lanes.wall;
        state.counters["vs_numpy_1_thread"] = ratio;
        std::printf("  numpy %s, one thread (every flow's factor a state at a time, summed per bond): %.3g "
                    "valuations/s; cross-check: sum and %zu sampled values, largest relative difference %.3g (%s)\n",
                    peer.fields["numpy"].c_str(), kDatedValuations / numpy_seconds, peer.samples.size(), worst,
                    agree ? "agree to 1e-9" : "DISAGREE");
        std::printf("  1 thread: %.2f x numpy's throughput (target >= 1.5: %s); by processor time %.2f\n", ratio,
                    ratio >= 1.5 ? "met" : "NOT MET", numpy_cpu / in_lanes.cpu);
        if (!agree) state.SkipWithError("the compiled values and numpy's disagree");
        if (numpy_eight >= 1e30) {
            std::printf("  numpy processes skipped: %s\n", note.c_str());
            continue;
        }
        const double ratio_eight = numpy_eight / on_eight.wall;
        state.counters["vs_numpy_8_processes"] = ratio_eight;
        std::printf("  %d threads: %.2f x the throughput of %d numpy processes (target >= 1.5: %s); sums agree to %.3g\n",
                    kThreads, ratio_eight, kThreads, ratio_eight >= 1.5 ? "met" : "NOT MET",
                    relative_difference(sum, numpy_eight_sum));
    }
}

BENCHMARK(BM_DatedBondBook)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK(BM_BondBookInLanes)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

BENCHMARK_MAIN();
