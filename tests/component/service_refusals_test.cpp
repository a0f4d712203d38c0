// Every service of the table, called with texts that are not what it wants: each answers a
// whole reply document that reads back, with status 1 where a request document does not read,
// and the context goes on serving calls. Calls go through the generic caller, as a client's do.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "component/services/list_xml.h"
#include "component/services/service_call.h"
#include "component/services/service_table.h"
#include "runtime/core/print_internal.h"
#include "runtime/storage/libraries.h"

namespace {

struct Reply {
    bool read = false;
    double status = -1;
    std::string message;
};

Reply read_reply(const char* text, uint32_t length) {
    Reply r;
    qor_list* list = nullptr;
    slnewl(&list, nullptr, 84);
    std::string why;
    r.read = text && svc_read_document(list, std::string_view(text, length), &why);
    slgnd(list, "status", &r.status);
    r.message = std::string(svc_text(list, "message"));
    sldel(list, 1);
    return r;
}

class ServiceRefusals : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        qor_print_set_log_file("/dev/null");
        qor::runtime::library_directory("WORK");
        context_ = rskuvq_init();
    }
    static void TearDownTestSuite() { rskuvq_term(context_); }
    static RSKSVCCTX* context_;
};
RSKSVCCTX* ServiceRefusals::context_ = nullptr;

bool takes_document(const svc_service& row) {
    for (int p = 0; p < row.arity; ++p)
        if (std::strstr(row.params[p].name, "XML")) return true;
    return false;
}

TEST_F(ServiceRefusals, EveryServiceAnswersADocumentToTextsThatAreNotRequests) {
    ASSERT_NE(context_, nullptr);
    for (int i = 0; i < svc_count; ++i) {
        const svc_service& row = svc_services[i];
        // The environment in use stays: these would end or replace it.
        if (std::strcmp(row.method, "DeleteEnvironment") == 0) continue;
        std::vector<const char*> arguments;
        for (int p = 0; p < row.arity; ++p)
            arguments.push_back(row.params[p].kind == risk_param_kind::int32 ? "1" : "not <xml> & such");
        const char* text = nullptr;
        uint32_t length = 0;
        ASSERT_EQ(rskuvq_call(context_, row.method, row.arity, arguments.data(), &text, &length), 0) << row.method;
        const Reply reply = read_reply(text, length);
        EXPECT_TRUE(reply.read) << row.method;
        if (takes_document(row)) {
            EXPECT_EQ(reply.status, 1) << row.method;
            EXPECT_FALSE(reply.message.empty()) << row.method;
        }
    }
    // The context still serves: a request that reads is answered.
    const char* text = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(rskuvq_call(context_, "SetFlagChanged", 0, nullptr, &text, &length), 0);
    EXPECT_EQ(read_reply(text, length).status, 0);
}

// A request that does not read is not echoed, not even the part that did read.
TEST_F(ServiceRefusals, RefusedRequestIsNotEchoed) {
    const char* half = "<L xmlns:xsi='x'><S n='SEEN'>yes</S><N n='X'>bad</N></L>";
    const char* text = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(rskuvq_call(context_, "SetEnvOptions", 1, &half, &text, &length), 0);
    const std::string reply(text, length);
    EXPECT_EQ(reply.find("SEEN"), std::string::npos) << reply;
    EXPECT_NE(reply.find("Invalid inputXML"), std::string::npos) << reply;
}

// The generic caller refuses before any service runs: unknown names, counts, integers.
TEST_F(ServiceRefusals, GenericCallerChecksNamesCountsAndIntegers) {
    const char* text = reinterpret_cast<const char*>(1);
    uint32_t length = 7;
    const char* two[] = {"1", "<L/>"};
    const char* bad_int[] = {"12x", "<L/>"};
    const char* too_big[] = {"2147483648", "<L/>"};
    EXPECT_EQ(rskuvq_call(context_, "NoSuchMethod", 0, nullptr, &text, &length), 1);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(rskuvq_call(context_, "BrowseModel", 2, two, &text, &length), 1);   // not implemented
    EXPECT_EQ(rskuvq_call(context_, "SetTdataInfo", 1, two, &text, &length), 2);
    EXPECT_EQ(rskuvq_call(context_, "SetTdataInfo", 2, bad_int, &text, &length), 3);
    EXPECT_EQ(rskuvq_call(context_, "SetTdataInfo", 2, too_big, &text, &length), 3);
}

}  // namespace

// A session starts with no environment: GetEnvNameList asked first says to open one, in the
// same connection (a client's command line makes one session per call).
TEST(ServiceSessionStart, EnvNameListBeforeAnOpenSaysToOpenOneFirst) {
    qor_print_set_log_file("/dev/null");
    qor::runtime::library_directory("WORK");
    RSKSVCCTX* fresh = rskuvq_init();
    ASSERT_NE(fresh, nullptr);
    const char* text = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(rskuvq_call(fresh, "GetEnvNameList", 0, nullptr, &text, &length), 0);
    const Reply reply = read_reply(text, length);
    EXPECT_EQ(reply.status, 1);
    EXPECT_NE(reply.message.find("no environment is open in this session; call OpenEnvironment first"),
              std::string::npos)
        << reply.message;
    rskuvq_term(fresh);
}
