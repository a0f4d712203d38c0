// GetCatalogEntryInfo and CheckEnvWriteStatus against an environment given to another owner: an
// entry of an environment's catalog is returned only when the caller (the guest, as for a qor
// program) may read that environment, its stored rights left out; a name of fewer than three levels
// is refused before any catalog is opened; the write status is that of the environment named.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "catalog/access_rights.h"
#include "component/services/list_xml.h"
#include "component/services/service_call.h"
#include "component/services/service_table.h"
#include "tests/component/service_calls.h"
#include "host/files.h"
#include "host/lists.h"
#include "host/save_support.h"
#include "runtime/core/print_internal.h"
#include "runtime/storage/catalog_internal.h"
#include "runtime/storage/libraries.h"
#include "tests/catalog_rights/owner_rights.h"

namespace {

class CatalogEntryRights : public ::testing::Test {
protected:
    void SetUp() override {
        qor_print_set_log_file("/dev/null");
        qor::runtime::library_directory("WORK");
        run_ = ::testing::TempDir() + "/svc_entry_" + std::to_string(::getpid());
        qor_remove_tree(run_);
        ::mkdir(run_.c_str(), 0700);
        context_ = rskuvq_init();
        ASSERT_NE(context_, nullptr);
        // The environment (with a parent, which its INHERIT entry names) is made and saved
        // through the services, then left for another one.
        ASSERT_EQ(status_of(call("NewEnvironment", {request(run_ + "/parent", "")})), 0) << text_;
        ASSERT_EQ(status_of(call("SaveEnvironmentAs", {""})), 0) << text_;
        ASSERT_EQ(status_of(call("NewEnvironment", {request(run_ + "/alicenv", run_ + "/parent")})), 0) << text_;
        ASSERT_EQ(status_of(call("SaveEnvironmentAs", {""})), 0) << text_;
        ASSERT_EQ(status_of(call("NewEnvironment", {request(run_ + "/other", "")})), 0) << text_;
        ASSERT_EQ(xhlasn2("ALICE", run_.c_str(), -1, nullptr), 0);
    }
    void TearDown() override {
        rskuvq_term(context_);
        xhldas2("ALICE");
        qor_remove_tree(run_);
    }
    static std::string request(const std::string& name, const std::string& parent) {
        std::string text = "<L xmlns:xsi='x'><S n='NAME'>" + name + "</S>";
        if (!parent.empty()) text += "<L n='INHERIT'><S>" + parent + "</S></L>";
        return text + "</L>";
    }
    const std::string& call(const char* method, const std::vector<std::string>& arguments) {
        text_ = service_reply(context_, method, arguments);
        return text_;
    }
    static double status_of(const std::string& text) { return reply_status(text); }
    void give_to_alice(uint32_t code) { give_entry_to_alice("ALICE.ALICENV.INHERIT.ZUDO12", code); }
    std::string run_;
    std::string text_;
    RSKSVCCTX* context_ = nullptr;
};

TEST_F(CatalogEntryRights, ReadableEntryIsReturnedWithoutItsStoredRights) {
    give_to_alice(kRightsActive | 0x004);   // read by all
    const std::string& reply = call("GetCatalogEntryInfo", {"ALICE.ALICENV.INHERIT", "zudo12"});
    EXPECT_EQ(status_of(reply), 0) << reply;
    EXPECT_NE(reply.find("<L n=\"CATALOGENTRY\">"), std::string::npos) << reply;
    EXPECT_NE(reply.find("/parent]]>"), std::string::npos) << reply;
    EXPECT_EQ(reply.find("SECURITIES"), std::string::npos) << reply;
}

TEST_F(CatalogEntryRights, EntryOfAnEnvironmentTheCallerMayNotReadIsRefused) {
    give_to_alice(kRightsActive | 0x1C0);   // alice alone
    const std::string& reply = call("GetCatalogEntryInfo", {"ALICE.ALICENV.INHERIT", "ZUDO12"});
    EXPECT_EQ(status_of(reply), 1) << reply;
    EXPECT_NE(reply.find("may not be read"), std::string::npos) << reply;
    EXPECT_EQ(reply.find("CATALOGENTRY"), std::string::npos) << reply;
}

TEST_F(CatalogEntryRights, NamesOfFewerThanThreeLevelsAreRefused) {
    for (const char* name : {"ALICE.ALICENV", "ALICE", "ALICE..INHERIT", ""}) {
        const std::string& reply = call("GetCatalogEntryInfo", {name, "ZUDO12"});
        EXPECT_EQ(status_of(reply), 1) << reply;
        EXPECT_NE(reply.find("requires a 3-level qorname"), std::string::npos) << reply;
    }
}

// A catalog that does not open and an entry it does not hold are told apart, each in its own
// words, and a library name too long for a reference is a catalog that does not open.
TEST_F(CatalogEntryRights, MissingCatalogAndMissingEntryAreNamed) {
    give_to_alice(kRightsActive | 0x004);
    struct Case {
        const char* name;
        const char* type;
        const char* said;
    };
    for (const Case& c : {Case{"ALICE.NOSUCH.INHERIT", "ZUDO12", "Unable to open catalog ALICE.NOSUCH for input."},
                          Case{"NOLIB.ALICENV.INHERIT", "ZUDO12", "Unable to open catalog NOLIB.ALICENV for input."},
                          Case{"LONGLIBRARY.ALICENV.INHERIT", "ZUDO12", "Unable to open catalog LONGLIBR"},
                          Case{"ALICE.ALICENV.NOSUCH", "ZUDO12",
                               "Unable to open entry NOSUCH in catalog ALICE.ALICENV for input."},
                          Case{"ALICE.ALICENV.INHERIT", "SLIST", "Unable to open entry INHERIT in catalog ALICE"}}) {
        SCOPED_TRACE(c.name);
        const std::string& reply = call("GetCatalogEntryInfo", {c.name, c.type});
        EXPECT_EQ(status_of(reply), 1) << reply;
        EXPECT_NE(reply.find(c.said), std::string::npos) << reply;
        EXPECT_EQ(reply.find("Error loading entry"), std::string::npos) << reply;
    }
}

}  // namespace

