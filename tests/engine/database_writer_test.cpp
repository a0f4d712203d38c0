// The multidimensional database writer over an aggregation: one table per page named after its
// crossing, cells holding every cell's sums (checked against a group-by of the observations),
// missing measures stored as 1e-37, shortened table names, and values outside the counted levels.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/containers/value_set.h"
#include "engine/output/database_writer.h"
#include "engine/output/output_object.h"
#include "host/mddb.h"
#include "runtime/storage/libraries.h"
#include "tests/engine/aggregation_fixture.h"

namespace {

namespace fs = std::filesystem;

// What the walk callbacks reach: the writer, the measure the row carries and the codes met.
RSKMDDB* g_writer = nullptr;
// The MtM measure is declared with the address of this double and a length of 8, so the writer
// reads each row's measure from here; write_cell stores the cell's sum in it just before rskmdbw.
double g_mtm = 0;
// Holds the rskmdbw result of every cell in walk order; the tests count zeros and error codes in
// it, and SetUp clears it because globals outlive each test.
std::vector<int> g_codes;

// The page callbacks handed to rskgrp1 bracket each page with rskmdb1 and rskmdb2 on g_writer, so
// writer() must have set g_writer before the walk.
int open_page(RSKCON* con) { return rskmdb1(con, g_writer); }
int close_page(RSKCON* con) { return rskmdb2(con, g_writer); }
// The walk's user data is read as a CountSum. Returning 0 even when rskmdbw fails keeps the walk
// going, with the failure kept in g_codes instead.
int write_cell(RSKCON* con, void* user_data) {
    g_mtm = static_cast<CountSum*>(user_data)->sum;
    g_codes.push_back(rskmdbw(con, g_writer));
    return 0;
}

// TRADER is a numeric class variable, so the trader is fed as a number and read back as levels "1"
// to "6".
struct Position {
    const char* region;
    const char* desk;
    double trader;
    double value;
};

class DatabaseWriter : public AggregationEngine {
protected:
    // The scratch directory is named by process id and removed before use so files left by an
    // earlier run cannot show up; it is then assigned as library MDOUT.
    void SetUp() override {
        AggregationEngine::SetUp();
        if (HasFatalFailure()) return;
        dir_ = fs::temp_directory_path() / ("mddbw_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        ASSERT_EQ(qor::runtime::assign_library("MDOUT", dir_.string(), "V9"), 0);
        g_writer = nullptr;
        g_codes.clear();
    }
    // A writer still open here is closed with flag 0. Tests that went through written() have
    // already set g_writer to null, so no writer is closed twice.
    void TearDown() override {
        if (g_writer != nullptr) rskmdbc(con, g_writer, 0);
        g_writer = nullptr;
        qor::runtime::clear_library("MDOUT");
        fs::remove_all(dir_);
        AggregationEngine::TearDown();
    }

    // REGION > DESK > TRADER, nested, fed with the positions and rolled up.
    RSKAGGCTL* book(const std::vector<Position>& positions) {
        region_ = class_variable("REGION", 4);
        desk_ = class_variable("DESK", 4);
        trader_ = class_variable("TRADER");
        RSKCROSSCLASS* c = cross("BYDESK");
        hierarchy(c, {"REGION", "DESK", "TRADER"});
        RSKAGGCTL* control = build(c);
        for (const Position& p : positions) {
            set_text(region_, p.region);
            set_text(desk_, p.desk);
            set_number(trader_, p.trader);
            EXPECT_EQ(feed(control, p.value), 0);
        }
        // The cells are summed here, before any writer is opened. A position fed later, as in
        // ValuesOutsideTheCountedLevelsFailTheirCell, is met only after this roll-up.
        EXPECT_EQ(call<EngineSlot::rskgrps>()(con, control, add_cells, nullptr, nullptr), 0) << log();
        return control;
    }
    // A writer of SUMMARY with the measure MtM and, when given, a trailing class variable.
    RSKMDDB* writer(RSKAGGCTL* control, value_set* trailing_levels = nullptr, void* trailing_value = nullptr) {
        RSKMDDB* w = nullptr;
        const RSKNAMEREC member = name_of("SUMMARY");
        EXPECT_EQ(rskmdbo(con, &w, control, "MDOUT", &member, "Summary", 7, "MDOUT", &member), 0) << log();
        // When rskmdbo fails, w stays null and callers stop on ASSERT_NE.
        if (w == nullptr) return nullptr;
        EXPECT_EQ(rskmdbv(con, w, RSKMDDB_ANALYSIS, "MtM", -1, 1, "Mark to market", 14, &g_mtm, 8, nullptr, "", 0, 0), 0);
        if (trailing_levels != nullptr) {
            // The trailing variable reads 16 bytes from trailing_value at each cell and checks
            // them against trailing_levels. Changing the caller's buffer between walks therefore
            // changes the value written.
            EXPECT_EQ(rskmdbv(con, w, RSKMDDB_TRAILING, "AnalysisName", -1, 2, nullptr, 0, trailing_value, 16,
                              trailing_levels, "", 0, 0), 0);
        }
        // Published so the callbacks and TearDown reach this writer.
        g_writer = w;
        return w;
    }
    qor::runtime::MddbContents written(RSKMDDB* w) {
        // Flag 1 keeps the member, and the library is read back only after the close.
        // ADuplicateNameAndNoClassVariableAreRefused shows that closing with 0 leaves no file.
        EXPECT_EQ(rskmdbc(con, w, 1), 0);
        g_writer = nullptr;
        qor::runtime::MddbContents back;
        EXPECT_EQ(qor::runtime::read_mddb("MDOUT", "SUMMARY", &back), 0);
        return back;
    }

    fs::path dir_;
    RSKVARIABLE* region_ = nullptr;
    RSKVARIABLE* desk_ = nullptr;
    RSKVARIABLE* trader_ = nullptr;
};

TEST_F(DatabaseWriter, OneTablePerPageWithEveryCellsSums) {
    const std::vector<Position> positions = {
        {"EU", "FX", 1, 10}, {"EU", "FX", 2, 20}, {"EU", "IR", 3, 5},  {"US", "FX", 4, 7},
        {"US", "FX", 4, 1},  {"US", "EQ", 5, 2},  {"EU", "IR", 3, 4},  {"US", "EQ", 6, -3},
    };
    RSKAGGCTL* control = book(positions);
    RSKMDDB* w = writer(control);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(rskmdbe(con, w), 0) << log();
    ASSERT_EQ(call<EngineSlot::rskgrp1>()(con, control, write_cell, open_page, close_page, 1), 0);
    for (int code : g_codes) EXPECT_EQ(code, 0);
    const qor::runtime::MddbContents back = written(w);

    std::set<std::string> tables;
    for (const auto& t : back.tables) tables.insert(t.name);
    // There is one table per depth of the nesting, from the full crossing down to ALL, with the
    // variable names joined by '/'.
    EXPECT_EQ(tables, (std::set<std::string>{"REGION/DESK/TRADER", "REGION/DESK", "REGION", "ALL"}));
    ASSERT_EQ(back.classes.size(), 3u);
    // Classes follow the hierarchy order, and their levels are sorted as text.
    EXPECT_EQ(back.classes[0].levels, (std::vector<std::string>{"EU", "US"}));
    EXPECT_EQ(back.classes[1].levels, (std::vector<std::string>{"EQ", "FX", "IR"}));
    EXPECT_EQ(back.classes[2].levels, (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
    ASSERT_EQ(back.analyses.size(), 1u);
    EXPECT_EQ(back.analyses[0].name, "MtM");

    // The same sums by a group-by of the positions, per crossing.
    std::map<std::string, double> expected;
    // Worked sums: EU/FX/1 = 10 and EU/IR/3 = 5 + 4 = 9. Region EU totals 10 + 20 + 5 + 4 = 39 and
    // US totals 7 + 1 + 2 - 3 = 7, so ALL = 46.
    for (const Position& p : positions) {
        // The number is formatted as integer text to match the stored level names.
        const std::string trader = std::to_string(static_cast<int>(p.trader));
        expected["REGION/DESK/TRADER|" + std::string(p.region) + "|" + p.desk + "|" + trader] += p.value;
        expected["REGION/DESK|" + std::string(p.region) + "|" + p.desk] += p.value;
        expected["REGION|" + std::string(p.region)] += p.value;
        expected["ALL"] += p.value;
    }
    std::map<std::string, double> found;
    for (const auto& t : back.tables)
        for (const auto& cell : t.cells) {
            std::string key = t.name;
            for (size_t i = 0; i < cell.levels.size(); ++i)
                key += "|" + back.classes[static_cast<size_t>(t.variables[i])].levels[static_cast<size_t>(cell.levels[i])];
            ASSERT_EQ(cell.values.size(), 1u);
            // Exact comparison of doubles holds here because every sum is a whole number.
            found[key] = cell.values[0];
        }
    EXPECT_EQ(found, expected);
}

TEST_F(DatabaseWriter, AMissingMeasureIsStoredAsTheDatabasesMissingValue) {
    // Trader 2 carries a missing measure, so every total that includes it is missing.
    RSKAGGCTL* control = book({{"EU", "FX", 1, 10}, {"EU", "FX", 2, qor::missing()}, {"US", "EQ", 3, 4}});
    RSKMDDB* w = writer(control);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(rskmdbe(con, w), 0) << log();
    ASSERT_EQ(call<EngineSlot::rskgrp1>()(con, control, write_cell, open_page, close_page, 1), 0);
    const qor::runtime::MddbContents back = written(w);
    EXPECT_EQ(back.missing_value, 1e-37);
    for (const auto& t : back.tables) {
        if (t.name != "ALL") continue;
        ASSERT_EQ(t.cells.size(), 1u);
        EXPECT_EQ(t.cells[0].values[0], 1e-37);   // the missing trader makes the total missing
    }
}

TEST_F(DatabaseWriter, ValuesOutsideTheCountedLevelsFailTheirCell) {
    RSKAGGCTL* control = book({{"EU", "FX", 1, 10}});
    qor_pool* pool = con->run_pool;
    value_set* names = nullptr;
    // The value set holds one 16-character text. "Analysis Summary" is exactly 16 bytes, so memcpy
    // fills the buffer with no terminator.
    ASSERT_EQ(zvinit(&names, pool, VSET_CHARACTER, 16, 0), 0);
    ASSERT_EQ(zvadd(names, "Analysis Summary"), 0);
    char analysis[16];
    std::memcpy(analysis, "Analysis Summary", 16);
    RSKMDDB* w = writer(control, names, analysis);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(rskmdbe(con, w), 0) << log();
    // A desk met only after the levels were counted.
    set_text(region_, "EU");
    set_text(desk_, "NEW");
    set_number(trader_, 1);
    // Desk NEW has no level in the database. Its cell reports RSKMDDB_LEVEL_MISSING, while the
    // original cell still writes with 0.
    ASSERT_EQ(feed(control, 3), 0);
    ASSERT_EQ(call<EngineSlot::rskgrp1>()(con, control, write_cell, open_page, close_page, 0), 0);
    EXPECT_EQ(std::count(g_codes.begin(), g_codes.end(), RSKMDDB_LEVEL_MISSING), 1);
    EXPECT_EQ(std::count(g_codes.begin(), g_codes.end(), 0), 1);
    // A trailing class value outside its levels.
    std::memcpy(analysis, "Scenario        ", 16);
    g_codes.clear();
    ASSERT_EQ(call<EngineSlot::rskgrp1>()(con, control, write_cell, open_page, close_page, 0), 0);
    EXPECT_EQ(std::count(g_codes.begin(), g_codes.end(), RSKMDDB_TRAILING_LEVEL), 1);
    EXPECT_EQ(std::count(g_codes.begin(), g_codes.end(), RSKMDDB_LEVEL_MISSING), 1);
}

// Table names are 32 blank-padded bytes. The 38-character joined name is cut to 28 and ends in
// "..." plus a counter kept in the writer, so repeated calls give 1 and then 2.
TEST_F(DatabaseWriter, NamesLongerThanATableNameEndInACounter) {
    class_variable("COUNTERPARTY_SEGMENT", 4);
    class_variable("BOOKING_DESK_NAME", 4);
    RSKCROSSCLASS* c = cross("LONG");
    hierarchy(c, {"COUNTERPARTY_SEGMENT", "BOOKING_DESK_NAME"});
    RSKAGGCTL* control = build(c);
    ASSERT_NE(control, nullptr);
    // The writer is zero-initialized, so its name counter starts from zero.
    RSKMDDB w{};
    char name[32];
    // The whole 32 bytes are compared, because the name has no terminator.
    auto text = [&] { return std::string(name, 32); };
    // With this control, 3u yields both variable names and 1u only the first; with no control, the
    // name is RESULTS.
    rskmdb_table_name(&w, control, 3u, name);
    EXPECT_EQ(text(), "COUNTERPARTY_SEGMENT/BOOKING...1");
    rskmdb_table_name(&w, control, 3u, name);
    EXPECT_EQ(text(), "COUNTERPARTY_SEGMENT/BOOKING...2");
    rskmdb_table_name(&w, control, 1u, name);
    EXPECT_EQ(text(), "COUNTERPARTY_SEGMENT            ");
    rskmdb_table_name(&w, nullptr, 0u, name);
    EXPECT_EQ(text(), "RESULTS                         ");
}

TEST_F(DatabaseWriter, ADuplicateNameAndNoClassVariableAreRefused) {
    RSKMDDB* w = nullptr;
    const RSKNAMEREC member = name_of("SUMMARY");
    // The writer is opened with no control, so rskmdbe has no class variable to lay out.
    ASSERT_EQ(rskmdbo(con, &w, nullptr, "MDOUT", &member, nullptr, 0, "MDOUT", &member), 0);
    g_writer = w;
    EXPECT_EQ(rskmdbv(con, w, RSKMDDB_ANALYSIS, "MtM", -1, 1, nullptr, 0, &g_mtm, 8, nullptr, "", 0, 0), 0);
    // A second measure with the same name returns 1 and logs the duplicate.
    EXPECT_EQ(rskmdbv(con, w, RSKMDDB_ANALYSIS, "MtM", -1, 1, nullptr, 0, &g_mtm, 8, nullptr, "", 0, 0), 1);
    EXPECT_NE(log().find("rskmdbv: duplicate name \"MtM\" for SUMMARY."), std::string::npos) << log();
    EXPECT_EQ(rskmdbe(con, w), RSKMDDB_NO_CLASS);
    rskmdbc(con, w, 0);
    g_writer = nullptr;
    EXPECT_FALSE(fs::exists(dir_ / "summary.qor7bmdb"));
}

// Closing a cross-classified run leaves the class-variable list and the cross-classification's
// properties beside the results.
TEST_F(DatabaseWriter, ClosingACrossClassifiedRunWritesItsClassVariables) {
    RSKAGGCTL* control = book({{"EU", "FX", 1, 10}});
    RSKOUTOBJ object{};
    // The libref is an 8-byte field padded with blanks.
    std::memcpy(object.libref, "MDOUT   ", 8);
    run_.aggregation.control = control;
    run_.aggregation.cross = control->run != nullptr ? control->run->cross : nullptr;
    ASSERT_NE(run_.aggregation.cross, nullptr);
    EXPECT_EQ(rskoutc(con, &object), 0) << log();
    std::ifstream in(dir_ / "ccvars.txt");
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "REGION DESK TRADER");
    EXPECT_TRUE(fs::exists(dir_ / "propers.qor7bcat")) << log();
    // Cleared so run_ keeps no pointer to this test's control after the test.
    run_.aggregation.control = nullptr;
    run_.aggregation.cross = nullptr;
}

// Memory refused at each allocation of making, declaring and defining the writer: a non-zero
// result with 598/2797 at most once, and never a member that cannot be read back whole.
TEST_F(DatabaseWriter, RefusedMemoryAtEveryStepLeavesNoHalfWrittenMember) {
    RSKAGGCTL* control = book({{"EU", "FX", 1, 10}, {"US", "EQ", 2, 4}});
    const RSKNAMEREC member = name_of("SUMMARY");
    bool completed = false;
    // Pass n refuses the nth pool allocation, and the loop stops at the first pass in which
    // opening, declaring and defining all succeed. The limit of 200 bounds the search.
    for (long n = 1; n < 200 && !completed; ++n) {
        SCOPED_TRACE(n);
        // Resetting the flag lets 598/2797 be reported again in this pass. The log offset `at`
        // confines the count to the text written during this pass.
        con->no_memory_reported = 0;
        const size_t at = log().size();
        qor_pool_fail_nth(n);
        RSKMDDB* w = nullptr;
        int rc = rskmdbo(con, &w, control, "MDOUT", &member, nullptr, 0, "MDOUT", &member);
        if (rc == 0) rc = rskmdbv(con, w, RSKMDDB_ANALYSIS, "MtM", -1, 1, nullptr, 0, &g_mtm, 8, nullptr, "", 0, 0);
        if (rc == 0) rc = rskmdbe(con, w);
        qor_pool_fail_nth(0);
        // This may be null after a failed open; TearDown checks for null.
        g_writer = w;
        if (rc == 0) {
            completed = true;
            EXPECT_EQ(call<EngineSlot::rskgrp1>()(con, control, write_cell, open_page, close_page, 1), 0);
        }
        EXPECT_EQ(rskmdbc(con, w, 1), 0);
        g_writer = nullptr;
        EXPECT_LE(count_of(log().substr(at), "598/2797"), 1);
        qor::runtime::MddbContents back;
        const int read = qor::runtime::read_mddb("MDOUT", "SUMMARY", &back);
        // Even when closed with flag 1, a failed pass must leave a member that does not read back.
        // The completed pass must read back all four tables.
        EXPECT_EQ(read, completed ? 0 : 1);
        if (completed) {
            EXPECT_EQ(back.tables.size(), 4u);
        }
    }
    EXPECT_TRUE(completed);
}

}  // namespace
