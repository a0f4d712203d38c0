// The real component services as a RiskServices set. Until the services of this module are
// built, an instance cannot start its service context: the constructor answers 1 and says why.
#include "component/interface/real_services.h"
#include "host/print.h"

namespace {

void* no_services() {
    xpslog("%s", "ERROR: The component services are not available in this build.");
    return nullptr;
}

void no_term(void*) {}

const RiskServices real = [] {
    RiskServices set{};
    set.init = no_services;
    set.term = no_term;
    return set;
}();

}  // namespace

const RiskServices* rsk_real_services() { return &real; }
