// Statements not run because of what did not happen before them: the data sets a failed earlier
// step of the program was to write (asked of the host), and the objects of this step whose
// statements were not run. The statement's schema tells which operands read data sets, which
// name other objects and which name the object the statement defines.
#include "procedure/statement_dependencies.h"

#include <cctype>
#include <cstring>

#include "host/print.h"
#include "host/submit.h"
#include "procedure/zozu_dispatch.h"
#include "procedure/zozu_grammar.h"

namespace zozu {

namespace {

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Whether `word` is one of the blank-separated words of `words`.
bool one_of(const char* words, const std::string& word) {
    if (words == nullptr) return false;
    const char* at = words;
    while (*at != '\0') {
        while (*at == ' ') ++at;
        const char* end = at;
        while (*end != '\0' && *end != ' ') ++end;
        if (static_cast<size_t>(end - at) == word.size() && std::strncmp(at, word.data(), word.size()) == 0) return true;
        at = end;
    }
    return false;
}

const qor_statement_schema* schema_of(const std::string& keyword) {
    for (int s = 0; s < kStatementCount; ++s) {
        const qor_statement_schema& schema = kStatements[s];
        if (one_of(schema.names, keyword) || (schema.stored_name != nullptr && keyword == schema.stored_name))
            return &schema;
    }
    return nullptr;
}

// The names or text an operand holds (a name list gives each name).
std::vector<std::string> values_of(const statement_node* node, int field) {
    std::vector<std::string> values;
    const operand_field* f = qor_operand(node, field);
    if (f == nullptr || !f->given || f->value == nullptr || f->used <= 0) return values;
    const char* text = static_cast<const char*>(f->value);
    if (f->kind == QOR_OPERAND_TEXT) {
        values.emplace_back(text, static_cast<size_t>(f->used));
    } else if (f->kind == QOR_OPERAND_NAMES) {
        for (int at = 0; at < f->used;) {
            const size_t length = strnlen(text + at, static_cast<size_t>(f->used - at));
            if (length > 0) values.emplace_back(text + at, length);
            at += static_cast<int>(length) + 1;
        }
    }
    return values;
}

// Statements whose first operand names an object defined elsewhere rather than their own.
bool positional_is_a_reference(const std::string& keyword) {
    return keyword == "READ" || keyword == "RUNPROJECT" || keyword == "PRICE" || keyword == "GETRATES";
}

// The data sets a statement reads (FILE=, DATA= and the like); OUT= and the environments copied
// are not read.
bool reads_data_set(const qor_clause& clause) {
    if (clause.value_type != QOR_VALUE_DATASET || clause.kind != QOR_CLAUSE_VALUE) return false;
    for (const char* word : {"FILE", "DATA", "COVDATA", "SDATA", "CON", "BDS"})
        if (one_of(clause.keywords, word)) return true;
    return false;
}

bool names_objects(const qor_clause& clause) {
    if (clause.value_type != QOR_VALUE_NAME && clause.value_type != QOR_VALUE_ANY &&
        clause.value_type != QOR_VALUE_DATASET)
        return false;
    return clause.kind == QOR_CLAUSE_VALUE || clause.kind == QOR_CLAUSE_NAMELIST || clause.kind == QOR_CLAUSE_POSITIONAL;
}

const SkippedObjects::Object* skipped_object(const SkippedObjects& skipped, const std::string& name) {
    const std::string wanted = upper(name);
    for (const SkippedObjects::Object& o : skipped.objects)
        if (o.name == wanted) return &o;
    return nullptr;
}

}  // namespace

bool skip_dependent_statement(const statement_node* node, SkippedObjects* skipped) {
    if (node == nullptr || skipped == nullptr) return false;
    const std::string keyword = upper(std::string(node->name, static_cast<size_t>(statement_name_length(node))));
    const qor_statement_schema* schema = schema_of(keyword);
    if (schema == nullptr) return false;
    const bool reference_first = positional_is_a_reference(keyword);

    // What the statement defines: its first operand, or the instrument file READ writes.
    std::vector<std::string> defines;
    for (int c = 0; c < schema->clause_count; ++c) {
        const qor_clause& clause = schema->clauses[c];
        const bool own_name = clause.kind == QOR_CLAUSE_POSITIONAL && clause.value_type == QOR_VALUE_NAME && !reference_first;
        const bool read_output = keyword == "READ" && clause.value_type == QOR_VALUE_DATASET && one_of(clause.keywords, "OUT");
        if (own_name || read_output)
            for (const std::string& name : values_of(node, clause.field)) defines.push_back(upper(name));
    }

    std::string reason;
    for (int c = 0; c < schema->clause_count && reason.empty(); ++c) {
        const qor_clause& clause = schema->clauses[c];
        const bool own_name = clause.kind == QOR_CLAUSE_POSITIONAL && !reference_first;
        if (own_name || !names_objects(clause)) continue;
        if (keyword == "READ" && one_of(clause.keywords, "OUT")) continue;
        for (const std::string& name : values_of(node, clause.field)) {
            if (const SkippedObjects::Object* o = skipped_object(*skipped, name)) {
                reason = "the " + o->statement + " statement at line " + std::to_string(o->line) + " that defines " +
                         name + " was not run";
                break;
            }
            char shown[80];
            const int line = reads_data_set(clause) ? xyunwrt(name.data(), static_cast<int>(name.size()), shown,
                                                              static_cast<int>(sizeof shown))
                                                    : 0;
            if (line > 0) {
                reason = "its data set " + std::string(shown) + " was not written because the step at line " +
                         std::to_string(line) + " failed";
                break;
            }
        }
    }

    if (reason.empty()) {
        // Defined now: a later statement that names it is run as usual.
        std::erase_if(skipped->objects, [&](const SkippedObjects::Object& o) {
            for (const std::string& name : defines)
                if (o.name == name) return true;
            return false;
        });
        return false;
    }
    xpslog("%1zThe %s statement at line %i is not run: %s.", keyword.c_str(), static_cast<int>(node->line),
           reason.c_str());
    for (const std::string& name : defines) skipped->objects.push_back({name, keyword, static_cast<int>(node->line)});
    return true;
}

}  // namespace zozu
