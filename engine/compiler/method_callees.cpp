// The methods a method runs (RUNMETHOD, CALLSUBR), followed through every method those run in
// turn: their variable uses and arguments join the caller's, so that dependency resolution, the
// links of a run and the re-pricing masks see everything a call reads and writes.
#include <cstring>
#include <strings.h>
#include <vector>

#include "engine/compiler/method_checks.h"
#include "engine/compiler/method_objects.h"
#include "engine/model/control/out_of_memory.h"
#include "engine/model/control/startup.h"
#include "engine/model/variables/variables.h"
#include "engine/tables/instrument_types_records.h"
#include "engine/tables/compile_control.h"
#include "engine/tables/use_entries.h"
#include "engine/tables/variable_record.h"
#include "host/kernel.h"
#include "host/print.h"

namespace {

constexpr int kCompileMode = 2;

// Drops what methods it runs joined earlier: uses and arguments of its own statements stay,
// with their own flags.
void drop_joined(RSKCON* con, RSKGENTRANS* method) {
    auto** use_link = reinterpret_cast<RSKUSEENTRY**>(&method->uses);
    while (*use_link != nullptr) {
        RSKUSEENTRY* use = *use_link;
        if (use->own == 0) {
            *use_link = use->next;
            vmfree_handler(con->current_pool, use, sizeof(RSKUSEENTRY), QOR_FREE_SIZED);
            continue;
        }
        use->input = use->own_input;
        use->output = use->own_output;
        use_link = &use->next;
    }
    RSKSYMENTRY** arg_link = &method->arguments;
    while (*arg_link != nullptr) {
        RSKSYMENTRY* arg = *arg_link;
        if (arg->own == 0) {
            *arg_link = arg->next;
            vmfree_handler(con->current_pool, arg, sizeof(RSKSYMENTRY), QOR_FREE_SIZED);
            continue;
        }
        arg->updated = arg->own_updated;
        arg_link = &arg->next;
    }
    method->runs_any = method->calls_any;
}

bool reached_already(const std::vector<RSKGENTRANS*>& reached, const RSKGENTRANS* method) {
    for (const RSKGENTRANS* m : reached)
        if (m == method) return true;
    return false;
}

// Compiles a method that is not compiled yet: false when it could not be (reported, *failed set).
// Without `compile` (while a run's program is being generated, when a compile of its own would
// end the run's) an uncompiled method is only said to be so.
bool compiled(RSKCON* con, RSKGENTRANS* method, int* failed, bool compile) {
    if (method->compiled) return true;
    if (!compile) return false;
    const bool refused = rsktrn_refused_before(con, method);
    if (!refused && rsktrns(con, method, kCompileMode) == 0) return true;
    if (!refused) xpmlog(598, 3133, static_cast<int>(method->name.name.length), method->name.name.text);
    *failed = 1;
    return false;
}

// The method object a call names, compiled: null when the environment has none (the compile of
// the run names it) or when it could not be compiled.
RSKGENTRANS* compiled_callee(RSKCON* con, const char* name, int* failed, bool compile) {
    RSKNAMEREC key{0, static_cast<uint16_t>(std::strlen(name)), const_cast<char*>(name)};
    RSKGENTRANS* callee = rsktrn(con, &key);
    return callee != nullptr && compiled(con, callee, failed, compile) ? callee : nullptr;
}

// Every method reached from `method` through the names its calls give, depth first, callees
// before their callers (a cycle is followed once); the method itself is not listed.
void walk(RSKCON* con, RSKGENTRANS* method, std::vector<RSKGENTRANS*>& reached, std::vector<RSKGENTRANS*>& open,
          int* failed, int* any, bool compile) {
    open.push_back(method);
    if (method->calls_any) *any = 1;
    for (int at = 0; method->calls != nullptr && at < method->calls_size;
         at += static_cast<int>(std::strlen(method->calls + at)) + 1) {
        RSKGENTRANS* callee = compiled_callee(con, method->calls + at, failed, compile);
        if (callee == nullptr || reached_already(reached, callee) || reached_already(open, callee)) continue;
        walk(con, callee, reached, open, failed, any, compile);
    }
    open.pop_back();
    if (!open.empty()) reached.push_back(method);
}

// Joins one use of a method the caller runs: the caller reads or assigns the variable as well.
// With reads_only (a method the caller may run by a name given at run time) its assignments
// are bound but are no outputs that dependency resolution orders.
int join_use(RSKCON* con, RSKGENTRANS* method, const RSKUSEENTRY* from, bool reads_only) {
    RSKUSEENTRY* use = static_cast<RSKUSEENTRY*>(method->uses);
    while (use != nullptr && use->variable != from->variable) use = use->next;
    if (use == nullptr) {
        use = static_cast<RSKUSEENTRY*>(vmalcp_handler(con->current_pool, sizeof(RSKUSEENTRY), QOR_ALLOC_ZERO));
        if (use == nullptr) return 1;
        use->variable = from->variable;
        use->code = from->code;
        use->kind = from->kind;
        use->part = from->part;
        use->named_at_run = static_cast<uint8_t>(reads_only && from->variable != nullptr &&
                                                 from->variable->kind == RSKVKIND_INSTRUMENT);
        auto** tail = reinterpret_cast<RSKUSEENTRY**>(&method->uses);
        while (*tail != nullptr) tail = &(*tail)->next;
        *tail = use;
    }
    const bool output = from->own_output != 0 && !reads_only && !rsk_method_own_result(con, method, from->variable);
    if (from->own_input || (reads_only && from->own_output)) use->input = 1;
    if (output) use->output = 1;
    RSKSYMENTRY* arg = method->arguments;
    while (arg != nullptr && arg->variable != from->variable) arg = arg->next;
    if (arg == nullptr) {
        arg = rsk_method_add_argument(con, method, from->variable);
        if (arg == nullptr) return 1;
    }
    if (output) arg->updated = 1;
    return 0;
}

// The first method that `method` names in a RUNMETHOD or a literal CALLSUBR, or that those name in
// turn, that the environment does not define or that could not be compiled: null when every one
// is there. `seen` holds the methods already followed (a cycle is followed once).
const char* missing_callee(RSKCON* con, RSKGENTRANS* method, std::vector<RSKGENTRANS*>& seen, bool compile) {
    seen.push_back(method);
    for (int at = 0; method->calls != nullptr && at < method->calls_size;
         at += static_cast<int>(std::strlen(method->calls + at)) + 1) {
        const char* name = method->calls + at;
        int failed = 0;
        RSKGENTRANS* callee = compiled_callee(con, name, &failed, compile);
        if (callee == nullptr) return name;
        if (reached_already(seen, callee)) continue;
        if (const char* missing = missing_callee(con, callee, seen, compile); missing != nullptr) return missing;
    }
    return nullptr;
}

// Whether a method without a kind can be part of a program that a CALLSUBR of a name given at
// run time may run: it compiles, and so does every method it names. One that cannot would refuse
// the whole program, and with it every position of the run, though no position may ever name it:
// it is left out, and said once as a warning. A position whose computed name is that method's
// fails when it runs the call, named as any method outside the program is.
bool runnable_by_computed_name(RSKCON* con, RSKGENTRANS* m, bool compile) {
    int failed = 0;
    if (!compiled(con, m, &failed, compile)) {
        if (compile) {
            char text[512];
            xpmstr(text, sizeof text, 598, 3147, static_cast<int>(m->name.name.length), m->name.name.text);
            rsk_method_warn_once(m, text);
        }
        return false;
    }
    std::vector<RSKGENTRANS*> seen;
    const char* missing = missing_callee(con, m, seen, compile);
    if (missing == nullptr) return true;
    char text[512];
    xpmstr(text, sizeof text, 598, 3146, static_cast<int>(m->name.name.length), m->name.name.text,
           static_cast<int>(std::strlen(missing)), missing);
    rsk_method_warn_once(m, text);
    return false;
}

// Every method `method` runs, callees before their callers; a name given only at run time may
// be any method without a kind of the environment and those it inherits, read from the catalog
// or not, so then all of those that can run are reached. The answer: 0, or 1 when a method named
// in a call could not be compiled.
int collect(RSKCON* con, RSKGENTRANS* method, std::vector<RSKGENTRANS*>& reached, int* any, bool compile,
            size_t* named = nullptr) {
    std::vector<RSKGENTRANS*> open;
    int failed = 0;
    *any = 0;
    walk(con, method, reached, open, &failed, any, compile);
    if (named != nullptr) *named = reached.size();
    if (*any)
        for (RSKCATOBJ* header : rsktrn_headers(con)) {
            // Read from the catalog when nothing named it yet.
            RSKGENTRANS* m = rsktrn_object(con, header);
            if (m != nullptr && m != method && m->kind == RSKMKIND_NONE && !reached_already(reached, m) &&
                runnable_by_computed_name(con, m, compile))
                reached.push_back(m);
        }
    return failed;
}

bool names_method(const RSKACTION& action, const RSKGENTRANS* method) {
    const RSKNAMEREC& a = action.name.name;
    const RSKNAMEREC& m = method->name.name;
    return action.defined && a.length == m.length && a.length > 0 &&
           strncasecmp(a.text, m.text, static_cast<size_t>(a.length)) == 0;
}

bool runs_method(const RSKINSTTYPE* type, const RSKGENTRANS* method) {
    if (names_method(type->price, method) || names_method(type->fourth, method)) return true;
    for (int i = 0; i < type->input_count && i < kRskInputActions; ++i)
        if (names_method(type->inputs[i], method)) return true;
    return false;
}

// Whether one of the instrument types whose actions run `method` declares the variable. A helper
// named only at run time is bound to every variable that a type running the caller declares, so
// a method that types of different variables share keeps each type's own; a type that lacks one
// is refused at the call that would read it (rsk_callsubr_guard), as a literal name is refused
// when the method is compiled.
bool declared_by_its_types(RSKCON* con, const RSKGENTRANS* method, const RSKVARIABLE* variable) {
    const RSKMEMBLOCK* block = con->memory_block;
    for (RSKINSTTYPE* t = block != nullptr ? block->types_head : nullptr; t != nullptr; t = t->next)
        if (runs_method(t, method) && rskvc(con, t, &variable->name.name) != nullptr) return true;
    return false;
}

}  // namespace

