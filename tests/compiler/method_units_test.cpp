// Programs compiled method by method: an environment of a hundred methods (beyond what one
// function of machine code takes) runs as machine code and leaves the VM's record bit for bit,
// through calls between methods, returns to callers in other methods, early returns, and values
// that leave the machine code for the VM inside a nested call. And the persistent cache of their
// object code: a second compile takes the entries, and a damaged or foreign entry is rebuilt,
// never run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "host/missing.h"
#include "runtime/compiler/methods_cache.h"
#include "tests/compiler/compiler_fixture.h"
#include "tests/compiler/tier_outcome.h"

namespace {

const double kX[] = {1, 2.5, -3, 0, 1e308, 7, qor::missing(), 1e-300};
constexpr int kRuns = 8;

// Method k works on x and y, and calls method k+1 within each group of ten (a chain of calls
// crossing units, ten deep); the main code calls the head of every group and a method halfway
// down a chain (returning to the main code, where it otherwise returns to its caller).
std::vector<std::string> methods_program(int methods, const std::string& salt) {
    std::vector<std::string> s = {"acc = 0;", "calls = 0;", "seed = " + salt + ";"};
    for (int g = 0; g < methods; g += 10) s.push_back("runmethod m" + std::to_string(g) + ";");
    s.push_back("runmethod m" + std::to_string(std::min(5, methods - 1)) + ";");
    s.push_back("out = acc + calls;");
    for (int k = 0; k < methods; ++k) {
        const std::string K = std::to_string(k), a = "a" + K, b = "b" + K, c = "c" + K;
        s.insert(s.end(), {
            "method m" + K + ";",
            "calls = calls + 1;",
            a + " = x * " + std::to_string(k + 1) + " + seed;",
            b + " = " + a + " / " + std::to_string(k + 2) + " - sqrt(abs(" + a + "));",
            "if " + b + " > 0 then " + c + " = log(" + b + " + 1);",
            "else " + c + " = exp(" + b + " / 1000);",
            "do i = 1 to 3;", "acc = acc + " + c + " * i;", "end;",
            // 1e308 * 10 overflows: the VM takes over inside the nested call and finishes the run
            "big = " + a + " * 10;",
            "if x < -2 and " + std::to_string(k % 3) + " = 1 then return;",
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
        });
        if (k % 10 != 9 && k + 1 < methods) s.push_back("runmethod m" + std::to_string(k + 1) + ";");
        s.insert(s.end(), {"acc = acc - " + c + ";", "endmethod;"});
    }
    return s;
}

tiers::Program program_of(const std::vector<std::string>& statements) {
    tiers::Program p;
    p.statements = statements;
    p.runs = kRuns;
    p.bind = [](cmp_session* s, cmp_instance* in, int run) {
        *cmppdva(in, cmpsyms(s, "X", -1)) = kX[run % kRuns];
    };
    return p;
}

}  // namespace

TEST(MethodUnits, HundredMethodsRunAsMachineCodeWithTheVMsRecord) {
    tiers::Program p = program_of(methods_program(100, "0.25"));
    tiers::Outcome vm = tiers::run_under(CMP_TIER_VM, p);
    tiers::Outcome native = tiers::run_under(CMP_TIER_NATIVE, p);
    ASSERT_EQ(vm.generated, 0) << (vm.record.empty() ? "" : vm.record.front());
    EXPECT_EQ(native.tier, CMP_TIER_NATIVE) << "a hundred methods must not stay on the interpreter";
    EXPECT_EQ(tiers::first_difference(vm, native), "");
}

// A method too large for one function stays on the VM while the rest runs as machine code: called
// from machine code, the VM takes over at its start with the call open, and hands back nothing
// the caller's machine code must redo.
TEST(MethodUnits, MethodTooLargeForOneFunctionRunsOnTheVMBetweenMachineCode) {
    std::vector<std::string> s = methods_program(20, "1.5");
    s.insert(s.begin() + 1, "runmethod huge;");
    s.insert(s.begin() + 2, "after_huge = acc * 2;");
    s.push_back("method huge;");
    for (int k = 0; k < 2200; ++k) s.push_back("acc = acc + x * " + std::to_string(k % 13) + ";");
    s.push_back("endmethod;");
    tiers::Program p = program_of(s);
    tiers::Outcome vm = tiers::run_under(CMP_TIER_VM, p);
    tiers::Outcome native = tiers::run_under(CMP_TIER_NATIVE, p);
    ASSERT_EQ(vm.generated, 0) << (vm.record.empty() ? "" : vm.record.front());
    EXPECT_EQ(native.tier, CMP_TIER_NATIVE) << "the other methods still run as machine code";
    EXPECT_EQ(tiers::first_difference(vm, native), "");
}

namespace {

std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The entries of a cache directory: key -> inode (a rewritten entry is a new file).
std::map<std::string, ino_t> entries(const std::string& directory) {
    std::map<std::string, ino_t> found;
    if (DIR* d = ::opendir(directory.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string name = e->d_name;
            if (name.size() <= 4 || name.compare(name.size() - 4, 4, ".qmc") != 0) continue;
            struct stat st {};
            if (::stat((directory + "/" + name).c_str(), &st) == 0) found[name.substr(0, name.size() - 4)] = st.st_ino;
        }
        ::closedir(d);
    }
    return found;
}

}  // namespace

