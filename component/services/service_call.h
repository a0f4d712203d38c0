// The frame every service routine runs in: the call is opened (the previous call's lists freed,
// status and message cleared, a new result list), its body runs inside the host call frame (an
// exit of an engine routine ends only the call, with status 1), and the reply document is
// written. Also the helpers a body uses for messages, lists and the request.
#pragma once
#include <cstdint>
#include <string_view>

#include "component/services/service_context.h"

// Runs one service call. `body(context)` answers the list the reply carries (null: status and
// message only). Answers the reply document, or null when it cannot be written; `length`, when
// given, is 0 from the start and the document's length after a reply.
const char* svc_run_call(RSKSVCCTX* context, uint32_t* length, qor_list* (*body)(RSKSVCCTX*, void*), void* user);

template <class Body>
const char* svc_run(RSKSVCCTX* context, uint32_t* length, Body&& body) {
    return svc_run_call(
        context, length, [](RSKSVCCTX* c, void* user) -> qor_list* { return (*static_cast<Body*>(user))(c); },
        &body);
}

// A call that does the work of a statement (a project run, a pricing, rates) fails where that
// statement would end its step with a code above 0, by the one rule the steps keep (an error line,
// positions left without a value): status 1 with the message that answers for it.
void svc_answer_as_statement(RSKSVCCTX* context);
// svc_run for a call that does the work of a statement: its body, then the statement's answer.
template <class Body>
const char* svc_run_statement(RSKSVCCTX* context, uint32_t* length, Body&& body) {
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        qor_list* reply = body(c);
        svc_answer_as_statement(c);
        return reply;
    });
}
// Failure of the operation: status 1 and the formatted message (host message formats, "%1z"...).
void svc_fail(RSKSVCCTX* context, const char* format, ...);
// svc_fail for an operation whose reason the engine logged: the message, and when the call wrote
// an error line, ": " and that line's words (the call's first), so that the reply says why.
void svc_fail_with_reason(RSKSVCCTX* context, const char* format, ...);
// A message that leaves the status as it is.
void svc_note(RSKSVCCTX* context, const char* format, ...);

// A new list that lives until the next call begins; null (with status 1 and a message) when
// memory is exhausted.
qor_list* svc_new_list(RSKSVCCTX* context);

// Parses a request document into the result list (emptied first). false after "Invalid
// inputXML" (status 1), the result list then empty, so nothing of the request is echoed.
bool svc_read_request(RSKSVCCTX* context, const char* text);

// The character item `name` of a list as a string (empty when absent or of another type).
std::string_view svc_text(const qor_list* list, std::string_view name);
