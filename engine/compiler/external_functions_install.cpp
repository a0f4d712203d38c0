// External C functions in the methods language: the environment's definitions read on first use
// (each environment's catalog and WORK.MODELS), and every function installed in a compile
// session under its name, with a check of the call against the C prototype and a body that
// hands the arguments to the function's wrapper.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "engine/compiler/external_functions.h"
#include "engine/tables/catalog_records.h"
#include "engine/tables/control_structure.h"
#include "host/compiler.h"
#include "host/missing.h"
#include "host/print.h"

namespace {

constexpr int kMaxArguments = 64;

// Serialises the calls of functions whose definitions do not say THREADSAFE.
std::mutex g_unsafe_calls;

bool is_array_argument(const EFNARG& a) { return a.dim1 != 0 || a.code == EFN_STRUCT; }
bool is_text_argument(const EFNARG& a) { return a.code == EFN_CHAR; }
bool is_open_integer_array(const EFNARG& a) {
    return (a.code == EFN_SHORT || a.code == EFN_INT || a.code == EFN_INT9 || a.code == EFN_LONG) && a.dim1 < 0;
}
bool is_written_back(const EFNARG& a) {
    return (a.modifier & EFN_POINTER) != 0 && !is_array_argument(a) && !is_text_argument(a);
}

const EFNSTRUCT* structure_of(const EFNHANDLE* handle, const EFNARG& a) {
    for (const EFNSTRUCT* s = handle->control.structures; s != nullptr; s = s->link)
        if (std::strcmp(s->name, a.structure) == 0) return s;
    return nullptr;
}

// A call site's record (the hidden record of the special function): the function found for
// the definitions of one load, found again after the definitions were read anew.
struct CallSite {
    const EFNHANDLE* handle;
    uint64_t generation;
    const EFNFUNC* function;
    int numbers_only;   // 0 not yet known, 1 every argument a number (no buffers), 2 not
};

bool same_upper(const char* upper_name, const char* name) {
    for (; *upper_name != '\0' && *name != '\0'; ++upper_name, ++name)
        if (*upper_name != std::toupper(static_cast<unsigned char>(*name))) return false;
    return *upper_name == *name;
}

// The function of the environment's current definitions that a call names, or null. Contexts
// hold the environment, never a definition record: the records live one run, sessions longer.
const EFNFUNC* function_named(const RSKCON* con, const char* upper_name) {
    const EFNHANDLE* handle = con != nullptr ? con->external_functions : nullptr;
    if (handle == nullptr || upper_name == nullptr) return nullptr;
    for (const EFNFUNC* f = handle->control.functions; f != nullptr; f = f->link)
        if (same_upper(upper_name, f->name)) return f;
    return nullptr;
}

int refuse(char* message, int size, const std::string& text) {
    xpsstr(message, size, "%s", text.c_str());
    return 1;
}

// The call against the prototype: the count, then each argument's form.
int check_call_unguarded(void* context, cmp_call_node* call, char* message, int size) {
    const auto* con = static_cast<const RSKCON*>(context);
    const EFNFUNC* f = function_named(con, call->function);
    if (f == nullptr) return refuse(message, size, std::string("External function ") + call->function + " is not loaded");
    const std::string name = f->name;
    if (f->wrapper == nullptr)
        return refuse(message, size,
                      "External function " + name + " is not bound: no loaded module provides it");
    // A function giving a structure takes one more argument: the array its members go to.
    const int wanted = f->arg_count + (f->return_code == EFN_STRUCT ? 1 : 0);
    if (call->nargs != wanted)
        return refuse(message, size,
                      "External function " + name + " takes " + std::to_string(wanted) + " argument(s), not " +
                          std::to_string(call->nargs));
    for (int i = 0; i < call->nargs; ++i) {
        cmp_arg_node& node = call->args[i];
        EFNARG result_array{};
        if (i == f->arg_count) {
            result_array.code = EFN_STRUCT;
            std::memcpy(result_array.structure, f->structure, sizeof result_array.structure);
        }
        const EFNARG& a = i < f->arg_count ? f->args[i] : result_array;
        const std::string which = "Argument " + std::to_string(i + 1) + " of external function " + name;
        if (node.kind == CMP_ARG_OMITTED) return refuse(message, size, which + " is missing");
        if (is_text_argument(a)) {
            if (node.type != 'c' || node.kind == CMP_ARG_ARRAY) return refuse(message, size, which + " must be character");
            continue;
        }
        if (node.type != 'n') return refuse(message, size, which + " must be numeric");
        if (is_array_argument(a)) {
            int want = a.dim1 > 0 ? a.dim1 * (a.dim2 > 0 ? a.dim2 : 1) : 0;
            if (a.code == EFN_STRUCT) {
                const EFNSTRUCT* s = structure_of(con->external_functions, a);
                want = s != nullptr ? s->member_count : 0;
            }
            if (node.kind != CMP_ARG_ARRAY) return refuse(message, size, which + " must be a numeric array");
            if (want > 0 && node.dimension != want)
                return refuse(message, size, which + " must be an array of " + std::to_string(want) + " elements");
            // The function may write every element: the array is written back.
            node.flags[0] = static_cast<uint8_t>(node.flags[0] | CMP_ARGF_BY_REFERENCE);
            continue;
        }
        if (node.kind == CMP_ARG_ARRAY) return refuse(message, size, which + " must be a number, not an array");
        if (is_written_back(a)) {
            if (node.kind != CMP_ARG_VARIABLE)
                return refuse(message, size, which + " is written back: it must be a variable");
            node.flags[0] = static_cast<uint8_t>(node.flags[0] | CMP_ARGF_BY_REFERENCE);
        }
    }
    return 0;
}

// The arguments as the wrapper takes them, the call, and what it wrote back.
int call_body_unguarded(const cmp_function_record* record, cmp_arg_value* args, int nargs, void* hidden) {
    const auto* con = static_cast<const RSKCON*>(record->context);
    auto* site = static_cast<CallSite*>(hidden);
    const EFNHANDLE* handle = con->external_functions;
    if (handle == nullptr) return CMP_BODY_FAILED;
    if (site->handle != handle || site->generation != handle->generation) {
        site->handle = handle;
        site->generation = handle->generation;
        site->function = function_named(con, record->name);
        site->numbers_only = 0;
    }
    const EFNFUNC* f = site->function;
    if (f == nullptr) return CMP_BODY_FAILED;
    // The arguments follow the result (args[0]); a function giving a structure has one more, the
    // array its members go to, which the wrapper finds in the slot after the arguments.
    const bool gives_structure = f->return_code == EFN_STRUCT;
    const int count = gives_structure ? nargs - 1 : nargs;
    if (f->wrapper == nullptr || count != f->arg_count || count > kMaxArguments) return CMP_BODY_FAILED;
    void* slots[kMaxArguments + 1] = {};
    const auto wrapper = reinterpret_cast<efn_wrapper_fn>(f->wrapper);
    // Numbers only (the usual call): the wrapper reads the arguments where they are, and the call
    // takes no memory.
    if (site->numbers_only == 0) {
        bool numbers = f->return_code != EFN_CHAR && !gives_structure;
        for (int i = 0; i < count; ++i) numbers = numbers && !is_text_argument(f->args[i]) && !is_array_argument(f->args[i]);
        site->numbers_only = numbers ? 1 : 2;
    }
    if (site->numbers_only == 1) {
        for (int i = 0; i < count; ++i) slots[i] = args[i + 1].number;
        double result = qor::missing();
        if (f->threadsafe != 0) {
            if (wrapper(slots, &result) != 0) result = qor::missing();
        } else {
            std::lock_guard<std::mutex> one_at_a_time(g_unsafe_calls);
            if (wrapper(slots, &result) != 0) result = qor::missing();
        }
        if (args[0].number != nullptr) *args[0].number = result;
        return CMP_BODY_OK;
    }
    std::vector<std::string> texts(static_cast<size_t>(count));
    std::vector<std::vector<double>> buffers(static_cast<size_t>(count));
    std::vector<std::vector<int64_t>> integers(static_cast<size_t>(count));
    std::vector<efn_open_array> open_arrays(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        cmp_arg_value& v = args[i + 1];
        const EFNARG& a = f->args[i];
        if (is_text_argument(a)) {
            if (v.text != nullptr && v.text->text != nullptr) texts[i].assign(v.text->text, v.text->length);
            slots[i] = texts[i].data();
        } else if (is_array_argument(a)) {
            buffers[i].resize(static_cast<size_t>(v.count));
            for (int k = 0; k < v.count; ++k) buffers[i][k] = *v.elements[k];
            slots[i] = buffers[i].data();
            if (is_open_integer_array(a)) {
                integers[i].resize(static_cast<size_t>(v.count > 0 ? v.count : 1));
                open_arrays[i] = efn_open_array{buffers[i].data(), static_cast<long>(v.count), integers[i].data()};
                slots[i] = &open_arrays[i];
            }
        } else {
            slots[i] = v.number;
        }
    }
    // A text result is copied while the call's lock is held: the function may keep it in storage
    // of its own that the next call overwrites.
    const char* text_result = nullptr;
    slots[count] = &text_result;
    std::vector<double> members;
    if (gives_structure) {
        const cmp_arg_value& v = args[count + 1];
        members.resize(static_cast<size_t>(v.count > 0 ? v.count : 1));
        for (int k = 0; k < v.count; ++k) members[static_cast<size_t>(k)] = *v.elements[k];
        slots[count] = members.data();
    }
    std::string text;
    bool called = false;
    double result = qor::missing();
    auto call = [&]() {
        called = wrapper(slots, &result) == 0;
        if (!called) result = qor::missing();
        if (called && text_result != nullptr) text.assign(text_result, strnlen(text_result, kExternalTextResult));
    };
    if (f->threadsafe != 0) {
        call();
    } else {
        // A function not declared THREADSAFE is called by one pricing thread at a time.
        std::lock_guard<std::mutex> one_at_a_time(g_unsafe_calls);
        call();
    }
    for (int i = 0; i < count; ++i)
        if (is_array_argument(f->args[i]))
            for (int k = 0; k < args[i + 1].count; ++k) *args[i + 1].elements[k] = buffers[i][k];
    // The members of a structure result, when the call was made (else the array is unchanged).
    if (gives_structure && called)
        for (int k = 0; k < args[count + 1].count; ++k) *args[count + 1].elements[k] = members[static_cast<size_t>(k)];
    if (f->return_code == EFN_CHAR) {
        // A char * result is its text (blank when the call was not made or gave a null
        // pointer); a char result a text of that one character.
        if (called && (f->modifier & EFN_POINTER) == 0) text.assign(1, static_cast<char>(static_cast<unsigned char>(result)));
        qor_namerec* r = args[0].text;
        if (r != nullptr && r->text != nullptr) {
            const size_t n = std::min(text.size(), static_cast<size_t>(r->capacity));
            std::memcpy(r->text, text.data(), n);
            std::memset(r->text + n, ' ', r->capacity - n);
            r->length = r->capacity;
        }
        return CMP_BODY_OK;
    }
    if (args[0].number != nullptr) *args[0].number = result;
    return CMP_BODY_OK;
}

// Running out of memory refuses the statement, or fails the call, with the reason.
int check_call(void* context, cmp_call_node* call, char* message, int size) {
    try {
        return check_call_unguarded(context, call, message, size);
    } catch (const std::bad_alloc&) {
        xpsstr(message, size, "Out of memory checking a call of an external function");
        return 1;
    }
}

int call_body(const cmp_function_record* record, cmp_arg_value* args, int nargs, const cmp_exec_context*,
              cmp_instance*, void* hidden) {
    try {
        return call_body_unguarded(record, args, nargs, hidden);
    } catch (const std::bad_alloc&) {
        return CMP_BODY_FAILED;
    }
}

// A function of one or two doubles giving a double, whose doubles no mapping replaces, that may
// run on several threads at once: the compiler calls its entry itself, as it calls its own
// numeric library, on both tiers.
bool called_directly(const EFNFUNC* f) {
    if (f->entry == nullptr || f->wrapper == nullptr || f->threadsafe == 0) return false;
    if (f->return_code != EFN_DOUBLE || f->modifier != 0 || f->arg_count < 1 || f->arg_count > 2) return false;
    if (f->mapping != nullptr && (f->mapping->flags & EFN_MAP_DBL) != 0) return false;
    for (int i = 0; i < f->arg_count; ++i)
        if (f->args[i].code != EFN_DOUBLE || f->args[i].modifier != 0 || f->args[i].dim1 != 0) return false;
    return true;
}

// A function of doubles giving a double, that may run on several threads at once, whose wrapper
// only maps missing doubles: machine code calls its entry itself in place of the wrapper, with the
// same mapping (the interpreter calls the wrapper).
bool called_by_machine_code(const EFNFUNC* f) {
    if (f->entry == nullptr || f->wrapper == nullptr || f->threadsafe == 0) return false;
    if (f->return_code != EFN_DOUBLE || f->modifier != 0 || f->arg_count < 0 || f->arg_count > kMaxArguments) return false;
    for (int i = 0; i < f->arg_count; ++i)
        if (f->args[i].code != EFN_DOUBLE || f->args[i].modifier != 0 || f->args[i].dim1 != 0) return false;
    return true;
}

// The function library names of the environment chain: each environment's catalog, then
// WORK.MODELS.
std::vector<std::string> library_names(const RSKCON* con) {
    std::vector<std::string> names;
    for (const RSKENVCELL* cell = con->inherit_first; cell != nullptr; cell = cell->next)
        if (cell->environment != nullptr && cell->environment->symbol_length > 0)
            names.emplace_back(cell->environment->symbol, static_cast<size_t>(cell->environment->symbol_length));
    names.emplace_back("MODELS");
    return names;
}

}  // namespace