TEST(MethodUnits, CacheServesLaterCompilesAndRebuildsWhatIsUnsound) {
    char made[] = "/tmp/qor_units_cache_XXXXXX";
    ASSERT_NE(::mkdtemp(made), nullptr);
    const std::string dir = made;
    const char* before = std::getenv("QOR_METHODS_CACHE");
    const std::string suite_cache = before ? before : "";
    ASSERT_EQ(::setenv("QOR_METHODS_CACHE", dir.c_str(), 1), 0);   // this test's own cache

    tiers::Program p = program_of(methods_program(40, "0.5"));
    const tiers::Outcome vm = tiers::run_under(CMP_TIER_VM, p);
    ASSERT_EQ(vm.generated, 0);
    auto native_agrees = [&] {
        tiers::Outcome native = tiers::run_under(CMP_TIER_NATIVE, p);
        EXPECT_EQ(native.tier, CMP_TIER_NATIVE);
        EXPECT_EQ(tiers::first_difference(vm, native), "");
    };

    native_agrees();
    const std::map<std::string, ino_t> first = entries(dir);
    ASSERT_GE(first.size(), 4u) << "the methods are compiled, and kept, in several groups";

    native_agrees();
    EXPECT_EQ(entries(dir), first) << "a second compile takes every entry and writes none";

    // Damage some entries and swap two others (each then holds another key's code): the compile
    // must not run any of them, and writes each again.
    auto key = first.begin();
    const std::string flipped = (key++)->first, cut = (key++)->first, a = (key++)->first, b = (key++)->first;
    auto path = [&](const std::string& k) { return qor::cmp::cache_entry_path(dir, k); };
    std::string text = file_text(path(flipped));
    text[text.size() - 40] ^= 0x5a;
    std::ofstream(path(flipped), std::ios::binary | std::ios::trunc) << text;
    text = file_text(path(cut));
    std::ofstream(path(cut), std::ios::binary | std::ios::trunc) << text.substr(0, text.size() - 1);
    const std::string text_a = file_text(path(a)), text_b = file_text(path(b));
    std::ofstream(path(a), std::ios::binary | std::ios::trunc) << text_b;
    std::ofstream(path(b), std::ios::binary | std::ios::trunc) << text_a;
    const std::map<std::string, ino_t> damaged = entries(dir);

    native_agrees();
    const std::map<std::string, ino_t> after = entries(dir);
    EXPECT_EQ(after.size(), first.size());
    for (const auto& [k, inode] : after) {
        std::string payload;
        EXPECT_TRUE(qor::cmp::read_cache_entry(dir, k, &payload)) << k << " is sound again";
        const bool was_unsound = k == flipped || k == cut || k == a || k == b;
        EXPECT_EQ(inode != damaged.at(k), was_unsound) << k << (was_unsound ? " must be rebuilt" : " must be kept");
    }
    if (before) ::setenv("QOR_METHODS_CACHE", suite_cache.c_str(), 1);
    else ::unsetenv("QOR_METHODS_CACHE");
    std::filesystem::remove_all(dir);
}

// A method the program's own code never calls (only the host, as a scoring function) is left out
// of the first compile and compiled when first called: the cache gains its entry then, and its
// answer is the VM's.
TEST(MethodUnits, MethodOnlyTheHostCallsIsCompiledWhenFirstCalled) {
    char made[] = "/tmp/qor_units_cache_XXXXXX";
    ASSERT_NE(::mkdtemp(made), nullptr);
    const std::string dir = made;
    const char* before = std::getenv("QOR_METHODS_CACHE");
    const std::string suite_cache = before ? before : "";
    ASSERT_EQ(::setenv("QOR_METHODS_CACHE", dir.c_str(), 1), 0);

    std::vector<std::string> src = methods_program(20, "2.5");
    src.push_back("method scored;");
    for (int k = 0; k < 60; ++k)
        src.push_back("s" + std::to_string(k) + " = x * " + std::to_string(k + 1) + " + sqrt(abs(x)) / " +
                      std::to_string(k + 2) + ";");
    src.push_back("score = s0 + s59 * 0.5 - log(abs(s30) + 1);");
    src.push_back("endmethod;");
    struct Answer {
        std::string bits;
        size_t entries_after_run = 0, entries_after_call = 0;
        int tier = 0;
    };
    auto answer = [&](int tier) {
        Answer a;
        Compiled p;
        EXPECT_EQ(cmpopt2(p.session, CMP_OPTION_TIER, tier), 0);
        EXPECT_TRUE(p.build(src));
        *p.num("X") = 1.75;
        EXPECT_EQ(p.run(), 0);
        a.entries_after_run = entries(dir).size();
        const cmp_function* scored = cmpfnc(p.session, "scored", -1);
        EXPECT_NE(scored, nullptr);
        double x = -4.25, score = 0;
        const cmp_fnc_arg args[] = {{cmpsyms(p.session, "X", -1), &x, CMP_FNC_IN},
                                    {cmpsyms(p.session, "SCORE", -1), &score, CMP_FNC_OUT}};
        EXPECT_EQ(cmpfncn(p.instance(), scored, args, 2), 0);
        a.entries_after_call = entries(dir).size();
        a.bits = tiers::bits_text(score);
        a.tier = cmptier(p.instance());
        return a;
    };
    const Answer vm = answer(CMP_TIER_VM);
    const Answer native = answer(CMP_TIER_NATIVE);
    EXPECT_EQ(native.tier, CMP_TIER_NATIVE);
    EXPECT_EQ(native.bits, vm.bits);
    EXPECT_GT(native.entries_after_run, 0u);
    EXPECT_EQ(native.entries_after_call, native.entries_after_run + 1) << "the scoring method's group, on its first call";

    if (before) ::setenv("QOR_METHODS_CACHE", suite_cache.c_str(), 1);
    else ::unsetenv("QOR_METHODS_CACHE");
    std::filesystem::remove_all(dir);
}
