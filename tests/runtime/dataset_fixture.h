// Shared by the data set tests: a library in a fresh temporary directory, the log captured in
// a file, and short helpers to open data sets and define variables.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/dataset.h"
#include "host/print.h"
#include "runtime/core/print_internal.h"
#include "runtime/storage/libraries.h"
#include "tests/support/scratch.h"

// Each test gets a fresh scratch directory assigned as library DSTEST and a log it can read back.
// The static helpers build the blank-padded requests and descriptors the services take, and
// write_rows and write_numbers use them from outside the fixture.
class DatasetTest : public ::testing::Test {
public:
    // The library is assigned to the scratch directory, so scratch must be opened first; a failed
    // assignment stops the test before its body runs.
    void SetUp() override {
        scratch.open("qor_ds_");
        dir = scratch.dir;
        ASSERT_EQ(qor::runtime::assign_library("dstest", dir.string(), ""), 0);
        xplogl(1024);   // long paths stay on one line
    }
    // Undoes SetUp in reverse order: the log line length goes back to 132, then the library is
    // cleared before the scratch area is closed.
    void TearDown() override {
        xplogl(132);
        qor::runtime::clear_library("dstest");
        scratch.close();
    }
    std::string log() { return scratch.log(); }
    // Zeroed first, so every field not set here is zero. Libref and member type are blank-padded
    // to 8 characters, and the member name is copied without a terminator: "big" gives
    // member.length 3.
    static qor_open_request request(const char* member, int mode, const char* type = "DATA") {
        qor_open_request r;
        std::memset(&r, 0, sizeof r);
        std::memcpy(r.libref, "DSTEST  ", 8);
        r.member.length = static_cast<int16_t>(std::strlen(member));
        std::memcpy(r.member.text, member, std::strlen(member));
        std::memset(r.member_type, ' ', 8);
        std::memcpy(r.member_type, type, std::strlen(type));
        r.mode = mode;
        return r;
    }
    // Returns null when xoopen leaves the handle unset; the return code reaches the caller only
    // through rc_out.
    static qor_dataset* open(const char* member, int mode, int* rc_out = nullptr) {
        qor_open_request r = request(member, mode);
        qor_dataset* ds = nullptr;
        int rc = xoopen(&ds, &r);
        if (rc_out != nullptr) *rc_out = rc;
        return ds;
    }
    // xvnamei sets the defaults first. The name copy is cut to the field's size while name_length
    // keeps the full length, so a 40-character name reports 40.
    static qor_var_desc var(const char* name, int type, int length) {
        qor_var_desc d;
        xvnamei(&d);
        d.name_length = static_cast<int16_t>(std::strlen(name));
        std::memcpy(d.name, name, std::min<size_t>(std::strlen(name), sizeof d.name));
        d.type = static_cast<int16_t>(type);
        d.length = length;
        return d;
    }
    std::string file(const char* member) { return (dir / (std::string(member) + ".qor7bdat")).string(); }

    ScratchArea scratch;
    std::filesystem::path dir;
};

// Writes observations 1..n of a data set with a numeric X = i and a character C = "row<i>".
inline void write_rows(const char* member, int n) {
    // The put list holds the addresses of x and c, so each xyvput reads their current values into
    // the record before xoadd appends it. For i = 7, "row%-5d" gives the 8 bytes "row7    ".
    qor_open_request r = DatasetTest::request(member, QOR_OPEN_OUTPUT);
    qor_dataset* ds = nullptr;
    ASSERT_EQ(xoopen(&ds, &r), 0);
    qor_putlist* put = nullptr;
    ASSERT_EQ(xvputi(ds, 2, &put), 0);
    double x = 0;
    char c[16];
    qor_var_desc dx = DatasetTest::var("X", QOR_VAR_NUMERIC, 8);
    qor_var_desc dc = DatasetTest::var("C", QOR_VAR_CHARACTER, 8);
    ASSERT_EQ(xvputd(put, &dx, &x, 8, nullptr), 0);
    ASSERT_EQ(xvputd(put, &dc, c, 8, nullptr), 0);
    xvpute(put);
    qor_obs_request q{};
    q.dataset = ds;
    for (int i = 1; i <= n; ++i) {
        x = i;
        std::snprintf(c, sizeof c, "row%-5d", i);
        ASSERT_EQ(xyvput(put, 0), 0);
        ASSERT_EQ(xoadd(&q), 0);
    }
    xvputt(put);
    ASSERT_EQ(xoclose(ds, 0), 0);
}

// Writes a data set of numeric columns (and one character column "name" when names given).
inline void write_numbers(const char* member, const std::vector<const char*>& columns,
                   const std::vector<std::vector<double>>& rows, const std::vector<std::string>& names = {}) {
    // Column c is bound to values[c], so each row should hold one value per column. The extra
    // put-list slot is for the name column, whose values are blank-padded to 8 bytes.
    qor_dataset* ds = DatasetTest::open(member, QOR_OPEN_OUTPUT);
    ASSERT_NE(ds, nullptr);
    qor_putlist* put = nullptr;
    ASSERT_EQ(xvputi(ds, static_cast<int>(columns.size() + 1), &put), 0);
    std::vector<double> values(columns.size());
    char name[8];
    for (size_t c = 0; c < columns.size(); ++c) {
        qor_var_desc d = DatasetTest::var(columns[c], QOR_VAR_NUMERIC, 8);
        ASSERT_EQ(xvputd(put, &d, &values[c], 8, nullptr), 0);
    }
    if (!names.empty()) {
        qor_var_desc d = DatasetTest::var("name", QOR_VAR_CHARACTER, 8);
        ASSERT_EQ(xvputd(put, &d, name, 8, nullptr), 0);
    }
    ASSERT_EQ(xvpute(put), 0);
    for (size_t r = 0; r < rows.size(); ++r) {
        values = rows[r];
        if (!names.empty()) {
            std::memset(name, ' ', 8);
            std::memcpy(name, names[r].data(), names[r].size());
        }
        qor_obs_request obs{};
        obs.dataset = ds;
        ASSERT_EQ(xyvput(put, 0), 0);
        ASSERT_EQ(xoadd(&obs), 0);
    }
    xvputt(put);
    ASSERT_EQ(xoclose(ds, 0), 0);
}
