// Trace options of the engine: the run (dynamic) and the static trace settings as lists, and set
// from a request document.
#include "component/services/service_call.h"
#include "component/services/service_table.h"
#include "engine/tables/catalog_table.h"

namespace {

using TraceRoutine = int (*)(RSKCON*, uint32_t);

// Reads a trace setting: the engine routine writes it into a new list, and that list becomes the
// reply. A nonzero answer fails the call with the given text.
const char* get_trace(RSKSVCCTX* context, uint32_t* length, TraceRoutine write, const char* failure) {
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        qor_list* out = svc_new_list(c);
        // write is handed the engine's control structure and the new list's id.
        if (!out || write(c->control, slid(out)) != 0) {
            svc_fail(c, failure);
            return nullptr;
        }
        return out;
    });
}

const char* set_trace(RSKSVCCTX* context, const char* returnedXML, uint32_t* length, TraceRoutine read,
                      const char* failure) {
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        // The request document is parsed into c->result. When that fails, nothing is set.
        if (!svc_read_request(c, returnedXML)) return nullptr;
        // The routine takes the settings from the parsed request, and a nonzero answer fails the
        // call.
        if (read(c->control, slid(c->result)) != 0) {
            svc_fail(c, failure);
            return nullptr;
        }
        // On success, the reply is the request list as parsed.
        return c->result;
    });
}

}  // namespace

// A get and set pair: rsstrcg reads the run options, and rsstrcs in SetRunTraceOptions sets them.
const char* rskuvq_GetRunTraceOptions(RSKSVCCTX* context, uint32_t* length) {
    return get_trace(context, length, catalog_routine<CatalogSlot::rsstrcg>(),
                     "ERROR: Error encounter in creating the trace options list.");
}

// The static options pair up the same way, with rsstrsg and rsstrss.
const char* rskuvq_GetStaticTraceOptions(RSKSVCCTX* context, uint32_t* length) {
    return get_trace(context, length, catalog_routine<CatalogSlot::rsstrsg>(),
                     "ERROR: Error encounter in creating the static trace options list.");
}

const char* rskuvq_SetRunTraceOptions(RSKSVCCTX* context, const char* returnedXML, uint32_t* length) {
    return set_trace(context, returnedXML, length, catalog_routine<CatalogSlot::rsstrcs>(),
                     "ERROR: Error encounter in setting the trace options list.");
}

const char* rskuvq_SetStaticTraceOptions(RSKSVCCTX* context, const char* returnedXML, uint32_t* length) {
    return set_trace(context, returnedXML, length, catalog_routine<CatalogSlot::rsstrss>(),
                     "ERROR: Error encounter in setting the static trace options list.");
}
