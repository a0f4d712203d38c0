// Reading prices back from ALLPRICE_P and ALLPRICE_V of one run or of several analysis parts:
// small members written by the test, values found state by state, and damaged members refused
// with a message naming what is wrong.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/model/names/name_records.h"
#include "engine/output/rskgds.h"
#include "engine/run/project_run.h"
#include "engine/tables/analysis_processing.h"
#include "engine/tables/engine_table.h"
#include "engine/tables/run_block.h"
#include "host/files.h"
#include "host/missing.h"
#include "tests/engine/dataset_writer.h"
#include "tests/engine/variables_fixture.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

const std::vector<TestColumn> kPriceColumns = {{"InstNumber", false, 8}, {"InstID", true, 32}, {"InstType", true, 32}};
const std::vector<TestColumn> kValueColumns = {{"InstNumber", false, 8}, {"StateNumber", false, 8}, {"Value", false, 8}};

class PricesReadBack : public VariableEngine {
protected:
    void SetUp() override {
        VariableEngine::SetUp();
        dir_ = test_path("prices");
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        ASSERT_EQ(xhlasn2("PRICES", dir_.c_str(), static_cast<int>(dir_.size()), "DISK"), 0);
        RSKINSTTYPE* type = nullptr;
        ASSERT_EQ(engine_routine<EngineSlot::rskclsd>()(con, &type, "Lin", -1, "", 0, "", 0, 0, 0,
                                                        con->current_environment),
                  0)
            << log();
        // One scenario-like analysis with three states.
        analysis_.kind = 5;
        analysis_.first_state = 0;
        analysis_.state_count = 3;
        con->run_block->analyses_head = &analysis_;
        prices_.assign(2 * 4, 0.0);
    }
    void TearDown() override {
        rskgdsc_pos(con, &reader_);
        con->run_block->analyses_head = nullptr;
        xhldas2("PRICES");
        std::filesystem::remove_all(dir_);
        VariableEngine::TearDown();
    }

    // Members of one part: base name "ALLPRICE" (one part) or the part's own name.
    void write(const char* base, const Rows& instruments, const Rows& values) {
        ASSERT_EQ(write_test_dataset("PRICES", (std::string(base) + "_P").c_str(), kPriceColumns, instruments), 0);
        ASSERT_EQ(write_test_dataset("PRICES", (std::string(base) + "_V").c_str(), kValueColumns, values), 0);
    }
    int open(const char* base, int parts, bool exposure = false) {
        std::memcpy(reader_.libref, "PRICES  ", 8);
        std::snprintf(reader_.base_name, sizeof reader_.base_name, "%s", base);
        reader_.part_count = parts;
        reader_.prices = prices_.data();
        reader_.price_capacity = static_cast<int32_t>(prices_.size() / 2);
        reader_.exposure = exposure ? 1 : 0;
        reader_.data_set = "WORK.BOOK";
        reader_.data_set_length = 9;
        return rskgdso_pos(con, &reader_);
    }
    // Reads instrument `number` with the identifier and type the instrument file gives.
    int read(int64_t number, const char* id, const char* type = "Lin") {
        reader_.instrument_number = number;
        reader_.inst_id = id;
        reader_.inst_id_length = static_cast<int32_t>(std::strlen(id));
        reader_.inst_type = type;
        reader_.inst_type_length = static_cast<int32_t>(std::strlen(type));
        return read_values(con, &reader_);
    }
    std::vector<double> values() const {
        std::vector<double> out;
        for (size_t i = 0; i < prices_.size(); i += 2) out.push_back(prices_[i]);
        return out;
    }

    std::string dir_;
    RSKANLPROC analysis_{};
    RSKVALREADER reader_{};
    std::vector<double> prices_;
};

