// Rights through qor, as a guest: an environment that a test gave to the owner "alice" with code
// 0x3C0 is refused on opening (598/3804, 670/1014, exit 1); with 0x204 it opens, but storing its
// options under AUTOSAVE is refused (598/3801, exit 1) and its catalog stays unchanged.
#include <gtest/gtest.h>

#include <string>

#include "catalog/access_rights.h"
#include "tests/catalog_rights/owner_rights.h"
#include "tests/catalog_rights/qor_step_fixture.h"

namespace {

class RightsThroughQor : public QorStepTest {
protected:
    void SetUp() override {
        QorStepTest::SetUp();
        // The environment is made by qor itself, then handed to alice by rewriting its rights.
        ASSERT_EQ(run("environment new=alicenv 'data/scratch' desc='Alice''s';\n   environment save;"), 0) << log_;
    }
    void give_to_alice(uint32_t code) { give_entry_to_alice("ALICE.ALICENV.INHERIT.ZUDO12", code); }
    int64_t stamp() { return QorStepTest::stamp("ALICENV"); }
};

TEST_F(RightsThroughQor, OwnerOnlyEnvironmentIsRefusedToAGuest) {
    give_to_alice(kRightsActive | 0x1C0);
    EXPECT_EQ(run("environment open=alicenv 'data/scratch';"), 1) << log_;
    EXPECT_NE(log_.find("598/3804"), std::string::npos) << log_;
    EXPECT_NE(log_.find("670/1014"), std::string::npos) << log_;
}

TEST_F(RightsThroughQor, ReadableEnvironmentOpensButKeepsItsOptions) {
    give_to_alice(kRightsActive | 0x004);
    const int64_t before = stamp();
    ASSERT_GE(before, 0);
    EXPECT_EQ(run("environment open=alicenv 'data/scratch' autosave;"), 1) << log_;
    EXPECT_EQ(log_.find("598/3804"), std::string::npos) << log_;
    EXPECT_NE(log_.find("598/3801"), std::string::npos) << log_;
    EXPECT_EQ(stamp(), before) << log_;
}

// AUTOSAVE of an environment the guest may not write, with a change to save: the refusal is
// reported once and fails the step; nothing is written.
TEST_F(RightsThroughQor, AutosaveOfAReadableEnvironmentFailsTheStep) {
    give_to_alice(kRightsActive | 0x004);
    const int64_t before = stamp();
    ASSERT_GE(before, 0);
    EXPECT_EQ(run("environment open=alicenv 'data/scratch' desc='changed' autosave;"), 1) << log_;
    const size_t first = log_.find("598/3801");
    EXPECT_NE(first, std::string::npos) << log_;
    EXPECT_EQ(log_.find("598/3801", first + 1), std::string::npos) << log_;
    EXPECT_EQ(stamp(), before) << log_;
}

// AUTOSAVE stored in the environment while the guest owned it: once the environment is alice's,
// the save at the end of a step that changed it is refused, once, and fails the step.
TEST_F(RightsThroughQor, StoredAutosaveRefusedAtTheEndFailsTheStep) {
    ASSERT_EQ(run("environment open=alicenv 'data/scratch' autosave;"), 0) << log_;
    give_to_alice(kRightsActive | 0x004);
    const int64_t before = stamp();
    ASSERT_GE(before, 0);
    EXPECT_EQ(run("environment open=alicenv 'data/scratch' desc='changed';"), 1) << log_;
    const size_t first = log_.find("598/3801");
    EXPECT_NE(first, std::string::npos) << log_;
    EXPECT_EQ(log_.find("598/3801", first + 1), std::string::npos) << log_;
    EXPECT_EQ(stamp(), before) << log_;
}

// A save that would write the environment (here its description changed on opening) is refused
// with 598/3801 too: the environment save asks the rights layer (rssseck) before it writes.
TEST_F(RightsThroughQor, SaveOfAReadableEnvironmentIsRefused) {
    give_to_alice(kRightsActive | 0x004);
    const int64_t before = stamp();
    run("environment open=alicenv 'data/scratch' desc='changed';\n   environment save;");
    EXPECT_NE(log_.find("598/3801"), std::string::npos) << log_;
    EXPECT_EQ(stamp(), before) << log_;
}

}  // namespace
