// Multidimensional databases of the host: a database declared, filled and closed is read back
// with its levels, tables and cells; declarations out of order, unknown levels and damaged
// members are refused; a database never completed leaves no member.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/anchor.h"
#include "host/mddb.h"
#include "runtime/storage/libraries.h"

namespace {

namespace fs = std::filesystem;

// Fills the whole field with spaces and copies the text over its start, cut to the field's size,
// so fields are space-padded and carry no terminating NUL; for example, size 8 and "EU" give "EU"
// followed by six spaces.
void blank(char* field, size_t size, const std::string& text) {
    std::memset(field, ' ', size);
    std::memcpy(field, text.data(), std::min(size, text.size()));
}

// Each test gets its own directory under the temporary path, named from the process id and the
// test name, and assigned as library MDLIB. Its connection is anchored to the host's global block,
// which a test can close itself or leave for TearDown.
class HostDatabase : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("mddb_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Anything left from an earlier run with the same process id and test name is removed
        // before the directory is created again.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        ASSERT_EQ(qor::runtime::assign_library("MDLIB", dir_.string(), "V9"), 0);
        // Without this anchor, mdopen refuses the connection with QOR_MDDB_NO_ANCHOR, as
        // RefusesWhatBreaksTheDefinition shows with a connection that lacks one.
        connection_.anchor = qor_global_gcb();
    }
    void TearDown() override {
        // The close happens only while a database is still open: a successful mdclos sets database
        // back to nullptr, so tests that closed it themselves are not closed twice.
        if (connection_.database != nullptr) mdclos(&connection_);
        qor::runtime::clear_library("MDLIB");
        fs::remove_all(dir_);
    }

    // The block is filled with spaces first, so character fields the helper does not set are
    // blank. The counts announce how many class variables, tables and analysis variables will be
    // declared, and declaring more than announced is refused. The status pointer is optional.
    int open(int classes, int tables, int analyses, int* status = nullptr) {
        qor_mddb_open_block block;
        std::memset(&block, ' ', sizeof block);
        blank(block.label, sizeof block.label, "Risk summary");
        block.class_count = classes;
        block.hierarchy_count = tables;
        block.analysis_count = analyses;
        blank(block.source_name, sizeof block.source_name, "SUMMARY");
        block.missing_value = 1e-37;
        int ignored = 0;
        // 13 is the length of "MDLIB.SUMMARY", a library and a member joined by a dot.
        return mdopen(&connection_, "MDLIB.SUMMARY", 13, &block, status != nullptr ? status : &ignored);
    }
    // The levels are packed into one string, each padded with spaces to width; for example,
    // "EU","US" at width 2 give "EUUS", and "1","2","10" at width 16 give 48 characters. Every
    // level must be at most width characters long.
    int declare_class(const std::string& name, int type, const std::vector<std::string>& levels, int width) {
        qor_mddb_class c;
        std::memset(&c, 0, sizeof c);
        blank(c.name, sizeof c.name, name);
        c.type = type;
        c.level_count = static_cast<int>(levels.size());
        c.level_width = width;
        blank(c.format, sizeof c.format, "");
        blank(c.label, sizeof c.label, name + " label");
        std::string table;
        for (const std::string& level : levels) table += level + std::string(static_cast<size_t>(width) - level.size(), ' ');
        return mddefc(&connection_, &c, table.data());
    }
    // Declares one analysis variable of length 8 and format width 16, with a blank format and
    // label.
    int declare_analysis(const std::string& name) {
        qor_mddb_analysis a;
        std::memset(&a, 0, sizeof a);
        blank(a.name, sizeof a.name, name);
        blank(a.format, sizeof a.format, "");
        blank(a.label, sizeof a.label, "");
        a.length = 8;
        a.format_width = 16;
        return mddefa(&connection_, &a);
    }
    // The variables are class-variable names in fixed 32-character rows. An empty list declares a
    // table with no class variables, as ALL is.
    int declare_table(const std::string& name, const std::vector<std::string>& variables) {
        qor_mddb_table t;
        std::memset(&t, 0, sizeof t);
        blank(t.name, sizeof t.name, name);
        t.variable_count = static_cast<int>(variables.size());
        for (size_t i = 0; i < variables.size(); ++i) blank(t.variables[i], 32, variables[i]);
        return mdtable(&connection_, &t);
    }
    // Looks a table up by its name padded to 32 characters, and returns a positive handle, or 0
    // for a name that was never declared.
    int table(const std::string& name) {
        char field[32];
        blank(field, sizeof field, name);
        return rgthier(&connection_, field);
    }
    // REGION (2 levels) and DESK (3 levels), one measure MtM, tables REGION/DESK and ALL.
    void define_two_tables() {
        // The order is fixed: open, class variables, mdccmp, analysis variables, mdacmp, setvmem,
        // tables, mdtbcmp. A step out of this order is refused with QOR_MDDB_ORDER. ASSERT in this
        // void helper returns only from the helper, so the calling test keeps running after a
        // failure here.
        ASSERT_EQ(open(2, 2, 1), 0);
        ASSERT_EQ(declare_class("REGION", 2, {"EU", "US"}, 2), 0);
        ASSERT_EQ(declare_class("DESK", 1, {"1", "2", "10"}, 16), 0);
        ASSERT_EQ(mdccmp(&connection_), 0);
        ASSERT_EQ(declare_analysis("MtM"), 0);
        ASSERT_EQ(mdacmp(&connection_), 0);
        ASSERT_EQ(setvmem(&connection_), 0);
        ASSERT_EQ(declare_table("REGION/DESK", {"REGION", "DESK"}), 0);
        ASSERT_EQ(declare_table("ALL", {}), 0);
        ASSERT_EQ(mdtbcmp(&connection_), 0);
    }

