// Reading counterparties: a data set's columns bound to the container's input variables, one
// observation made into a counterparty, a stored counterparty read back with its value block,
// and the check of a method's counterparty variables against a counterparty's type.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "common/memory/pool_memory.h"
#include "engine/counterparty/container_texts.h"
#include "engine/counterparty/containers.h"
#include "engine/counterparty/counterparty_index.h"
#include "engine/counterparty/counterparty_run.h"
#include "engine/counterparty/counterparty_storage.h"
#include "engine/tables/compile_control.h"
#include "engine/counterparty/identifier_form.h"
#include "engine/counterparty/input_columns.h"
#include "engine/tables/method_records.h"
#include "engine/tables/variable_record.h"
#include "host/print.h"

namespace {

constexpr int kNameLimit = 32;

int text_length(const char* text) { return static_cast<int>(std::strlen(text)); }

// Upper-cased copy of at most kNameLimit characters, trailing blanks and NULs removed.
void upper_text(const char* text, int length, char out[kNameLimit + 1]) {
    int n = std::min(length, kNameLimit);
    int k = 0;
    for (int i = 0; i < n && text[i] != 0; ++i) out[k++] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
    while (k > 0 && out[k - 1] == ' ') --k;
    out[k] = 0;
}

// The container variable a column feeds: COUNTERPARTYTYPE and COUNTERPARTYID are the two system
// variables under their long names.
const char* variable_for_column(const char* column) {
    if (std::strcmp(column, "COUNTERPARTYTYPE") == 0) return "CPTYTYPE";
    if (std::strcmp(column, "COUNTERPARTYID") == 0) return "CPTYID";
    return column;
}

RSKCPTYVAR* find_variable(const hash_table* table, const char* name) {
    const hash_item* item = table != nullptr ? hash_query(table, name) : nullptr;
    return item != nullptr ? static_cast<RSKCPTYVAR*>(item->value) : nullptr;
}

// Puts the column's entry in the column table under its variable's name, as the definition and
// the stored document key it (replacing the variable's entry, so a column that feeds the variable
// under another name takes its place); the data set's variable count grows only for a variable it
// did not have, so that the stored document does not grow with every run. 0, or 1 when out of
// memory.
int bind_column(qor_pool* pool, RSKCPTYDS* set, const RSKCPTYVAR* variable, const char* column) {
    RSKCPTYVAR* entry = new_cpty_var(pool, variable->name, variable->label, variable->type, variable->role,
                                     variable->offset, variable->variable);
    if (entry == nullptr) return 1;
    char* alias = rsk_text_copy(pool, column);
    if (alias == nullptr) {
        delete_cpty_var(pool, entry);
        return 1;
    }
    cpty_var_replace_text(pool, entry, &entry->alias, alias);
    entry->alias_length = static_cast<int16_t>(text_length(alias));
    hash_item* item = create_hash_item(pool, entry->name, entry);
    if (item == nullptr) {
        delete_cpty_var(pool, entry);
        return 1;
    }
    if (hash_item* old = hash_remove(set->columns, entry->name)) {
        delete_cpty_var(pool, static_cast<RSKCPTYVAR*>(old->value));
        del_hash_item(pool, old);
    } else {
        ++set->variable_count;
    }
    if (hash_insert(set->columns, item) != HASH_INSERTED) {
        del_hash_item(pool, item);
        delete_cpty_var(pool, entry);
        return 1;
    }
    return 0;
}

// Matches every column of the data set with the container's variable of its name.
int match_columns(RSKCON* con, RSKCPTYDS* set, const dataset_obs* columns) {
    RSKCPTYCON* c = con->cpty_container;
    for (const dataset_var* column = columns->first; column != nullptr; column = column->next) {
        char name[kNameLimit + 1];
        upper_text(column->name, text_length(column->name), name);
        const RSKCPTYVAR* variable = find_variable(c->variables, variable_for_column(name));
        if (variable == nullptr) {
            xpmlog(598, 7740, text_length(name), name, 12, "counterparty");
            continue;
        }
        if (bind_column(con->current_pool, set, variable, name) != 0) {
            xpmlog(598, 7718, text_length(name), name);
            return 1;
        }
    }
    return 0;
}

// The data set's column of that name, or null.
const dataset_var* find_column(const dataset_obs* columns, const char* name) {
    for (const dataset_var* column = columns->first; column != nullptr; column = column->next) {
        char upper[kNameLimit + 1];
        upper_text(column->name, text_length(column->name), upper);
        if (std::strcmp(upper, name) == 0) return column;
    }
    return nullptr;
}

// The column an entry reads and the name to read it by: its alias, or for the two system
// variables the long column name when the data set has that one instead (a definition keeps
// COUNTERPARTYID as CPTYID).
const dataset_var* entry_column(const dataset_obs* columns, const RSKCPTYVAR* v, const char** read_name) {
    *read_name = v->alias;
    if (const dataset_var* column = find_column(columns, v->alias)) return column;
    const char* long_name = std::strcmp(v->alias, "CPTYID") == 0     ? "COUNTERPARTYID"
                            : std::strcmp(v->alias, "CPTYTYPE") == 0 ? "COUNTERPARTYTYPE"
                                                                      : nullptr;
    if (long_name == nullptr) return nullptr;
    *read_name = long_name;
    return find_column(columns, long_name);
}

// A second reading of the identifier column into a buffer of the column's width, owned by the
// observation record (its one owned variable); null out of memory.
dataset_var* whole_identifier_column(qor_pool* pool, const char* read_name, int32_t width, dataset_var* previous) {
    const size_t name_bytes = std::strlen(read_name) + 1;
    auto* name = static_cast<char*>(vmalcp_handler(pool, name_bytes, QOR_ALLOC_ZERO));
    void* value = vmalcp_handler(pool, static_cast<size_t>(width), QOR_ALLOC_ZERO);
    dataset_var* var = nullptr;
    if (name != nullptr && value != nullptr) {
        std::memcpy(name, read_name, name_bytes);
        var = new_dataset_var(pool, name, value, width, DATASET_TYPE_CHARACTER, previous);
    }
    if (var == nullptr) {
        if (name != nullptr) vmfree_handler(pool, name, name_bytes, QOR_FREE_SIZED);
        if (value != nullptr) vmfree_handler(pool, value, static_cast<size_t>(width), QOR_FREE_SIZED);
        return nullptr;
    }
    var->owns_buffers = 1;
    return var;
}

// The observation record over the column table's input variables, in the table's order: each
// bound by the storage of its variable, numbers as numbers and text as text.
dataset_obs* observation_record(RSKCON* con, RSKCPTYDS* set, const dataset_obs* columns) {
    qor_pool* pool = con->current_pool;
    dataset_var* first = nullptr;
    dataset_var* last = nullptr;
    for (const hash_item* item = enumerate_table(set->columns); item != nullptr; item = item->next) {
        const auto* v = static_cast<const RSKCPTYVAR*>(item->value);
        if (v == nullptr || v->role == RSKCPTYROLE_OUTPUT) continue;
        const char* read_name = nullptr;
        const dataset_var* column = entry_column(columns, v, &read_name);
        const bool numeric = cpty_numeric_storage(v);
        const bool matches = column != nullptr && (column->type == DATASET_TYPE_NUMERIC) == numeric;
        if (column != nullptr && !matches) {
            // A data set without rows reads it as empty: nothing to bind. With rows it is refused
            // saying what the column must hold.
            if (input_column_fit(set->input, read_name, numeric, "counterparty", v->name, set->name,
                                 set->name_length) == COLUMN_TYPE_NO_ROWS)
                continue;
            if (first != nullptr) delete_dataset_var(pool, first);
            return nullptr;
        }
        dataset_var* var = nullptr;
        if (matches && v->variable != nullptr && v->variable->value != nullptr)
            var = new_dataset_var(pool, read_name, v->variable->value, cpty_value_bytes(v),
                                  numeric ? DATASET_TYPE_NUMERIC : DATASET_TYPE_CHARACTER, last);
        if (var == nullptr) {
            xpmlog(598, 7718, static_cast<int>(v->alias_length), v->alias);
            if (first != nullptr) delete_dataset_var(pool, first);
            return nullptr;
        }
        if (first == nullptr) first = var;
        last = var;
        // A CPTYID column wider than its variable is also read whole, so that an identifier the
        // variable would hold cut is seen as it is.
        if (!numeric && std::strcmp(v->name, "CPTYID") == 0 && column->length > cpty_value_bytes(v)) {
            dataset_var* whole = whole_identifier_column(pool, read_name, column->length, last);
            if (whole == nullptr) {
                xpmlog(598, 7718, static_cast<int>(v->alias_length), v->alias);
                delete_dataset_var(pool, first);
                return nullptr;
            }
            last = whole;
        }
    }
    dataset_obs* obs = new_dataset_obs(pool, first, 1);
    if (obs == nullptr && first != nullptr) delete_dataset_var(pool, first);
    return obs;
}

// At most kNameLimit characters of a text variable's value in the form of every comparison of
// identifiers; false for a variable that has no text storage.
bool variable_text(const RSKCPTYCON* c, const char* name, char out[kNameLimit + 1]) {
    const RSKCPTYVAR* v = find_variable(c->variables, name);
    if (v == nullptr || v->variable == nullptr || v->variable->value == nullptr || cpty_numeric_storage(v)) return false;
    rsk_identifier_form(static_cast<const char*>(v->variable->value), static_cast<size_t>(cpty_value_bytes(v)), out,
                        static_cast<size_t>(kNameLimit));
    return true;
}

// The observation's own reading of a CPTYID column wider than its variable, or null.
const dataset_var* whole_identifier(const dataset_obs* observation) {
    const dataset_var* var = observation->first;
    while (var != nullptr && !var->owns_buffers) var = var->next;
    return var;
}

// After an observation is read: the identifier as the CPTYID column holds it whole (its own
// reading when the column is wider than the variable), written into the variable in the form of
// every comparison, blank padded. Its length, which is above the variable's when it does not fit.
size_t take_identifier(const RSKCPTYCON* c, const dataset_obs* observation) {
    const RSKCPTYVAR* v = find_variable(c->variables, "CPTYID");
    if (v == nullptr || v->variable == nullptr || v->variable->value == nullptr || cpty_numeric_storage(v)) return 0;
    auto* storage = static_cast<char*>(v->variable->value);
    const size_t bytes = static_cast<size_t>(cpty_value_bytes(v));
    const dataset_var* whole = whole_identifier(observation);
    if (whole == nullptr) return rsk_identifier_form_in_place(storage, bytes);
    size_t start = 0;
    const auto* text = static_cast<const char*>(whole->value);
    const size_t n = rsk_identifier_bounds(text, static_cast<size_t>(whole->length), &start);
    for (size_t i = 0; i < bytes; ++i)
        storage[i] = i < n ? static_cast<char>(std::toupper(static_cast<unsigned char>(text[start + i]))) : ' ';
    return n;
}

}  // namespace

