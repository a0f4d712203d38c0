// The analyses' and result output's services the project run reaches before they are part of
// this build: each gives the internal-error line "<name>: not yet available." and fails.
#include "engine/run/analysis_services.h"
#include "engine/run/run_dependencies.h"

#include "host/print.h"

namespace {
int not_yet_available(const char* name) {
    xebug("%s: not yet available.", name);
    return 1;
}
}  // namespace

bool rskrun_available(const void* routine, const char* name) {
    if (routine != nullptr) return true;
    not_yet_available(name);
    return false;
}
