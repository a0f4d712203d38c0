// References keyed by instrument variables: the reference variables a type's pricing method reads
// whose key is one of the type's own variables, flagged for the run and resolved per position.
#include <algorithm>

#include "engine/compiler/dependencies.h"
#include "engine/files/instrument_file.h"
#include "engine/model/control/startup.h"
#include "engine/model/types/instrument_types.h"
#include "engine/model/variables/variables.h"
#include "engine/tables/counterparty_refs_records.h"
#include "engine/tables/upcall_table.h"
#include "engine/tables/use_entries.h"
#include "host/print.h"

namespace {

int name_length(const RSKVARIABLE* v) { return static_cast<int>(v->name.name.length); }
const char* name_text(const RSKVARIABLE* v) { return v->name.name.text != nullptr ? v->name.name.text : ""; }

// The key variable of the reference that the type declares (the first key before the second),
// or null.
RSKVARIABLE* type_key(RSKCON* con, RSKINSTTYPE* type, const RSKVARIABLE* reference) {
    for (RSKVARIABLE* key : {reference->reference1, reference->reference2})
        if (key != nullptr && rskvc(con, type, &key->name.name) != nullptr) return key;
    return nullptr;
}

// Whether an earlier use entry of the method already named the variable: a reference read twice
// is flagged and resolved once.
bool seen_before(const RSKUSEENTRY* first, const RSKUSEENTRY* use) {
    for (const RSKUSEENTRY* u = first; u != use; u = u->next)
        if (u->variable == use->variable) return true;
    return false;
}

bool is_reference(const RSKUSEENTRY* use) {
    return use->variable != nullptr && use->variable->kind == RSKVKIND_REFERENCE && use->input != 0;
}

// Flags the references the type's pricing method reads through a key variable of the type: in
// full for a type an open file holds, and for any other type their risk factors alone, as the
// factors a method reads by name are the run's whatever types its files hold. The run's market
// state and the analyses' factor lists, and with them the cells of a run part, are then decided
// by the instrument types, never by the part of the book a run reads: a run that combines the
// parts' cells opens no instrument file and must lay them out alike.
void flag_keyed_references(RSKCON* con, RSKINSTTYPE* type) {
    const RSKUSEENTRY* first = action_uses(&type->price);
    for (const RSKUSEENTRY* use = first; use != nullptr; use = use->next) {
        if (!is_reference(use) || seen_before(first, use) || type_key(con, type, use->variable) == nullptr) continue;
        if (type->price.active) flag_reference_for_run(use->variable);
        else flag_reference_factors(use->variable);
    }
}

}  // namespace

int flag_type_references(RSKCON* con) {
    if (con->memory_block == nullptr) return 0;
    int rc = 0;
    for (RSKINSTTYPE* type = con->memory_block->types_head; type != nullptr; type = type->next) {
        if (!type->price.defined) continue;
        flag_keyed_references(con, type);
        if (!type->price.active) continue;   // no open file holds the type: nothing is resolved for it
        const RSKUSEENTRY* first = action_uses(&type->price);
        for (const RSKUSEENTRY* use = first; use != nullptr; use = use->next) {
            if (!is_reference(use) || seen_before(first, use)) continue;
            RSKVARIABLE* reference = use->variable;
            if (type_key(con, type, reference) != nullptr) continue;   // flagged above
            // A reference keyed by a counterparty variable is resolved with the counterparty.
            if (rsk_upcalls.is_cpty_reference(con, reference)) continue;
            const RSKNAMEREC& method = type->price.name.name;
            const RSKNAMEREC& tname = type->name.name;
            if (reference->reference1 == nullptr && reference->reference2 == nullptr)
                xpmlog(598, 1073, name_length(reference), name_text(reference), static_cast<int>(method.length),
                       method.text);
            else
                xpmlog(598, 1067, name_length(reference), name_text(reference), static_cast<int>(method.length),
                       method.text, name_length(reference->reference1 != nullptr ? reference->reference1
                                                                             : reference->reference2),
                       name_text(reference->reference1 != nullptr ? reference->reference1 : reference->reference2),
                       static_cast<int>(tname.length), tname.text);
            rc = 1;
        }
    }
    return rc;
}

int resolve_type_references(RSKCON* con, RSKINSTTYPE* type) {
    int rc = 0;
    const RSKUSEENTRY* first = action_uses(&type->price);
    for (const RSKUSEENTRY* use = first; use != nullptr; use = use->next) {
        if (!is_reference(use) || seen_before(first, use) || type_key(con, type, use->variable) == nullptr) continue;
        rc = std::max(rc, get_reference(con, use->variable, 1));
    }
    return rc;
}
