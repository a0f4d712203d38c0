// Preparing a counterparty run: each type's method fetched, compiled and generated as an action
// of the run, the value vector and value buffer made and every counterparty variable bound to
// its storage.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <unordered_map>

#include "common/memory/pool_memory.h"
#include "engine/compiler/dependencies.h"
#include "engine/compiler/method_objects.h"
#include "engine/compiler/program_phases.h"
#include "engine/counterparty/counterparty_refs.h"
#include "engine/counterparty/counterparty_run.h"
#include "engine/counterparty/counterparty_storage.h"
#include "engine/tables/method_records.h"
#include "engine/tables/variable_record.h"
#include "host/print.h"

namespace {

constexpr int32_t kCounterpartyMethodKind = 11;
constexpr int32_t kDateReferenceCode = 232;
constexpr uint16_t kRunUses = 1;
constexpr uint16_t kDateColumn = 4;

bool container_active(const RSKCON* con) {
    return con->cpty_container != nullptr && con->cpty_container_state == RSKCON_CONTAINER_LOADED;
}

// The type's method record, made on first use; filled afresh for this run.
RSKTYPEMETHOD* fresh_method_record(RSKCON* con, RSKCPTYTYPE* type) {
    if (type->method_record == nullptr) {
        type->method_record =
            static_cast<RSKTYPEMETHOD*>(vmalcp_handler(con->current_pool, sizeof(RSKTYPEMETHOD), QOR_ALLOC_ZERO));
        if (type->method_record == nullptr) return nullptr;
    }
    RSKTYPEMETHOD* record = type->method_record;
    *record = RSKTYPEMETHOD{};
    const size_t length = std::min(std::strlen(type->method), static_cast<size_t>(kRskObjectNameCapacity));
    std::memcpy(record->name.buffer, type->method, length);
    record->name.name = RSKNAMEREC{kRskObjectNameCapacity, static_cast<uint16_t>(length), record->name.buffer};
    record->kind = kCounterpartyMethodKind;
    return record;
}

// The variables the compiled method reads or writes are used by the run.
void mark_method_variables(const RSKGENTRANS* method) {
    for (const RSKSYMENTRY* arg = method->arguments; arg != nullptr; arg = arg->next) {
        RSKVARIABLE* v = arg->variable;
        if (v == nullptr || (v->kind != 1 && v->kind != 2 && v->kind != RSKVKIND_COUNTERPARTY)) continue;
        v->run_used = 1;
        v->use_mask |= kRunUses;
        if (arg->type_code == kDateReferenceCode) v->use_mask |= kDateColumn;
        // A factor the score reads is read for the price of every position with a counterparty:
        // its shifts must reach the buffered states (the run's own flags, taken off next run).
        if (v->kind == RSKVKIND_FACTOR) {
            constexpr uint32_t kFlags = RSKDEP_PRICE_ARG | RSKDEP_USED_PRICE;
            v->run.flags_added |= kFlags & ~v->dependencies.flags;
            v->dependencies.flags |= kFlags;
        }
    }
}

// The variables the type's scoring model reads when the model is a method of the environment
// (its function name when the type gives one, as the model is loaded): a factor only the model
// reads is read by the score in every state, as one the scoring method names itself, so it is
// drawn and shifted like any other. A model named by its catalog entry, or an estimated model,
// is not known before the program is generated: its binding says when a factor it reads keeps
// its base value in every state.
void mark_model_variables(RSKCON* con, const RSKCPTYTYPE* type) {
    const RSKCPTYMODEL* model = type->model;
    if (model == nullptr) return;
    const bool by_function = model->function != nullptr && model->function_length > 0;
    const char* name = by_function ? model->function : model->model;
    const int length = by_function ? model->function_length : model->model_length;
    if (name == nullptr || length <= 0 || std::memchr(name, '.', static_cast<size_t>(length)) != nullptr) return;
    const RSKNAMEREC key{static_cast<uint16_t>(length), static_cast<uint16_t>(length), const_cast<char*>(name)};
    RSKGENTRANS* method = rsktrn(con, &key);
    // One that does not compile is reported when the program loads it.
    if (method == nullptr || rskrsvt(con, method, 0) != 0) return;
    mark_method_variables(method);
    // A reference keyed by a counterparty variable that the model reads is resolved for each
    // counterparty as one a scoring method names: registered now, the risk factors of its table
    // get their place in every market state when the run marks its references.
    for (const RSKSYMENTRY* arg = method->arguments; arg != nullptr; arg = arg->next)
        if (arg->variable != nullptr && arg->variable->kind == RSKVKIND_REFERENCE)
            register_cpty_reference(con, arg->variable, nullptr);
}

// Whether this run resolved the action (a record left from an earlier run is not generated).
bool in_run(const RSKCON* con, const RSKACTION* action) {
    const RSKRUNCOMPILE* run = con->run_compile;
    for (const RSKACTION* a = run != nullptr ? run->actions_first : nullptr; a != nullptr; a = a->next)
        if (a == action) return true;
    return false;
}

}  // namespace

