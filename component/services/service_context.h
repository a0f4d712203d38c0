// The service context of one component instance (RSKSVCCTX): the engine's control structure it
// binds to, the host call frame its calls run in, and the state of the call in progress (reply
// buffer, result list, lists made during the call, message and status).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/lists.h"

struct RSKCON;
struct qor_service_frame;

// The reply text of the call in progress: grown as it is written, kept from call to call.
struct svc_reply_buffer {
    char* data = nullptr;
    size_t capacity = 0;
    size_t used = 0;
};

constexpr int kServiceMessageCapacity = 1024;

struct RSKSVCCTX {
    qor_service_frame* frame = nullptr;   // every call of this context runs in it
    RSKCON* control = nullptr;            // built by rskinit, ended by rskterm
    void* graphics = nullptr;             // the graph object (rskgraf) of the graph services, or none
    svc_reply_buffer reply;
    qor_list* result = nullptr;           // the request parsed, then most replies' items
    std::vector<qor_list_id> call_lists;  // every list made during the call, freed by the next
    char message[kServiceMessageCapacity] = {};
    int message_length = 0;               // 0: no message
    int status = 0;                       // 0 success, 1 failure
    uint64_t instance = 0;                // this context's number in the process (RISKCONTEXT)
    char* entry_buffer = nullptr;         // catalog entries are read through it
    size_t entry_buffer_size = 0;
};

// A new context bound to a fresh control structure, or null (the reason is logged).
RSKSVCCTX* rskuvq_init();
// Ends the session of a context: the environment saved when AUTOSAVE asks it, then the engine
// ended. Answers a reply document (status 1 and the reason when the save was refused or failed:
// the session's changes are not kept), or null when none can be written; `length` as for a
// service. The context then serves no further call; rskuvq_term still ends it.
const char* rskuvq_end(RSKSVCCTX* context, uint32_t* length);
// Ends a context and everything it owns (its session first, when rskuvq_end has not); null is
// ignored.
void rskuvq_term(RSKSVCCTX* context);
// Ends the context's graph object, if any (graph_services.cpp); before its control structure ends,
// whose pool holds it.
void svc_end_graph(RSKSVCCTX* context);
