// The data-flow services at the host boundary: build the analysis, walk a symbol's
// dependencies, list what a statement or a method reads and writes.
#include <cstring>
#include <new>

#include "host/compiler.h"
#include "runtime/compiler/lexer.h"
#include "runtime/compiler/session.h"
#include "runtime/core/service_guard.h"

using namespace qor::cmp;

namespace {

int copy_symbols(const std::vector<cmp_symbol*>& symbols, cmp_symbol** out, int size) {
    // At most size pointers are written, and none when out is null. The full count is returned, so
    // a caller can size a buffer with a first call.
    for (int i = 0; out && i < size && i < static_cast<int>(symbols.size()); ++i) out[i] = symbols[i];
    return static_cast<int>(symbols.size());
}

std::vector<cmp_symbol*> pick(const DataFlow& df, const SymbolUse& use, int which) {
    // A std::set removes duplicates and orders by symbol index. A symbol both read and written
    // appears once, and a which with neither bit gives an empty list.
    std::set<int> chosen;
    if (which & CMP_DF_READ) chosen.insert(use.reads.begin(), use.reads.end());
    if (which & CMP_DF_WRITE) chosen.insert(use.writes.begin(), use.writes.end());
    std::vector<cmp_symbol*> out;
    for (int i : chosen) out.push_back(df.symbols[i]);
    return out;
}

}  // namespace

int cmpdfla(cmp_session* s) try {
    if (!s) return 1;
    try {
        // The analysis is built in a fresh object and installed only on success. Failure (1) or
        // lack of memory (2) also discards any earlier analysis.
        auto df = std::make_unique<DataFlow>();
        if (!build_dataflow(*s, *df)) {
            s->dataflow.reset();
            return 1;
        }
        s->dataflow = std::move(df);
    } catch (const std::bad_alloc&) {
        s->dataflow.reset();
        return 2;
    }
    return 0;
}
QOR_SERVICE_CATCH(1)

void cmpdfre(cmp_session* s) try {
    // After this, the dependency and use services return null or -1 until cmpdfla builds a new
    // analysis.
    if (s) s->dataflow.reset();
}
QOR_SERVICE_CATCH()

cmp_symbol* cmpdeps(cmp_session* s, cmp_symbol* symbol) try {
    if (!s || !s->dataflow || !symbol) return nullptr;
    DataFlow& df = *s->dataflow;
    try {
        // Each call restarts the walk. If memory runs out, the walk is empty, so the first cmpndep
        // returns null.
        df.walk = dependencies(df, symbol);
    } catch (const std::bad_alloc&) {
        df.walk.clear();
    }
    df.walk_next = 0;
    return cmpndep(s);
}
QOR_SERVICE_CATCH(nullptr)

cmp_symbol* cmpndep(cmp_session* s) {
    if (!s || !s->dataflow) return nullptr;
    DataFlow& df = *s->dataflow;
    // The cursor advances one step per call and stays at the end, returning null after the last
    // dependency.
    return df.walk_next < df.walk.size() ? df.walk[df.walk_next++] : nullptr;
}

int cmpdfuse(cmp_session* s, int statement, int which, cmp_symbol** out, int size) try {
    if (!s || !s->dataflow) return -1;
    const DataFlow& df = *s->dataflow;
    auto it = df.by_statement.find(statement);
    // A statement with no entry reports zero uses rather than an error.
    if (it == df.by_statement.end()) return 0;
    return copy_symbols(pick(df, it->second, which), out, size);
}
QOR_SERVICE_CATCH(-1)

int cmpdfrun(cmp_session* s, int statement, const char** out, int size) try {
    if (!s || !s->dataflow) return -1;
    const DataFlow& df = *s->dataflow;
    auto it = df.runs.find(statement);
    if (it == df.runs.end()) return 0;
    const std::vector<std::string>& names = it->second;
    // The returned pointers refer to strings owned by the analysis. They stay valid only until
    // cmpdfre or a successful cmpdfla replaces it.
    for (int i = 0; out && i < size && i < static_cast<int>(names.size()); ++i) out[i] = names[i].c_str();
    return static_cast<int>(names.size());
}
QOR_SERVICE_CATCH(-1)

int cmpdfmth(cmp_session* s, const char* method, int length, int block, int which, cmp_symbol** out, int size) try {
    // A block of -1 asks for the whole method; 0 to 4 selects a single block.
    if (!s || !s->dataflow || !method || block < -1 || block > 4) return -1;
    std::string name = upper(std::string_view(method, length < 0 ? std::strlen(method) : static_cast<size_t>(length)));
    int m = s->src.method_index(name);
    if (m < 0 || !s->src.methods[m].defined) return -1;
    const Method& meth = s->src.methods[m];
    const DataFlow& df = *s->dataflow;
    if (block >= 0) {
        if (!meth.blocks[block].defined) return -1;
        return copy_symbols(region_use(df, DataFlow::region(m, block), which), out, size);
    }
    std::set<cmp_symbol*> all;
    std::vector<cmp_symbol*> merged;
    // The method body (region -1) and each defined block are merged, and the set removes symbols
    // used in several of them.
    for (int b = -1; b < 5; ++b) {
        if (b >= 0 && !meth.blocks[b].defined) continue;
        for (cmp_symbol* sym : region_use(df, DataFlow::region(m, b), which)) all.insert(sym);
    }
    // The output follows the order of df.symbols, so it does not depend on pointer order in the
    // set.
    for (cmp_symbol* sym : df.symbols)
        if (all.count(sym)) merged.push_back(sym);
    return copy_symbols(merged, out, size);
}
QOR_SERVICE_CATCH(-1)
