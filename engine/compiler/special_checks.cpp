// Compile-time checks of the pricing special functions: argument counts and kinds, the variables
// that arguments name, the marks the compiler needs on arguments, and the function-use bits that
// tell the method compile which families a method calls. A check logs its message and refuses.
#include <cctype>
#include <cstring>

#include "engine/compiler/special_functions.h"
#include "engine/model/variables/reference_key_text.h"
#include "engine/model/variables/variables.h"
#include "host/print.h"

namespace {

constexpr uint32_t kParameterMatrix = 70;
constexpr uint32_t kYieldCurveType = 321;
constexpr uint32_t kFxCurveType = 341;
constexpr uint32_t kLagReference = 1;
constexpr uint32_t kArrayReference = 60;

RSKCON* con_of(void* context) { return context != nullptr ? static_cast<RSKCMPCON*>(context)->con : nullptr; }

void use(void* context, uint16_t bits) {
    if (context != nullptr) static_cast<RSKCMPCON*>(context)->function_use |= bits;
}

RSKVARIABLE* env_variable(RSKCON* con, const char* name, int length);

// Upper-cases the name or text of an argument into `out` (33 bytes), up to a point of a two-level
// name and without trailing blanks; its length.
int upper_text(const cmp_arg_node& a, char* out) {
    int n = 0;
    for (; n < a.text_length && n < 32 && a.text[n] != '.'; ++n)
        out[n] = static_cast<char>(std::toupper(static_cast<unsigned char>(a.text[n])));
    while (n > 0 && out[n - 1] == ' ') --n;
    out[n] = '\0';
    return n;
}

// A built-in reaches curves through the reference variable named by `a` (a literal, or the
// variable written as the argument) with the key `key` gives (null: a key the compile cannot
// tell): the pair is noted for the masks of the run. A key that is a literal names one curve; an
// instrument variable, the curve of each position's value; any other key, every curve the
// reference maps. A name known only as the method runs, or one more than the handle keeps,
// reaches every curve.
void curve_by_name(void* context, const cmp_arg_node& a, bool written_as_variable, const cmp_arg_node* key) {
    auto* handle = static_cast<RSKCMPCON*>(context);
    if (handle == nullptr) return;
    handle->function_use |= RSKFN_CURVE_BY_NAME;
    RSKCURVEREFS& refs = handle->curve_refs;
    const bool named = a.text != nullptr && a.text_length > 0 && a.text_length <= 32 &&
                       (written_as_variable ? a.kind != CMP_ARG_LITERAL : (a.kind == CMP_ARG_LITERAL && a.type == 'c'));
    if (!named) {
        refs.all = 1;
        return;
    }
    char name[33];
    char key_text[33] = "";
    upper_text(a, name);
    uint8_t kind = RSKCURVEKEY_ANY;
    // A literal key is kept whole (a point is part of it), without its blanks, as the built-in
    // takes it, upper-cased; the run compares it with the map's keys as the built-in does.
    int literal_length = key != nullptr && key->text != nullptr ? key->text_length : 0;
    const char* literal_key = key != nullptr ? rskrefkey_trimmed(key->text, &literal_length) : nullptr;
    if (key != nullptr && key->kind == CMP_ARG_LITERAL && key->type == 'c' && literal_length > 0 && literal_length <= 32) {
        kind = RSKCURVEKEY_LITERAL;
        for (int i = 0; i < literal_length; ++i)
            key_text[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(literal_key[i])));
        key_text[literal_length] = '\0';
    } else if (key != nullptr && key->text != nullptr && key->text_length > 0 && key->text_length <= 32) {
        if (key->kind == CMP_ARG_VARIABLE) {
            const RSKVARIABLE* v = env_variable(con_of(context), key->text, key->text_length);
            if (v != nullptr && v->kind == RSKVKIND_INSTRUMENT) {
                kind = RSKCURVEKEY_INSTRUMENT;
                upper_text(*key, key_text);
            }
        }
    }
    for (int i = 0; i < refs.count; ++i)
        if (std::strcmp(refs.names[i], name) == 0 && refs.key_kinds[i] == kind && std::strcmp(refs.keys[i], key_text) == 0)
            return;
    if (refs.count >= kRskCurveRefs) {
        refs.all = 1;
        return;
    }
    std::memcpy(refs.names[refs.count], name, sizeof name);
    std::memcpy(refs.keys[refs.count], key_text, sizeof key_text);
    refs.key_kinds[refs.count++] = kind;
}

int refuse(const cmp_call_node* call, char* message, int size) {
    if (message != nullptr && size > 0) xpsstr(message, size, "%s refused its arguments", call->function);
    return 1;
}

