// Creation and freeing of the counterparty container and its records: variables, types, scoring
// models, input data sets, counterparties, sources, the catalog descriptor and super-types.
#include <cstdint>
#include <cstring>

#include "common/memory/pool_memory.h"
#include "engine/compiler/dependencies.h"
#include "engine/counterparty/container_parts.h"
#include "engine/counterparty/containers.h"
#include "engine/counterparty/container_texts.h"
#include "engine/counterparty/counterparty_refs.h"

namespace {

// Byte sizes of the two cells new_cpty_con allocates; delete_cpty_con frees them with these same
// sizes, so a change here must hold for both.
constexpr int kNumericCell = 8;
constexpr int kCharacterCell = 100;

// Frees every item of a table (not their values) and the table itself.
int free_table(qor_pool* pool, hash_table* table) {
    // A table that was never made counts as freed, so callers can pass a null field without
    // checking it first.
    return table != nullptr ? del_hash_table(pool, table) : 0;
}

}  // namespace

// Builds a zeroed catalog header whose name and member name both hold `entry`, each pointing at
// its own buffer rather than at `entry`. The length is strlen of `entry` cut to 16 bits. Null
// without a pool or when the allocation fails.
RSKCATOBJ* rsk_container_catdesc(qor_pool* pool, const char* entry, int32_t kind) {
    if (pool == nullptr) return nullptr;
    auto* header = static_cast<RSKCATOBJ*>(vmalcp_handler(pool, sizeof(RSKCATOBJ), QOR_ALLOC_ZERO));
    if (header == nullptr) return nullptr;
    const uint16_t length = static_cast<uint16_t>(std::strlen(entry));
    for (RSKOBJNAME* name : {&header->name, &header->member_name}) {
        std::memcpy(name->buffer, entry, length);
        name->name.capacity = kRskObjectNameCapacity;
        name->name.length = length;
        name->name.text = name->buffer;
    }
    header->kind = kind;
    return header;
}

RSKCATOBJ* new_cpty_catdesc(qor_pool* pool) { return rsk_container_catdesc(pool, "RSKCPTYCON", RSKKIND_CPTYCON); }

RSKCPTYCON* new_cpty_con(qor_pool* pool) {
    if (pool == nullptr) return nullptr;
    // The record is zeroed, so delete_cpty_con sees null for any part that was not made and skips
    // it.
    auto* con = static_cast<RSKCPTYCON*>(vmalcp_handler(pool, sizeof(RSKCPTYCON), QOR_ALLOC_ZERO));
    if (con == nullptr) return nullptr;
    con->catalog = new_cpty_catdesc(pool);
    con->numeric_cell = vmalcp_handler(pool, kNumericCell, QOR_ALLOC_ZERO);
    con->character_cell = vmalcp_handler(pool, kCharacterCell, QOR_ALLOC_ZERO);
    // If any one of the three allocations fails, the partly built container is freed and the
    // caller gets null, never a container with missing cells.
    if (con->catalog == nullptr || con->numeric_cell == nullptr || con->character_cell == nullptr) {
        delete_cpty_con(pool, con);
        return nullptr;
    }
    return con;
}

// Layout example: name "PD" and label "Prob" give name_bytes 3 and label_bytes 5, so the block is
// sizeof(RSKCPTYVAR) + 6 + 5 bytes. The name starts at offset sizeof(RSKCPTYVAR), the alias 3
// bytes later and the label 3 bytes after that. A null label adds no bytes and leaves label null.
RSKCPTYVAR* new_cpty_var(qor_pool* pool, const char* name, const char* label, int32_t type, int32_t role,
                         int32_t offset, RSKVARIABLE* variable) {
    if (pool == nullptr || name == nullptr) return nullptr;
    // One block holds the record, its name, its alias (the name at creation) and its label: a
    // document of many variables would otherwise spend most of its reading in the allocator.
    const size_t name_bytes = std::strlen(name) + 1;
    const size_t label_bytes = label != nullptr ? std::strlen(label) + 1 : 0;
    const size_t bytes = sizeof(RSKCPTYVAR) + 2 * name_bytes + label_bytes;
    // block_bytes is 32-bit and is later used as the size to free, so a block it could not record
    // is refused.
    if (bytes > INT32_MAX) return nullptr;
    auto* block = static_cast<char*>(vmalcp_handler(pool, bytes, QOR_ALLOC_ZERO));
    if (block == nullptr) return nullptr;
    auto* v = reinterpret_cast<RSKCPTYVAR*>(block);
    v->block_bytes = static_cast<int32_t>(bytes);
    v->name = block + sizeof(RSKCPTYVAR);
    std::memcpy(v->name, name, name_bytes);
    v->alias = v->name + name_bytes;
    std::memcpy(v->alias, name, name_bytes);
    if (label != nullptr) {
        v->label = v->alias + name_bytes;
        std::memcpy(v->label, label, label_bytes);
    }
    // Both lengths leave out the terminator; "PD" gives 2.
    v->name_length = static_cast<int16_t>(name_bytes - 1);
    v->alias_length = v->name_length;
    v->type = type;
    v->role = role;
    v->offset = offset;
    v->variable = variable;
    return v;
}

