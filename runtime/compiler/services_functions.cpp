// Compiled functions: methods (scoring models among them) loaded from the method catalog by a
// chain of entries, found by name with their typed inputs and result, and called with values
// copied in and results copied out (by symbol, or from a block's argument area).
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "host/compiler.h"
#include "host/missing.h"
#include "runtime/compiler/dataflow.h"
#include "runtime/compiler/lexer.h"
#include "runtime/compiler/session.h"
#include "runtime/core/service_guard.h"

using namespace qor;
using namespace qor::cmp;

int cmpvtql(cmp_session* s, const char* const* entries, const int* lengths, int count) try {
    if (!s || !entries || count < 1 || s->closed() || s->ended) return 0;
    for (int i = 0; i < count; ++i) {
        if (!entries[i]) return 0;
        int n = lengths ? lengths[i] : -1;
        std::string entry(entries[i], n < 0 ? std::char_traits<char>::length(entries[i]) : static_cast<size_t>(n));
        if (s->load_model(entry) != 0) return 0;
    }
    return count;
}
QOR_SERVICE_CATCH(-1)

namespace {

// The numeric variables a part assigns, in statement order, into the statements they hold (IF
// branches, DO groups, SELECT), each once.
void numeric_assignments(const std::vector<Stmt*>& statements, std::vector<cmp_symbol*>& out);
void numeric_assignments(const Stmt* st, std::vector<cmp_symbol*>& out) {
    if (!st) return;
    if (st->kind == StmtKind::Assign && st->target && st->target->kind == ExprKind::Name && st->target->args.empty()) {
        cmp_symbol* target = st->target->sym;
        if (target && target->kind == 'v' && target->type == 'n' && std::find(out.begin(), out.end(), target) == out.end())
            out.push_back(target);
    }
    numeric_assignments(st->then_stmt, out);
    numeric_assignments(st->else_stmt, out);
    numeric_assignments(st->body, out);
    for (const WhenClause& w : st->whens) numeric_assignments(w.action, out);
}
void numeric_assignments(const std::vector<Stmt*>& statements, std::vector<cmp_symbol*>& out) {
    for (const Stmt* st : statements) numeric_assignments(st, out);
}

bool among(const std::vector<cmp_symbol*>& symbols, const cmp_symbol* symbol) {
    return std::find(symbols.begin(), symbols.end(), symbol) != symbols.end();
}

// The inputs and result of the method's called part (block 2, MAIN, or the body: -1). The result
// is what the part solves for: the first numeric variable it assigns and never reads (the first
// it assigns when it reads them all), not the intermediate values on the way.
void describe_function(cmp_session& s, int method, int block, cmp_function& f) {
    const Method& m = s.src.methods[static_cast<size_t>(method)];
    std::vector<cmp_symbol*> assigned;
    numeric_assignments(block >= 0 ? m.blocks[block].body : m.body, assigned);
    f.result = assigned.empty() ? nullptr : assigned.front();
    DataFlow df;
    if (!build_dataflow(s, df)) return;
    const int region = DataFlow::region(method, block);
    const std::vector<cmp_symbol*> written = region_use(df, region, 2);
    const std::vector<cmp_symbol*> read = region_use(df, region, 1);
    for (cmp_symbol* candidate : assigned)
        if (!among(read, candidate)) {
            f.result = candidate;
            break;
        }
    for (cmp_symbol* symbol : read) {
        if (symbol->kind != 'v' || among(written, symbol)) continue;
        f.inputs.push_back(symbol);
        f.input_flags.push_back(0);
    }
}

}  // namespace

const cmp_function* cmpfnc(cmp_session* s, const char* name, int length) try {
    if (!s || !s->code || !name) return nullptr;
    if (length < 0) length = static_cast<int>(std::char_traits<char>::length(name));
    std::string n = upper(std::string_view(name, static_cast<size_t>(length)));
    while (!n.empty() && n.back() == ' ') n.pop_back();
    for (auto& f : s->functions)
        if (f->name == n) return f.get();
    auto found = s->code->method_by_name.find(n);
    if (found != s->code->method_by_name.end()) {
        const MethodRange& m = s->code->methods[found->second];
        bool has_blocks = false;
        for (uint32_t b : m.blocks) has_blocks = has_blocks || b != MethodRange::kNone;
        uint32_t pc = m.start;
        if (has_blocks) {
            if (m.blocks[2] == MethodRange::kNone) return nullptr;   // no MAIN to call
            pc = m.blocks[2];
        }
        auto f = std::make_unique<cmp_function>();
        f->name = n;
        f->pc = pc;
        const int method = s->src.method_index(n);
        auto made = s->model_signatures.find(n);
        if (made != s->model_signatures.end()) {
            // An estimated model: its inputs are its roles', its result its first equation's.
            const qor::cmp::ModelSignature& signature = made->second;
            for (size_t i = 0; i < signature.inputs.size(); ++i) {
                cmp_symbol* symbol = s->src.find(signature.inputs[i]);
                if (!symbol) continue;
                f->inputs.push_back(symbol);
                f->input_flags.push_back(signature.optional[i]);
                f->input_types.push_back('n');   // the model language computes with numbers only
            }
            f->result = s->src.find(signature.result);
        } else if (method >= 0) {
            describe_function(*s, method, has_blocks ? 2 : -1, *f);
            for (const cmp_symbol* symbol : f->inputs) f->input_types.push_back(symbol->type);
        }
        f->areas.resize(std::max<size_t>(s->instances.size(), 1));
        for (auto& area : f->areas) area.assign(f->inputs.size(), cmp_fnc_slot{nullptr, 1, 0});
        s->functions.push_back(std::move(f));
        return s->functions.back().get();
    }
    return nullptr;
}
QOR_SERVICE_CATCH(nullptr)