// Reads the definitions (the generated unit is built from C++ strings): 1016 when memory runs out.
int load_definitions(RSKCON* con) {
    try {
        const std::vector<std::string> names = library_names(con);
        std::vector<const char*> pointers;
        for (const std::string& n : names) pointers.push_back(n.c_str());
        return efnclib(pointers.data(), static_cast<int>(pointers.size()), nullptr, &con->external_functions);
    } catch (const std::bad_alloc&) {
        return 1016;
    }
}

int rsk_external_functions(RSKCON* con, EFNHANDLE** handle) {
    if (handle != nullptr) *handle = nullptr;
    if (con == nullptr) return 1;
    if (con->external_functions == nullptr) {
        const int rc = load_definitions(con);
        if (rc != 0) {
            if (rc == 1016) xpmlog(598, 2797, 0L, "external function definitions");
            xpslog("%1zError loading external libraries.");
            efnclbf(&con->external_functions);
            return rc;
        }
    }
    if (handle != nullptr) *handle = con->external_functions;
    return 0;
}

void rsk_external_functions_end(RSKCON* con) {
    if (con != nullptr) efnclbf(&con->external_functions);
}

int install_external_functions(RSKCON* con, cmp_session* session) {
    if (con == nullptr || session == nullptr) return 1;
    EFNHANDLE* handle = nullptr;
    if (rsk_external_functions(con, &handle) != 0) return 1;
    if (handle == nullptr) return 0;
    // Libraries that define nothing keep nothing loaded: they are read again by the next compile.
    if (handle->control.functions == nullptr && handle->control.module_count == 0) {
        rsk_external_functions_end(con);
        return 0;
    }
    for (EFNFUNC* f = handle->control.functions; f != nullptr; f = f->link) {
        // The compiler's own functions keep their meaning: an external function of that name is
        // never called.
        if (cmpfnown(session, f->name) != 0) continue;
        if (called_directly(f)) {
            const int added = f->arg_count == 1
                                  ? cmpfunc1(session, f->name, reinterpret_cast<double (*)(double)>(f->entry))
                                  : cmpfunc2(session, f->name, reinterpret_cast<double (*)(double, double)>(f->entry));
            if (added != 0 || cmpfault(session, f->name) != 0) {
                xpslog("%1zExternal function %s could not be installed.", f->name);
                return 1;
            }
            continue;
        }
        cmp_special_def def{};
        def.name = f->name;
        def.nargs = 0;   // the check tests the count against the prototype
        def.arg_types = nullptr;
        def.result_type = f->return_code == EFN_VOID ? 0 : f->return_code == EFN_CHAR ? 'c' : 'n';
        def.result_length = f->return_code == EFN_CHAR ? kExternalTextResult : 0;
        def.context = con;
        def.hidden_size = static_cast<int>(sizeof(CallSite));
        def.check = check_call;
        def.body = call_body;
        // A fault inside the function ends the run with a log line naming it and its caller.
        if (cmpinst(session, &def) == 1 || cmpfault(session, f->name) != 0) {
            xpslog("%1zExternal function %s could not be installed.", f->name);
            return 1;
        }
        if (called_by_machine_code(f)) {
            cmp_direct_call direct{};
            direct.entry = f->entry;
            direct.nargs = f->arg_count;
            direct.map_missing = f->mapping != nullptr && (f->mapping->flags & EFN_MAP_DBL) != 0 ? 1 : 0;
            direct.missing_value = direct.map_missing != 0 ? f->mapping->double_value : 0.0;
            if (cmpdirect(session, f->name, &direct) != 0) {
                xpslog("%1zExternal function %s could not be installed.", f->name);
                return 1;
            }
        }
    }
    return 0;
}