bool omitted(const cmp_arg_node& a) { return a.kind == CMP_ARG_OMITTED; }
bool literal(const cmp_arg_node& a) { return a.kind == CMP_ARG_LITERAL; }
bool char_literal(const cmp_arg_node& a) { return a.kind == CMP_ARG_LITERAL && a.type == 'c'; }
bool variable(const cmp_arg_node& a) { return a.kind == CMP_ARG_VARIABLE; }
bool numeric(const cmp_arg_node& a) { return a.type == 'n'; }
// A literal, or a value of character type.
bool character_value(const cmp_arg_node& a) { return a.kind == CMP_ARG_LITERAL || a.type == 'c'; }

RSKVARIABLE* env_variable(RSKCON* con, const char* name, int length) {
    if (con == nullptr || name == nullptr || length <= 0 || length > 255) return nullptr;
    RSKNAMEREC rec{static_cast<uint16_t>(length), static_cast<uint16_t>(length), const_cast<char*>(name)};
    return rskvar(con, &rec);
}

int base_length(const cmp_arg_node& a) {
    int n = 0;
    while (n < a.text_length && a.text[n] != '.') ++n;
    return n;
}

// A curve argument: a risk factor of the curve type written without a point, or a reference
// variable of reference type 1 or 60. 0 accepted; otherwise the message given.
int check_curve(RSKCON* con, const cmp_arg_node& a, uint32_t curve_type, int number, const char* function,
                const char* what) {
    if (a.text == nullptr || literal(a)) {
        xpmlog(670, 3602, number, function, what);
        return 1;
    }
    int base = base_length(a);
    RSKVARIABLE* v = env_variable(con, a.text, base);
    if (v != nullptr && v->kind == RSKVKIND_FACTOR) {
        // A curve is a risk factor of the curve type, or an array of risk factors of that role.
        const bool curve = v->data_type == curve_type || (v->data_type == RSKDTYPE_ARRAY && v->role == curve_type);
        if (curve && base == a.text_length) return 0;
        xpmlog(670, 3604, a.text_length, a.text);
        return 1;
    }
    if (v != nullptr && v->kind == RSKVKIND_REFERENCE && (v->data_type == kLagReference || v->data_type == kArrayReference))
        return 0;
    xpmlog(670, 3602, number, function, what);
    return 1;
}

// Whether a curve argument names a reference variable, resolved per instrument type as the
// built-in runs, rather than the curve itself.
bool reference_variable(RSKCON* con, const cmp_arg_node& a) {
    if (a.text == nullptr || literal(a)) return false;
    const RSKVARIABLE* v = env_variable(con, a.text, base_length(a));
    return v != nullptr && v->kind == RSKVKIND_REFERENCE;
}

bool square_count(int count) {
    if (count <= 0) return true;   // unsized
    for (int r = 1; r * r <= count; ++r)
        if (r * r == count) return true;
    return false;
}

int matrix_function(void* context, cmp_call_node* call, char* message, int size) {
    RSKCON* con = con_of(context);
    if (call->nargs != 3) {
        xpmlog(598, 3924, call->function);
        return refuse(call, message, size);
    }
    const cmp_arg_node& first = call->args[0];
    if (first.text != nullptr && !literal(first) &&
        checkArg(con, first.text, first.text_length, RSKVKIND_PARMAT, kParameterMatrix, nullptr, nullptr, 1) == 0) {
        // a parameter matrix: its storage is checked when the run binds it
    } else if (first.kind == CMP_ARG_ARRAY && numeric(first)) {
        if (!square_count(first.dimension)) {
            xpmlog(670, 3803, call->function);
            return refuse(call, message, size);
        }
    } else {
        xpslog("%%1zFirst argument to %s must be an array or a Parameter Matrix.", call->function);
        return refuse(call, message, size);
    }
    // An empty third argument counts as 0, as a missing one does.
    if (!numeric(call->args[2]) && !omitted(call->args[2])) {
        xpmlog(670, 3802, call->function);
        return refuse(call, message, size);
    }
    const cmp_arg_node& result = call->args[1];
    if (result.kind == CMP_ARG_ARRAY && result.dimension > 0) {
        xpmlog(670, 3804, call->function);
        return refuse(call, message, size);
    }
    if (result.text != nullptr && env_variable(con, result.text, result.text_length) != nullptr) {
        xpmlog(670, 3805, result.text_length, result.text, call->function);
        return refuse(call, message, size);
    }
    if (result.kind != CMP_ARG_ARRAY && result.kind != CMP_ARG_VARIABLE) {
        xpmlog(670, 3804, call->function);
        return refuse(call, message, size);
    }
    call->args[1].flags[0] |= CMP_ARGF_BY_REFERENCE;   // the call gives the result its values
    return 0;
}

}  // namespace