int cmpfnin(const cmp_function* fn, int index, cmp_fnc_input* out) {
    if (!fn) return index < 0 ? 0 : 1;
    if (index < 0) return static_cast<int>(fn->inputs.size());
    if (!out || static_cast<size_t>(index) >= fn->inputs.size()) return 1;
    const cmp_symbol* symbol = fn->inputs[static_cast<size_t>(index)];
    out->name = symbol->name.c_str();
    out->length = static_cast<int>(symbol->name.size());
    out->type = fn->input_types[static_cast<size_t>(index)];
    out->flags = fn->input_flags[static_cast<size_t>(index)];
    return 0;
}

cmp_fnc_slot* cmpfnar(const cmp_function* fn, int block) {
    if (!fn || block < 0 || static_cast<size_t>(block) >= fn->areas.size() || fn->inputs.empty()) return nullptr;
    return fn->areas[static_cast<size_t>(block)].data();
}

namespace {

// Input i of a call: the value its slot points at, or the missing value (blanks) without one.
// An input the program binds to the engine's storage (a structure member, a bound cell) reads
// that storage in place: the instance's block sees its own state there, and a value stored over
// it would change what the rest of the run reads.
int store_input(cmp_instance* in, cmp_symbol* symbol, const cmp_fnc_slot& slot) {
    if (symbol->storage != SymStorage::Local) return 0;
    if (symbol->type == 'n') {
        double* at = cmppdva(in, symbol);
        if (!at) return 1;
        double value = missing();
        if (slot.address && slot.kind == 1) std::memcpy(&value, slot.address, sizeof value);
        *at = value;
        return 0;
    }
    qor_namerec* record = cmppdvp(in, symbol);
    if (!record) return 1;
    const char* from = slot.kind != 1 ? static_cast<const char*>(slot.address) : nullptr;
    size_t given = from ? strnlen(from, static_cast<size_t>(std::max(slot.length, 0))) : 0;
    size_t n = std::min<size_t>(given, record->capacity);
    std::memmove(record->text, from ? from : "", n);
    std::memset(record->text + n, ' ', record->capacity - n);
    record->length = record->capacity;
    return 0;
}

}  // namespace

int cmpfncv(cmp_instance* in, const cmp_function* fn, double* result) {
    if (!in || !fn || !result) return 1;
    *result = missing();
    if (!fn->inputs.empty()) {
        if (in->block < 0 || static_cast<size_t>(in->block) >= fn->areas.size()) return 1;
        const auto& area = fn->areas[static_cast<size_t>(in->block)];
        for (size_t i = 0; i < fn->inputs.size(); ++i)
            if (store_input(in, fn->inputs[i], area[i]) != 0) return 1;
    }
    int rc = in->check_bases();
    if (rc != 0) return rc;
    rc = in->call_method(fn->pc);
    if (rc != 0) return rc;
    if (fn->result) {
        const double* value = cmppdva(in, fn->result);
        if (value) *result = *value;
    }
    return 0;
}

int cmpfncn(cmp_instance* in, const cmp_function* fn, const cmp_fnc_arg* args, int nargs) {
    if (!in || !fn || nargs < 0 || (nargs > 0 && !args)) return 1;
    for (int i = 0; i < nargs; ++i) {
        if (!args[i].value) return 1;
        double* at = cmppdva(in, args[i].symbol);
        if (!at) return 1;
        if (args[i].direction & CMP_FNC_IN) *at = *args[i].value;
    }
    int rc = in->check_bases();
    if (rc != 0) return rc;
    in->budget_used = 0;
    rc = in->call_method(fn->pc);
    if (rc != 0) return rc;
    for (int i = 0; i < nargs; ++i)
        if (args[i].direction & CMP_FNC_OUT) *args[i].value = *cmppdva(in, args[i].symbol);
    return 0;
}
