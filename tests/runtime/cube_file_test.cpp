// Cube files: written whole under a staging name and renamed, read back with their format
// version; a damaged file, a file of a newer format, a file that is no cube and a write that
// cannot be finished are refused, leaving nothing half-written behind; what is not a regular file
// is read as no cube without being opened.
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/files.h"
#include "runtime/storage/cube_file.h"
#include "runtime/storage/libraries.h"
#include "tests/support/scratch.h"

namespace fs = std::filesystem;
using namespace qor::runtime;

namespace {

class CubeFileTest : public ::testing::Test {
protected:
    void SetUp() override { scratch_.open("cube_file_"); }
    void TearDown() override { scratch_.close(); }

    static std::vector<CubeTable> tables() {
        CubeTable cube{"cube", {{"name", true}}, {{CubeValue::of_text("c")}}};
        CubeTable sums{"aggregation_1", {{"region", true}, {"MTM", false}},
                       {{CubeValue::of_text("EU"), CubeValue::of_number(134)}, {CubeValue::of_text("US"), CubeValue{}}}};
        return {cube, sums};
    }
    // Every file of the directory: a staging file left over would show here.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(scratch_.dir)) names.push_back(entry.path().filename());
        return names;
    }
    ScratchArea scratch_;
};

TEST_F(CubeFileTest, AWrittenCubeReadsBackWithItsValuesAndVersion) {
    const std::string place = cube_file_path(scratch_.dir.string() + "/", "P1_0");
    EXPECT_EQ(fs::path(place).filename(), "p1_0.qor7bcube");
    std::string reason;
    ASSERT_TRUE(write_cube_file(place, tables(), &reason)) << reason;
    EXPECT_TRUE(check_cube_file(place, &reason)) << reason;
    EXPECT_TRUE(cube_table_exists(place, "AGGREGATION_1"));
    EXPECT_FALSE(cube_table_exists(place, "aggregation_2"));
    EXPECT_EQ(files(), std::vector<std::string>{"p1_0.qor7bcube"});

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(place.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT sum(MTM), count(*), count(MTM) FROM aggregation_1", -1, &s, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_double(s, 0), 134.0);
    EXPECT_EQ(sqlite3_column_int(s, 1), 2);
    EXPECT_EQ(sqlite3_column_int(s, 2), 1);   // a missing value is NULL
    sqlite3_finalize(s);
    sqlite3_close(db);
}

TEST_F(CubeFileTest, FilesThatAreNoCubeOfThisFormatAreRefused) {
    const std::string place = scratch_.dir.string() + "/c.qor7bcube";
    std::string reason;
    ASSERT_TRUE(write_cube_file(place, tables(), &reason)) << reason;
    const std::string newer = scratch_.dir.string() + "/newer.qor7bcube";
    fs::copy_file(place, newer);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(newer.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version = 2", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    const std::string text = scratch_.dir.string() + "/text.qor7bcube";
    std::ofstream(text) << "InstID,qty\nP1,100\n";
    const std::string cut = scratch_.dir.string() + "/cut.qor7bcube";
    {
        std::ifstream in(place, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream(cut, std::ios::binary) << bytes.substr(0, 100);
    }
    for (const std::string& refused : {newer, text, cut}) {
        reason.clear();
        EXPECT_FALSE(check_cube_file(refused, &reason)) << refused;
        EXPECT_FALSE(reason.empty()) << refused;
    }
    // A damaged file or one that is no database holds no table.
    for (const std::string& refused : {text, cut}) EXPECT_FALSE(cube_table_exists(refused, "aggregation_1")) << refused;
}

TEST_F(CubeFileTest, AWriteThatCannotFinishLeavesTheOldCubeAndNoStagingFile) {
    const std::string place = scratch_.dir.string() + "/c.qor7bcube";
    std::string reason;
    ASSERT_TRUE(write_cube_file(place, tables(), &reason)) << reason;
    // Two tables of one name: the second cannot be made, and the new file is abandoned.
    std::vector<CubeTable> twice = tables();
    twice.push_back(twice.back());
    EXPECT_FALSE(write_cube_file(place, twice, &reason));
    EXPECT_NE(reason.find("already exists"), std::string::npos) << reason;
    EXPECT_TRUE(check_cube_file(place, &reason)) << reason;
    EXPECT_EQ(files(), std::vector<std::string>{"c.qor7bcube"});
    // A directory that does not exist: nothing is written.
    EXPECT_FALSE(write_cube_file(scratch_.dir.string() + "/none/c.qor7bcube", tables(), &reason));
}

// A FIFO's open waits for a writer that never comes, so a cube file that became one (or a
// directory) after its library was assigned is refused with what it is, never opened: every
// answer below comes at once. The library still answers that the table is there, so that the
// open that follows says why it cannot be read instead of "does not exist".
TEST_F(CubeFileTest, WhatIsNotARegularFileIsNoCubeAndIsNeverOpened) {
    const std::string place = scratch_.dir.string() + "/c.qor7bcube";
    std::string reason;
    ASSERT_TRUE(write_cube_file(place, tables(), &reason)) << reason;
    ASSERT_EQ(assign_cube_library("FIFOCUBE", place), 0);
    ASSERT_EQ(xdfxst2("FIFOCUBE", "aggregation_1", -1, "DATA    "), 0);
    ASSERT_NE(xdfxst2("FIFOCUBE", "nosuch", -1, "DATA    "), 0);
    fs::remove(place);
    ASSERT_EQ(mkfifo(place.c_str(), 0600), 0);
    const std::string directory = scratch_.dir.string() + "/d.qor7bcube";
    fs::create_directory(directory);
    for (const auto& [path, kind] : {std::pair{place, "a FIFO"}, std::pair{directory, "a directory"}}) {
        EXPECT_EQ(cube_file_refusal(path), "it is " + std::string(kind) + ", not a regular file");
        EXPECT_FALSE(check_cube_file(path, &reason));
        EXPECT_EQ(reason, "it is " + std::string(kind) + ", not a regular file");
        EXPECT_FALSE(cube_table_exists(path, "aggregation_1"));
        EXPECT_TRUE(cube_table_names(path).empty());
    }
    EXPECT_EQ(xdfxst2("FIFOCUBE", "aggregation_1", -1, "DATA    "), 0);
    EXPECT_EQ(clear_library("FIFOCUBE"), 0);
}

}  // namespace
