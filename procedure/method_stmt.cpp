// The METHOD statement: METHOD name [KIND=word] ['description']; statements ENDMETHOD; defines a
// method object, installs and compiles its source at once, and stores it in the environment. A
// compiled method that a new definition would replace with one that does not compile is kept.
#include <string>

#include "engine/tables/catalog_table.h"
#include "engine/tables/engine_table.h"
#include "engine/tables/method_records.h"
#include "host/print.h"
#include "procedure/definition_handlers.h"
#include "procedure/operand_lists.h"
#include "procedure/operand_reading.h"
#include "procedure/zozu_dispatch.h"
#include "procedure/zozu_fields.h"

namespace zozu {

namespace {

const char* const kKindWords[] = {"INPUT", "TRANS", "PRICE", "PROJECT", "POSTVAR", "POSTPRICE", "SCORE", "MITIGATION"};
// Kind letters by kind option 1 to 8; a method without a kind has 'N'.
constexpr const char kKindLetters[] = "ITPJVRSM";

// The description as a quoted literal of the methods language (quotes doubled).
std::string quoted(const char* text, int length) {
    std::string out = "'";
    for (int i = 0; i < length; ++i) {
        out += text[i];
        if (text[i] == '\'') out += '\'';
    }
    return out + "'";
}

// The method's source: its METHOD statement, the body's statements, ENDMETHOD; each text
// NUL-terminated, one after the other. *count receives the number of statements.
std::string method_source(const statement_node* node, const OperandText& name, int kind, const char* description,
                          int description_length, int* count) {
    std::string source = "METHOD " + std::string(name.text, static_cast<size_t>(name.length));
    if (kind >= 1 && kind <= 8) source += std::string(" KIND=") + kKindWords[kind - 1];
    if (description_length > 0) source += " " + quoted(description, description_length);
    source.push_back('\0');
    *count = 1;
    for_each_name(node, kMethodFieldBody, [&](const char* text, int length) {
        source.append(text, static_cast<size_t>(length));
        source.push_back('\0');
        ++*count;
    });
    source.append("ENDMETHOD");
    source.push_back('\0');
    ++*count;
    return source;
}

// What a working method was before the statement redefines it: its kind, description and source,
// so that a redefinition the compiler refuses can put the working method back.
struct KeptMethod {
    bool kept = false;
    char kind = 'N';
    std::string description;
    std::string source;
    int count = 0;
};

KeptMethod keep_working_method(RSKCON* con, const RSKNAMEREC* name) {
    KeptMethod kept;
    auto find = engine_routine<EngineSlot::rsktrn>();
    RSKGENTRANS* method = find != nullptr ? find(con, name) : nullptr;
    if (method == nullptr || method->source == nullptr || method->statement_count <= 0) return kept;
    // A method the compiler refused has nothing worth keeping; one read from the catalog and not
    // compiled yet has never been refused, and is kept.
    if (!method->compiled && method->refused_epoch != 0) return kept;
    kept.kept = true;
    kept.kind = method->kind;
    if (method->description != nullptr) kept.description.assign(method->description, method->description_length);
    kept.source.assign(method->source, method->source_size);
    kept.count = method->statement_count;
    return kept;
}

// Defines the method again as it was and compiles its earlier source; true when it compiled.
bool restore_method(RSKCON* con, const RSKNAMEREC* name, KeptMethod& kept) {
    auto define = engine_routine<EngineSlot::rsktrnd>();
    auto install = engine_routine<EngineSlot::rsktrni>();
    RSKNAMEREC description{static_cast<uint16_t>(kept.description.size()),
                           static_cast<uint16_t>(kept.description.size()), kept.description.data()};
    RSKCATOBJ* object = nullptr;
    if (define(con, &object, name, &description, kept.kind, nullptr) != 0 || object == nullptr) return false;
    auto* method = static_cast<RSKGENTRANS*>(object->object);
    return install(con, method, kept.source.data(), kept.source.size(), kept.count, 0, nullptr, 0, 2) == 0;
}

}  // namespace

int method_stmt(RSKCON* con, statement_node* node) {
    con->default_rights = static_cast<uint32_t>(get_security_access(con, node));
    // Instrument types name methods by their names: the types are checked again.
    con->types_pending = 1;
    const OperandText name = operand_text(node, kMethodFieldName);
    const int kind = static_cast<int>(operand_number(node, kMethodFieldKind, 0));
    OperandText description = operand_text(node, kMethodFieldDesc);
    // The description is cut to what a method keeps before it is copied anywhere.
    if (description.length > kRskMethodDescriptionLimit) {
        xpmlog(672, 1007, description.length, description.text, kRskMethodDescriptionLimit);
        description.length = kRskMethodDescriptionLimit;
    }
    if (name.length > kRskMethodNameLimit) {
        xpmlog(672, 1002, name.length, name.text, kRskMethodNameLimit);
        return 1;
    }

    auto define = engine_routine<EngineSlot::rsktrnd>();
    auto install = engine_routine<EngineSlot::rsktrni>();
    auto store = catalog_routine<CatalogSlot::rssofis>();
    if (define == nullptr || install == nullptr || store == nullptr) return 1;
    RSKNAMEREC method_name{static_cast<uint16_t>(name.length), static_cast<uint16_t>(name.length),
                           const_cast<char*>(name.text)};
    RSKNAMEREC method_description{static_cast<uint16_t>(description.length),
                                  static_cast<uint16_t>(description.length), const_cast<char*>(description.text)};
    // A redefinition the compiler refuses must not cost the environment its working method.
    KeptMethod earlier = keep_working_method(con, &method_name);
    RSKCATOBJ* object = nullptr;
    if (define(con, &object, &method_name, &method_description, kind >= 1 && kind <= 8 ? kKindLetters[kind - 1] : 'N', nullptr) != 0 ||
        object == nullptr)
        return 1;
    auto* method = static_cast<RSKGENTRANS*>(object->object);

    int count = 0;
    std::string source = method_source(node, name, kind, description.text, description.length, &count);
    // Compiled now, not at the next rebuild, so that a broken method fails its own statement.
    const uint8_t deferred = con->methods_deferred;
    con->methods_deferred = 0;
    int result = install(con, method, source.data(), source.size(), count, 0, nullptr, 0, 2);
    if (result != 0 && earlier.kept) {
        if (restore_method(con, &method_name, earlier))
            xpmlog(598, 3134, name.length, name.text);
    }
    con->methods_deferred = deferred;
    if (result != 0) return result;
    if (store(con, object, 0) != 0) {
        xpmlog(670, 1090, 6, "method", name.length, name.text);
        return 1;
    }
    return 0;
}

}  // namespace zozu
