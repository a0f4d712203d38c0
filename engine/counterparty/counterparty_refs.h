// Reference variables read by counterparty methods: each registered with the counterparty
// variable that keys it, marked used by the run when that key is, and resolved per position.
#pragma once
#include <cstdint>
#include "engine/tables/control_structure.h"
#include "engine/tables/counterparty_records.h"
#include "engine/tables/counterparty_refs_records.h"

// The variable of the container for a name written in a counterparty method (case ignored,
// at most 32 characters); null when the container has none. A variable of the computed kind is
// refused with "Variable %s is used as a reference variable, but is a computed type" and null.
RSKCPTYVAR* get_cpty_var_ref(const RSKCPTYCON* container, const char* name, int length);
// Registers the reference variable `reference` (read with `field`, or null) keyed by the
// counterparty variable `key`: a record in the container's reference table under the reference's
// name and the key's name in its reference-key table, both made on first use. A reference seen
// again keeps its first record. The reference variable is read by the run from then on.
// 0; 1 for a missing argument or when out of memory (598/2797 names the table).
int add_cpty_ref(RSKCON* con, RSKVARIABLE* reference, RSKVARIABLE* field, RSKVARIABLE* key);
// A two-level name `reference.field` read by a counterparty method, as the compiler meets it:
// when `reference` is a reference variable keyed by an input variable of the counterparty
// container, it is registered with that key (add_cpty_ref) and `field` (null when the second
// part names no variable). 1 when registered; 0 when the name is no counterparty reference;
// -1 when the key is a computed variable or the registration failed (after the message).
int register_cpty_reference(RSKCON* con, RSKVARIABLE* reference, RSKVARIABLE* field);
// Marks used every reference of the run whose first used key variable is a registered
// counterparty reference key, and makes every risk factor such a reference may resolve to a
// pricing argument, held in each market state (preparation of a project run, before the
// market state is laid out). 0.
int resolve_cpty_ref_vars(RSKCON* con);
// Whether a counterparty method registered the reference: it is then resolved with the
// counterparty (loaded container only).
bool is_cpty_reference(const RSKCON* con, const RSKVARIABLE* reference);
// Resolves every registered reference for the current counterparty of the position (nothing
// without an active container, a current counterparty, references or input sources): 0; 1 when
// a reference cannot be resolved (the resolver reports why).
int load_cpty_ref_vars(RSKCON* con);
// Gives back both tables and their records.
void free_cpty_refs(qor_pool* pool, RSKCPTYCON* container);
