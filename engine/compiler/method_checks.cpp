// Rule checks over a compiled method's names: each plain name an environment variable that the
// method's kind may read or assign, each cast suffix one of CASTS, each two-level name a reference
// variable and an instrument variable (either order).
#include "engine/compiler/method_checks.h"

#include <cctype>
#include <cstring>

#include "engine/compiler/compiler_driver.h"
#include "engine/model/services/catalog.h"
#include "engine/model/variables/linked_volatility.h"
#include "engine/model/variables/variables.h"
#include "engine/tables/counterparty_refs_records.h"
#include "engine/tables/method_records.h"
#include "engine/tables/upcall_table.h"
#include "engine/tables/variable_record.h"
#include "host/compiler.h"
#include "host/print.h"

namespace {

// Data types that no method may use.
constexpr uint32_t kUnusableTypes[] = {61, 62};

RSKVARIABLE* variable_named(RSKCON* con, const char* name, int length) {
    if (length <= 0 || length > kRskObjectNameCapacity) return nullptr;
    RSKNAMEREC key{static_cast<uint16_t>(length), static_cast<uint16_t>(length), const_cast<char*>(name)};
    return rskvar(con, &key);
}

// Classes a method of the kind may read; null when the kind reads any.
const uint32_t* readable_classes(char kind, int* count) {
    static const uint32_t kInput[] = {1, 3, 5, 8};
    static const uint32_t kTransformation[] = {1, 2, 5, 8, 9};
    if (kind == 'I') {
        *count = 4;
        return kInput;
    }
    if (kind == 'T') {
        *count = 5;
        return kTransformation;
    }
    *count = 0;
    return nullptr;
}

struct Report {
    RSKCMPCON* handle;
    int mode;
    const RSKGENTRANS* method;       // null when no method is current
    int method_length() const { return static_cast<int>(method->name.name.length); }
    const char* method_name() const { return method->name.name.text; }
    template <typename... Args>
    void message(int number, Args... args) const {
        char text[512];
        xpmstr(text, sizeof text, 598, number, args...);
        rsk_method_report(handle, mode, text);
    }
    // A message of a pair: the first without the method's name (no method is current), the
    // second with it after the arguments.
    template <typename... Args>
    void pair(int without, int with, Args... args) const {
        if (method == nullptr) message(without, args...);
        else message(with, args..., method_length(), method_name());
    }
};

// The use code a cast word gives a name ("a.DIM" is the array's dimension, 224); 0 for the
// words that name no storage of the variable (statistics, cash-flow fields).
int32_t cast_code(int row) {
    switch (row) {
    case RSKCAST_MAT: return 223;
    case RSKCAST_DIM: return 224;
    case RSKCAST_DER: return 225;
    case RSKCAST_DER2: return 226;
    case RSKCAST_VOL:
    case RSKCAST_SVOL: return 227;
    case RSKCAST_LGRID: return 231;
    case RSKCAST_LAGS: return 232;
    case RSKCAST_NLAG: return 234;
    case RSKCAST_NROWS: return 244;
    case RSKCAST_NCOLS: return 245;
    default: return 0;
    }
}

// The text of a use code, without the "table/number " that message numbering may put before it.
const char* code_text(int32_t code, char* buffer, int size) {
    rsstrnt(code, buffer, size);
    const char* p = buffer;
    while (*p >= '0' && *p <= '9') ++p;
    if (p > buffer && *p == '/') {
        const char* q = p + 1;
        while (*q >= '0' && *q <= '9') ++q;
        if (q > p + 1 && *q == ' ') return q + 1;
    }
    return buffer;
}

// A cast word on an environment variable: an array (not a reference) takes only its handle,
// elements and dimension (221, 222, 224); a variable that is no array takes none of an array's
// codes (221 to 224). 1 refused (3165/3164, 3167/3166 naming the code's text), else 0.
int check_cast_use(const Report& r, const RSKVARIABLE* v, int32_t code) {
    if (code == 0) return 0;
    const int vl = static_cast<int>(v->name.name.length);
    const char* vn = v->name.name.text;
    char what[65];
    if (v->data_type == RSKDTYPE_ARRAY && v->kind != RSKVKIND_REFERENCE) {
        if (code == 221 || code == 222 || code == 224) return 0;
        r.pair(3164, 3165, vl, vn, code_text(code, what, sizeof what));
        return 1;
    }
    if (v->data_type != RSKDTYPE_ARRAY && code >= 221 && code <= 224) {
        r.pair(3166, 3167, vl, vn, code_text(code, what, sizeof what));
        return 1;
    }
    return 0;
}

// A variable used through a symbol of the other type in a method: the method's name is not the
// variable (a numeric variable the method declared as text, or the reverse), so the use is
// refused. (The pair's method-less texts, 598/3105 and 3106 ("Character values have been converted to
// numeric values", and the reverse), are the compiler's own notes of converted values here, with other
// arguments: this check is made inside a method only.)
int check_value_type(const Report& r, const RSKVARIABLE* v, const cmp_symbol* symbol) {
    if (r.method == nullptr) return 0;
    const char type = symbol != nullptr && cmpsymkind(symbol) == 'v' ? cmpsymtype(symbol) : 0;
    const int vl = static_cast<int>(v->name.name.length);
    const char* vn = v->name.name.text;
    if (v->value_class == 1 && type == 'c') {
        r.message(3160, vl, vn, r.method_length(), r.method_name());
        return 1;
    }
    if (v->value_class == 2 && type == 'n') {
        r.message(3161, vl, vn, r.method_length(), r.method_name());
        return 1;
    }
    return 0;
}

// Access rules of an environment variable in a method of its kind: 1 refused, 0 usable.
int check_varaccess(const Report& r, const RSKVARIABLE* v, int flags) {
    const int vl = static_cast<int>(v->name.name.length);
    const char* vn = v->name.name.text;
    if (r.method == nullptr) return 0;   // the kind rules are a method's
    for (uint32_t type : kUnusableTypes) {
        if (v->data_type != type) continue;
        r.message(3113, vl, vn, static_cast<int>(type), r.method_length(), r.method_name());
        return 1;
    }
    if ((flags & CMP_SYM_ASSIGNED) && (v->kind == RSKVKIND_LAGVAL || v->kind == RSKVKIND_PARMAT)) {
        r.message(3111, vl, vn, r.method_length(), r.method_name());
        return 1;
    }
    int count = 0;
    const uint32_t* classes = readable_classes(r.method->kind, &count);
    if ((flags & CMP_SYM_READ) && classes != nullptr) {
        bool allowed = false;
        for (int i = 0; i < count; ++i) allowed = allowed || classes[i] == v->kind;
        if (!allowed) {
            r.message(3107, vl, vn, r.method_length(), r.method_name());
            return 1;
        }
    }
    return 0;
}

// Position of the last point of the name, or -1.
int last_point(const char* name, int length) {
    for (int i = length - 1; i >= 0; --i)
        if (name[i] == '.') return i;
    return -1;
}

}  // namespace

