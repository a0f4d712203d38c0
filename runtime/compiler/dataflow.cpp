// Data-flow analysis over the resolved statements: flow-insensitive (an assignment anywhere
// counts), with the conditions and loop bounds that decide whether an assignment runs.
#include "runtime/compiler/dataflow.h"

#include <algorithm>
#include <deque>
#include <tuple>
#include <unordered_map>

#include "runtime/compiler/lexer.h"
#include "runtime/compiler/parser.h"
#include "runtime/compiler/session.h"

namespace qor::cmp {

namespace {

using Set = std::set<int>;

// One place where symbols are written: the writes take their values from the reads, and run
// only when the context symbols (enclosing conditions, loop bounds) allow.
struct Fact {
    // Index of the region the statement belongs to; run() adds that region's inherited conditions
    // to the fact.
    int region;
    // Symbol indices of the enclosing If, loop and WHEN conditions in force when the write
    // happens.
    Set context;
    Set writes;
    Set reads;
};

// A RUNMETHOD or literal CALLSUBR edge, with the conditions under which the caller reaches it;
// inherited_contexts() pushes these onto the callee.
struct Call {
    int from_region;
    Set context;
    int to_region;
};

// Collects facts and call edges while walking every region, then turns them into node-to-node
// dependency edges in df_.depends; run() must be called once after construction.
class Analysis {
public:
    // Symbol indices follow the order of s.src.symbols, so df.symbols[i] and index_ agree, and
    // nodes() can then use the same indices.
    Analysis(cmp_session& s, DataFlow& df) : s_(s), df_(df) {
        for (const auto& sym : s.src.symbols) {
            index_[sym.get()] = static_cast<int>(df.symbols.size());
            df.symbols.push_back(sym.get());
        }
        // Region 0 is the main program; each method has six slots, its body plus up to five
        // blocks, so by_region, calls and extra_ all share this size.
        df.by_region.resize(1 + s.src.methods.size() * 6);
        df.calls.resize(df.by_region.size());
        extra_.resize(df.by_region.size());
        nodes();
    }

    void run() {
        // The main program and method bodies start with no context; conditions from callers arrive
        // later through inherited_contexts().
        statements(s_.src.main, 0, {});
        for (size_t m = 0; m < s_.src.methods.size(); ++m) {
            const Method& method = s_.src.methods[m];
            statements(method.body, DataFlow::region(static_cast<int>(m), -1), {});
            // Only defined blocks are walked, so regions of undefined blocks keep empty uses and
            // no outgoing calls.
            for (int b = 0; b < 5; ++b)
                if (method.blocks[b].defined)
                    statements(method.blocks[b].body, DataFlow::region(static_cast<int>(m), b), {});
        }
        // Must run after every region is walked, since jump conditions and call edges are only
        // complete then.
        std::vector<Set> inherited = inherited_contexts();
        df_.depends.assign(df_.symbols.size(), {});
        for (const Fact& f : facts_) {
            Set from = f.reads;
            from.insert(f.context.begin(), f.context.end());
            // A write depends on its own reads, its enclosing conditions and the conditions under
            // which its region is reached or may be skipped.
            from.insert(inherited[f.region].begin(), inherited[f.region].end());
            // Edges go between nodes, not symbols, so writing one name of a storage makes every
            // alias depend on the same reads.
            for (int w : f.writes)
                for (int r : from) df_.depends[df_.node[w]].insert(df_.node[r]);
        }
    }

private:
    cmp_session& s_;
    DataFlow& df_;
    // Unknown symbols (not in s.src.symbols) are absent here, and add_symbol ignores them.
    std::unordered_map<const cmp_symbol*, int> index_;
    std::vector<Fact> facts_;
    std::vector<Call> calls_;
    std::vector<Set> extra_;   // per region: conditions of jumps that may skip its statements

