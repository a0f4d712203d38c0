// Steps per second of a model stepped forward by the model services (modstps: each step's
// equations solved through the model's compiled step program, one replication at a time; modstpb:
// a block of replications stepped side by side as lanes) against the same recursions written by
// hand in C++ with the same draws: the two-factor rates model, and a 20-equation simultaneous
// block, whose hand-written side factors I - B once and only substitutes per step. The
// hand-written recursions run both one replication at a time and over blocks of replications
// (as an expert stepping many would; the block forms built for AVX2 where the processor has it,
// as the stepper's lane loops are), and each round's faster one is the reference of both of
// the model services' forms. Every side's solved values are compared before the ratios are
// printed (the lanes' to the bit against one at a time). The sides run back to back in every
// round; a ratio is the median of the rounds' own ratios, so that a round the machine's other
// work slows counts once, on all sides alike.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "host/compiler.h"
#include "host/model.h"

namespace {

constexpr int kSteps = 20;
constexpr int kReplications = 2000;
constexpr int kRounds = 15;
constexpr int kBlock = 20;
constexpr int kLanes = 64;   // replications stepped side by side by modstpb

qor_model_source* parse(const std::vector<std::string>& lines) {
    qor_model_source* source = nullptr;
    if (modintl(&source) != 0) return nullptr;
    for (const std::string& line : lines) modprsl(source, line.c_str(), -1);
    if (modprsl(source, CMP_END_MARKER, -1) != QOR_MODPARSE_COMPLETE) {
        modendl(source);
        return nullptr;
    }
    return source;
}

// Draws shared by both sides: a fixed congruential stream through Box-Muller.
std::vector<double> draws(size_t count) {
    std::vector<double> out(count);
    uint64_t state = 12345;
    auto uniform = [&] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return (static_cast<double>(state >> 11) + 0.5) * 0x1p-53;
    };
    for (size_t i = 0; i + 1 < count; i += 2) {
        const double radius = std::sqrt(-2.0 * std::log(uniform())), angle = 2.0 * M_PI * uniform();
        out[i] = radius * std::cos(angle);
        out[i + 1] = radius * std::sin(angle);
    }
    return out;
}

struct Side {
    std::vector<double> seconds;
    double checksum = 0.0;
};

// The median over rounds of our time over the faster hand-written form's.
double median_ratio(const Side& ours, const Side& one_at_a_time, const Side& in_blocks) {
    std::vector<double> ratios;
    for (size_t i = 0; i < ours.seconds.size() && i < one_at_a_time.seconds.size() && i < in_blocks.seconds.size(); ++i)
        ratios.push_back(ours.seconds[i] / std::min(one_at_a_time.seconds[i], in_blocks.seconds[i]));
    return bench::median(ratios);
}

void report(const char* what, const Side& one, const Side& lanes, const Side& reference, const Side& reference_blocks,
            double steps) {
    std::printf("%s: model services %.0f steps/s one replication at a time (ratio %.2f), %.0f steps/s in "
                "blocks of %d lanes (ratio %.2f, target 2); hand-written %.0f steps/s one at a time, %.0f in blocks\n",
                what, steps / bench::median(one.seconds), median_ratio(one, reference, reference_blocks),
                steps / bench::median(lanes.seconds), kLanes, median_ratio(lanes, reference, reference_blocks),
                steps / bench::median(reference.seconds), steps / bench::median(reference_blocks.seconds));
}

bool agree(const Side& a, const Side& b) { return std::fabs(a.checksum - b.checksum) <= 1e-9 * std::fabs(b.checksum); }

