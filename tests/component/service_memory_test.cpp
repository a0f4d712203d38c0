// Service calls while the n-th allocation from the call on fails, for every n until the call runs
// through: the reply buffer's growth, the lists a call makes, the catalog entries it loads. Each
// failure answers a reply that reads (status 1) or no reply at all (null, length 0, "Memory
// error." in the log); the next call on the context answers from an empty buffer; a context that
// cannot be made is null.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "component/services/list_xml.h"
#include "component/services/service_call.h"
#include "component/services/service_table.h"
#include "host/files.h"
#include "host/lists.h"
#include "host/pool.h"
#include "host/save_support.h"
#include "runtime/core/print_internal.h"
#include "runtime/storage/libraries.h"

namespace {

std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool reads(const char* text, uint32_t length, double* status) {
    qor_list* list = nullptr;
    slnewl(&list, nullptr, 84);
    const bool ok = text && svc_read_document(list, std::string_view(text, length), nullptr);
    slgnd(list, "status", status);
    sldel(list, 1);
    return ok;
}

class ServicesUnderMemoryFailure : public ::testing::Test {
protected:
    void SetUp() override {
        run_ = ::testing::TempDir() + "/svc_memory_" + std::to_string(::getpid());
        qor_remove_tree(run_);
        ::mkdir(run_.c_str(), 0700);
        log_ = run_ + "/log";
        qor_print_set_log_file(log_.c_str());
        qor::runtime::library_directory("WORK");
        context_ = rskuvq_init();
        ASSERT_NE(context_, nullptr);
        ASSERT_EQ(status("NewEnvironment", {"<L xmlns:xsi='x'><S n='NAME'>" + run_ + "/desk</S></L>"}), 0);
        ASSERT_EQ(status("SetFilterInfo", {"1", "<L xmlns:xsi='x'><S n='NAME'>big</S><S n='FILTER'>1 > 0</S></L>"}), 0);
        ASSERT_EQ(status("SaveEnvironmentAs", {""}), 0);
    }
    void TearDown() override {
        qor_pool_fail_nth(0);
        rskuvq_term(context_);
        qor_print_set_log_file("/dev/null");
        if (!getenv("KEEP")) qor_remove_tree(run_);
    }
    double status(const char* method, const std::vector<std::string>& arguments) {
        std::vector<const char*> texts;
        for (const std::string& a : arguments) texts.push_back(a.c_str());
        const char* reply = nullptr;
        uint32_t length = 0;
        EXPECT_EQ(rskuvq_call(context_, method, static_cast<int>(texts.size()), texts.data(), &reply, &length), 0);
        double s = -1;
        EXPECT_TRUE(reads(reply, length, &s)) << method;
        return s;
    }
    // Fails the n-th allocation of one call, for n = 1, 2, ... until the call runs through.
    // Answers how many calls answered no reply.
    int fail_each_allocation(const char* method, const std::vector<std::string>& arguments,
                             const std::function<void(const char*, long)>& check = {}) {
        std::vector<const char*> texts;
        for (const std::string& a : arguments) texts.push_back(a.c_str());
        int without_reply = 0;
        for (long n = 1; n < 100000; ++n) {
            const char* reply = reinterpret_cast<const char*>(1);
            uint32_t length = 77;
            qor_pool_fail_nth(n);
            const int rc = rskuvq_call(context_, method, static_cast<int>(texts.size()), texts.data(), &reply, &length);
            const long left = qor_pool_fail_nth(0);
            EXPECT_EQ(rc, 0) << method << " n=" << n;
            double s = -1;
            if (reply == nullptr) {
                ++without_reply;
                EXPECT_EQ(length, 0u) << method << " n=" << n;
                EXPECT_NE(file_text(log_).find("Memory error."), std::string::npos) << method << " n=" << n;
            } else {
                EXPECT_TRUE(reads(reply, length, &s)) << method << " n=" << n;
                if (std::string_view(reply, length).find("The service was stopped with code") != std::string_view::npos)
                    ++stopped_;
                // A call the failure reached either fails or did its work whole (a failure the
                // engine recovers from, as a message it cannot keep, is no failure of the call).
                if (left == 0 && s == 0 && check) check(method, n);
            }
            // The context answers the next call from an empty buffer.
            EXPECT_EQ(status("SetFlagChanged", {}), 0) << method << " n=" << n;
            if (left > 0) return without_reply;   // the failure did not come: the call ran through
        }
        ADD_FAILURE() << method << " never ran through";
        return without_reply;
    }
    std::string run_;
    std::string log_;
    RSKSVCCTX* context_ = nullptr;
    int stopped_ = 0;   // calls an engine exit ended (status 1, the exit's code in the message)
};

TEST_F(ServicesUnderMemoryFailure, ReplyGrowthListsAndEntryLoadsFailWholeAndTheContextGoesOn) {
    // A long reply (the buffer grows several times), an object's stored list read from the
    // catalog, a list made from the object table, an echoed request.
    EXPECT_GT(fail_each_allocation("GetEnvInfo", {}), 0);
    fail_each_allocation("GetFilterInfo", {"big"});
    fail_each_allocation("GetFiltersList", {});
    fail_each_allocation("SetDebugOptions", {"<L xmlns:xsi='x'><N n='DEBUG'>0</N></L>"});
    EXPECT_EQ(status("GetFilterInfo", {"big"}), 0);
}

// Opening an environment under memory failure: engine routines that end their step (an exit when
// a pool cannot be made) end only the call, and the environment opens again afterwards.
TEST_F(ServicesUnderMemoryFailure, AnOpenThatRunsOutOfMemoryEndsOnlyTheCall) {
    fail_each_allocation("OpenEnvironment", {run_ + "/desk"}, [this](const char* method, long n) {
        EXPECT_EQ(status("GetFilterInfo", {"big"}), 0) << method << " n=" << n;
        EXPECT_EQ(status("GetVariable", {"Holding"}), 0) << method << " n=" << n;
    });
    EXPECT_GT(stopped_, 0);
    EXPECT_EQ(status("OpenEnvironment", {run_ + "/desk"}), 0);
    EXPECT_EQ(status("GetFilterInfo", {"big"}), 0);
}

// Viewing another environment under memory failure: whatever the outcome, the environment in use
// is the desk afterwards, with its objects, and no other environment is left attached to it.
TEST_F(ServicesUnderMemoryFailure, AViewThatRunsOutOfMemoryLeavesTheEnvironmentInUse) {
    ASSERT_EQ(status("NewEnvironment", {"<L xmlns:xsi='x'><S n='NAME'>" + run_ + "/child</S><L n='INHERIT'><S>" +
                                            run_ + "/desk</S></L></L>"}),
              0);
    ASSERT_EQ(status("SaveEnvironmentAs", {""}), 0);
    ASSERT_EQ(status("OpenEnvironment", {run_ + "/desk"}), 0);
    const std::string view = "<L xmlns:xsi='x'><S n='NAME'>child</S><S n='PATH'>" + run_ +
                             "</S><L n='INHERIT'><S>" + run_ + "/desk</S></L></L>";
    int calls = 0;
    for (long n = 1; n < 100000; ++n) {
        qor_pool_fail_nth(n);
        const char* argument = view.c_str();
        const char* reply = nullptr;
        uint32_t length = 0;
        rskuvq_call(context_, "ViewEnvInfo", 1, &argument, &reply, &length);
        const long left = qor_pool_fail_nth(0);
        ++calls;
        ASSERT_EQ(status("GetFilterInfo", {"big"}), 0) << "n=" << n;
        const char* none[] = {nullptr};
        rskuvq_call(context_, "GetEnvNameList", 0, none, &reply, &length);
        const std::string names(reply ? reply : "", length);
        ASSERT_NE(names.find("desk"), std::string::npos) << "n=" << n << "\n" << names;
        ASSERT_EQ(names.find("child"), std::string::npos) << "n=" << n << "\n" << names;
        if (left > 0) break;
    }
    EXPECT_GT(calls, 10);
}

TEST_F(ServicesUnderMemoryFailure, AContextThatCannotBeMadeIsNull) {
    int null_contexts = 0;
    for (long n = 1; n < 100000; ++n) {
        qor_pool_fail_nth(n);
        RSKSVCCTX* made = rskuvq_init();
        const long left = qor_pool_fail_nth(0);
        if (made == nullptr) ++null_contexts;
        else EXPECT_EQ(status("SetFlagChanged", {}), 0);
        rskuvq_term(made);
        if (left > 0) break;
    }
    EXPECT_GT(null_contexts, 0);
}

}  // namespace
