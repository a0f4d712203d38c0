// The services that always refuse (status 1 and "Error <Method> not implemented."), and
// SetCatalogEntryInfo, which hands its call to one of seven actions chosen by name.
#include <cstring>

#include "component/services/service_call.h"
#include "component/services/service_table.h"

namespace {

// Runs the call through svc_run with a body that only records the failure and returns no list. The
// message goes in as the argument to "%s", so a percent sign in it is not read as a format
// directive.
const char* refuse(RSKSVCCTX* context, uint32_t* length, const char* message) {
    return svc_run(context, length, [message](RSKSVCCTX* c) -> qor_list* {
        svc_fail(c, "%s", message);
        return nullptr;
    });
}

// Names compare byte for byte and case-sensitively, blanks at the end of either ignored.
bool same_action(const char* given, const char* action) {
    // Only trailing blanks of `given` are trimmed. For example, "deleteRiskreport  " (18 bytes)
    // becomes 16 bytes, which equals the length of "deleteRiskreport", so memcmp then compares
    // those 16 bytes.
    size_t n = std::strlen(given);
    while (n > 0 && given[n - 1] == ' ') --n;
    // Checking the length first keeps memcmp within both strings.
    return n == std::strlen(action) && std::memcmp(given, action, n) == 0;
}

}  // namespace

// The four refusing services ignore their text argument.
const char* rskuvq_NewModelInfo(RSKSVCCTX* context, const char*, uint32_t* length) {
    return refuse(context, length, "Error NewModelInfo not implemented.");
}

const char* rskuvq_SetModelInfo(RSKSVCCTX* context, const char*, uint32_t* length) {
    return refuse(context, length, "Error SetModelInfo not implemented.");
}

const char* rskuvq_DeleteModel(RSKSVCCTX* context, const char*, uint32_t* length) {
    return refuse(context, length, "Error DeleteModel not implemented.");
}

const char* rskuvq_DeleteCatalogEntry(RSKSVCCTX* context, const char*, uint32_t* length) {
    return refuse(context, length, "Error DeleteCatalogEntry not implemented.");
}

const char* rskuvq_SetCatalogEntryInfo(RSKSVCCTX* context, const char* name, const char* inputXML, uint32_t* length) {
    // A null name counts as empty, which matches no action and reaches the refusal at the end.
    const char* action = name ? name : "";
    // The first match wins. The two "new" actions take no request text, and every other action
    // gets inputXML unchanged.
    if (same_action(action, "newTransactionType")) return rskuvq_NewTransactionType(context, length);
    if (same_action(action, "deleteTransactionType")) return rskuvq_DeleteTransactionType(context, inputXML, length);
    if (same_action(action, "setTransactionType")) return rskuvq_SetTransactionType(context, inputXML, length);
    if (same_action(action, "newRiskreportInfo")) return rskuvq_NewRiskreportInfo(context, length);
    if (same_action(action, "setRiskreportInfo")) return rskuvq_SetRiskreportInfo(context, inputXML, length);
    if (same_action(action, "deleteRiskreport")) return rskuvq_DeleteRiskreport(context, inputXML, length);
    if (same_action(action, "getFxForCurpair")) return rskuvq_GetFxForCurpair(context, inputXML, length);
    // Any name that matches none of the seven actions, including an empty one, fails with status
    // 1.
    return refuse(context, length, "Error SetCatalogEntryInfo not implemented.");
}