// Steps `replications` replications of `steps` steps in blocks of kLanes lanes (the last block
// partly filled), lane l of a block taking replication first + l's innovations from
// `innovations(replication, step, out, stride)` (equation j's at out[j * stride]); returns the
// sum over replications of the sum of their last step's solved values (summed as the
// one-at-a-time side sums them), or NaN when a step fails.
template <class Innovations>
double step_in_lanes(qor_model_stepper* stepper, int replications, int steps, int m, Innovations innovations) {
    std::vector<double> u(static_cast<size_t>(kLanes * m)), solved(static_cast<size_t>(kLanes * m));
    std::vector<int32_t> failed(kLanes);
    double sum = 0.0;
    for (int first = 0; first < replications; first += kLanes) {
        const int count = std::min(kLanes, replications - first);
        modstpr(stepper);
        for (int step = 0; step < steps; ++step) {
            for (int l = 0; l < count; ++l) innovations(first + l, step, &u[static_cast<size_t>(l)], kLanes);
            if (modstpb(stepper, count, u.data(), solved.data(), failed.data()) != 0) return std::nan("");
        }
        for (int l = 0; l < count; ++l) {
            if (failed[static_cast<size_t>(l)] != 0) return std::nan("");
            double row = solved[static_cast<size_t>(l)];
            for (int j = 1; j < m; ++j) row += solved[static_cast<size_t>(j * kLanes + l)];
            sum += row;
        }
    }
    return sum;
}

// Where the hand-written two-factor recursion stores each step's level.
volatile double step_level = 0.0;

// The hand-written recursions over blocks are built for AVX2 too where the stepper's lane loops
// are, chosen at run time as theirs are (without fused multiply-add, as theirs).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__) && \
    !defined(__SANITIZE_ADDRESS__)
#define BENCH_WIDE_LOOPS __attribute__((target_clones("avx2", "default")))
#else
#define BENCH_WIDE_LOOPS
#endif

struct TwoFactor {
    double a, b, mu, sr, ss, r0, s0;
};

// The two-factor recursions by hand over blocks of kLanes replications, each step's levels
// stored: the sum of the last step's r + s over the replications.
BENCH_WIDE_LOOPS double two_factor_blocks(const std::vector<double>& z, const TwoFactor& m,
                                          std::vector<double>& stored_levels) {
    double sum = 0.0;
    for (int first = 0; first < kReplications; first += kLanes) {
        const int count = std::min(kLanes, kReplications - first);
        double r[kLanes], log_s[kLanes], level[kLanes];
        for (int l = 0; l < count; ++l) r[l] = m.r0, log_s[l] = std::log(m.s0), level[l] = m.s0;
        for (int step = 0; step < kSteps; ++step)
            for (int l = 0; l < count; ++l) {
                const double* d = &z[static_cast<size_t>(2 * ((first + l) * kSteps + step))];
                r[l] = m.a + m.b * r[l] + m.sr * d[0];
                log_s[l] += m.mu + m.ss * d[1];
                level[l] = std::exp(log_s[l]);
                stored_levels[static_cast<size_t>(step * kLanes + l)] = level[l];
            }
        benchmark::DoNotOptimize(stored_levels.data());
        for (int l = 0; l < count; ++l) sum += r[l] + level[l];
    }
    return sum;
}

// The simultaneous block by hand over blocks of kLanes replications: right sides formed, then
// substituted through the kept LU factor of I - B, row i of lane l at i * kLanes + l. The sum of
// the last step's values over the replications.
BENCH_WIDE_LOOPS double substitute_blocks(const std::vector<double>& z, const std::vector<double>& values,
                                          const std::vector<double>& lu, const std::vector<double>& start,
                                          int replications, std::vector<double>& block_y,
                                          std::vector<double>& block_rhs) {
    const size_t n = start.size();
    double sum = 0.0;
    for (int first = 0; first < replications; first += kLanes) {
        const size_t count = static_cast<size_t>(std::min(kLanes, replications - first)), w = kLanes;
        for (size_t i = 0; i < n; ++i)
            for (size_t l = 0; l < count; ++l) block_y[i * w + l] = start[i];
        for (int step = 0; step < kSteps; ++step) {
            for (size_t l = 0; l < count; ++l) {
                const double* d = &z[static_cast<size_t>(kBlock * ((first + static_cast<int>(l)) * kSteps + step))];
                for (size_t i = 0; i < n; ++i)
                    block_rhs[i * w + l] = values[i] + values[n + i] * block_y[i * w + l] + 0.01 * d[i];
            }
            for (size_t i = 0; i < n; ++i)
                for (size_t j = 0; j < i; ++j) {
                    const double factor = lu[i * n + j];
                    for (size_t l = 0; l < count; ++l) block_rhs[i * w + l] -= factor * block_rhs[j * w + l];
                }
            for (size_t i = n; i-- > 0;) {
                for (size_t j = i + 1; j < n; ++j) {
                    const double factor = lu[i * n + j];
                    for (size_t l = 0; l < count; ++l) block_rhs[i * w + l] -= factor * block_rhs[j * w + l];
                }
                for (size_t l = 0; l < count; ++l) block_rhs[i * w + l] /= lu[i * n + i];
            }
            block_y.swap(block_rhs);
        }
        for (size_t l = 0; l < count; ++l)
            for (size_t i = 0; i < n; ++i) sum += block_y[i * w + l];
    }
    return sum;
}

