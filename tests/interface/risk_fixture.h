// A Risk class registered in a fresh object model with a spy set of component services: every
// spy records its slot and arguments and answers a document of its own (no NUL after it). The
// fixture makes one instance and its Risk interface, and at the end checks that every
// allocation, reference, interface and instance was given back.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "component/interface/risk_class.h"
#include "component/interface/risk_services.h"
#include "host/om.h"

namespace risk_test {

struct SpyState {
    int slot = -1;
    std::vector<std::string> args;
    int calls = 0;
    bool answer_null = false;     // the next services answer no document
    bool refuse_init = false;     // the service context cannot start
    int sleep_ms = 0;             // each service call takes this long
    std::atomic<int> in_flight{0};
    std::atomic<int> most_in_flight{0};
    int contexts_live = 0;
    std::string document;
};
SpyState& spy();
const RiskServices* spy_services();
// The document a spy of this slot answers for these arguments.
std::string spy_document(int slot, const std::vector<std::string>& args);

class RiskFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Makes the class, an instance and its interface; false (and a test failure) on failure.
    void make_instance();
    void end_instance();
    void expect_nothing_left();

    qor_om_host host;
    qor_om_context ctx;
    qor_om_compref* ref = nullptr;
    qor_om_interface* iface = nullptr;
    bool registered = false;
};

}  // namespace risk_test
