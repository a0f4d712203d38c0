// The XML documents of the counterparty and mitigation containers: each table in insertion
// order, texts escaped (the variable label in CDATA sections), no white space.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "common/memory/pool_memory.h"
#include "engine/counterparty/container_xml.h"
#include "host/xml.h"

// The true flag selects the counterparty container in expected_size and pool_document, and the
// strings name the root, section and count tags written for that family.
const RSKXMLFAMILY kRskCptyXml = {true, "cptycon", "cptyvars", "numcptyvars", "cptytypes", "cptytype",
                                  "cptysysvars", 1000, 4, 100, 100};
// The same table for the mitigation container; the false flag routes it to mit_container, and its
// types carry no model attributes.
const RSKXMLFAMILY kRskMitXml = {false, "mitcon", "mitvars", "nummitvars", "mittypes", "mittype",
                                 "mitsysvars", 1000, 7, 100, 100};

// The std::string builders make each piece as a separate string, unlike the Document writers
// below, which append in place.
std::string buildbegintag(const char* tag) { return std::string("<") + tag + ">"; }
std::string buildendtag(const char* tag) { return std::string("</") + tag + ">"; }

std::string buildelement(const char* tag, const std::string& content) {
    return buildbegintag(tag) + content + buildendtag(tag);
}

std::string buildelement_with_attributes(const char* tag, const std::string& content, const std::string& attributes) {
    return std::string("<") + tag + attributes + ">" + content + buildendtag(tag);
}

// No leading blank is added here, so the caller puts the separator in; the value is escaped in
// attribute mode.
std::string buildattribute(const char* name, const char* value) {
    return std::string(name) + "=\"" + qor_xml_text(value, true) + "\"";
}

std::string buildcdata(const char* text) { return qor_xml_cdata(text); }

namespace {

// The document as it is written: one buffer of the environment's pool, made the size the
// document is expected to take and moved to one twice as large when it is not enough, so that the
// text is made once, where it stays, with one walk of the container. Without the memory for it,
// the writing goes on counting only and the document is refused at the end.
class Document {
public:
    // If the first allocation fails, the Document is already in its counting-only state, and every
    // later append just advances size_.
    Document(qor_pool* pool, size_t expected) : pool_(pool) { grow(expected); }
    ~Document() { release(); }
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    void append(const char* text, size_t length) {
        // The +1 keeps a byte free for the NUL that take() writes. For example, with capacity 256,
        // size 250 and a 10-byte append, it needs 261 and grows to max(512, 261) = 512.
        if (size_ + length + 1 > capacity_) grow(std::max(2 * capacity_, size_ + length + 1));
        // After a failed allocation the buffer is null, so the copy is skipped but the length is
        // still added.
        if (buffer_ != nullptr) std::memcpy(buffer_ + size_, text, length);
        size_ += length;
    }
    void append(std::string_view text) { append(text.data(), text.size()); }
    Document& operator+=(std::string_view text) {
        append(text);
        return *this;
    }
    Document& operator+=(char c) {
        append(&c, 1);
        return *this;
    }
    // The NUL-terminated text, now the caller's (a pool block, given back unsized), or null.
    char* take() {
        // Returns null once any growth has failed, even though size_ holds the full length the
        // document would have had.
        if (buffer_ == nullptr) return nullptr;
        // size_ < capacity_ always holds here because of the +1 reserved by append, so the NUL
        // fits.
        buffer_[size_] = 0;
        char* text = buffer_;
        // Clearing the pointer hands the block over, so the destructor's release() does not free
        // it.
        buffer_ = nullptr;
        return text;
    }

private:
    void grow(size_t capacity) {
        if (failed_) return;
        auto* bigger = static_cast<char*>(vmalcp_handler(pool_, capacity, 0));
        if (bigger == nullptr) {
            // On failure the old buffer is freed too, so a failed Document holds no memory and
            // grow() never tries again.
            release();
            failed_ = true;
            return;
        }
        // Copy before release(), because release() frees the old block and sizes the free with the
        // old capacity_.
        if (buffer_ != nullptr) std::memcpy(bigger, buffer_, size_);
        release();
        buffer_ = bigger;
        // capacity_ changes only after the old block is released, since the sized free must be
        // given the size that block was allocated with.
        capacity_ = capacity;
    }
    void release() {
        if (buffer_ != nullptr) vmfree_handler(pool_, buffer_, capacity_, QOR_FREE_SIZED);
        buffer_ = nullptr;
    }

