// The program runner: walks a program's statements, applies global statements, gathers each
// PROC step up to RUN; or QUIT; and hands it to the step runner.
#include "runtime/submit/program_runner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/options.h"
#include "host/print.h"
#include "host/submit.h"
#include "runtime/core/service_guard.h"
#include "runtime/core/step.h"
#include "runtime/core/stop_line.h"
#include "runtime/datastep/data_step.h"
#include "runtime/procs/proc_datasets.h"
#include "runtime/parser/closest_word.h"
#include "runtime/submit/global_statements.h"
#include "runtime/submit/include_files.h"
#include "runtime/submit/macro_text.h"
#include "runtime/submit/program_reader.h"
#include "runtime/submit/step_data_sets.h"

namespace qor::runtime {

namespace {

bool ends_step(const std::string& word) { return word == "RUN" || word == "QUIT"; }
bool starts_step(const std::string& word) { return word == "PROC" || word == "DATA"; }

void note_failure(ProgramResult& result, int code) {
    if (code == 0) return;
    ++result.failed_steps;
    if (code > result.worst_code) result.worst_code = code;
}

// The text of a statement after its first word.
std::string after_first_word(const std::string& statement) {
    size_t i = statement.find_first_not_of(" \t\r\n");
    if (i == std::string::npos) return "";
    i = statement.find_first_of(" \t\r\n", i);
    return i == std::string::npos ? "" : statement.substr(i);
}

// A METHOD statement of a procedure step opens a body of method statements that runs to
// ENDMETHOD; (a "METHOD = ..." assignment opens nothing).
bool opens_method_body(const std::string& statement) {
    if (first_word(statement) != "METHOD") return false;
    size_t i = statement.find_first_not_of(" \t\r\n");
    i = statement.find_first_not_of(" \t\r\n", i + 6);
    return i == std::string::npos || statement[i] != '=';
}

// The procedure name of a PROC statement, upper-cased.
std::string procedure_name(const std::string& statement) { return first_word(after_first_word(statement)); }

// The data sets that failed steps of the program (and of the files it includes) were to write,
// each with the line of that step; a step that writes one later takes it off.
struct UnwrittenDataSet {
    std::string name;   // two levels, or "LIB.*"
    int line;
};
thread_local std::vector<UnwrittenDataSet> unwritten;
thread_local int program_depth = 0;

// Counts the programs running on this thread: the outermost one starts with nothing unwritten.
struct ProgramLevel {
    ProgramLevel() {
        if (program_depth++ == 0) unwritten.clear();
    }
    ~ProgramLevel() { --program_depth; }
};

// The unwritten data set a step reads; null when it reads none. A data set that exists is read
// as it is: a step that failed in one statement may have written it in another.
const UnwrittenDataSet* unwritten_input(const StepDataSets& sets, std::string* input) {
    for (const std::string& name : sets.read)
        for (const UnwrittenDataSet& u : unwritten)
            if (names_data_set(u.name, name) && !dataset_exists({name.substr(0, name.find('.')),
                                                                  name.substr(name.find('.') + 1)})) {
                *input = name;
                return &u;
            }
    return nullptr;
}

// After a step: what a failed step was to write is unwritten from its line on; what a step wrote
// is written again.
void note_written(const StepDataSets& sets, int code, int line) {
    for (const std::string& name : sets.written) {
        std::erase_if(unwritten, [&](const UnwrittenDataSet& u) { return u.name == name; });
        if (code != 0) unwritten.push_back({name, line});
    }
}

}  // namespace

ProgramResult run_program_text(const std::string& source, const std::string& name) try {
    ProgramLevel level;
    ProgramResult result;
    ReadProgram program = read_program(source);
    for (const std::string& e : program.errors) {
        xpslog("%1z%s: %s", name.c_str(), e.c_str());
        note_failure(result, 1);
    }
    const auto& sts = program.statements;
    size_t i = 0;
    while (i < sts.size()) {
        const ProgramStatement& st = sts[i];
        if (first_word(st.text) == "%LET") {
            note_failure(result, run_let_statement(st.text, st.line));
            ++i;
            continue;
        }
        std::string text;
        if (!resolve_macro_references(st.text, st.line, &text)) {
            note_failure(result, 1);
            ++i;
            continue;
        }
        if (text.find_first_not_of(" \t\r\n\f\v") == std::string::npos) {   // a null statement
            ++i;
            continue;
        }
        std::string word = first_word(text);
        if (word == "ENDSAS") break;
        if (word == "OPTIONS") {
            std::string rest = after_first_word(text);
            // A refused OPTIONS statement is an error of the program: code 1, whatever the reason.
            int rc = qor_options_statement(rest.data(), static_cast<int>(rest.size()));
            note_failure(result, rc == 0 ? 0 : 1);
            ++i;
            continue;
        }
        if (word == "%INC" || word == "%INCLUDE") {
            ProgramResult included = run_include_statement(text, st.line);
            result.steps += included.steps;
            result.failed_steps += included.failed_steps;
            if (included.worst_code > result.worst_code) result.worst_code = included.worst_code;
            ++i;
            continue;
        }
        bool handled = false;
        int global_code = run_global_statement(text, st.line, &handled);
        if (handled) {
            note_failure(result, global_code);
            ++i;
            continue;
        }
        if (ends_step(word)) {   // a stray RUN; or QUIT; ends nothing
            ++i;
            continue;
        }
        if (!starts_step(word)) {
            xpslog("%1zStatement %s on line %i is not valid or is used out of proper order.",
                   word.c_str(), st.line);
            // The statements a program may hold outside a step: a slip in one is named.
            std::string meant = qor::parser::closest_word(word, "OPTIONS, LIBNAME, PROC, DATA, RUN, QUIT, ENDSAS");
            if (!meant.empty()) xpslog("       Did you mean \"%s\"?", meant.c_str());
            note_failure(result, 1);
            ++i;
            continue;
        }
        // Gather the step: from its PROC or DATA statement through RUN; or QUIT;, or up to the
        // next step when it has none. %LET statements inside it take effect as they are met and
        // are blanked out of the step's text; then its macro references are resolved.
        // The statements of a method body (METHOD ...; through ENDMETHOD;) belong to the step
        // whatever their first word: a method may hold DATA = ...; or RUN = ...;.
        size_t last = i + 1;
        bool closed = false;
        bool in_method_body = false;
        std::string& cleaned = program.cleaned;
        while (last < sts.size()) {
            std::string w = first_word(sts[last].text);
            if (in_method_body) {
                if (w == "ENDMETHOD") in_method_body = false;
            } else if (word == "PROC" && opens_method_body(sts[last].text)) {
                in_method_body = true;
            } else if (ends_step(w)) {
                closed = true;
                // RUN and QUIT take nothing: "run p1;" for RUNPROJECT p1 would otherwise run nothing
                // without a word.
                std::string rest = after_first_word(sts[last].text);
                while (!rest.empty() && (std::isspace(static_cast<unsigned char>(rest.back())) || rest.back() == ';'))
                    rest.pop_back();
                size_t from = rest.find_first_not_of(" \t\r\n");
                if (from != std::string::npos)
                    xpslog("%2zThe text \"%s\" after %s on line %i is ignored: %s ends the step and takes nothing.",
                           rest.substr(from).c_str(), w.c_str(), sts[last].line, w.c_str());
                break;
            } else if (starts_step(w)) {
                break;
            }
            if (w == "%LET") {
                note_failure(result, run_let_statement(sts[last].text, sts[last].line));
                for (size_t k = sts[last].offset; k < sts[last].end; ++k)
                    if (cleaned[k] != '\n') cleaned[k] = ' ';
            }
            ++last;
        }
        size_t text_end = closed ? sts[last].end : (last < sts.size() ? sts[last].offset : cleaned.size());
        std::string step_text;
        bool resolved = resolve_macro_references(cleaned.substr(st.offset, text_end - st.offset), st.line, &step_text);
        ++result.steps;
        int code;
        std::string proc = word == "DATA" ? "DATA" : procedure_name(text);
        const StepDataSets sets = step_data_sets(step_text, word == "DATA");
        std::string input;
        const UnwrittenDataSet* missing = resolved ? unwritten_input(sets, &input) : nullptr;
        const bool not_run = missing != nullptr;
        note_running_step(proc.empty() ? "(unnamed)" : proc.c_str(), st.line);
        if (not_run) {
            // Its own errors would all say the one thing: the step it depends on failed.
            xpslog("%1zThe %s%s step on line %i is not run: its input %s was not written because the step "
                   "at line %i failed.", word == "DATA" ? "" : "PROC ", proc.c_str(), st.line, input.c_str(),
                   missing->line);
            code = 1;
        } else if (!resolved) {
            code = 1;   // the reason is in the log already
        } else if (word == "DATA") {
            // A DATA step keeps the step-code rule of procedure steps too.
            const long errors_at_start = qor_print_error_count();
            code = kept_step_code(run_data_step(step_text, st.line), errors_at_start, 0);   // reports its own failure
        } else if (proc.empty()) {
            xpslog("%1zThe PROC statement on line %i names no procedure.", st.line);
            code = 1;
        } else {
            code = run_procedure_step(proc, step_text, st.line);
        }
        note_running_step(nullptr, st.line);
        if (resolved) note_written(sets, code, st.line);
        if (code != 0 && word != "DATA" && !not_run) {
            xpslog("%1zThe step PROC %s that starts on line %i ended with code %i.", proc.c_str(),
                   st.line, code);
        }
        note_failure(result, code);
        i = closed ? last + 1 : last;
    }
    return result;
}
QOR_SERVICE_CATCH(ProgramResult{0, 1, kStepNoMemory})

ProgramResult run_program_file(const std::string& path) try {
    std::string text;
    std::string problem;
    // "-" is standard input: a program piped or redirected in.
    const bool from_input = path == "-";
    int fd = from_input ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info;
    if (fd < 0) {
        problem = std::strerror(errno);
    } else if (::fstat(fd, &info) != 0) {
        problem = std::strerror(errno);
    } else if (S_ISDIR(info.st_mode)) {
        problem = "it is a directory";
    } else {
        char buffer[65536];
        for (;;) {
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                text.append(buffer, static_cast<size_t>(n));
            } else if (n == 0) {
                break;
            } else if (errno != EINTR) {
                problem = std::strerror(errno);
                break;
            }
        }
    }
    if (fd >= 0 && !from_input) ::close(fd);
    const std::string name = from_input ? "standard input" : path;
    if (!problem.empty()) {
        xpslog("%1zThe program file %s cannot be read: %s.", name.c_str(), problem.c_str());
        ProgramResult r;
        r.failed_steps = 1;
        r.worst_code = 2;
        return r;
    }
    return run_program_text(text, name);
}
QOR_SERVICE_CATCH(ProgramResult{0, 1, kStepNoMemory})

}  // namespace qor::runtime

int xyunwrt(const char* name, int length, char* shown, int shown_size) try {
    using namespace qor::runtime;
    if (shown != nullptr && shown_size > 0) shown[0] = '\0';
    if (name == nullptr) return 0;
    std::string text = length < 0 ? std::string(name) : std::string(name, static_cast<size_t>(length));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    while (!text.empty() && text.front() == ' ') text.erase(0, 1);
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (text.empty() || text.find_first_of(" '\"()") != std::string::npos) return 0;
    if (text.find('.') == std::string::npos) text = "WORK." + text;
    StepDataSets sets;
    sets.read.push_back(text);
    std::string input;
    const UnwrittenDataSet* missing = unwritten_input(sets, &input);
    if (missing == nullptr) return 0;
    if (shown != nullptr && shown_size > 0) std::snprintf(shown, static_cast<size_t>(shown_size), "%s", input.c_str());
    return missing->line;
}
QOR_SERVICE_CATCH(0)