int two_factor() {
    qor_model_source* source = parse({"r = a + b*lag(r);", "eq.s = log(s) - log(lag(s)) - mu;"});
    if (source == nullptr) return 1;
    const double a = 0.01, b = 0.75, mu = 0.0004, sr = 0.002, ss = 0.01;
    const char* endogenous[] = {"r", "s"};
    const char* parameters[] = {"a", "b", "mu"};
    const double values[] = {a, b, mu};
    const double r0[] = {0.05}, s0[] = {100.0};
    const double* history[] = {r0, s0};
    qor_model_stepper_request request{};
    request.endogenous_count = 2;
    request.endogenous = endogenous;
    request.parameter_count = 3;
    request.parameters = parameters;
    request.values = values;
    request.history = 1;
    request.endogenous_history = history;
    request.max_steps = kSteps;
    qor_model_stepper* stepper = nullptr;
    if (modstpi(source, &request, &stepper) != 0) return 1;
    qor_model_stepper* lanes_stepper = nullptr;
    if (modstpi(source, &request, &lanes_stepper) != 0 || modstpl(lanes_stepper, kLanes) != 0) return 1;
    const std::vector<double> z = draws(static_cast<size_t>(2 * kSteps * kReplications));
    auto innovations = [&](int rep, int step, double* u, int stride) {
        const double* d = &z[static_cast<size_t>(2 * (rep * kSteps + step))];
        u[0] = sr * d[0];
        u[stride] = ss * d[1];
    };
    Side ours, lanes, reference, reference_blocks;
    std::vector<double> stored_levels(static_cast<size_t>(kSteps * kLanes));
    for (int round = 0; round < kRounds; ++round) {
        auto t0 = std::chrono::steady_clock::now();
        double sum = 0.0;
        for (int rep = 0; rep < kReplications; ++rep) {
            modstpr(stepper);
            double solved[2] = {0.0, 0.0};
            for (int step = 0; step < kSteps; ++step) {
                const double* d = &z[static_cast<size_t>(2 * (rep * kSteps + step))];
                const double u[] = {sr * d[0], ss * d[1]};
                if (modstps(stepper, u, solved) != 0) return 1;
            }
            sum += solved[0] + solved[1];
        }
        ours.seconds.push_back(bench::seconds_since(t0));
        ours.checksum = sum;
        t0 = std::chrono::steady_clock::now();
        lanes.checksum = step_in_lanes(lanes_stepper, kReplications, kSteps, 2, innovations);
        lanes.seconds.push_back(bench::seconds_since(t0));
        t0 = std::chrono::steady_clock::now();
        sum = 0.0;
        // A step of the model gives the level s at every step (what a simulation reads at each
        // horizon and lags into the next step), so the hand-written recursion gives it too: log s
        // is carried, the cheapest form, and s is formed from it at every step.
        for (int rep = 0; rep < kReplications; ++rep) {
            double r = r0[0], log_s = std::log(s0[0]), level = s0[0];
            for (int step = 0; step < kSteps; ++step) {
                const double* d = &z[static_cast<size_t>(2 * (rep * kSteps + step))];
                r = a + b * r + sr * d[0];
                log_s += mu + ss * d[1];
                level = std::exp(log_s);
                step_level = level;   // each step's level is stored, as the stepper stores it
            }
            sum += r + level;
        }
        reference.seconds.push_back(bench::seconds_since(t0));
        reference.checksum = sum;
        // the same recursions over blocks of replications, each step's levels stored
        t0 = std::chrono::steady_clock::now();
        sum = two_factor_blocks(z, TwoFactor{a, b, mu, sr, ss, r0[0], s0[0]}, stored_levels);
        reference_blocks.seconds.push_back(bench::seconds_since(t0));
        reference_blocks.checksum = sum;
    }
    modstpe(stepper);
    modstpe(lanes_stepper);
    modendl(source);
    if (!agree(ours, reference) || !agree(reference_blocks, reference) || lanes.checksum != ours.checksum) {
        std::fprintf(stderr, "two-factor model: the sides disagree: %.17g %.17g %.17g %.17g\n", ours.checksum,
                     lanes.checksum, reference.checksum, reference_blocks.checksum);
        return 1;
    }
    report("two-factor model", ours, lanes, reference, reference_blocks, static_cast<double>(kSteps) * kReplications);
    return 0;
}