    fs::path dir_;
    qor_mddb_connection connection_{};
};

TEST_F(HostDatabase, CellsAreReadBackPerTable) {
    define_two_tables();
    const int detail = table("REGION/DESK");
    ASSERT_GT(detail, 0);
    // Each entry indexes its class's level list in declaration order: {0, 2} is REGION "EU" with
    // DESK "10", and {1, 0} is REGION "US" with DESK "1".
    const int levels_a[] = {0, 2};
    const int levels_b[] = {1, 0};
    const double a = 12.5, b = -3.0, a_again = 14.0;
    EXPECT_EQ(mdcell(&connection_, detail, levels_a, &a, 1), 0);
    EXPECT_EQ(mdcell(&connection_, detail, levels_b, &b, 1), 0);
    // The same cell again: the values replace, the counts add up.
    EXPECT_EQ(mdcell(&connection_, detail, levels_a, &a_again, 2), 0);
    // After mdtbcls, cells for this table are refused with QOR_MDDB_BAD_TABLE.
    EXPECT_EQ(mdtbcls(&connection_, detail), 0);
    const int all = table("ALL");
    ASSERT_GT(all, 0);
    const double total = 11.0;
    // ALL has no class variables, so it takes no level indexes.
    EXPECT_EQ(mdcell(&connection_, all, nullptr, &total, 3), 0);
    EXPECT_EQ(mdtbcls(&connection_, all), 0);
    // freevmem pairs with the setvmem of define_two_tables and comes before the close.
    EXPECT_EQ(freevmem(&connection_), 0);
    ASSERT_EQ(mdclos(&connection_), 0);
    EXPECT_EQ(connection_.database, nullptr);
    // The member is written as a lowercase file named after the member, with the extension
    // qor7bmdb.
    EXPECT_TRUE(fs::exists(dir_ / "summary.qor7bmdb"));

    qor::runtime::MddbContents back;
    // read_mddb returns 0 on success, 1 when the member does not exist and 2 when it is damaged.
    ASSERT_EQ(qor::runtime::read_mddb("MDLIB", "SUMMARY", &back), 0);
    EXPECT_EQ(back.label, "Risk summary");
    EXPECT_EQ(back.source_name, "SUMMARY");
    EXPECT_EQ(back.missing_value, 1e-37);
    ASSERT_EQ(back.classes.size(), 2u);
    EXPECT_EQ(back.classes[0].levels, (std::vector<std::string>{"EU", "US"}));
    // Numeric levels come as right-aligned texts and are kept without their padding.
    EXPECT_EQ(back.classes[1].levels, (std::vector<std::string>{"1", "2", "10"}));
    ASSERT_EQ(back.tables.size(), 2u);
    EXPECT_EQ(back.tables[0].name, "REGION/DESK");
    // Table variables come back as class indexes in declaration order: REGION is 0 and DESK is 1.
    EXPECT_EQ(back.tables[0].variables, (std::vector<int>{0, 1}));
    ASSERT_EQ(back.tables[0].cells.size(), 2u);
    // The repeated cell keeps its first place: its value is 14.0, replacing 12.5, and its count is
    // 1 + 2 = 3.
    EXPECT_EQ(back.tables[0].cells[0].levels, (std::vector<int>{0, 2}));
    EXPECT_EQ(back.tables[0].cells[0].values, (std::vector<double>{14.0}));
    EXPECT_EQ(back.tables[0].cells[0].count, 3);
    EXPECT_EQ(back.tables[0].cells[1].values, (std::vector<double>{-3.0}));
    ASSERT_EQ(back.tables[1].cells.size(), 1u);
    EXPECT_EQ(back.tables[1].cells[0].values, (std::vector<double>{11.0}));
}

