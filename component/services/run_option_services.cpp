// The run options a client sets for the runs of its context: the request's three option sets
// read into the options the engine's runs use. They are not saved with the environment
// (SetEnvOptions does that).
#include "component/services/service_call.h"
#include "component/services/service_table.h"
#include "engine/tables/catalog_table.h"
#include "engine/tables/control_structure.h"
#include "engine/tables/engine_options_records.h"

// A request that lacks one of the sets ANALYSIS, OUTPUT and SYSTEM sets nothing: the options go
// back to what they were and the call fails, rather than answering success for a partial change.
const char* rskuvq_SetRunOptions(RSKSVCCTX* context, const char* returnedXML, uint32_t* length) {
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        if (!svc_read_request(c, returnedXML)) return nullptr;
        RSKCON* con = c->control;
        RSKOPTREC* options = con->options ? &con->options->current : nullptr;
        if (!options) {
            svc_fail(c, "%1zCannot set the run options.");
            return nullptr;
        }
        const RSKOPTREC before = *options;
        if (catalog_routine<CatalogSlot::rssopts>()(con, slid(c->result), options) != 0) {
            *options = before;
            svc_fail(c, "%1zCannot set the run options: the request needs the sets ANALYSIS, OUTPUT and SYSTEM.");
            return nullptr;
        }
        return c->result;
    });
}