// A text inside the variable's own block is part of its allocation and must not be freed on its
// own. A text outside it was allocated separately and is freed here. The variable then owns
// `replacement`, which delete_cpty_var frees later because it lies outside the block.
void cpty_var_replace_text(qor_pool* pool, RSKCPTYVAR* v, char** text, char* replacement) {
    const char* block = reinterpret_cast<const char*>(v);
    const bool own_block = *text != nullptr && *text >= block && *text < block + v->block_bytes;
    if (!own_block) rsk_text_free(pool, *text);
    *text = replacement;
}

int delete_cpty_var(qor_pool* pool, RSKCPTYVAR* v) {
    if (pool == nullptr) return 1;
    if (v == nullptr) return 0;
    // The alias and label may have been replaced by separate texts, so they are released first.
    // The name always lies in the block and goes with it.
    cpty_var_replace_text(pool, v, &v->alias, nullptr);
    cpty_var_replace_text(pool, v, &v->label, nullptr);
    // The size comes from block_bytes, so it covers the name, alias and label bytes laid out by
    // new_cpty_var.
    vmfree_handler(pool, v, static_cast<size_t>(v->block_bytes), QOR_FREE_SIZED);
    return 0;
}

RSKCPTYMODEL* new_cpty_model(qor_pool* pool, void* compiled, int model_length, const char* model,
                             int function_length, const char* function) {
    // Texts are copied only for a positive length; a zero or negative length leaves the text null
    // and records 0. The compiled pointer is kept as given, not copied.
    if (pool == nullptr) return nullptr;
    auto* m = static_cast<RSKCPTYMODEL*>(vmalcp_handler(pool, sizeof(RSKCPTYMODEL), QOR_ALLOC_ZERO));
    if (m == nullptr) return nullptr;
    m->compiled = compiled;
    if (model_length > 0) m->model = rsk_text_copy_n(pool, model, model_length);
    if (function_length > 0) m->function = rsk_text_copy_n(pool, function, function_length);
    // A failed copy undoes whichever copy succeeded and frees the record, so the caller gets null
    // and keeps `compiled`.
    if ((model_length > 0 && m->model == nullptr) || (function_length > 0 && m->function == nullptr)) {
        rsk_text_free(pool, m->model);
        rsk_text_free(pool, m->function);
        vmfree_handler(pool, m, sizeof *m, QOR_FREE_SIZED);
        return nullptr;
    }
    m->model_length = static_cast<int16_t>(model_length > 0 ? model_length : 0);
    m->function_length = static_cast<int16_t>(function_length > 0 ? function_length : 0);
    return m;
}

void delete_cpty_model(qor_pool* pool, RSKCPTYMODEL* m) {
    // `compiled` is not freed here; a model made by cpty_add_super shares it with the super-type's
    // model.
    if (pool == nullptr || m == nullptr) return;
    rsk_text_free(pool, m->model);
    rsk_text_free(pool, m->function);
    vmfree_handler(pool, m, sizeof *m, QOR_FREE_SIZED);
}

RSKCPTYTYPE* new_cpty_type(qor_pool* pool, const char* name, const char* method, RSKCPTYMODEL* model,
                           const char* label, int size_hint) {
    if (pool == nullptr || name == nullptr) return nullptr;
    // On a failure the caller still owns the model.
    auto* t = new_container_type<RSKCPTYTYPE>(pool, name, method, label, size_hint);
    // The model is attached only on success, so on null it remains the caller's to free with
    // delete_cpty_model.
    if (t != nullptr) t->model = model;
    return t;
}

int delete_cpty_type(qor_pool* pool, RSKCPTYTYPE* t) {
    if (pool == nullptr) return 1;
    if (t == nullptr) return 0;
    // The type owns its model, including one copied from a super-type.
    delete_cpty_model(pool, t->model);
    // The run's record of the type's method (the method object itself belongs to the environment).
    if (t->method_record != nullptr) vmfree_handler(pool, t->method_record, sizeof(RSKTYPEMETHOD), QOR_FREE_SIZED);
    // The type's table holds the container's variable records: only the items go.
    free_container_type(pool, t);
    return 0;
}

int cpty_add_super(qor_pool* pool, RSKCPTYTYPE* super, RSKCPTYTYPE* type) {
    // A null super means nothing to inherit and counts as success. The order is method, model,
    // variables. A failure after the model copy leaves that copy on the type, where
    // delete_cpty_type frees it. `super` is set only when all three succeed.
    if (type == nullptr) return 1;
    if (super == nullptr) return 0;
    if (inherit_container_method(pool, super, type) != 0) return 1;
    // A type with its own model keeps it. Otherwise it gets a fresh record whose texts are copies
    // but whose compiled pointer is the super-type's.
    if (type->model == nullptr && super->model != nullptr) {
        const RSKCPTYMODEL* m = super->model;
        type->model = new_cpty_model(pool, m->compiled, m->model_length, m->model, m->function_length, m->function);
        if (type->model == nullptr) return 1;
    }
    if (inherit_container_variables(pool, super, type) != 0) return 1;
    type->super = super;
    return 0;
}

