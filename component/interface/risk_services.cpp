// The service set the implementations call: the real component services, or a set a test put
// in their place.
#include <atomic>

#include "component/interface/risk_services.h"
#include "component/interface/real_services.h"

namespace {

std::atomic<const RiskServices*> installed{nullptr};

}  // namespace

const RiskServices* rsk_services() {
    const RiskServices* services = installed.load();
    return services ? services : rsk_real_services();
}

void rsk_set_services(const RiskServices* services) { installed = services; }