int rskpme0(void* context, cmp_call_node* call, char* message, int size) {
    RSKCON* con = con_of(context);
    if (call->nargs != 4) {
        xpmlog(598, 3331, "PMXELEM", 4);
        return refuse(call, message, size);
    }
    const cmp_arg_node* a = call->args;
    if (a[0].text == nullptr || literal(a[0]) ||
        checkArg(con, a[0].text, a[0].text_length, RSKVKIND_PARMAT, kParameterMatrix, nullptr, nullptr, 0) != 0)
        return refuse(call, message, size);
    if (omitted(a[1]) && omitted(a[2])) {
        xpmlog(598, 3326);
        return refuse(call, message, size);
    }
    int kind = omitted(a[2]) ? RSKLP_PMX_ROW : omitted(a[1]) ? RSKLP_PMX_COLUMN : RSKLP_PMX_ELEMENT;
    const cmp_arg_node& target = a[3];
    if (kind != RSKLP_PMX_ELEMENT) {
        if (target.text != nullptr && env_variable(con, target.text, target.text_length) != nullptr) {
            xpmlog(670, 3805, target.text_length, target.text, "PMXELEM");
            return refuse(call, message, size);
        }
    } else if (!variable(target) || !numeric(target)) {
        xpmlog(598, 3330);
        return refuse(call, message, size);
    }
    static const char* const kWhich[2] = {"row", "column"};
    static const char* const kOrdinal[2] = {"2nd", "3rd"};
    for (int i = 1; i <= 2; ++i) {
        const cmp_arg_node& s = a[i];
        if (omitted(s) || literal(s) || variable(s)) continue;
        xpmlog(598, 3323, kOrdinal[i - 1], kWhich[i - 1], "PMXELEM");
        return refuse(call, message, size);
    }
    // The call gives the result its value: the method assigns it, though no statement does.
    if (variable(target) || target.kind == CMP_ARG_ARRAY) call->args[3].flags[0] |= CMP_ARGF_BY_REFERENCE;
    return 0;
}

int rsklgn0(void* context, cmp_call_node* call, char* message, int size) {
    if (call->nargs != 2) {
        xpmlog(598, 3331, "RLAG", 2);
        return refuse(call, message, size);
    }
    const cmp_arg_node& lagged = call->args[0];
    if (literal(lagged) || lagged.text == nullptr) {
        xpmlog(598, 3332);
        return refuse(call, message, size);
    }
    if (checkArg(con_of(context), lagged.text, lagged.text_length, RSKVKIND_FACTOR, kLagReference, nullptr, nullptr, 0) != 0)
        return refuse(call, message, size);
    use(context, RSKFN_RLAG);   // it reads the date of the state priced
    return 0;
}

int cshflw0(void* context, cmp_call_node* call, char* message, int size) {
    RSKCON* con = con_of(context);
    const char* name = call->function;
    if (std::strcmp(name, "N_CASH_FLOWS") == 0) {
        use(context, RSKFN_N_CASH_FLOWS);
        return 0;
    }
    if (std::strcmp(name, "CF_VERTICES") == 0) {
        use(context, RSKFN_CF_VERTICES);
        curve_by_name(context, call->args[1], false, nullptr);
        // Argument 2 is the literal name of the curve variable; 3 to 6 are written by the body.
        if (checkRefArg(con, &call->args[1], name, 2) != 0) return refuse(call, message, size);
        call->args[1].flags[0] |= CMP_ARGF_LITERAL_NAME;
        for (int i = 2; i < 6; ++i) call->args[i].flags[0] |= CMP_ARGF_BY_REFERENCE;
        return 0;
    }
    // CASHFLOW and CASH_FLOW; CASH_FLOW has one argument more before the optional ones.
    use(context, RSKFN_CASHFLOW);
    const int fixed = std::strcmp(name, "CASH_FLOW") == 0 ? 5 : 4;
    if (call->nargs < fixed) {
        xpmlog(598, 3331, name, fixed);
        return refuse(call, message, size);
    }
    for (int i = 1; i < 4; ++i) call->args[i].flags[0] |= CMP_ARGF_BY_REFERENCE;
    int next = fixed;
    if (next < call->nargs) {   // the rate
        const cmp_arg_node& rate = call->args[next];
        if (!omitted(rate)) {
            use(context, RSKFN_CASHFLOW_RATE);
            if (!numeric(rate)) {
                xpmlog(598, 3432, next + 1, "CASHFLOW", "numeric value");
                return refuse(call, message, size);
            }
            // The body writes the rate into a variable; a constant is only read.
            if (variable(rate)) call->args[next].flags[0] |= CMP_ARGF_BY_REFERENCE;
        }
        ++next;
    }
    if (next < call->nargs) {   // the curve's reference variable, then its values and point times
        curve_by_name(context, call->args[next], false, nullptr);
        if (checkRefArg(con, &call->args[next], name, next + 1) != 0) return refuse(call, message, size);
        call->args[next].flags[0] |= CMP_ARGF_LITERAL_NAME;
        use(context, RSKFN_CURVE_AT_RUN);
        for (int i = next + 1; i < call->nargs && i <= next + 2; ++i) {
            if (omitted(call->args[i])) continue;
            if (call->args[i].kind != CMP_ARG_ARRAY) {
                xpmlog(598, 3432, i + 1, name, "numeric array");
                return refuse(call, message, size);
            }
            call->args[i].flags[0] |= CMP_ARGF_BY_REFERENCE;
        }
    }
    return 0;
}