    // Names of one storage (an instance member and its bare name) are one node.
    void nodes() {
        // Keyed by storage kind, pointer and offset; the first symbol seen with a key becomes the
        // node for all later ones.
        std::map<std::tuple<int, int, int>, int> by_storage;
        for (size_t i = 0; i < df_.symbols.size(); ++i) {
            const cmp_symbol* sym = df_.symbols[i];
            int node = static_cast<int>(i);
            if (sym->storage != SymStorage::Local) {
                // Bound symbols ignore the offset, so any two Bound symbols with the same pointer
                // merge into one node; Local symbols never merge.
                auto key = std::make_tuple(static_cast<int>(sym->storage), sym->pointer,
                                           sym->storage == SymStorage::Bound ? 0 : sym->offset);
                auto it = by_storage.emplace(key, node).first;
                node = it->second;
            }
            df_.node.push_back(node);
        }
    }

    void add_symbol(const cmp_symbol* sym, Set& to) {
        if (!sym) return;
        auto it = index_.find(sym);
        if (it == index_.end()) return;
        to.insert(it->second);
        // Recurses through nested elements, so an array name adds itself and every element symbol
        // reachable from it.
        for (const cmp_symbol* e : sym->elements) add_symbol(e, to);   // an array stands for its elements
    }

    // Reads of an expression; arguments written back by special functions become facts of their own.
    void expression(const Expr* e, Set& reads, int region, const Set& context, SymbolUse& use) {
        if (!e) return;
        if (e->kind == ExprKind::Name) add_symbol(e->sym, reads);
        // DIM and HBOUND read the array they measure, whether their value is known now (a
        // number) or when the statement runs.
        if ((e->kind == ExprKind::Number || (e->kind == ExprKind::Call && e->whole_array)) && e->sym)
            add_symbol(e->sym, reads);
        // The written-back arguments become a separate fact whose reads are all arguments of this
        // call, e.g. two arguments A and B with B written back gives writes {B}, reads {A, B} plus
        // any symbols their subexpressions read.
        if (e->kind == ExprKind::Call && e->special) {
            Fact f{region, context, {}, {}};
            for (const Expr* a : e->args) {
                expression(a, f.reads, region, context, use);
                if (a && a->written_back) add_symbol(a->sym, f.writes);
            }
            // The call's argument reads also count as reads of the enclosing expression.
            reads.insert(f.reads.begin(), f.reads.end());
            if (!f.writes.empty()) {
                use.writes.insert(f.writes.begin(), f.writes.end());
                facts_.push_back(std::move(f));
            }
            // Returns so the arguments are not walked a second time by the generic loop below.
            return;
        }
        for (const Expr* a : e->args) expression(a, reads, region, context, use);
    }

    void statements(const std::vector<Stmt*>& list, int region, const Set& context) {
        for (const Stmt* st : list) statement(st, region, context);
    }

