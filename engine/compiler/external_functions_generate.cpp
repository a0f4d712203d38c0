// The generated C unit of external functions: the standard declarations, enumerations,
// constants and structures of the definitions, the structure-offset function efn_stroffset,
// each function's C source, and one wrapper per function of a single signature that converts
// the arguments, applies the missing-value mapping and calls the function. The unit is compiled
// by the kit's code generator session and loaded; the wrappers and source-defined entries are
// then found in it.
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/compiler/external_functions.h"
#include "host/kit.h"
#include "host/print.h"

namespace {

// The C type word of a code with its modifier (no pointer stars).
std::string base_type(int code, int modifier, const char* structure) {
    const std::string sign = (modifier & EFN_UNSIGNED) != 0 ? "unsigned " : "";
    switch (code) {
        case EFN_DOUBLE: return "double";
        case EFN_CHAR: return sign + "char";
        case EFN_SHORT: return sign + "short";
        case EFN_INT:
        case EFN_INT9: return sign + "int";
        case EFN_LONG: return sign + "long";
        case EFN_STRUCT: return std::string("struct ") + structure;
        default: return "void";
    }
}

bool is_pointer(const EFNARG& a) { return (a.modifier & EFN_POINTER) != 0; }
bool is_array(const EFNARG& a) { return a.dim1 != 0; }

// An array of short, int or long of a declared extent (`int v[3]`, `long m[2][3]`).
bool is_integer_array(const EFNARG& a) {
    const bool integer = a.code == EFN_SHORT || a.code == EFN_INT || a.code == EFN_INT9 || a.code == EFN_LONG;
    return integer && a.dim1 > 0 && a.dim2 >= 0 && (a.modifier & EFN_POINTER2) == 0;
}
// An array of short, int or long whose extent the prototype leaves open (`int v[]`): the call
// hands it as an efn_open_array, the method's numbers with their count and room for the integers.
bool is_open_integer_array(const EFNARG& a) {
    const bool integer = a.code == EFN_SHORT || a.code == EFN_INT || a.code == EFN_INT9 || a.code == EFN_LONG;
    return integer && a.dim1 < 0 && (a.modifier & EFN_POINTER2) == 0;
}
// A function giving a text (char *) or one character (char).
bool returns_text(const EFNFUNC* f) { return f->return_code == EFN_CHAR && (f->modifier & EFN_POINTER2) == 0; }
std::string result_type(const EFNFUNC* f) {
    return base_type(f->return_code, f->modifier, f->structure) + ((f->modifier & EFN_POINTER) != 0 ? "*" : "");
}
long integer_array_extent(const EFNARG& a) { return static_cast<long>(a.dim1) * (a.dim2 > 0 ? a.dim2 : 1); }
// One element of an array argument, converted as a scalar of its type.
EFNARG element_of(const EFNARG& a) {
    EFNARG e = a;
    e.dim1 = e.dim2 = 0;
    e.modifier &= ~(EFN_POINTER | EFN_POINTER2);
    return e;
}

// The C parameter type of an argument in the function's own prototype.
std::string parameter_type(const EFNARG& a) {
    std::string t = base_type(a.code, a.modifier, a.structure);
    if (is_pointer(a) || is_array(a)) t += "*";
    if ((a.modifier & EFN_POINTER2) != 0) t += "*";
    return t;
}

// The range and mapping of an integer or double type: the mapping's flag bit, its value's
// expression, and the bounds a number must lie within to be converted.
struct NumericKind {
    uint16_t flag;
    std::string missing_value;   // C expression of the replacement value
    const char* low;
    const char* high;            // exclusive upper bound for the 64-bit types
    bool high_exclusive;
};

NumericKind numeric_kind(int code, int modifier, const EFNMAPMISS* m) {
    const bool u = (modifier & EFN_UNSIGNED) != 0;
    auto value = [&](auto v) { return m != nullptr ? std::to_string(v) : std::string("0"); };
    switch (code) {
        case EFN_SHORT:
            return u ? NumericKind{EFN_MAP_USHRT, value(m ? static_cast<uint16_t>(m->short_value) : 0), "0.0", "65535.0", false}
                     : NumericKind{EFN_MAP_SHRT, value(m ? m->short_value : 0), "-32768.0", "32767.0", false};
        case EFN_LONG:
            return u ? NumericKind{EFN_MAP_ULONG, value(m ? m->ulong_value : 0) + "UL", "0.0", "18446744073709551616.0", true}
                     : NumericKind{EFN_MAP_LONG, "(" + value(m ? m->long_value : 0) + "L)", "-9223372036854775808.0",
                                   "9223372036854775808.0", true};
        case EFN_INT:
        case EFN_INT9:
            return u ? NumericKind{EFN_MAP_UINT, value(m ? m->uint_value : 0) + "U", "0.0", "4294967295.0", false}
                     : NumericKind{EFN_MAP_INT, "(" + value(m ? m->int_value : 0) + ")", "-2147483648.0", "2147483647.0",
                                   false};
        default: {
            char text[64];
            std::snprintf(text, sizeof text, "%.17g", m != nullptr ? m->double_value : 0.0);
            return NumericKind{EFN_MAP_DBL, text, nullptr, nullptr, false};
        }
    }
}

bool mapped(const EFNMAPMISS* m, uint16_t flag) { return m != nullptr && (m->flags & flag) != 0; }

void add(std::string& unit, const std::string& text) { unit += text; }

// Converts the number at `from` (a double) into the C variable `to` of the argument's type:
// missing values take the mapping's value, else leave the wrapper without a call.
void convert_in(std::string& unit, const EFNARG& a, const EFNMAPMISS* m, const std::string& from,
                const std::string& to) {
    const NumericKind k = numeric_kind(a.code, a.modifier, m);
    add(unit, "  {\n    double v = " + from + ";\n");
    if (a.code == EFN_DOUBLE) {
        if (mapped(m, k.flag)) add(unit, "    if (efn_missing(v)) v = " + k.missing_value + ";\n");
        add(unit, "    " + to + " = v;\n  }\n");
        return;
    }
    add(unit, "    if (efn_missing(v)) {\n");
    if (mapped(m, k.flag)) add(unit, "      " + to + " = " + k.missing_value + ";\n");
    else add(unit, "      return 1;\n");
    add(unit, "    } else {\n");
    add(unit, std::string("      if (!(v >= ") + k.low + " && v " + (k.high_exclusive ? "<" : "<=") + " " + k.high +
                  ")) return 1;\n");
    add(unit, "      " + to + " = (" + base_type(a.code, a.modifier, a.structure) + ")v;\n    }\n  }\n");
}

// The number a C value gives back: the mapping's value reads as missing.
std::string convert_out(int code, int modifier, const EFNMAPMISS* m, const std::string& value) {
    const NumericKind k = numeric_kind(code, modifier, m);
    if (!mapped(m, k.flag)) return "(double)(" + value + ")";
    return "((" + value + ") == " + k.missing_value + " ? efn_missing_value() : (double)(" + value + "))";
}

const EFNSTRUCT* find_structure(const EFNCONTROL* control, const char* name) {
    for (const EFNSTRUCT* s = control->structures; s != nullptr; s = s->link)
        if (std::strcmp(s->name, name) == 0) return s;
    return nullptr;
}

// True when the wrapper can be written: every argument and the result have a supported form.
bool callable(const EFNCONTROL* control, const EFNFUNC* f) {
    // Results: numbers, void, a text (char *) or one character; no other pointer, no structure.
    if ((f->modifier & (EFN_POINTER | EFN_POINTER2)) != 0 && !returns_text(f)) return false;
    for (int i = 0; i < f->arg_count; ++i) {
        const EFNARG& a = f->args[i];
        if ((a.modifier & EFN_POINTER2) != 0) return false;
        if (a.code == EFN_CHAR && !is_pointer(a) && !is_array(a)) return false;
        // Integer arrays are converted element by element: their extent must be known.
        if (is_array(a) && a.code != EFN_DOUBLE && a.code != EFN_CHAR && !is_integer_array(a) &&
            !is_open_integer_array(a))
            return false;
        if (a.code == EFN_STRUCT && (!is_pointer(a) || find_structure(control, a.structure) == nullptr)) return false;
    }
    // A structure is given back by value, into the numeric array after the arguments.
    return f->return_code != EFN_STRUCT ||
           ((f->modifier & (EFN_POINTER | EFN_POINTER2)) == 0 && find_structure(control, f->structure) != nullptr);
}

void write_wrapper(std::string& unit, const EFNCONTROL* control, const EFNFUNC* f) {
    const EFNMAPMISS* m = f->mapping;
    const std::string name = f->name;
    // A function of a module is called through the pointer the session binds to its entry.
    std::string callee = name;
    if (f->source_count == 0 && !f->in_unit) {
        std::string params;
        for (int i = 0; i < f->arg_count; ++i) params += (i ? ", " : "") + parameter_type(f->args[i]);
        callee = "efnp_" + name;
        add(unit, result_type(f) + " (*" + callee + ")(" +
                      (params.empty() ? "void" : params) + ");\n");
    }
    add(unit, "int efnw_" + name + "(void** args, double* result) {\n");
    std::string call_args;
    for (int i = 0; i < f->arg_count; ++i) {
        const EFNARG& a = f->args[i];
        const std::string n = std::to_string(i);
        const std::string slot = "args[" + n + "]";
        if (a.code == EFN_CHAR) {
            call_args += std::string(i ? ", " : "") + "(" + parameter_type(a) + ")" + slot;
        } else if (is_open_integer_array(a)) {
            // The numbers converted into the room the caller gave, as many as the method's array holds.
            const std::string o = "o" + n, k = "k" + n;
            add(unit, "  struct efn_open_array* " + o + " = (struct efn_open_array*)" + slot + ";\n");
            add(unit, "  " + base_type(a.code, a.modifier, a.structure) + "* a" + n + " = (" +
                          base_type(a.code, a.modifier, a.structure) + "*)" + o + "->integers;\n");
            add(unit, "  {\n  long " + k + ";\n  for (" + k + " = 0; " + k + " < " + o + "->count; ++" + k + ")\n");
            convert_in(unit, element_of(a), m, o + "->values[" + k + "]", "a" + n + "[" + k + "]");
            add(unit, "  }\n");
            call_args += std::string(i ? ", " : "") + "a" + n;
        } else if (is_integer_array(a)) {
            // The numbers converted into an integer array of the declared extent, as a scalar
            // argument of that type is (missing values mapped, or the call not made).
            const std::string extent = std::to_string(integer_array_extent(a));
            add(unit, "  " + base_type(a.code, a.modifier, a.structure) + " a" + n + "[" + extent + "];\n");
            add(unit, "  {\n  int k" + n + ";\n  for (k" + n + " = 0; k" + n + " < " + extent + "; ++k" + n + ")\n");
            convert_in(unit, element_of(a), m, "((double*)" + slot + ")[k" + n + "]", "a" + n + "[k" + n + "]");
            add(unit, "  }\n");
            call_args += std::string(i ? ", " : "") + "a" + n;
        } else if (is_array(a)) {
            call_args += std::string(i ? ", " : "") + "(double*)" + slot;
        } else if (a.code == EFN_STRUCT) {
            const EFNSTRUCT* s = find_structure(control, a.structure);
            add(unit, "  struct " + std::string(s->name) + " s" + n + ";\n");
            for (int k = 0; k < s->member_count; ++k) {
                const EFNARG& member = s->members[k];
                convert_in(unit, member, m, "((double*)" + slot + ")[" + std::to_string(k) + "]",
                           "s" + n + "." + member.name);
            }
            call_args += std::string(i ? ", " : "") + "&s" + n;
        } else {
            add(unit, "  " + base_type(a.code, a.modifier, a.structure) + " a" + n + ";\n");
            convert_in(unit, a, m, "*(double*)" + slot, "a" + n);
            call_args += std::string(i ? ", " : "") + (is_pointer(a) ? "&a" : "a") + n;
        }
    }
    const std::string call = callee + "(" + call_args + ")";
    if (f->return_code == EFN_VOID) {
        add(unit, "  " + call + ";\n  *result = efn_missing_value();\n");
    } else if (returns_text(f) && (f->modifier & EFN_POINTER) != 0) {
        // A text: its address goes to the slot after the arguments (the caller copies it at once).
        add(unit, "  *(const char**)args[" + std::to_string(f->arg_count) + "] = (const char*)" + call + ";\n");
        add(unit, "  *result = 0;\n");
    } else if (returns_text(f)) {
        // One character: its code, which the caller makes a text of one character.
        add(unit, "  *result = (double)(unsigned char)" + call + ";\n");
    } else if (f->return_code == EFN_STRUCT) {
        // A structure: its members, in declaration order, into the array after the arguments.
        const EFNSTRUCT* s = find_structure(control, f->structure);
        add(unit, "  struct " + std::string(s->name) + " r = " + call + ";\n");
        for (int k = 0; k < s->member_count; ++k) {
            const EFNARG& member = s->members[k];
            add(unit, "  ((double*)args[" + std::to_string(f->arg_count) + "])[" + std::to_string(k) + "] = " +
                          convert_out(member.code, member.modifier, m, "r." + std::string(member.name)) + ";\n");
        }
        add(unit, "  *result = 0;\n");
    } else {
        add(unit, "  " + base_type(f->return_code, f->modifier, f->structure) + " r = " + call + ";\n");
        add(unit, "  *result = " + convert_out(f->return_code, f->modifier, m, "r") + ";\n");
    }
    // Written-back arguments: scalars through their pointer, structure members.
    for (int i = 0; i < f->arg_count; ++i) {
        const EFNARG& a = f->args[i];
        const std::string n = std::to_string(i);
        if (a.code == EFN_STRUCT) {
            const EFNSTRUCT* s = find_structure(control, a.structure);
            for (int k = 0; k < s->member_count; ++k) {
                const EFNARG& member = s->members[k];
                add(unit, "  ((double*)args[" + n + "])[" + std::to_string(k) + "] = " +
                              convert_out(member.code, member.modifier, m, "s" + n + "." + member.name) + ";\n");
            }
        } else if (is_open_integer_array(a)) {
            const std::string o = "o" + n, k = "k" + n;
            add(unit, "  {\n  long " + k + ";\n  for (" + k + " = 0; " + k + " < " + o + "->count; ++" + k + ")\n");
            add(unit, "    " + o + "->values[" + k + "] = " + convert_out(a.code, a.modifier, m, "a" + n + "[" + k + "]") +
                          ";\n  }\n");
        } else if (is_integer_array(a)) {
            const std::string extent = std::to_string(integer_array_extent(a));
            add(unit, "  {\n  int k" + n + ";\n  for (k" + n + " = 0; k" + n + " < " + extent + "; ++k" + n + ")\n");
            add(unit, "    ((double*)args[" + n + "])[k" + n + "] = " +
                          convert_out(a.code, a.modifier, m, "a" + n + "[k" + n + "]") + ";\n  }\n");
        } else if (is_pointer(a) && a.code != EFN_CHAR && !is_array(a)) {
            add(unit, "  *(double*)args[" + n + "] = " + convert_out(a.code, a.modifier, m, "a" + n) + ";\n");
        }
    }
    add(unit, "  return 0;\n}\n\n");
}

void write_declarations(std::string& unit, const EFNCONTROL* control) {
    add(unit, "/* External C functions of the run, generated: declarations, the functions' own source and one\n"
              "   wrapper per function. */\n#include <stdint.h>\n");
    add(unit, "\n\n/*----- stdlib prototypes -----*/\n");
    const char* one[] = {"sin", "cos", "tan", "asin", "acos", "atan", "sinh", "cosh", "tanh", "exp",
                         "log", "log2", "log10", "sqrt", "ceil", "floor", "fabs"};
    for (const char* f : one) add(unit, std::string("double ") + f + "(double);\n");
    const char* two[] = {"atan2", "pow", "fmod", "fmin", "fmax"};
    for (const char* f : two) add(unit, std::string("double ") + f + "(double, double);\n");
    add(unit, "int abs(int);\n");
    // min and max are no functions of the C library: the unit defines them.
    add(unit, "static int min(int a, int b) { return a < b ? a : b; }\n");
    add(unit, "static int max(int a, int b) { return a > b ? a : b; }\n");
    char line[160];
    add(unit, "char* (*efnqkAlloc)(char*, uint64_t);\n");
    std::snprintf(line, sizeof line, "#define malloc(len) efnqkAlloc((char*)(uintptr_t)0x%" PRIxPTR "u, len)\n",
                  reinterpret_cast<uintptr_t>(control->pool));
    add(unit, line);
    add(unit, "int32_t (*efnqkRelease)(char*, char*);\n");
    std::snprintf(line, sizeof line, "#define free(blob) efnqkRelease((char*)(uintptr_t)0x%" PRIxPTR "u, blob)\n",
                  reinterpret_cast<uintptr_t>(control->pool));
    add(unit, line);
    add(unit, "struct efn_open_array { double* values; long count; void* integers; };\n");
    add(unit, "static int efn_missing(double v) {\n  union { double d; uint64_t b; } u;\n  u.d = v;\n"
              "  return (u.b >> 48) == 0xFFFFu;\n}\n");
    add(unit, "static double efn_missing_value(void) {\n  union { double d; uint64_t b; } u;\n"
              "  u.b = 0xFFFF000000000000ull;\n  return u.d;\n}\n");
    for (const EFNENUM* e = control->enumerations; e != nullptr; e = e->link) {
        add(unit, std::string("\n\nenum ") + e->name + " {");
        for (int i = 0; i < e->count; ++i)
            add(unit, std::string("\n   ") + e->members[i] + "=" + std::to_string(e->values[i]) + (i + 1 < e->count ? "," : ""));
        add(unit, "\n};\n");
    }
    for (const EFNDEFINE* d = control->defines; d != nullptr; d = d->link) {
        if (d->numeric) std::snprintf(line, sizeof line, "#define %s %.17g\n", d->name, d->number);
        else std::snprintf(line, sizeof line, "#define %s %s\n", d->name, d->text != nullptr ? d->text : "");
        add(unit, line);
    }
    for (const EFNSTRUCT* s = control->structures; s != nullptr; s = s->link) {
        if (s->text != nullptr) {
            add(unit, std::string(s->text) + "\n");
        } else {
            add(unit, std::string("struct ") + s->name + " {\n");
            for (int k = 0; k < s->member_count; ++k)
                add(unit, "  " + parameter_type(s->members[k]) + " elem" + std::to_string(k) + ";\n");
            add(unit, "};\n");
        }
    }
    // The offsets of every structure's members, case i for the i-th structure (from 1).
    add(unit, "\n\nvoid efn_stroffset(int num, long* size, long* offsets ) {\n  switch(num) {\n");
    int number = 0;
    for (const EFNSTRUCT* s = control->structures; s != nullptr; s = s->link) {
        const std::string i = std::to_string(++number);
        add(unit, "    case " + i + ": {\n      struct " + s->name + " t" + i + ";\n");
        add(unit, "      * size = sizeof( struct " + std::string(s->name) + " );\n");
        for (int k = 0; k < s->member_count; ++k) {
            const std::string member = s->text != nullptr ? s->members[k].name : "elem" + std::to_string(k);
            add(unit, "      offsets[" + std::to_string(k) + "] = (long)((char *)&t" + i + "." + member +
                          " - (char *) &t" + i + ");\n");
        }
        add(unit, "      break;\n    }\n");
    }
    add(unit, "  }\n}\n\n");
}

}  // namespace

