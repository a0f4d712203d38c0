// Stamp guards of catalog files: a writer's guard follows its own commits on any connection without
// reading the catalog, a write of another writer (another step) between two of its own leaves it
// behind, and once enforced the writer's next transaction is refused whole (QOR_C_CHANGED);
// guards go with their writer's step and never number more than the bound.
#include <gtest/gtest.h>

#include <string>

#include "host/catalog.h"
#include "host/catalog_guards.h"
#include "runtime/storage/catalog_writers.h"
#include "runtime/storage/libraries.h"
#include "tests/support/scratch.h"

namespace {

class CatalogGuard : public ::testing::Test {
protected:
    ScratchArea scratch;
    uint64_t outer = 0;
    void SetUp() override {
        scratch.open("qor_guard_");
        ASSERT_EQ(qor::runtime::assign_library("glib", scratch.dir.string(), ""), 0);
        outer = qor::runtime::enter_catalog_writer();   // this test is one step
    }
    void TearDown() override {
        qor::runtime::leave_catalog_writer(outer);
        qor::runtime::clear_library("glib");
        scratch.close();
    }
    static int put(const char* catalog, const char* name) {
        qor_catalog* c = nullptr;
        int code = xlopen("glib", catalog, QOR_CO_UPDATE, &c);
        qor_entry* e = nullptr;
        if (code == 0) code = xlmopen(c, name, "SLIST", QOR_CO_OUTPUT, &e);
        if (code == 0) code = xcwrite(e, "x", 1);
        if (e != nullptr) {
            const int closed = xcclose(e, 0);
            if (closed != 0) xcclose(e, QOR_CC_DISCARD);
            if (code == 0) code = closed;
        }
        if (c != nullptr) xlclose(c, 0);
        return code;
    }
    static bool has(const char* catalog, const char* name) {
        qor_catalog* c = nullptr;
        if (xlopen("glib", catalog, QOR_CO_INPUT, &c) != 0) return false;
        const bool found = xlmfind(c, name, "SLIST") == 0;
        xlclose(c, 0);
        return found;
    }
    static int guard(const char* catalog, int64_t* stamp) {
        qor_catalog* c = nullptr;
        int code = xlopen("glib", catalog, QOR_CO_INPUT, &c);
        if (code == 0) code = qor_catalog_guard(c, stamp);
        if (c != nullptr) xlclose(c, 0);
        return code;
    }
};

TEST_F(CatalogGuard, FollowsOwnWritesAndRefusesOnceAnotherWriterWrote) {
    ASSERT_EQ(put("desk", "FIRST"), 0);
    int64_t stamp = -1;
    ASSERT_EQ(guard("desk", &stamp), 0);
    qor_catalog_guard_enforce("glib", "desk");
    // Three writes of this step, each on a connection of its own: the guard knows each stamp.
    for (const char* name : {"A", "B", "C"}) ASSERT_EQ(put("desk", name), 0);
    int64_t known = -1;
    EXPECT_EQ(qor_catalog_guard_state("glib", "desk", &known), 0);
    EXPECT_EQ(known, stamp + 3);

    // Another step (a nested one, as SUBMIT runs) writes: this step's guard does not follow it.
    const uint64_t mine = qor::runtime::enter_catalog_writer();
    ASSERT_EQ(put("desk", "OTHER"), 0);
    qor::runtime::leave_catalog_writer(mine);
    EXPECT_EQ(qor_catalog_guard_state("glib", "desk", &known), 0);   // not yet seen: nothing was read

    // This step's next write finds the stamp moved inside its transaction: refused, nothing written.
    EXPECT_EQ(static_cast<uint32_t>(put("desk", "LATE")), QOR_C_CHANGED);
    EXPECT_FALSE(has("desk", "LATE"));
    EXPECT_TRUE(has("desk", "OTHER"));
    EXPECT_EQ(qor_catalog_guard_state("glib", "desk", &known), 1);
    EXPECT_EQ(known, stamp + 3);
    EXPECT_EQ(static_cast<uint32_t>(put("desk", "LATER")), QOR_C_CHANGED);   // and every later one

    // Another catalog of the same step is not concerned.
    EXPECT_EQ(put("other", "FREE"), 0);
}

TEST_F(CatalogGuard, AnUnenforcedGuardNeverRefusesButStaysBehind) {
    ASSERT_EQ(put("held", "FIRST"), 0);
    int64_t stamp = -1;
    ASSERT_EQ(guard("held", &stamp), 0);
    const uint64_t mine = qor::runtime::enter_catalog_writer();
    ASSERT_EQ(put("held", "OTHER"), 0);
    qor::runtime::leave_catalog_writer(mine);
    EXPECT_EQ(put("held", "MINE"), 0);
    int64_t known = -1;
    EXPECT_EQ(qor_catalog_guard_state("held", "held", &known), -1);   // no such library: no guard
    EXPECT_EQ(qor_catalog_guard_state("glib", "held", &known), 1);
    EXPECT_EQ(known, stamp);
}

TEST_F(CatalogGuard, GuardsAreBoundedAndGoWithTheirStep) {
    const size_t before = qor_catalog_guard_count();
    const uint64_t step = qor::runtime::enter_catalog_writer();
    int64_t stamp = 0;
    // One guard per file and writer: guarding again replaces it.
    ASSERT_EQ(put("c0", "X"), 0);
    for (int i = 0; i < 50; ++i) ASSERT_EQ(guard("c0", &stamp), 0);
    EXPECT_EQ(qor_catalog_guard_count(), before + 1);
    // Past the bound the oldest goes, and answers as left behind.
    for (int i = 1; i <= 1100; ++i) {
        const std::string name = "c" + std::to_string(i);
        ASSERT_EQ(put(name.c_str(), "X"), 0);
        ASSERT_EQ(guard(name.c_str(), &stamp), 0);
    }
    EXPECT_LE(qor_catalog_guard_count(), 1024u);
    EXPECT_EQ(qor_catalog_guard_state("glib", "c0", nullptr), -1);
    EXPECT_EQ(qor_catalog_guard_state("glib", "c1100", nullptr), 0);
    qor::runtime::leave_catalog_writer(step);
    EXPECT_LE(qor_catalog_guard_count(), before);
}

}  // namespace
