// External C functions against the methods language: one pricing method sums f(k / 1000, x, y)
// over k = 1 .. count, with f an external C function (PROC EXTFUNCS, C source) in one program and the
// same formula written in the methods language in the other. Each program is run by qor on one
// thread (one position), interleaved with the other, on machine code and on the interpreter.
// What a run costs besides the loop (start-up, reading the definitions, building the C unit,
// compiling the methods) is measured by the same program with count = 0 and taken off, so the figures
// are the loops' own. The formula uses only correctly rounded operations (sqrt, +, *, /), so both
// sides must give the same sum to the bit: the sums are read back from the runs' logs and
// compared.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"

namespace {

constexpr int kRounds = 7;
constexpr long kCalls = 20000000;
constexpr double kTarget = 1.3;   // external / methods language, machine code

// The program: definitions (the external side only), one position with its count, and the loop.
// Two arguments (hyp2): the compiler calls the C entry itself on both tiers, as its own numeric
// functions; three (hyp3) and five (hyp5): machine code calls the C entry itself, the interpreter
// calls the function's wrapper.
std::string program(bool external, int arguments, long n) {
    std::ostringstream p;
    p << "options generic;\n";
    if (external) {
        p << "proc extfuncs out=work.models.benchfn label='bench';\n"
             "  threadsafe;\n"
             "  double hyp3(double a, double b, double c);\n"
             "  source;\n"
             "  double hyp3(double a, double b, double c) {\n"
             "    return sqrt(a * a + b * b) + a / (1 + c * c);\n"
             "  }\n"
             "  endsource;\n"
             "  double hyp5(double a, double b, double c, double d, double e);\n"
             "  source;\n"
             "  double hyp5(double a, double b, double c, double d, double e) {\n"
             "    return sqrt(a * a + b * b) + a / (1 + c * c) + d * e;\n"
             "  }\n"
             "  endsource;\n"
             "  double hyp2(double a, double b);\n"
             "  source;\n"
             "  double hyp2(double a, double b) {\n"
             "    return sqrt(a * a + b * b) + a / (1 + 1.5 * 1.5);\n"
             "  }\n"
             "  endsource;\n"
             "run;\n";
    }
    p << "data work.inputs; InstID = 'P1'; x = 0.75; y = 1.5; count = " << n << "; output; run;\n"
         "data work.mkt; level = 1; output; run;\n"
         "proc zozu;\n"
         "  declare rfvars=(level) num var instvars=(x y count) num var;\n"
         "  method loop kind=price;\n"
         "    s = 0;\n"
         "    do k = 1 to count;\n"
         "      a = k / 1000;\n";
    if (external && arguments == 5) p << "      s = s + hyp5(a, x, y, a, x);\n";
    else if (external && arguments == 3) p << "      s = s + hyp3(a, x, y);\n";
    else if (arguments == 5) p << "      s = s + (sqrt(a * a + x * x) + a / (1 + y * y) + a * x);\n";
    else if (external) p << "      s = s + hyp2(a, x);\n";
    else if (arguments == 3) p << "      s = s + (sqrt(a * a + x * x) + a / (1 + y * y));\n";
    else p << "      s = s + (sqrt(a * a + x * x) + a / (1 + 1.5 * 1.5));\n";
    p << "    end;\n"
         "    text = put(s, '32.10');\n"
         "    put 'SUM ' text;\n"
         "    _value_ = s * level;\n"
         "  endmethod;\n"
         "  instrument Loop variables=(x y count) methods=(price loop);\n"
         "  instdata inputs file=work.inputs type=Loop format=simple;\n"
         "  sources book inputs;\n"
         "  read book out=bookfile;\n"
         "  marketdata mkt file=work.mkt type=current;\n"
         "  price portfolio=bookfile data=(mkt) out=v outpath='scratch';\n"
         "run;\n";
    return p.str();
}

// The SUM line a run's PUT wrote, or "" when there is none.
std::string sum_line(const std::filesystem::path& log) {
    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("SUM ", 0) == 0) return line;
    return std::string();
}