int verify_castsuffix(const char* name, int length) {
    const int dot = last_point(name, length);
    if (dot < 0) return -1;
    const char* suffix = name + dot + 1;
    const int suffix_length = length - dot - 1;
    for (int row = 0; row < kRskCastCount; ++row) {
        if (CASTS_L[row] != suffix_length) continue;
        bool same = true;
        for (int i = 0; i < suffix_length && same; ++i)
            same = std::toupper(static_cast<unsigned char>(suffix[i])) == CASTS[row][i];
        if (same) return row;
    }
    return -1;
}

RSKVARIABLE* rsk_volatility_cast(RSKCON* con, const char* name, int length) {
    const int dot = last_point(name, length);
    if (dot <= 0 || verify_castsuffix(name, length) != RSKCAST_VOL) return nullptr;
    const RSKVARIABLE* base = variable_named(con, name, dot);
    if (base == nullptr || base->kind == RSKVKIND_REFERENCE) return nullptr;
    return rsk_linked_volatility(base);
}

int verify_instrref(RSKCON* con, const char* first, int first_length, const char* second, int second_length) {
    // The first part may itself be two-level: its text before its own first point names it.
    const char* point = static_cast<const char*>(std::memchr(first, '.', static_cast<size_t>(first_length)));
    if (point != nullptr) first_length = static_cast<int>(point - first);
    const RSKVARIABLE* a = variable_named(con, first, first_length);
    const RSKVARIABLE* b = variable_named(con, second, second_length);
    if (a == nullptr || b == nullptr) return 0;
    return (a->kind == RSKVKIND_REFERENCE && b->kind == RSKVKIND_INSTRUMENT) ||
           (a->kind == RSKVKIND_INSTRUMENT && b->kind == RSKVKIND_REFERENCE);
}

