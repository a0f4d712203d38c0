// Rights on the side paths, through qor as the guest: IMPORT opens its source as OPEN does and
// reads each object as loading does, and a copy keeps the owner and rights it had; ENVIRONMENT
// NEW= over an environment the guest may not write is refused as SAVEAS is; PRINT INSTRUMENTS
// counts only the types it lists. Each path is tried with the rights that refuse it and with
// rights that let others through (the guest can never be an owner), and a refused path leaves
// every catalog as it was.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "catalog/access_rights.h"
#include "host/lists.h"
#include "tests/catalog_rights/owner_rights.h"
#include "tests/catalog_rights/qor_step_fixture.h"

namespace {

constexpr uint32_t kAliceOnly = kRightsActive | 0x1C0;
constexpr uint32_t kReadByAll = kRightsActive | 0x1C4;
constexpr uint32_t kWriteByAll = kRightsActive | 0x1C6;

// The objects of the source environment E3, by their entries.
struct Object {
    const char* statement_word;   // as IMPORT names the kind
    const char* name;
    const char* type;             // member type of its catalog entry
};
const Object kObjects[] = {
    {"methods", "CALL_PRICE", "RODI24"},
    {"instruments", "CALL", "ZUVU1"},
    {"projects", "P", "RISK3"},
    {"sources", "MKT", "RISK8"},
};

class RightsSidePaths : public QorStepTest {
protected:
    void SetUp() override {
        QorStepTest::SetUp();
        ASSERT_EQ(run("environment new=e3 'data/scratch';\n"
                      "   declare instvars=(strike) num var rfvars=(spot rate) num var;\n"
                      "   method call_price kind=price; _value_ = spot - strike; endmethod;\n"
                      "   instrument call variables=(strike) methods=(price call_price);\n"
                      "   marketdata mkt file=work.mkt type=current;\n"
                      "   scenario up rate = 0.01 abs;\n"
                      "   project p analysis=(up) marketdata=mkt rundate='15MAR2021'd;\n"
                      "   environment save;"),
                  0)
            << log_;
    }
    static std::string entry(const char* environment, const Object& object) {
        return std::string("ALICE.") + environment + "." + object.name + "." + object.type;
    }
    static void give(const char* environment, const Object& object, uint32_t code) {
        give_entry_to_alice(entry(environment, object).c_str(), code);
    }
    static void give_environment(const char* environment, uint32_t code) {
        give_entry_to_alice((std::string("ALICE.") + environment + ".INHERIT.ZUDO12").c_str(), code);
    }
    // The rights stored with an entry; `found` false when there is no such entry.
    static RSKSEC stored_rights(const std::string& name, bool* found) {
        RSKSEC security{};
        qor_list* list = nullptr;
        *found = false;
        if (slnewl(&list, nullptr, 84) == 0) return security;
        if (slofile(list, name, 'R') == 0) {
            *found = true;
            rsssecr(nullptr, &security, slid(list));
        }
        sldel(list, 0);
        return security;
    }
    static bool exists(const std::string& name) {
        bool found = false;
        stored_rights(name, &found);
        return found;
    }
    // Whether a refused read (598/3804) names `name`, in any case.
    bool refused_read(const char* name) const {
        const std::string wanted = lower(name);
        for (size_t at = log_.find("598/3804"); at != std::string::npos; at = log_.find("598/3804", at + 1))
            if (lower(log_.substr(at, log_.find('\n', at) - at)).find(wanted) != std::string::npos) return true;
        return false;
    }
    static std::string lower(std::string text) {
        for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return text;
    }
};

// A path tried with one rights code: its exit status, and whether it got through.
struct Case {
    uint32_t code;
    int status;
    bool through;   // copied, replaced: let through
};
// What the guest may not read is refused; what others may read is copied.
const Case kImportCases[] = {{kAliceOnly, 1, false}, {kReadByAll, 0, true}};

// IMPORT ALL from an environment as a whole: refused, with nothing copied, when the guest may not
// read it; copied whole when others may read it.
TEST_F(RightsSidePaths, ImportNeedsTheReadRightOfItsSource) {
    for (const Case& c : kImportCases) {
        SCOPED_TRACE(c.code);
        give_environment("E3", c.code);
        const int64_t before = stamp("E3");
        EXPECT_EQ(run("environment new=child 'data/scratch';\n   path 'data/scratch';\n"
                      "   import fromenv=e3 all;\n   environment save;"),
                  c.status)
            << log_;
        EXPECT_EQ(logged("598/3804"), !c.through) << log_;
        for (const Object& object : kObjects) EXPECT_EQ(exists(entry("CHILD", object)), c.through) << object.name;
        EXPECT_EQ(stamp("E3"), before);
    }
}

// Objects the guest may not read are skipped by name, each with its refusal; those others may
// read are copied with the owner and rights they had, so that the copy guards what the source did.
TEST_F(RightsSidePaths, ImportedObjectsKeepTheirRightsAndUnreadableOnesStay) {
    for (const Case& c : kImportCases) {
        SCOPED_TRACE(c.code);
        for (const Object& object : kObjects) give("E3", object, c.code);
        EXPECT_EQ(run("environment new=child 'data/scratch';\n   path 'data/scratch';\n"
                      "   import fromenv=e3 variables=(strike spot rate) projects=p methods=call_price instruments=call "
                      "marketdata=mkt;\n   environment save;"),
                  c.status)
            << log_;
        for (const Object& object : kObjects) {
            SCOPED_TRACE(object.name);
            bool found = false;
            const RSKSEC rights = stored_rights(entry("CHILD", object), &found);
            EXPECT_EQ(found, c.through);
            EXPECT_EQ(refused_read(object.name), !c.through) << log_;
            if (!found) continue;
            EXPECT_EQ(std::string(rights.owner, rights.owner_length), "alice");
            EXPECT_EQ(rights.rights, c.code);
        }
    }
    // Inside the copy the method is what it was in the source: readable by all, written by alice.
    EXPECT_EQ(run("environment open=child 'data/scratch';\n   print method=call_price;"), 0) << log_;
    EXPECT_NE(print_.find("spot - strike"), std::string::npos) << print_;
}

// ENVIRONMENT NEW= over an existing environment deletes it: refused, with the catalog untouched,
// unless the guest may write it.
TEST_F(RightsSidePaths, NewOverAnEnvironmentNeedsItsWriteRight) {
    for (const Case& c : {Case{kAliceOnly, 1, false}, Case{kReadByAll, 1, false}, Case{kWriteByAll, 0, true}}) {
        SCOPED_TRACE(c.code);
        give_environment("E3", c.code);
        const int64_t before = stamp("E3");
        EXPECT_EQ(run("environment new=e3 'data/scratch';\n   environment save;"), c.status) << log_;
        EXPECT_EQ(logged("598/3801"), !c.through) << log_;
        EXPECT_EQ(logged("598/3052"), c.through) << log_;
        EXPECT_EQ(exists(entry("E3", kObjects[0])), !c.through);
        if (!c.through) {
            EXPECT_EQ(stamp("E3"), before);
        }
    }
}

// PRINT INSTRUMENTS counts what it lists: a type the guest may not read is neither.
TEST_F(RightsSidePaths, InstrumentListingCountsOnlyReadableTypes) {
    EXPECT_EQ(run("environment open=e3 'data/scratch';\n   print instruments;"), 0) << log_;
    EXPECT_NE(print_.find("598/15"), std::string::npos) << print_;
    give("E3", kObjects[1], kAliceOnly);
    EXPECT_EQ(run("environment open=e3 'data/scratch';\n   print instruments;"), 0) << log_;
    EXPECT_EQ(print_.find("598/15"), std::string::npos) << print_;
    EXPECT_NE(print_.find("598/16"), std::string::npos) << print_;
    EXPECT_EQ(print_.find("CALL_PRICE"), std::string::npos) << print_;
}

}  // namespace

namespace {

// PRINT ENVIRONMENT lists the rights of each environment once, under its name: the working copy
// that a held environment is worked on through has that environment's rights, listed with it.
TEST_F(RightsSidePaths, EnvironmentListingGivesEachEnvironmentsRightsOnceUnderItsName) {
    give_environment("E3", kReadByAll);
    EXPECT_EQ(run("environment open=e3 'data/scratch';\n   print environment;"), 0) << log_;
    const size_t heading = print_.find("Rights of environment e3:");
    ASSERT_NE(heading, std::string::npos) << print_;
    EXPECT_EQ(print_.find("Rights of environment", heading + 1), std::string::npos) << print_;
    const size_t owner = print_.find("Owner         : alice");
    EXPECT_GT(owner, heading) << print_;
    EXPECT_EQ(print_.find("Owner", owner + 1), std::string::npos) << print_;
}

}  // namespace