struct Side {
    std::string name;
    std::string command;   // run of the loop program
    std::string empty;     // run of the same program with n = 0
    std::vector<double> loop, base;
};

}  // namespace

int main() {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qor_bench_external_functions_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "scratch");
    const std::string in_dir = "cd '" + dir.string() + "' && ";
    auto write = [&](const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; };
    for (int arguments : {2, 3, 5}) {
        const std::string k = std::to_string(arguments);
        write("ext" + k + ".qor", program(true, arguments, kCalls));
        write("ext" + k + "_0.qor", program(true, arguments, 0));
        write("mth" + k + ".qor", program(false, arguments, kCalls));
        write("mth" + k + "_0.qor", program(false, arguments, 0));
    }
    auto run = [&](const char* tier, const std::string& name) {
        return in_dir + "rm -rf scratch qoruser && mkdir scratch && QORUSER='" + dir.string() +
               "/qoruser' QOR_METHODS_TIER=" + tier + " '" QOR_BINARY "' --log " + name + ".log --print /dev/null " +
               name + ".qor > /dev/null 2>&1";
    };
    bool ran = true, agree = true;
    double worst_ratio = 0;   // on machine code, over the argument counts
    std::printf("An external C function against the methods language: %ld calls in one pricing method, one thread;\n"
                "medians of %d interleaved runs less the same program without calls\n",
                kCalls, kRounds);
    for (int arguments : {2, 3, 5}) {
        const std::string k = std::to_string(arguments);
        std::printf("%s\n", arguments == 2 ? "hyp2(a, b), two doubles, THREADSAFE: the C entry called directly on both tiers"
                             : arguments == 3 ? "hyp3(a, b, c), three doubles: the C entry on machine code, the wrapper on the interpreter"
                                              : "hyp5(a, b, c, d, e), five doubles: the C entry on machine code, the wrapper on the interpreter");
        for (const char* tier : {"native", "vm"}) {
            Side ext{"external", run(tier, "ext" + k), run(tier, "ext" + k + "_0"), {}, {}};
            Side mth{"methods", run(tier, "mth" + k), run(tier, "mth" + k + "_0"), {}, {}};
            for (int r = 0; r < kRounds; ++r) {
                // Interleaved, so that a change of the machine's load falls on both sides.
                for (Side* side : {&ext, &mth}) {
                    const double loop = bench::command_seconds(side->command);
                    const double base = bench::command_seconds(side->empty);
                    ran = ran && loop > 0 && base > 0;
                    side->loop.push_back(loop);
                    side->base.push_back(base);
                }
            }
            const std::string ext_sum = sum_line(dir / ("ext" + k + ".log")), mth_sum = sum_line(dir / ("mth" + k + ".log"));
            const bool same = !ext_sum.empty() && ext_sum == mth_sum;
            agree = agree && same;
            const double ext_cost = bench::median(ext.loop) - bench::median(ext.base);
            const double mth_cost = bench::median(mth.loop) - bench::median(mth.base);
            const double ratio = mth_cost > 0 ? ext_cost / mth_cost : 0;
            if (std::string(tier) == "native" && ratio > worst_ratio) worst_ratio = ratio;
            std::printf("  %-12s external %6.1f ns a call, methods language %6.1f ns: ratio %5.2f; sums %s\n",
                        std::string(tier) == "native" ? "machine code" : "interpreter", 1e9 * ext_cost / kCalls,
                        1e9 * mth_cost / kCalls, ratio, same ? "the same bits" : "DIFFERENT");
        }
    }
    std::printf("largest ratio on machine code, 2, 3 or 5 arguments: %.2f (target at most %.1f)\n", worst_ratio, kTarget);
    std::printf("  %s\n", bench::machine_line().c_str());
    if (ran && agree) std::filesystem::remove_all(dir);
    else std::printf("  the runs are kept in %s\n", dir.string().c_str());
    return ran && agree ? 0 : 1;
}