TEST_F(PricesReadBack, OneRunGivesBaseAndStatesPerInstrument) {
    write("ALLPRICE", {{"1", "A", "Lin"}, {"2", "  B", "LIN "}},
          {{"1", "0", "10"}, {"1", "1", "11"}, {"1", "2", "-12"}, {"1", "3", "."},
           {"2", "0", "20"}, {"2", "1", "21"}, {"2", "2", "22"}, {"2", "3", "23"}});
    ASSERT_EQ(open("ALLPRICE", 1, true), 0) << log();
    ASSERT_EQ(read(1, "A"), 0) << log();
    EXPECT_EQ(prices_[0], 10);
    EXPECT_EQ(prices_[2], 11);
    EXPECT_EQ(prices_[4], -12);
    // The exposure is the positive part of the value, and missing where the value is.
    EXPECT_EQ(prices_[5], 0.0);
    EXPECT_TRUE(qor::is_missing(prices_[6]));
    EXPECT_TRUE(qor::is_missing(prices_[7]));
    // Identifier and type are compared stripped of blanks on either side; the type's case is the
    // file's own (its class is looked up by name).
    ASSERT_EQ(read(2, "B", "LIN"), 0) << log();
    EXPECT_EQ(values(), (std::vector<double>{20, 21, 22, 23}));
    EXPECT_EQ(reader_.instruments, 2);
}

// Two analysis parts: each holds the base case and its own states; consecutive states come from
// either part, and a part whose next row is the next instrument's waits.
TEST_F(PricesReadBack, TwoPartsDeliverStatesAlternately) {
    write("ALLPRICE_1_2_1_1", {{"1", "A", "Lin"}, {"3", "C", "Lin"}},
          {{"1", "0", "10"}, {"1", "1", "11"}, {"1", "3", "13"}, {"3", "0", "30"}, {"3", "1", "31"}, {"3", "3", "33"}});
    write("ALLPRICE_2_2_1_1", {{"1", "A", "Lin"}, {"3", "C", "Lin"}},
          {{"1", "0", "10"}, {"1", "2", "12"}, {"3", "0", "30"}, {"3", "2", "32"}});
    // Mark-to-market reads nothing; position equivalents read their states like the others.
    RSKANLPROC mtm{};
    mtm.kind = 1;
    mtm.next = &analysis_;
    analysis_.kind = 12;
    con->run_block->analyses_head = &mtm;
    ASSERT_EQ(open("ALLPRICE_%i_%i_1_1", 2), 0) << log();
    ASSERT_EQ(read(1, "A"), 0) << log();
    EXPECT_EQ(values(), (std::vector<double>{10, 11, 12, 13}));
    // Instrument 2 was skipped by the earlier run: 3 follows.
    ASSERT_EQ(read(3, "C"), 0) << log();
    EXPECT_EQ(values(), (std::vector<double>{30, 31, 32, 33}));
}

TEST_F(PricesReadBack, ATypeWithoutClassIsSkippedAndReadingGoesOn) {
    write("ALLPRICE", {{"1", "A", "Nope"}, {"2", "B", "Lin"}},
          {{"1", "0", "10"}, {"1", "1", "11"}, {"1", "2", "12"}, {"1", "3", "13"},
           {"2", "0", "20"}, {"2", "1", "21"}, {"2", "2", "22"}, {"2", "3", "23"}});
    ASSERT_EQ(open("ALLPRICE", 1), 0) << log();
    EXPECT_EQ(read(1, "A", "Nope"), -1);
    EXPECT_NE(log().find("598/1703"), std::string::npos) << log();
    EXPECT_EQ(reader_.skipped, 1);
    ASSERT_EQ(read(2, "B"), 0) << log();
    EXPECT_EQ(values(), (std::vector<double>{20, 21, 22, 23}));
}

