// Every row of the service table against an environment the caller (the guest, as for a qor
// program) may read but not write: each call with names of objects that do not exist, with a text
// that is not XML, and with a document without NAME, answers a whole reply document that reads
// back, and leaves the environment's catalog as it was; a call that would write it is refused.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "catalog/access_rights.h"
#include "component/services/engine_access.h"
#include "component/services/list_xml.h"
#include "component/services/service_call.h"
#include "component/services/service_table.h"
#include "tests/component/service_calls.h"
#include "engine/tables/catalog_records.h"
#include "host/files.h"
#include "host/lists.h"
#include "host/save_support.h"
#include "runtime/core/print_internal.h"
#include "runtime/storage/libraries.h"
#include "tests/catalog_rights/owner_rights.h"

namespace {

struct Reply {
    bool read = false;
    double status = -1;
    std::string message;
};

Reply read_reply(const std::string& text) {
    Reply r;
    qor_list* list = nullptr;
    slnewl(&list, nullptr, 84);
    r.read = svc_read_document(list, text, nullptr);
    slgnd(list, "status", &r.status);
    r.message = std::string(svc_text(list, "message"));
    sldel(list, 1);
    return r;
}

std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool takes_document(const svc_service& row) {
    for (int p = 0; p < row.arity; ++p)
        if (std::strstr(row.params[p].name, "XML")) return true;
    return false;
}

// Rows that replace or end the environment in use, or save it under the name they are given:
// they are not called here.
const std::set<std::string> kNotCalled = {"OpenEnvironment", "NewEnvironment", "DeleteEnvironment",
                                          "SaveEnvironmentAs"};

class ServiceRows : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        qor_print_set_log_file("/dev/null");
        qor::runtime::library_directory("WORK");
        run_ = ::testing::TempDir() + "/svc_rows_" + std::to_string(::getpid());
        qor_remove_tree(run_);
        ::mkdir(run_.c_str(), 0700);
        context_ = rskuvq_init();
        ASSERT_NE(context_, nullptr);
        // A desk with a variable, a filter and a report, saved, then given to alice, who lets
        // others read and run it but not write it.
        ASSERT_EQ(call("NewEnvironment", {"<L xmlns:xsi='x'><S n='NAME'>" + run_ + "/desk</S></L>"}).status, 0);
        ASSERT_EQ(call("SetFilterInfo", {"1", "<L xmlns:xsi='x'><S n='NAME'>big</S><S n='FILTER'>1 > 0</S></L>"}).status, 0);
        ASSERT_EQ(call("SetRiskreportInfo", {"<L xmlns:xsi='x'><S n='NAME'>daily</S><S n='FILENAME'>daily.qor</S></L>"})
                      .status,
                  0);
        ASSERT_EQ(call("SaveEnvironmentAs", {""}).status, 0);
        ASSERT_EQ(xhlasn2("ALICE", run_.c_str(), -1, nullptr), 0);
        give_to_alice(kRightsActive | 0x1C0 | 0x005);
        ASSERT_EQ(call("OpenEnvironment", {run_ + "/desk"}).status, 0) << text_;
    }
    static void TearDownTestSuite() {
        rskuvq_term(context_);
        xhldas2("ALICE");
        qor_remove_tree(run_);
    }
    static void give_to_alice(uint32_t code) { give_entry_to_alice("ALICE.DESK.INHERIT.ZUDO12", code); }
    static Reply call(const char* method, const std::vector<std::string>& arguments) {
        text_ = service_reply(context_, method, arguments);
        return read_reply(text_);
    }
    // The catalogs the environment in use is kept in (the working copy and the real one).
    static std::string catalogs() {
        std::string all;
        for (const RSKENV* environment : {context_->control->current_environment, context_->control->held_environment})
            if (environment) all += file_text(std::string(svc_name(environment->catalog_file))) + "\n--\n";
        return all;
    }
    // Calls a row with the same text for every string parameter ("1" for integers).
    static Reply call_row(const svc_service& row, const std::string& text) {
        std::vector<std::string> arguments;
        for (int p = 0; p < row.arity; ++p)
            arguments.push_back(row.params[p].kind == risk_param_kind::int32 ? std::string("1") : text);
        return call(row.method, arguments);
    }
    static std::string run_;
    static std::string text_;
    static RSKSVCCTX* context_;
};
std::string ServiceRows::run_;
std::string ServiceRows::text_;
RSKSVCCTX* ServiceRows::context_ = nullptr;

