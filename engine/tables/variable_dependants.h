// What keeps a variable from being deleted: instrument types that hold it (its use count) and
// variables that name it as their key (NAME=); and what keeps a time grid: variables laid on it
// (a lag grid, LAGGRID=, or an array's grid). Deleting it would leave them naming nothing, and every later
// rebuild of the environment's variables (at each save and each open) would fail on them. The
// DELETE statement and the client's delete services refuse alike.
#pragma once
#include <strings.h>

#include "engine/tables/control_structure.h"
#include "engine/tables/object_tables.h"
#include "engine/tables/variable_record.h"

// Whether `reference` (a variable's NAME= key) names `name`.
inline bool rsk_reference_names(const RSKOBJNAME& reference, const RSKNAMEREC& name) {
    return reference.name.length == name.length && name.length > 0 &&
           strncasecmp(reference.name.text, name.text, name.length) == 0;
}

// The number of variables of the current tables laid on the time grid `grid`: as their lag grid
// (LAGGRID=), or as the grid of an array.
inline int rsk_variables_on_grid(const RSKCON* con, const RSKNAMEREC& grid) {
    if (con->current_tables == nullptr) return 0;
    const RSKSYMTAB& table = con->current_tables->tables[RSKTAB_VARIABLES];
    int count = 0;
    for (const RSKSYMBOL* symbol = table.list_head; symbol != nullptr; symbol = symbol->next_in_list) {
        const auto* v = static_cast<const RSKVARIABLE*>(symbol->object);
        if (v == nullptr) continue;
        if (((v->flags2 & RSKF2_LAG_GRID) != 0 && rsk_reference_names(v->lag_grid_name, grid)) ||
            (v->time_grid_array != 0 && rsk_reference_names(v->time_grid_name, grid)))
            ++count;
    }
    return count;
}

// The number of other variables of the current tables whose key is `variable`.
inline int rsk_variables_keyed_by(const RSKCON* con, const RSKVARIABLE* variable) {
    if (con->current_tables == nullptr) return 0;
    const RSKSYMTAB& table = con->current_tables->tables[RSKTAB_VARIABLES];
    const RSKNAMEREC& own = variable->name.name;
    int count = 0;
    for (const RSKSYMBOL* symbol = table.list_head; symbol != nullptr; symbol = symbol->next_in_list) {
        const auto* other = static_cast<const RSKVARIABLE*>(symbol->object);
        if (other != nullptr && other != variable &&
            (rsk_reference_names(other->reference1_name, own) || rsk_reference_names(other->reference2_name, own)))
            ++count;
    }
    return count;
}