// A position the earlier run could not value has its base row, with a missing value, and no
// state rows: it reads back as not valued, and the next instrument is read as usual, with one
// part and with two. A valued position whose state rows are gone is still refused (598/1769,
// among the damaged members below).
TEST_F(PricesReadBack, AnUnvaluedPositionHasItsBaseRowOnly) {
    write("ALLPRICE", {{"1", "A", "Lin"}, {"2", "B", "Lin"}, {"3", "C", "Lin"}},
          {{"1", "0", "10"}, {"1", "1", "11"}, {"1", "2", "12"}, {"1", "3", "13"},
           {"2", "0", "."},
           {"3", "0", "30"}, {"3", "1", "31"}, {"3", "2", "32"}, {"3", "3", "33"}});
    ASSERT_EQ(open("ALLPRICE", 1, true), 0) << log();
    ASSERT_EQ(read(1, "A"), 0) << log();
    ASSERT_EQ(read(2, "B"), 0) << log();
    for (double v : prices_) EXPECT_TRUE(qor::is_missing(v));
    ASSERT_EQ(read(3, "C"), 0) << log();
    EXPECT_EQ(values(), (std::vector<double>{30, 31, 32, 33}));
    EXPECT_EQ(prices_[1], 30.0);

    // The last instrument of two analysis parts, unvalued in both.
    rskgdsc_pos(con, &reader_);
    reader_ = RSKVALREADER{};
    write("ALLPRICE_1_2_1_1", {{"1", "A", "Lin"}, {"2", "B", "Lin"}},
          {{"1", "0", "10"}, {"1", "1", "11"}, {"1", "3", "13"}, {"2", "0", "."}});
    write("ALLPRICE_2_2_1_1", {{"1", "A", "Lin"}, {"2", "B", "Lin"}}, {{"1", "0", "10"}, {"1", "2", "12"}, {"2", "0", "."}});
    ASSERT_EQ(open("ALLPRICE_%i_%i_1_1", 2), 0) << log();
    ASSERT_EQ(read(1, "A"), 0) << log();
    EXPECT_EQ(values(), (std::vector<double>{10, 11, 12, 13}));
    ASSERT_EQ(read(2, "B"), 0) << log();
    for (double v : values()) EXPECT_TRUE(qor::is_missing(v));
    EXPECT_EQ(log().find("598/1769"), std::string::npos) << log();
}

// Damaged members: each is refused with the message that names the fault.
TEST_F(PricesReadBack, DamagedMembersAreRefused) {
    struct Case {
        const char* what;
        Rows instruments;
        Rows values;
        int read_first;              // instruments to read before the failing one
        const char* id;              // the identifier the failing read expects
        const char* message;
    };
    const Rows good_p = {{"1", "A", "Lin"}, {"2", "B", "Lin"}};
    const Case cases[] = {
        {"InstID changed", {{"1", "Z", "Lin"}}, {{"1", "0", "10"}}, 0, "A", "598/1767"},
        {"state row deleted", good_p, {{"1", "0", "10"}, {"1", "1", "11"}, {"1", "3", "13"}}, 0, "A", "598/1769"},
        {"an earlier instrument's row", good_p,
         {{"1", "0", "10"}, {"1", "1", "11"}, {"0", "2", "12"}, {"1", "3", "13"}}, 0, "A", "598/1768"},
        {"early end", {{"1", "A", "Lin"}},
         {{"1", "0", "10"}, {"1", "1", "11"}, {"1", "2", "12"}, {"1", "3", "13"}}, 1, "B", "598/1723"},
        {"missing StateNumber", good_p, {{"1", ".", "10"}}, 0, "A", "598/2852"},
        {"base row is not state 0", good_p, {{"1", "1", "11"}}, 0, "A", "598/1709"},
        {"base row of another instrument", good_p, {{"2", "0", "20"}}, 0, "A", "598/1719"},
    };
    for (const Case& c : cases) {
        rskgdsc_pos(con, &reader_);
        reader_ = RSKVALREADER{};
        write("ALLPRICE", c.instruments, c.values);
        ASSERT_EQ(open("ALLPRICE", 1), 0) << c.what << log();
        for (int i = 0; i < c.read_first; ++i) ASSERT_EQ(read(1, "A"), 0) << c.what << log();
        const size_t before = log().size();
        EXPECT_EQ(read(c.read_first + 1, c.id), 1) << c.what;
        EXPECT_NE(log().find(c.message, before), std::string::npos) << c.what << log().substr(before);
    }
}

