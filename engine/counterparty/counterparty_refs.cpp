// Reference variables of counterparty methods: registering each with the counterparty variable
// that keys it, marking the run's references used through their keys, and resolving them for
// the counterparty of the current position.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "common/memory/pool_memory.h"
#include "engine/counterparty/container_texts.h"
#include "engine/counterparty/counterparty_refs.h"
#include "engine/files/instrument_file.h"
#include "engine/model/control/out_of_memory.h"
#include "engine/model/currencies/currency_table.h"
#include "engine/tables/variable_record.h"
#include "host/print.h"

namespace {

// Names are compared on at most this many characters; each buffer holds one more byte for the
// terminator.
constexpr int kNameLimit = 32;
// Initial size hint for both lazily made reference tables.
constexpr int kReferenceTableHint = 10;

// Upper-cased copy of at most kNameLimit characters, trailing blanks removed.
void upper_name(const char* text, int length, char out[kNameLimit + 1]) {
    // Copying stops at a NUL byte or at min(length, 32). For example, "rating  " with length 8
    // gives "RATING", and a length of 40 keeps only the first 32 characters. A length of zero or
    // less gives an empty name.
    int k = 0;
    for (int i = 0; i < std::min(length, kNameLimit) && text[i] != 0; ++i)
        out[k++] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
    while (k > 0 && out[k - 1] == ' ') --k;
    out[k] = 0;
}

void variable_name(const RSKVARIABLE* v, char out[kNameLimit + 1]) {
    // A variable without a name text is looked up under the empty name.
    upper_name(v->name.name.text != nullptr ? v->name.name.text : "", v->name.name.length, out);
}

// A variable counts as used when either the run flag or the use mask is set.
bool marked_used(const RSKVARIABLE* v) { return v->run_used != 0 || v->use_mask != 0; }

// The table, made on first use. Null when out of memory.
hash_table* table_of(RSKCON* con, hash_table** slot, const char* label) {
    // A table is made only on first use. When that fails the shortage is reported and the slot
    // stays null, so the next call tries again.
    if (*slot == nullptr) {
        *slot = new_hash_table(con->current_pool, kReferenceTableHint);
        if (*slot == nullptr) rsknomem(con, sizeof(hash_table), label);
    }
    return *slot;
}

// Puts an item of a freshly copied key and the value in the table; an equal key already there
// keeps its item. 0, or 1 when out of memory.
int insert_once(RSKCON* con, hash_table* table, const char* key, void* value, const char* label) {
    // The first item under a key is kept, so registering the same key twice is not an error.
    if (hash_query(table, key) != nullptr) return 0;
    qor_pool* pool = con->current_pool;
    char* copy = rsk_text_copy(pool, key);
    hash_item* item = copy != nullptr ? create_hash_item(pool, copy, value) : nullptr;
    // Any failure along the way frees the item and the key copy before reporting. The table is
    // left as it was, and the caller frees the value it passed in.
    if (item == nullptr || hash_insert(table, item) != HASH_INSERTED) {
        if (item != nullptr) del_hash_item(pool, item);
        rsk_text_free(pool, copy);
        rsknomem(con, sizeof(hash_item), label);
        return 1;
    }
    return 0;
}

}  // namespace

RSKCPTYVAR* get_cpty_var_ref(const RSKCPTYCON* c, const char* name, int length) {
    if (c == nullptr || c->variables == nullptr || name == nullptr) return nullptr;
    char upper[kNameLimit + 1];
    // Method texts and table keys match regardless of case and trailing blanks because both go
    // through the same upper-casing.
    upper_name(name, length, upper);
    const hash_item* item = hash_query(c->variables, upper);
    auto* v = item != nullptr ? static_cast<RSKCPTYVAR*>(item->value) : nullptr;
    // An output-role variable is computed by the counterparty methods, so it cannot key a
    // reference; the variable is refused with a message.
    if (v != nullptr && v->role == RSKCPTYROLE_OUTPUT) {
        xpslog("%1zVariable %s is used as a reference variable, but is a computed type", upper);
        return nullptr;
    }
    return v;
}

int add_cpty_ref(RSKCON* con, RSKVARIABLE* reference, RSKVARIABLE* field, RSKVARIABLE* key) {
    RSKCPTYCON* c = con != nullptr ? con->cpty_container : nullptr;
    if (c == nullptr || reference == nullptr || key == nullptr) return 1;
    // The key table is made only after the reference table, so a failure there can leave an empty
    // reference table behind. free_cpty_refs still releases it.
    hash_table* references = table_of(con, &c->reference_variables, "counterparty reference table");
    hash_table* keys = references != nullptr ? table_of(con, &c->reference_keys, "counterparty reference keys") : nullptr;
    if (keys == nullptr) return 1;
    char name[kNameLimit + 1];
    variable_name(reference, name);
    // A reference already registered keeps its first record, field and key. The new key is still
    // added below, so a reference can end up with several keys in the key table.
    if (hash_query(references, name) == nullptr) {
        auto* record = static_cast<RSKCPTYREF*>(vmalcp_handler(con->current_pool, sizeof(RSKCPTYREF), QOR_ALLOC_ZERO));
        if (record == nullptr) {
            rsknomem(con, sizeof(RSKCPTYREF), "counterparty reference");
            return 1;
        }
        *record = RSKCPTYREF{reference, field, key, 0, -1, nullptr, nullptr};
        // When the record cannot be filed, it is freed here because the table does not hold it.
        if (insert_once(con, references, name, record, "counterparty reference table") != 0) {
            vmfree_handler(con->current_pool, record, sizeof *record, QOR_FREE_SIZED);
            return 1;
        }
    }
    char key_name[kNameLimit + 1];
    variable_name(key, key_name);
    // The value filed is the key variable itself, which the table does not own. Only the copied
    // key text is freed later.
    return insert_once(con, keys, key_name, key, "counterparty reference keys");
}

