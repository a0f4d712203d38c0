// Result sets of an output directory: what a switch puts in place, removes and leaves (members new,
// replaced and removed; a catalog changed or not, its file left byte for byte when only read), a
// switch stopped part way and finished by the next stage, a stale lock and staging directory, a
// run being ended that switches nothing, and a member's place that is not a regular file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/catalog.h"
#include "host/files.h"
#include "host/save_support.h"
#include "runtime/storage/libraries.h"
#include "runtime/storage/switch_hold.h"

namespace fs = std::filesystem;

namespace {

// Reads the file as raw bytes. A file that cannot be opened gives an empty string rather than an
// exception, so a wrong path shows up as a failed comparison.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A member written as every writer writes one: a new file renamed over its place.
void write_member(const std::string& place, const std::string& text) {
    {
        // The ".new" file sits beside the place in the same directory, and the inner scope closes
        // the stream so its bytes are flushed before the rename.
        std::ofstream out(place + ".new", std::ios::binary);
        out << text;
    }
    // fs::rename replaces whatever stood at the place, so a reader sees either the old content or
    // the new one, never a half-written file.
    fs::rename(place + ".new", place);
}

// The set members of a directory (no hidden names, no catalog side files) and their contents.
std::map<std::string, std::string> members(const std::string& directory) {
    std::map<std::string, std::string> out;
    for (const auto& entry : fs::directory_iterator(directory)) {
        const std::string name = entry.path().filename();
        // Skips dot names, which covers the ".qor7olock" lock and the ".qor7ostage" staging. Also
        // skips anything not a regular file and the catalog's "-wal"/"-shm" side files, so
        // comparisons see only the members and the catalog file itself.
        if (name[0] == '.' || !entry.is_regular_file() || name.find("-wal") != std::string::npos ||
            name.find("-shm") != std::string::npos)
            continue;
        // Keyed by name in a std::map, so comparing against an expected map does not depend on the
        // order the directory lists its entries.
        out[name] = read_file(entry.path());
    }
    return out;
}

// Each test gets a fresh directory assigned as library "res", so catalog entries written through
// that library land in it. TearDown clears the library before removing the directory.
class ResultSets : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        // The process id and the test name keep separate runs of the binary, and separate tests,
        // out of each other's directories.
        dir = fs::temp_directory_path() / ("qor_sets_" + std::to_string(getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Drops whatever an earlier crashed run with the same process id and test name left
        // behind.
        fs::remove_all(dir);
        fs::create_directories(dir);
        ASSERT_EQ(qor::runtime::assign_library("res", dir, ""), 0);
    }
    void TearDown() override {
        qor::runtime::clear_library("res");
        fs::remove_all(dir);
    }
    // Stages a set for the fixture directory, owned by "project p1, run r1". A nonzero answer
    // records a non-fatal failure carrying the reason. The optional outputs receive the settle
    // code (still -1 if the call set none) and the reason text.
    qor_result_set* stage(int* settled = nullptr, std::string* reason = nullptr) {
        qor_result_set* set = nullptr;
        int found = -1;
        // Starts empty so that a call which writes no reason still streams and copies an empty
        // string.
        char why[512] = "";
        EXPECT_EQ(qor_results_stage(dir.data(), static_cast<int>(dir.size()), "project p1, run r1", 1000, &set, &found,
                                    why, sizeof why),
                  0)
            << why;
        if (settled != nullptr) *settled = found;
        if (reason != nullptr) *reason = why;
        return set;
    }
    // A dot name under the directory, so members() and readers of the directory never see work
    // that is only staged.
    std::string staging() const { return dir + "/.qor7ostage"; }
};

// A catalog entry of the directory's catalog PROPERS, written or read through its library.
void write_entry(const char* text) {
    // ASSERT_* in a void helper returns only from the helper, and the calling test goes on. The
    // entry is RUN of type RISK13 in catalog propers of library res.
    qor_entry_request r;
    r.libref = "res";
    r.catalog = "propers";
    r.name = "RUN";
    r.type = "RISK13";
    r.mode = QOR_CO_OUTPUT;
    qor_entry* e = nullptr;
    ASSERT_EQ(xcopen(r, &e), 0);
    // The length stops before the terminator, so exactly the visible text is stored, and
    // read_entry gives it back without a trailing zero.
    ASSERT_EQ(xcwrite(e, text, std::char_traits<char>::length(text)), 0);
    ASSERT_EQ(xcclose(e, 0), 0);
}
std::string read_entry() {
    qor_entry_request r;
    r.libref = "res";
    r.catalog = "propers";
    r.name = "RUN";
    r.type = "RISK13";
    r.mode = QOR_CO_INPUT;
    qor_entry* e = nullptr;
    if (xcopen(r, &e) != 0) return "<none>";
    std::string out(4096, '\0');
    size_t got = 0;
    // At most 4096 bytes are read. The answer is not checked: got stays 0 on failure, which gives
    // an empty string.
    xcread(e, out.data(), out.size(), &got);
    xcclose(e, 0);
    return out.substr(0, got);
}

TEST_F(ResultSets, TheSwitchPutsTheRunsSetInPlace) {
    // "changed" is the count the switch reports: 1 for one member new, replaced or removed, 3 for
    // all three, 0 when nothing was written.
    struct Case {
        const char* what;
        void (*run)(const std::string& staging);
        std::map<std::string, std::string> after;
        int changed;
        std::vector<std::string> untouched;   // members of the earlier set the run left as they were
    };
    const std::map<std::string, std::string> earlier{{"a.qor7bdat", "A1"}, {"b.qor7bdat", "B1"}};
    const Case cases[] = {
        {"nothing written", [](const std::string&) {}, earlier, 0, {"a.qor7bdat", "b.qor7bdat"}},
        {"a new member", [](const std::string& s) { write_member(s + "/c.qor7bdat", "C2"); },
         {{"a.qor7bdat", "A1"}, {"b.qor7bdat", "B1"}, {"c.qor7bdat", "C2"}}, 1, {"a.qor7bdat", "b.qor7bdat"}},
        {"a member replaced", [](const std::string& s) { write_member(s + "/a.qor7bdat", "A2"); },
         {{"a.qor7bdat", "A2"}, {"b.qor7bdat", "B1"}}, 1, {"b.qor7bdat"}},
        {"a member removed", [](const std::string& s) { fs::remove(s + "/b.qor7bdat"); }, {{"a.qor7bdat", "A1"}}, 1,
         {"a.qor7bdat"}},
        {"all three",
         [](const std::string& s) {
             write_member(s + "/a.qor7bdat", "A2");
             fs::remove(s + "/b.qor7bdat");
             write_member(s + "/c.qor7bdat", "C2");
         },
         {{"a.qor7bdat", "A2"}, {"c.qor7bdat", "C2"}}, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts again from only the two earlier members, so no case sees another case's
        // result.
        fs::remove_all(dir);
        fs::create_directories(dir);
        for (const auto& [name, text] : earlier) write_member(dir + "/" + name, text);
        qor_result_set* set = stage();
        ASSERT_NE(set, nullptr);
        c.run(staging());
        // Everything the run did went into staging, so the directory must still show exactly a=A1
        // and b=B1.
        EXPECT_EQ(members(dir), earlier) << "readers of the directory see the earlier set until the switch";
        std::vector<std::string> untouched;
        // Asked with 0 and no callback, the call answers with the count of earlier members, which
        // is 2. Asked with 1, it calls back once for each earlier member that the run left alone.
        // The captureless lambda turns into a function pointer and reaches the vector through
        // context.
        EXPECT_EQ(qor_results_earlier(set, 0, nullptr, nullptr), 2);
        qor_results_earlier(
            set, 1, [](void* context, const char* name, long long) { static_cast<std::vector<std::string>*>(context)->push_back(name); },
            &untouched);
        // Compared as a vector, so the names must also come in order, a before b.
        EXPECT_EQ(untouched, c.untouched);
        int changed = -1;
        char reason[256] = "";
        // Keeping puts the staged set in place. Afterwards the directory must hold exactly
        // c.after, and the staging and the lock must be gone.
        EXPECT_EQ(qor_results_keep(set, &changed, reason, sizeof reason), 0) << reason;
        EXPECT_EQ(changed, c.changed);
        EXPECT_EQ(members(dir), c.after);
        EXPECT_FALSE(fs::exists(staging()));
        EXPECT_FALSE(fs::exists(dir + "/.qor7olock")) << "the lock goes with the set";
    }
}

TEST_F(ResultSets, ACatalogChangedIsReplacedAndOneOnlyReadStaysByteForByte) {
    write_entry("first run");
    const std::string catalog = dir + "/propers.qor7bcat";
    ASSERT_TRUE(fs::exists(catalog));
    // A snapshot of the catalog as the first run stored it, used to prove later that staging and
    // keeping only read it.
    const std::string bytes = read_file(catalog);

    // Unchanged: staging and keeping only read the directory's catalog.
    qor_result_set* set = stage();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(read_entry(), "first run");
    int changed = -1;
    char reason[256] = "";
    EXPECT_EQ(qor_results_keep(set, &changed, reason, sizeof reason), 0) << reason;
    EXPECT_EQ(changed, 0);
    // Equal bytes plus no "-wal" or "-shm" beside the catalog show that an unchanged catalog was
    // neither rewritten nor left with side files.
    EXPECT_EQ(read_file(catalog), bytes);
    EXPECT_FALSE(fs::exists(catalog + "-wal"));
    EXPECT_FALSE(fs::exists(catalog + "-shm"));

    // Changed: the entry is in the directory's catalog after the switch, not before.
    set = stage();
    ASSERT_NE(set, nullptr);
    // A write made while the set is staged goes to the staged catalog; the directory's file still
    // holds the first run's bytes until the switch.
    write_entry("second run");
    EXPECT_EQ(read_file(catalog), bytes);
    EXPECT_EQ(qor_results_keep(set, &changed, reason, sizeof reason), 0) << reason;
    // The catalog counts as one changed member, so changed is 1 and the second run's text is
    // readable afterwards.
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(read_entry(), "second run");

    // Taken back: the directory's catalog stays as it was.
    const std::string kept = read_file(catalog);
    set = stage();
    ASSERT_NE(set, nullptr);
    write_entry("third run");
    // Dropping discards the staged catalog. The third run's write never reaches the directory, so
    // its bytes stay as the second switch left them.
    EXPECT_EQ(qor_results_drop(set), 0);
    EXPECT_EQ(read_entry(), "second run");
    EXPECT_EQ(read_file(catalog), kept);
}

// Runs `work` in a child process; its exit status.
template <typename Work>
int in_child(Work work) {
    // The child runs work and then leaves with _exit(0), which skips atexit handlers and gtest's
    // own teardown in the copied process; work may call _exit itself to choose another status. The
    // parent returns the raw wait status for WIFEXITED and WIFSIGNALED.
    const pid_t pid = fork();
    if (pid == 0) {
        work();
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

TEST_F(ResultSets, ASwitchStoppedPartWayIsFinishedByTheNextStageAndNamesWhose) {
    write_member(dir + "/a.qor7bdat", "A1");
    write_member(dir + "/b.qor7bdat", "B1");
    const int status = in_child([this] {
        qor_result_set* set = stage();
        // Exit codes tell the parent what went wrong: 2 means staging failed, and 3 means keep
        // returned instead of the process being killed at the crash point.
        if (set == nullptr) _exit(2);
        write_member(staging() + "/a.qor7bdat", "A2");
        fs::remove(staging() + "/b.qor7bdat");
        write_member(staging() + "/c.qor7bdat", "C2");
        // Arms the crash point so that the keep below kills the child after the first step of the
        // switch. The directory is then left between the earlier set and the new one.
        qor_set_crash_point(QOR_CRASH_RESULTS_SWITCH, 1);   // killed after the first step
        int changed = 0;
        qor_results_keep(set, &changed, nullptr, 0);
        _exit(3);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    // The marker inside staging records that a switch was under way. The directory is not yet the
    // new set, so the next stage has something to finish.
    ASSERT_TRUE(fs::exists(staging() + "/.qor7oswitch"));
    EXPECT_NE(members(dir), (std::map<std::string, std::string>{{"a.qor7bdat", "A2"}, {"c.qor7bdat", "C2"}}));
    int settled = -1;
    std::string whose;
    // The parent stages with the same owner text, but settled and whose must report the child's
    // unfinished switch. FINISHED means it was completed forward, and the final map shows it.
    qor_result_set* set = stage(&settled, &whose);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(settled, QOR_RESULTS_FINISHED);
    EXPECT_EQ(whose, "project p1, run r1");
    // Dropping the parent's own empty set leaves the finished switch's result: a=A2 and c=C2, with
    // b removed.
    EXPECT_EQ(qor_results_drop(set), 0);
    EXPECT_EQ(members(dir), (std::map<std::string, std::string>{{"a.qor7bdat", "A2"}, {"c.qor7bdat", "C2"}}));
}

TEST_F(ResultSets, AMembersPlaceThatIsNotARegularFileStopsTheSwitchBeforeAnythingMoves) {
    struct Case {
        const char* kind;
        void (*make)(const std::string& place);
    };
    const Case cases[] = {
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"a directory", [](const std::string& p) { fs::create_directory(p); }},
        {"a symbolic link", [](const std::string& p) { fs::create_symlink("elsewhere", p); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        fs::remove_all(dir);
        fs::create_directories(dir);
        // A catalog entry and a member exist before staging, so the check can show that neither
        // the catalog change nor the member change moves when keep fails.
        write_entry("first run");
        write_member(dir + "/a.qor7bdat", "A1");
        c.make(dir + "/ccvars.txt");
        qor_result_set* set = stage();
        ASSERT_NE(set, nullptr);
        write_entry("second run");
        write_member(staging() + "/a.qor7bdat", "A2");
        // The staged set wants to replace ccvars.txt with a regular file. Keep must refuse before
        // any member or the catalog moves, and name the place and what stands there.
        write_member(staging() + "/ccvars.txt", "REGION");
        int changed = -1;
        char reason[512] = "";
        EXPECT_EQ(qor_results_keep(set, &changed, reason, sizeof reason), QOR_FILE_FAILED);
        EXPECT_EQ(std::string(reason), dir + "/ccvars.txt is " + c.kind +
                                           ", not a regular file: only a regular file is written or replaced");
        // The earlier set stands whole, catalog included, and what stood in the place is kept.
        EXPECT_EQ(read_file(dir + "/a.qor7bdat"), "A1");
        EXPECT_EQ(read_entry(), "first run");
        struct stat info;
        // lstat rather than stat, so the FIFO, the directory or the link itself is what must still
        // stand at the place.
        ASSERT_EQ(::lstat((dir + "/ccvars.txt").c_str(), &info), 0);
        EXPECT_FALSE(S_ISREG(info.st_mode));
        EXPECT_FALSE(fs::exists(staging()));
    }
}

TEST_F(ResultSets, AStaleLockAndStagingOfAGoneRunLeaveTheEarlierSet) {
    write_member(dir + "/a.qor7bdat", "A1");
    const int status = in_child([this] {
        qor_result_set* set = stage();
        if (set == nullptr) _exit(2);
        write_member(staging() + "/a.qor7bdat", "A2");
        // The process ends without keep or drop, so its lock file and staging are left in the
        // directory.
        _exit(0);   // gone without keeping or dropping: its lock file and staging stay
    });
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(fs::exists(dir + "/.qor7olock"));
    ASSERT_TRUE(fs::exists(staging()));
    int settled = -1;
    // The child has been reaped, so the process named in the lock no longer exists. Staging
    // succeeds and reports SWEPT: the stale staging was cleared rather than switched in.
    qor_result_set* set = stage(&settled);
    ASSERT_NE(set, nullptr) << "a lock whose process is gone does not hold the directory";
    EXPECT_EQ(settled, QOR_RESULTS_SWEPT);
    int changed = -1;
    EXPECT_EQ(qor_results_keep(set, &changed, nullptr, 0), 0);
    // The swept staging's A2 was not carried over, so keeping the new empty set changes nothing
    // and a stays A1.
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(members(dir), (std::map<std::string, std::string>{{"a.qor7bdat", "A1"}}));
}

TEST_F(ResultSets, ARunBeingEndedSwitchesNothing) {
    write_member(dir + "/a.qor7bdat", "A1");
    const int status = in_child([this] {
        qor_result_set* set = stage();
        if (set == nullptr) _exit(2);
        write_member(staging() + "/a.qor7bdat", "A2");
        // Run in a child, so ending switches process-wide does not affect later tests in this
        // binary. Keep must then fail with QOR_FILE_FAILED and changed 0; exit code 5 reports
        // otherwise.
        qor::runtime::stop_switches();
        int changed = -1;
        char reason[256] = "";
        if (qor_results_keep(set, &changed, reason, sizeof reason) != QOR_FILE_FAILED || changed != 0) _exit(5);
        _exit(0);
    });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(members(dir), (std::map<std::string, std::string>{{"a.qor7bdat", "A1"}}));
    // The failed keep still removes the staging, and the directory keeps A1.
    EXPECT_FALSE(fs::exists(staging()));
}

TEST_F(ResultSets, TheSignalsLinesNameTheLatestRunsKeptSets) {
    const int status = in_child([] {
        qor::runtime::begin_switch();
        // Three switches are begun and ended: p0 kept, p1 kept, then p1 again not switched.
        // stop_switches is expected to name only p1's kept set (exit 4 otherwise). Once switches
        // are stopped, begin_switch must refuse (exit 5).
        qor::runtime::end_switch("project p0, run r0", qor::runtime::switch_outcome::kept);
        qor::runtime::begin_switch();
        qor::runtime::end_switch("project p1, run r1", qor::runtime::switch_outcome::kept);
        qor::runtime::begin_switch();
        qor::runtime::end_switch("project p1, run r1", qor::runtime::switch_outcome::not_switched);
        const auto kept = qor::runtime::stop_switches();
        if (kept.size() != 1 || kept[0].who != "project p1, run r1") _exit(4);
        if (qor::runtime::begin_switch()) _exit(5);
        _exit(0);
    });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A switch left by an exception is ended all the same: an ending signal does not wait for it,
// and its set is named as put in place in part (some files may have moved).
TEST_F(ResultSets, ASwitchLeftByAnExceptionIsEnded) {
    const int status = in_child([] {
        // If stop_switches waited for ever, SIGALRM would kill the child after 5 seconds, and
        // WIFEXITED would then fail in the parent instead of the test hanging.
        alarm(5);   // a switch nobody ends would make stop_switches wait for ever
        try {
            // The guard begins a switch when constructed. The throw leaves its scope with no
            // explicit end, and the outcome must then be in_part.
            qor::runtime::switch_guard guard("project p2, run r2");
            if (!guard.begun()) _exit(3);
            throw std::runtime_error("while switching");
        } catch (const std::runtime_error&) {
        }
        const auto kept = qor::runtime::stop_switches();
        if (kept.size() != 1 || kept[0].who != "project p2, run r2" ||
            kept[0].outcome != qor::runtime::switch_outcome::in_part)
            _exit(4);
        _exit(0);
    });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(ResultSets, AnEndingSignalWaitsForTheSwitchUnderWay) {
    const int status = in_child([] {
        std::atomic<bool> began{false}, switched{false};
        std::thread run([&] {
            if (!qor::runtime::begin_switch()) _exit(4);
            began = true;
            // The sleep keeps the switch open for 100 ms after began is set. A stop_switches that
            // did not wait for end_switch would return while switched was still false (exit 5).
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            switched = true;
            qor::runtime::end_switch("project p2, run r2", qor::runtime::switch_outcome::kept);
        });
        while (!began) std::this_thread::yield();
        const auto kept = qor::runtime::stop_switches();
        const bool waited = switched;
        run.join();
        if (!waited) _exit(5);
        // The waited-for switch must be the last kept set listed; exit 6 reports otherwise.
        if (kept.empty() || kept.back().who != "project p2, run r2") _exit(6);
        _exit(0);
    });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