    void statement(const Stmt* st, int region, const Set& context) {
        if (!st) return;
        // Uses are keyed by source line, so several statements on one line share one entry.
        SymbolUse& use = df_.by_statement[st->line];
        Set reads;
        switch (st->kind) {
            case StmtKind::Assign: {
                Fact f{region, context, {}, {}};
                expression(st->value, f.reads, region, context, use);
                // Subscripts of the target are reads of the assignment; the target symbol itself
                // is only written.
                for (const Expr* sub : st->target->args) expression(sub, f.reads, region, context, use);
                add_symbol(st->target->sym, f.writes);
                reads = f.reads;
                use.writes.insert(f.writes.begin(), f.writes.end());
                facts_.push_back(std::move(f));
                break;
            }
            case StmtKind::If: {
                expression(st->value, reads, region, context, use);
                // Both branches run under the condition's reads; the else branch gets the same
                // set, since taking it also depends on them.
                Set inner = with(context, reads);
                statement(st->then_stmt, region, inner);
                statement(st->else_stmt, region, inner);
                break;
            }
            case StmtKind::DoIter: {
                Fact f{region, context, {}, {}};
                add_symbol(st->target->sym, f.writes);
                // Starting reads from the writes makes the loop variable depend on itself.
                f.reads = f.writes;   // the next pass adds the step to the variable
                expression(st->from, f.reads, region, context, use);
                expression(st->to, f.reads, region, context, use);
                expression(st->by, f.reads, region, context, use);
                for (const DoItem& it : st->do_items)
                    for (const Expr* e : {it.from, it.to, it.by}) expression(e, f.reads, region, context, use);
                expression(st->do_cond, f.reads, region, context, use);
                reads = f.reads;
                use.writes.insert(f.writes.begin(), f.writes.end());
                // The body depends on every bound, step, extra DO item and the loop variable,
                // since all of them decide how often it runs.
                Set inner = with(context, f.reads);
                facts_.push_back(std::move(f));
                statements(st->body, region, inner);
                break;
            }
            case StmtKind::DoWhile:
            case StmtKind::DoUntil:
                expression(st->value, reads, region, context, use);
                // WHILE and UNTIL bodies run under their condition's reads; a plain DO passes its
                // context through unchanged.
                statements(st->body, region, with(context, reads));
                break;
            case StmtKind::Do: statements(st->body, region, context); break;
            case StmtKind::Select: {
                // a WHEN runs only when every WHEN before it did not match
                expression(st->value, reads, region, context, use);
                Set inner = with(context, reads);
                for (const WhenClause& w : st->whens) {
                    Set values;
                    for (const Expr* v : w.values) expression(v, values, region, context, use);
                    reads.insert(values.begin(), values.end());
                    // inner grows across the loop, so the third WHEN's action runs under the
                    // SELECT value and the values of all three WHENs.
                    inner.insert(values.begin(), values.end());
                    statement(w.action, region, inner);
                }
                break;
            }
            case StmtKind::Call:
                expression(st->call, reads, region, context, use);
                call_by_name(st, region, context);
                break;
            case StmtKind::Put:
                for (const PutItem& it : st->items) expression(it.value, reads, region, context, use);
                break;
            case StmtKind::Return:
                expression(st->value, reads, region, context, use);
                // A RETURN under a condition makes every statement of the region depend on that
                // condition; an unconditional one adds nothing.
                jump(region, context);
                break;
            case StmtKind::Goto:
            case StmtKind::Leave:
            case StmtKind::Continue: jump(region, context); break;
            case StmtKind::RunMethod: run_method(st, region, context); break;
            default: break;
        }
        use.reads.insert(reads.begin(), reads.end());
        // Region totals are merged after every statement, so nested statements' uses reach the
        // region through their own calls.
        SymbolUse& r = df_.by_region[region];
        r.reads.insert(use.reads.begin(), use.reads.end());
        r.writes.insert(use.writes.begin(), use.writes.end());
    }

    static Set with(const Set& a, const Set& b) {
        Set r = a;
        r.insert(b.begin(), b.end());
        return r;
    }

    // A conditional jump may skip any statement of its region: they all depend on its conditions.
    void jump(int region, const Set& context) { extra_[region].insert(context.begin(), context.end()); }

    void run_method(const Stmt* st, int region, const Set& context) {
        // An out-of-range method index adds no call edge and no run name.
        if (st->method < 0 || st->method >= static_cast<int>(s_.src.methods.size())) return;
        const Method& m = s_.src.methods[st->method];
        // Without an explicit block, a method that has blocks is entered at block 2; otherwise its
        // body region is used.
        int block = st->block_type >= 0 ? st->block_type : m.has_blocks() ? 2 : -1;
        int to = DataFlow::region(st->method, block);
        df_.calls[region].insert(to);
        calls_.push_back(Call{region, context, to});
        note_run(st->line, m.name);
    }

    void note_run(int statement, const std::string& name) {
        std::vector<std::string>& names = df_.runs[statement];
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }

    // CALLSUBR with the method (and block) written as literals runs like RUNMETHOD; a name
    // computed at run time cannot be followed, and the statement is said to run any method.
    void call_by_name(const Stmt* st, int region, const Set& context) {
        const Expr* call = st->call;
        // Only the special function named CALLSUBR is followed; other calls add no edges.
        if (!call || !call->special || s_.src.specials[call->function].name != "CALLSUBR") return;
        // A non-literal method name records an empty name, meaning the statement may run any
        // method, and adds no call edge.
        if (call->args.empty() || call->args[0]->kind != ExprKind::String) {
            note_run(st->line, std::string());
            return;
        }
        std::string name = upper(trimmed(call->args[0]->text));
        note_run(st->line, name);
        int m = s_.src.method_index(name);
        // An unknown literal name is still noted as run but adds no edge.
        if (m < 0) return;
        int block = -1;
        if (call->args.size() > 1) {
            // A block given at run time, or a block name block_type_of rejects, adds no edge.
            if (call->args[1]->kind != ExprKind::String) return;
            block = block_type_of(trimmed(call->args[1]->text));
            if (block < 0) return;
        } else if (s_.src.methods[m].has_blocks()) {
            // As in run_method, a method with blocks defaults to block 2 when CALLSUBR names no
            // block.
            block = 2;
        }
        int to = DataFlow::region(m, block);
        df_.calls[region].insert(to);
        calls_.push_back(Call{region, context, to});
    }
    static std::string trimmed(const std::string& t) {
        // Strips spaces only; "  AB " gives "AB", and an all-space string gives the empty string.
        size_t a = t.find_first_not_of(' '), b = t.find_last_not_of(' ');
        return a == std::string::npos ? std::string() : t.substr(a, b - a + 1);
    }