int rskrsvcpty(RSKCON* con) {
    RSKCPTYCON* c = con->cpty_container;
    if (!container_active(con) || c->types == nullptr || c->types->item_count == 0) {
        xpmlog(598, 7700);
        return 1;
    }
    // The records resolved so far, by upper-cased method name: a type naming a method already
    // resolved shares its record, so that the run's cost does not grow with the types that name
    // one method (each would otherwise be compiled, listed and generated as an action of its own).
    std::unordered_map<std::string, RSKTYPEMETHOD*> resolved;
    for (hash_item* item = enumerate_table(c->types); item != nullptr; item = item->next) {
        auto* type = static_cast<RSKCPTYTYPE*>(item->value);
        if (type == nullptr) {
            xpmlog(598, 7701);
            continue;
        }
        type->run_method = nullptr;
        mark_model_variables(con, type);
        if (type->method == nullptr) continue;
        std::string key(type->method);
        for (char& ch : key) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        const auto known = resolved.find(key);
        // A method found before is shared; one that could not be read is asked for again, so that
        // each type naming it is reported as before.
        if (known != resolved.end() && known->second->method != nullptr) {
            type->run_method = known->second;
            continue;
        }
        RSKTYPEMETHOD* record = fresh_method_record(con, type);
        if (record == nullptr) {
            xpmlog(598, 7702);
            return 1;
        }
        type->run_method = record;
        const RSKNAMEREC type_name{static_cast<uint16_t>(type->name_length), static_cast<uint16_t>(type->name_length),
                                   type->name};
        const int rc = rskrsvm(con, record, &type_name);
        resolved[key] = record;
        // A method that is not there leaves the type without a compiled method: its
        // counterparties are reported and skipped when the run reaches them.
        if (record->method == nullptr) continue;
        if (rc != 0) return rc;
        mark_method_variables(record->method);
    }
    return 0;
}

int rskgencpty(RSKCON* con) {
    if (!container_active(con)) return 0;
    RSKCPTYCON* c = con->cpty_container;
    if (c->types == nullptr || c->types->item_count == 0) {
        xpmlog(598, 7700);
        return 1;
    }
    if (create_cpty_buffer(con) != 0) {
        xpmlog(598, 7702);
        return 1;
    }
    int rc = 0;
    for (hash_item* item = enumerate_table(c->types); item != nullptr; item = item->next) {
        auto* type = static_cast<RSKCPTYTYPE*>(item->value);
        if (type == nullptr) {
            xpmlog(598, 7701);
            return 1;
        }
        // A shared record is generated with the type that owns it.
        RSKTYPEMETHOD* record = type->method_record;
        if (record == nullptr || (type->run_method != nullptr && type->run_method != record) || record->method == nullptr ||
            !record->method->compiled || !in_run(con, &record->action))
            continue;
        rc = std::max(rc, rskgact(con, &record->action, nullptr));
    }
    return rc;
}

int create_cpty_buffer(RSKCON* con) {
    RSKCPTYCON* c = con->cpty_container;
    if (c == nullptr) return 1;
    free_cpty_buffer(con);
    int32_t length = 0;
    if (cpty_state_length(c, &length) != 0) return 1;
    c->statelength = length;
    c->value_vector = vmalcp_handler(cpty_buffer_pool(con), static_cast<size_t>(std::max<int32_t>(length, 8)), QOR_ALLOC_ZERO);
    if (c->value_vector == nullptr || cpty_value_rows(con) != 0 || cpty_bind_variables(con) != 0) {
        free_cpty_buffer(con);
        return 1;
    }
    return 0;
}
