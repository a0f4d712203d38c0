// Shared by the graph engine tests: a library "gtest" in a fresh directory and a writer of small
// data sets with a character BY column, a numeric BY column and numeric analysis columns.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "component/graphics/by_group_navigator.h"
#include "host/dataset.h"
#include "host/missing.h"
#include "host/pool.h"
#include "runtime/storage/libraries.h"
#include "tests/support/scratch.h"

// One observation: character BY value, numeric BY value, two analysis values.
struct graph_row {
    // Written blank-padded to eight bytes into DESK; a longer text is cut, so "ABCDEFGHIJ" is
    // stored as "ABCDEFGH".
    std::string desk;
    double bucket;
    double pl;
    double value;
};

// Each test gets the library "gtest" over a fresh scratch directory, and TearDown fails the test
// if the live pool count differs from the one taken at the end of SetUp.
class GraphTest : public ::testing::Test {
public:
    // The library is assigned only after scratch.open, since it points at scratch.dir; the pool
    // count comes last, so whatever setup creates is part of the baseline.
    void SetUp() override {
        scratch.open("qor_graph_");
        ASSERT_EQ(qor::runtime::assign_library("gtest", scratch.dir.string(), ""), 0);
        xplogl(1024);
        pools_before = qor_pools_live();
    }
    void TearDown() override {
        EXPECT_EQ(qor_pools_live(), pools_before) << "a navigator's pool was left behind";
        xplogl(132);
        qor::runtime::clear_library("gtest");
        scratch.close();
    }
    std::string log() { return scratch.log(); }

