// The guard of CALLSUBR in a run's program: a method named when the program runs is refused for
// a position whose type does not declare the instrument variables it uses.
#pragma once
#include "engine/tables/control_structure.h"
#include "host/callsubr_guard.h"
#include "host/compiler.h"

// The type of the position the calling thread now prices (null: none); answers the one before.
RSKINSTTYPE* rsk_callsubr_pricing(RSKINSTTYPE* type);
// The guard (cmpfrng) with the compile handle as context: 0 runs the method; 1 after 598/1211
// (once per type, method and run) names the first variable the method uses that the position's
// type does not declare. Outside a position's pricing every method runs.
int rsk_callsubr_guard(void* context, const char* name, int length, const cmp_exec_context* exec);

// Marks the calling thread's pricing of a position of `type` while it lives.
struct RskCallsubrPricing {
    explicit RskCallsubrPricing(RSKINSTTYPE* type) : before_(rsk_callsubr_pricing(type)) {}
    ~RskCallsubrPricing() { rsk_callsubr_pricing(before_); }
    RskCallsubrPricing(const RskCallsubrPricing&) = delete;
    RskCallsubrPricing& operator=(const RskCallsubrPricing&) = delete;

private:
    RSKINSTTYPE* before_;
};
