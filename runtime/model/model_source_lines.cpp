// The model source's line feed: statements gathered over lines up to their ';' (outside labels
// and comments), the end marker, the first error with its line and column, and the symbols.
#include <cstring>
#include <new>
#include <string>

#include "host/compiler.h"
#include "host/model.h"
#include "runtime/core/pool_internal.h"
#include "runtime/model/model_source.h"

namespace {

bool blank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

void clear_pending(qor_model_source& source) {
    source.pending.clear();
    source.pending_lines.clear();
    source.pending_columns.clear();
}

// Parses the pending statement; false when it has an error.
bool finish_statement(qor_model_source& source) {
    const bool ok = blank(source.pending) ||
                    qor::model::parse_statement(source, source.pending, source.pending_lines, source.pending_columns);
    clear_pending(source);
    return ok;
}

}  // namespace

int modintl(qor_model_source** out) {
    if (out == nullptr) return 1;
    *out = new (std::nothrow) qor_model_source();
    return *out == nullptr ? 1 : 0;
}

int modresl(qor_model_source* source) {
    if (source == nullptr) return 1;
    try {
        *source = qor_model_source();
    } catch (const std::bad_alloc&) {
        return 1;
    }
    return 0;
}

int modendl(qor_model_source* source) {
    delete source;
    return 0;
}

int modprsl(qor_model_source* source, const char* line, int length) try {
    if (source == nullptr || line == nullptr) return 1;
    if (length < 0) length = static_cast<int>(std::strlen(line));
    const std::string text(line, static_cast<size_t>(length));
    if (text == CMP_END_MARKER) {
        // the marker's leading ';' ends a statement that lacks its own
        const bool open = !blank(source->pending) || source->pending_comment != 0;
        if (!blank(source->pending)) finish_statement(*source);
        clear_pending(*source);
        source->ended = true;
        return source->error_line == 0 && !open ? QOR_MODPARSE_COMPLETE : QOR_MODPARSE_INCOMPLETE;
    }
    const int number = ++source->lines;
    const int errors_before = source->error_line;
    char quote = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (source->pending_comment != 0) {
            if (c == '*' && i + 1 < text.size() && text[i + 1] == '/') {
                source->pending_comment = 0;
                ++i;
            }
            continue;
        }
        if (quote == 0 && c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            source->pending_comment = 1;
            ++i;
            continue;
        }
        if (quote == 0 && c == ';') {
            finish_statement(*source);
            continue;
        }
        if (c == '\'' || c == '"') quote = quote == 0 ? c : (quote == c ? 0 : quote);
        source->pending.push_back(c);
        source->pending_lines.push_back(number);
        source->pending_columns.push_back(static_cast<int>(i) + 1);
    }
    // a label goes on over the end of a line only as a line break inside it
    if (!source->pending.empty()) {
        source->pending.push_back(' ');
        source->pending_lines.push_back(number);
        source->pending_columns.push_back(static_cast<int>(text.size()) + 1);
    }
    if (source->error_line != 0 && errors_before == 0) return source->error_line;
    return blank(source->pending) && source->pending_comment == 0 ? QOR_MODPARSE_ACCEPTED : QOR_MODPARSE_OPEN;
} catch (const std::bad_alloc&) {
    // a statement may be lost: the source must not pass as complete (the text fits in place),
    // and xmemdef tells the caller the error is the memory's, not the text's
    qor::runtime::note_memory_failure();
    if (source->error_line == 0) {
        source->error_line = source->lines > 0 ? source->lines : 1;
        source->error_column = 1;
        source->error_text = "Out of memory.";
    }
    return source->error_line;
}

const char* moderrl(const qor_model_source* source, int32_t* line, int32_t* column) {
    if (line != nullptr) *line = source != nullptr ? source->error_line : 0;
    if (column != nullptr) *column = source != nullptr ? source->error_column : 0;
    if (source == nullptr || source->error_line == 0) return nullptr;
    return source->error_text.c_str();
}

int32_t modnsym(const qor_model_source* source) {
    return source == nullptr ? 0 : static_cast<int32_t>(source->symbols.size());
}

const char* modsyml(const qor_model_source* source, int32_t index, int32_t* flags) {
    if (source == nullptr || index < 0 || index >= static_cast<int32_t>(source->symbols.size())) return nullptr;
    if (flags != nullptr) *flags = source->symbols[static_cast<size_t>(index)].flags;
    return source->symbols[static_cast<size_t>(index)].name.c_str();
}
