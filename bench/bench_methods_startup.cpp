// What machine code costs a process at start-up, measured in child processes of this one, the
// sides interleaved round by round: a one-method program run once on the VM alone against the
// same run as machine code (compiled, and loaded from the cache of compiled code); and an
// environment of a hundred methods of about twenty-five statements each, compiled cold (an empty
// cache) against a second process that finds the cache filled. Every child prints the bits of
// the program's result, which must agree between the tiers. Each child uses a private cache.
// Beside the wall times, each child's processor time (on a loaded machine the wall time of a
// compile on eight threads says more about the load than about the compiler), and what a run of
// the hundred methods costs once compiled, against the VM's run.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "common/methods/methods_library.h"
#include "host/compiler.h"

namespace {

using Clock = std::chrono::steady_clock;

// A pricing step: one method, called once.
std::vector<std::string> one_method() {
    return {"runmethod price;",
            "method price;",
            "d1 = (log(s / k) + (r + 0.5 * v * v) * t) / (v * sqrt(t));",
            "d2 = d1 - v * sqrt(t);",
            "out = s * probnorm(d1) - k * exp(-r * t) * probnorm(d2);",
            "endmethod;"};
}

// A hundred methods in chains of ten calls, each of about twenty-five statements.
std::vector<std::string> hundred_methods() {
    std::vector<std::string> s = {"acc = 0;"};
    for (int g = 0; g < 100; g += 10) s.push_back("runmethod m" + std::to_string(g) + ";");
    s.push_back("out = acc;");
    for (int k = 0; k < 100; ++k) {
        const std::string K = std::to_string(k), a = "a" + K, b = "b" + K, c = "c" + K;
        s.insert(s.end(), {
            "method m" + K + ";",
            a + " = s * " + std::to_string(k + 1) + " / k;",
            b + " = " + a + " / " + std::to_string(k + 2) + " - sqrt(abs(" + a + "));",
            "if " + b + " > 0 then " + c + " = log(" + b + " + 1);",
            "else " + c + " = exp(" + b + " / 1000);",
            "do i = 1 to 3;", "acc = acc + " + c + " * i;", "end;",
            "acc = acc + mod(" + K + ", 7) * 0.5;",
            "d = " + a + " * " + b + " - " + c + " / 3;",
            "e = d * d + " + a + " * 0.125;",
            "f = min(d, e, 1) + max(" + b + ", 0);",
            "g = floor(f) + ceil(e / 7) - int(d / 3);",
            "if d > e then acc = acc + 1;",
            "else if d = e then acc = acc + 2;",
            "else acc = acc - 1;",
            "h = (d + e) * (f - g) / (abs(g) + 1);",
            "acc = acc + h / 1000;",
            "w = r * t + v;",
            "acc = acc + w * " + c + ";",
        });
        if (k % 10 != 9) s.push_back("runmethod m" + std::to_string(k + 1) + ";");
        s.insert(s.end(), {"acc = acc - " + c + ";", "endmethod;"});
    }
    return s;
}

// The child: compiles the program, runs it once under `tier`, prints the first run's time (the
// machine code's compile or load included) and the result's bits; with `repeat`, then the time of
// a further run (the best of five batches of 200).
int child(const char* program, const char* tier, const char* cache, bool repeat) {
    ::setenv("QOR_METHODS_CACHE", cache, 1);
    cmp_session* session = nullptr;
    cmp_hooks hooks{};
    if (cmpints(&session, &hooks) != 0 || methods_install_library(session) != 0) return 2;
    cmpopt2(session, CMP_OPTION_TIER, std::strcmp(tier, "vm") == 0 ? CMP_TIER_VM : CMP_TIER_NATIVE);
    const std::vector<std::string> statements = std::strcmp(program, "one") == 0 ? one_method() : hundred_methods();
    char log[512], err[512];
    for (const std::string& st : statements)
        if (cmpprss(session, st.c_str(), static_cast<int>(st.size()), log, sizeof log, err, sizeof err) > 0) return 3;
    if (cmpprss(session, CMP_END_MARKER, -1, nullptr, 0, nullptr, 0) != CMP_COMPLETE || cmpgen(session, 1) != 0) return 4;
    cmp_instance* in = cmpinsb(session, 0);
    const std::pair<const char*, double> inputs[] = {{"S", 100}, {"K", 95}, {"R", 0.03}, {"V", 0.2}, {"T", 0.75}};
    for (const auto& [name, value] : inputs) *cmppdva(in, cmpsyms(session, name, -1)) = value;
    const auto t0 = Clock::now();
    if (cmpfrun(in, 0) != 0) return 5;
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    double out = *cmppdva(in, cmpsyms(session, "OUT", -1));
    uint64_t bits;
    std::memcpy(&bits, &out, sizeof bits);
    // what the code costs once compiled: further runs, the best of five batches
    double run_us = 0;
    for (int batch = 0; repeat && batch < 5; ++batch) {
        constexpr int kRuns = 200;
        const auto b0 = Clock::now();
        for (int k = 0; k < kRuns; ++k)
            if (cmpfrun(in, 0) != 0) return 5;
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - b0).count() / kRuns;
        run_us = batch == 0 ? us : std::min(run_us, us);
    }
    std::printf("%.3f %016llx %d %.4f\n", ms, static_cast<unsigned long long>(bits), cmptier(in), run_us);
    cmpends(session);
    return 0;
}

