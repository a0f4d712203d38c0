// Reading all entries of one type with one statement (xlmscan) and input opens sharing one
// connection within a sharing scope.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/catalog.h"
#include "host/lists.h"
#include "runtime/storage/libraries.h"
#include "tests/support/scratch.h"

namespace {

// Each test gets a fresh scratch directory assigned as library "scanlib", and TearDown clears the
// library again, so no catalog carries over from one test to the next.
class CatalogScan : public ::testing::Test {
protected:
    ScratchArea scratch;
    void SetUp() override {
        scratch.open("qor_cscan_");
        ASSERT_EQ(qor::runtime::assign_library("scanlib", scratch.dir.string(), ""), 0);
    }
    void TearDown() override {
        qor::runtime::clear_library("scanlib");
        scratch.close();
    }
    // The failure is reported with EXPECT because gtest's ASSERT needs a void function; on failure
    // nullptr comes back.
    static qor_catalog* open(const char* name, int mode) {
        qor_catalog* c = nullptr;
        EXPECT_EQ(xlopen("scanlib", name, mode, &c), 0) << qor_catalog_error_text();
        return c;
    }
    // Each call writes one entry through an update connection of its own, which it closes before
    // returning. An ASSERT here leaves only this helper, not the calling test.
    static void put(const char* catalog, const char* name, const char* type, const std::string& bytes,
                    const char* description = "") {
        qor_catalog* c = open(catalog, QOR_CO_UPDATE);
        qor_entry* e = nullptr;
        ASSERT_EQ(xlmopen(c, name, type, QOR_CO_OUTPUT, &e, description), 0);
        ASSERT_EQ(xcwrite(e, bytes.data(), bytes.size()), 0);
        ASSERT_EQ(xcclose(e, 0), 0);
        xlclose(c, 0);
    }
    // The bytes of one entry, read through the given catalog handle.
    static std::string read(qor_catalog* c, const char* name, const char* type) {
        qor_entry* e = nullptr;
        // "<absent>" stands for an entry that cannot be opened, which keeps it apart from empty
        // bytes.
        if (xlmopen(c, name, type, QOR_CO_INPUT, &e) != 0) return "<absent>";
        qor_member_info info;
        xlminfo(e, &info);
        // The buffer is sized from the entry's stored size before the read.
        std::string bytes(static_cast<size_t>(info.size), '\0');
        xcread(e, bytes.data(), bytes.size(), nullptr);
        xcclose(e, 0);
        return bytes;
    }
};

TEST_F(CatalogScan, EntriesOfOneTypeComeInNameOrderWithTheirBytesUntilTheVisitorStops) {
    // Large entries as well as small: a scan reads them without seeking each one.
    const std::string large(200000, 'x');
    // The entries are written out of name order, and the 200000-byte entry is checked for its size
    // and its first 11 bytes.
    put("env", "B", "RISK13", large, "second");
    put("env", "A", "RISK13", "first bytes", "first");
    put("env", "A", "RISK11", "another type");
    put("env", "C", "RISK13", "");
    qor_catalog* c = open("env", QOR_CO_INPUT);
    std::vector<std::string> seen;
    auto record = [&](const qor_member_info& info, std::string_view data) {
        seen.push_back(info.name + "." + info.type + ":" + info.description + ":" + std::to_string(info.size) + ":" +
                       std::string(data.substr(0, 11)));
        return 0;
    };
    // The type is matched without regard to case ("risk13" finds RISK13). The RISK11 entry named A
    // is skipped, and the others arrive in name order A, B, C.
    ASSERT_EQ(xlmscan(c, "risk13", record), 0);
    const std::vector<std::string> all = {"A.RISK13:first:11:first bytes", "B.RISK13:second:200000:xxxxxxxxxxx",
                                          "C.RISK13::0:"};
    EXPECT_EQ(seen, all);
    // The visitor's non-zero answer ends the scan and is returned.
    seen.clear();
    // The visitor answers 7 at its first entry, so the scan stops after one entry and returns 7.
    EXPECT_EQ(xlmscan(c, "RISK13", [&](const qor_member_info& info, std::string_view data) {
                  record(info, data);
                  return 7;
              }),
              7);
    EXPECT_EQ(seen.size(), 1u);
    // A type with no entries gives 0 and never calls the visitor.
    EXPECT_EQ(xlmscan(c, "NONE", record), 0);
    EXPECT_EQ(static_cast<uint32_t>(xlmscan(c, "bad type!", record)), QOR_C_BAD_REQUEST);
    EXPECT_EQ(static_cast<uint32_t>(xlmscan(nullptr, "RISK13", record)), QOR_C_NULL);
    xlclose(c, 0);
}

TEST_F(CatalogScan, AStoredListIsDecodedFromScannedBytesAndADamagedOneLeavesTheListAsItWas) {
    qor_list* list = nullptr;
    slnewl(&list, nullptr, 84);
    slinsc(list, "FILTER", QOR_SL_APPEND, "OBJTYPE");
    std::string bytes;
    ASSERT_EQ(qor_list_encode(list, &bytes), 0);
    put("env", "GOOD", "RISK11", bytes);
    // BAD holds only the first half of a valid encoding.
    put("env", "BAD", "RISK11", bytes.substr(0, bytes.size() / 2));
    qor_catalog* c = open("env", QOR_CO_INPUT);
    qor_list* target = nullptr;
    slnewl(&target, nullptr, 84);
    std::vector<int> codes;
    xlmscan(c, "RISK11", [&](const qor_member_info& info, std::string_view data) {
        // The target is reset before each entry and given the marker item BEFORE, so a failed
        // decode can be shown to leave the list as it was.
        slclear(target);
        slinsd(target, 1, QOR_SL_APPEND, "BEFORE");
        codes.push_back(afdclst(info, data, target));
        std::string_view kind;
        if (codes.back() == 0) EXPECT_EQ(slgnc(target, "OBJTYPE", &kind), 0);
        else EXPECT_EQ(slsrchn(target, "BEFORE"), 1) << "a failed decode changed the list";
        return 0;
    });
    ASSERT_EQ(codes.size(), 2u);
    EXPECT_NE(codes[0], 0);   // BAD comes first by name
    EXPECT_EQ(codes[1], 0);
    xlclose(c, 0);
    sldel(target, 0);
    sldel(list, 0);
}

TEST_F(CatalogScan, InputOpensWithinASharingScopeSeeCommits) {
    put("env", "A", "SLIST", "one");
    // Share scopes nest; the inner begin is matched by the first of the ends below.
    qor_catalog_share_begin();
    qor_catalog_share_begin();   // scopes nest
    qor_catalog* first = open("env", QOR_CO_INPUT);
    EXPECT_EQ(read(first, "A", "SLIST"), "one");
    xlclose(first, 0);
    // A write through a connection of its own is seen by the shared one.
    put("env", "A", "SLIST", "two");
    qor_catalog* second = open("env", QOR_CO_INPUT);
    EXPECT_EQ(read(second, "A", "SLIST"), "two");
    xlclose(second, 0);
    qor_catalog_share_end();
    qor_catalog_share_end();
    qor_catalog_share_end();   // ending a scope never begun changes nothing
    // After the scopes close, an input open still sees "two".
    qor_catalog* after = open("env", QOR_CO_INPUT);
    EXPECT_EQ(read(after, "A", "SLIST"), "two");
    xlclose(after, 0);
}

}  // namespace
