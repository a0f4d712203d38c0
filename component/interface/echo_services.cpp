// The echo services (echo_services.h): a list XML document with status 0, the method's name
// as the message, and one item per argument ("s:" and the text, escaped, or "i:" and the
// integer), held in the context until the next call as the real services hold theirs. A string
// argument "sleep:N" makes the call last N milliseconds.
#include "component/interface/echo_services.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

struct EchoContext {
    std::string document;
};

// An argument "sleep:N" makes the call take N milliseconds, as a long run does.
void take_time(const char* text) {
    if (text && std::strncmp(text, "sleep:", 6) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(text + 6)));
}

void escape_into(std::string& out, const char* text) {
    for (const char* c = text; *c; ++c) {
        switch (*c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            default: out += *c;
        }
    }
}

void add_argument(std::string& out, const char* text) {
    take_time(text);
    out += "<S n=\"arg\">s:";
    escape_into(out, text ? text : "");
    out += "</S>";
}

void add_argument(std::string& out, int32_t number) { out += "<S n=\"arg\">i:" + std::to_string(number) + "</S>"; }

const char* answer(void* services, const char* method, std::string&& arguments, int32_t* length) {
    EchoContext* context = static_cast<EchoContext*>(services);
    context->document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><L><N n=\"status\">0</N><S n=\"message\">";
    context->document += method;
    context->document += "</S>" + arguments + "</L>";
    *length = static_cast<int32_t>(context->document.size());
    return context->document.data();
}

#define ECHO_ADD(arity, ...) ECHO_ADD_##arity(__VA_ARGS__)
#define ECHO_ADD_0()
#define ECHO_ADD_1(k1, n1) add_argument(arguments, n1);
#define ECHO_ADD_2(k1, n1, k2, n2) ECHO_ADD_1(k1, n1) add_argument(arguments, n2);
#define ECHO_ADD_3(k1, n1, k2, n2, k3, n3) ECHO_ADD_2(k1, n1, k2, n2) add_argument(arguments, n3);
#define ECHO_ADD_4(k1, n1, k2, n2, k3, n3, k4, n4) ECHO_ADD_3(k1, n1, k2, n2, k3, n3) add_argument(arguments, n4);

#define ECHO_ROUTINE(slot, method, routine, impl, arity, ...)                                          \
    const char* echo_##method(void* services RSK_COMMA_TYPED(arity __VA_OPT__(, ) __VA_ARGS__), int32_t* length) { \
        std::string arguments;                                                                         \
        ECHO_ADD(arity __VA_OPT__(, ) __VA_ARGS__)                                                     \
        return answer(services, #method, std::move(arguments), length);                               \
    }
#define ECHO_ROUTINE_SELECT(slot, method, routine, impl, ...) ECHO_ROUTINE_##impl(slot, method, routine, impl, __VA_ARGS__)
#define ECHO_ROUTINE_service ECHO_ROUTINE
#define ECHO_ROUTINE_none(...)
#define ECHO_ROUTINE_own(...)
RISK_METHODS(ECHO_ROUTINE_SELECT)

void* start_echo() { return new EchoContext; }
void end_echo(void* services) { delete static_cast<EchoContext*>(services); }

#define ECHO_MEMBER(slot, method, routine, impl, ...) ECHO_MEMBER_##impl(method)
#define ECHO_MEMBER_service(method) set.method = echo_##method;
#define ECHO_MEMBER_none(method)
#define ECHO_MEMBER_own(method)

RiskServices make_echo_services() {
    RiskServices set{};
    set.init = start_echo;
    set.term = end_echo;
    RISK_METHODS(ECHO_MEMBER)
    return set;
}

}  // namespace

const RiskServices* rsk_echo_services() {
    static const RiskServices echo = make_echo_services();
    return &echo;
}