RSKCPTYDS* new_cpty_ds(qor_pool* pool, const char* name, dataset* input, utilfile* output, int size_hint) {
    if (pool == nullptr || name == nullptr || input == nullptr || output == nullptr) return nullptr;
    auto* d = new_container_ds<RSKCPTYDS>(pool, name, size_hint);
    if (d == nullptr) return nullptr;
    d->input = input;
    d->output = output;
    return d;
}

int delete_cpty_ds(qor_pool* pool, RSKCPTYDS* d) {
    if (pool == nullptr) return 1;
    if (d == nullptr) return 0;
    // The output file is deleted with the data set.
    if (d->output != nullptr) delete_utilfile(pool, d->output);
    free_container_ds(pool, d);
    return 0;
}

RSKCPTY* new_cpty(qor_pool* pool, const char* id, RSKCPTYTYPE* type, int32_t observation, RSKCPTYDS* set) {
    if (pool == nullptr || id == nullptr || type == nullptr || set == nullptr) return nullptr;
    // The record and its identifier are one block: a run makes one for every counterparty.
    const size_t length = std::strlen(id);
    // The zeroed allocation supplies the terminator after the copied bytes. For example, "C17"
    // gives a block of sizeof(RSKCPTY) + 4.
    auto* c = static_cast<RSKCPTY*>(vmalcp_handler(pool, sizeof(RSKCPTY) + length + 1, QOR_ALLOC_ZERO));
    if (c == nullptr) return nullptr;
    c->id = reinterpret_cast<char*>(c + 1);
    std::memcpy(c->id, id, length);
    c->id_length = static_cast<int16_t>(length);
    c->type = type;
    c->observation = observation;
    c->dataset = set;
    return c;
}

int delete_cpty(qor_pool* pool, RSKCPTY* c) {
    if (pool == nullptr) return 1;
    if (c == nullptr) return 0;
    // The size is worked out again from strlen(id), so the identifier text must keep the length it
    // had at creation.
    vmfree_handler(pool, c, sizeof *c + std::strlen(c->id) + 1, QOR_FREE_SIZED);
    return 0;
}

RSKCPTYSOURCE* new_cpty_source(qor_pool* pool, const char* name, int size_hint) {
    if (pool == nullptr || name == nullptr) return nullptr;
    // Zeroed, so delete_cpty_source can free a record whose name or table failed to be made.
    auto* s = static_cast<RSKCPTYSOURCE*>(vmalcp_handler(pool, sizeof(RSKCPTYSOURCE), QOR_ALLOC_ZERO));
    if (s == nullptr) return nullptr;
    s->name = rsk_text_copy(pool, name);
    s->datasets = new_hash_table(pool, size_hint);
    if (s->name == nullptr || s->datasets == nullptr) {
        delete_cpty_source(pool, s);
        return nullptr;
    }
    return s;
}

int delete_cpty_source(qor_pool* pool, RSKCPTYSOURCE* s) {
    if (pool == nullptr) return 1;
    if (s == nullptr) return 0;
    free_table(pool, s->datasets);      // its values are the container's data sets
    rsk_text_free(pool, s->name);
    vmfree_handler(pool, s, sizeof *s, QOR_FREE_SIZED);
    return 0;
}

int delete_cpty_insrc(qor_pool* pool, RSKCPTYINSRC* input) {
    if (pool == nullptr) return 1;
    if (input == nullptr) return 0;
    rsk_text_free(pool, input->name);
    rsk_text_free(pool, input->source);
    vmfree_handler(pool, input, sizeof *input, QOR_FREE_SIZED);
    return 0;
}

int delete_cpty_con(qor_pool* pool, RSKCPTYCON* con) {
    // Unlike the other freeing entries, a null container returns 1.
    if (pool == nullptr || con == nullptr) return 1;
    // If the tables cannot be freed, nothing else is freed: the references, catalog, cells and
    // record stay in place.
    if (free_container_tables(pool, con, delete_cpty_type, delete_cpty_ds) != 0) return 1;
    // References are freed after the types and data sets, then the catalog, the cells and the
    // record itself.
    free_cpty_refs(pool, con);
    if (con->catalog != nullptr) vmfree_handler(pool, con->catalog, sizeof(RSKCATOBJ), QOR_FREE_SIZED);
    if (con->numeric_cell != nullptr) vmfree_handler(pool, con->numeric_cell, kNumericCell, QOR_FREE_SIZED);
    if (con->character_cell != nullptr) vmfree_handler(pool, con->character_cell, kCharacterCell, QOR_FREE_SIZED);
    vmfree_handler(pool, con, sizeof *con, QOR_FREE_SIZED);
    return 0;
}