namespace {

// Whether the method runs a method its compile does not hold: one no source or catalog gave
// (yet), or one named only when the program runs.
bool runs_unseen(const RSKGENTRANS* method, RSKCMPCON* handle) {
    if (method == nullptr) return false;
    if (method->calls_any) return true;
    cmp_session* program = handle->compilation.program;
    for (int at = 0; method->calls != nullptr && at < method->calls_size;
         at += static_cast<int>(std::strlen(method->calls + at)) + 1)
        if (cmpmdef(program, method->calls + at, -1) == 0) return true;
    return false;
}

}  // namespace

int check_method_name(RSKCON* con, RSKGENTRANS* method, RSKCMPCON* handle, cmp_symbol* symbol, const char* name,
                      int flags, int mode) {
    const Report r{handle, mode, method};
    const int length = static_cast<int>(std::strlen(name));
    // Names of the engine's own making (structures, glue, the return value) are not the user's.
    if (length == 0 || name[0] == '_') return 0;
    const int dot = last_point(name, length);
    if (dot >= 0) {
        const int cast = verify_castsuffix(name, length);
        if (cast >= 0) {
            const RSKVARIABLE* base = variable_named(con, name, dot);
            return base != nullptr ? check_cast_use(r, base, cast_code(cast)) : 0;
        }
        const char* second = name + dot + 1;
        const int second_length = length - dot - 1;
        if (method != nullptr && method->kind == RSKMKIND_SCORE) {
            // A counterparty method reads references keyed by counterparty variables: the run
            // resolves each for the counterparty of the position being priced.
            const char* first_point = static_cast<const char*>(std::memchr(name, '.', static_cast<size_t>(dot)));
            const int first_length = first_point != nullptr ? static_cast<int>(first_point - name) : dot;
            if (rsk_upcalls.register_cpty_reference(con, variable_named(con, name, first_length),
                                        variable_named(con, second, second_length)) != 0)
                return 0;
        }
        if (verify_instrref(con, name, dot, second, second_length)) return 0;
        char text[512];
        xpsstr(text, sizeof text, "%2zInvalid '.' notation if variable %*s.%*s.", dot, name, second_length, second);
        rsk_method_report(handle, mode, text);
        const RSKVARIABLE* a = variable_named(con, name, dot);
        if (a != nullptr && a->kind == RSKVKIND_REFERENCE)
            xpsstr(text, sizeof text, "    %*s is a reference var but %*s is not an instrument var.", dot, name,
                   second_length, second);
        else
            xpsstr(text, sizeof text, "    %*s is a instrument var but %*s is not an reference var.", dot, name,
                   second_length, second);
        rsk_method_report(handle, mode, text);
        return 0;
    }
    RSKVARIABLE* variable = variable_named(con, name, length);
    // A counterparty method reads a reference keyed by a counterparty variable by its bare name
    // too: the run resolves it for each counterparty.
    if (variable != nullptr && method != nullptr && method->kind == RSKMKIND_SCORE && variable->kind == RSKVKIND_REFERENCE &&
        rsk_upcalls.register_cpty_reference(con, variable, nullptr) < 0)
        return 0;
    if (variable == nullptr) {
        // A name of the method's own: reported when it is only read or only assigned. A method
        // without a kind runs only from other methods (RUNMETHOD, CALLSUBR): what it assigns
        // they may read, what it reads they may assign, and their compiles, which take in the
        // methods they run, judge the name.
        if (method != nullptr && method->kind == RSKMKIND_NONE) return 0;
        if (!(flags & CMP_SYM_ASSIGNED)) {
            // A method it runs that the compile could not take in (defined later, or named only
            // at run time) may assign it.
            if (!runs_unseen(method, handle)) r.pair(3139, 3163, length, name);
        } else if (!(flags & CMP_SYM_READ)) r.pair(3125, 3162, length, name);
        return 0;
    }
    if (check_value_type(r, variable, symbol) != 0) return 1;
    return check_varaccess(r, variable, flags);
}
