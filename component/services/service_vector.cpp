// Publishing the service table as host vector 385.
#include "component/services/service_vector.h"

#include "common/module/anchors.h"
#include "host/kernel.h"

namespace {

// Slot 0 is never filled, because the slots begin at 1.
void* g_slots[kServiceSlots] = {};

}  // namespace

int svc_publish_vector() {
    g_slots[kServiceSlotInit] = reinterpret_cast<void*>(&rskuvq_init);
    g_slots[kServiceSlotTerm] = reinterpret_cast<void*>(&rskuvq_term);
    g_slots[kServiceSlotCall] = reinterpret_cast<void*>(&rskuvq_call);
    int at = kServiceSlotFirstRoutine;
#define SVC_SLOT(slot, method, routine, impl, arity, ...) \
    SVC_IF_SERVICE(impl, g_slots[at++] = reinterpret_cast<void*>(&routine);)
    // The routines fill the slots from 4 on in svc_index order, which leaves at equal to
    // kServiceSlotEnd.
    SVC_SERVICES(SVC_SLOT)
#undef SVC_SLOT
    g_slots[kServiceSlotEnd] = reinterpret_cast<void*>(&rskuvq_end);
    // The table is handed over with its slot count, and hiexprt's answer is returned as this
    // function's result.
    return hiexprt(kServiceVectorCode, g_slots, kServiceSlots, v_global_pidb_anchor);
}
