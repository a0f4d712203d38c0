// The service driver: runs a script of service calls against one component service context and
// prints each reply, the way a client program drives the engine. It reaches the services only
// through the component module's published vector, as any client does.
//
// usage: service_driver [--log FILE] script.calls
//
// A script line is a method name and its arguments separated by blanks; '#' begins a comment
// line. An argument is a word, a text in double quotes (\" and \\ inside), '' for the empty text,
// or @file: the text of that file (relative to the script's directory). A line beginning with
// "[k]" (k from 1 to 9) calls on context k, made at its first use; the default is context 1.
// "[k] end" ends context k (the next call on it makes a new one), printing the document of the
// session's end when it failed (its save refused), as for the contexts open when the script
// ends. "libname REF DIR" assigns a library on the host, as a client assigns the library of a
// run's results before it names a data set of it (OpenGraphDataset REF.PLCURVE). Each call prints
// "=== " and the line, then the reply document and a line feed; a call that is refused before
// any service runs prints why. The exit status is 0 when every line could be called.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "component/services/service_vector.h"
#include "host/files.h"
#include "host/kernel.h"
#include "runtime/core/print_internal.h"
#include "runtime/storage/libraries.h"

namespace {

bool read_file(const std::string& path, std::string* text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    *text = all.str();
    return true;
}

// Splits a script line into words; false with a reason for an unclosed quote or a missing file.
bool split_line(const std::string& line, const std::string& base_dir, std::vector<std::string>* words,
                std::string* why) {
    size_t at = 0;
    while (true) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
        if (at >= line.size()) return true;
        std::string word;
        if (line.compare(at, 2, "''") == 0 && (at + 2 == line.size() || line[at + 2] == ' ')) {
            at += 2;
        } else if (line[at] == '"') {
            ++at;
            bool closed = false;
            while (at < line.size()) {
                char c = line[at++];
                if (c == '\\' && at < line.size()) {
                    word += line[at++];
                } else if (c == '"') {
                    closed = true;
                    break;
                } else {
                    word += c;
                }
            }
            if (!closed) {
                *why = "unclosed quote";
                return false;
            }
        } else {
            while (at < line.size() && line[at] != ' ' && line[at] != '\t') word += line[at++];
            if (word.size() > 1 && word[0] == '@') {
                std::string text;
                const std::string path = word[1] == '/' ? word.substr(1) : base_dir + "/" + word.substr(1);
                if (!read_file(path, &text)) {
                    *why = "cannot read " + word.substr(1);
                    return false;
                }
                word = text;
            }
        }
        words->push_back(word);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string log_path, script_path;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--log") == 0 && i + 1 < argc) log_path = argv[++i];
        else script_path = argv[i];
    }
    if (script_path.empty()) {
        std::fprintf(stderr, "usage: service_driver [--log FILE] script.calls\n");
        return 2;
    }
    std::string script;
    if (!read_file(script_path, &script)) {
        std::fprintf(stderr, "service_driver: cannot read %s\n", script_path.c_str());
        return 2;
    }
    const size_t slash = script_path.find_last_of('/');
    const std::string base_dir = slash == std::string::npos ? "." : script_path.substr(0, slash);
    if (!log_path.empty()) qor_print_set_log_file(log_path.c_str());
    qor_print_set_msgids(true);
    // WORK is made before the first call, as qor makes it at the start of a run.
    if (qor::runtime::library_directory("WORK").empty())
        std::fprintf(stderr, "service_driver: the WORK directory cannot be created\n");

    if (wiinstl(kServiceVectorCode, "TOLVIX  ", 1) != 0) {
        std::fprintf(stderr, "service_driver: the component module cannot be loaded\n");
        return 2;
    }
    auto init = reinterpret_cast<svc_init_fn>(wivslot(kServiceVector, kServiceSlotInit));
    auto term = reinterpret_cast<svc_term_fn>(wivslot(kServiceVector, kServiceSlotTerm));
    auto call = reinterpret_cast<svc_call_fn>(wivslot(kServiceVector, kServiceSlotCall));
    auto end = reinterpret_cast<svc_end_fn>(wivslot(kServiceVector, kServiceSlotEnd));
    std::vector<RSKSVCCTX*> contexts(9, nullptr);

    int status = 0;
    std::istringstream lines(script);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::string rest = line;
        size_t context_index = 0;
        if (rest.size() > 3 && rest[0] == '[' && rest[2] == ']' && rest[1] >= '1' && rest[1] <= '9') {
            context_index = static_cast<size_t>(rest[1] - '1');
            rest = rest.substr(3);
        }
        // An argument from a file is shown by its name, not its text.
        std::cout << "=== " << line << "\n";
        std::vector<std::string> words;
        std::string why;
        if (!split_line(rest, base_dir, &words, &why)) {}
        else if (words.empty()) why = "no method";
        if (why.empty() && words.size() == 1 && words[0] == "end") {
            // The session's end answers as a call does when it had to save and could not.
            uint32_t length = 0;
            const char* reply = contexts[context_index] ? end(contexts[context_index], &length) : nullptr;
            if (reply && std::string_view(reply, length).find("<N n=\"status\">1</N>") != std::string_view::npos) {
                std::cout.write(reply, length);
                std::cout << "\n";
            }
            term(contexts[context_index]);
            contexts[context_index] = nullptr;
            std::cout << "(context ended)\n";
            continue;
        }
        if (why.empty() && words.size() == 3 && words[0] == "libname") {
            const int rc = xhlasn2(words[1].c_str(), words[2].c_str(), static_cast<int>(words[2].size()), nullptr);
            if (rc == 0) std::cout << "(library " << words[1] << " assigned)\n";
            else std::cout << "(library " << words[1] << " not assigned)\n";
            continue;
        }
        if (why.empty() && !contexts[context_index]) {
            contexts[context_index] = init();
            if (!contexts[context_index]) why = "no service context";
        }
        if (!why.empty()) {
            std::cout << "(not called: " << why << ")\n";
            status = 1;
            continue;
        }
        std::vector<const char*> arguments;
        for (size_t w = 1; w < words.size(); ++w) arguments.push_back(words[w].c_str());
        const char* reply = nullptr;
        uint32_t length = 0;
        const int rc = call(contexts[context_index], words[0].c_str(), static_cast<int>(arguments.size()),
                            arguments.data(), &reply, &length);
        static const char* const kRefusals[] = {"", "no such service", "wrong number of arguments",
                                                "an integer argument is not a 32-bit integer"};
        if (rc != 0) {
            std::cout << "(not called: " << kRefusals[rc < 4 ? rc : 0] << ")\n";
            status = 1;
        } else if (!reply) {
            std::cout << "(no reply)\n";
        } else {
            std::cout.write(reply, length);
            std::cout << "\n";
        }
    }
    // The sessions still open end with the script, each saying so when its end failed.
    for (size_t k = 0; k < contexts.size(); ++k) {
        if (!contexts[k]) continue;
        uint32_t length = 0;
        const char* reply = end(contexts[k], &length);
        if (reply && std::string_view(reply, length).find("<N n=\"status\">1</N>") != std::string_view::npos) {
            std::cout << "=== (end of context " << k + 1 << ")\n";
            std::cout.write(reply, length);
            std::cout << "\n";
        }
        term(contexts[k]);
    }
    std::cout.flush();
    return status;
}