    // Conditions under which each region runs: those of its RUNMETHOD calls, and of the calls
    // of the regions that call it, until nothing changes.
    std::vector<Set> inherited_contexts() {
        // Starts from the jump conditions of each region, so a region's skip conditions also reach
        // the regions it calls.
        std::vector<Set> in = extra_;
        for (bool changed = true; changed;) {
            changed = false;
            for (const Call& c : calls_) {
                size_t before = in[c.to_region].size();
                in[c.to_region].insert(c.context.begin(), c.context.end());
                // A self-call adds only its own context; the caller's set is already the callee's.
                if (c.from_region != c.to_region) in[c.to_region].insert(in[c.from_region].begin(), in[c.from_region].end());
                // Sets only grow and are bounded by the symbol count, so the loop ends once a full
                // pass adds nothing.
                changed = changed || in[c.to_region].size() != before;
            }
        }
        return in;
    }
};

}  // namespace

bool build_dataflow(cmp_session& s, DataFlow& out) {
    // With compile errors the output is left untouched and false is returned.
    if (s.errors > 0) return false;
    // Reset first so no data from an earlier build survives.
    out = DataFlow{};
    Analysis(s, out).run();
    return true;
}

std::vector<cmp_symbol*> dependencies(const DataFlow& df, const cmp_symbol* symbol) {
    auto at = std::find(df.symbols.begin(), df.symbols.end(), symbol);
    if (at == df.symbols.end()) return {};
    // The search starts from the symbol's node, so its aliases share its dependencies.
    int start = df.node[static_cast<size_t>(at - df.symbols.begin())];
    // Node values are symbol indices, so a vector the size of the symbol list covers every node.
    std::vector<char> seen(df.symbols.size(), 0);
    std::deque<int> todo{start};
    seen[start] = 1;
    while (!todo.empty()) {
        int n = todo.front();
        todo.pop_front();
        // Breadth-first walk over depends; seen stops cycles, e.g. A on B and B on A still visits
        // each once.
        for (int d : df.depends[n])
            if (!seen[d]) {
                seen[d] = 1;
                todo.push_back(d);
            }
    }
    std::vector<cmp_symbol*> out;
    for (size_t i = 0; i < df.symbols.size(); ++i)
        if (seen[df.node[i]] && df.node[i] != start) out.push_back(df.symbols[i]);
    return out;
}

// Bit 1 of which collects reads and bit 2 writes, over the region and every region reachable
// through its call edges.
std::vector<cmp_symbol*> region_use(const DataFlow& df, int region, int which) {
    std::vector<char> reached(df.by_region.size(), 0);
    std::vector<int> todo{region};
    reached[region] = 1;
    Set used;
    while (!todo.empty()) {
        int r = todo.back();
        todo.pop_back();
        if (which & 1) used.insert(df.by_region[r].reads.begin(), df.by_region[r].reads.end());
        if (which & 2) used.insert(df.by_region[r].writes.begin(), df.by_region[r].writes.end());
        for (int c : df.calls[r])
            if (!reached[c]) {
                reached[c] = 1;
                todo.push_back(c);
            }
    }
    std::vector<cmp_symbol*> out;
    // by_region holds symbol indices, not nodes, so aliases are returned separately, in
    // symbol-list order.
    for (int i : used) out.push_back(df.symbols[i]);
    return out;
}

}  // namespace qor::cmp