dataset_obs* build_input_obs(RSKCON* con, RSKCPTYDS* set) {
    dataset_obs* columns = get_obs_from_dataset(con->current_pool, set->input);
    if (columns == nullptr) {
        xpmlog(598, 7718, set->name_length, set->name);
        return nullptr;
    }
    dataset_obs* obs = nullptr;
    if (set->mapping_used || match_columns(con, set, columns) == 0) obs = observation_record(con, set, columns);
    delete_dataset_obs(con->current_pool, columns);
    if (obs != nullptr && set->observation != nullptr)
        delete_dataset_obs(con->current_pool, static_cast<dataset_obs*>(set->observation));
    if (obs != nullptr) set->observation = obs;
    return obs;
}

RSKCPTY* get_cpty(RSKCON* con, RSKCPTYDS* set, dataset_obs* observation) {
    const RSKCPTYCON* c = con->cpty_container;
    if (read_obs(set->input, observation) != 0) {
        xpmlog(598, 7713);
        return nullptr;
    }
    char type_name[kNameLimit + 1];
    if (!variable_text(c, "CPTYTYPE", type_name)) {
        xpmlog(598, 7714);
        return nullptr;
    }
    const hash_item* type = hash_query(c->types, type_name);
    if (type == nullptr || type->value == nullptr) {
        xpmlog(598, 7715);
        return nullptr;
    }
    // The table keeps at most 32 characters: a longer identifier would be cut into another's.
    const size_t id_length = take_identifier(c, observation);
    if (id_length > kRskCounterpartyIdLimit) {
        const dataset_var* whole = whole_identifier(observation);
        size_t start = 0;
        const auto* text = static_cast<const char*>(whole->value);
        const size_t n = rsk_identifier_bounds(text, static_cast<size_t>(whole->length), &start);
        xpmlog(598, 7756, static_cast<int>(n), text + start, static_cast<int>(set->name_length), set->name,
               static_cast<int>(kRskCounterpartyIdLimit));
        return nullptr;
    }
    char id[kNameLimit + 1];
    if (!variable_text(c, "CPTYID", id)) {
        xpmlog(598, 7716);
        return nullptr;
    }
    RSKCPTY* counterparty = new_cpty(con->current_pool, id, static_cast<RSKCPTYTYPE*>(type->value),
                                     static_cast<int32_t>(observation->number), set);
    if (counterparty == nullptr) xpmlog(598, 7717);
    return counterparty;
}