    qor_pool* pool_;
    char* buffer_ = nullptr;
    size_t capacity_ = 0;
    size_t size_ = 0;
    bool failed_ = false;
};

void open_tag(Document& out, const char* tag) {
    out += '<';
    out += tag;
    out += '>';
}
void close_tag(Document& out, const char* tag) {
    out += "</";
    out += tag;
    out += '>';
}
void number_text(Document& out, long value) {
    char digits[24];
    // 24 chars hold any long with its sign, and ptr minus the start gives the length written; for
    // example, -42 gives 3.
    out.append(digits, static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, value).ptr - digits));
}
void number_element(Document& out, const char* tag, long value) {
    open_tag(out, tag);
    number_text(out, value);
    close_tag(out, tag);
}
// A text as element content or attribute value, escaped; most texts have nothing to escape.
void append_text(Document& out, const char* text, bool attribute = false) {
    // A null text is written as empty content rather than being skipped.
    const char* t = text != nullptr ? text : "";
    // Texts without &, <, > or a double quote are copied as they are, which avoids building an
    // escaped string.
    if (std::strpbrk(t, "&<>\"") == nullptr) out += t;
    else out += qor_xml_text(t, attribute);
}
void text_element(Document& out, const char* tag, const char* text) {
    open_tag(out, tag);
    append_text(out, text);
    close_tag(out, tag);
}
// ` name="value"`: `name` carries its leading blank.
void attribute(Document& out, const char* name, const char* value) {
    out += name;
    out += "=\"";
    append_text(out, value, true);
    out += '"';
}
void number_attribute(Document& out, const char* name, long value) {
    out += name;
    out += "=\"";
    number_text(out, value);
    out += '"';
}

// The variables of a table as "name" elements.
void name_list(Document& out, const hash_table* table) {
    // Each table's values are read as RSKCPTYVAR, whether it holds the type's variables or the
    // system variables, and only their names are written.
    for (const hash_item* item = enumerate_table(table); item != nullptr; item = item->next)
        text_element(out, "name", static_cast<const RSKCPTYVAR*>(item->value)->name);
}

void variables_section(Document& out, const RSKXMLFAMILY& f, const hash_table* variables, int32_t count) {
    // A null table leaves the whole section out instead of writing an empty element; the same rule
    // holds for every section below.
    if (variables == nullptr) return;
    open_tag(out, f.variables);
    // The count is the container's stored count, written as given rather than counted from the
    // table.
    number_element(out, f.variable_count, count);
    for (const hash_item* item = enumerate_table(variables); item != nullptr; item = item->next) {
        const auto* v = static_cast<const RSKCPTYVAR*>(item->value);
        open_tag(out, "variable");
        text_element(out, "name", v->name);
        open_tag(out, "label");
        // The label is written inside a CDATA section, so it is not entity-escaped like the other
        // texts.
        qor_xml_append_cdata(out, v->label);
        close_tag(out, "label");
        number_element(out, "type", v->type);
        number_element(out, "role", v->role);
        number_element(out, "offset", v->offset);
        close_tag(out, "variable");
    }
    close_tag(out, f.variables);
}