int efn_unit_text(const EFNCONTROL* control, std::string* text) {
    if (control == nullptr || text == nullptr) return 1;
    text->clear();
    write_declarations(*text, control);
    for (const EFNFUNC* f = control->functions; f != nullptr; f = f->link) {
        // An entry of the older format is never bound, its source included.
        if (f->source_count == 0 || !f->has_version) continue;
        add(*text, std::string("/* ") + f->name + " */\n");
        for (int i = 0; i < f->source_count; ++i) add(*text, std::string(f->source[i]) + "\n");
        add(*text, "\n");
    }
    for (const EFNFUNC* f = control->functions; f != nullptr; f = f->link)
        if (f->has_version && (f->source_count > 0 || f->entry != nullptr || f->in_unit) && callable(control, f))
            write_wrapper(*text, control, f);
    return 0;
}

bool efn_defined_in_source(const EFNCONTROL* control, const char* name) {
    if (control == nullptr || name == nullptr || *name == '\0') return false;
    std::string text;
    for (const EFNFUNC* f = control->functions; f != nullptr; f = f->link) {
        if (f->source_count == 0 || !f->has_version) continue;
        for (int i = 0; i < f->source_count; ++i) text += std::string(f->source[i]) + "\n";
    }
    auto word_char = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; };
    auto skip_space = [&text](size_t p) {
        while (p < text.size() && std::isspace(static_cast<unsigned char>(text[p])) != 0) ++p;
        return p;
    };
    const size_t length = std::strlen(name);
    // A definition: the name as a whole word, its parameter list, then the opening brace of a body
    // (a call or a prototype is followed by something else).
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
        if ((at > 0 && word_char(text[at - 1])) || (at + length < text.size() && word_char(text[at + length]))) continue;
        size_t p = skip_space(at + length);
        if (p >= text.size() || text[p] != '(') continue;
        int depth = 0;
        for (; p < text.size(); ++p) {
            if (text[p] == '(') ++depth;
            else if (text[p] == ')' && --depth == 0) break;
        }
        if (p >= text.size()) continue;
        p = skip_space(p + 1);
        if (p < text.size() && text[p] == '{') return true;
    }
    return false;
}

