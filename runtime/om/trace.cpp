// The object-model trace: its level (--trace, a client's option or QOR_OM_TRACE), the 8-bit
// trace vatrace of class operations and the 32-bit-character call trace voiTracePLXCtxt.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/om.h"
#include "host/print.h"

namespace {

int initial_level() {
    const char* text = std::getenv("QOR_OM_TRACE");
    return text ? std::atoi(text) : 0;
}

std::atomic<int> trace_level{initial_level()};
std::atomic<qor_om_trace_writer> trace_writer{nullptr};
std::atomic<void*> trace_closure{nullptr};

void write_line(const std::string& line) {
    qor_om_trace_writer writer = trace_writer.load();
    if (writer) {
        writer(line.c_str(), trace_closure.load());
    } else {
        xpslog("%s", line.c_str());
    }
}

}  // namespace

int qor_om_trace_level() { return trace_level.load(); }
void qor_om_set_trace_level(int level) { trace_level = level < 0 ? 0 : level; }

void qor_om_set_trace_writer(qor_om_trace_writer writer, void* closure) {
    trace_closure = closure;
    trace_writer = writer;
}

void vatrace(const char* format, ...) {
    if (trace_level.load() < 1) return;
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    write_line(buffer);
}

void voiTracePLXCtxt(qor_om_context*, const char32_t* format, ...) {
    std::string line;
    va_list args;
    va_start(args, format);
    for (const char32_t* f = format; *f; ++f) {
        if (*f != U'%') {
            // The texts are ASCII; anything else is shown as '?'.
            line.push_back(*f < 0x80 ? static_cast<char>(*f) : '?');
            continue;
        }
        const char32_t* d = f + 1;
        if (d[0] == U'p') {
            char number[32];
            std::snprintf(number, sizeof number, "%p", va_arg(args, void*));
            line += number;
            f = d;
        } else if (d[0] == U'd') {
            line += std::to_string(va_arg(args, int));
            f = d;
        } else if (d[0] == U'W' && d[1] == U's') {
            const char* text = va_arg(args, const char*);
            line += text ? text : "(null)";
            f = d + 1;
        } else if (d[0] == U'.' && d[1] == U'*' && d[2] == U'W' && d[3] == U's') {
            // A counted text: the reply of a call carries no NUL, so never read past its length.
            int length = va_arg(args, int);
            const char* text = va_arg(args, const char*);
            if (text && length > 0) line.append(text, static_cast<size_t>(length));
            f = d + 3;
        } else if (d[0] == U'%') {
            line.push_back('%');
            f = d;
        } else {
            line.push_back('%');
        }
    }
    va_end(args);
    write_line(line);
}
