// The host's side of a method call on a component-language object: reading the positional
// arguments against the method's declaration, answering a number, and setting the return-code
// and message cells.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/method_calls.h"
#include "host/missing.h"

namespace {

// Whether an argument can be read as the declared type; a number's integer when it can.
int32_t check_argument(const qor_method_argument& argument, const qor_argument_request& request,
                       int32_t* integer) {
    *integer = 0;
    switch (request.type) {
    case QOR_ARG_TEXT:
        if (argument.type != QOR_ARG_TEXT || argument.text_length < 0) return QOR_ARGS_TYPE;
        if (argument.text == nullptr && argument.text_length > 0) return QOR_ARGS_TYPE;
        return 0;
    case QOR_ARG_NUMBER:
    case QOR_ARG_NUMBER_OR_MISSING: {
        if (argument.type != QOR_ARG_NUMBER) return QOR_ARGS_TYPE;
        if (qor::is_missing(argument.number) || std::isnan(argument.number))
            return request.type == QOR_ARG_NUMBER_OR_MISSING ? 0 : QOR_ARGS_RANGE;
        const double whole = std::trunc(argument.number);
        // A number that is no 32-bit integer would be undefined to convert.
        if (!(whole >= -2147483648.0 && whole <= 2147483647.0)) return QOR_ARGS_RANGE;
        *integer = static_cast<int32_t>(whole);
        return 0;
    }
    case QOR_ARG_OBJECT:
        return argument.type == QOR_ARG_OBJECT ? 0 : QOR_ARGS_TYPE;
    default:
        return QOR_ARGS_TYPE;
    }
}

}  // namespace

int32_t posargs(qor_method_call* call, qor_method_object* /*object*/, int min, int max, int32_t* given,
                const qor_argument_request* requests) {
    if (call == nullptr || min < 0 || max < min || (max > 0 && requests == nullptr)) return QOR_ARGS_NULL;
    const int32_t count = call->arguments == nullptr ? 0 : std::max(call->argument_count, 0);
    if (count < min || count > max) return QOR_ARGS_COUNT;
    // Every argument is checked before anything is written, so a mismatch leaves the
    // caller's locations as they were.
    for (int32_t i = 0; i < count; ++i) {
        int32_t integer = 0;
        const int32_t rc = check_argument(call->arguments[i], requests[i], &integer);
        if (rc != 0) return rc;
    }
    for (int32_t i = 0; i < count; ++i) {
        const qor_method_argument& argument = call->arguments[i];
        const qor_argument_request& request = requests[i];
        int32_t integer = 0;
        check_argument(argument, request, &integer);
        if (request.type == QOR_ARG_TEXT) {
            if (request.text != nullptr) *request.text = argument.text;
            if (request.text_length != nullptr) *request.text_length = argument.text_length;
        } else if (request.type == QOR_ARG_OBJECT) {
            if (request.object != nullptr) *request.object = argument.object;
        } else {
            if (request.integer != nullptr) *request.integer = integer;
            if (request.number != nullptr) *request.number = argument.number;
        }
    }
    if (given != nullptr) *given = count;
    return 0;
}

int32_t posretd(qor_method_call* call, int kind, double value, int /*flags*/) {
    if (call == nullptr || call->cells == nullptr || kind != 2) return 1;
    call->cells->answer = value;
    call->cells->answered = 1;
    return 0;
}

int32_t pscpsnd(qor_method_call* call, double value) {
    if (call == nullptr || call->cells == nullptr) return 1;
    call->cells->return_code = value;
    return 0;
}

int32_t pscpscd(qor_method_call* call, const char* text, int32_t length) {
    if (call == nullptr || call->cells == nullptr) return 1;
    if (text == nullptr || length < 0) length = 0;
    length = std::min(length, QOR_METHOD_MESSAGE_MAX);
    if (length > 0) std::memmove(call->cells->message, text, static_cast<size_t>(length));
    call->cells->message_length = length;
    return 0;
}
