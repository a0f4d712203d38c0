// Array and matrix services at the host boundary: arrays whose elements are other symbols
// (engine cells among them), matrices on engine storage or each instance's own, and read-only
// bindings of shared storage, copied only for a program that may change the matrix.
#include <algorithm>
#include <cstring>
#include <new>

#include "host/missing.h"

#include "host/compiler.h"
#include "runtime/compiler/lexer.h"
#include "runtime/compiler/session.h"
#include "runtime/core/service_guard.h"

using namespace qor::cmp;

namespace {

// Upper bound on the element count of an array or matrix. cmparay, cmpmtrx and cmpmtrxs check
// against it, and the two matrix services form the rows-times-columns product in long before
// comparing.
constexpr long kMaxElements = 65535;

// A new array symbol of the session, or null when the name cannot be used.
cmp_symbol* new_array(cmp_session* s, const char* name, int length) {
    if (!s || !name || s->closed()) return nullptr;
    // A negative length means the name is NUL-terminated. The name is upper-cased before any
    // check, so names differing only in case collide in s->src.find.
    std::string n = upper(std::string_view(name, length < 0 ? std::strlen(name) : static_cast<size_t>(length)));
    if (n.empty() || n.size() > 64 || s->src.find(n)) return nullptr;
    // The first character must be a letter or underscore, and later characters may also be digits
    // or dots; any other byte rejects the name.
    if (!(std::isalpha(static_cast<unsigned char>(n[0])) || n[0] == '_')) return nullptr;
    for (char c : n)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.')) return nullptr;
    cmp_symbol* sym = s->src.add(n, 'a', 'n');
    sym->type_known = true;
    // The position in src.arrays becomes the symbol's array_index, which matrix_index later uses
    // to index an instance's per-array tables.
    sym->array_index = static_cast<int>(s->src.arrays.size());
    s->src.arrays.push_back(sym);
    return sym;
}

}  // namespace

cmp_symbol* cmparay(cmp_session* s, const char* name, int length, cmp_symbol* const* elements, int count) try {
    // Every element is checked before new_array runs, so a rejected element list leaves the
    // session without a new symbol.
    if (!s || !elements || count < 1 || count > kMaxElements) return nullptr;
    for (int i = 0; i < count; ++i) {
        const cmp_symbol* e = elements[i];
        // members move with their structure's base: an array keeps fixed element addresses
        if (!e || e->kind != 'v' || e->type != 'n' ||
            (e->storage != SymStorage::Local && e->storage != SymStorage::Bound))
            return nullptr;
    }
    cmp_symbol* sym = new_array(s, name, length);
    if (!sym) return nullptr;
    // Element pointers are stored in the caller's order. Element i of the array is elements[i],
    // and the single dimension is count.
    sym->elements.assign(elements, elements + count);
    sym->dims = {count};
    for (cmp_symbol* e : sym->elements) e->type_known = true;
    return sym;
}
QOR_SERVICE_CATCH(nullptr)

cmp_symbol* cmpmtrx(cmp_session* s, const char* name, int length, int rows, int columns, double* data, int flags) try {
    bool resizable = (flags & CMP_MTX_RESIZABLE) != 0;
    // Any bit outside CMP_MTX_RESULT rejects the call, and bit 0x02 is accepted only together with
    // CMP_MTX_RESIZABLE.
    if ((flags & ~CMP_MTX_RESULT) != 0 || (flags & 0x02 && !resizable)) return nullptr;
    // Rows must be at least 1, or at least 0 when resizable. Zero columns means one dimension,
    // counted as width 1. Example: 300 rows by 300 columns gives 90000, above the limit, while 10
    // rows and 0 columns counts 10.
    if (rows < (resizable ? 0 : 1) || columns < 0 || static_cast<long>(rows) * (columns ? columns : 1) > kMaxElements)
        return nullptr;
    // A resizable matrix created with zero rows may not be given data.
    if (resizable && rows == 0 && data) return nullptr;
    cmp_symbol* sym = new_array(s, name, length);
    if (!sym) return nullptr;
    // dims gets two extents, or one when columns is 0; cmpmtrxs later relies on this size to keep
    // the number of dimensions fixed.
    sym->dims = columns ? std::vector<int>{rows, columns} : std::vector<int>{rows};
    s->src.make_matrix(sym, data, flags);
    return sym;
}
QOR_SERVICE_CATCH(nullptr)

