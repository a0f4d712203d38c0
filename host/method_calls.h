// Method calls of the host's component-language objects. A frame calls a method of an object
// through an exported entry point of a module, with three arguments: the call (the caller's
// pool and frame task, its positional arguments and the result cells), the object on which the
// method is called, and the method's descriptor. The entry reads its arguments with posargs,
// answers a number with posretd and sets the return-code and message cells with pscpsnd and
// pscpscd.
#pragma once
#include <cstdint>

#include "host/export.h"
#include "host/pool.h"

struct qor_method_object;

// One positional argument as the caller passed it.
enum : int { QOR_ARG_TEXT = 1, QOR_ARG_NUMBER = 3, QOR_ARG_NUMBER_OR_MISSING = 4, QOR_ARG_OBJECT = 9 };
struct qor_method_argument {
    int type;                            // QOR_ARG_TEXT, QOR_ARG_NUMBER or QOR_ARG_OBJECT
    const char* text;                    // a text: its bytes (need not end in NUL)
    int32_t text_length;
    double number;                       // a number (may be missing)
    qor_method_object* object;           // a host object
};

// The result cells of a call: the numeric return code, the message, the called object's
// identifier, and the number a method answers (posretd).
constexpr int QOR_METHOD_MESSAGE_MAX = 1024;
struct qor_method_cells {
    double return_code;                  // missing until a method sets it
    int32_t message_length;
    char message[QOR_METHOD_MESSAGE_MAX];
    double object_id;
    int32_t answered;                    // 1 once posretd answered a number
    double answer;
};

// One call: the caller's pool and frame task, the arguments and the result cells.
struct qor_method_call {
    qor_pool* pool;
    int32_t task;                        // the calling frame's task (0 the main task)
    const qor_method_argument* arguments;
    int32_t argument_count;
    qor_method_cells* cells;
};

// An object of the component language: its state (bit 0 set while it is being ended), its
// instance block (whose cell's first word holds the address of the object's native record) and
// the frame environment it belongs to.
struct qor_method_instance {
    int32_t count;                       // references held; negative once the object is ended
    void* cell[2];
};
struct qor_method_environment {
    int32_t task;                        // the frame task of the environment
};
struct qor_method_object {
    uint32_t state;
    qor_method_instance* instance;       // null: the object has no instance cell
    qor_method_environment* environment;
};

// The method's descriptor: its name, for messages.
struct qor_method_descriptor {
    const char* name;
    int32_t name_length;
};

// An entry point of a method: (call, object, method) -> 0, or a non-zero code for the frame
// runtime.
using qor_method_entry = int32_t (*)(qor_method_call* call, qor_method_object* object,
                                     const qor_method_descriptor* method);

// Where posargs puts one declared argument; a null location is not read. A text fills text and
// text_length, a number fills integer (truncated toward zero) and number, an object fills object.
struct qor_argument_request {
    int type;                            // the declared type: QOR_ARG_TEXT, _NUMBER, _NUMBER_OR_MISSING, _OBJECT
    const char** text;
    int32_t* text_length;
    int32_t* integer;
    double* number;
    qor_method_object** object;
};

// Codes of posargs.
enum : int32_t {
    QOR_ARGS_COUNT = static_cast<int32_t>(0x80020001),         // fewer than min or more than max arguments
    QOR_ARGS_TYPE = static_cast<int32_t>(0x80020002),          // an argument is not of its declared type
    QOR_ARGS_RANGE = static_cast<int32_t>(0x80020003),         // a number is missing where one is needed, or no 32-bit integer
    QOR_ARGS_NULL = static_cast<int32_t>(0x80020004),          // no call, or more requests than declared
};

// Reads the positional arguments of a call into the requests (one per declared argument, max of
// them; null when max is 0). *given (may be null) receives the number of arguments passed.
// 0, or a code above when the arguments do not match the declaration (nothing is written then).
// A missing number of type QOR_ARG_NUMBER_OR_MISSING reads as 0.
QOR_HOST_API int32_t posargs(qor_method_call* call, qor_method_object* object, int min, int max, int32_t* given,
                             const qor_argument_request* requests);
// Answers a number from the method (kind 2; any other kind gives 1): 0.
QOR_HOST_API int32_t posretd(qor_method_call* call, int kind, double value, int flags);
// Sets the return-code cell: 0, or 1 without a call or cells.
QOR_HOST_API int32_t pscpsnd(qor_method_call* call, double value);
// Sets the message cell to a text (cut at QOR_METHOD_MESSAGE_MAX bytes): 0, or 1 without cells.
QOR_HOST_API int32_t pscpscd(qor_method_call* call, const char* text, int32_t length);