int rsk_method_reached(RSKCON* con, RSKGENTRANS* method, RSKGENTRANS** out, int size) {
    if (con == nullptr || method == nullptr) return 0;
    std::vector<RSKGENTRANS*> reached;
    int any = 0;
    collect(con, method, reached, &any, false);
    for (int i = 0; out != nullptr && i < size && i < static_cast<int>(reached.size()); ++i)
        out[i] = reached[static_cast<size_t>(i)];
    return static_cast<int>(reached.size());
}

int rsk_method_callees(RSKCON* con, RSKGENTRANS* method) {
    if (con == nullptr || method == nullptr) return 1;
    drop_joined(con, method);
    std::vector<RSKGENTRANS*> reached;
    int any = 0;
    size_t named = 0;
    const int failed = collect(con, method, reached, &any, true, &named);
    if (any) method->runs_any = 1;
    for (size_t i = 0; i < reached.size(); ++i)
        for (auto* use = static_cast<const RSKUSEENTRY*>(reached[i]->uses); use != nullptr; use = use->next) {
            if (use->variable == nullptr || use->own == 0) continue;
            // An instrument variable is a type's own: a method reached only by a name given at
            // run time reads it when the types that run the caller declare it.
            if (i >= named && use->variable->kind == RSKVKIND_INSTRUMENT &&
                !declared_by_its_types(con, method, use->variable))
                continue;
            if (join_use(con, method, use, i >= named) != 0) {
                rsknomem(con, sizeof(RSKUSEENTRY), "method variable uses");
                return 1;
            }
        }
    return failed;
}