namespace {

// The instance's view of a matrix symbol, or -1.
int matrix_index(const cmp_instance* in, const cmp_symbol* sym) {
    // Returns -1 for null inputs, a symbol that is not a matrix, or an array_index with no slot in
    // this instance.
    if (!in || !sym || !sym->matrix || sym->array_index < 0 ||
        sym->array_index >= static_cast<int>(in->array_addresses.size()))
        return -1;
    return sym->array_index;
}

// Points a matrix of the instance at data with the given extents.
void point_at(cmp_instance* in, const cmp_symbol* sym, int k, double* data, int rows, int columns) {
    std::vector<double*>& addr = in->array_addresses[static_cast<size_t>(k)];
    // Elements are laid out row-major, one address per element. Example: 2 rows by 3 columns gives
    // six addresses data+0..data+5, with element (1,2) at 1*3+2 = 5.
    size_t count = static_cast<size_t>(rows) * static_cast<size_t>(columns ? columns : 1);
    addr.resize(count);
    for (size_t i = 0; i < count; ++i) addr[i] = data + i;
    // This must follow the resize, because resizing can move the vector's buffer that array_base
    // points at.
    in->array_base[static_cast<size_t>(k)] = addr.data();
    in->extents[static_cast<size_t>(k)] = {rows, columns};
    in->ptr[static_cast<size_t>(sym->pointer)] = data;
}

}  // namespace

int cmpmtrxb(cmp_instance* in, cmp_symbol* sym, double* data) try {
    int k = matrix_index(in, sym);
    if (k < 0 || !data) return 1;
    // The caller's buffer is used in place, with no copy, and keeps the current extents; it must
    // hold at least that many doubles.
    point_at(in, sym, k, data, in->extents[k][0], in->extents[k][1]);
    return 0;
}
QOR_SERVICE_CATCH(1)

int cmpmtrxr(cmp_instance* in, cmp_symbol* sym, const double* data) try {
    int k = matrix_index(in, sym);
    if (k < 0 || !data) return 1;
    const size_t index = static_cast<size_t>(k);
    const std::vector<unsigned char>& written = in->code->array_written;
    // An index past array_written counts as never written, so the matrix is read in place.
    if (index >= written.size() || !written[index]) {
        // Never changed by the code: read in place. The executor only loads through it.
        point_at(in, sym, k, const_cast<double*>(data), in->extents[index][0], in->extents[index][1]);
        return 0;
    }
    // The code may store into it: the instance gets its own copy, made before any store.
    size_t count = in->array_addresses[index].size();
    qor::cmp::LineVector<double>& own = in->matrix_store[index];
    // The buffer is replaced only when its size differs. The new one is built first and swapped
    // in, so a failed allocation returns 4 and leaves the old copy intact.
    if (own.size() != count) {
        try {
            qor::cmp::LineVector<double> fresh(count, 0.0);
            own.swap(fresh);
        } catch (const std::bad_alloc&) {
            return 4;
        }
    }
    // data must hold count doubles. The copy is skipped when count is 0, where own.data() may be
    // null.
    if (count > 0) std::memcpy(own.data(), data, count * sizeof(double));
    point_at(in, sym, k, own.data(), in->extents[index][0], in->extents[index][1]);
    return 0;
}
QOR_SERVICE_CATCH(1)