int register_cpty_reference(RSKCON* con, RSKVARIABLE* reference, RSKVARIABLE* field) {
    const RSKCPTYCON* c = con != nullptr ? con->cpty_container : nullptr;
    if (c == nullptr || c->variables == nullptr || reference == nullptr || reference->kind != RSKVKIND_REFERENCE)
        return 0;
    // The first key that names a container variable decides, even when it is refused; the second
    // key is then never examined.
    for (RSKVARIABLE* key : {reference->reference1, reference->reference2}) {
        if (key == nullptr) continue;
        char name[kNameLimit + 1];
        variable_name(key, name);
        if (hash_query(c->variables, name) == nullptr) continue;
        // A key the counterparty methods compute has no value when the reference is resolved.
        if (get_cpty_var_ref(c, name, static_cast<int>(std::strlen(name))) == nullptr) return -1;
        return add_cpty_ref(con, reference, field, key) == 0 ? 1 : -1;
    }
    return 0;
}

int resolve_cpty_ref_vars(RSKCON* con) {
    const RSKCPTYCON* c = con->cpty_container;
    if (c == nullptr || con->cpty_container_state != RSKCON_CONTAINER_LOADED || c->reference_keys == nullptr ||
        con->runtime_tables == nullptr)
        return 0;
    for (RSKVARLINK* link = con->runtime_tables->reference_list.head; link != nullptr; link = link->next) {
        RSKVARIABLE* reference = link->variable;
        if (reference == nullptr) continue;
        // Only the first key variable the run uses decides; a registered key is used by the
        // counterparty methods that read the reference.
        RSKVARIABLE* key = nullptr;
        char name[kNameLimit + 1];
        // The first candidate that is either used or registered is chosen. For example, with
        // reference1 used but not registered and reference2 registered, reference1 is chosen, the
        // check below fails, and the reference is not flagged.
        for (RSKVARIABLE* candidate : {reference->reference1, reference->reference2}) {
            if (key != nullptr || candidate == nullptr) continue;
            variable_name(candidate, name);
            if (marked_used(candidate) || hash_query(c->reference_keys, name) != nullptr) key = candidate;
        }
        if (key == nullptr) continue;
        variable_name(key, name);
        if (hash_query(c->reference_keys, name) == nullptr) continue;
        flag_reference_for_run(reference);
    }
    return 0;
}

bool is_cpty_reference(const RSKCON* con, const RSKVARIABLE* reference) {
    const RSKCPTYCON* c = con->cpty_container;
    // References are counted only while the container is loaded.
    if (c == nullptr || con->cpty_container_state != RSKCON_CONTAINER_LOADED || c->reference_variables == nullptr)
        return false;
    char name[kNameLimit + 1];
    variable_name(reference, name);
    return hash_query(c->reference_variables, name) != nullptr;
}

int load_cpty_ref_vars(RSKCON* con) {
    RSKCPTYCON* c = con->cpty_container;
    if (c == nullptr || con->cpty_container_state != RSKCON_CONTAINER_LOADED || c->current == nullptr ||
        c->reference_variables == nullptr || c->reference_variables->item_count == 0 || c->input_sources == nullptr)
        return 0;
    int rc = 0;
    // A failure does not stop the loop: every record is tried, and the result is 1 if any one
    // failed.
    for (const hash_item* item = enumerate_table(c->reference_variables); item != nullptr; item = item->next) {
        auto* record = static_cast<RSKCPTYREF*>(item->value);
        if (record == nullptr || record->reference == nullptr) continue;
        // The defaults are written to the record even when resolution fails, so a failed record
        // holds offset -1 and null targets. `resolved` counts successful resolutions.
        RSKREFCELL cell{-1, nullptr, nullptr};
        const int resolved = get_reference_cell(con, record->reference, 1, &cell);
        record->target_offset = cell.state_offset;
        record->target_cell = cell.fixed;
        record->target = cell.variable;
        if (resolved == 0) ++record->resolved;
        rc = std::max(rc, resolved != 0 ? 1 : 0);
    }
    return rc;
}

void free_cpty_refs(qor_pool* pool, RSKCPTYCON* c) {
    if (pool == nullptr || c == nullptr) return;
    for (hash_table** slot : {&c->reference_variables, &c->reference_keys}) {
        const bool records = slot == &c->reference_variables;
        for (hash_item* item = enumerate_table(*slot); item != nullptr; item = item->next) {
            // Only the reference table's values are records this file allocated. The key table's
            // values are variables owned elsewhere, so only their key copies are freed.
            if (records && item->value != nullptr) vmfree_handler(pool, item->value, sizeof(RSKCPTYREF), QOR_FREE_SIZED);
            rsk_text_free(pool, const_cast<char*>(item->key));
        }
        if (*slot != nullptr) del_hash_table(pool, *slot);
        *slot = nullptr;
    }
}
