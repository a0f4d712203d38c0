// The variable uses of a compiled method: after its statements compile, the compiler's data-flow
// analysis says which symbols each statement reads and writes, and those that are variables of
// the environment become the method's use entries, which dependency resolution reads.
#include <cstring>
#include <string>
#include <vector>

#include "common/memory/pool_memory.h"
#include "common/strings/fields.h"
#include "engine/compiler/method_objects.h"
#include "engine/model/control/out_of_memory.h"
#include "engine/model/variables/variables.h"
#include "engine/tables/compile_control.h"
#include "engine/tables/use_entries.h"
#include "host/compiler.h"
#include "host/kernel.h"

namespace {

// Bit of RSKSYMENTRY::flags: the argument's name is a copy it owns (a cast name such as "x.VOL").
constexpr uint8_t kCastNameOwned = 0x01;

RSKUSEENTRY* find_use(RSKUSEENTRY* first, const RSKVARIABLE* variable) {
    for (RSKUSEENTRY* use = first; use != nullptr; use = use->next)
        if (use->variable == variable) return use;
    return nullptr;
}

}  // namespace

// The price a pricing method assigns (and its second value) is the result of each instrument's
// own action: the pricing actions of several types all assign it, and none of them feeds another,
// so the assignment is no output that dependency resolution orders.
bool rsk_method_own_result(RSKCON* con, const RSKGENTRANS* method, const RSKVARIABLE* variable) {
    const RSKSYSVARS* system = con->system_variables;
    return method->kind == 'P' && system != nullptr && (variable == system->value || variable == system->cashflow);
}

// Every environment variable a method uses is one of its arguments: the glue of a run binds it to
// the variable's storage before the method's source is pushed again.
RSKSYMENTRY* rsk_method_add_argument(RSKCON* con, RSKGENTRANS* method, RSKVARIABLE* variable) {
    return rsk_method_add_named_argument(con, method, variable, variable->name.name.text, variable->name.name.length);
}

RSKSYMENTRY* rsk_method_add_named_argument(RSKCON* con, RSKGENTRANS* method, RSKVARIABLE* variable, char* name,
                                           int length) {
    auto* arg = static_cast<RSKSYMENTRY*>(vmalcp_handler(con->current_pool, sizeof(RSKSYMENTRY), QOR_ALLOC_ZERO));
    if (arg == nullptr) return nullptr;
    arg->name = name;
    arg->name_length = static_cast<int16_t>(length);
    arg->variable = variable;
    arg->object = variable;
    arg->type_code = 1;
    arg->slot = -1;
    RSKSYMENTRY** tail = &method->arguments;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = arg;
    return arg;
}

namespace {

// The argument that binds a cast name ("x.VOL") to the variable it reads, once per name: the
// name is copied into the pool and freed with the argument. 0, or 1 when memory runs out.
int add_cast_argument(RSKCON* con, RSKGENTRANS* method, RSKVARIABLE* variable, const char* name, int length) {
    for (const RSKSYMENTRY* arg = method->arguments; arg != nullptr; arg = arg->next)
        if (arg->name_length == length && wzbcup(arg->name, name, length) == 0) return 0;
    auto* copy = static_cast<char*>(vmalcp_handler(con->current_pool, static_cast<size_t>(length) + 1, QOR_ALLOC_ZERO));
    if (copy == nullptr) return 1;
    std::memcpy(copy, name, static_cast<size_t>(length));
    RSKSYMENTRY* arg = rsk_method_add_named_argument(con, method, variable, copy, length);
    if (arg == nullptr) {
        vmfree_handler(con->current_pool, copy, static_cast<size_t>(length) + 1, QOR_FREE_SIZED);
        return 1;
    }
    arg->flags |= kCastNameOwned;
    return 0;
}

// Adds the symbols one statement reads or writes (`which`) to the entries: 0, or 1 when memory
// runs out.
int add_symbols(RSKCON* con, RSKGENTRANS* method, cmp_session* session, int statement, int which,
                std::vector<cmp_symbol*>& symbols) {
    const int count = cmpdfuse(session, statement, which, nullptr, 0);
    if (count <= 0) return 0;
    symbols.resize(static_cast<size_t>(count));
    cmpdfuse(session, statement, which, symbols.data(), count);
    for (cmp_symbol* symbol : symbols) {
        const char* name = symbol != nullptr ? cmpsymname(symbol) : nullptr;
        if (name == nullptr) continue;
        RSKNAMEREC key{0, static_cast<uint16_t>(std::strlen(name)), const_cast<char*>(name)};
        RSKVARIABLE* variable = rskvar(con, &key);
        if (variable == nullptr) {
            // "x.VOL" reads the volatility linked to x: a use of that variable, bound under the
            // name the method writes.
            variable = rsk_volatility_cast(con, key.text, key.length);
            if (variable == nullptr) continue;   // a local of the method
            if (add_cast_argument(con, method, variable, key.text, key.length) != 0) return 1;
        }
        auto* first = static_cast<RSKUSEENTRY*>(method->uses);
        RSKUSEENTRY* use = find_use(first, variable);
        if (use == nullptr) {
            use = static_cast<RSKUSEENTRY*>(vmalcp_handler(con->current_pool, sizeof(RSKUSEENTRY), QOR_ALLOC_ZERO));
            if (use == nullptr) return 1;
            use->variable = variable;
            use->code = static_cast<int32_t>(variable->data_type);
            use->kind = static_cast<int32_t>(variable->kind);
            // Appended, so that the entries keep the order of first use.
            if (first == nullptr) {
                method->uses = use;
            } else {
                RSKUSEENTRY* last = first;
                while (last->next != nullptr) last = last->next;
                last->next = use;
            }
            if (rsk_method_add_argument(con, method, variable) == nullptr) return 1;
        }
        if (which == CMP_DF_READ) {
            use->input = 1;
            continue;
        }
        if (!rsk_method_own_result(con, method, variable)) use->output = 1;
        // The argument the method writes: the glue binds it for writing and shows it after the call.
        for (RSKSYMENTRY* arg = method->arguments; arg != nullptr; arg = arg->next)
            if (arg->variable == variable) arg->updated = 1;
    }
    return 0;
}

}  // namespace