TEST_F(PricesReadBack, MissingMembersAndColumnsAndUnknownKinds) {
    EXPECT_EQ(open("ALLPRICE", 1), 1);
    EXPECT_NE(log().find("PRICES.ALLPRICE_P"), std::string::npos) << log();
    rskgdsc_pos(con, &reader_);
    reader_ = RSKVALREADER{};
    ASSERT_EQ(write_test_dataset("PRICES", "ALLPRICE_P", kPriceColumns, {{"1", "A", "Lin"}}), 0);
    ASSERT_EQ(write_test_dataset("PRICES", "ALLPRICE_V", {{"InstNumber", false, 8}, {"StateNumber", false, 8}},
                                 {{"1", "0"}}),
              0);
    EXPECT_EQ(open("ALLPRICE", 1), 2);
    EXPECT_NE(log().find("The variable Value is not in PRICES.ALLPRICE_V"), std::string::npos) << log();
    rskgdsc_pos(con, &reader_);
    reader_ = RSKVALREADER{};
    write("ALLPRICE", {{"1", "A", "Lin"}}, {{"1", "0", "10"}, {"1", "1", "11"}});
    analysis_.kind = 11;
    ASSERT_EQ(open("ALLPRICE", 1), 0);
    EXPECT_EQ(read(1, "A"), 1);
    EXPECT_NE(log().find("read_values: unknown analysis type 11"), std::string::npos) << log();
}

// The position loop's reader: an entry's price data name and part library, each position's values
// put into the base case and the pricing results rows, positions numbered over the whole file.
class PositionReader : public PricesReadBack {
protected:
    void SetUp() override {
        PricesReadBack::SetUp();
        RSKRUNBLOCK* run = con->run_block;
        saved_.resize(sizeof(RSKRUNBLOCK));
        std::memcpy(saved_.data(), static_cast<void*>(run), sizeof(RSKRUNBLOCK));
        run->state_count = 3;
        run->row_doubles = 1;
        run->row_count = 5;
        run->second_value = 0;
        run->raw_value = 0;
        rows_.assign(5, -1.0);
        run->results = rows_.data();
        const RSKSYSVARS* sys = con->system_variables;
        id_ = sys->inst_id;
        type_ = sys->inst_type;
        saved_id_ = id_->value;
        saved_type_ = type_->value;
        id_->value = id_text_;
        type_->value = type_text_;
        entry_ = RSKPORTENTRY{};
        std::memcpy(entry_.file_ref, "PRICES  ", 8);
        entry_.analysis_parts = entry_.portfolio_parts = 1;
        rskname(con, &entry_.name, "BOOK", 4);
    }
    void TearDown() override {
        rskgds_read_close(con);
        id_->value = saved_id_;
        type_->value = saved_type_;
        std::memcpy(static_cast<void*>(con->run_block), saved_.data(), sizeof(RSKRUNBLOCK));
        PricesReadBack::TearDown();
    }
    void position(int64_t counted, const char* id) {
        std::memset(id_text_, ' ', sizeof id_text_);
        std::memcpy(id_text_, id, std::strlen(id));
        std::memset(type_text_, ' ', sizeof type_text_);
        std::memcpy(type_text_, "Lin", 3);
        con->run_block->loop.positions_counted = counted;
    }
    void name(const char* part_name) {
        std::memset(entry_.part_name, ' ', sizeof entry_.part_name);
        std::memcpy(entry_.part_name, part_name, std::strlen(part_name));
    }
    std::vector<uint8_t> saved_;
    std::vector<double> rows_;
    RSKVARIABLE* id_ = nullptr;
    RSKVARIABLE* type_ = nullptr;
    void* saved_id_ = nullptr;
    void* saved_type_ = nullptr;
    char id_text_[256] = {};
    char type_text_[256] = {};
    RSKPORTENTRY entry_{};
};

