// Making and ending a service context: the host call frame, appendages A and C, the control
// structure, and the numbering of contexts in the process.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "component/services/service_context.h"
#include "component/services/engine_access.h"
#include "component/services/service_call.h"
#include "engine/tables/catalog_table.h"
#include "engine/tables/engine_table.h"
#include "host/kernel.h"
#include "host/print.h"
#include "host/service_frame.h"

namespace {

// Contexts are numbered from 1 in the order they are made: a client sees this number, never an
// address of the process.
std::atomic<uint64_t> g_contexts_made{0};

struct Setup {
    RSKSVCCTX* context;
    const char* failure = nullptr;
};

// The caller is the process's user as a qor program knows it: the guest, to whom catalog
// security applies the rights of others.
void set_identity(RSKCON* con) {
    static const char kUser[] = "Guest";
    std::memset(con->user_name, ' ', sizeof con->user_name);
    std::memcpy(con->user_name, kUser, sizeof kUser - 1);
    con->user_name_length = sizeof kUser - 1;
    std::memset(con->group_name, ' ', sizeof con->group_name);
    con->group_name_length = 0;
    con->identity_read = 1;
    con->guest = 1;
}

// Loads the appendages and builds the control structure inside the context's frame (the engine
// keeps its module step context there).
int set_up_engine(void* user) {
    auto& setup = *static_cast<Setup*>(user);
    RSKSVCCTX* c = setup.context;
    if (c->control) return 0;
    if (wiinstl(kEngineTableVectorCode, "TOLVANEA", 1) != 0) {
        setup.failure = "%1zUnable to load a TOLVANEA appendage.";
        return 1;
    }
    if (wiinstl(kCatalogTableVectorCode, "TOLVANEC", 1) != 0) {
        setup.failure = "%1zUnable to load a TOLVANEC appendage.";
        return 1;
    }
    RSKCON* control = nullptr;
    if (engine_routine<EngineSlot::rskinit>()(&control, 1, 0, 0) != 0 || !control) {
        setup.failure = "%1zUnable to initialize the RSKCON structure.";
        return 1;
    }
    c->control = control;
    set_identity(control);
    return 0;
}

int end_engine(void* user) {
    auto* c = static_cast<RSKSVCCTX*>(user);
    svc_end_graph(c);
    if (c->control) engine_routine<EngineSlot::rskterm>()(c->control);
    c->control = nullptr;
    return 0;
}

}  // namespace

const char* rskuvq_end(RSKSVCCTX* context, uint32_t* length) {
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        if (!c->control) return nullptr;
        const RSKENV* environment = c->control->current_environment ? svc_described_environment(c->control) : nullptr;
        const std::string name(environment ? svc_name(environment->name) : std::string_view());
        // The save the end of a session makes (AUTOSAVE) is the session's last work: when it is
        // refused or fails, the client is told why, as the step of a program would be.
        svc_end_graph(c);
        const int saved = engine_routine<EngineSlot::rskterm>()(c->control);
        c->control = nullptr;
        if (saved != 0)
            svc_fail_with_reason(c, "%1zThe changes of this session to environment %*s were not saved.",
                                 static_cast<int>(name.size()), name.data());
        return nullptr;
    });
}

RSKSVCCTX* rskuvq_init() {
    auto* context = new (std::nothrow) RSKSVCCTX{};
    if (!context) {
        xpslog("%1zUnable to create memory pool for UVQ.");
        return nullptr;
    }
    context->instance = ++g_contexts_made;
    context->frame = qor_service_frame_create("RISK");
    if (!context->frame) {
        xpslog("%1zUnable to create memory pool for UVQ.");
        delete context;
        return nullptr;
    }
    Setup setup{context};
    const int rc = qor_service_frame_call(context->frame, set_up_engine, &setup);
    if (rc != 0) {
        xpslog(setup.failure ? setup.failure : "%1zUnable to initialize the RSKCON structure.");
        rskuvq_term(context);
        return nullptr;
    }
    qor_list* result = nullptr;
    if (slnewl(&result, nullptr, 84) == 0) {
        rskuvq_term(context);
        return nullptr;
    }
    context->result = result;
    return context;
}

void rskuvq_term(RSKSVCCTX* context) {
    if (!context) return;
    for (qor_list_id id : context->call_lists) slfree(id, 0);
    context->call_lists.clear();
    if (context->result) sldel(context->result, 1);
    if (context->frame) {
        qor_service_frame_call(context->frame, end_engine, context);
        qor_service_frame_destroy(context->frame);
    }
    std::free(context->reply.data);
    std::free(context->entry_buffer);
    delete context;
}
