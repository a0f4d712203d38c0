// The frame of one service call: open (free the previous call's lists, clear status and
// message), run the body in the host call frame, write the reply document; and the answer of a call
// that does a statement's work.
#include <cstdarg>
#include <cstdio>
#include <algorithm>
#include <cstring>

#include "component/services/list_xml.h"
#include "component/services/service_call.h"
#include "host/print.h"
#include "host/service_frame.h"
#include "host/step_codes.h"

namespace {

struct CallBody {
    RSKSVCCTX* context;
    qor_list* (*body)(RSKSVCCTX*, void*);
    void* user;
    qor_list* reply_list = nullptr;
};

int run_body(void* user) {
    auto& call = *static_cast<CallBody*>(user);
    call.reply_list = call.body(call.context, call.user);
    return 0;
}

void set_message(RSKSVCCTX* context, const char* format, va_list args) {
    const int n = qor_vformat(context->message, sizeof context->message, format, args);
    const int cap = static_cast<int>(sizeof context->message) - 1;
    context->message_length = n < 0 ? 0 : (n > cap ? cap : n);
    // Several routines word their failure "Error: ..." after the error mark the format already
    // gives: the reply says the word once ("ERROR: Instrument type ...").
    constexpr char kDoubled[] = "ERROR: Error: ";
    constexpr int kMark = 7, kDoubledLength = static_cast<int>(sizeof kDoubled) - 1;
    if (context->message_length >= kDoubledLength && std::memcmp(context->message, kDoubled, kDoubledLength) == 0) {
        std::memmove(context->message + kMark, context->message + kDoubledLength,
                     static_cast<size_t>(context->message_length - kDoubledLength));
        context->message_length -= kDoubledLength - kMark;
        context->message[context->message_length] = '\0';
    }
}

}  // namespace

const char* svc_run_call(RSKSVCCTX* context, uint32_t* length, qor_list* (*body)(RSKSVCCTX*, void*), void* user) {
    if (length) *length = 0;
    if (!context) return nullptr;
    // The lists of the previous call go now: its reply has been taken by the caller.
    for (qor_list_id id : context->call_lists) slfree(id, 0);
    context->call_lists.clear();
    slclear(context->result);
    context->message_length = 0;
    context->status = 0;
    CallBody call{context, body, user};
    const int code = qor_service_frame_call(context->frame, run_body, &call);
    if (code != 0) {
        // An engine routine ended the call (an exit, a fault, memory): nothing of it is replied.
        call.reply_list = nullptr;
        svc_fail(context, "%1zThe service was stopped with code %d.", code);
    }
    if (!svc_write_document(context->reply, context->status,
                            std::string_view(context->message, static_cast<size_t>(context->message_length)),
                            call.reply_list))
        return nullptr;
    if (length) *length = static_cast<uint32_t>(context->reply.used);
    return context->reply.data;
}

void svc_fail(RSKSVCCTX* context, const char* format, ...) {
    va_list args;
    va_start(args, format);
    set_message(context, format, args);
    va_end(args);
    context->status = 1;
}

void svc_fail_with_reason(RSKSVCCTX* context, const char* format, ...) {
    va_list args;
    va_start(args, format);
    set_message(context, format, args);
    va_end(args);
    context->status = 1;
    const char* said = nullptr;
    if (qor_step_code(&said) == 0 || said == nullptr || *said == '\0') return;
    // "... project p." and the line: "... project p: The instrument file ... does not exist."
    int at = context->message_length;
    if (at > 0 && context->message[at - 1] == '.') --at;
    const int n = std::snprintf(context->message + at, sizeof context->message - static_cast<size_t>(at), ": %s", said);
    const int cap = static_cast<int>(sizeof context->message) - 1;
    context->message_length = n < 0 ? context->message_length : std::min(cap, at + n);
}

void svc_answer_as_statement(RSKSVCCTX* context) {
    const char* said = nullptr;
    if (context->status == 0 && qor_step_code(&said) != 0) svc_fail(context, "%1z%s", said);
}

void svc_note(RSKSVCCTX* context, const char* format, ...) {
    va_list args;
    va_start(args, format);
    set_message(context, format, args);
    va_end(args);
}

qor_list* svc_new_list(RSKSVCCTX* context) {
    qor_list* list = nullptr;
    const qor_list_id id = slnewl(&list, nullptr, 84);
    if (id == 0) {
        svc_fail(context, "%1zMemory error.");
        return nullptr;
    }
    context->call_lists.push_back(id);
    return list;
}

bool svc_read_request(RSKSVCCTX* context, const char* text) {
    // The reply says what is wrong with the request and where, after the words every caller
    // knows ("Invalid inputXML"): the reader's reason names the element, or the parser's its line,
    // so that a caller can mend the request without reading the server's log.
    std::string why;
    if (!text) why = "no document was given";
    if (!text || !svc_read_document(context->result, text, &why)) {
        svc_fail(context, "Invalid inputXML: %s.", why.empty() ? "it cannot be read" : why.c_str());
        return false;
    }
    return true;
}

std::string_view svc_text(const qor_list* list, std::string_view name) {
    std::string_view value;
    if (slgnc(list, name, &value) != 0) return {};
    return value;
}