TEST_F(PositionReader, ValuesGoWherePricedValuesWouldBe) {
    // Portfolio part 2 of 2 over four positions: its positions are 3 and 4 of the file.
    write("ALLPRICE_1_1_2_2", {{"3", "C", "Lin"}, {"4", "D", "Lin"}},
          {{"3", "0", "30"}, {"3", "1", "31"}, {"3", "2", "32"}, {"3", "3", "33"},
           {"4", "0", "40"}, {"4", "1", "41"}, {"4", "2", "42"}, {"4", "3", "43"}});
    name("ALLPRICE_1_1_2_2");
    con->run_block->loop.first_position = 3;
    con->run_block->loop.positions_before = 2;   // both kept by the (absent) filter
    ASSERT_EQ(rskgds_read_open(con, &entry_), 0) << log();
    position(1, "C");
    ASSERT_EQ(rskgds_read_position(con, &entry_), 0) << log();
    EXPECT_EQ(con->run_block->pricing.base_value[0], 30);
    // Row 0 the base, row 1 untouched, rows 2.. the states.
    EXPECT_EQ(rows_, (std::vector<double>{30, -1, 31, 32, 33}));
    position(2, "D");
    ASSERT_EQ(rskgds_read_position(con, &entry_), 0) << log();
    EXPECT_EQ(rows_, (std::vector<double>{40, -1, 41, 42, 43}));
    EXPECT_EQ(rskgds_read_close(con), 0);
    EXPECT_EQ(con->run_block->gds.reader_open, 0);
}

// Analysis parts are read together through the part format; a missing part fails the open with
// everything closed.
TEST_F(PositionReader, AnalysisPartsAndAMissingPart) {
    write("ALLPRICE_1_2_1_1", {{"1", "A", "Lin"}}, {{"1", "0", "10"}, {"1", "2", "12"}});
    entry_.analysis_parts = 2;
    name("ALLPRICE_%i_%i_1_1");
    EXPECT_EQ(rskgds_read_open(con, &entry_), 1);
    EXPECT_NE(log().find("PRICES.ALLPRICE_2_2_1_1_P"), std::string::npos) << log();
    EXPECT_EQ(con->run_block->gds.reader_open, 0);
    EXPECT_EQ(con->run_block->gds.reader.parts, nullptr);
    write("ALLPRICE_2_2_1_1", {{"1", "A", "Lin"}}, {{"1", "0", "10"}, {"1", "1", "11"}, {"1", "3", "13"}});
    ASSERT_EQ(rskgds_read_open(con, &entry_), 0) << log();
    position(1, "A");
    ASSERT_EQ(rskgds_read_position(con, &entry_), 0) << log();
    EXPECT_EQ(rows_, (std::vector<double>{10, -1, 11, 12, 13}));
}

// Storage running out anywhere in opening the reader: the message, a non-zero code, nothing
// left open.
TEST_F(PositionReader, OutOfStorageLeavesNothingOpen) {
    write("ALLPRICE", {{"1", "A", "Lin"}}, {{"1", "0", "10"}, {"1", "1", "11"}, {"1", "2", "12"}, {"1", "3", "13"}});
    name("ALLPRICE");
    int rc = 1;
    int failures = 0;
    for (long n = 1; n < 400 && rc != 0; ++n) {
        con->no_memory_reported = 0;
        qor_pool_fail_nth(n);
        rc = rskgds_read_open(con, &entry_);
        qor_pool_fail_nth(0);
        if (rc != 0) {
            ++failures;
            EXPECT_EQ(con->run_block->gds.reader_open, 0) << n;
            EXPECT_EQ(con->run_block->gds.reader.parts, nullptr) << n;
        }
    }
    ASSERT_EQ(rc, 0) << log();
    EXPECT_GT(failures, 0);
    EXPECT_NE(log().find("598/2797"), std::string::npos);
    position(1, "A");
    ASSERT_EQ(rskgds_read_position(con, &entry_), 0) << log();
    EXPECT_EQ(rows_, (std::vector<double>{10, -1, 11, 12, 13}));
}

}  // namespace
