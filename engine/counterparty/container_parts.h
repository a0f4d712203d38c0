// What the counterparty and mitigation containers make and free alike: the texts and variable
// table of a type and what it takes from its super-type, the name, columns and input of a data
// set, and the tables of a container. Each is written once over the record types, which name
// these fields alike; the container files add what only their own records hold.
#pragma once
#include <cstring>

#include "common/files/dataset.h"
#include "common/memory/pool_memory.h"
#include "engine/counterparty/containers.h"
#include "engine/counterparty/container_texts.h"

// Frees a type's variable table (its values are the container's variables), its texts and the
// record itself.
template <class Type>
void free_container_type(qor_pool* pool, Type* t) {
    if (t->variables != nullptr) del_hash_table(pool, t->variables);
    rsk_text_free(pool, t->name);
    rsk_text_free(pool, t->method);
    rsk_text_free(pool, t->label);
    vmfree_handler(pool, t, sizeof *t, QOR_FREE_SIZED);
}

// A type record (RSKCPTYTYPE, RSKMITTYPE) with its name, method, label and an empty variable table
// of the given size hint; null when out of memory, with nothing left allocated.
template <class Type>
Type* new_container_type(qor_pool* pool, const char* name, const char* method, const char* label,
                         int size_hint) {
    auto* t = static_cast<Type*>(vmalcp_handler(pool, sizeof(Type), QOR_ALLOC_ZERO));
    if (t == nullptr) return nullptr;
    t->name = rsk_text_copy(pool, name);
    t->method = method != nullptr ? rsk_text_copy(pool, method) : nullptr;
    t->label = label != nullptr ? rsk_text_copy(pool, label) : nullptr;
    t->variables = new_hash_table(pool, size_hint);
    if (t->name == nullptr || (method != nullptr && t->method == nullptr) ||
        (label != nullptr && t->label == nullptr) || t->variables == nullptr) {
        free_container_type(pool, t);
        return nullptr;
    }
    t->name_length = static_cast<int16_t>(std::strlen(t->name));
    return t;
}

// Gives the type the super-type's method when it has none of its own: 0, or 1 when out of memory.
template <class Type>
int inherit_container_method(qor_pool* pool, const Type* super, Type* type) {
    if (type->method == nullptr && super->method != nullptr) {
        type->method = rsk_text_copy(pool, super->method);
        if (type->method == nullptr) return 1;
    }
    return 0;
}

// Gives the type the super-type's variables it lacks: 0, or 1 when out of memory.
template <class Type>
int inherit_container_variables(qor_pool* pool, const Type* super, Type* type) {
    for (hash_item* item = enumerate_table(super->variables); item != nullptr; item = item->next) {
        // Every variable of the super-type counts, whether the type had it or not.
        ++type->variable_count;
        if (hash_query(type->variables, item->key) != nullptr) continue;
        hash_item* copy = create_hash_item(pool, item->key, item->value);
        if (copy == nullptr || hash_insert(type->variables, copy) != HASH_INSERTED) {
            if (copy != nullptr) del_hash_item(pool, copy);
            return 1;
        }
    }
    return 0;
}

// Frees a data set's column variables and table, its input data set, its texts and the record
// itself.
template <class Set>
void free_container_ds(qor_pool* pool, Set* d) {
    // The column table owns its variable records (copies made for the data set).
    for (hash_item* item = enumerate_table(d->columns); item != nullptr; item = item->next)
        delete_cpty_var(pool, static_cast<RSKCPTYVAR*>(item->value));
    if (d->columns != nullptr) del_hash_table(pool, d->columns);
    if (d->input != nullptr) {
        // The data set record keeps its library reference and member as copies of this pool.
        rsk_text_free(pool, const_cast<char*>(d->input->libref));
        rsk_text_free(pool, const_cast<char*>(d->input->member));
        delete_dataset(pool, d->input);
    }
    rsk_text_free(pool, d->name);
    rsk_text_free(pool, d->weight);
    vmfree_handler(pool, d, sizeof *d, QOR_FREE_SIZED);
}

// An input data set record (RSKCPTYDS, RSKMITDS) with its name and an empty column table of the
// given size hint; null when out of memory, with nothing left allocated.
template <class Set>
Set* new_container_ds(qor_pool* pool, const char* name, int size_hint) {
    auto* d = static_cast<Set*>(vmalcp_handler(pool, sizeof(Set), QOR_ALLOC_ZERO));
    if (d == nullptr) return nullptr;
    d->name = rsk_text_copy(pool, name);
    d->columns = new_hash_table(pool, size_hint);
    if (d->name == nullptr || d->columns == nullptr) {
        free_container_ds(pool, d);
        return nullptr;
    }
    d->name_length = static_cast<int16_t>(std::strlen(d->name));
    return d;
}

// Frees a container's tables and what they own: variables (each after it leaves every type's
// table), types, sources, input sources, the data-set selection and the data sets, each record
// with the container's own freeing routine. 0, or 1 when a variable or a type fails to go.
template <class Container, class Type, class Set>
int free_container_tables(qor_pool* pool, Container* con, int (*delete_type)(qor_pool*, Type*),
                          int (*delete_ds)(qor_pool*, Set*)) {
    for (hash_item* item = enumerate_table(con->variables); item != nullptr; item = item->next) {
        for (hash_item* t = enumerate_table(con->types); t != nullptr; t = t->next) {
            auto* type = static_cast<Type*>(t->value);
            if (type == nullptr) continue;
            hash_item* held = hash_remove(type->variables, item->key);
            if (held != nullptr && del_hash_item(pool, held) != 0) return 1;
        }
        if (delete_cpty_var(pool, static_cast<RSKCPTYVAR*>(item->value)) != 0) return 1;
    }
    if (con->variables != nullptr) del_hash_table(pool, con->variables);
    // The system variables' table holds variables freed above.
    if (con->system_variables != nullptr) del_hash_table(pool, con->system_variables);
    for (hash_item* t = enumerate_table(con->types); t != nullptr; t = t->next)
        if (delete_type(pool, static_cast<Type*>(t->value)) != 0) return 1;
    if (con->types != nullptr) del_hash_table(pool, con->types);
    for (hash_item* s = enumerate_table(con->sources); s != nullptr; s = s->next)
        delete_cpty_source(pool, static_cast<RSKCPTYSOURCE*>(s->value));
    if (con->sources != nullptr) del_hash_table(pool, con->sources);
    for (hash_item* s = enumerate_table(con->input_sources); s != nullptr; s = s->next)
        delete_cpty_insrc(pool, static_cast<RSKCPTYINSRC*>(s->value));
    if (con->input_sources != nullptr) del_hash_table(pool, con->input_sources);
    if (con->selected_datasets != nullptr) del_hash_table(pool, con->selected_datasets);
    for (hash_item* d = enumerate_table(con->datasets); d != nullptr; d = d->next)
        delete_ds(pool, static_cast<Set*>(d->value));
    if (con->datasets != nullptr) del_hash_table(pool, con->datasets);
    return 0;
}
