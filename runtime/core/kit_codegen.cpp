// The kit's C code generator session: C text collected in memory, written to WORK, compiled by the
// system C compiler into a shared module (run without a shell, from an argument vector), loaded
// with dlopen, and the names bound by the caller stored into the unit's pointer variables.
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host/files.h"
#include "host/kit.h"
#include "runtime/core/service_guard.h"

extern char** environ;

// Per-session state. `text` grows through qor_codegen_add and `bindings` through qor_codegen_bind.
// The three file paths are set by qor_codegen_compile. `module` becomes non-null only when a
// compile succeeds, and from then on add, bind and a second compile are refused.
struct qor_codegen {
    std::string text;
    // Each pair names a pointer variable that the unit must define. On a successful compile, the
    // paired address is stored into that variable.
    std::vector<std::pair<std::string, void*>> bindings;
    std::string log_name;        // diagnostics kept in WORK under this name (empty: none)
    std::string source_file, module_file, diagnostics_file;
    void* module = nullptr;
};

namespace {

// Shared by all sessions and atomic, so units compiled at the same time get distinct stems. The
// first unit of a run gets suffix _1.
std::atomic<int> g_unit_counter{0};

bool work_directory(std::string* out) {
    qor_library_info info{};
    // Fails when WORK is unassigned or its path is missing or empty.
    if (xhlinf2("WORK", &info) != 0 || info.path == nullptr || info.path_length <= 0) return false;
    out->assign(info.path, static_cast<size_t>(info.path_length));
    return true;
}

bool valid_unit_name(const char* unit) {
    // A unit name is 1 to 32 letters, digits or underscores. It therefore cannot put '/' or '.'
    // into the file paths built from it.
    if (unit == nullptr || *unit == '\0' || std::strlen(unit) > 32) return false;
    for (const char* p = unit; *p; ++p)
        if (!((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z') || (*p >= '0' && *p <= '9') || *p == '_'))
            return false;
    return true;
}

void set_text(char* out, int size, const std::string& text) {
    if (out == nullptr || size <= 0) return;
    // snprintf cuts the text to size - 1 characters and always NUL-terminates.
    std::snprintf(out, static_cast<size_t>(size), "%s", text.c_str());
}

// The first line of the compiler's diagnostics that says "error" (else the first line).
std::string first_error_line(const std::string& diagnostics) {
    std::istringstream lines(diagnostics);
    std::string line, first;
    // Keeps the first non-empty line as a fallback. For example, with "u.c:3: warning: x" followed
    // by "u.c:5: error: y", the second line is returned.
    while (std::getline(lines, line)) {
        if (first.empty() && !line.empty()) first = line;
        if (line.find("error") != std::string::npos) return line;
    }
    return first.empty() ? "the C compiler failed without a message" : first;
}

std::string read_whole(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// Runs the compiler on the unit's source: 0, QOR_CODEGEN_NO_COMPILER, or QOR_CODEGEN_FAILED.
int run_compiler(qor_codegen* s, std::string* why) {
    const char* chosen = std::getenv("QOR_CC");
    // An unset or empty QOR_CC falls back to "cc". posix_spawnp looks the name up through PATH.
    std::string compiler = chosen != nullptr && *chosen != '\0' ? chosen : "cc";
    // Fused multiply-add and fast-math are turned off so the module's floating-point results are
    // not altered by those optimisations. -w removes warnings from the diagnostics.
    std::vector<std::string> words = {compiler,   "-O2",          "-fPIC",           "-shared",
                                      "-ffp-contract=off", "-fno-fast-math", "-w", "-o",
                                      s->module_file, s->source_file, "-lm"};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The diagnostics file receives stdout, and stderr is then duplicated onto it. Both streams
    // land in one file, truncated for each compile.
    posix_spawn_file_actions_addopen(&actions, 1, s->diagnostics_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // Standard input is /dev/null, so the compiler can never wait on the terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The compiler's messages in the C locale: the same text whatever the user's language.
    std::vector<std::string> settings;
    // Every locale variable is dropped before LC_ALL=C is added, so no inherited LANG or LC_*
    // setting remains in the child's environment.
    for (char** e = environ; e != nullptr && *e != nullptr; ++e)
        if (std::strncmp(*e, "LC_", 3) != 0 && std::strncmp(*e, "LANG=", 5) != 0 && std::strncmp(*e, "LANGUAGE=", 9) != 0)
            settings.emplace_back(*e);
    settings.emplace_back("LC_ALL=C");
    std::vector<char*> envp;
    for (std::string& e : settings) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp returns an error number rather than setting errno, so `started` itself is
    // passed to strerror.
    const int started = posix_spawnp(&pid, compiler.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) {
        *why = "the C compiler " + compiler + " could not be started: " + std::strerror(started);
        return QOR_CODEGEN_NO_COMPILER;
    }
    int status = 0;
    // A signal interrupting waitpid is retried. Any other failure gives up.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) {
            *why = "the C compiler could not be waited for";
            return QOR_CODEGEN_FAILED;
        }
    // posix_spawnp reports a program it cannot execute as exit code 127 of the child.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
        *why = "the C compiler " + compiler + " could not be started";
        return QOR_CODEGEN_NO_COMPILER;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        // The line names the source file in WORK: only its base name is worth showing.
        *why = first_error_line(read_whole(s->diagnostics_file));
        // source_file always holds a '/' from the stem. For example, directory becomes "/w/" and
        // "/w/u_3.c:5: error" is shown as "u_3.c:5: error".
        const size_t slash = s->source_file.rfind('/');
        const std::string directory = s->source_file.substr(0, slash + 1);
        for (size_t at = why->find(directory); at != std::string::npos; at = why->find(directory))
            why->erase(at, directory.size());
        return QOR_CODEGEN_FAILED;
    }
    return 0;
}

void remove_files(qor_codegen* s) {
    // The source and module files are always removed. The diagnostics file is removed only when it
    // is a per-unit .log, so a named log stays in WORK.
    for (const std::string* f : {&s->source_file, &s->module_file})
        if (!f->empty()) unlink(f->c_str());
    if (!s->diagnostics_file.empty() && s->log_name.empty()) unlink(s->diagnostics_file.c_str());
}

}  // namespace

int qor_codegen_open(const char* log_name, qor_codegen** session) try {
    if (session == nullptr) return 1;
    *session = nullptr;
    auto* s = new qor_codegen;
    if (log_name != nullptr) s->log_name = log_name;
    *session = s;
    return 0;
}
QOR_SERVICE_CATCH(1)

int qor_codegen_add(qor_codegen* session, const char* text, size_t length) try {
    // A null text is accepted only with length 0. Text cannot be added once a module is loaded.
    if (session == nullptr || (text == nullptr && length > 0) || session->module != nullptr) return 1;
    session->text.append(text, length);
    return 0;
}
QOR_SERVICE_CATCH(1)

int qor_codegen_bind(qor_codegen* session, const char* name, void* address) try {
    if (session == nullptr || name == nullptr || *name == '\0' || session->module != nullptr) return 1;
    session->bindings.emplace_back(name, address);
    return 0;
}
QOR_SERVICE_CATCH(1)

int qor_codegen_compile(qor_codegen* s, const char* unit, char* first_error, int error_size) try {
    if (s == nullptr || !valid_unit_name(unit) || s->module != nullptr) {
        set_text(first_error, error_size, "no session or no valid unit name");
        return QOR_CODEGEN_FAILED;
    }
    std::string work;
    if (!work_directory(&work)) {
        set_text(first_error, error_size, "the WORK library is not assigned");
        return QOR_CODEGEN_FAILED;
    }
    // The files of one unit: a number of the process keeps units of one run apart, and WORK
    // belongs to this process alone.
    const std::string stem = work + "/" + unit + "_" + std::to_string(++g_unit_counter);
    s->source_file = stem + ".c";
    s->module_file = stem + ".so";
    // A named log is shared by every unit of the session and is truncated by each compile.
    s->diagnostics_file = s->log_name.empty() ? stem + ".log" : work + "/" + s->log_name;
    {
        std::ofstream out(s->source_file, std::ios::binary | std::ios::trunc);
        out << s->text;
        out.close();
        // The stream is tested after close, so a failed final flush is caught as well as a failed
        // write.
        if (!out) {
            set_text(first_error, error_size, "the C source could not be written to WORK");
            remove_files(s);
            return QOR_CODEGEN_FAILED;
        }
    }
    std::string why;
    const int compiled = run_compiler(s, &why);
    if (compiled != 0) {
        set_text(first_error, error_size, why);
        remove_files(s);
        return compiled;
    }
    // Clears any earlier dlerror message so the one read below belongs to this dlopen.
    dlerror();
    // RTLD_NOW resolves every symbol at load, so an undefined reference fails here and not at a
    // later call. RTLD_LOCAL keeps the unit's names out of the global symbol scope.
    void* module = dlopen(s->module_file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* reason = dlerror();
        set_text(first_error, error_size, reason != nullptr ? reason : "the compiled module could not be loaded");
        remove_files(s);
        return QOR_CODEGEN_FAILED;
    }
    for (const auto& [name, address] : s->bindings) {
        // dlsym yields the address of the unit's variable. That variable is then set to the
        // caller's pointer before any unit code can be reached through qor_codegen_find.
        void** slot = static_cast<void**>(dlsym(module, name.c_str()));
        if (slot == nullptr) {
            set_text(first_error, error_size, "the unit does not declare the bound name " + name);
            dlclose(module);
            remove_files(s);
            return QOR_CODEGEN_FAILED;
        }
        *slot = address;
    }
    // Set only on full success. The .c and .so files stay in WORK until qor_codegen_close.
    s->module = module;
    return 0;
}
QOR_SERVICE_CATCH(QOR_CODEGEN_FAILED)

void* qor_codegen_find(qor_codegen* session, const char* name) try {
    if (session == nullptr || session->module == nullptr || name == nullptr) return nullptr;
    // Returns null until a compile has succeeded.
    return dlsym(session->module, name);
}
QOR_SERVICE_CATCH(nullptr)

void qor_codegen_close(qor_codegen* session) {
    if (session == nullptr) return;
    // Addresses obtained from qor_codegen_find must not be used after this. The files are unlinked
    // only after the module is closed.
    if (session->module != nullptr) dlclose(session->module);
    remove_files(session);
    delete session;
}
