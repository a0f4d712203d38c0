// Reading a container's XML document into the control structure's counterparty or mitigation
// container: the elements on a stack, records made from attributes and names as elements end.
// Records of an existing container with the same name are replaced. A document is read into a
// staging copy of the container, which takes the container's place only when the whole
// document was read: a damaged one (its syntax, a bad number, a name the model lacks) leaves the
// container as it was and says why.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "common/files/dataset.h"
#include "common/files/utilfile.h"
#include "common/memory/pool_memory.h"
#include "engine/counterparty/container_texts.h"
#include "engine/counterparty/container_xml.h"
#include "engine/counterparty/containers.h"
#include "engine/model/variables/variables.h"
#include "engine/tables/variable_record.h"
#include "host/print.h"
#include "host/xml.h"

// The reader's state: the open elements, innermost last, and the records being made.
struct RSKXMLREADING {
    static constexpr int kDepth = 32;
    std::string stack[kDepth];
    int depth = 0;
    void* type = nullptr;            // RSKCPTYTYPE or RSKMITTYPE
    void* dataset = nullptr;         // RSKCPTYDS or RSKMITDS
    // The variable being read, field by field once its name has come; its record is made at its
    // end tag, in one block with its name and label.
    struct {
        bool named = false;
        std::string name;
        std::string label;
        bool labelled = false;
        int32_t type = 0, role = 0, offset = 0;
    } variable;
    hash_table* table = nullptr;
    hash_table* source_datasets = nullptr;   // the data-set table of the source being read
    char* item_name = nullptr;       // the source or input source being read
    RSKCPTYINSRC* input_source = nullptr;
    std::string text;                // the current element's text
    std::string alias;               // the alias attribute of the current name element
    int32_t declared_count = -1;     // the current type's own count of variables, when given
    std::vector<std::pair<void*, std::string>> supers;   // types and the super-type they name
    bool root_seen = false;
    std::string error;               // the first fault beyond the syntax: the document is refused
    // Records a later one of the same name took the place of: kept while the document is read
    // (others may point at them), freed with the staging container when the document is refused.
    std::vector<std::pair<int, void*>> given_way;
    RSKCON* con = nullptr;
    const RSKXMLFAMILY* family = nullptr;
};

