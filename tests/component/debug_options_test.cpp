// SetDebugOptions sets the categories the DEBUG statement sets, item by item in the order of the
// request list it reads; at the first item missing it stops, the categories before it set.
#include <gtest/gtest.h>

#include <string>

#include "component/services/service_call.h"
#include "component/services/service_table.h"
#include "engine/tables/control_structure.h"
#include "runtime/core/print_internal.h"
#include "runtime/storage/libraries.h"

namespace {

// kItems and kCategories are parallel, 16 entries each: item i sets category i. request() takes a
// prefix of kItems, so this order is also the order the service reads items in.
const char* const kItems[] = {"DEBUG",  "DEBUGD", "DEBUGA", "DEBUGC", "DEBUGF",  "DEBUGG", "DEBUGM", "DEBUGO",
                              "DEBUGP", "DEBUGR", "DEBUGX", "DEBUGAF", "DEBUGE", "DEBUGT", "DEBUGV", "TIMER"};
const uint32_t kCategories[] = {RSKDEBUG_ON,       RSKDEBUG_DETAILED, RSKDEBUG_ANALYSIS, RSKDEBUG_CODEGEN,
                                RSKDEBUG_FILES,    RSKDEBUG_GROUPS,   RSKDEBUG_MEMORY,   RSKDEBUG_OUTPUT,
                                RSKDEBUG_PROJECT,  RSKDEBUG_RESOLVE,  RSKDEBUG_EXEC,     RSKDEBUG_AFTRACE,
                                RSKDEBUG_ENVIRONMENT, RSKDEBUG_INSTRUMENTS, RSKDEBUG_VARIABLES, RSKDEBUG_TIMER};

// A request with the first `count` items, item i holding values[i].
std::string request(int count, const std::string& value) {
    // For count 2 and value "1" this gives <L xmlns:xsi='x'><N n='DEBUG'>1</N><N
    // n='DEBUGD'>1</N></L>. Every item gets the same value.
    std::string text = "<L xmlns:xsi='x'>";
    for (int i = 0; i < count; ++i) text += "<N n='" + std::string(kItems[i]) + "'>" + value + "</N>";
    return text + "</L>";
}

// Each test gets a fresh service context, and the log goes to /dev/null.
class DebugOptions : public ::testing::Test {
protected:
    void SetUp() override {
        qor_print_set_log_file("/dev/null");
        qor::runtime::library_directory("WORK");
        context_ = rskuvq_init();
        ASSERT_NE(context_, nullptr);
    }
    void TearDown() override { rskuvq_term(context_); }
    std::string set(const std::string& text) {
        const char* argument = text.c_str();
        const char* reply = nullptr;
        uint32_t length = 0;
        // The call itself is expected to return 0 even when the service refuses the request, so a
        // refusal shows only in the reply's status item.
        EXPECT_EQ(rskuvq_call(context_, "SetDebugOptions", 1, &argument, &reply, &length), 0);
        return std::string(reply ? reply : "", length);
    }
    // Reads the bitmask that SetDebugOptions writes into the context's control structure.
    uint32_t categories() const { return context_->control->debug_categories; }
    RSKSVCCTX* context_ = nullptr;
};

TEST_F(DebugOptions, EachItemSetsItsCategoryAndAFractionIsCutTowardZero) {
    for (int i = 0; i < 16; ++i) {
        // All off, then item i alone on: only its category is set.
        set(request(16, "0"));
        ASSERT_EQ(categories(), 0u);
        std::string text = "<L xmlns:xsi='x'>";
        for (int k = 0; k < 16; ++k)
            text += "<N n='" + std::string(kItems[k]) + "'>" + (k == i ? "-2.5" : "0.9") + "</N>";
        const std::string reply = set(text + "</L>");
        EXPECT_NE(reply.find("<N n=\"status\">0</N>"), std::string::npos) << reply;
        EXPECT_EQ(categories(), kCategories[i]) << kItems[i];
    }
    // The last pass gave every item but TIMER 0.9, cut to 0, so debug_detail is 0; with every item
    // at 1 it becomes 1.
    EXPECT_EQ(context_->control->debug_detail, 0u);
    set(request(16, "1"));
    EXPECT_EQ(context_->control->debug_detail, 1u);
}

TEST_F(DebugOptions, TheFirstMissingItemStopsWithTheCategoriesBeforeItSet) {
    set(request(16, "0"));
    // The categories of the six items read before the missing one stay set, although the reply has
    // status 1.
    std::string reply = set(request(6, "1"));   // DEBUG to DEBUGG, no DEBUGM
    EXPECT_NE(reply.find("Cannot get debugd options"), std::string::npos) << reply;
    EXPECT_NE(reply.find("<N n=\"status\">1</N>"), std::string::npos) << reply;
    EXPECT_EQ(categories(), RSKDEBUG_ON | RSKDEBUG_DETAILED | RSKDEBUG_ANALYSIS | RSKDEBUG_CODEGEN | RSKDEBUG_FILES |
                                RSKDEBUG_GROUPS);
    // With the first item, DEBUG, missing, nothing is read, so the DETAILED bit set by the
    // previous request is still set.
    reply = set("<L xmlns:xsi='x'><N n='DEBUGD'>0</N></L>");
    EXPECT_NE(reply.find("Cannot get debug options"), std::string::npos) << reply;
    EXPECT_EQ(categories() & RSKDEBUG_DETAILED, RSKDEBUG_DETAILED);   // nothing read, nothing changed
}

}  // namespace