namespace {

// CheckEnvWriteStatus answers for the environment it is given, not the one in use: a parent the
// guest may only read is not writable while the child in use is.
TEST_F(CatalogEntryRights, WriteStatusIsThatOfTheNamedEnvironment) {
    give_to_alice(kRightsActive | 0x004);   // read by all, written by alice alone
    ASSERT_EQ(status_of(call("NewEnvironment", {request(run_ + "/child", run_ + "/alicenv")})), 0) << text_;
    EXPECT_EQ(status_of(call("CheckEnvWriteStatus", {""})), 0) << text_;
    EXPECT_EQ(status_of(call("CheckEnvWriteStatus", {run_ + "/child"})), 0) << text_;
    EXPECT_EQ(status_of(call("CheckEnvWriteStatus", {run_ + "/alicenv"})), 1) << text_;
    EXPECT_NE(text_.find("is not writable"), std::string::npos) << text_;
    EXPECT_EQ(status_of(call("CheckEnvWriteStatus", {"nowhere"})), 1) << text_;
    EXPECT_NE(text_.find("it is not open"), std::string::npos) << text_;
}

}  // namespace

namespace {

// Options of an environment the guest may read but not write: the store is refused, and the call
// says so (status 1): nothing was stored.
TEST_F(CatalogEntryRights, OptionsOfAnEnvironmentTheCallerMayNotWriteAreRefused) {
    give_to_alice(kRightsActive | 0x004);
    ASSERT_EQ(status_of(call("OpenEnvironment", {run_ + "/alicenv"})), 0) << text_;
    EXPECT_EQ(status_of(call("SetEnvOptions", {"<L xmlns:xsi='x'><L n='SYSTEM'><N n='AUTOSAVE'>1</N></L></L>"})), 1)
        << text_;
    EXPECT_NE(text_.find("Cannot store the environment options."), std::string::npos) << text_;
    EXPECT_EQ(status_of(call("OpenEnvironment", {run_ + "/parent"})), 0) << text_;
    EXPECT_EQ(status_of(call("SetEnvOptions", {"<L xmlns:xsi='x'><L n='SYSTEM'><N n='AUTOSAVE'>1</N></L></L>"})), 0)
        << text_;
}

}  // namespace