namespace {

constexpr int kCreateOnly = 3;       // data sets and utility files: records, nothing opened

qor_pool* pool_of(const RSKXMLREADING* x) { return x->con->current_pool; }

// Element names are compared many times per element: most differ at their first letter.
bool is(const std::string& element, const char* name) { return std::strcmp(element.c_str(), name) == 0; }
bool is(const char* element, const char* name) { return std::strcmp(element, name) == 0; }

const std::string& parent(const RSKXMLREADING* x, int up) {
    static const std::string none;
    const int at = x->depth - 1 - up;
    return at >= 0 && at < RSKXMLREADING::kDepth ? x->stack[at] : none;
}

// The first fault the document shows beyond its syntax; the parse is refused with it.
void refuse(RSKXMLREADING* x, const std::string& why) {
    if (x->error.empty()) x->error = why;
}

// The kinds of record the reading places in the container's tables.
enum RecordKind { kVariable, kType, kDataSet, kSource, kInputSource };

// Frees a record the container does not hold (one that could not be placed, was given way to or
// was still being read when the document was refused), with the blocks it owns.
void free_record(const RSKXMLREADING* x, int kind, void* record) {
    qor_pool* pool = pool_of(x);
    const bool counterparty = x->family->counterparty;
    if (record == nullptr) return;
    if (kind == kVariable) delete_cpty_var(pool, static_cast<RSKCPTYVAR*>(record));
    else if (kind == kType && counterparty) delete_cpty_type(pool, static_cast<RSKCPTYTYPE*>(record));
    else if (kind == kType) delete_mit_type(pool, static_cast<RSKMITTYPE*>(record));
    else if (kind == kDataSet && counterparty) delete_cpty_ds(pool, static_cast<RSKCPTYDS*>(record));
    else if (kind == kDataSet) delete_mit_ds(pool, static_cast<RSKMITDS*>(record));
    else if (kind == kSource) delete_cpty_source(pool, static_cast<RSKCPTYSOURCE*>(record));
    else delete_cpty_insrc(pool, static_cast<RSKCPTYINSRC*>(record));
}

// Whether a block the reading asked for was had. Without it, part of the document would be
// missing from the container: the document is refused instead.
bool made(RSKXMLREADING* x, const void* block, const char* what) {
    if (block == nullptr) refuse(x, std::string("no memory for ") + what);
    return block != nullptr;
}

// A whole number within 32 bits; anything else (blank, a fraction, out of range) refuses the
// document, naming where the number stood.
int32_t number_of(RSKXMLREADING* x, const char* text, const char* where) {
    const char* start = text != nullptr ? text : "";
    char* end = nullptr;
    errno = 0;
    const long long n = std::strtoll(start, &end, 10);
    if (end == start || *end != 0 || errno == ERANGE || n < INT32_MIN || n > INT32_MAX) {
        refuse(x, std::string("bad number \"") + start + "\" in " + where);
        return 0;
    }
    return static_cast<int32_t>(n);
}
int32_t number_of(RSKXMLREADING* x, const std::string& text, const char* where) {
    return number_of(x, text.c_str(), where);
}

const char* attribute(const char** attributes, const char* name) {
    for (int i = 0; attributes != nullptr && attributes[i] != nullptr; i += 2)
        if (std::strcmp(attributes[i], name) == 0) return attributes[i + 1];
    return nullptr;
}

// The container's tables, whichever family.
struct Tables {
    hash_table** variables;
    hash_table** system_variables;
    hash_table** types;
    hash_table** datasets;
    hash_table** sources;
    hash_table** input_sources;
    int32_t* variable_count;
    int32_t* statelength;
};

Tables tables_of(RSKXMLREADING* x) {
    if (x->family->counterparty) {
        RSKCPTYCON* c = x->con->cpty_container;
        return {&c->variables, &c->system_variables, &c->types, &c->datasets, &c->sources, &c->input_sources,
                &c->variable_count, &c->statelength};
    }
    RSKMITIGATIONCON* m = x->con->mit_container;
    return {&m->variables, &m->system_variables, &m->types, &m->datasets, &m->sources, &m->input_sources,
            &m->variable_count, &m->statelength};
}

bool has_container(const RSKXMLREADING* x) {
    return x->family->counterparty ? x->con->cpty_container != nullptr : x->con->mit_container != nullptr;
}

hash_table* table(RSKXMLREADING* x, hash_table** slot, int hint) {
    if (*slot == nullptr) {
        *slot = new_hash_table(pool_of(x), hint);
        made(x, *slot, "a table");
    }
    return *slot;
}

void* value_of(const hash_table* t, const char* key) {
    const hash_item* item = t != nullptr ? hash_query(t, key) : nullptr;
    return item != nullptr ? item->value : nullptr;
}

// Inserts key -> value, a record of that kind, replacing an item of that key (its record stays
// in the pool while the document is read: other records may still point at it). A record that
// cannot be placed is freed.
void replace(RSKXMLREADING* x, hash_table* t, const char* key, void* value, int kind) {
    if (t == nullptr || key == nullptr) {
        free_record(x, kind, value);
        return;
    }
    hash_item* item = create_hash_item(pool_of(x), key, value);
    if (!made(x, item, "a table entry")) {
        free_record(x, kind, value);
        return;
    }
    // The key is mostly new: one look-up. An item of that key gives way, and the new one goes last.
    int inserted = hash_insert(t, item);
    if (inserted == HASH_DUPLICATE) {
        if (hash_item* old = hash_remove(t, key); old != nullptr) {
            if (old->value != value) x->given_way.emplace_back(kind, old->value);
            del_hash_item(pool_of(x), old);
        }
        inserted = hash_insert(t, item);
    }
    if (inserted != HASH_INSERTED) {
        del_hash_item(pool_of(x), item);
        refuse(x, std::string("the entry ") + key + " could not be placed");
        free_record(x, kind, value);
    }
}

// Adds key -> value unless the key is there; whether it was added.
bool add_new(RSKXMLREADING* x, hash_table* t, const char* key, void* value) {
    if (t == nullptr || key == nullptr || hash_query(t, key) != nullptr) return false;
    hash_item* item = create_hash_item(pool_of(x), key, value);
    if (!made(x, item, "a table entry")) return false;
    if (hash_insert(t, item) != HASH_INSERTED) {
        del_hash_item(pool_of(x), item);
        return false;
    }
    return true;
}

void use_container(RSKXMLREADING* x) {
    RSKCON* con = x->con;
    // A container already there takes what the document holds.
    if (x->family->counterparty) {
        if (con->cpty_container == nullptr) con->cpty_container = new_cpty_con(con->current_pool);
        if (made(x, con->cpty_container, "the container")) con->cpty_container_state = RSKCON_CONTAINER_LOADED;
    } else {
        if (con->mit_container == nullptr) con->mit_container = new_mit_con(con->current_pool);
        if (made(x, con->mit_container, "the container")) con->mit_container_state = RSKCON_CONTAINER_LOADED;
    }
}

void make_type(RSKXMLREADING* x, const char** attributes) {
    const char* name = attribute(attributes, "name");
    const char* method = attribute(attributes, "method");
    const char* label = attribute(attributes, "label");
    const char* super_name = attribute(attributes, "super");
    const char* count = attribute(attributes, x->family->variable_count);
    const int32_t declared = count != nullptr ? number_of(x, count, x->family->type) : -1;
    const int hint = declared > 0 ? declared : 0;
    x->type = nullptr;
    x->declared_count = declared;
    if (name == nullptr) {
        refuse(x, std::string("a ") + x->family->type + " without a name");
        return;
    }
    if (x->family->counterparty) {
        const char* model = attribute(attributes, "model");
        const char* function = attribute(attributes, "function");
        RSKCPTYMODEL* m = nullptr;
        if (model != nullptr) {
            m = new_cpty_model(pool_of(x), nullptr, static_cast<int>(std::strlen(model)), model,
                               function != nullptr ? static_cast<int>(std::strlen(function)) : 0,
                               function != nullptr ? function : "");
            if (!made(x, m, "the model of a type")) return;
        }
        x->type = new_cpty_type(pool_of(x), name, method, m, label, hint);
        if (x->type == nullptr) delete_cpty_model(pool_of(x), m);   // still ours: the type was not made
    } else {
        x->type = new_mit_type(pool_of(x), name, method, label, hint);
    }
    if (x->type == nullptr) refuse(x, std::string("no memory for the type ") + name);
    // A super-type may come later in the document, or be replaced by a later record of its
    // name: it is looked up when the whole document has been read.
    else if (super_name != nullptr) x->supers.emplace_back(x->type, super_name);
}

void make_dataset(RSKXMLREADING* x, const char** attributes) {
    const char* name = attribute(attributes, "name");
    const char* libname = attribute(attributes, "libname");
    const char* memname = attribute(attributes, "memname");
    const char* count = attribute(attributes, x->family->variable_count);
    const char* mapping = attribute(attributes, "mapping_used");
    const int32_t declared = count != nullptr ? number_of(x, count, "dataset") : 0;
    const int hint = declared > 0 ? declared : 0;
    const int32_t mapping_used = mapping != nullptr ? number_of(x, mapping, "dataset") : 0;
    x->dataset = nullptr;
    if (name == nullptr) {
        refuse(x, "a dataset without a name");
        return;
    }
    qor_pool* pool = pool_of(x);
    // The data set record keeps its library reference and member as copies of this pool.
    char* libref = rsk_text_copy(pool, libname != nullptr ? libname : "");
    char* member = rsk_text_copy(pool, memname != nullptr ? memname : "");
    dataset* input = libref != nullptr && member != nullptr ? new_dataset(pool, libref, member, kCreateOnly) : nullptr;
    if (input == nullptr) {
        rsk_text_free(pool, libref);
        rsk_text_free(pool, member);
        refuse(x, std::string("no memory for the dataset ") + name);
        return;
    }
    utilfile* output = nullptr;
    if (x->family->counterparty) {
        output = new_utilfile(pool, libref, member, kCreateOnly);
        RSKCPTYDS* d = output != nullptr ? new_cpty_ds(pool, name, input, output, hint) : nullptr;
        if (d != nullptr) {
            d->mapping_used = mapping_used;
            d->variable_count = 0;
        }
        x->dataset = d;
    } else {
        RSKMITDS* d = new_mit_ds(pool, name, input, hint);
        if (d != nullptr) {
            d->mapping_used = mapping_used;
            d->variable_count = 0;
        }
        x->dataset = d;
    }
    if (x->dataset == nullptr) {
        // The record that could not be made leaves its input and output files to this reader.
        if (output != nullptr) delete_utilfile(pool, output);
        delete_dataset(pool, input);
        rsk_text_free(pool, libref);
        rsk_text_free(pool, member);
        refuse(x, std::string("no memory for the dataset ") + name);
    }
}

void start_element(void* user, const char* name, const char** attributes) {
    auto* x = static_cast<RSKXMLREADING*>(user);
    const RSKXMLFAMILY& f = *x->family;
    if (x->depth < RSKXMLREADING::kDepth) x->stack[x->depth] = name;
    ++x->depth;
    x->text.clear();
    // Once the document is refused, nothing more is made of it.
    if (!x->error.empty()) return;
    const char* element = name;
    if (is(element, f.root)) {
        x->root_seen = true;
        use_container(x);
        return;
    }
    if (!has_container(x)) return;
    const Tables t = tables_of(x);
    if (is(element, f.types)) x->table = table(x, t.types, f.type_hint);
    else if (is(element, f.system_variables)) x->table = table(x, t.system_variables, f.system_hint);
    else if (is(element, "datasets") && !is(parent(x, 1), "source")) x->table = table(x, t.datasets, f.dataset_hint);
    else if (is(element, "sources")) table(x, t.sources, f.source_hint);
    else if (is(element, "inputsources")) table(x, t.input_sources, f.source_hint);
    else if (is(element, "source")) {
        x->table = x->source_datasets = new_hash_table(pool_of(x), f.source_hint);
        made(x, x->table, "a source's table");
    }
    else if (is(element, f.type) && !is(parent(x, 1), "dataset")) make_type(x, attributes);
    else if (is(element, "dataset")) make_dataset(x, attributes);
    else if (is(element, "name")) {
        const char* alias = attribute(attributes, "alias");
        x->alias = alias != nullptr ? alias : "";
    }
}

// A copy of a container variable for a data set's column table, fed by `alias`.
RSKCPTYVAR* column_of(RSKXMLREADING* x, const RSKCPTYVAR* v, const std::string& alias) {
    RSKCPTYVAR* copy = x->family->counterparty
                           ? new_cpty_var(pool_of(x), v->name, v->label, v->type, v->role, v->offset, v->variable)
                           : new_mit_var(pool_of(x), v->name, v->label, v->type, v->role, v->offset, v->variable);
    if (!made(x, copy, "a dataset's column") || alias.empty()) return copy;
    char* kept = rsk_text_copy(pool_of(x), alias.c_str());
    if (made(x, kept, "a column's alias")) {
        cpty_var_replace_text(pool_of(x), copy, &copy->alias, kept);
        copy->alias_length = static_cast<int16_t>(alias.size());
    }
    return copy;
}

hash_table* type_variables(RSKXMLREADING* x, int32_t** count) {
    if (x->family->counterparty) {
        auto* t = static_cast<RSKCPTYTYPE*>(x->type);
        *count = &t->variable_count;
        return t->variables;
    }
    auto* t = static_cast<RSKMITTYPE*>(x->type);
    *count = &t->variable_count;
    return t->variables;
}

// The data set's column table and count, its type slot.
hash_table* dataset_columns(RSKXMLREADING* x, int32_t** count, void*** type) {
    if (x->family->counterparty) {
        auto* d = static_cast<RSKCPTYDS*>(x->dataset);
        *count = &d->variable_count;
        *type = reinterpret_cast<void**>(&d->type);
        return d->columns;
    }
    auto* d = static_cast<RSKMITDS*>(x->dataset);
    *count = &d->variable_count;
    *type = reinterpret_cast<void**>(&d->type);
    return d->columns;
}

void end_name(RSKXMLREADING* x, const Tables& t) {
    const RSKXMLFAMILY& f = *x->family;
    const std::string& up = parent(x, 1);
    const std::string& up2 = parent(x, 2);
    const char* text = x->text.c_str();
    if (is(up, "variables") && is(up2, f.type)) {
        auto* v = static_cast<RSKCPTYVAR*>(value_of(*t.variables, text));
        int32_t* count = nullptr;
        if (v == nullptr) refuse(x, "the type's variable " + x->text + " is not a variable of the model");
        else if (x->type != nullptr && add_new(x, type_variables(x, &count), v->name, v)) ++*count;
    } else if (is(up, "variables") && is(up2, "dataset")) {
        auto* v = static_cast<RSKCPTYVAR*>(value_of(*t.variables, text));
        int32_t* count = nullptr;
        void** type = nullptr;
        if (v == nullptr) {
            refuse(x, "the dataset's column " + x->text + " is not a variable of the model");
        } else if (x->dataset == nullptr) {
        } else if (hash_table* columns = dataset_columns(x, &count, &type); hash_query(columns, v->name) == nullptr) {
            RSKCPTYVAR* column = column_of(x, v, x->alias);
            if (column != nullptr && add_new(x, columns, column->name, column)) ++*count;
            else delete_cpty_var(pool_of(x), column);
        }
    } else if (is(up, f.system_variables)) {
        auto* v = static_cast<RSKCPTYVAR*>(value_of(*t.variables, text));
        if (v == nullptr) refuse(x, "the system variable " + x->text + " is not a variable of the model");
        else add_new(x, x->table, v->name, v);
    } else if (is(up, f.type) && is(up2, "dataset")) {
        void* type = value_of(*t.types, text);
        int32_t* count = nullptr;
        void** slot = nullptr;
        if (type == nullptr) refuse(x, std::string("the dataset's ") + f.type + " " + x->text + " is not defined");
        else if (x->dataset != nullptr) dataset_columns(x, &count, &slot), *slot = type;
    } else if (is(up, "datasets") && is(up2, "source")) {
        void* set = value_of(*t.datasets, text);
        if (set == nullptr) refuse(x, "the source's dataset " + x->text + " is not defined");
        else if (x->family->counterparty) add_new(x, x->table, static_cast<RSKCPTYDS*>(set)->name, set);
        else add_new(x, x->table, static_cast<RSKMITDS*>(set)->name, set);
    } else if (is(up, "inputsource") || is(up, "source")) {
        rsk_text_free(pool_of(x), x->item_name);
        x->item_name = rsk_text_copy(pool_of(x), text);
        made(x, x->item_name, "a source's name");
    } else if (is(up, "variable")) {
        x->variable.named = true;
        x->variable.name = x->text;
        x->variable.label.clear();
        x->variable.labelled = false;
        x->variable.type = x->variable.role = x->variable.offset = 0;
    }
}

void end_variable(RSKXMLREADING* x, const Tables& t, const std::string& up) {
    if (!x->variable.named) return;
    x->variable.named = false;
    const auto& read = x->variable;
    const char* label = read.labelled ? read.label.c_str() : nullptr;
    RSKCPTYVAR* v = x->family->counterparty
                        ? new_cpty_var(pool_of(x), read.name.c_str(), label, read.type, read.role, read.offset, nullptr)
                        : new_mit_var(pool_of(x), read.name.c_str(), label, read.type, read.role, read.offset, nullptr);
    if (!made(x, v, ("the variable " + read.name).c_str())) return;
    // A variable belongs in the model's variable list: anywhere else the table being filled is
    // another kind's (types, data sets), and the document is damaged.
    if (!is(up, x->family->variables)) {
        refuse(x, std::string("the variable ") + v->name + " stands outside the " + x->family->variables + " list");
        delete_cpty_var(pool_of(x), v);
        return;
    }
    RSKNAMEREC name{};
    name.text = v->name;
    name.length = v->name_length;
    v->variable = rskvar(x->con, &name);
    if (v->variable == nullptr) refuse(x, std::string("the variable ") + v->name + " is not defined in the environment");
    // Only the outputs take room in a state, as when the container is declared.
    if (v->variable != nullptr && v->role == RSKCPTYROLE_OUTPUT)
        *t.statelength += static_cast<int32_t>(v->variable->storage_size);
    replace(x, x->table, v->name, v, kVariable);
}

void end_element(void* user, const char*) {
    auto* x = static_cast<RSKXMLREADING*>(user);
    const RSKXMLFAMILY& f = *x->family;
    static const std::string none;
    const std::string& element = x->depth - 1 < RSKXMLREADING::kDepth && x->depth > 0 ? x->stack[x->depth - 1] : none;
    if (has_container(x) && !is(element, f.root) && x->error.empty()) {
        const Tables t = tables_of(x);
        const std::string& up = parent(x, 1);
        if (is(element, f.variables) || is(element, f.types) || is(element, f.system_variables)) {
            x->table = nullptr;
        } else if (is(element, "datasets")) {
            if (!is(up, "source")) x->table = nullptr;
        } else if (is(element, f.type) && !is(up, "dataset")) {
            // The type's count is the one written with it, not what reading its names adds up to.
            if (x->type != nullptr && x->declared_count >= 0) {
                int32_t* count = nullptr;
                type_variables(x, &count);
                *count = x->declared_count;
            }
            if (x->type != nullptr)
                replace(x, x->table, f.counterparty ? static_cast<RSKCPTYTYPE*>(x->type)->name
                                                    : static_cast<RSKMITTYPE*>(x->type)->name, x->type, kType);
            x->type = nullptr;
        } else if (is(element, "dataset")) {
            if (x->dataset != nullptr)
                replace(x, x->table, f.counterparty ? static_cast<RSKCPTYDS*>(x->dataset)->name
                                                    : static_cast<RSKMITDS*>(x->dataset)->name, x->dataset,
                        kDataSet);
            x->dataset = nullptr;
        } else if (is(element, "inputsource")) {
            if (x->input_source != nullptr)
                replace(x, *t.input_sources, x->input_source->name, x->input_source, kInputSource);
            else rsk_text_free(pool_of(x), x->item_name);
            x->input_source = nullptr;
            x->item_name = nullptr;
        } else if (is(element, "label") && is(up, "variable")) {
            if (x->variable.named && !x->text.empty()) {
                x->variable.label = x->text;
                x->variable.labelled = true;
            }
        } else if (is(element, f.variable_count) && is(up, f.variables)) {
            *t.variable_count = number_of(x, x->text, f.variable_count);
            x->table = table(x, t.variables, *t.variable_count > 0 ? *t.variable_count : 1);
        } else if (is(up, "variable") && x->variable.named &&
                   (is(element, "type") || is(element, "role") || is(element, "offset"))) {
            int32_t& field = is(element, "type") ? x->variable.type
                             : is(element, "role") ? x->variable.role : x->variable.offset;
            field = number_of(x, x->text, element.c_str());
        } else if (is(element, "statelength")) {
            const int32_t length = number_of(x, x->text, "statelength");
            if (f.counterparty) *t.statelength = length;
        } else if (is(element, "variable")) {
            end_variable(x, t, up);
        } else if (is(element, "source")) {
            RSKCPTYSOURCE* s = nullptr;
            if (x->item_name != nullptr && *t.sources != nullptr) {
                s = new_cpty_source(pool_of(x), x->item_name, 1);
                if (made(x, s, "a source")) {
                    del_hash_table(pool_of(x), s->datasets);
                    s->datasets = x->source_datasets;
                    replace(x, *t.sources, s->name, s, kSource);
                }
            }
            // A source not made leaves its data-set table behind.
            if (s == nullptr && x->source_datasets != nullptr) del_hash_table(pool_of(x), x->source_datasets);
            rsk_text_free(pool_of(x), x->item_name);
            x->item_name = nullptr;
            x->table = x->source_datasets = nullptr;
        } else if (is(element, "sourcename")) {
            auto* s = static_cast<RSKCPTYSOURCE*>(value_of(*t.sources, x->text.c_str()));
            if (s == nullptr) {
                refuse(x, "the input source's source " + x->text + " is not defined");
            } else if (x->item_name != nullptr) {
                auto* in = static_cast<RSKCPTYINSRC*>(vmalcp_handler(pool_of(x), sizeof(RSKCPTYINSRC), QOR_ALLOC_ZERO));
                if (made(x, in, "an input source")) {
                    in->name = x->item_name;
                    in->source = rsk_text_copy(pool_of(x), s->name);
                    made(x, in->source, "an input source's source name");
                    in->datasets = s->datasets;
                    x->input_source = in;
                }
            }
        } else if (is(element, "name")) {
            end_name(x, t);
        }
    }
    x->text.clear();
    if (x->depth > 0) --x->depth;
}

void character_data(void* user, const char* text, int length) {
    auto* x = static_cast<RSKXMLREADING*>(user);
    // The parser may deliver one text in pieces: they make the element's text together.
    x->text.append(text, static_cast<size_t>(length));
}

RSKXMLCTX* make_context(RSKCON* con, const RSKXMLFAMILY& family) {
    if (con == nullptr) return nullptr;
    auto* x = new (std::nothrow) RSKXMLCTX{};
    auto* reading = new (std::nothrow) RSKXMLREADING{};
    if (x == nullptr || reading == nullptr) {
        delete x;
        delete reading;
        xpmlog(167, 6015);
        return nullptr;
    }
    x->con = reading->con = con;
    x->family = reading->family = &family;
    x->reading = reading;
    static const qor_xml_callbacks kCallbacks = {start_element, end_element, character_data};
    x->parser = qor_xml_create(&kCallbacks, reading);
    if (x->parser == nullptr) {
        xpmlog(167, 6017);
        delete reading;
        delete x;
        return nullptr;
    }
    return x;
}

void free_context(RSKXMLCTX* x) {
    if (x == nullptr) return;
    qor_xml_free(x->parser);
    delete x->reading;
    delete x;
}

// The end of the document: super-types are applied (their variables are in the types' tables
// already, so the counts stay those written), the outputs must lie within a state and a
// mitigation model must have its four computed values.
void finish(RSKXMLREADING* x) {
    const RSKXMLFAMILY& f = *x->family;
    // A refused document is not finished: its types may not all have been placed.
    if (!x->error.empty()) return;
    if (!x->root_seen || !has_container(x)) {
        refuse(x, std::string("the document holds no ") + f.root + " element");
        return;
    }
    const Tables t = tables_of(x);
    for (const auto& [type, super_name] : x->supers) {
        void* super = value_of(*t.types, super_name.c_str());
        if (super == nullptr || super == type) {
            refuse(x, "the super-type " + super_name + " is not defined");
            continue;
        }
        int added = 0;
        if (f.counterparty) {
            auto* sub = static_cast<RSKCPTYTYPE*>(type);
            const int32_t kept = sub->variable_count;
            added = cpty_add_super(pool_of(x), static_cast<RSKCPTYTYPE*>(super), sub);
            sub->variable_count = kept;
        } else {
            auto* sub = static_cast<RSKMITTYPE*>(type);
            const int32_t kept = sub->variable_count;
            added = mit_add_super(pool_of(x), static_cast<RSKMITTYPE*>(super), sub);
            sub->variable_count = kept;
        }
        if (added != 0) refuse(x, "no memory for the super-type " + super_name);
    }
    if (!f.counterparty) {
        for (const char* name : {"_EXPOSURE_", "_ADJEXPOSURE_", "_MITIGANT_VAL_", "_MITIGANT_ADJVAL_"})
            if (value_of(*t.variables, name) == nullptr)
                refuse(x, std::string("the mitigation model has no variable ") + name);
        return;
    }
    RSKCPTYCON* c = x->con->cpty_container;
    c->type_count = static_cast<int16_t>(c->types != nullptr ? c->types->item_count : 0);
    for (const hash_item* item = enumerate_table(c->variables); item != nullptr; item = item->next) {
        const auto* v = static_cast<const RSKCPTYVAR*>(item->value);
        if (v == nullptr || v->role != RSKCPTYROLE_OUTPUT || v->variable == nullptr) continue;
        const int64_t end = static_cast<int64_t>(v->offset) + v->variable->storage_size;
        if (v->offset < 0 || end > c->statelength)
            refuse(x, std::string("the output ") + v->name + " at offset " + std::to_string(v->offset) +
                          " lies beyond the state length " + std::to_string(c->statelength));
    }
}

// A refused document: what the reading was still making, the staging container (unless it is
// `kept`) and the records given way in it are freed, and the family has no container.
void abandon(RSKXMLREADING* x, const void* kept) {
    free_record(x, kType, x->type);
    free_record(x, kDataSet, x->dataset);
    if (x->input_source != nullptr) free_record(x, kInputSource, x->input_source);
    else rsk_text_free(pool_of(x), x->item_name);
    if (x->source_datasets != nullptr) del_hash_table(pool_of(x), x->source_datasets);
    x->type = x->dataset = nullptr;
    x->input_source = nullptr;
    x->item_name = nullptr;
    x->source_datasets = x->table = nullptr;
    RSKCON* con = x->con;
    void* staged = x->family->counterparty ? static_cast<void*>(con->cpty_container)
                                           : static_cast<void*>(con->mit_container);
    if (staged != nullptr && staged != kept) {
        if (x->family->counterparty) delete_cpty_con(pool_of(x), static_cast<RSKCPTYCON*>(staged));
        else delete_mit_con(pool_of(x), static_cast<RSKMITIGATIONCON*>(staged));
    }
    if (x->family->counterparty) {
        con->cpty_container = nullptr;
        con->cpty_container_state = 0;
    } else {
        con->mit_container = nullptr;
        con->mit_container_state = 0;
    }
    // After the container: its types' tables were keyed by the names of variables given way.
    for (const auto& [kind, record] : x->given_way) free_record(x, kind, record);
    x->given_way.clear();
}

// Reads a whole document with a parser and reading of its own into the control structure's
// container as it stands. 0, or 1 with the reason in `status`.
int read_document(RSKCON* con, const RSKXMLFAMILY& family, const std::string& text, char* status, size_t size) {
    RSKXMLREADING reading;
    reading.con = con;
    reading.family = &family;
    static const qor_xml_callbacks kCallbacks = {start_element, end_element, character_data};
    qor_xml_parser* parser = qor_xml_create(&kCallbacks, &reading);
    if (parser == nullptr) {
        std::snprintf(status, size, "no memory for a parser");
        return 1;
    }
    int rc = qor_xml_parse(parser, text.data(), text.size(), status, size);
    qor_xml_free(parser);
    if (rc == 0) finish(&reading);
    if (rc == 0 && !reading.error.empty()) {
        std::snprintf(status, size, "%s", reading.error.c_str());
        rc = 1;
    }
    if (rc != 0) abandon(&reading, nullptr);
    return rc;
}

void* container_of(const RSKCON* con, const RSKXMLFAMILY& f) {
    return f.counterparty ? static_cast<void*>(con->cpty_container) : static_cast<void*>(con->mit_container);
}

void put_container(RSKCON* con, const RSKXMLFAMILY& f, void* container, int32_t state) {
    if (f.counterparty) {
        con->cpty_container = static_cast<RSKCPTYCON*>(container);
        con->cpty_container_state = state;
    } else {
        con->mit_container = static_cast<RSKMITIGATIONCON*>(container);
        con->mit_container_state = state;
    }
}

// What the container holds beyond its document goes over to the copy that replaces it: the
// references the compiled methods registered and the data sets READ selected.
void carry_over(const RSKXMLFAMILY& f, void* from, void* to) {
    if (f.counterparty) {
        auto* a = static_cast<RSKCPTYCON*>(from);
        auto* b = static_cast<RSKCPTYCON*>(to);
        std::swap(a->reference_variables, b->reference_variables);
        std::swap(a->reference_keys, b->reference_keys);
        std::swap(a->selected_datasets, b->selected_datasets);
    } else {
        std::swap(static_cast<RSKMITIGATIONCON*>(from)->selected_datasets,
                  static_cast<RSKMITIGATIONCON*>(to)->selected_datasets);
    }
}

// The document is read into a staging copy of the container (its own document read into a
// fresh record), which takes the container's place only when the whole document was read.
// The container it replaces stays in the pool: the catalog's records may still point into it.
int parse(RSKXMLCTX* x, const char* text, int64_t length) {
    if (x == nullptr || length < 0 || (text == nullptr && length > 0)) return 1;
    RSKCON* con = x->con;
    const RSKXMLFAMILY& f = *x->family;
    char* status = x->head.status;
    const size_t size = sizeof x->head.status;
    void* before = container_of(con, f);
    const int32_t before_state = f.counterparty ? con->cpty_container_state : con->mit_container_state;
    bool staging = true;
    if (before != nullptr) {
        const std::string copy = rsk_container_document(con, f);
        put_container(con, f, nullptr, 0);
        if (!copy.empty() && read_document(con, f, copy, status, size) != 0) {
            put_container(con, f, before, before_state);
            // Without memory for the copy the document is refused; a container its own document
            // cannot rebuild takes the new one as it is read.
            if (std::strncmp(status, "no memory", 9) == 0 || std::strstr(status, "out of memory") != nullptr) return 1;
            staging = false;
        }
    }
    int rc = qor_xml_parse(x->parser, text, static_cast<size_t>(length), status, size);
    if (rc == 0) finish(x->reading);
    if (rc == 0 && !x->reading->error.empty()) {
        std::snprintf(status, size, "%s", x->reading->error.c_str());
        rc = 1;
    }
    if (!staging) {
        if (rc != 0) {
            // The container stays, with what was read before the refusal (and the records that
            // gave way in it: they may still be pointed at).
            x->reading->given_way.clear();
            abandon(x->reading, before);
            put_container(con, f, before, before_state);
        }
        return rc;
    }
    void* staged = container_of(con, f);
    if (rc != 0) {
        abandon(x->reading, before);
        put_container(con, f, before, before_state);
        return 1;
    }
    x->reading->given_way.clear();
    if (before != nullptr && staged != nullptr) carry_over(f, before, staged);
    return 0;
}

}  // namespace

RSKXMLCTX* rskcptyxmlinit(RSKCON* con) { return make_context(con, kRskCptyXml); }
RSKXMLCTX* rskmitxmlinit(RSKCON* con) { return make_context(con, kRskMitXml); }
void rskcptyxmlfree(RSKXMLCTX* context) { free_context(context); }
void rskmitxmlfree(RSKXMLCTX* context) { free_context(context); }
int rskcptyxmlparse(RSKXMLCTX* context, const char* text, int64_t length) { return parse(context, text, length); }
int rskmitxmlparse(RSKXMLCTX* context, const char* text, int64_t length) { return parse(context, text, length); }