int simultaneous_block() {
    // y_i = c_i + 0.1 y_{i+1} + 0.05 y_{i-1} + a_i lag(y_i) + u_i, indices around the block
    std::vector<std::string> lines, names, parameter_names;
    std::vector<double> values;
    for (int i = 0; i < kBlock; ++i) {
        const std::string y = "y" + std::to_string(i), next = "y" + std::to_string((i + 1) % kBlock),
                          before = "y" + std::to_string((i + kBlock - 1) % kBlock);
        lines.push_back(y + " = c" + std::to_string(i) + " + 0.1*" + next + " + 0.05*" + before + " + a" +
                        std::to_string(i) + "*lag(" + y + ");");
        names.push_back(y);
    }
    for (int i = 0; i < kBlock; ++i) {
        parameter_names.push_back("c" + std::to_string(i));
        values.push_back(0.1 * (i % 5));
    }
    for (int i = 0; i < kBlock; ++i) {
        parameter_names.push_back("a" + std::to_string(i));
        values.push_back(0.5 + 0.02 * i);
    }
    qor_model_source* source = parse(lines);
    if (source == nullptr) return 1;
    std::vector<const char*> endogenous, parameters;
    for (const std::string& n : names) endogenous.push_back(n.c_str());
    for (const std::string& n : parameter_names) parameters.push_back(n.c_str());
    std::vector<double> start(kBlock, 1.0);
    std::vector<const double*> history(kBlock);
    for (int i = 0; i < kBlock; ++i) history[static_cast<size_t>(i)] = &start[static_cast<size_t>(i)];
    qor_model_stepper_request request{};
    request.endogenous_count = kBlock;
    request.endogenous = endogenous.data();
    request.parameter_count = 2 * kBlock;
    request.parameters = parameters.data();
    request.values = values.data();
    request.history = 1;
    request.endogenous_history = history.data();
    request.max_steps = kSteps;
    qor_model_stepper* stepper = nullptr;
    if (modstpi(source, &request, &stepper) != 0) return 1;
    qor_model_stepper* lanes_stepper = nullptr;
    if (modstpi(source, &request, &lanes_stepper) != 0 || modstpl(lanes_stepper, kLanes) != 0) return 1;
    const int replications = kReplications / 10;
    const std::vector<double> z = draws(static_cast<size_t>(kBlock * kSteps * replications));
    auto innovations = [&](int rep, int step, double* u, int stride) {
        const double* d = &z[static_cast<size_t>(kBlock * (rep * kSteps + step))];
        for (int i = 0; i < kBlock; ++i) u[i * stride] = 0.01 * d[i];
    };
    // the expert's side: LU of I - B once (no pivoting needed: the matrix is diagonally dominant)
    const size_t n = kBlock;
    std::vector<double> lu(n * n, 0.0);
    for (size_t i = 0; i < n; ++i) {
        lu[i * n + i] = 1.0;
        lu[i * n + (i + 1) % n] -= 0.1;
        lu[i * n + (i + n - 1) % n] -= 0.05;
    }
    for (size_t k = 0; k < n; ++k)
        for (size_t i = k + 1; i < n; ++i) {
            lu[i * n + k] /= lu[k * n + k];
            for (size_t j = k + 1; j < n; ++j) lu[i * n + j] -= lu[i * n + k] * lu[k * n + j];
        }
    Side ours, lanes, reference, reference_blocks;
    std::vector<double> u(n), solved(n), y(n), rhs(n), block_y(n * kLanes), block_rhs(n * kLanes);
    for (int round = 0; round < kRounds; ++round) {
        auto t0 = std::chrono::steady_clock::now();
        double sum = 0.0;
        for (int rep = 0; rep < replications; ++rep) {
            modstpr(stepper);
            for (int step = 0; step < kSteps; ++step) {
                const double* d = &z[static_cast<size_t>(kBlock * (rep * kSteps + step))];
                for (size_t i = 0; i < n; ++i) u[i] = 0.01 * d[i];
                if (modstps(stepper, u.data(), solved.data()) != 0) return 1;
            }
            double row = solved[0];
            for (size_t j = 1; j < n; ++j) row += solved[j];
            sum += row;
        }
        ours.seconds.push_back(bench::seconds_since(t0));
        ours.checksum = sum;
        t0 = std::chrono::steady_clock::now();
        lanes.checksum = step_in_lanes(lanes_stepper, replications, kSteps, kBlock, innovations);
        lanes.seconds.push_back(bench::seconds_since(t0));
        t0 = std::chrono::steady_clock::now();
        sum = 0.0;
        for (int rep = 0; rep < replications; ++rep) {
            for (size_t i = 0; i < n; ++i) y[i] = start[i];
            for (int step = 0; step < kSteps; ++step) {
                const double* d = &z[static_cast<size_t>(kBlock * (rep * kSteps + step))];
                for (size_t i = 0; i < n; ++i) rhs[i] = values[i] + values[n + i] * y[i] + 0.01 * d[i];
                for (size_t i = 0; i < n; ++i)
                    for (size_t j = 0; j < i; ++j) rhs[i] -= lu[i * n + j] * rhs[j];
                for (size_t i = n; i-- > 0;) {
                    for (size_t j = i + 1; j < n; ++j) rhs[i] -= lu[i * n + j] * rhs[j];
                    rhs[i] /= lu[i * n + i];
                }
                y.swap(rhs);
            }
            for (double v : y) sum += v;
        }
        benchmark::DoNotOptimize(sum);
        reference.seconds.push_back(bench::seconds_since(t0));
        reference.checksum = sum;
        // the same substitution over blocks of replications, row i of lane l at i * kLanes + l
        t0 = std::chrono::steady_clock::now();
        sum = substitute_blocks(z, values, lu, start, replications, block_y, block_rhs);
        benchmark::DoNotOptimize(sum);
        reference_blocks.seconds.push_back(bench::seconds_since(t0));
        reference_blocks.checksum = sum;
    }
    modstpe(stepper);
    modstpe(lanes_stepper);
    modendl(source);
    if (!agree(ours, reference) || !agree(reference_blocks, reference) || lanes.checksum != ours.checksum) {
        std::fprintf(stderr, "simultaneous block: the sides disagree: %.17g %.17g %.17g %.17g\n", ours.checksum,
                     lanes.checksum, reference.checksum, reference_blocks.checksum);
        return 1;
    }
    report("20-equation simultaneous block", ours, lanes, reference, reference_blocks,
           static_cast<double>(kSteps) * replications);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (two_factor() != 0 || simultaneous_block() != 0) return 1;
    std::printf("%s\n", bench::machine_line().c_str());
    return 0;
}
