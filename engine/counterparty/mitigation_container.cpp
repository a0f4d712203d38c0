// Creation and freeing of the mitigation container and its records: variables (the counterparty
// variable record), types, input data sets, the catalog descriptor and super-types.

#include "common/files/dataset.h"
#include "common/memory/pool_memory.h"
#include "engine/counterparty/container_parts.h"
#include "engine/counterparty/containers.h"
#include "engine/counterparty/container_texts.h"

// The descriptor carries the type name RSKMITIGATIONCON and the kind RSKKIND_MITCON.
RSKCATOBJ* new_mit_catdesc(qor_pool* pool) { return rsk_container_catdesc(pool, "RSKMITIGATIONCON", RSKKIND_MITCON); }

// Null on a null pool or when memory runs out. A container is never returned without its catalog
// descriptor.
RSKMITIGATIONCON* new_mit_con(qor_pool* pool) {
    if (pool == nullptr) return nullptr;
    // The memory is zeroed, so every table, pointer and count of a new container starts out null
    // or zero.
    auto* con = static_cast<RSKMITIGATIONCON*>(vmalcp_handler(pool, sizeof(RSKMITIGATIONCON), QOR_ALLOC_ZERO));
    if (con == nullptr) return nullptr;
    con->catalog = new_mit_catdesc(pool);
    // Without a descriptor the half-made container is handed back to the pool, so the caller never
    // sees it.
    if (con->catalog == nullptr) {
        vmfree_handler(pool, con, sizeof *con, QOR_FREE_SIZED);
        return nullptr;
    }
    return con;
}

// A mitigation variable is built by the counterparty variable constructor with the same arguments.
RSKMITVAR* new_mit_var(qor_pool* pool, const char* name, const char* label, int32_t type, int32_t role,
                       int32_t offset, RSKVARIABLE* variable) {
    return new_cpty_var(pool, name, label, type, role, offset, variable);
}

// Null for a null pool or name. The method and label are passed on as given.
RSKMITTYPE* new_mit_type(qor_pool* pool, const char* name, const char* method, const char* label, int size_hint) {
    if (pool == nullptr || name == nullptr) return nullptr;
    return new_container_type<RSKMITTYPE>(pool, name, method, label, size_hint);
}

// Returns 1 only for a null pool. A null type is a no-op that counts as success, which lets
// free_container_tables call it on any entry.
int delete_mit_type(qor_pool* pool, RSKMITTYPE* t) {
    if (pool == nullptr) return 1;
    if (t == nullptr) return 0;
    free_container_type(pool, t);
    return 0;
}

// Returns 1 for a null type or when inheriting fails, and 0 when there is no super-type. Nothing
// is inherited then.
int mit_add_super(qor_pool* pool, RSKMITTYPE* super, RSKMITTYPE* type) {
    if (type == nullptr) return 1;
    if (super == nullptr) return 0;
    // The method is inherited first and then the variables. `super` is set only after both
    // succeed, so a failed link leaves the type with no super-type.
    if (inherit_container_method(pool, super, type) != 0) return 1;
    if (inherit_container_variables(pool, super, type) != 0) return 1;
    type->super = super;
    return 0;
}

// The input data set must be given. The container record keeps the pointer but does not own it.
RSKMITDS* new_mit_ds(qor_pool* pool, const char* name, dataset* input, int size_hint) {
    if (pool == nullptr || name == nullptr || input == nullptr) return nullptr;
    auto* d = new_container_ds<RSKMITDS>(pool, name, size_hint);
    if (d == nullptr) return nullptr;
    d->input = input;
    // The size hint doubles as the starting variable count.
    d->variable_count = size_hint;
    return d;
}

int delete_mit_ds(qor_pool* pool, RSKMITDS* d) {
    if (pool == nullptr) return 1;
    if (d == nullptr) return 0;
    // A run's observation record may still hold the host's get list of the input.
    release_obs_binding(static_cast<dataset_obs*>(d->observation));
    free_container_ds(pool, d);
    return 0;
}

// Unlike the other deleters, a null container returns 1. When freeing the tables fails, the
// catalog and the container itself stay allocated.
int delete_mit_con(qor_pool* pool, RSKMITIGATIONCON* con) {
    if (pool == nullptr || con == nullptr) return 1;
    if (free_container_tables(pool, con, delete_mit_type, delete_mit_ds) != 0) return 1;
    // The catalog is freed with the RSKCATOBJ size, the same size it was made with.
    if (con->catalog != nullptr) vmfree_handler(pool, con->catalog, sizeof(RSKCATOBJ), QOR_FREE_SIZED);
    vmfree_handler(pool, con, sizeof *con, QOR_FREE_SIZED);
    return 0;
}
