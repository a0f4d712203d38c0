// The component's service table, generated from the Risk method table (host/risk_interface.h):
// a row per service routine, the rows of the methods that run a service in slot order, then the
// seven actions that SetCatalogEntryInfo hands calls to (they have no slot). From it come the
// routines' declarations, an enumeration, and the descriptions the generic caller walks.
#pragma once
#include <cstdint>

#include "component/services/service_context.h"
#include "host/risk_interface.h"

// SVC_IF_SERVICE(implementation, text...) keeps the text for a service row only: an X of
// SVC_SERVICES wraps its expansion in it, since the method table also holds the rows that run
// no service (not implemented, or carried out by the interface layer itself).
#define SVC_IF_SERVICE(impl, ...) SVC_IF_SERVICE_##impl(__VA_ARGS__)
#define SVC_IF_SERVICE_service(...) __VA_ARGS__
#define SVC_IF_SERVICE_none(...)
#define SVC_IF_SERVICE_own(...)

// SetCatalogEntryInfo's actions, in the order their names are compared; slot -1.
#define SVC_CATALOG_ACTIONS(X)                                                         \
    X(-1, NewTransactionType, rskuvq_NewTransactionType, service, 0)                   \
    X(-1, DeleteTransactionType, rskuvq_DeleteTransactionType, service, 1, string, inputXML) \
    X(-1, SetTransactionType, rskuvq_SetTransactionType, service, 1, string, inputXML) \
    X(-1, NewRiskreportInfo, rskuvq_NewRiskreportInfo, service, 0)                     \
    X(-1, SetRiskreportInfo, rskuvq_SetRiskreportInfo, service, 1, string, inputXML)   \
    X(-1, DeleteRiskreport, rskuvq_DeleteRiskreport, service, 1, string, inputXML)     \
    X(-1, GetFxForCurpair, rskuvq_GetFxForCurpair, service, 1, string, inputXML)

// Every row: SVC_SERVICES(X) expands X(slot, method, routine, implementation, arity, ...) for each
// row of the method table and each action; X keeps only the service rows (SVC_IF_SERVICE).
#define SVC_SERVICES(X) RISK_METHODS(X) SVC_CATALOG_ACTIONS(X)

// The typed form of every routine: (context, parameters in order, reply length out) -> reply.
#define SVC_DECLARE(slot, method, routine, impl, arity, ...) \
    SVC_IF_SERVICE(impl, const char* routine(RSKSVCCTX* context,  \
                   __VA_OPT__(RISK_TYPED_PARAMS(arity, __VA_ARGS__), ) uint32_t* length);)
SVC_SERVICES(SVC_DECLARE)

// The services in the order of SVC_SERVICES.
#define SVC_ENUMERATOR(slot, method, routine, impl, arity, ...) SVC_IF_SERVICE(impl, svc_##method, )
enum svc_index : int { SVC_SERVICES(SVC_ENUMERATOR) svc_count };

// A described row, for code that walks the services at run time.
struct svc_service {
    int slot;                     // -1 for the actions of SetCatalogEntryInfo
    const char* method;
    int arity;
    risk_param params[4];
};

// Answers a reply document for `arguments` (arity of them, as texts: integers in decimal).
using svc_text_caller = const char* (*)(RSKSVCCTX* context, const char* const* arguments, uint32_t* length);

// The rows in the order of svc_index.
extern const svc_service svc_services[svc_count];
// The text caller of each row, in the same order.
extern const svc_text_caller svc_text_callers[svc_count];

// The generic caller: runs the service `method` (as the interface spells it, or an action name
// of SetCatalogEntryInfo's) with its arguments as texts. Answers 0 with *reply the document (null
// when it could not be written) and *length its length; 1 for a method that has no service, 2
// for a count of arguments other than the method's, 3 for an integer argument that is not a
// 32-bit decimal integer (nothing is run then and *reply is null).
int rskuvq_call(RSKSVCCTX* context, const char* method, int argument_count, const char* const* arguments,
                const char** reply, uint32_t* length);
