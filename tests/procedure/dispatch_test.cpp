// The statement dispatcher against an engine table of recording stand-ins: which deferred
// rebuilds run before which statements, failures, unknown names, the dispatch table, rights codes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/tables/control_structure.h"
#include "host/kernel.h"
#include "host/print.h"
#include "procedure/zozu_dispatch.h"
#include "procedure/zozu_grammar.h"
#include "runtime/core/print_internal.h"

namespace {

// The vector code under which SetUp registers the slot table with hiexprt and TearDown withdraws
// it with wideprt, so both calls must use this same value.
constexpr int kEngineTable = (14 << 16) | 381;

// Every recording routine below appends its name here, so a test can compare the exact order in
// which rebuilds and statement routines ran.
std::vector<std::string> g_calls;
// Returned by rsk0_stub: zero is a good rebuild, and any other value is a failed one (the failure
// test sets 3 and expects variables_failed to become 1).
int g_rsk0_result = 0;
// The node the UNITTEST routine last received; null until that routine runs, so a test can tell it
// was never reached.
const statement_node* g_unittest_node = nullptr;

// Runs when variables_pending is set: the failure test pends only that flag and sees only this
// call before the statement.
int rsk0_stub(RSKCON*) { g_calls.push_back("rsk0"); return g_rsk0_result; }
int rskclbi_stub(RSKCON*) { g_calls.push_back("rskclbi"); return 0; }
int rsktrn0_stub(RSKCON*) { g_calls.push_back("rsktrn0"); return 0; }
int unittest_stub(RSKCON*, statement_node* node) {
    g_calls.push_back("unittest_stmt");
    g_unittest_node = node;
    return 0;
}

// Each test gets a fresh context and cleared recordings, but the same four routines in the same
// four slots.
class Dispatch : public ::testing::Test {
protected:
    void SetUp() override {
        // 402 entries, the same count passed to hiexprt; every slot except the four set below
        // stays null.
        static void* slots[402] = {};
        slots[3] = reinterpret_cast<void*>(&rsk0_stub);
        slots[95] = reinterpret_cast<void*>(&rskclbi_stub);
        slots[270] = reinterpret_cast<void*>(&rsktrn0_stub);
        slots[376] = reinterpret_cast<void*>(&unittest_stub);
        // A registration that does not return 0 stops the test here, before any statement is
        // dispatched.
        ASSERT_EQ(hiexprt(kEngineTable, slots, 402, nullptr), 0);
        // The globals outlive each test, so what an earlier test recorded or set is wiped before
        // this one runs.
        g_calls.clear();
        g_rsk0_result = 0;
        g_unittest_node = nullptr;
        con_ = RSKCON{};
        // The process id keeps the log of one test run apart from that of another running at the
        // same time.
        log_ = ::testing::TempDir() + "dispatch_" + std::to_string(::getpid()) + ".log";
        qor_print_set_log_file(log_.c_str());
    }
    void TearDown() override {
        // Logging is pointed away from the file before the file is removed.
        qor_print_set_log_file(nullptr);
        ::unlink(log_.c_str());
        // Withdraws the table that SetUp registered under the same code.
        wideprt(kEngineTable);
    }