int efn_build_unit(EFNCONTROL* control) {
    if (control == nullptr) return 1;
    // Functions of modules are bound first: their wrappers call the entries found.
    bool any = false;
    for (EFNFUNC* f = control->functions; f != nullptr; f = f->link) {
        // efnload gives the older format's message for its functions, with source or not.
        if (f->source_count == 0 || !f->has_version) efnload(f);
        // Several prototypes may be followed by one SOURCE block holding all their bodies: a
        // function that no module provides is then defined by another function's source.
        f->in_unit = static_cast<uint8_t>(f->has_version && f->source_count == 0 && f->entry == nullptr &&
                                          efn_defined_in_source(control, f->name));
        if (f->has_version && (f->source_count > 0 || f->entry != nullptr || f->in_unit)) any = true;
    }
    if (!any && control->structures == nullptr) return 0;
    std::string text;
    efn_unit_text(control, &text);
    if (qor_codegen_open("efnqkg.log", &control->generator) != 0) {
        xpmlog(673, 500);
        return 1;
    }
    qor_codegen* g = control->generator;
    qor_codegen_add(g, text.data(), text.size());
    qor_codegen_bind(g, "efnqkAlloc", reinterpret_cast<void*>(&efnqkAlloc));
    qor_codegen_bind(g, "efnqkRelease", reinterpret_cast<void*>(&efnqkRelease));
    for (EFNFUNC* f = control->functions; f != nullptr; f = f->link)
        if (f->source_count == 0 && f->entry != nullptr && callable(control, f))
            qor_codegen_bind(g, (std::string("efnp_") + f->name).c_str(), f->entry);
    char first_error[512] = {};
    const int compiled = qor_codegen_compile(g, "EFNC", first_error, sizeof first_error);
    if (compiled != 0) {
        if (compiled == QOR_CODEGEN_NO_COMPILER) xpmlog(673, 489, static_cast<int>(std::strlen(first_error)), first_error);
        else xpmlog(673, 483, static_cast<int>(std::strlen(first_error)), first_error);
        qor_codegen_close(g);
        control->generator = nullptr;
        return 1;
    }
    for (EFNFUNC* f = control->functions; f != nullptr; f = f->link) {
        if (!f->has_version) continue;
        if (f->source_count > 0 || f->in_unit) f->entry = qor_codegen_find(g, f->name);
        if (f->entry != nullptr && callable(control, f))
            f->wrapper = qor_codegen_find(g, (std::string("efnw_") + f->name).c_str());
    }
    return 0;
}