RSKCPTY* read_cpty(RSKCPTYCON* c, const char* identifier) {
    if (c == nullptr || identifier == nullptr) return nullptr;
    RSKCPTY* counterparty = find_cpty(c, identifier);
    if (counterparty == nullptr) {
        if (c->unknown_identifiers++ < kRskCptyMessageCap) xpmlog(598, 7719, text_length(identifier), identifier);
        return nullptr;
    }
    RSKCPTYDS* set = counterparty->dataset;
    auto* obs = static_cast<dataset_obs*>(set->observation);
    const int64_t block = static_cast<int64_t>(c->state_count) * c->statelength;
    if (obs == nullptr || c->value_buffer == nullptr) {
        xpmlog(598, 7713);
        return nullptr;
    }
    obs->number = counterparty->observation;
    // The input variables are cleared between positions and read every time; the rows stay in
    // the buffer while positions of the same counterparty follow one another.
    const bool held = c->buffer_block == counterparty;
    c->buffer_block = nullptr;
    if (read_obs(set->input, obs) != 0 ||
        (!held && utility_read(set->output, c->value_buffer, block, (counterparty->observation - 1) * block) != 0)) {
        xpmlog(598, 7713);
        return nullptr;
    }
    take_identifier(c, obs);
    c->buffer_block = counterparty;
    // The position is priced in the base case first: its methods see the base-case row.
    std::memcpy(c->value_vector, c->value_buffer, static_cast<size_t>(c->statelength));
    return counterparty;
}

int cpty_compare_cptyvars_args(const RSKGENTRANS* method, const RSKCPTY* counterparty, const RSKCPTYCON* c) {
    if (method == nullptr || !method->compiled || c == nullptr) return 0;
    int rc = 0;
    for (const RSKSYMENTRY* arg = method->arguments; arg != nullptr; arg = arg->next) {
        if (arg->name == nullptr) continue;
        char name[kNameLimit + 1];
        upper_text(arg->name, arg->name_length, name);
        // System variables belong to every type.
        if (find_variable(c->variables, name) == nullptr || find_variable(c->system_variables, name) != nullptr)
            continue;
        const RSKCPTYTYPE* type = counterparty != nullptr ? counterparty->type : nullptr;
        if (type != nullptr && find_variable(type->variables, name) != nullptr) continue;
        rc = 1;
        if (type != nullptr)
            xpmlog(598, 7754, text_length(name), name, static_cast<int>(type->name_length), type->name,
                   static_cast<int>(method->name.name.length), method->name.name.text);
    }
    return rc;
}