struct Run {
    double wall_ms = 0, first_run_ms = 0, peak_mib = 0, processor_ms = 0, run_us = 0;
    std::string bits;
    int tier = 0;
};

// Runs this program as a child in the given mode; the parent's wall time from fork to exit.
Run spawn(const char* self, const char* program, const char* tier, const std::string& cache, bool repeat = false) {
    int pipe_fd[2];
    if (::pipe(pipe_fd) != 0) std::exit(1);
    const auto t0 = Clock::now();
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipe_fd[1], 1);
        ::close(pipe_fd[0]);
        ::execl(self, self, "--child", program, tier, cache.c_str(), repeat ? "repeat" : "once",
                static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    ::close(pipe_fd[1]);
    char text[256] = {};
    ssize_t n = ::read(pipe_fd[0], text, sizeof text - 1);
    ::close(pipe_fd[0]);
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    Run r;
    r.peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;
    auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
    r.processor_ms = ms(usage.ru_utime) + ms(usage.ru_stime);
    r.wall_ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    char bits[32] = {};
    if (n <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(text, "%lf %31s %d %lf", &r.first_run_ms, bits, &r.tier, &r.run_us) != 4) {
        std::fprintf(stderr, "child %s %s failed (status %d)\n", program, tier, status);
        std::exit(1);
    }
    r.bits = bits;
    return r;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

std::string fresh_cache() {
    char name[] = "/tmp/qor_bench_cache_XXXXXX";
    if (!::mkdtemp(name)) std::exit(1);
    return name;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::strcmp(argv[1], "--child") == 0)
        return child(argv[2], argv[3], argv[4], std::strcmp(argv[5], "repeat") == 0);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    char self[4096];
    ssize_t len = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (len <= 0) return 1;
    self[len] = '\0';

    const std::string warm_one = fresh_cache(), warm_hundred = fresh_cache();
    spawn(self, "one", "native", warm_one);            // fill the caches the warm runs read
    spawn(self, "hundred", "native", warm_hundred);
    std::vector<double> one_vm_mib, one_cold_mib, one_warm_mib;
    std::vector<double> one_vm, one_cold, one_warm, hundred_vm_run, hundred_cold, hundred_warm, hundred_cold_wall,
        hundred_warm_wall, hundred_vm_wall;
    std::vector<double> one_vm_cpu, one_cold_cpu, one_warm_cpu, hundred_vm_cpu, hundred_cold_cpu, hundred_warm_cpu,
        hundred_vm_run_us, hundred_native_run_us;
    std::string one_bits, hundred_bits;
    bool agree = true, native = true;
    auto check = [&](const Run& r, std::string& bits, bool machine_code) {
        if (bits.empty()) bits = r.bits;
        agree = agree && r.bits == bits;
        if (machine_code) native = native && r.tier == CMP_TIER_NATIVE;
    };
    for (int round = 0; round < rounds; ++round) {
        Run r = spawn(self, "one", "vm", "off");
        check(r, one_bits, false);
        one_vm.push_back(r.wall_ms);
        one_vm_mib.push_back(r.peak_mib);
        one_vm_cpu.push_back(r.processor_ms);
        const std::string cold = fresh_cache();
        r = spawn(self, "one", "native", cold);
        check(r, one_bits, true);
        one_cold.push_back(r.wall_ms);
        one_cold_mib.push_back(r.peak_mib);
        one_cold_cpu.push_back(r.processor_ms);
        r = spawn(self, "one", "native", warm_one);
        check(r, one_bits, true);
        one_warm.push_back(r.wall_ms);
        one_warm_mib.push_back(r.peak_mib);
        one_warm_cpu.push_back(r.processor_ms);
        r = spawn(self, "hundred", "vm", "off");
        check(r, hundred_bits, false);
        hundred_vm_run.push_back(r.first_run_ms);
        hundred_vm_wall.push_back(r.wall_ms);
        hundred_vm_cpu.push_back(r.processor_ms);
        r = spawn(self, "hundred", "native", cold);
        check(r, hundred_bits, true);
        hundred_cold.push_back(r.first_run_ms);
        hundred_cold_wall.push_back(r.wall_ms);
        hundred_cold_cpu.push_back(r.processor_ms);
        r = spawn(self, "hundred", "native", warm_hundred);
        check(r, hundred_bits, true);
        hundred_warm.push_back(r.first_run_ms);
        hundred_warm_wall.push_back(r.wall_ms);
        hundred_warm_cpu.push_back(r.processor_ms);
        // what a run costs once compiled, each tier (the native side loads from the cache)
        r = spawn(self, "hundred", "vm", "off", true);
        check(r, hundred_bits, false);
        hundred_vm_run_us.push_back(r.run_us);
        r = spawn(self, "hundred", "native", warm_hundred, true);
        check(r, hundred_bits, true);
        hundred_native_run_us.push_back(r.run_us);
        std::string clear = "rm -rf '" + cold + "'";
        if (std::system(clear.c_str()) != 0) return 1;
    }
    const unsigned threads = std::min(8u, std::thread::hardware_concurrency());
    std::printf("methods start-up, medians of %d interleaved rounds (%s)\n", rounds, bench::machine_line().c_str());
    std::printf("one method, whole process: VM only %.1f ms; machine code compiled %.1f ms (+%.1f ms, target +15);"
                " from the cache %.1f ms (+%.1f ms, target +15)\n",
                median(one_vm), median(one_cold), median(one_cold) - median(one_vm), median(one_warm),
                median(one_warm) - median(one_vm));
    std::printf("one method, peak memory: VM only %.1f MiB; compiled %.1f MiB; from the cache %.1f MiB\n",
                median(one_vm_mib), median(one_cold_mib), median(one_warm_mib));
    std::printf("100 methods, first run: compiled on %u threads %.1f ms (target 250); from the cache %.1f ms "
                "(target 20); VM %.3f ms; compiled/cached %.1fx\n",
                threads, median(hundred_cold), median(hundred_warm), median(hundred_vm_run),
                median(hundred_cold) / std::max(1e-9, median(hundred_warm)));
    std::printf("100 methods, whole process: VM only %.1f ms; compiled %.1f ms; from the cache %.1f ms\n",
                median(hundred_vm_wall), median(hundred_cold_wall), median(hundred_warm_wall));
    std::printf("processor time of the whole process: one method VM only %.1f ms, compiled %.1f ms (+%.1f), from "
                "the cache %.1f ms (+%.1f); 100 methods VM only %.1f ms, compiled %.1f ms (%.1f ms a thread on %u), "
                "from the cache %.1f ms\n",
                median(one_vm_cpu), median(one_cold_cpu), median(one_cold_cpu) - median(one_vm_cpu),
                median(one_warm_cpu), median(one_warm_cpu) - median(one_vm_cpu), median(hundred_vm_cpu),
                median(hundred_cold_cpu), (median(hundred_cold_cpu) - median(hundred_vm_cpu)) / threads, threads,
                median(hundred_warm_cpu));
    std::printf("100 methods, a run once compiled: machine code %.2f us, VM %.2f us (%.2fx)\n",
                median(hundred_native_run_us), median(hundred_vm_run_us),
                median(hundred_vm_run_us) / std::max(1e-9, median(hundred_native_run_us)));
    std::printf("results: %s on both tiers; machine code %s\n", agree ? "bit-identical" : "DIFFERENT",
                native ? "used by every native run" : "NOT USED by some native run");
    std::string clear = "rm -rf '" + warm_one + "' '" + warm_hundred + "'";
    if (std::system(clear.c_str()) != 0) return 1;
    return agree && native ? 0 : 1;
}