efn_stroffset_fn efnstrf(EFNCONTROL* control, const EFNSTRUCT* structure) {
    if (control == nullptr || structure == nullptr || control->generator == nullptr) return nullptr;
    void* found = qor_codegen_find(control->generator, "efn_stroffset");
    if (found == nullptr) xpmlog(673, 488);
    return reinterpret_cast<efn_stroffset_fn>(found);
}

efn_stroffset_fn efn_extrcstrf(EFNCONTROL* control, const char* name, int count, const int* codes, const int* modifiers) {
    if (control == nullptr || name == nullptr || *name == '\0' || count < 1 || codes == nullptr) return nullptr;
    for (const char* c = name; *c != '\0'; ++c)
        if (!(std::isalnum(static_cast<unsigned char>(*c)) || *c == '_')) return nullptr;
    for (int k = 0; k < count; ++k)
        if (codes[k] == EFN_STRUCT || base_type(codes[k], 0, nullptr) == "void") return nullptr;
    // The unit of the call before is released: one structure's unit at a time.
    if (control->offsets_generator != nullptr) qor_codegen_close(control->offsets_generator);
    control->offsets_generator = nullptr;
    std::string text = "/* The offsets of one structure, generated. */\n";
    text += std::string("struct ") + name + " {\n";
    for (int k = 0; k < count; ++k)
        text += "  " + base_type(codes[k], modifiers != nullptr ? modifiers[k] : 0, nullptr) + " elem" + std::to_string(k) + ";\n";
    text += "};\n\nvoid efn_stroffset(int num, long* size, long* offsets ) {\n  (void)num;\n";
    text += std::string("   struct ") + name + " t;\n   * size = sizeof( struct " + name + " );\n";
    for (int k = 0; k < count; ++k)
        text += "   offsets[" + std::to_string(k) + "] = (long)((char *)&t.elem" + std::to_string(k) + " - (char *) &t);\n";
    text += "}\n";
    if (qor_codegen_open("efnqkg.log", &control->offsets_generator) != 0) {
        control->offsets_generator = nullptr;
        xpmlog(673, 500);
        return nullptr;
    }
    qor_codegen* g = control->offsets_generator;
    qor_codegen_add(g, text.data(), text.size());
    char first_error[512] = {};
    const int compiled = qor_codegen_compile(g, "EFNC", first_error, sizeof first_error);
    if (compiled != 0) {
        if (compiled == QOR_CODEGEN_NO_COMPILER) xpmlog(673, 489, static_cast<int>(std::strlen(first_error)), first_error);
        else xpmlog(673, 483, static_cast<int>(std::strlen(first_error)), first_error);
        qor_codegen_close(g);
        control->offsets_generator = nullptr;
        return nullptr;
    }
    void* found = qor_codegen_find(g, "efn_stroffset");
    if (found == nullptr) xpmlog(673, 488);
    return reinterpret_cast<efn_stroffset_fn>(found);
}