// Each row with a name no object has, a text that is not XML and a document without NAME:
// a reply that reads, status 1 where a document does not read or lacks what the row needs, and
// the catalog as it was.
TEST_F(ServiceRows, EveryRowAnswersBadArgumentsWithoutChangingTheCatalog) {
    const std::string no_name = "<L xmlns:xsi='x'><S n='DESC'>no name</S></L>";
    int called = 0;
    for (int i = 0; i < svc_count; ++i) {
        const svc_service& row = svc_services[i];
        if (kNotCalled.count(row.method)) continue;
        ++called;
        for (const std::string& text : {std::string("nosuchobject"), std::string("not <xml> & such"), no_name}) {
            const std::string before = catalogs();
            const Reply reply = call_row(row, text);
            EXPECT_TRUE(reply.read) << row.method << " " << text << "\n" << text_;
            EXPECT_EQ(catalogs(), before) << row.method << " " << text;
            if (!takes_document(row) || text == "nosuchobject") continue;
            EXPECT_EQ(reply.status, 1) << row.method << " " << text << "\n" << text_;
            EXPECT_FALSE(reply.message.empty()) << row.method << " " << text;
        }
    }
    EXPECT_GT(called, 140);
    // The context goes on serving.
    EXPECT_EQ(call("GetFilterInfo", {"big"}).status, 0) << text_;
}

// The rows that replace or end the environment in use, with what they cannot use: refused, and
// the desk's catalog as it was (a failed open leaves the temporary environment in use).
TEST_F(ServiceRows, EnvironmentRowsRefuseWhatTheyCannotUse) {
    // The desk itself, not the working copy the engine holds it in.
    const RSKCON* con = context_->control;
    const RSKENV* desk = con->held_environment ? con->held_environment : con->current_environment;
    ASSERT_NE(desk, nullptr);
    const std::string desk_catalog(svc_name(desk->catalog_file));
    const std::string before = file_text(desk_catalog);
    ASSERT_FALSE(before.empty()) << desk_catalog;
    EXPECT_EQ(call("NewEnvironment", {"not <xml> & such"}).status, 1) << text_;
    EXPECT_EQ(call("NewEnvironment", {"<L xmlns:xsi='x'><S n='DESC'>no name</S></L>"}).status, 1) << text_;
    EXPECT_EQ(call("DeleteEnvironment", {run_ + "/nosuchobject"}).status, 1) << text_;
    EXPECT_EQ(call("DeleteEnvironment", {run_ + "/desk"}).status, 1) << text_;   // alice's, not the guest's
    EXPECT_EQ(call("OpenEnvironment", {run_ + "/nosuchobject"}).status, 1) << text_;
    EXPECT_EQ(file_text(desk_catalog), before);
    ASSERT_EQ(call("OpenEnvironment", {run_ + "/desk"}).status, 0) << text_;
    EXPECT_EQ(call("GetFilterInfo", {"big"}).status, 0) << text_;
}

// Requests that would write the environment, each whole, are refused and change nothing.
TEST_F(ServiceRows, WritesToAnEnvironmentTheCallerMayNotWriteAreRefused) {
    struct Write {
        const char* method;
        std::vector<std::string> arguments;
    };
    const std::vector<Write> writes = {
        {"SetFilterInfo", {"1", "<L xmlns:xsi='x'><S n='NAME'>small</S><S n='FILTER'>1 > 2</S></L>"}},
        {"SetFilterInfo", {"1", "<L xmlns:xsi='x'><S n='NAME'>big</S><S n='FILTER'>1 > 2</S></L>"}},
        {"DeleteFilter", {"big"}},
        {"SetRiskreportInfo", {"<L xmlns:xsi='x'><S n='NAME'>weekly</S><S n='FILENAME'>w.qor</S></L>"}},
        {"DeleteRiskreport", {"daily"}},
        {"SetTimegridInfo", {"<L xmlns:xsi='x'><S n='NAME'>grid</S><L n='GRID'><N>1</N></L></L>"}},
        {"AddPackageSymbol", {"tools", "other", "Desk tools"}},
        {"SetEnvInfo", {"<L xmlns:xsi='x'><S n='DESC'>changed</S></L>"}},
        {"SetEnvOptions", {"<L xmlns:xsi='x'><L n='SYSTEM'><N n='AUTOSAVE'>1</N></L></L>"}},
    };
    for (const Write& w : writes) {
        const std::string before = catalogs();
        const Reply reply = call(w.method, w.arguments);
        EXPECT_EQ(reply.status, 1) << w.method << "\n" << text_;
        EXPECT_EQ(catalogs(), before) << w.method;
    }
    EXPECT_EQ(call("GetFilterInfo", {"big"}).status, 0) << text_;
    EXPECT_NE(text_.find("1 > 0"), std::string::npos) << text_;
    EXPECT_EQ(call("GetFilterInfo", {"small"}).status, 1) << text_;
    EXPECT_EQ(call("GetRiskreportInfo", {"daily"}).status, 0) << text_;
    EXPECT_EQ(call("GetRiskreportInfo", {"weekly"}).status, 1) << text_;
}

}  // namespace