namespace {

// Writes a small list as an entry of the environment's catalog, as an object of that member type
// would be stored, then gives it to alice with `code`.
void store_alices_entry(const char* entry, uint32_t code) {
    qor_list* list = nullptr;
    ASSERT_NE(slnewl(&list, nullptr, 84), 0u);
    ASSERT_EQ(slinsc(list, "alice's own text", QOR_SL_APPEND, "SOURCE"), 0);
    ASSERT_EQ(slofile(list, entry, 'W'), 0);
    sldel(list, 0);
    give_entry_to_alice(entry, code);
}

// An object's entry is read only by a caller who may read the object itself, as loading it needs,
// also inside an environment the caller may read.
TEST_F(CatalogEntryRights, EntryOfAnObjectTheCallerMayNotReadIsRefused) {
    give_to_alice(kRightsActive | 0x004);
    struct Case {
        const char* entry;
        uint32_t code;
        double status;
    };
    for (const Case& c : {Case{"ALICE.ALICENV.PRIVATE.RODI24", kRightsActive | 0x1C0, 1},
                          Case{"ALICE.ALICENV.SHARED.RODI24", kRightsActive | 0x1C4, 0}}) {
        SCOPED_TRACE(c.entry);
        store_alices_entry(c.entry, c.code);
        const std::string name(c.entry, std::string_view(c.entry).rfind('.'));
        const std::string& reply = call("GetCatalogEntryInfo", {name, "RODI24"});
        EXPECT_EQ(status_of(reply), c.status) << reply;
        EXPECT_EQ(reply.find("alice's own text") != std::string::npos, c.status == 0) << reply;
    }
}

// ViewEnvInfo describes an environment only to a caller who may read it.
TEST_F(CatalogEntryRights, ViewOfAnEnvironmentTheCallerMayNotReadIsRefused) {
    const std::string view = "<L xmlns:xsi='x'><S n='NAME'>alicenv</S><S n='PATH'>" + run_ + "</S></L>";
    struct Case {
        uint32_t code;
        double status;
    };
    for (const Case& c : {Case{kRightsActive | 0x1C0, 1}, Case{kRightsActive | 0x004, 0}}) {
        SCOPED_TRACE(c.code);
        give_to_alice(c.code);
        const std::string& reply = call("ViewEnvInfo", {view});
        EXPECT_EQ(status_of(reply), c.status) << reply;
        EXPECT_EQ(reply.find("OWNER") != std::string::npos, c.status == 0) << reply;
    }
}

// A SetEnvInfo that fails changes nothing: rights that would take the caller's own write right
// away are refused with everything else the request holds, and a request whose items the service
// cannot find (a root without its namespace attribute) is refused, never answered with success.
TEST_F(CatalogEntryRights, FailedSetEnvInfoChangesNothing) {
    ASSERT_EQ(status_of(call("GetEnvInfo", {})), 0) << text_;
    const std::string before = text_;
    std::string lockout = "<L xmlns:xsi='x'><S n='DESC'>changed</S>";
    for (const char* item : {"READ_SELF", "WRITE_SELF", "EXEC_SELF", "READ_GROUP", "WRITE_GROUP", "EXEC_GROUP",
                             "READ_ALL", "WRITE_ALL", "EXEC_ALL"})
        lockout += std::string("<N n='") + item + "'>0</N>";
    lockout += "</L>";
    for (const std::string& request : {lockout, std::string("<L><S n='DESC'>changed</S></L>")}) {
        SCOPED_TRACE(request);
        EXPECT_EQ(status_of(call("SetEnvInfo", {request})), 1) << text_;
        EXPECT_EQ(status_of(call("GetEnvInfo", {})), 0) << text_;
        EXPECT_EQ(text_, before);
    }
    EXPECT_EQ(status_of(call("SetEnvInfo", {"<L xmlns:xsi='x'><S n='DESC'>changed</S></L>"})), 0) << text_;
    EXPECT_EQ(status_of(call("GetEnvInfo", {})), 0) << text_;
    EXPECT_NE(text_.find("changed"), std::string::npos) << text_;
}

// An environment whose save lock another holder keeps beyond the wait is not opened: the call
// says so (status 1) instead of answering 0 after the wait was given up; once the lock is free
// the same call opens it.
TEST_F(CatalogEntryRights, OpenEnvironmentFailsWhenItsSaveLockCannotBeHad) {
    const int previous = qor::runtime::set_catalog_busy_timeout(200);
    qor_env_lock* lock = nullptr;
    ASSERT_EQ(qor_lock_environment("ALICE", "parent", 0, &lock), 0);
    EXPECT_EQ(status_of(call("OpenEnvironment", {run_ + "/parent"})), 1) << text_;
    qor_unlock_environment(lock);
    EXPECT_EQ(status_of(call("OpenEnvironment", {run_ + "/parent"})), 0) << text_;
    qor::runtime::set_catalog_busy_timeout(previous);
}

// An output path that is the environment's own directory, or one above it, would make every save
// fail (the save backs the output path up beside the catalog, inside what it copies): it is
// refused, the output path stays, and the environment is still saved. A directory beside it is
// taken.
TEST_F(CatalogEntryRights, OutputPathHoldingTheEnvironmentIsRefused) {
    ASSERT_EQ(status_of(call("OpenEnvironment", {run_ + "/parent"})), 0) << text_;
    ASSERT_EQ(status_of(call("GetEnvInfo", {})), 0) << text_;
    const std::string before = text_;
    for (const std::string& outpath : {run_, run_ + "/", run_ + "/../" + run_.substr(run_.rfind('/') + 1),
                                       run_.substr(0, run_.rfind('/'))}) {
        SCOPED_TRACE(outpath);
        EXPECT_EQ(status_of(call("SetEnvInfo", {"<L xmlns:xsi='x'><S n='OUTPATH'>" + outpath + "</S></L>"})), 1)
            << text_;
        EXPECT_EQ(status_of(call("GetEnvInfo", {})), 0) << text_;
        EXPECT_EQ(text_, before);
        EXPECT_EQ(status_of(call("SaveEnvironmentAs", {""})), 0) << text_;
    }
    ::mkdir((run_ + "/results").c_str(), 0700);
    EXPECT_EQ(status_of(call("SetEnvInfo", {"<L xmlns:xsi='x'><S n='OUTPATH'>" + run_ + "/results</S></L>"})), 0)
        << text_;
    EXPECT_EQ(status_of(call("SaveEnvironmentAs", {""})), 0) << text_;
    EXPECT_EQ(status_of(call("GetEnvInfo", {})), 0) << text_;
    EXPECT_NE(text_.find(run_.substr(run_.rfind('/')) + "/results/]]"), std::string::npos) << text_;
}

}  // namespace

namespace {

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The component's writes into an environment the guest may read but not write: a save of a
// change, and a model added, are refused and leave the catalog's bytes as they were.
TEST_F(CatalogEntryRights, ComponentWritesWithoutTheWriteRightAreRefused) {
    give_to_alice(kRightsActive | 0x004);
    const std::string catalog = run_ + "/alicenv.qor7bcat";
    ASSERT_EQ(status_of(call("OpenEnvironment", {run_ + "/alicenv"})), 0) << text_;
    const std::string before = file_bytes(catalog);
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(status_of(call("AddModel", {"gm", "a model", "0"})), 1) << text_;
    ASSERT_EQ(status_of(call("SetFlagChanged", {})), 0) << text_;
    EXPECT_EQ(status_of(call("SaveEnvironmentAs", {""})), 1) << text_;
    EXPECT_TRUE(file_bytes(catalog) == before);
}

}  // namespace