int cmpmtrxs(cmp_instance* in, cmp_symbol* sym, int rows, int columns) try {
    int k = matrix_index(in, sym);
    // Returns 1 for an unknown or non-resizable matrix or negative extents.
    if (k < 0 || !(sym->matrix_flags & CMP_MTX_RESIZABLE) || rows < 0 || columns < 0) return 1;
    if ((columns != 0) != (sym->dims.size() == 2)) return 2;   // the number of dimensions is fixed
    long count = static_cast<long>(rows) * (columns ? columns : 1);
    // Example: resizing to 300 by 300 counts 90000 and returns 3.
    if (count > kMaxElements) return 3;
    try {
        // New cells start as the missing value. Only the overlap of old and new rows and columns
        // is carried over, read through the old addresses, whatever storage they point into.
        qor::cmp::LineVector<double> fresh(static_cast<size_t>(count), qor::missing());
        const std::vector<double*>& old = in->array_addresses[static_cast<size_t>(k)];
        int old_rows = in->extents[k][0], old_columns = in->extents[k][1];
        int width = columns ? columns : 1, old_width = old_columns ? old_columns : 1;
        // Example: going from 2x3 to 3x2 copies rows 0-1 and columns 0-1 from old[r*3+c] to
        // fresh[r*2+c]; row 2 stays missing.
        for (int r = 0; r < std::min(rows, old_rows); ++r)
            for (int c = 0; c < std::min(width, old_width); ++c)
                fresh[static_cast<size_t>(r * width + c)] = *old[static_cast<size_t>(r * old_width + c)];
        in->matrix_store[static_cast<size_t>(k)].swap(fresh);
    } catch (const std::bad_alloc&) {
        return 4;
    }
    // After the swap, the old addresses may point into the released buffer, so they are rebuilt
    // here before anything reads them.
    point_at(in, sym, k, in->matrix_store[static_cast<size_t>(k)].data(), rows, columns);
    return 0;
}
QOR_SERVICE_CATCH(1)

int cmpmtrxe(const cmp_instance* in, const cmp_symbol* sym, int* rows, int* columns) {
    int k = matrix_index(in, sym);
    if (k < 0) return -1;
    // Either out-pointer may be null. A one-dimensional matrix reports 0 columns, and the return
    // value is the element count.
    if (rows) *rows = in->extents[k][0];
    if (columns) *columns = in->extents[k][1];
    return static_cast<int>(in->array_addresses[static_cast<size_t>(k)].size());
}

double* const* cmpmtrxa(cmp_instance* in, cmp_symbol* sym) {
    int k = matrix_index(in, sym);
    // The returned array's contents change on each rebinding, and a cmpmtrxs that changes the
    // count can move it.
    return k < 0 ? nullptr : in->array_addresses[static_cast<size_t>(k)].data();
}

int cmpa2m(cmp_session* s, cmp_symbol* sym) try {
    // Returns 1 for a closed session, a symbol that is not an array or is already a matrix, a
    // non-numeric array, or an empty array.
    if (!s || !sym || s->closed() || sym->kind != 'a' || sym->matrix || sym->type != 'n' || sym->elements.empty())
        return 1;
    for (size_t i = 0; i < sym->elements.size(); ++i) {
        const cmp_symbol* e = sym->elements[i];
        // Returns 2 for an element that is not Local, is a loop variable, appears earlier in this
        // array, or belongs to any other session array.
        if (e->storage != SymStorage::Local || e->loop_variable) return 2;
        if (std::find(sym->elements.begin(), sym->elements.begin() + static_cast<long>(i), e) !=
            sym->elements.begin() + static_cast<long>(i))
            return 2;
        for (const cmp_symbol* other : s->src.arrays)
            if (other != sym && std::find(other->elements.begin(), other->elements.end(), e) != other->elements.end())
                return 2;
    }
    // The matrix is made with no caller data and no flags.
    s->src.make_matrix(sym, nullptr, 0);
    // the element names now stand for places in the matrix's storage
    for (size_t i = 0; i < sym->elements.size(); ++i) {
        cmp_symbol* e = sym->elements[i];
        e->storage = SymStorage::Member;
        e->pointer = sym->pointer;
        // The byte offset is the index times sizeof(double). Example: element 3 sits 24 bytes past
        // the matrix pointer.
        e->offset = static_cast<int>(i * sizeof(double));
    }
    return 0;
}
QOR_SERVICE_CATCH(1)

char cmpsymkind(const cmp_symbol* sym) {
    if (!sym) return 0;
    // Matrices report 'm' whatever their kind field holds, and a null symbol gives 0.
    return sym->matrix ? 'm' : sym->kind;
}

char cmpsymtype(const cmp_symbol* sym) { return sym ? sym->type : 0; }
