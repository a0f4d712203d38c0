// The interface over the real component services (skipped in a build without them): the same
// reply bytes by every route for GetEnvNameList, CheckFile and SetCurrencyDisplay("USD", -1),
// and the methods whose reply always refuses answer 0 with status 1 and their own text.
#include <gtest/gtest.h>

#include <string>

#include "component/interface/real_services.h"
#include "risk_fixture.h"

namespace risk_test {
namespace {

// The tests run against the real component services. The spy services installed by the base SetUp
// are replaced.
class RiskRealServices : public RiskFixture {
protected:
    void SetUp() override {
        RiskFixture::SetUp();
        // The skip comes after the base SetUp, so TearDown still runs its leak checks.
        if (!rsk_real_services()->GetEnvNameList) GTEST_SKIP() << "this build has no component services";
        rsk_set_services(rsk_real_services());
    }
    // The reply is read by its result length rather than up to a NUL, and it is freed with that
    // same length. A null reply gives an empty string.
    std::string call(qor_om_route route, int slot, const qor_om_value* values, int32_t* code) {
        char* reply = nullptr;
        *code = qor_om_call_risk(route, ref, iface, &ctx, slot, values, &reply);
        std::string text = reply ? std::string(reply, static_cast<size_t>(qor_om_result_length(reply))) : "";
        qor_om_free_result(&host, reply, qor_om_result_length(reply));
        return text;
    }
};

TEST_F(RiskRealServices, EveryRouteGivesTheSameBytes) {
    make_instance();
    struct Case {
        int slot;
        std::vector<qor_om_value> values;
    } cases[] = {{7, {}},
                 {15, {{0, "nosuch.txt"}, {0, "FILE"}, {0, "I"}, {0, "N"}}},
                 {97, {{0, "USD"}, {-1, nullptr}}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(risk_methods[c.slot].name);
        int32_t code = -7;
        // The stub route's bytes are the reference. The forwarder and marshalled routes must then
        // match them exactly and also answer 0.
        std::string first = call(qor_om_route::stub, c.slot, c.values.data(), &code);
        ASSERT_EQ(code, 0);
        EXPECT_NE(first.find("<?xml"), std::string::npos);
        for (qor_om_route route : {qor_om_route::forwarder, qor_om_route::marshalled}) {
            EXPECT_EQ(call(route, c.slot, c.values.data(), &code), first);
            EXPECT_EQ(code, 0);
        }
    }
}

TEST_F(RiskRealServices, AlwaysRefusingMethodsAnswerTheirOwnText) {
    make_instance();
    struct Case {
        int slot;
        std::vector<qor_om_value> values;
        const char* text;
    } cases[] = {{149, {{0, "x"}}, "Error NewModelInfo not implemented."},
                 {151, {{0, "<L/>"}}, "Error SetModelInfo not implemented."},
                 {152, {{0, "x"}}, "Error DeleteModel not implemented."},
                 {155, {{0, "x"}}, "Error DeleteCatalogEntry not implemented."},
                 {153, {{0, "noSuchAction"}, {0, "<L/>"}}, "Error SetCatalogEntryInfo not implemented."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(risk_methods[c.slot].name);
        int32_t code = -7;
        std::string reply = call(qor_om_route::stub, c.slot, c.values.data(), &code);
        EXPECT_EQ(code, 0);
        // The match ends right after the status node's opening tag, so only the first character of
        // its value is checked.
        EXPECT_NE(reply.find("n=\"status\">1"), std::string::npos) << reply;   // status 1
        EXPECT_NE(reply.find(c.text), std::string::npos) << reply;
    }
}

}  // namespace
}  // namespace risk_test
