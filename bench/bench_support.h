// What the benchmarks share: wall and per-thread processor time of work started on several
// threads at once, and the line naming the cores and the load they were measured under.
#pragma once
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace bench {

inline double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The median of `v` (the upper of the two middle values of an even count); 0 when empty.
inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Seconds of one run of a shell command; negative when it fails.
inline double command_seconds(const std::string& command) {
    const auto t0 = std::chrono::steady_clock::now();
    const int rc = std::system(command.c_str());
    const double seconds = seconds_since(t0);
    return rc == 0 ? seconds : -1;
}

// Runs the shell commands `ours` and `theirs` `rounds` times each, interleaved so that a change
// of the machine's load falls on both sides, into *our_seconds and *their_seconds; answers
// whether every run of both succeeded.
inline bool time_interleaved(int rounds, const std::string& ours, const std::string& theirs,
                             std::vector<double>* our_seconds, std::vector<double>* their_seconds) {
    bool ran = true;
    for (int r = 0; r < rounds; ++r) {
        our_seconds->push_back(command_seconds(ours));
        their_seconds->push_back(command_seconds(theirs));
        ran = ran && our_seconds->back() > 0 && their_seconds->back() > 0;
    }
    return ran;
}

// The best wall time, in seconds, of `rounds` runs of work().
template <class Work>
double best_seconds(int rounds, Work work) {
    double best = 1e30;
    for (int r = 0; r < rounds; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        work();
        best = std::min(best, seconds_since(t0));
    }
    return best;
}

inline double thread_cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

// Seconds of one run of work(t) on `threads` threads started together: wall time until the
// last one ends, and the mean processor time of the threads (which time spent waiting for a
// core on a loaded machine does not inflate, while lines shared between threads do).
struct Timing {
    double wall = 1e30, cpu = 1e30;
    void keep_best(const Timing& t) {
        wall = std::min(wall, t.wall);
        cpu = std::min(cpu, t.cpu);
    }
};

template <class Work>
Timing seconds_on_threads(int threads, Work work) {
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<double> cpu(static_cast<size_t>(threads), 0.0);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            ready.fetch_add(1);
            while (!go.load(std::memory_order_acquire)) std::this_thread::yield();
            double c0 = thread_cpu_seconds();
            work(t);
            cpu[static_cast<size_t>(t)] = thread_cpu_seconds() - c0;
        });
    while (ready.load() < threads) std::this_thread::yield();
    auto t0 = std::chrono::steady_clock::now();
    go.store(true, std::memory_order_release);
    for (auto& th : pool) th.join();
    Timing r;
    r.wall = seconds_since(t0);
    r.cpu = 0;
    for (double c : cpu) r.cpu += c / threads;
    return r;
}

// What `threads` cores give now, as a fraction of `threads` times one: plain arithmetic with
// library calls (log, exp), no memory shared, the same work on one thread and then on each of
// `threads`, best of three. On a virtual machine whose host runs other guests on the same
// physical cores this falls well below 1 even when the load average is 0; a figure of
// multi-threaded speed read beside it tells what our own code loses.
inline double core_scaling(int threads) {
    constexpr long kSteps = 2000000;
    auto work = [](int t) {
        volatile double sink = 0;
        double x = 0;
        for (long i = 1; i <= kSteps; ++i) {
            const double u = static_cast<double>(i + t) * 1e-7;
            x += std::log1p(u) * std::exp(-u);
        }
        sink = x;
        (void)sink;
    };
    Timing one, many;
    for (int r = 0; r < 3; ++r) {
        one.keep_best(seconds_on_threads(1, work));
        many.keep_best(seconds_on_threads(threads, work));
    }
    return many.wall > 0 ? one.wall / many.wall : 0.0;
}

// "8 cores, load average 0.12 0.30 0.25": the cores this process may run on (as nproc counts
// them) and the 1, 5 and 15-minute load averages, printed beside every figure of speed.
inline std::string machine_line() {
    cpu_set_t set;
    CPU_ZERO(&set);
    int cores = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set)
                                                           : static_cast<int>(std::thread::hardware_concurrency());
    double load[3] = {-1, -1, -1};
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3) load[0] = load[1] = load[2] = -1;
        std::fclose(f);
    }
    char line[96];
    std::snprintf(line, sizeof line, "%d cores, load average %.2f %.2f %.2f", cores, load[0], load[1], load[2]);
    return line;
}

}  // namespace bench