int rskder0(void* context, cmp_call_node* call, char* message, int size) {
    use(context, RSKFN_SET_DER);
    if (call->nargs >= 4) curve_by_name(context, call->args[3], false, &call->args[2]);
    if (call->nargs != 5 && call->nargs != 6) {
        xpmlog(598, 3331, "SET_DER", 5);
        return refuse(call, message, size);
    }
    // The curve's name resolves to the variable whose derivatives the call writes: a literal that
    // names no variable is said here, as each run would only find no curve (598/3416).
    const cmp_arg_node& curve = call->args[3];
    RSKCON* con = con_of(context);
    if (con != nullptr && char_literal(curve) && env_variable(con, curve.text, curve.text_length) == nullptr)
        xpmlog(670, 3530, curve.text_length, curve.text, 4, "SET_DER");
    for (int i = 0; i < call->nargs; ++i)
        if (variable(call->args[i]) || call->args[i].kind == CMP_ARG_ARRAY) call->args[i].flags[0] |= CMP_ARGF_BY_REFERENCE;
    if (call->nargs == 6 && !numeric(call->args[5])) {
        xpmlog(598, 3927, "SET_DER");
        return refuse(call, message, size);
    }
    return 0;
}

int rskpvcf0(void* context, cmp_call_node* call, char* message, int size) {
    RSKCON* con = con_of(context);
    use(context, RSKFN_PV_CASHFLOW);
    if (call->nargs < 4 || call->nargs > 5) {
        xpmlog(670, 3601, "PV_CASHFLOW");
        return refuse(call, message, size);
    }
    cmp_arg_node* a = call->args;
    if (!numeric(a[0])) {
        xpmlog(670, 3602, 1, "PV_CASHFLOW", "numeric value");
        return refuse(call, message, size);
    }
    for (int i = 1; i <= 2; ++i)
        if (!omitted(a[i]) && a[i].kind != CMP_ARG_ARRAY) {
            xpmlog(670, 3602, i + 1, "PV_CASHFLOW", "matrix or array");
            return refuse(call, message, size);
        }
    if (call->nargs == 4) {
        if (check_curve(con, a[3], kYieldCurveType, 4, "PV_CASHFLOW", "yield curve") != 0) return refuse(call, message, size);
        // A reference variable gives the curve of the position's currency while the method runs.
        if (reference_variable(con, a[3])) {
            curve_by_name(context, a[3], true, nullptr);
            use(context, RSKFN_CURVE_AT_RUN);
        }
        return 0;
    }
    curve_by_name(context, a[3], false, &a[4]);
    if (checkRefArg(con, &a[3], "PV_CASHFLOW", 4) != 0) return refuse(call, message, size);
    a[3].flags[0] |= CMP_ARGF_LITERAL_NAME;
    if (!character_value(a[4]) || a[4].kind == CMP_ARG_EXPRESSION) {
        xpmlog(670, 3613, "PV_CASHFLOW");
        return refuse(call, message, size);
    }
    return 0;
}