void type_attributes(Document& out, const RSKXMLFAMILY& f, const char* name, const char* method,
                     const RSKCPTYMODEL* model, const void* super_name, const char* label, int32_t count) {
    attribute(out, " name", name);
    // method, model and label are written only when non-empty, super only when the parent exists,
    // and the count attribute always comes last.
    if (method != nullptr && method[0] != 0) attribute(out, " method", method);
    if (model != nullptr && model->model != nullptr && model->model[0] != 0) {
        attribute(out, " model", model->model);
        attribute(out, " function", model->function);
    }
    if (super_name != nullptr) attribute(out, " super", static_cast<const char*>(super_name));
    if (label != nullptr && label[0] != 0) attribute(out, " label", label);
    // The count attribute's name is the family's count tag with a blank in front, built as a
    // temporary string that lives until the call returns.
    number_attribute(out, (std::string(" ") + f.variable_count).c_str(), count);
}

template <typename Type>
void types_section(Document& out, const RSKXMLFAMILY& f, const hash_table* types) {
    if (types == nullptr) return;
    open_tag(out, f.types);
    for (const hash_item* item = enumerate_table(types); item != nullptr; item = item->next) {
        const auto* t = static_cast<const Type*>(item->value);
        const RSKCPTYMODEL* model = nullptr;
        // Only counterparty types have a model, so mitigation types never get model or function
        // attributes.
        if constexpr (std::is_same_v<Type, RSKCPTYTYPE>) model = t->model;
        // The start tag is written in pieces so that type_attributes can place the attributes
        // inside it before the closing '>'.
        out += '<';
        out += f.type;
        type_attributes(out, f, t->name, t->method, model, t->super != nullptr ? t->super->name : nullptr, t->label,
                        t->variable_count);
        out += '>';
        open_tag(out, "variables");
        name_list(out, t->variables);
        close_tag(out, "variables");
        close_tag(out, f.type);
    }
    close_tag(out, f.types);
}

void system_section(Document& out, const RSKXMLFAMILY& f, const hash_table* system_variables) {
    if (system_variables == nullptr) return;
    open_tag(out, f.system_variables);
    name_list(out, system_variables);
    close_tag(out, f.system_variables);
}

template <typename DataSet>
void datasets_section(Document& out, const RSKXMLFAMILY& f, const hash_table* datasets) {
    if (datasets == nullptr) return;
    open_tag(out, "datasets");
    for (const hash_item* item = enumerate_table(datasets); item != nullptr; item = item->next) {
        const auto* d = static_cast<const DataSet*>(item->value);
        out += "<dataset";
        attribute(out, " name", d->name);
        // A dataset without input still gets libname and memname, both empty.
        attribute(out, " libname", d->input != nullptr ? d->input->libref : "");
        attribute(out, " memname", d->input != nullptr ? d->input->member : "");
        number_attribute(out, (std::string(" ") + f.variable_count).c_str(), d->variable_count);
        number_attribute(out, " mapping_used", d->mapping_used);
        out += '>';
        open_tag(out, "variables");
        for (const hash_item* c = enumerate_table(d->columns); c != nullptr; c = c->next) {
            const auto* v = static_cast<const RSKCPTYVAR*>(c->value);
            // Each column is written as a name element that carries its alias as an attribute.
            out += "<name";
            attribute(out, " alias", v->alias);
            out += '>';
            append_text(out, v->name);
            close_tag(out, "name");
        }
        close_tag(out, "variables");
        // The dataset's type is nested as the family's type element, holding only its name.
        if (d->type != nullptr) {
            open_tag(out, f.type);
            text_element(out, "name", d->type->name);
            close_tag(out, f.type);
        }
        close_tag(out, "dataset");
    }
    close_tag(out, "datasets");
}

void sources_section(Document& out, const hash_table* sources) {
    if (sources == nullptr) return;
    open_tag(out, "sources");
    for (const hash_item* item = enumerate_table(sources); item != nullptr; item = item->next) {
        const auto* s = static_cast<const RSKCPTYSOURCE*>(item->value);
        open_tag(out, "source");
        text_element(out, "name", s->name);
        open_tag(out, "datasets");
        for (const hash_item* d = enumerate_table(s->datasets); d != nullptr; d = d->next)
            text_element(out, "name", d->key);
        close_tag(out, "datasets");
        close_tag(out, "source");
    }
    close_tag(out, "sources");
}