void rsk_free_uses(RSKCON* con, RSKGENTRANS* method) {
    auto* use = static_cast<RSKUSEENTRY*>(method->uses);
    while (use != nullptr) {
        RSKUSEENTRY* next = use->next;
        vmfree_handler(con->current_pool, use, sizeof(RSKUSEENTRY), QOR_FREE_SIZED);
        use = next;
    }
    method->uses = nullptr;
    RSKSYMENTRY* arg = method->arguments;
    while (arg != nullptr) {
        RSKSYMENTRY* next = arg->next;
        if (arg->flags & kCastNameOwned)
            vmfree_handler(con->current_pool, arg->name, static_cast<size_t>(arg->name_length) + 1, QOR_FREE_SIZED);
        vmfree_handler(con->current_pool, arg, sizeof(RSKSYMENTRY), QOR_FREE_SIZED);
        arg = next;
    }
    method->arguments = nullptr;
    if (method->calls != nullptr)
        vmfree_handler(con->current_pool, method->calls, static_cast<size_t>(method->calls_size), QOR_FREE_SIZED);
    method->calls = nullptr;
    method->calls_size = 0;
    method->calls_any = 0;
    method->runs_any = 0;
}

namespace {

// Adds the methods one statement runs to the names (NUL-terminated, each once); a CALLSUBR that
// names its method only at run time sets calls_any.
void add_calls(RSKGENTRANS* method, cmp_session* session, int statement, std::string& names) {
    const int count = cmpdfrun(session, statement, nullptr, 0);
    if (count <= 0) return;
    std::vector<const char*> called(static_cast<size_t>(count));
    cmpdfrun(session, statement, called.data(), count);
    for (const char* name : called) {
        if (name == nullptr || name[0] == '\0') {
            method->calls_any = 1;
            continue;
        }
        bool known = false;
        for (size_t at = 0; at < names.size() && !known; at += std::strlen(names.c_str() + at) + 1)
            known = std::strcmp(names.c_str() + at, name) == 0;
        if (!known) names.append(name).push_back('\0');
    }
}

// Keeps what the method's own statements use apart from what the methods it runs add later.
int keep_own(RSKCON* con, RSKGENTRANS* method, const std::string& names) {
    for (auto* use = static_cast<RSKUSEENTRY*>(method->uses); use != nullptr; use = use->next) {
        use->own = 1;
        use->own_input = use->input;
        use->own_output = use->output;
    }
    for (RSKSYMENTRY* arg = method->arguments; arg != nullptr; arg = arg->next) {
        arg->own = 1;
        arg->own_updated = arg->updated;
    }
    method->runs_any = method->calls_any;
    if (names.empty()) return 0;
    auto* copy = static_cast<char*>(vmalcp_handler(con->current_pool, names.size(), QOR_ALLOC_ZERO));
    if (copy == nullptr) return 1;
    std::memcpy(copy, names.data(), names.size());
    method->calls = copy;
    method->calls_size = static_cast<int32_t>(names.size());
    return 0;
}

}  // namespace

int rsk_method_uses(RSKCON* con, RSKGENTRANS* method, cmp_session* session) {
    rsk_free_uses(con, method);
    if (session == nullptr || cmpdfla(session) != 0) return 0;
    std::vector<cmp_symbol*> symbols;
    int rc = 0;
    // The pushes of the method: its statements, each one push numbered from 1.
    std::string calls;
    for (int statement = 1; rc == 0 && statement <= method->statement_count; ++statement) {
        rc = add_symbols(con, method, session, statement, CMP_DF_READ, symbols);
        if (rc == 0) rc = add_symbols(con, method, session, statement, CMP_DF_WRITE, symbols);
        add_calls(method, session, statement, calls);
    }
    if (rc == 0) rc = keep_own(con, method, calls);
    cmpdfre(session);
    if (rc != 0) {
        rsk_free_uses(con, method);
        rsknomem(con, sizeof(RSKUSEENTRY), "method variable uses");
    }
    return rc;
}