int rskregfx0(void* context, cmp_call_node* call, char* message, int size) {
    RSKCON* con = con_of(context);
    use(context, RSKFN_REGISTER_FX);
    if (call->nargs == 1) {
        if (check_curve(con, call->args[0], kFxCurveType, 1, "REGISTER_FX", "fx curve") != 0) return refuse(call, message, size);
        if (reference_variable(con, call->args[0])) curve_by_name(context, call->args[0], true, nullptr);
        return 0;
    }
    curve_by_name(context, call->args[0], false, nullptr);
    if (call->nargs != 2) {
        xpmlog(670, 3601, "REGISTER_FX");
        return refuse(call, message, size);
    }
    if (checkRefArg(con, &call->args[0], "REGISTER_FX", 1) != 0) return refuse(call, message, size);
    call->args[0].flags[0] |= CMP_ARGF_LITERAL_NAME;
    if (!character_value(call->args[1])) {
        xpmlog(670, 3613, "REGISTER_FX");
        return refuse(call, message, size);
    }
    return 0;
}

int rskgetfx0(void* context, cmp_call_node* call, char* message, int size) {
    use(context, RSKFN_GET_FX_SPOT);
    if (call->nargs != 1) {
        xpmlog(670, 3601, "GET_FX_SPOT");
        return refuse(call, message, size);
    }
    // A currency is a text: a numeric literal names none.
    if (!character_value(call->args[0]) || (literal(call->args[0]) && numeric(call->args[0]))) {
        xpmlog(670, 3613, "GET_FX_SPOT");
        return refuse(call, message, size);
    }
    if (literal(call->args[0])) call->args[0].flags[0] |= CMP_ARGF_LITERAL_NAME;
    return 0;
}

int rskoutv0(void* context, cmp_call_node* call, char* message, int size) {
    RSKCON* con = con_of(context);
    const char kind = call->method_kind;
    if (kind != RSKMKIND_POSTVAR && kind != RSKMKIND_POSTPRICE) {
        xpmlog(598, 3925);
        return refuse(call, message, size);
    }
    if (call->nargs != 3) {
        xpmlog(598, 3926);
        return refuse(call, message, size);
    }
    const cmp_arg_node& statistic = call->args[0];
    static const char* const kBoth[] = {"MTM", "VALUE"};
    static const char* const kPostvarOnly[] = {"MIN", "MAX", "VAR", "STD", "MEAN", "VAR_L", "VAR_U", "MEDIAN"};
    auto is = [&](const char* word) {
        return statistic.text_length == static_cast<int>(std::strlen(word)) &&
               strncasecmp(statistic.text, word, static_cast<size_t>(statistic.text_length)) == 0;
    };
    bool known_both = false, known_postvar = false;
    if (char_literal(statistic)) {
        for (const char* w : kBoth) known_both = known_both || is(w);
        for (const char* w : kPostvarOnly) known_postvar = known_postvar || is(w);
    }
    if (!known_both && !known_postvar) {
        xpmlog(670, 3617);
        return refuse(call, message, size);
    }
    if (known_postvar && kind != RSKMKIND_POSTVAR) {
        xpmlog(670, 3619, statistic.text_length, statistic.text, "postprice");
        return refuse(call, message, size);
    }
    const cmp_arg_node& target = call->args[1];
    RSKVARIABLE* v = char_literal(target) ? env_variable(con, target.text, target.text_length) : nullptr;
    if (v == nullptr) {
        xpmlog(670, 3621, target.text_length, target.text != nullptr ? target.text : "");
        return refuse(call, message, size);
    }
    if (v->kind != RSKVKIND_SYSTEM && v->kind != RSKVKIND_OUTPUT) {
        xpmlog(670, 3618, target.text_length, target.text);
        return refuse(call, message, size);
    }
    const RSKSYSVARS* sys = con->system_variables;
    bool result = sys != nullptr && (v == sys->value || v == sys->return_value);
    if (v->data_type != RSKDTYPE_ARRAY && !result) {
        xpmlog(670, 3622, target.text_length, target.text);
        return refuse(call, message, size);
    }
    v->dependencies.flags |= RSKDEP_OUTPUT_VECTOR;
    return 0;
}

int rskant0(void* context, cmp_call_node* call, char*, int) {
    // The analysis the run is at is no risk factor: a method that reads it may value differently
    // in a state whose factors are the base's.
    use(context, RSKFN_READS_UNKNOWN);
    // A literal names what the body resolves; a variable is written: the call assigns it.
    for (int i = 0; i < call->nargs; ++i)
        if (literal(call->args[i])) call->args[i].flags[0] |= CMP_ARGF_LITERAL_NAME;
        else if (variable(call->args[i])) call->args[i].flags[0] |= CMP_ARGF_BY_REFERENCE;
    return 0;
}

int rskmlvl0(void*, cmp_call_node*, char*, int) { return 0; }

int rskmpw0(void* context, cmp_call_node* call, char* message, int size) {
    return matrix_function(context, call, message, size);
}

int rskmexp0(void* context, cmp_call_node* call, char* message, int size) {
    return matrix_function(context, call, message, size);
}