    // Builds a counted member name: length holds the byte count and text holds the bytes with no
    // terminator, the rest staying zero from m{}; "PLCURVE" gives length 7.
    static qor_member_name member(const char* name) {
        qor_member_name m{};
        m.length = static_cast<int16_t>(std::strlen(name));
        std::memcpy(m.text, name, std::strlen(name));
        return m;
    }
    // Writes DESK (character 8), BUCKET, PL and VALUE (numeric); with_rows false leaves it empty.
    static void write(const char* name, const std::vector<graph_row>& rows, const char* bucket_format = "") {
        // The library reference is the fixed eight-byte field "GTEST   ", blank-padded, and the
        // member type is all blanks.
        qor_open_request r{};
        std::memcpy(r.libref, "GTEST   ", 8);
        r.member = member(name);
        std::memset(r.member_type, ' ', 8);
        r.mode = QOR_OPEN_OUTPUT;
        qor_dataset* ds = nullptr;
        // An ASSERT in this helper returns from the helper only; the caller's test goes on unless
        // it checks for a fatal failure afterwards.
        ASSERT_EQ(xoopen(&ds, &r), 0);
        qor_putlist* put = nullptr;
        ASSERT_EQ(xvputi(ds, 4, &put), 0);
        // The four locals are bound by address through define; each row is copied into them before
        // xyvput reads them.
        char desk[8];
        double bucket = 0, pl = 0, value = 0;
        qor_var_desc d;
        xvnamei(&d);
        define(put, "DESK", QOR_VAR_CHARACTER, 8, desk, "");
        define(put, "BUCKET", QOR_VAR_NUMERIC, 8, &bucket, bucket_format);
        define(put, "PL", QOR_VAR_NUMERIC, 8, &pl, "");
        define(put, "VALUE", QOR_VAR_NUMERIC, 8, &value, "");
        // The helper keeps this order: xvputi, every define, xvpute, then xyvput and xoadd for
        // each row, then xvputt and xoclose.
        xvpute(put);
        qor_obs_request q{};
        q.dataset = ds;
        for (const graph_row& row : rows) {
            // Blanks first, then the text, so "A" is stored as "A" and seven blanks.
            std::memset(desk, ' ', 8);
            std::memcpy(desk, row.desk.data(), std::min<size_t>(row.desk.size(), 8));
            bucket = row.bucket;
            pl = row.pl;
            value = row.value;
            ASSERT_EQ(xyvput(put, 0), 0);
            ASSERT_EQ(xoadd(&q), 0);
        }
        xvputt(put);
        ASSERT_EQ(xoclose(ds, 0), 0);
    }
    static void define(qor_putlist* put, const char* name, int type, int length, void* source,
                       const char* format) {
        qor_var_desc d;
        xvnamei(&d);
        d.name_length = static_cast<int16_t>(std::strlen(name));
        std::memcpy(d.name, name, std::strlen(name));
        d.type = static_cast<int16_t>(type);
        d.length = length;
        d.format_length = static_cast<int16_t>(std::strlen(format));
        std::memcpy(d.format, format, std::strlen(format));
        // The source size is 8 for any numeric variable and the declared length for a character
        // one.
        ASSERT_EQ(xvputd(put, &d, source, type == QOR_VAR_NUMERIC ? 8 : length, nullptr), 0);
    }
    // A column of a data set written by write_columns: numbers or texts, one per row.
    struct column {
        const char* name;
        int type;
        int length;
        // Read when type is QOR_VAR_NUMERIC, texts otherwise; each needs one entry per row.
        std::vector<double> numbers;
        std::vector<std::string> texts;
    };
    static void write_columns(const char* name, const std::vector<column>& columns) {
        qor_open_request r{};
        std::memcpy(r.libref, "GTEST   ", 8);
        r.member = member(name);
        std::memset(r.member_type, ' ', 8);
        r.mode = QOR_OPEN_OUTPUT;
        qor_dataset* ds = nullptr;
        ASSERT_EQ(xoopen(&ds, &r), 0);
        qor_putlist* put = nullptr;
        ASSERT_EQ(xvputi(ds, static_cast<int>(columns.size()), &put), 0);
        // One slot per column, sized before binding and never resized, so the addresses handed to
        // define stay the ones the put list reads.
        std::vector<double> numbers(columns.size());
        std::vector<std::string> texts(columns.size());
        for (size_t c = 0; c < columns.size(); ++c) {
            texts[c].assign(static_cast<size_t>(columns[c].length), ' ');
            void* source = columns[c].type == QOR_VAR_NUMERIC ? static_cast<void*>(&numbers[c]) : texts[c].data();
            define(put, columns[c].name, columns[c].type, columns[c].length, source, "");
        }
        xvpute(put);
        qor_obs_request q{};
        q.dataset = ds;
        // The row count comes from the first column alone, whichever of its two lists is longer;
        // every other column must have at least that many entries.
        size_t rows = std::max(columns.front().numbers.size(), columns.front().texts.size());
        for (size_t i = 0; i < rows; ++i) {
            for (size_t c = 0; c < columns.size(); ++c) {
                if (columns[c].type == QOR_VAR_NUMERIC) {
                    numbers[c] = columns[c].numbers[i];
                } else {
                    // Blank the buffer, then copy at most length bytes: with length 8, "AB"
                    // becomes "AB" and six blanks, and a ten-character text keeps its first eight.
                    std::fill(texts[c].begin(), texts[c].end(), ' ');
                    texts[c].replace(0, std::min(columns[c].texts[i].size(), texts[c].size()), columns[c].texts[i],
                                     0, std::min(columns[c].texts[i].size(), texts[c].size()));
                }
            }
            ASSERT_EQ(xyvput(put, 0), 0);
            ASSERT_EQ(xoadd(&q), 0);
        }
        xvputt(put);
        ASSERT_EQ(xoclose(ds, 0), 0);
    }
    // Opens a navigator over member with the given BY variables and PL, VALUE as X variables.
    static int open_built(zbynav** nav, const char* name, std::vector<const char*> by_vars,
                          int* by_count = nullptr, bynav_info** info = nullptr,
                          bynav_keys** keys = nullptr) {
        qor_member_name m = member(name);
        int rc = zbynavo(nav, "GTEST   ", &m, 0, nullptr);
        // The first failing code is returned at once and later variables are not declared; *nav
        // stays as zbynavo left it.
        if (rc != BYNAV_OK) return rc;
        for (const char* by : by_vars) {
            rc = zbynavv(*nav, by, static_cast<int>(std::strlen(by)), BYNAV_KIND_EITHER,
                         BYNAV_ROLE_BY, 1, nullptr);
            if (rc != BYNAV_OK) return rc;
        }
        rc = zbynavv(*nav, "PL", 2, BYNAV_KIND_NUMERIC, BYNAV_ROLE_X, 0, nullptr);
        if (rc != BYNAV_OK) return rc;
        rc = zbynavv(*nav, "VALUE", 5, BYNAV_KIND_NUMERIC, BYNAV_ROLE_X, 0, nullptr);
        if (rc != BYNAV_OK) return rc;
        // zbynavb builds the groups; by_count, info and keys are passed through, null when the
        // caller wants none.
        return zbynavb(*nav, by_count, info, keys);
    }

    ScratchArea scratch;
    size_t pools_before = 0;
};
