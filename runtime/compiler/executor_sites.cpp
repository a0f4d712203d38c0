// The instructions kept out of the executor's dispatch loop: character values, aggregates,
// built-in and special function call sites, PUT, and the report of a run-time error.
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

#include "host/missing.h"
#include "host/print.h"
#include "runtime/compiler/functions.h"
#include "runtime/compiler/session.h"
#include "runtime/parser/body_places.h"

using namespace qor;
using namespace qor::cmp;

namespace {

// Holds only for ordinary numbers: the comparison is false for NaN (missing values) and for both
// infinities, so callers test is_missing or isnan separately when a missing value must pass.
inline bool is_finite_value(double v) { return std::fabs(v) <= DBL_MAX; }

// Length without trailing blanks, never below zero: "AB  " gives 2, an all-blank value gives 0.
int trimmed(const qor_namerec& s) {
    int n = s.length;
    while (n > 0 && s.text[n - 1] == ' ') --n;
    return n;
}

// Blank-padded comparison of two character values.
int compare_text(const qor_namerec& a, const qor_namerec& b) {
    // The shorter value is read as if padded with blanks, so "AB" and "AB  " compare equal, while
    // "AB" against "ABC" compares ' ' with 'C' and gives -1.
    int n = std::max<int>(a.length, b.length);
    for (int i = 0; i < n; ++i) {
        unsigned char x = i < a.length ? static_cast<unsigned char>(a.text[i]) : ' ';
        unsigned char y = i < b.length ? static_cast<unsigned char>(b.text[i]) : ' ';
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

// Copies at most dst.capacity bytes. A variable slot is blank-padded to its full capacity:
// capacity 8 and "ABC" give "ABC     " with length 8. Any other slot keeps length n. memmove
// tolerates a source overlapping the destination.
void set_text(qor_namerec& dst, bool variable, const char* src, int n) {
    if (n > dst.capacity) n = dst.capacity;
    std::memmove(dst.text, src, static_cast<size_t>(n));
    if (variable) {
        std::memset(dst.text + n, ' ', static_cast<size_t>(dst.capacity - n));
        dst.length = dst.capacity;
    } else {
        dst.length = static_cast<uint16_t>(n);
    }
}

}  // namespace

void cmp_instance::op_string(const Instr* ip) {
    const Code& C = *code;
    const Instr in = *ip;
    double* R = num.data();
    switch (in.op) {
        case OP_SLDX: {
            // The numeric index in register c is truncated to an integer (2.0 picks slots[2]),
            // then mapped to the string slot holding that element.
            const qor_namerec& s = str[C.arrays[in.b].slots[static_cast<size_t>(R[in.c])]];
            set_text(str[in.a], C.str_slots[in.a].variable, s.text, s.length);
            break;
        }
        case OP_SSTX: {
            int slot = C.arrays[in.b].slots[static_cast<size_t>(R[in.c])];
            // An array element is always stored blank-padded, whatever the source slot's kind.
            set_text(str[slot], true, str[in.a].text, str[in.a].length);
            break;
        }
        case OP_SLDM: {
            // a field the engine has only cleared (a NUL byte) reads as blanks from there on:
            // the value always has the field's length, as a blank-padded field has
            const char* field = static_cast<const char*>(ptr[in.b]) + in.c;
            // strnlen stops at the first NUL or at the destination's capacity, so a field without
            // any NUL is read for the full capacity.
            set_text(str[in.a], true, field, static_cast<int>(strnlen(field, str[in.a].capacity)));
            break;
        }
        case OP_SSTM: {
            // The field's width travels in the instruction word that follows. It serves as both
            // length and capacity, so the value is written into the record blank-padded to that
            // width.
            qor_namerec field{static_cast<uint16_t>(ip[1].a), static_cast<uint16_t>(ip[1].a),
                              static_cast<char*>(ptr[in.b]) + in.c};
            set_text(field, true, str[in.a].text, str[in.a].length);
            break;
        }
        case OP_SMOV: set_text(str[in.a], C.str_slots[in.a].variable, str[in.b].text, str[in.b].length); break;
        case OP_SCAT: {
            qor_namerec& d = str[in.a];
            const qor_namerec& x = str[in.b];
            const qor_namerec& y = str[in.c];
            int nx = std::min<int>(x.length, d.capacity);
            int ny = std::min<int>(y.length, d.capacity - nx);
            // When the destination is x itself (appending in place), x already sits at the start
            // and is not copied. Example: capacity 5, x "ABC", y "DEFG" gives nx 3, ny 2, "ABCDE",
            // length 5, with no blank padding.
            if (d.text != x.text) std::memmove(d.text, x.text, static_cast<size_t>(nx));
            std::memmove(d.text + nx, y.text, static_cast<size_t>(ny));
            d.length = static_cast<uint16_t>(nx + ny);
            break;
        }
        case OP_SCMP: {
            // The comparison kind is read from the next instruction word. Any kind other than EQ,
            // NE, LT, LE or GT is treated as greater-or-equal.
            int kind = ip[1].a;
            int c = compare_text(str[in.b], str[in.c]);
            bool r = kind == CMP_EQ ? c == 0 : kind == CMP_NE ? c != 0 : kind == CMP_LT ? c < 0
                   : kind == CMP_LE ? c <= 0 : kind == CMP_GT ? c > 0 : c >= 0;
            R[in.a] = r ? 1.0 : 0.0;
            break;
        }
        case OP_N2S: {
            char buf[40];
            // Written as PUT writes numbers, in up to 12 characters.
            int n = format_number(R[in.b], 12, buf);
            set_text(str[in.a], C.str_slots[in.a].variable, buf, n);
            break;
        }
        case OP_S2N: {
            GenArg a{'c', 0, str[in.b].text, str[in.b].length};
            // The result starts as missing, so text that fn_input does not turn into a number
            // gives a missing value.
            GenResult r{missing(), nullptr, 0, 0};
            fn_input(&a, 1, r);
            R[in.a] = r.num;
            break;
        }
        default: break;
    }
}

// Reduces in.c consecutive registers starting at in.b. NaNs count as missing, and best keeps the
// first non-missing value, then the running minimum or maximum. Example: 3, NaN, 1 gives SUM 4,
// MEAN 2, MIN 1, MAX 3, COALESCE 3, N 2, NMISS 1.
void cmp_instance::op_aggregate(const Instr* ip) {
    const Instr in = *ip;
    const double* v = num.data() + in.b;
    int kind = ip[1].a;
    double acc = 0, best = 0;
    int n = 0, nm = 0;
    for (uint32_t i = 0; i < in.c; ++i) {
        if (std::isnan(v[i])) { ++nm; continue; }
        if (n == 0) best = v[i];
        else if (kind == AGG_MIN ? v[i] < best : kind == AGG_MAX && v[i] > best) best = v[i];
        acc += v[i];
        ++n;
    }
    double r = missing();
    switch (kind) {
        case AGG_SUM: r = n ? acc : missing(); break;
        case AGG_MEAN: r = n ? acc / n : missing(); break;
        case AGG_MIN: case AGG_MAX: case AGG_COALESCE: r = n ? best : missing(); break;
        case AGG_N: r = n; break;
        case AGG_NMISS: r = nm; break;
    }
    // An overflowing sum or mean (infinity) becomes missing and is counted as a generated missing
    // value.
    if (!std::isnan(r) && !is_finite_value(r)) { ++missing_generated; r = missing(); }
    num[in.a] = r;
}

void cmp_instance::op_generic(const Instr* ip) {
    const GenericSite& site = code->generic_sites[ip->a];
    // At most 64 arguments fit. Character arguments point at the slots' text without copying it.
    GenArg args[64];
    int n = static_cast<int>(site.args.size());
    for (int i = 0; i < n; ++i) {
        const ArgRef& ar = site.args[i];
        if (ar.type == 'c') args[i] = GenArg{'c', 0, str[ar.slot].text, str[ar.slot].length};
        else args[i] = GenArg{'n', num[ar.slot], nullptr, 0};
    }
    if (site.result == 'c') {
        qor_namerec& d = str[site.dst];
        // A character result is written straight into the destination slot's buffer, limited to
        // its capacity. The routine's len becomes the slot's length.
        GenResult r{0, d.text, d.capacity, 0};
        builtin_at(site.function).generic(args, n, r);
        d.length = static_cast<uint16_t>(r.len);
    } else {
        GenResult r{missing(), nullptr, 0, 0};
        builtin_at(site.function).generic(args, n, r);
        double v = r.num;
        // An infinite numeric result is stored as missing; a missing result is kept as it is.
        if (!is_finite_value(v) && !is_missing(v)) v = missing();
        num[site.dst] = v;
    }
}

int cmp_instance::op_special(const Instr* ip) {
    const Code& C = *code;
    const SpecialSite& site = C.special_sites[ip->a];
    double* R = num.data();
    void** P = ptr.data();
    // Entry 0 carries the result and entries 1..n the arguments, which is why one more entry than
    // the argument count is zeroed.
    cmp_arg_value args[65];
    qor_namerec fields[64];   // character members passed as arguments
    int n = static_cast<int>(site.args.size());
    std::memset(args, 0, sizeof(cmp_arg_value) * static_cast<size_t>(n + 1));
    args[0].kind = CMP_ARG_EXPRESSION;
    args[0].type = site.result ? site.result : 'n';
    if (site.result == 'n') args[0].number = &R[site.dst];
    if (site.result == 'c') args[0].text = &str[site.dst];
    for (int i = 0; i < n; ++i) {
        const ArgRef& ar = site.args[i];
        cmp_arg_value& v = args[i + 1];
        v.kind = ar.type == 'o' ? CMP_ARG_OMITTED : ar.type == 'a' ? CMP_ARG_ARRAY
                 : ar.variable ? CMP_ARG_VARIABLE : CMP_ARG_EXPRESSION;
        v.type = ar.type == 'a' ? C.arrays[ar.slot].type : ar.type;
        if (ar.type == 'o') continue;
        if (ar.type == 'a') {
            v.elements = array_addresses[ar.slot].data();
            v.count = static_cast<int>(array_addresses[ar.slot].size());
            v.symbol = C.arrays[static_cast<size_t>(ar.slot)].symbol;
            v.rows = extents[ar.slot][0];
            v.columns = extents[ar.slot][1];
            continue;
        }
        // A character member is passed as a record whose length and capacity are both the field
        // width, pointing into the bound structure, so the body writes the structure directly.
        if (ar.type == 'c' && ar.storage == ARG_MEMBER) {   // the field itself, by address
            fields[i] = qor_namerec{static_cast<uint16_t>(ar.length), static_cast<uint16_t>(ar.length),
                                    static_cast<char*>(P[ar.pointer]) + ar.offset};
            v.text = &fields[i];
            continue;
        }
        if (ar.type == 'c') { v.text = &str[ar.slot]; continue; }
        // Numeric storage is a frame register, a double inside a bound structure, a pointer stored
        // inside a structure (followed once), or the bound pointer itself.
        switch (ar.storage) {
            case ARG_FRAME: v.number = &R[ar.slot]; break;
            case ARG_MEMBER: v.number = reinterpret_cast<double*>(static_cast<char*>(P[ar.pointer]) + ar.offset); break;
            case ARG_POINTER_MEMBER: v.number = *reinterpret_cast<double**>(static_cast<char*>(P[ar.pointer]) + ar.offset); break;
            case ARG_BOUND: v.number = static_cast<double*>(P[ar.pointer]); break;
        }
        if (!v.number) return fail(ip, "argument " + std::to_string(i + 1) + " of " + site.name + " has no storage");
    }
    cmp_function_record rec{site.name.c_str(), site.context};
    cmp_exec_context ctx{block, state};
    void* hid = site.hidden_index >= 0 ? hidden[site.hidden_index].data() : nullptr;
    // Cleared so that a body writing nothing leaves an empty result rather than the previous
    // value.
    if (site.result == 'c') str[site.dst].length = 0;
    // Cleared so that a message left by an earlier call is not attached to this call's failure.
    body_failure.clear();
    int status = site.body(&rec, args, n, &ctx, this, hid);
    // the two early ends leave the frame as the body left it and end the run without a message
    if (status == CMP_BODY_END_ITERATION) return CMP_RUN_ITERATION_ENDED;
    if (status == CMP_BODY_STOP) return CMP_RUN_STOPPED;
    // Returns the same 2 that fail returns, with depth reset, but prints nothing, because the
    // nested run already reported the error.
    if (status == CMP_BODY_FAILED_SAID) {   // a nested run said why: one error, not one a level
        depth = 0;
        return 2;
    }
    if (status != CMP_BODY_OK)
        return fail(ip, "function " + site.name + " failed" + (body_failure.empty() ? "" : ": " + body_failure));
    // character variables written by the body keep their blank padding
    for (int i = 0; i < n; ++i)
        if (site.args[i].type == 'c' && site.args[i].variable) {
            // A member argument is padded through its temporary record, which points into the
            // structure, so the padding lands in the field.
            qor_namerec& s = site.args[i].storage == ARG_MEMBER ? fields[i] : str[site.args[i].slot];
            if (s.length > s.capacity) s.length = s.capacity;
            std::memset(s.text + s.length, ' ', static_cast<size_t>(s.capacity - s.length));
            s.length = s.capacity;
        }
    if (site.result == 'n' && !is_finite_value(R[site.dst]) && !is_missing(R[site.dst])) R[site.dst] = missing();
    if (site.result == 'c' && str[site.dst].length > str[site.dst].capacity) str[site.dst].length = str[site.dst].capacity;
    return 0;
}

// Items of kind 3 end the current line, kind 0 is literal text, kind 2 is "name=" followed by the
// value, and any other kind is the value alone. A blank separates items unless the line is empty
// or already ends in a blank: kind 2 X with value 5 after "A" gives "A X=5". The final flush
// always delivers, so a PUT ending in a kind-3 item also delivers an empty line.
void cmp_instance::op_put(const Instr* ip) {
    const PutSite& site = code->put_sites[ip->a];
    put_line.clear();
    char buf[40];
    auto flush = [&]() {
        deliver_line(put_line.data(), static_cast<int>(put_line.size()));
        put_line.clear();
    };
    for (const PutSite::Item& it : site.items) {
        if (it.kind == 3) { flush(); continue; }
        if (!put_line.empty() && put_line.back() != ' ') put_line += ' ';
        if (it.kind == 0) { put_line += it.text; continue; }
        if (it.kind == 2) put_line += it.text + "=";
        if (it.type == 'c') put_line.append(str[it.slot].text, static_cast<size_t>(trimmed(str[it.slot])));
        else put_line.append(buf, static_cast<size_t>(format_number(num[it.slot], 12, buf)));
    }
    flush();
}

// Output goes to the first that applies: the instance's own destination, the session capture, the
// print hook, then the log. When capture ends between the check and the lock, capture_line returns
// false and the line falls through to the print hook.
void cmp_instance::deliver_line(const char* text, int length) {
    if (dest) dest(dest_user, text, length);
    else if (session->capturing && capture_line(text, length)) {
    } else if (session->hooks.print) session->hooks.print(session->hooks.user, text, length);
    else xpslog("%*s", length, text);
}

// Holds a PUT line while the session captures output; false when capture ended meanwhile.
bool cmp_instance::capture_line(const char* text, int length) {
    std::lock_guard<std::mutex> lock(session->capture_mutex);
    // Checked again under the lock, because capturing may have been switched off after
    // deliver_line read it.
    if (!session->capturing) return false;
    session->captured.emplace_back(text, static_cast<size_t>(length));
    return true;
}

int cmp_instance::report_unbound(size_t k) {
    const std::string& name = code->required_names[k];
    std::string m = "No address is bound for " + (name.empty() ? std::string("a structure") : name) +
                    ", which the program reads: the run was not started";
    if (session->hooks.error) session->hooks.error(session->hooks.user, m.c_str(), 0, nullptr);
    else xpslog("ERROR: %s", m.c_str());
    return CMP_RUN_UNBOUND;
}

// The instruction's offset in the code gives its line, or 0 when out of range. No break stops the
// search, so when method ranges overlap the last match names the method.
void cmp_instance::say_error(const Instr* ip, const std::string& error, bool warning) {
    const Code& C = *code;
    size_t pc = static_cast<size_t>(ip - C.code.data());
    int line = pc < C.line_of.size() ? C.line_of[pc] : 0;
    const char* method = nullptr;
    int method_first_line = 0;
    for (const MethodRange& m : C.methods)
        if (pc >= m.start && pc < m.end) {
            method = m.name.c_str();
            method_first_line = m.first_line;
        }
    char buf[512];
    const char* in_m = method ? " of method " : "";
    const char* mname = method ? method : "";
    // A statement of a method read from the program is named by its place in the program file.
    int file_line = 0, file_column = 0;
    // The statement's position inside the method, relative to its first line, is used to look it
    // up in the program file. When that succeeds the message names the file line and column;
    // otherwise it gives the code line.
    if (method != nullptr &&
        qor::parser::find_owned_statement(method, line - method_first_line - 1, &file_line, &file_column))
        xpmstr(buf, sizeof buf, 672, warning ? 4015 : 4013, file_line, file_column, in_m, static_cast<int>(std::strlen(mname)), mname,
               static_cast<int>(error.size()), error.c_str());
    else
        xpmstr(buf, sizeof buf, 672, warning ? 4016 : 4007, line, in_m, static_cast<int>(std::strlen(mname)), mname,
               static_cast<int>(error.size()), error.c_str());
    if (session->hooks.error) session->hooks.error(session->hooks.user, buf, line, method);
    else xpslog("%s", buf);
}

// Resets depth and returns 2, the failure status that op_special also uses.
int cmp_instance::fail(const Instr* ip, const std::string& error) {
    say_error(ip, error);
    depth = 0;
    return 2;
}

double cmp_instance::generated_at(const Instr* ip, double x, double y) {
    // A missing operand only propagates, so it is not counted as a newly generated missing value.
    if (std::isnan(x) || std::isnan(y)) return missing();
    ++missing_generated;
    enum { kDivision = 1, kLogarithm = 2 };
    int cause = 0;
    const Code& C = *code;
    switch (ip->op) {
        case OP_DIV: case OP_DIVM: case OP_RDIVM:
            if (y == 0) cause = kDivision;
            break;
        case OP_CALL1:
            if (x <= 0 && positive_routine(C.fn1[ip->c]) != nullptr) cause = kLogarithm;
            break;
        default: break;
    }
    // Only division by zero and a non-positive logarithm argument are ever reported, and only when
    // the session asks for causes.
    if (cause == 0 || !session->say_causes) return missing();
    const size_t pc = static_cast<size_t>(ip - C.code.data());
    uint32_t method_start = 0;
    for (const MethodRange& m : C.methods)
        if (pc >= m.start && pc < m.end) method_start = m.start;
    {
        std::lock_guard<std::mutex> lock(session->causes_mutex);
        // One report per method and cause for the whole session. A second division by zero in the
        // same method inserts nothing and stays silent.
        if (!session->causes_said.insert({method_start, cause}).second) return missing();
    }
    say_error(ip, cause == kDivision ? "division by zero" : "logarithm of a non-positive number", true);
    return missing();
}
