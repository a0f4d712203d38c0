// Editing variables: the empty definition a client fills in for SetVariable, deleting a variable
// of the environment, and whether a kind, role and data type (by their descriptions) go together.
#include <string>

#include "component/services/engine_access.h"
#include "component/services/service_call.h"
#include "component/services/service_table.h"
#include "engine/tables/engine_table.h"
#include "engine/tables/variable_record.h"
#include "host/missing.h"

namespace {

constexpr uint32_t kInherited = 2;   // RSKVARIABLE::origin of a variable defined by a parent

int length_of(const std::string& text) { return static_cast<int>(text.size()); }

// The data-type class whose table holds the types of a variable kind (0: none).
int type_class_of_kind(int kind) {
    switch (kind) {
    case 1: return 1;   // system
    case 2: return 3;   // risk factor
    case 3: return 2;   // instrument
    case 6: return 4;   // reference
    case 7: return 5;   // output
    default: return 0;
    }
}

}  // namespace

const char* rskuvq_NewVariable(RSKSVCCTX* context, uint32_t* length) {
    return svc_run(context, length, [](RSKSVCCTX* c) -> qor_list* {
        qor_list* out = svc_new_list(c);
        bool made = out != nullptr && slinsc(out, "VARIABLE", QOR_SL_APPEND, "OBJTYPE") == 0;
        for (const char* name : {"KIND", "NAME", "LABEL", "TYPE", "ROLE", "FORMAT"})
            made = made && slinsc(out, "", QOR_SL_APPEND, name) == 0;
        made = made && slinsd(out, 1, QOR_SL_APPEND, "LENGTH") == 0 && slinsd(out, 0, QOR_SL_APPEND, "DIMENSION") == 0 &&
               slinsd(out, 0, QOR_SL_APPEND, "DROP") == 0 && slinsc(out, "", QOR_SL_APPEND, "CURRENCY") == 0 &&
               slinsc(out, "", QOR_SL_APPEND, "FROMCUR") == 0 &&
               slinsd(out, qor::missing(), QOR_SL_APPEND, "MATURITY") == 0;
        for (const char* name : {"MUNIT", "MLEVEL", "REFNAME1", "REFNAME2", "CATEGORY"})
            made = made && slinsc(out, "", QOR_SL_APPEND, name) == 0;
        made = made && slinsd(out, 0, QOR_SL_APPEND, "SCALE") == 0 && slinsc(out, "", QOR_SL_APPEND, "QORNAME") == 0;
        if (!made) {
            svc_fail(c, "Error in creating an empty variable list.");
            return nullptr;
        }
        return out;
    });
}

// A variable of the environment's own is deleted; a reserved (system) name or one the
// environment inherits is refused, and so is one the engine will not remove.
const char* rskuvq_DeleteVariable(RSKSVCCTX* context, const char* varName, uint32_t* length) {
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        RSKCON* con = c->control;
        const std::string name = varName ? varName : "";
        const RSKNAMEREC key = svc_name_record(name);
        RSKVARIABLE* variable = name.empty() ? nullptr : engine_routine<EngineSlot::rskvar>()(con, &key);
        if (!variable) {
            svc_fail(c, "Variable %*s cannot be found. Unsuccessful delete attempt.", length_of(name), name.data());
            return nullptr;
        }
        if (engine_routine<EngineSlot::rsksym>()(con, &con->reserved_names, &key) != nullptr) {
            svc_fail(c, "Variable %*s is a special variable. It cannot be deleted.", length_of(name), name.data());
            return nullptr;
        }
        if (variable->origin == kInherited) {
            svc_fail(c, "Variable %*s is inherited. Cannot delete it", length_of(name), name.data());
            return nullptr;
        }
        // As the DELETE statement: a variable that instrument types hold stays, counted over every
        // type defined so far (the rebuilds a statement runs first run here too), and so does one
        // that other variables name as their key (the environment's variables would not rebuild
        // without it).
        if (con->variables_pending && engine_routine<EngineSlot::rsk0>()(con) == 0) con->variables_pending = 0;
        if (con->types_pending && engine_routine<EngineSlot::rskclbi>()(con) == 0) con->types_pending = 0;
        if (variable->use_count > 0) {
            svc_fail(c, "%1zThe variable %*s is used by %i instrument types and was not deleted: delete those "
                        "instrument types (or take the variable out of them) first.",
                     length_of(name), name.data(), static_cast<int>(variable->use_count));
            return nullptr;
        }
        if (const int keyed = engine_routine<EngineSlot::rsk_variables_keyed_by>()(con, variable); keyed > 0) {
            svc_fail(c, "%1zThe variable %*s is the key (NAME=) of %i variables and was not deleted: delete those "
                        "variables first.",
                     length_of(name), name.data(), keyed);
            return nullptr;
        }
        if (engine_routine<EngineSlot::rskvarf>()(con, variable) != 0) {
            svc_fail(c, "%1zVariable %*s cannot be deleted.", length_of(name), name.data());
            return nullptr;
        }
        con->variables_dirty = 1;
        con->environment_changed = 1;
        con->variables_pending = con->types_pending = con->methods_pending = 1;
        return nullptr;
    });
}

const char* rskuvq_ValidRoletypePair(RSKSVCCTX* context, const char* varKind, const char* varRole,
                                     const char* varType, uint32_t* length) {
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        RSKCON* con = c->control;
        const std::string kind_text = varKind ? varKind : "";
        const std::string role_text = varRole ? varRole : "";
        const std::string type_text = varType ? varType : "";
        const int kind = engine_routine<EngineSlot::rskcddk>()(con, kind_text.data(), length_of(kind_text));
        const int role = engine_routine<EngineSlot::rskcdda>()(con, kind, role_text.data(), length_of(role_text));
        const int type = engine_routine<EngineSlot::rskcddd>()(con, type_class_of_kind(kind), type_text.data(),
                                                               length_of(type_text));
        if (engine_routine<EngineSlot::rskckrt>()(con, kind, role, type) != 0)
            svc_fail(c, "Error: variable role and type not a valid combination.");
        return svc_new_list(c);
    });
}
