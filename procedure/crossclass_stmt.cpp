// CROSSCLASS: a cross classification whose class variables each make one hierarchy of the
// classification, in the order written; stored in the catalog.
#include "procedure/run_definitions.h"
#include "procedure/run_statements.h"
#include "procedure/zozu_dispatch.h"

namespace zozu {

namespace {
constexpr int kVariablesField = 4;
const char kObjectWord[] = "cross classification";
}  // namespace

// Defines the catalog object, then gives it one hierarchy per non-empty listed class variable, in
// the order written, and stores it. It returns at the first failing engine call. An add that
// reports success but yields no hierarchy counts as failure 1. Nothing built so far is stored on
// any failure.
int crossclass_stmt(RSKCON* con, statement_node* node) {
    con->default_rights = static_cast<uint32_t>(get_security_access(con, node));
    const OperandText name = operand_text(node, kFieldName);
    const RSKNAMEREC key = name_record(name);
    const CatalogArgument argument(node);
    RSKCATOBJ* object = nullptr;
    // A nonzero return, a missing catalog object or an object without its cross classification
    // payload are all reported as one define failure.
    if (engine_call<EngineSlot::rskccsd>(1, con, &object, &key, argument.get(), static_cast<RSKCATOBJ*>(nullptr)) != 0 ||
        object == nullptr || object->object == nullptr)
        return report_define_failed(kObjectWord, name);
    report_description_without_effect(node, kObjectWord, name);
    auto* cross = static_cast<RSKCROSSCLASS*>(object->object);

    NameCursor variables(node, kVariablesField);
    for (OperandText variable; variables.next(&variable);) {
        if (variable.length == 0) continue;
        RSKHIERARCHY* hierarchy = nullptr;
        const int added = engine_call<EngineSlot::rskccsa>(1, con, cross, &hierarchy);
        if (added != 0 || hierarchy == nullptr) {
            xpmlog(670, 1166, variable.length, variable.text);
            return added != 0 ? added : 1;
        }
        const RSKNAMEREC class_variable = name_record(variable);
        // Each hierarchy is placed with exactly one class variable, so the hierarchy count equals
        // the non-empty list length.
        const int placed = engine_call<EngineSlot::rskhier>(1, con, cross, hierarchy, &class_variable, 0);
        if (placed != 0) {
            xpmlog(670, 1086, variable.length, variable.text);
            return placed;
        }
    }
    // Reached only when every listed variable has been placed.
    return store_definition(con, object, kObjectWord, name, 1087);
}

}  // namespace zozu
