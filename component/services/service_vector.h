// The component's services as a published host vector (385): what the test driver, the
// interface layer's stubs and a server reach the services through, without linking the module.
#pragma once
#include "component/services/service_table.h"

constexpr int kServiceVector = 385;
constexpr int kServiceVectorCode = (14 << 16) | 385;

// Slots: 1 rskuvq_init, 2 rskuvq_term, 3 rskuvq_call, then each service routine in the order
// of svc_index from slot 4 on (its typed form, SVC_DECLARE), then rskuvq_end.
enum : int { kServiceSlotInit = 1, kServiceSlotTerm = 2, kServiceSlotCall = 3, kServiceSlotFirstRoutine = 4 };
constexpr int kServiceSlotEnd = static_cast<int>(kServiceSlotFirstRoutine) + static_cast<int>(svc_count);
constexpr int kServiceSlots = kServiceSlotEnd + 1;

using svc_init_fn = RSKSVCCTX* (*)();
using svc_term_fn = void (*)(RSKSVCCTX*);
using svc_end_fn = const char* (*)(RSKSVCCTX*, uint32_t*);
using svc_call_fn = int (*)(RSKSVCCTX*, const char*, int, const char* const*, const char**, uint32_t*);

// Fills the table and publishes it; 0 on success.
int svc_publish_vector();
