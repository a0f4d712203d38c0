// The steps that turn a complete source into runnable instances, callable one by one (cmpinit,
// cmpamin, cmppdv, cmpexi, cmpruni) and composed by cmpgen; options and method libraries.
#include <new>
#include <string>

#include "host/compiler.h"
#include "host/print.h"
#include "runtime/compiler/lexer.h"
#include "runtime/compiler/session.h"
#include "runtime/parser/body_places.h"
#include "runtime/core/service_guard.h"

using namespace qor;
using namespace qor::cmp;

// Zeroes both outputs first, then answers 1 through `status` for a session that is generated or
// ended; the user pointer is replaced only when an error hook is given, so every hook sharing
// `hooks.user` sees the new one.
int cmpinit(cmp_init_record* record, cmp_session* s) try {
    if (!record) return 1;
    record->out[0] = record->out[1] = 0;
    if (!s || s->generated || s->ended) return record->status = 1;
    if (record->error) {
        s->hooks.error = record->error;
        s->hooks.user = record->user;
    }
    if (record->flags & CMP_INIT_TRACE) s->trace = 2;   // statement trace
    return record->status = 0;
}
QOR_SERVICE_CATCH(1)

int cmpamin(cmp_session* s) {
    if (!s) return 1;
    // Only reports: 2 once the session has code, instances or an end, 0 while a program may still
    // be built.
    return s->generated || s->ended || s->code ? 2 : 0;
}

int cmpopts(cmp_session* s, const int* options, int count, int value) try {
    // Every option is checked before any is set, so for {2, 5} the answer is 2 and nothing
    // changes.
    if (!s || (count > 0 && !options) || count < 0) return -1;
    for (int i = 0; i < count; ++i)
        if (options[i] != 2 && options[i] != 3) return i + 1;
    for (int i = 0; i < count; ++i) cmpopt2(s, options[i], value);
    return 0;
}
QOR_SERVICE_CATCH(-1)

int rsxlib(const cmp_library* libraries, int count, cmp_session* s) try {
    // Any bad entry answers 0 and leaves the earlier list in place; success replaces the list,
    // drops the catalogs found for it and answers the count.
    if (!s || s->ended || count < 1 || !libraries) return 0;
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        const char* p = libraries[i].name;
        if (!p || libraries[i].length < 1) return 0;
        std::string n = upper(std::string_view(p, static_cast<size_t>(libraries[i].length)));
        while (!n.empty() && n.back() == ' ') n.pop_back();
        // "library" or "library.catalog": a library of up to 8 and a catalog of up to 32 characters
        size_t dot = n.find('.');
        // With no point, substr takes the whole name: "LIB.CAT" gives library LIB and catalog CAT,
        // "LIB" gives LIB and an empty catalog.
        std::string library = n.substr(0, dot);
        std::string catalog = dot == std::string::npos ? std::string() : n.substr(dot + 1);
        if (library.empty() || library.size() > 8) return 0;
        if (dot != std::string::npos && (catalog.empty() || catalog.size() > 32)) return 0;
        for (char c : library + catalog)
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return 0;
        names.push_back(n);
    }
    s->method_libraries = std::move(names);
    s->library_catalogs.clear();
    return count;
}
QOR_SERVICE_CATCH(-1)

int cmppdv(cmp_session* s) try {
    if (!s) return 1;
    if (s->generated || s->code) return 2;
    // No code is generated while errors were counted, a group is still open or a method is
    // unfinished.
    if (s->errors > 0 || !s->groups.empty() || s->open_method >= 0) {
        xpmlog(672, 4006);
        return 3;
    }
    std::string message;
    int line = 0;
    try {
        // A false result leaves the reason in `message` and its program line in `line` for the
        // report below.
        if (s->generate(message, line)) return 0;
    } catch (const std::bad_alloc&) {
        // Partial code is dropped, so `code` stays empty after a failure.
        s->code.reset();
        ++s->errors;
        xpmlog(598, 2797, 0L, "program");
        return 5;
    }
    ++s->errors;
    char buf[1024];
    // A statement of a method read from the program is named by its place in the program file.
    const Method* owner = nullptr;
    // Among defined methods whose read source covers `line`, the one starting last is taken.
    for (const Method& m : s->src.methods)
        if (m.defined && line > m.first_line && line - m.first_line < static_cast<int>(m.source.size()) &&
            (owner == nullptr || m.first_line > owner->first_line))
            owner = &m;
    int file_line = 0, file_column = 0;
    // When the statement's place in the program file is found, the message names that line and
    // column with the statement's text; otherwise only the program line.
    if (owner != nullptr &&
        qor::parser::find_owned_statement(owner->name, line - owner->first_line - 1, &file_line, &file_column)) {
        const std::string& text = owner->source[static_cast<size_t>(line - owner->first_line)];
        xpmstr(buf, sizeof buf, 672, 4012, static_cast<int>(message.size()), message.c_str(), file_line, file_column,
               static_cast<int>(text.size()), text.c_str());
    } else {
        xpmstr(buf, sizeof buf, 672, 4000, static_cast<int>(message.size()), message.c_str(), line, 0, 0, "");
    }
    if (s->hooks.error) s->hooks.error(s->hooks.user, buf, line, nullptr);
    else xpslog("%s", buf);
    return 4;
}
QOR_SERVICE_CATCH(1)

int cmpexi(cmp_session* s, int block) try {
    if (!s || !s->code) return 1;
    if (block >= static_cast<int>(s->instances.size())) return 2;
    if (block >= 0) {
        // A block of 0 or more resets just that instance; a negative one resets all of them,
        // stopping with 5 at the first failure.
        return reset_cmp_instance_keeping(s->instances[static_cast<size_t>(block)].get()) ? 0 : 5;
    }
    for (auto& in : s->instances)
        if (!reset_cmp_instance_keeping(in.get())) return 5;
    return 0;
}
QOR_SERVICE_CATCH(1)

int cmpruni(cmp_session* s, int nblocks) try {
    // From 1 to 4096 blocks; code must exist and no instances may have been made.
    if (!s || nblocks < 1 || nblocks > 4096) return 1;
    if (!s->code) return 3;
    if (s->generated) return 2;
    s->tier.instances = nblocks;
    try {
        for (int b = 0; b < nblocks; ++b) s->instances.push_back(make_cmp_instance(s, b));
    } catch (const std::bad_alloc&) {
        // Out of memory drops every instance and leaves `generated` false.
        s->instances.clear();
        xpmlog(598, 2797, 0L, "program");
        return 5;
    }
    s->generated = true;
    return 0;
}
QOR_SERVICE_CATCH(1)

int cmpgen(cmp_session* s, int nblocks) try {
    // Composes the steps: cmppdv only when there is no code yet, then a reset of all instances,
    // then the instances; the first nonzero status is returned as that step gave it.
    if (!s || nblocks < 1 || nblocks > 4096) return 1;
    if (s->generated) return 2;
    if (!s->code) {
        int rc = cmppdv(s);
        if (rc != 0) return rc;
    }
    int rc = cmpexi(s, -1);
    if (rc != 0) return rc;
    return cmpruni(s, nblocks);
}
QOR_SERVICE_CATCH(1)
