// Fuzz target: the model editor's statement reader cuts any text into statements or says why
// not, without crashing; what it reads keeps its promises (upper-case keywords and option
// names, lines inside the text, a whole text is complete for a terminal); and a session run on
// the statements (one input in three), in a scratch library, never crashes, hangs or leaves a
// list alive. FILE statements are left out of the session: they read whatever file the input
// names.
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/files.h"
#include "host/lists.h"
#include "host/save_support.h"
#include "modeleditor/editor_session.h"
#include "modeleditor/editor_statements.h"
#include "runtime/core/print_internal.h"

namespace {

// The log goes nowhere; a scratch library for the whole run.
bool prepare() {
    static bool ready = [] {
        qor_print_set_log_file("/dev/null");
        qor_print_set_print_file("/dev/null");
        // In memory when the machine has it: sessions save often.
        char in_memory[] = "/dev/shm/fuzz_editor_statements_XXXXXX";
        char on_disk[] = "/tmp/fuzz_editor_statements_XXXXXX";
        const char* dir = mkdtemp(in_memory);
        if (dir == nullptr) dir = mkdtemp(on_disk);
        return dir != nullptr && xhlasn2("FUZZE", dir, -1, nullptr) == 0;
    }();
    return ready;
}

bool upper_case(const std::string& text) {
    for (char c : text)
        if (std::islower(static_cast<unsigned char>(c))) return false;
    return true;
}

void check_statements(const std::string& text, const std::vector<EditorStatement>& statements) {
    int lines = 1;
    for (char c : text) lines += c == '\n' ? 1 : 0;
    for (const EditorStatement& st : statements) {
        if (st.keyword.empty() || !upper_case(st.keyword)) __builtin_trap();
        if (st.line < 1 || st.line > lines) __builtin_trap();
        for (const EditorOption& o : st.options)
            if (o.name.empty() || !upper_case(o.name) || !o.has_value) __builtin_trap();
        if (!st.text_lines.empty() && st.keyword != "TEXT") __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!prepare()) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<EditorStatement> statements;
    std::string why;
    const bool read = read_editor_statements(text, 1, &statements, &why);
    if (!read && why.empty()) __builtin_trap();
    if (!read) return 0;
    check_statements(text, statements);
    // A text that reads whole with a statement in it is complete for a terminal.
    if (!statements.empty() && !editor_statement_complete(text)) __builtin_trap();

    // A session touches much of the module and runs far slower than the reader: one input in
    // three, chosen by its bytes, runs one, with a mode, a type and a task chosen the same way.
    size_t hash = size;
    for (size_t i = 0; i < size; ++i) hash = hash * 31 + data[i];
    if (hash % 3 != 0) return 0;
    hash /= 3;
    const size_t lists = qor_list_live_count();
    editor_input input;
    for (const EditorStatement& st : statements)
        if (st.keyword != "FILE") input.statements.push_back(st);
    model_request request;
    request.libref = "FUZZE";
    request.catalog = "MENV";
    request.name = "FUZZ";
    request.mode = hash % 5 == 0 ? 'B' : hash % 7 == 0 ? 'N' : 'E';
    request.type = hash % 2 == 0 ? "MODSPEC" : "MODPARMS";
    model_control control;
    qor_list* options = nullptr;
    const qor_list_id options_id = slnewl(&options, nullptr, 84);
    if (options_id == 0) return 0;
    if (hash % 11 < 4) {
        // A task of another environment: saves go there.
        slsni(options, "TASK_ID", 1);
        slsnc(options, "LIBNAME", "FUZZE");
        slsnc(options, "ENVNAME", "TASKENV");
    }
    mdledp(&request, &control, nullptr, options, nullptr, &input);
    slfree(options_id, 0);
    if (qor_list_live_count() != lists) __builtin_trap();
    return 0;
}