void input_sources_section(Document& out, const hash_table* input_sources) {
    if (input_sources == nullptr) return;
    open_tag(out, "inputsources");
    for (const hash_item* item = enumerate_table(input_sources); item != nullptr; item = item->next) {
        const auto* s = static_cast<const RSKCPTYINSRC*>(item->value);
        open_tag(out, "inputsource");
        text_element(out, "name", s->name);
        text_element(out, "sourcename", s->source);
        close_tag(out, "inputsource");
    }
    close_tag(out, "inputsources");
}

}  // namespace

namespace {

// A container's document into `out`: the counterparty container also says its state length.
template <typename Container, typename Type, typename DataSet>
void document_of(Document& out, const RSKXMLFAMILY& f, const Container* c) {
    // A null container writes nothing, so the result is an empty NUL-terminated text, not null.
    if (c == nullptr) return;
    open_tag(out, f.root);
    // The sections are written in this fixed order, each in its table's enumeration order.
    variables_section(out, f, c->variables, c->variable_count);
    types_section<Type>(out, f, c->types);
    system_section(out, f, c->system_variables);
    datasets_section<DataSet>(out, f, c->datasets);
    sources_section(out, c->sources);
    input_sources_section(out, c->input_sources);
    // Only the counterparty container has statelength, so the mitigation document ends right after
    // its input sources.
    if constexpr (std::is_same_v<Container, RSKCPTYCON>) number_element(out, "statelength", c->statelength);
    close_tag(out, f.root);
}

// About 130 bytes a variable: the document seldom outgrows its first buffer.
size_t expected_size(RSKCON* con, const RSKXMLFAMILY& f) {
    // A missing container counts as 0 variables, and a negative count is clamped to 0.
    const int32_t count = f.counterparty ? (con->cpty_container != nullptr ? con->cpty_container->variable_count : 0)
                                         : (con->mit_container != nullptr ? con->mit_container->variable_count : 0);
    // For example, 10 variables give 256 + 1600 = 1856 bytes as the first buffer.
    return 256 + 160 * static_cast<size_t>(count > 0 ? count : 0);
}

// The container's document in the environment's pool, NUL-terminated; null without the memory.
char* pool_document(RSKCON* con, const RSKXMLFAMILY& f) {
    // Both the Document and its buffer live in the environment's current pool.
    Document out(con->current_pool, expected_size(con, f));
    if (f.counterparty) document_of<RSKCPTYCON, RSKCPTYTYPE, RSKCPTYDS>(out, f, con->cpty_container);
    else document_of<RSKMITIGATIONCON, RSKMITTYPE, RSKMITDS>(out, f, con->mit_container);
    // The caller owns the result and must free it unsized, because the capacity is not returned.
    return out.take();
}

}  // namespace

std::string rsk_container_document(RSKCON* con, const RSKXMLFAMILY& f) {
    char* text = pool_document(con, f);
    // A failed allocation and a null container both come back as an empty string here.
    if (text == nullptr) return std::string();
    std::string copy(text);
    // The text is copied before the pool block is freed; the free is unsized because take() keeps
    // no capacity.
    vmfree_handler(con->current_pool, text, 0, QOR_FREE_UNSIZED);
    return copy;
}

char* rskcptybuildxml(RSKXMLCTX* context) {
    // An absent container returns null instead of an empty document, and context->con itself is
    // used unchecked.
    if (context == nullptr || context->con->cpty_container == nullptr) return nullptr;
    return pool_document(context->con, kRskCptyXml);
}

char* rskmitbuildxml(RSKXMLCTX* context) {
    // Same contract as the counterparty entry point, applied to the mitigation container.
    if (context == nullptr || context->con->mit_container == nullptr) return nullptr;
    return pool_document(context->con, kRskMitXml);
}
