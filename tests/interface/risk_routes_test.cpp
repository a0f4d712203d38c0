// One table, three routes: the class data built from the method table, its trace texts, and
// every slot called in process through its stub, its forwarder and a marshalled block against
// the spy services: the arguments arrive unchanged, the reply bytes are the service's document
// and nothing else, and the slots that are not implemented answer 3 without a service call.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "component/interface/trace_texts.h"
#include "risk_fixture.h"

namespace risk_test {
namespace {

// Widens byte by byte, which is only correct for ASCII input.
std::u32string text32(const char* ascii) { return std::u32string(ascii, ascii + std::strlen(ascii)); }

TEST(RiskTable, AritiesIntegerParametersUnimplementedSlotsAndRoutines) {
    int by_arity[5] = {};
    std::vector<int> integer_slots, none_slots;
    // Slots 0 and 1 are left out. The arity counts sum to 154, so the loop requires
    // RISK_METHOD_COUNT to be 156.
    for (int s = 2; s < RISK_METHOD_COUNT; ++s) {
        const risk_method& m = risk_methods[s];
        ++by_arity[m.arity];
        for (int p = 0; p < m.arity; ++p)
            if (m.params[p].kind == risk_param_kind::int32) integer_slots.push_back(s);
        if (m.implementation == risk_implementation::none) none_slots.push_back(s);
    }
    EXPECT_EQ(by_arity[0], 43);
    EXPECT_EQ(by_arity[1], 77);
    EXPECT_EQ(by_arity[2], 24);
    EXPECT_EQ(by_arity[3], 9);
    EXPECT_EQ(by_arity[4], 1);
    // UpdateGraph (121) has two integers.
    EXPECT_EQ(integer_slots, (std::vector<int>{33, 40, 41, 48, 55, 92, 97, 98, 100, 118, 121, 121, 129}));
    EXPECT_EQ(none_slots, (std::vector<int>{12, 13, 16, 19, 20, 21, 22, 23}));
    EXPECT_STREQ(risk_methods[2].routine, "rskuvq_openEnvironment");
    EXPECT_STREQ(risk_methods[3].routine, "rskuvq_saveEnvironmentAs");
    EXPECT_STREQ(risk_methods[4].routine, "rskuvq_getEnvInfo");
}

TEST(RiskTable, TraceTextsAndMonitorNames) {
    const RiskTraceTexts& s0 = rsk_trace_texts[0];
    // The texts are UTF-32, so they are compared as u32string. The %p, %Ws and %d placeholders are
    // part of the expected text.
    EXPECT_EQ(std::u32string(s0.call), text32("UVQ CALL {compRef:%p}->Risk::SetParent(): "));
    EXPECT_EQ(std::u32string(s0.success), text32("UVQ RETURN 0={compRef:%p}->Risk::SetParent(): "));
    EXPECT_EQ(std::u32string(rsk_trace_texts[1].success),
              text32("UVQ RETURN 0={compRef:%p}->Risk::GetMethodsInterface():  retval={%p} "));
    const RiskTraceTexts& s2 = rsk_trace_texts[2];
    EXPECT_EQ(std::u32string(s2.call), text32("UVQ CALL {compRef:%p}->Risk::OpenEnvironment():  EnvironmentName=%Ws "));
    EXPECT_EQ(std::u32string(s2.early), text32("UVQ COMPREF-RETN (Early) %p={compRef:%p}->Risk::OpenEnvironment()"));
    EXPECT_EQ(std::u32string(s2.success), text32("UVQ RETURN 0={compRef:%p}->Risk::OpenEnvironment():  retval=%Ws "));
    EXPECT_EQ(std::u32string(s2.failure), text32("UVQ RETURN %d={compRef:%p}->Risk::OpenEnvironment() : text=%Ws"));
    EXPECT_EQ(std::u32string(rsk_trace_texts[97].call),
              text32("UVQ CALL {compRef:%p}->Risk::SetCurrencyDisplay():  currencyCode=%Ws  displayFlag=%d "));
    EXPECT_EQ(std::u32string(rsk_trace_texts[121].call),
              text32("UVQ CALL {compRef:%p}->Risk::UpdateGraph():  actionName=%Ws  byVarIndex=%d  byValueIndex=%d "));
    EXPECT_STREQ(rsk_monitor_names[0], "Risk::SetParent");
    EXPECT_STREQ(rsk_monitor_names[155], "Risk::DeleteCatalogEntry");
}

class RiskClassDataTest : public RiskFixture {};

// The three stub tables are offset differently. Local stubs are indexed by slot, forwarders by
// slot + 1 and marshalled stubs by slot + 2. For example, slot 1 maps to forwarders[2] and
// pe_stubs[3]. The destructor sits one past the last implementation.
TEST_F(RiskClassDataTest, TablesHoldTheRoutinesInSlotOrder) {
    make_instance();
    auto* cls = static_cast<RiskClassObject*>(ref->class_object);
    const RiskClassData* data = cls->class_data;
    EXPECT_EQ(std::memcmp(data->magic, "CLAD", 4), 0);
    EXPECT_EQ(std::string(data->module_name), "TOLVIXI");
    EXPECT_EQ(data->module_name_length, 7);
    EXPECT_EQ(std::string(data->interface_name), "Risk");
    EXPECT_EQ(data->interface_name_length, 4);
    // The module name is zero-padded after its 7 characters, up to the field's full size.
    for (size_t b = 7; b < sizeof data->module_name; ++b) EXPECT_EQ(data->module_name[b], 0);
    EXPECT_EQ(data->pe_stubs[2], nullptr);   // SetParent has no marshalled stub
    for (int s = 1; s < RISK_METHOD_COUNT; ++s) {
        EXPECT_NE(data->pe_stubs[s + 2], nullptr) << s;
        EXPECT_NE(data->forwarders[s + 1], nullptr) << s;
    }
    for (int s = 0; s < RISK_METHOD_COUNT; ++s) EXPECT_NE(data->local_stubs[s], nullptr) << s;
    EXPECT_EQ(reinterpret_cast<void*>(data->implementations[RISK_METHOD_COUNT]),
              reinterpret_cast<void*>(&rskV1m0Comp__dtor));
    EXPECT_EQ(data->allocator, &host.class_data_allocator);
    EXPECT_EQ(cls->count.load(), 2);   // the class and its one instance
    EXPECT_EQ(cls->instances_created.load(), 1);
}

// Arguments of slot s: strings that name the slot and the position, and -1 for every integer.
struct SlotArgs {
    // This vector owns the strings that the values point into. It is resized to four, the largest
    // arity, before any c_str() is taken, so no later growth moves them.
    std::vector<std::string> texts;
    // Each value is laid out in parameter order, ready for qor_om_call_risk.
    std::vector<qor_om_value> values;
    // This is what record should log, in arg_text form.
    std::vector<std::string> expected;
};

SlotArgs args_for(int slot) {
    const risk_method& m = risk_methods[slot];
    SlotArgs a;
    a.texts.resize(4);
    for (int p = 0; p < m.arity; ++p) {
        if (m.params[p].kind == risk_param_kind::int32) {
            // Every integer is -1, so it is recorded as "i:-1".
            a.values.push_back({-1, nullptr});
            a.expected.push_back("i:-1");
        } else {
            // For example, slot 15, position 0 gives "v15.0 <&>". The markup characters must reach
            // the service unchanged.
            a.texts[p] = "v" + std::to_string(slot) + "." + std::to_string(p) + " <&>";
            a.values.push_back({0, a.texts[p].c_str()});
            a.expected.push_back("s:" + a.texts[p]);
        }
    }
    return a;
}

class RiskRoutes : public RiskFixture, public ::testing::WithParamInterface<qor_om_route> {};

// spy().slot is reset so a previous slot's value cannot pass. The reply starts at a sentinel, so a
// route that leaves it untouched is detected.
TEST_P(RiskRoutes, EverySlotReachesItsServiceUnchangedAndRepliesItsDocumentExactly) {
    make_instance();
    for (int slot = 2; slot < RISK_METHOD_COUNT; ++slot) {
        SCOPED_TRACE(risk_methods[slot].name);
        SlotArgs a = args_for(slot);
        spy().slot = -1;
        int calls_before = spy().calls;
        char sentinel = 0;
        char* reply = &sentinel;
        int32_t code = qor_om_call_risk(GetParam(), ref, iface, &ctx, slot, a.values.data(), &reply);
        // Unimplemented slots answer 3, clear the reply and never reach a spy.
        if (risk_methods[slot].implementation == risk_implementation::none) {
            EXPECT_EQ(code, 3);
            EXPECT_EQ(reply, nullptr);
            EXPECT_EQ(spy().calls, calls_before);
            continue;
        }
        ASSERT_EQ(code, 0);
        EXPECT_EQ(spy().slot, slot);
        EXPECT_EQ(spy().args, a.expected);
        ASSERT_NE(reply, nullptr);
        std::string expected = spy_document(slot, a.expected);
        // The spy's buffer has "GARBAGE" after the document. The exact length and a NUL at
        // expected.size() show that the route copied only the document and terminated it itself.
        ASSERT_EQ(qor_om_result_length(reply), static_cast<int32_t>(expected.size()));
        EXPECT_EQ(std::string(reply, expected.size()), expected);
        EXPECT_EQ(reply[expected.size()], '\0');   // the string's own terminator, not counted
        qor_om_free_result(&host, reply, qor_om_result_length(reply));
    }
}

// Every route must turn a null document into answer 1 and a null reply, and must leave no string
// block allocated.
TEST_P(RiskRoutes, NoDocumentAnswersOneAndClearsTheReply) {
    make_instance();
    spy().answer_null = true;
    // Slot 7 is the same slot that the real-services test calls with no arguments.
    SlotArgs a = args_for(7);
    char sentinel = 0;
    char* reply = &sentinel;
    EXPECT_EQ(qor_om_call_risk(GetParam(), ref, iface, &ctx, 7, a.values.data(), &reply), 1);
    EXPECT_EQ(reply, nullptr);
    EXPECT_EQ(host.string_allocator.live_blocks.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(AllRoutes, RiskRoutes,
                         ::testing::Values(qor_om_route::stub, qor_om_route::forwarder, qor_om_route::marshalled),
                         [](const ::testing::TestParamInfo<qor_om_route>& info) {
                             // Gives each instantiated test a readable suffix instead of an index.
                             return info.param == qor_om_route::stub        ? std::string("stub")
                                    : info.param == qor_om_route::forwarder ? std::string("forwarder")
                                                                            : std::string("marshalled");
                         });

}  // namespace
}  // namespace risk_test
