// The graph methods of the component language other than the open: finding the graph record of
// the calling object, and the selector, navigation, display, close and main-list methods.
#include <cstring>

#include "component/graphics/graph_engine.h"
#include "component/graphics/graph_methods.h"
#include "host/print.h"

namespace {

// Capacity of the buffer that rsogupd lends to rskgupd through graph_message; the message length
// it reports back is the number of bytes sent on.
constexpr int kMessageSize = 200;

// The calling frame's task.
int32_t caller_task(const qor_method_call* call) { return call->task; }

// A method without arguments: checks there are none and finds the graph. 0 and *graph set, or
// the code the entry returns.
int32_t no_argument_method(qor_method_call* call, qor_method_object* object, const qor_method_descriptor* method,
                           rskgraf** graph) {
    // Minimum and maximum are both 0, so any argument is refused; a non-zero code from posargs is
    // passed back unchanged before the graph is looked up.
    const int32_t rc = posargs(call, object, 0, 0, nullptr, nullptr);
    if (rc != 0) return rc;
    *graph = rsog_graph_of(object, method);
    // rsog_graph_of has already logged why; code 1 is sent to the call and also returned, so the
    // caller stops before touching the engine.
    if (*graph == nullptr) {
        pscpsnd(call, 1);
        return 1;
    }
    return 0;
}

// Sends code and the whole text as the call's message; the text must be NUL-ended, since its
// length comes from strlen.
void report_text(qor_method_call* call, int code, const char* text) {
    rsog_report(call, code, text, static_cast<int>(std::strlen(text)));
}

}  // namespace

rskgraf* rsog_graph_of(qor_method_object* object, const qor_method_descriptor* method) {
    // Without a descriptor or a method name, the logged messages name an empty method of length 0.
    const char* name = method != nullptr && method->name != nullptr ? method->name : "";
    const int length = method != nullptr && method->name != nullptr ? method->name_length : 0;
    // No calling object: message 118 of table 598 is logged with the method name.
    if (object == nullptr) {
        xpmlog(598, 118, length, name);
        return nullptr;
    }
    // An instance cell that holds no record is treated as no instance data: the actions
    // cannot run on a null graph.
    if (object->instance == nullptr || object->instance->cell[0] == nullptr) {
        xpmlog(598, 99, length, name);
        return nullptr;
    }
    return static_cast<rskgraf*>(object->instance->cell[0]);
}

// The return code is sent first, then the message text of length bytes.
void rsog_report(qor_method_call* call, int code, const char* text, int length) {
    pscpsnd(call, code);
    pscpscd(call, text, length);
}

// Three positional arguments, of which only the third, a number, is kept as share for rskgslr; a
// failure is reported as code 1 with a text, success as code 0, and the method returns 0 either
// way.
int32_t rsogslr(qor_method_call* call, qor_method_object* object, const qor_method_descriptor* method) {
    double share = 0;
    const qor_argument_request requests[3] = {
        {QOR_ARG_NUMBER, nullptr, nullptr, nullptr, nullptr, nullptr},
        {QOR_ARG_TEXT, nullptr, nullptr, nullptr, nullptr, nullptr},
        {QOR_ARG_NUMBER, nullptr, nullptr, nullptr, &share, nullptr},
    };
    const int32_t rc = posargs(call, object, 3, 3, nullptr, requests);
    if (rc != 0) return rc;
    rskgraf* graph = rsog_graph_of(object, method);
    if (graph == nullptr) {
        pscpsnd(call, 1);
        return 1;
    }
    if (rskgslr(call->pool, caller_task(call), graph, share) != 0) report_text(call, 1, "Error: cannot open selector.");
    else pscpsnd(call, 0);
    return 0;
}

int32_t rsogslt(qor_method_call* call, qor_method_object* object, const qor_method_descriptor* method) {
    rskgraf* graph = nullptr;
    const int32_t rc = no_argument_method(call, object, method, &graph);
    if (rc != 0) return rc;
    // The result of rskgslt is not looked at, and no return code is sent here.
    rskgslt(call->pool, caller_task(call), graph);
    return 0;
}

