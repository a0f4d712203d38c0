// Entering and leaving a component: the task's refusal flag, the component lock of the
// reference (always through the host's vtsgt and vtsfr, whose owner and depth keep a nested
// hold from freeing the outer one) and the check that the instance still exists.
#include "component/interface/risk_class.h"

int32_t rsk_enter_component(qor_om_compref* ref, qor_om_context* ctx) {
    const int32_t* refusal = qor_om_task_refusal_flag();
    if (refusal && *refusal != 0) return 8;
    int32_t result = vtsgt(&ref->lock, 3);
    ctx->last_code = result;
    if (result != QOR_LOCK_TAKEN && result != QOR_LOCK_NESTED) return 8;
    if (ref->component.load() == nullptr) {
        vtsfr(&ref->lock);
        return 8;
    }
    return 0;
}

void rsk_leave_component(qor_om_compref* ref) { vtsfr(&ref->lock); }
