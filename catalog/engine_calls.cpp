// Calls from catalog storage into the engine's entry table (vector 381). The modules never call
// one another directly; a missing table is a failure, not a crash.
#include "catalog/engine_calls.h"

#include <type_traits>

#include "engine/tables/engine_options_records.h"
#include "engine/tables/engine_table.h"
#include "engine/tables/object_tables.h"

// A missing entry in the engine table gives null, the same answer as a name that is not found.
void* engine_rsksym(RSKCON* con, const RSKSYMTAB* table, const RSKNAMEREC* name) {
    auto fn = engine_routine<EngineSlot::rsksym>();
    return fn != nullptr ? fn(con, table, name) : nullptr;
}

int engine_rsksymd(RSKCON* con, RSKSYMTAB* table, const RSKNAMEREC* name, void* object) {
    auto fn = engine_routine<EngineSlot::rsksymd>();
    // 2 is the same code as a failed definition, so callers cannot tell an absent routine from a
    // refused name.
    return fn != nullptr ? fn(con, table, name, object) : 2;
}

int engine_rskname(RSKCON* con, RSKOBJNAME* rec, const char* text, int length) {
    auto fn = engine_routine<EngineSlot::rskname>();
    return fn != nullptr ? fn(con, rec, text, length) : 1;
}

int engine_rskpnam(RSKCON* con, RSKPATHNAME* rec, const char* text, int length) {
    auto fn = engine_routine<EngineSlot::rskpnam>();
    return fn != nullptr ? fn(con, rec, text, length) : 1;
}

int engine_rskvar0(RSKCON* con) {
    auto fn = engine_routine<EngineSlot::rskvar0>();
    return fn != nullptr ? fn(con) : 1;
}

int engine_rskvar1(RSKCON* con) {
    auto fn = engine_routine<EngineSlot::rskvar1>();
    return fn != nullptr ? fn(con) : 1;
}

int engine_rsksymf(RSKCON* con, RSKSYMTAB* table, const RSKNAMEREC* name) {
    auto fn = engine_routine<EngineSlot::rsksymf>();
    return fn != nullptr ? fn(con, table, name) : 1;
}

// The engine routine takes one more argument than this wrapper, fixed here at 1 between the type
// and the library reference.
int engine_rskpthg(RSKCON* con, const RSKNAMEREC* spec, const char* type, char* libref, member_name* member,
                   char* path, int report) {
    auto fn = engine_routine<EngineSlot::rskpthg>();
    return fn != nullptr ? fn(con, spec, type, 1, libref, member, path, report) : 1;
}

int engine_rskpthw(RSKCON* con, const char* spec, int length, const char* type, char* libref,
                   member_name* member, char* path, int report) {
    auto fn = engine_routine<EngineSlot::rskpthw>();
    return fn != nullptr ? fn(con, spec, length, type, libref, member, path, report) : 1;
}

int engine_rskpthd(RSKCON* con, const char* path, int length, int append, const char* libref) {
    auto fn = engine_routine<EngineSlot::rskpthd>();
    return fn != nullptr ? fn(con, path, length, append, libref) : 1;
}

int engine_rskaltb(RSKCON* con, int parts) {
    auto fn = engine_routine<EngineSlot::rskaltb>();
    return fn != nullptr ? fn(con, parts) : 1;
}

void engine_rskecmp(RSKCON* con) {
    if (con->compile_handle == nullptr) return;   // no compile session to end
    auto fn = engine_routine<EngineSlot::rskecmp>();
    if (fn != nullptr) fn(con);
}

int engine_fill_currency_table(RSKCON* con) {
    auto fn = engine_routine<EngineSlot::fill_currency_table>();
    return fn != nullptr ? fn(con) : 1;
}

// Fails with 1 both when the routine is absent and when the control structure has no options
// block, so the type names are filled only into an existing block.
int engine_rskgtyi(RSKCON* con) {
    auto fn = engine_routine<EngineSlot::rskgtyi>();
    if (fn == nullptr || con->options == nullptr) return 1;
    return fn(con, &con->options->type_names, 32);
}

namespace {

// Until the engine builds a routine, its slot holds a placeholder that takes the control
// structure only, reports itself and fails.
template <EngineSlot S, typename Object>
int call_with_object(RSKCON* con, Object* object) {
    auto fn = engine_routine<S>();
    if (fn == nullptr) return 1;
    // Decided at compile time from the slot's declared type: a routine that accepts the control
    // structure alone is called without the object, and any other is called with it.
    if constexpr (std::is_invocable_v<engine_slot_t<S>, RSKCON*>) {
        (void)object;
        return fn(con);
    } else {
        return fn(con, object);
    }
}

}  // namespace

// 1 when the engine table has no routine in this slot.
int engine_remove_variable(RSKCON* con, RSKVARIABLE* variable) {
    return call_with_object<EngineSlot::rskvarf>(con, variable);
}

// Only the parameter-matrix step adds to the total; the reset and type steps report through flags
// instead. For example, with three matrices indexed and no routine in that slot, the total is 1.
int engine_rebuild_after_index(RSKCON* con) {
    int total = 0;
    const RSKOBJTABLES* tables = con->current_tables;
    // Parameter matrices and instrument types have their own steps; with none indexed there is
    // nothing for them to read or initialise.
    if (tables != nullptr && tables->tables[RSKTAB_PARMATRICES].count > 0) {
        auto read_values = engine_routine<EngineSlot::rskpmx0>();
        total += read_values ? read_values(con) : 1;
    }
    // Cleared on every call, so a failure from an earlier indexing does not outlive a later one
    // that succeeds.
    con->variables_reset_failed = 0;
    // While importing, the reset is skipped and the flag stays 0.
    if (!con->importing) {
        auto reset = engine_routine<EngineSlot::rsk0>();
        if ((reset ? reset(con) : 1) != 0) con->variables_reset_failed = 1;
    }
    // Cleared like the reset flag, so it reflects only this call.
    con->types_init_failed = 0;
    // Instrument types are initialised only after a reset that ran and succeeded, and only when
    // some are indexed.
    if (!con->importing && !con->variables_reset_failed && tables != nullptr &&
        tables->tables[RSKTAB_INSTTYPES].count > 0) {
        auto initialise = engine_routine<EngineSlot::rskclbi>();
        if ((initialise ? initialise(con) : 1) != 0) con->types_init_failed = 1;
    }
    return total;
}