int32_t rsogupd(qor_method_call* call, qor_method_object* object, const qor_method_descriptor* method) {
    const char* action = nullptr;
    int32_t action_length = 0, variable = 0, value = 0;
    // The action text and two numbers that may be missing, read as integers into variable and
    // value, are passed to rskgupd as given.
    const qor_argument_request requests[5] = {
        {QOR_ARG_NUMBER, nullptr, nullptr, nullptr, nullptr, nullptr},
        {QOR_ARG_TEXT, nullptr, nullptr, nullptr, nullptr, nullptr},
        {QOR_ARG_TEXT, &action, &action_length, nullptr, nullptr, nullptr},
        {QOR_ARG_NUMBER_OR_MISSING, nullptr, nullptr, &variable, nullptr, nullptr},
        {QOR_ARG_NUMBER_OR_MISSING, nullptr, nullptr, &value, nullptr, nullptr},
    };
    const int32_t rc = posargs(call, object, 5, 5, nullptr, requests);
    if (rc != 0) return rc;
    rskgraf* graph = rsog_graph_of(object, method);
    if (graph == nullptr) {
        pscpsnd(call, 1);
        return 1;
    }
    char buffer[kMessageSize];
    graph_message message{kMessageSize, 0, buffer};
    // rskgupd fills buffer and sets message.length; that code and text are sent together, whatever
    // the code is.
    const int code = rskgupd(call->pool, caller_task(call), graph, action, action_length, variable, value, &message);
    rsog_report(call, code, buffer, message.length);
    return 0;
}

int32_t rsogdpy(qor_method_call* call, qor_method_object* object, const qor_method_descriptor* method) {
    qor_method_object* shown_in = nullptr;
    int32_t given = 0;
    const qor_argument_request requests[3] = {
        {QOR_ARG_NUMBER, nullptr, nullptr, nullptr, nullptr, nullptr},
        {QOR_ARG_TEXT, nullptr, nullptr, nullptr, nullptr, nullptr},
        {QOR_ARG_OBJECT, nullptr, nullptr, nullptr, nullptr, &shown_in},
    };
    // Two or three arguments are accepted; given receives how many came, so the third, the object
    // to show the display in, is optional.
    const int32_t rc = posargs(call, object, 2, 3, &given, requests);
    if (rc != 0) return rc;
    rskgraf* graph = rsog_graph_of(object, method);
    if (graph == nullptr) {
        pscpsnd(call, 1);
        return 1;
    }
    // The display opens under the frame of the object given, when that object is usable.
    int32_t task = caller_task(call);
    // Usable only when a third argument came, the object's state bit 0 is clear, and it has
    // instance data with a non-negative count and an environment; otherwise the caller's task
    // stays.
    const bool usable = given == 3 && shown_in != nullptr && (shown_in->state & 1u) == 0 &&
                        shown_in->instance != nullptr && shown_in->instance->count >= 0 &&
                        shown_in->environment != nullptr;
    if (usable) task = shown_in->environment->task;
    if (rskgdpy(call->pool, task, graph) != 0) report_text(call, 1, "Error: cannot open graphic display.");
    else pscpsnd(call, 0);
    return 0;
}

int32_t rsogdpt(qor_method_call* call, qor_method_object* object, const qor_method_descriptor* method) {
    rskgraf* graph = nullptr;
    const int32_t rc = no_argument_method(call, object, method, &graph);
    if (rc != 0) return rc;
    // As with rsogslt, the result of rskgdpt is not looked at and no code is sent.
    rskgdpt(call->pool, caller_task(call), graph);
    return 0;
}

int32_t rsogcls(qor_method_call* call, qor_method_object* object, const qor_method_descriptor* method) {
    rskgraf* graph = nullptr;
    const int32_t rc = no_argument_method(call, object, method, &graph);
    if (rc != 0) return rc;
    // rskgcls takes no task, and its result is not looked at.
    rskgcls(call->pool, graph);
    return 0;
}

int32_t rsoggl(qor_method_call* call, qor_method_object* object, const qor_method_descriptor* method) {
    const qor_argument_request requests[1] = {{QOR_ARG_NUMBER, nullptr, nullptr, nullptr, nullptr, nullptr}};
    const int32_t rc = posargs(call, object, 1, 1, nullptr, requests);
    if (rc != 0) return rc;
    rskgraf* graph = rsog_graph_of(object, method);
    if (graph == nullptr) {
        pscpsnd(call, 1);
        return 1;
    }
    // The id starts at 0 and is returned as a number through posretd whatever rskggl returns, so
    // the caller gets 0 if rskggl leaves it untouched.
    qor_list_id id = 0;
    rskggl(call->pool, graph, &id);
    posretd(call, 2, static_cast<double>(id), 0);
    return 0;
}
