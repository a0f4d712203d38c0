// The counts of what keeps a variable or a time grid from being deleted
// (engine/model/variables/variable_dependants.h).
#include "engine/model/variables/variable_dependants.h"

#include <strings.h>

#include "engine/tables/object_tables.h"

namespace {

// Whether `reference` (a variable's NAME= key) names `name`.
bool reference_names(const RSKOBJNAME& reference, const RSKNAMEREC& name) {
    // Lengths must be equal and nonzero, and the text is compared ignoring case, so an empty
    // reference never matches.
    return reference.name.length == name.length && name.length > 0 &&
           strncasecmp(reference.name.text, name.text, name.length) == 0;
}

}  // namespace

int rsk_variables_on_grid(const RSKCON* con, const RSKNAMEREC& grid) {
    // Without current tables nothing is counted and the result is 0.
    if (con->current_tables == nullptr) return 0;
    const RSKSYMTAB& table = con->current_tables->tables[RSKTAB_VARIABLES];
    int count = 0;
    for (const RSKSYMBOL* symbol = table.list_head; symbol != nullptr; symbol = symbol->next_in_list) {
        const auto* v = static_cast<const RSKVARIABLE*>(symbol->object);
        if (v == nullptr) continue;
        // The lag grid counts only when its flag is set, and the array grid only when
        // time_grid_array is set. Stale names in cleared fields are ignored.
        if (((v->flags2 & RSKF2_LAG_GRID) != 0 && reference_names(v->lag_grid_name, grid)) ||
            (v->time_grid_array != 0 && reference_names(v->time_grid_name, grid)))
            ++count;
    }
    return count;
}

int rsk_variables_keyed_by(const RSKCON* con, const RSKVARIABLE* variable) {
    if (con->current_tables == nullptr) return 0;
    const RSKSYMTAB& table = con->current_tables->tables[RSKTAB_VARIABLES];
    const RSKNAMEREC& own = variable->name.name;
    int count = 0;
    for (const RSKSYMBOL* symbol = table.list_head; symbol != nullptr; symbol = symbol->next_in_list) {
        const auto* other = static_cast<const RSKVARIABLE*>(symbol->object);
        // The variable itself is never counted. A variable naming it in both references counts
        // once.
        if (other != nullptr && other != variable &&
            (reference_names(other->reference1_name, own) || reference_names(other->reference2_name, own)))
            ++count;
    }
    return count;
}