    // The deque keeps each earlier node at a fixed address as new ones are added, so
    // g_unittest_node still points at valid memory after later runs.
    int run(const char* name) {
        nodes_.emplace_back();
        statement_node& node = nodes_.back();
        node = statement_node{};
        // The name field is blank-padded, not NUL-terminated: "lag" is stored as those three
        // letters followed by blanks, which is why the upper-case test compares nine characters
        // against "UNITTEST ".
        std::memset(node.name, ' ', sizeof node.name);
        std::memcpy(node.name, name, std::strlen(name));
        // The tests read 0 as success and 1 as an unknown or failed statement.
        return zozu::rspstmt(&con_, &node);
    }
    void pend_all() { con_.variables_pending = con_.types_pending = con_.methods_pending = 1; }
    std::string log() {
        // xpoflsh(0) runs before the read, so the file holds everything logged so far.
        xpoflsh(0);
        std::ifstream in(log_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    RSKCON con_{};
    std::deque<statement_node> nodes_;
    std::string log_;
};

using Calls = std::vector<std::string>;

// DECLARE in either case leaves all three pending flags set and runs nothing. The first PROJECT
// then runs all three rebuilds in the order rsk0, rskclbi, rsktrn0 and clears the flags.
TEST_F(Dispatch, DefinitionsKeepRebuildsPendingUntilAStatementNeedsThem) {
    pend_all();
    run("DECLARE");
    run("declare");
    EXPECT_EQ(g_calls, Calls{});
    EXPECT_TRUE(con_.variables_pending && con_.types_pending && con_.methods_pending);
    run("PROJECT");
    EXPECT_EQ(g_calls, (Calls{"rsk0", "rskclbi", "rsktrn0"}));
    EXPECT_FALSE(con_.variables_pending || con_.types_pending || con_.methods_pending);
    run("PROJECT");
    EXPECT_EQ(g_calls.size(), 3u);   // nothing was pending any more
}

// Each case lists exactly the rebuilds its statement triggers when all three are pending. For
// example, TIMEGRID triggers only rskclbi, and the READ and ARRAY statements trigger none.
TEST_F(Dispatch, EachRebuildHasItsOwnExemptions) {
    struct Case { const char* statement; Calls calls; };
    const Case cases[] = {
        {"TIMEGRID", {"rskclbi"}},
        {"INSTRUMENT", {"rsk0", "rsktrn0"}},
        {"METHOD", {"rsk0", "rskclbi"}},
        {"READTYPES", {"rsk0", "rsktrn0"}},
        {"READVARS", {}}, {"READARRAYS", {}}, {"ARRAY", {}}, {"ARRAYS", {}},
        {"LAG", {"rsk0", "rskclbi", "rsktrn0"}},
    };
    // Every case starts from all three flags pending and an empty recording, so no case depends on
    // what the one before it left behind.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        g_calls.clear();
        pend_all();
        run(c.statement);
        EXPECT_EQ(g_calls, c.calls);
    }
}

// A rebuild that returns nonzero marks variables_failed but leaves con_.error at 0 and the
// statement still returns 0. A later successful rebuild resets variables_failed to 0.
TEST_F(Dispatch, AFailedRebuildIsRecordedAndTheStatementStillRuns) {
    con_.variables_pending = 1;
    g_rsk0_result = 3;
    EXPECT_EQ(run("UNITTEST"), 0);
    EXPECT_EQ(g_calls, (Calls{"rsk0", "unittest_stmt"}));
    EXPECT_EQ(con_.variables_failed, 1);
    EXPECT_EQ(con_.error, 0u);
    g_rsk0_result = 0;
    con_.variables_pending = 1;
    run("UNITTEST");
    EXPECT_EQ(con_.variables_failed, 0);
}

// The lower-case name is upper-cased in the node itself before the engine routine receives it.
TEST_F(Dispatch, NamesAreUpperCasedAndTheEngineGetsTheNode) {
    EXPECT_EQ(run("unittest"), 0);
    ASSERT_NE(g_unittest_node, nullptr);
    EXPECT_EQ(std::string(g_unittest_node->name, 9), "UNITTEST ");
}

// A lower-case "lag" is upper-cased and then found to have no handler row (see the table test
// below). CONVERT has a row but fails without FROMENV. Both cases return 1, set con_.error and
// leave their message in the log.
TEST_F(Dispatch, UnknownAndFailingStatementsFailAndSetTheErrorFlag) {
    EXPECT_EQ(run("lag"), 1);
    EXPECT_EQ(con_.error, 1u);
    // The error flag is cleared so that the second check cannot pass on the first failure.
    con_.error = 0;
    EXPECT_EQ(run("CONVERT"), 1);
    EXPECT_EQ(con_.error, 1u);
    std::string text = log();
    EXPECT_NE(text.find("ZOZU: \"LAG\" statement not recognized."), std::string::npos) << text;
    EXPECT_NE(text.find("The FROMENV option is missing."), std::string::npos) << text;
}

// Every statement the grammar stores reaches a row of the table, except LAG.
TEST(DispatchTable, EveryGrammarStatementHasAHandlerRow) {
    for (int i = 0; i < zozu::kStatementCount; ++i) {
        const qor_statement_schema& s = zozu::kStatements[i];
        // A statement with a stored_name is looked up by that name alone; otherwise every
        // blank-separated word of names is looked up.
        std::istringstream names(s.stored_name != nullptr ? s.stored_name : s.names);
        for (std::string name; names >> name;) {
            SCOPED_TRACE(name);
            const zozu::HandlerEntry* e = zozu::find_handler(name.c_str(), static_cast<int>(name.size()));
            // LAG is the one grammar name without a row, which matches the "not recognized"
            // message in the test above.
            if (name == "LAG") EXPECT_EQ(e, nullptr);
            else EXPECT_NE(e, nullptr);
        }
    }
    // Three further names are checked to have rows too.
    for (const char* extra : {"USE", "SCENARIOS", "PARAMETERS"})
        EXPECT_NE(zozu::find_handler(extra, static_cast<int>(std::strlen(extra))), nullptr) << extra;
}

// Option bits are numbered from 1. In these cases, bits 12 and above add to the code only together
// with bit 11: 11 alone gives 512, 12 adds 256, 13 to 16 add 240 together, and 17 to 20 add 15. A
// guest adds 7 whether or not any bits are set, and with 11 and 13 the guest gets 512+128+7.
TEST(SecurityAccess, AccessOptionsAndTheGuest) {
    struct Case { std::vector<int> bits; bool guest; int code; };
    const Case cases[] = {
        {{}, false, 0}, {{}, true, 7}, {{12, 13}, false, 0},
        {{11}, false, 512}, {{11, 12}, false, 768},
        {{11, 13, 14, 15, 16}, false, 512 + 240}, {{11, 17, 18, 19, 20}, false, 512 + 15},
        {{11, 13}, true, 512 + 128 + 7},
    };
    for (const Case& c : cases) {
        statement_node node{};
        // Bit k is stored first bit first within its byte: bit 11 is byte (11-1)/8 = 1 with mask
        // 0x80>>2 = 0x20.
        for (int k : c.bits) node.options[(k - 1) / 8] |= static_cast<uint8_t>(0x80 >> ((k - 1) % 8));
        RSKCON con{};
        con.guest = c.guest ? 1 : 0;
        // The failure message shows the bit count so that a failing case can be told apart from
        // the others.
        EXPECT_EQ(zozu::get_security_access(&con, &node), c.code) << c.bits.size();
    }
}

}  // namespace
