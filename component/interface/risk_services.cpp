// The service set the implementations call: the real component services, the echo services
// when QOR_COMPONENT_ECHO_SERVICES=1, or a set a test put in their place.
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "component/interface/risk_services.h"
#include "component/interface/echo_services.h"
#include "component/interface/real_services.h"

namespace {

std::atomic<const RiskServices*> installed{nullptr};

bool echo_chosen() {
    const char* choice = std::getenv("QOR_COMPONENT_ECHO_SERVICES");
    return choice && std::strcmp(choice, "1") == 0;
}

}  // namespace

const RiskServices* rsk_services() {
    const RiskServices* services = installed.load();
    if (services) return services;
    static const bool echo = echo_chosen();
    return echo ? rsk_echo_services() : rsk_real_services();
}

void rsk_set_services(const RiskServices* services) { installed = services; }