TEST_F(HostDatabase, RefusesWhatBreaksTheDefinition) {
    // Without the host's anchor nothing opens.
    qor_mddb_connection stranger{};
    int status = 0;
    qor_mddb_open_block block{};
    // The block is all zeros here; the missing anchor is reported first.
    EXPECT_EQ(mdopen(&stranger, "MDLIB.X", 7, &block, &status), QOR_MDDB_NO_ANCHOR);
    // A library that is not assigned.
    block.class_count = block.hierarchy_count = 1;
    EXPECT_EQ(mdopen(&connection_, "NOLIB.X", 7, &block, &status), QOR_MDDB_NO_LIBRARY);

    ASSERT_EQ(open(1, 1, 1), 0);
    // An analysis variable is refused while the class phase is still open.
    EXPECT_EQ(declare_analysis("MtM"), QOR_MDDB_ORDER);           // class variables come first
    ASSERT_EQ(declare_class("REGION", 2, {"EU"}, 2), 0);
    EXPECT_EQ(declare_class("REGION2", 2, {"EU"}, 2), QOR_MDDB_ORDER);   // more than announced
    ASSERT_EQ(mdccmp(&connection_), 0);
    ASSERT_EQ(declare_analysis("MtM"), 0);
    ASSERT_EQ(mdacmp(&connection_), 0);
    EXPECT_EQ(declare_table("T", {"DESK"}), QOR_MDDB_BAD_NAME);   // names no class variable
    ASSERT_EQ(declare_table("T", {"REGION"}), 0);
    ASSERT_EQ(mdtbcmp(&connection_), 0);
    EXPECT_EQ(table("NONE"), 0);
    const int t = table("T");
    ASSERT_GT(t, 0);
    // REGION has the single level "EU", so index 1 is past its end.
    const int outside[] = {1};
    const double v = 1;
    EXPECT_EQ(mdcell(&connection_, t, outside, &v, 1), QOR_MDDB_BAD_LEVEL);
    // A table still closes after one of its cells was refused.
    EXPECT_EQ(mdtbcls(&connection_, t), 0);
    const int inside[] = {0};
    EXPECT_EQ(mdcell(&connection_, t, inside, &v, 1), QOR_MDDB_BAD_TABLE);   // closed
}

TEST_F(HostDatabase, AnUnfinishedDefinitionLeavesNoMember) {
    // Two class variables are announced but only one is declared.
    ASSERT_EQ(open(2, 1, 0), 0);
    ASSERT_EQ(declare_class("REGION", 2, {"EU"}, 2), 0);
    EXPECT_EQ(mdccmp(&connection_), QOR_MDDB_ORDER);   // one class variable short
    // The close still succeeds, but no member file is written and read_mddb reports it as not
    // found.
    EXPECT_EQ(mdclos(&connection_), 0);
    EXPECT_FALSE(fs::exists(dir_ / "summary.qor7bmdb"));
    qor::runtime::MddbContents back;
    EXPECT_EQ(qor::runtime::read_mddb("MDLIB", "SUMMARY", &back), 1);
}

TEST_F(HostDatabase, ADamagedMemberIsRefusedOnReading) {
    define_two_tables();
    const int t = table("REGION/DESK");
    // {1, 1} is REGION "US" with DESK "2".
    const int levels[] = {1, 1};
    const double v = 5;
    ASSERT_EQ(mdcell(&connection_, t, levels, &v, 1), 0);
    ASSERT_EQ(mdclos(&connection_), 0);
    const fs::path file = dir_ / "summary.qor7bmdb";
    const auto size = fs::file_size(file);
    qor::runtime::MddbContents back;
    // Cut short at every length, and a wrong magic: refused, never read past the end.
    for (uintmax_t keep : {uintmax_t{0}, uintmax_t{7}, uintmax_t{30}, size / 2, size - 1}) {
        fs::path copy = dir_ / "cut.qor7bmdb";
        // overwrite_existing is needed because every pass of the loop copies over the previous
        // cut.
        fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
        fs::resize_file(copy, keep);
        EXPECT_EQ(qor::runtime::read_mddb("MDLIB", "CUT", &back), 2) << keep;
    }
    {
        // Overwrites the first 8 bytes of the full member. The inner scope closes the stream, so
        // the bytes are on disk before read_mddb reads the file.
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(0);
        f.write("XORMDDB1", 8);
    }
    EXPECT_EQ(qor::runtime::read_mddb("MDLIB", "SUMMARY", &back), 2);
}

}  // namespace
