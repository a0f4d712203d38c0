// Which loops of a program take the same turns in every lane of a loop over states: a loop
// whose tests and exits read only numbers that are the same in every state (the frame's
// constants, the instrument's records and what is computed from them alone), and which no
// lane can leave apart. The lanes run such a loop as a plain loop over vectors instead of
// masking each turn. The analysis is over the whole program's data flow, once per entry.
#include <map>
#include <set>
#include <vector>

#include "runtime/compiler/native/lowering.h"

namespace qor::cmp {

InstrOperands operands_of(const Code& code, uint32_t i) {
    const Instr& in = code.code[i];
    const Instr& ext = code.code[i + static_cast<uint32_t>(instruction_words(in.op)) - 1];
    InstrOperands o;
    auto write = [&](uint32_t s) { o.write = s; };
    switch (in.op) {
        case OP_MOV: case OP_NEG: case OP_NOT: case OP_CALL1:
            write(in.a);
            o.reads = {in.b};
            break;
        case OP_ADD: case OP_SUB: case OP_MUL: case OP_DIV: case OP_POW: case OP_AND: case OP_OR:
        case OP_EQ: case OP_NE: case OP_LT: case OP_LE: case OP_GT: case OP_GE:
            write(in.a);
            o.reads = {in.b, in.c};
            break;
        case OP_CALL2: write(in.a); o.reads = {in.b, ext.a}; break;
        case OP_MADD: case OP_MSUB: case OP_MMUL: write(in.a); o.reads = {in.b, in.c, ext.a}; break;
        case OP_JMP: o.target = in.b; break;
        case OP_JF: case OP_JT: o.reads = {in.a}; o.target = in.b; o.conditional = true; break;
        case OP_JFEQ: case OP_JFNE: case OP_JFLT: case OP_JFLE: case OP_JFGT: case OP_JFGE:
            o.reads = {in.a, in.b};
            o.target = ext.b;
            o.conditional = true;
            break;
        case OP_LDM: write(in.a); o.record = in.b; o.offset = in.c; break;
        case OP_LDB: write(in.a); o.record = in.b; break;
        case OP_STM: o.reads = {in.a}; o.stored = in.b; o.offset = in.c; break;
        case OP_STB: o.reads = {in.a}; o.stored = in.b; break;
        case OP_ADDM: case OP_SUBM: case OP_MULM: case OP_DIVM: case OP_RSUBM: case OP_RDIVM:
            write(in.a);
            o.reads = {in.b};
            o.record = in.c;
            o.offset = ext.a;
            break;
        case OP_NEGM: write(in.a); o.record = in.b; o.offset = in.c; break;
        case OP_LOOPCHK: o.reads = {in.a, in.b, in.c}; break;
        case OP_FORTEST: o.reads = {in.a, in.b, in.c}; o.target = ext.b; o.conditional = true; break;
        case OP_FORNEXT: case OP_FORNEXTP:
            write(in.a);
            o.reads = {in.a, in.b, in.c};
            o.target = ext.b;
            o.conditional = true;
            break;
        case OP_LDP: write(in.a); o.through_pointer = true; break;
        case OP_RUNM: o.call = in.b; break;
        case OP_MRET: case OP_HALT: case OP_ERET: o.leaves = true; break;
        default: break;
    }
    return o;
}

namespace {

const MethodRange* method_at(const Code& code, uint32_t pc) {
    const MethodRange* found = nullptr;
    for (const MethodRange& m : code.methods)
        if (m.start <= pc && pc < m.end) found = &m;
    return found;
}

}  // namespace

std::map<uint32_t, UniformLoop> uniform_loops(const Code& code, int state_slot, const std::set<uint32_t>& values) {
    const uint32_t n = static_cast<uint32_t>(code.code.size());
    std::vector<uint32_t> starts;
    for (uint32_t i = 0; i < n; i += static_cast<uint32_t>(instruction_words(code.code[i].op))) starts.push_back(i);

    // Slots that may differ from lane to lane, and instructions some lanes may skip: grown
    // together until neither grows. A number read from the state, from the values (each lane's
    // own) or through a pointer cell (which may follow the state) differs; so does what is
    // computed from it, and what is written where some lanes may not be.
    // A temporary lives within one statement and is used again by the next: it takes what the
    // write before it (in the code's order) made of it.
    std::set<uint32_t> varying;
    std::map<uint32_t, bool> temporary;   // a temporary's last write in this pass: differs or not
    auto is_temporary = [&](uint32_t s) { return s - code.temp_base < code.temp_count; };
    auto differs_now = [&](uint32_t s) {
        if (!is_temporary(s)) return varying.count(s) > 0;
        auto it = temporary.find(s);
        return it != temporary.end() ? it->second : varying.count(s) > 0;
    };
    std::vector<char> apart(n, 0);
    auto mark = [&](uint32_t from, uint32_t to, bool& grew) {   // [from, to)
        for (uint32_t k = from; k < to && k < n; ++k)
            if (!apart[k]) apart[k] = 1, grew = true;
    };
    std::vector<char> test_differs(n, 0);   // a jump's test, as the last pass found it
    for (bool grew = true; grew;) {
        grew = false;
        temporary.clear();
        for (uint32_t i : starts) {
            const InstrOperands o = operands_of(code, i);
            bool differs = apart[i] != 0 || o.through_pointer ||
                           (o.record >= 0 && (o.record == state_slot || values.count(static_cast<uint32_t>(o.record))));
            for (uint32_t r : o.reads) differs = differs || differs_now(r);
            test_differs[i] = differs;
            if (o.write >= 0) {
                const uint32_t w = static_cast<uint32_t>(o.write);
                if (is_temporary(w)) temporary[w] = differs;
                if (differs && varying.insert(w).second && !is_temporary(w)) grew = true;
            }
            const uint32_t next = i + static_cast<uint32_t>(instruction_words(code.code[i].op));
            if (o.target >= 0 && (apart[i] || (o.conditional && differs))) {
                const uint32_t t = static_cast<uint32_t>(o.target);
                if (t >= next) mark(next, t, grew);
                else mark(t, next, grew);   // a loop whose lanes may leave it apart
            }
            if (o.call >= 0 && apart[i])
                if (const MethodRange* m = method_at(code, static_cast<uint32_t>(o.call))) mark(m->start, m->end, grew);
        }
    }

    // Loops: a jump back from j to h; the region runs from h (or from the test of an iterative
    // DO just before it) to x, just past j. Every jump inside the region stays inside it or goes
    // to x; no jump from outside lands inside; no lane leaves the program or its method inside;
    // every test that leaves or goes round is the same in every lane.
    std::map<uint32_t, UniformLoop> loops;
    for (uint32_t j : starts) {
        const InstrOperands back = operands_of(code, j);
        if (back.target < 0 || static_cast<uint32_t>(back.target) > j) continue;
        UniformLoop loop;
        loop.head = static_cast<uint32_t>(back.target);
        loop.back = j;
        loop.exit = j + static_cast<uint32_t>(instruction_words(code.code[j].op));
        loop.start = loop.head;
        if (loop.head >= 2 && code.code[loop.head - 2].op == OP_FORTEST &&
            operands_of(code, loop.head - 2).target == static_cast<int64_t>(loop.exit))
            loop.start = loop.head - 2;
        bool fits = true;
        for (uint32_t i : starts) {
            const InstrOperands o = operands_of(code, i);
            const bool inside = i >= loop.start && i < loop.exit;
            if (!inside) {
                if (o.target > static_cast<int64_t>(loop.start) && o.target < static_cast<int64_t>(loop.exit)) fits = false;
                continue;
            }
            if (o.leaves) fits = false;
            if (o.target < 0) continue;
            const uint32_t t = static_cast<uint32_t>(o.target);
            if (t < loop.start || t > loop.exit || (t == loop.start && loop.start != loop.head)) fits = false;
            const bool turns = t == loop.head || t == loop.exit;
            if (!turns) continue;
            if (apart[i] || (o.conditional && test_differs[i])) fits = false;
        }
        if (fits && !loops.count(loop.start)) loops[loop.start] = loop;
    }
    return loops;
}

}  // namespace qor::cmp
