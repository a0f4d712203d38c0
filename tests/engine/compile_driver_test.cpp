// The compiler driver over real compiles: echo of pushes, action blocks entered and switched in
// the run list, missing labels, run-time errors through the error hook, memory exhaustion.
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/compiler/compiler_driver.h"
#include "engine/tables/variable_record.h"
#include "host/anchor.h"
#include "tests/engine/engine_fixture.h"

namespace {

// Each test opens its compile itself through rskicmp on con_. The handle and session are read back
// through con_ each time instead of being kept, because the driver both sets and clears
// con_.compile_handle.
class CompileDriverTest : public EngineTest {
protected:
    // The compile is ended before the base fixture tears down. For tests that already called
    // rskecmp themselves, this is a second call on the same control structure.
    void TearDown() override {
        rskecmp(&con_);
        EngineTest::TearDown();
    }
    RSKCMPCON* handle() { return con_.compile_handle; }
    cmp_session* program() { return handle()->compilation.program; }
    void push_all(const std::vector<std::string>& statements) {
        // Every statement goes in with last argument 2, the mode that reports a refused statement
        // itself, and must come back at or below zero. A failed ASSERT here only leaves push_all,
        // so the calling test goes on to its next step.
        for (const std::string& s : statements) ASSERT_LE(rskpush(handle(), s.c_str(), 0, 2), 0) << s << log();
    }
    // An engine cell the program counts in.
    void bind(const char* name, double* cell) {
        // Declares the name in the session and binds it to the caller's double, so what the
        // program computes for it can be read straight from that double after a run.
        cmp_symbol* symbol = cmpsymd(program(), name, -1, 'v', 'n');
        ASSERT_NE(symbol, nullptr);
        ASSERT_EQ(cmppdvb(program(), symbol, cell), 0);
    }
    static void name_action(RSKACTION* action, const char* name) {
        // memcpy writes no terminator: the name ends only because the callers pass a
        // zero-initialised RSKACTION, and the record carries the length explicitly.
        std::memcpy(action->name.buffer, name, std::strlen(name));
        action->name.name = RSKNAMEREC{kRskObjectNameCapacity, static_cast<uint16_t>(std::strlen(name)),
                                       action->name.buffer};
    }
};

// The first argument 1 of rskicmp turns echo on, the argument open_session in the compile fixture
// calls echo. The listing then carries one 598/3414 message for the whole compile and one 598/3411
// per statement, two here, and the end-marker push adds neither.
TEST_F(CompileDriverTest, EchoPrintsTheHeadingOnceAndEveryStatementButTheEndMarker) {
    ASSERT_EQ(rskicmp(1, 0, &con_, 1), 0) << log();
    push_all({"a = 1;", "b = a + 1;"});
    EXPECT_EQ(rskpush(handle(), CMP_END_MARKER, 0, 2), CMP_COMPLETE);
    std::string out = listing();
    EXPECT_EQ(count_of(out, "598/3414"), 1) << out;
    EXPECT_EQ(count_of(out, "598/3411"), 2) << out;
    // Each echoed statement is numbered from 1, right-aligned in five columns and followed by two
    // blanks.
    EXPECT_NE(out.find("    1  a = 1;"), std::string::npos) << out;
    EXPECT_NE(out.find("    2  b = a + 1;"), std::string::npos) << out;
    EXPECT_EQ(out.find("_q_U_i_T_"), std::string::npos) << out;
}

// The last argument of rskpush decides who reports a refusal. With 1 the push only returns a
// positive code and raises error_flag; with 2 it also logs 598/3433 once. The flag stays set until
// a push is accepted.
TEST_F(CompileDriverTest, RefusedStatementIsReportedAndKeepsTheErrorFlagUntilAGoodPush) {
    ASSERT_EQ(rskicmp(0, 0, &con_, 1), 0);
    EXPECT_GT(rskpush(handle(), "x = ;", 0, 1), 0);
    EXPECT_EQ(handle()->error_flag, 1);
    EXPECT_EQ(count_of(log(), "598/3433"), 0) << "mode 1 leaves the report to the caller";
    EXPECT_GT(rskpush(handle(), "y = ;", 0, 2), 0);
    EXPECT_EQ(count_of(log(), "598/3433"), 1) << log();
    EXPECT_LE(rskpush(handle(), "y = 2;", 0, 2), 0);
    EXPECT_EQ(handle()->error_flag, 0);
}

// Each action entered with rsksact takes the statements pushed after it, up to the next entry, so
// a counts into C1 and b into C2. The lower-case names in the statements reach the cells bound
// under upper-case names.
TEST_F(CompileDriverTest, RunListRunsExactlyTheActionsSwitchedOnEachOnce) {
    ASSERT_EQ(rskicmp(0, 0, &con_, 1), 0) << log();
    double first = 0, second = 0;
    bind("C1", &first);
    bind("C2", &second);
    RSKACTION a{}, b{}, never{};
    ASSERT_EQ(rsksact(&con_, &a, RSKBLK_MAIN), 0);
    push_all({"c1 = c1 + 1;", "return;"});
    ASSERT_EQ(rsksact(&con_, &b, RSKBLK_MAIN), 0);
    push_all({"c2 = c2 + 1;", "return;"});
    // Labels and sequence numbers follow entry order: the first action entered is labelled _ACT1,
    // and the second is number 2 in the main block.
    EXPECT_STREQ(a.label, "_ACT1");
    EXPECT_EQ(b.sequence[RSKBLK_MAIN], 2);
    ASSERT_EQ(rskgcmp(&con_), 0) << log();
    EXPECT_EQ(handle()->state, RSKCMP_GENERATED);

    struct Step {
        RSKACTION* action;
        int on;
        double first, second;   // counts after the switch and one run
    } steps[] = {
        {&never, 1, 0, 0},     // nothing on: nothing runs; an action never entered changes nothing
        {&a, 1, 1, 0},
        {&a, 1, 2, 0},         // on twice: still runs once per run
        {nullptr, 1, 3, 1},    // all on
        {&a, 0, 3, 2},
        {&a, 0, 3, 3},         // off twice changes nothing more
        {nullptr, 0, 3, 3},
    };
    // Each step switches one action (null: all of them) in execution block 0 and then runs once.
    // Step 4 turns both on, so C1 goes from 2 to 3 and C2 from 0 to 1. After that, b keeps
    // counting while a is off, until everything is switched off.
    for (const Step& s : steps) {
        rskmact(&con_, s.action, RSKBLK_MAIN, s.on, 0);
        EXPECT_EQ(rskrcmp(&con_, nullptr, 1), 0) << log();
        EXPECT_EQ(first, s.first);
        EXPECT_EQ(second, s.second);
        // However often a is switched on, the active count of block 0 stays within the two actions
        // actually entered.
        EXPECT_LE(handle()->active_counts[0], 2);
    }
}

// A refused push leaves the source incomplete, so a label can only be missing when the action's
// label changed after its entry: the program then lacks "_ACT9_MAIN".
TEST_F(CompileDriverTest, AnActionBlockWhoseLabelIsNotInTheProgramFailsGeneration) {
    ASSERT_EQ(rskicmp(0, 0, &con_, 1), 0);
    RSKACTION action{};
    ASSERT_EQ(rsksact(&con_, &action, RSKBLK_MAIN), 0);
    push_all({"return;"});
    // Overwritten after entry, so generation looks for "_ACT9_MAIN", while the program holds the
    // block under the label the action had when it was entered.
    std::strcpy(action.label, "_ACT9");
    EXPECT_EQ(rskgcmp(&con_), 1);
    std::string text = log();
    EXPECT_NE(text.find("598/3409"), std::string::npos) << text;
    EXPECT_NE(text.find("_ACT9_MAIN"), std::string::npos) << text;
    EXPECT_NE(text.find("598/3436"), std::string::npos) << text;
    // The failure stays on the handle as RSKCMP_FAILED.
    EXPECT_EQ(handle()->state, RSKCMP_FAILED);
}

TEST_F(CompileDriverTest, ARefusedStatementFailsGenerationWithoutRunning) {
    ASSERT_EQ(rskicmp(0, 0, &con_, 1), 0);
    RSKACTION action{};
    action.label_number = 7;
    std::strcpy(action.label, "1BAD");   // not a label: its entry push is refused
    EXPECT_EQ(rsksact(&con_, &action, RSKBLK_MAIN), 1);
    // Generation after the refused entry returns 1 and logs 598/3431 but not 598/3438. A run of
    // the failed compile then returns 2.
    EXPECT_EQ(rskgcmp(&con_), 1);
    EXPECT_NE(log().find("598/3431"), std::string::npos) << log();
    EXPECT_EQ(log().find("598/3438"), std::string::npos) << log();
    EXPECT_EQ(handle()->state, RSKCMP_FAILED);
    EXPECT_EQ(rskrcmp(&con_, nullptr, 1), 2);
}

TEST_F(CompileDriverTest, RunErrorNamesTheMethodTheLineWithinItAndThePhase) {
    ASSERT_EQ(rskicmp(0, 0, &con_, 1), 0);
    RSKACTION action{};
    name_action(&action, "PRICEIT");
    push_all({"METHOD PRICEIT;", "array a[2] a1 a2;", "i = 5;", "x = a[i];", "ENDMETHOD;"});
    action.first_line = 1;
    action.last_line = 5;
    ASSERT_EQ(rsksact(&con_, &action, RSKBLK_MAIN), 0);
    push_all({"runmethod PRICEIT;", "return;"});
    ASSERT_EQ(rskgcmp(&con_), 0) << log();
    // The phase set here as 'P' is what the message below expects to read as "pricing".
    rskrcmp_state(&con_, 'P');
    rskmact(&con_, &action, RSKBLK_MAIN, 1, 0);
    // The failed run returns 2, and its message reaches the log.
    EXPECT_EQ(rskrcmp(&con_, nullptr, 1), 2);
    std::string text = log();
    EXPECT_NE(text.find("ERROR: Line 3 of pricing method PRICEIT: "), std::string::npos) << text;
}

TEST_F(CompileDriverTest, MissingCompilerFailsEveryCompile) {
    // rskxcmp gives a bare handle without opening a compile, so compiler_missing can be set before
    // rskicmp looks at it.
    con_.compile_handle = rskxcmp();
    ASSERT_NE(handle(), nullptr);
    handle()->compiler_missing = 1;
    // Both values of the last argument fail with 1, and each attempt logs 598/3401 once, hence the
    // count of two.
    EXPECT_EQ(rskicmp(0, 0, &con_, 1), 1);
    EXPECT_EQ(rskicmp(0, 0, &con_, 0), 1);
    EXPECT_EQ(count_of(log(), "598/3401"), 2) << log();
}

TEST_F(CompileDriverTest, ExtensionAnswersWhetherAMethodIsDefined) {
    ASSERT_EQ(rskicmp(0, 0, &con_, 1), 0);
    push_all({"METHOD DONE;", "x = 1;", "ENDMETHOD;", "METHOD OPEN;"});
    // The lookup ignores case ("done" finds DONE) and takes an explicit length. OPEN, whose METHOD
    // has no ENDMETHOD yet, counts as not defined, just like a name never pushed.
    EXPECT_EQ(rskcompm(program(), "done", 4), 1);
    EXPECT_EQ(rskcompm(program(), "OPEN", 4), 0);
    EXPECT_EQ(rskcompm(program(), "ABSENT", 6), 0);
}

// Method arguments declared for engine storage: what the program writes lands in the storage.
TEST_F(CompileDriverTest, SymbolEntriesAreDeclaredOnTheirStorageAndFoundAfterGeneration) {
    ASSERT_EQ(rskicmp(0, 0, &con_, 1), 0);
    double cell = 1.5, vector[3] = {1, 2, 3}, first = 10, second = 20;
    RSKVARIABLE e1{}, e2{};
    std::strcpy(e1.name.buffer, "E1");
    e1.name.name = RSKNAMEREC{kRskObjectNameCapacity, 2, e1.name.buffer};
    e1.value = &first;
    e1.value_class = 1;
    // The copy also takes name.name.text, which still points into e1's buffer. The next lines
    // therefore rename e2 and point its text at its own buffer, keeping the length 2.
    e2 = e1;
    std::strcpy(e2.name.buffer, "E2");
    e2.name.name.text = e2.name.buffer;
    e2.value = &second;
    RSKVARIABLE* elements[] = {&e1, &e2};
    struct Case {
        const char* name;
        int kind, first;
        void* data;
    } cases[] = {
        {"CELL", RSKSK_NUMBER, 0, &cell},
        {"VEC", RSKSK_VECTOR, 3, vector},
        {"TXT", RSKSK_CHAR, 0, nullptr},
        {"PAIR", RSKSK_VARIABLES, 2, elements},
    };
    // Each kind is declared on its own storage: a number on cell, a three-element vector, a
    // character symbol with no storage, and a variables symbol over E1 and E2. rsklsym must leave
    // in entry.symbol the same symbol that cmpsyms finds by name.
    for (const Case& c : cases) {
        RSKSYMENTRY entry{};
        entry.name = const_cast<char*>(c.name);
        entry.name_length = static_cast<int16_t>(std::strlen(c.name));
        EXPECT_NE(rsklsym(&entry, c.kind, c.first, 0, c.data, &con_, 0), nullptr) << c.name;
        EXPECT_EQ(entry.symbol, cmpsyms(program(), c.name, -1)) << c.name;
    }
    RSKACTION action{};
    ASSERT_EQ(rsksact(&con_, &action, RSKBLK_MAIN), 0);
    // Traced: cell becomes 1.5 * 2 = 3. vec is indexed from 1, so vec[3] = 1 + 2 lands in
    // vector[2]. pair[2] = pair[1] + 1 writes 10 + 1 into E2's cell, second. loc is an array of
    // the program alone, with l2 as its second element.
    push_all({"cell = cell * 2;", "vec[3] = vec[1] + vec[2];", "pair[2] = pair[1] + 1;", "txt = 'abc';",
              "array loc[2] l1 l2;", "l2 = 7;", "return;"});
    ASSERT_EQ(rskgcmp(&con_), 0) << log();
    // Switching a null action on turns on every action in block 0.
    rskmact(&con_, nullptr, RSKBLK_MAIN, 1, 0);
    ASSERT_EQ(rskrcmp(&con_, nullptr, 1), 0) << log();
    EXPECT_EQ(cell, 3.0);
    EXPECT_EQ(vector[2], 3.0);
    EXPECT_EQ(second, 11.0);

    double* out = nullptr;
    // lookup_sym hands back the address of the storage a symbol was declared on; a character
    // symbol makes it return 1.
    EXPECT_EQ(lookup_sym(&con_, "CELL", 4, nullptr, &out), 0);
    EXPECT_EQ(out, &cell);
    EXPECT_EQ(lookup_sym(&con_, "TXT", 3, nullptr, &out), 1) << "only numeric symbols count";
    // lookup_array reads an element of a program-local array by subscripted name: LOC[2] is l2,
    // set to 7. LOC[3] lies past the two elements and LOC[x] has no numeric index; both return 1,
    // and the latter logs the message checked below.
    EXPECT_EQ(lookup_array(&con_, "LOC[2]", 6, &out), 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(*out, 7.0);
    EXPECT_EQ(lookup_array(&con_, "LOC[3]", 6, &out), 1);
    EXPECT_EQ(lookup_array(&con_, "LOC[x]", 6, &out), 1);
    EXPECT_NE(log().find("Cannot find LOC[x] in postvar or postprice computation."), std::string::npos) << log();
}

// Each execution block runs its own instance on its own record, also on threads at once: the
// value structure of block e reads and writes block e's record only.
TEST_F(CompileDriverTest, EachExecutionBlockRunsItsOwnInstanceOnItsOwnRecord) {
    // Two execution blocks, each with one program record, put on con_ before rskicmp opens the
    // compile.
    RSKRUNCOMPILE run{};
    RSKPROGRECORD records[2] = {};
    run.execution_blocks = 2;
    run.per_block_programs = 1;
    run.programs = records;
    con_.run_compile = &run;
    ASSERT_EQ(rskicmp(0, 0, &con_, 1), 0);
    cmp_member member{"P", CMP_MEMBER_NUMBER, 0};
    // A structure VALS with one numeric member P gets an instance VAL, whose base slot is kept on
    // the handle.
    ASSERT_EQ(cmpinss(program(), "VALS", 4, &member, 1, 8), 0);
    ASSERT_EQ(cmpstri(program(), "VALS", 4, "VAL", 3, 1), 0);
    handle()->value_base_slot = cmpbasei(program(), "VAL", 3);
    ASSERT_GE(handle()->value_base_slot, 0);
    // The first call returns 0 and a second returns 2, the number of execution blocks.
    EXPECT_EQ(rskaref(handle()), 0);
    EXPECT_EQ(rskaref(handle()), 2) << "one reference entry per execution block";
    RSKACTION action{};
    ASSERT_EQ(rsksact(&con_, &action, RSKBLK_MAIN), 0);
    push_all({"p = p + 1;", "return;"});
    ASSERT_EQ(rskgcmp(&con_), 0) << log();
    double values[2] = {0, 1000};
    // Each record gets its block number, its own instance from rskcmpi and its own value cell: 0
    // for block 0 and 1000 for block 1. The action is then switched on in that block.
    for (int e = 0; e < 2; ++e) {
        records[e].block = e;
        records[e].instance = rskcmpi(&con_, e);
        records[e].value_vector = &values[e];
        ASSERT_NE(records[e].instance, nullptr);
        rskmact(&con_, &action, RSKBLK_MAIN, 1, e);
    }
    // rskcmpg hands every block the one session, while rskcmpi has no instance beyond the two
    // blocks.
    EXPECT_EQ(rskcmpg(&con_, 1), program()) << "every block shares the one session";
    EXPECT_EQ(rskcmpi(&con_, 2), nullptr);
    std::thread threads[2];
    int failures[2] = {0, 0};
    for (int e = 0; e < 2; ++e)
        threads[e] = std::thread([&, e] {
            for (int s = 1; s <= 500; ++s) failures[e] += rskrcmp(&con_, &records[e], s);
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(failures[0] + failures[1], 0) << log();
    EXPECT_EQ(values[0], 500.0);
    EXPECT_EQ(values[1], 1500.0);
    EXPECT_GT(rskmcmp(&con_), 0u);
    // The compile is ended and run_compile cleared while run still exists, so TearDown's second
    // rskecmp never sees a pointer to this destroyed local.
    rskecmp(&con_);
    con_.run_compile = nullptr;
}

// A wrapped program gets the special functions and stays its owner's when the compile ends.
TEST_F(CompileDriverTest, WrappedProgramStaysWithItsOwner) {
    cmp_session* own = nullptr;
    // The test creates this session, so the test, not the driver, ends it with cmpends after
    // rskecmp.
    ASSERT_EQ(cmpints(&own, nullptr), 0);
    // Wrapping an existing session puts the handle in mode 1, with that very session as its
    // program.
    ASSERT_EQ(rskcmp0(&con_, own, 1, 0, nullptr), 0) << log();
    EXPECT_EQ(handle()->mode, 1);
    EXPECT_EQ(program(), own);
    EXPECT_EQ(rskocmp(handle(), CMP_OPTION_BUDGET, 1000), 0);
    rskecmp(&con_);
    // After rskecmp the session still accepts statements and refuses a bad one with CMP_ERROR.
    EXPECT_EQ(cmpprss(own, "x = 1;", -1, nullptr, 0, nullptr, 0), CMP_ACCEPTED);
    EXPECT_EQ(cmpprss(own, "y = ;", -1, nullptr, 0, nullptr, 0), CMP_ERROR) << "reported by its own hooks";
    cmpends(own);
}

// Every allocation of opening a compile, entering an action and making an extension fails in
// turn: each path reports, nothing crashes, and ending the compile gives every block back.
TEST_F(CompileDriverTest, ExhaustedMemoryIsReportedOnEveryPathAndEverythingIsFreed) {
    qor_pool* global = qor_global_gcb()->global_pool;
    // Live blocks of the global pool before any compile; the count must be the same once the
    // compile is ended at the close.
    size_t baseline = qor_pool_live_blocks(global);
    int failures = 0;
    for (long n = 1; n < 200; ++n) {
        // Cleared before each armed failure, here and below.
        con_.no_memory_reported = 0;
        // qor_pool_fail_nth(n) arms the nth allocation to fail, and disarming with 0 returns 0
        // when that allocation was reached. Once n passes the allocations that opening needs, the
        // open succeeds and the loop stops.
        qor_pool_fail_nth(n);
        int rc = rskicmp(0, 0, &con_, 1);
        bool fired = qor_pool_fail_nth(0) == 0;
        if (!fired) {
            EXPECT_EQ(rc, 0);
            break;
        }
        // Every failed allocation while opening makes rskicmp return 1.
        EXPECT_EQ(rc, 1) << n;
        ++failures;
    }
    EXPECT_GT(failures, 0);
    std::string text = log();
    EXPECT_NE(text.find("598/3401"), std::string::npos) << text;

    ASSERT_EQ(rskicmp(0, 0, &con_, 1), 0);
    RSKACTION action{};
    con_.no_memory_reported = 0;
    // The first allocation of entering an action fails: rsksact returns 1, and the log names the
    // transformation list.
    qor_pool_fail_nth(1);
    EXPECT_EQ(rsksact(&con_, &action, RSKBLK_MAIN), 1) << "an action that cannot be entered fails the compile";
    qor_pool_fail_nth(0);
    EXPECT_NE(log().find("transformation list"), std::string::npos) << log();

    for (long n = 1; n < 10; ++n) {
        cmp_session* session = nullptr;
        RSKCMPEXT* extension = nullptr;
        qor_pool_fail_nth(n);
        int rc = rskcompi(&session, &con_, nullptr, &extension);
        bool fired = qor_pool_fail_nth(0) == 0;
        // A successful rskcompi hands over a session and an extension, which are given back here
        // before the next round; a failed one returns 1 and leaves session null.
        if (rc == 0) {
            rskcompe(extension);
            cmpends(session);
        }
        if (!fired) break;
        EXPECT_EQ(rc, 1);
        EXPECT_EQ(session, nullptr);
    }
    text = log();
    // At least one of the two messages must have been logged across the rounds.
    EXPECT_TRUE(text.find("672/3000") != std::string::npos || text.find("672/3001") != std::string::npos) << text;

    // Ending the compile clears compile_handle, and the global pool's live blocks are back at the
    // count taken before the first attempt.
    rskecmp(&con_);
    EXPECT_EQ(con_.compile_handle, nullptr);
    EXPECT_EQ(qor_pool_live_blocks(global), baseline);
}

}  // namespace
