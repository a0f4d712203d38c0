// Variable queries: whether a name is one of the engine's reserved names.
#include <string>

#include "component/services/engine_access.h"
#include "component/services/service_call.h"
#include "component/services/service_table.h"
#include "engine/tables/engine_table.h"

// The answer list holds one number: 1 when the name is in the environment's reserved-name table, 0
// otherwise. A null or empty name gives 0 without a lookup, and the note says which case was
// found.
const char* rskuvq_CheckReserveVariable(RSKSVCCTX* context, const char* varName, uint32_t* length) {
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        RSKCON* con = c->control;
        const std::string name = varName ? varName : "";
        const RSKNAMEREC key = svc_name_record(name);
        const bool found =
            !name.empty() && engine_routine<EngineSlot::rsksym>()(con, &con->reserved_names, &key) != nullptr;
        qor_list* out = svc_new_list(c);
        // If the list cannot be made or filled, the call ends with no list and no note.
        if (!out || slinsd(out, found ? 1 : 0, QOR_SL_APPEND, "") != 0) return nullptr;
        svc_note(c, found ? "Variable found." : "Variable not found.");
        return out;
    });
}
