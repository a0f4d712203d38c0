// The compiler services at the host boundary: sessions, statement push, special functions,
// symbols, structures, generation, labels, instances and runs. Plain records and integer
// codes; nothing thrown crosses these functions.
#include <algorithm>
#include <cstring>
#include <string_view>
#include <new>

#include "host/callsubr_guard.h"
#include "host/compiler.h"
#include "host/missing.h"
#include "host/print.h"
#include "runtime/compiler/functions.h"
#include "runtime/compiler/lexer.h"
#include "runtime/compiler/session.h"
#include "runtime/core/fault_notes.h"
#include "runtime/core/service_guard.h"

using namespace qor;
using namespace qor::cmp;

namespace {

// Returns the empty string for a null name; a negative length means the name is NUL-terminated and
// is measured with strlen. The result goes through upper, and every lookup in this file builds its
// key the same way, so callers may pass any case.
std::string name_of(const char* name, int length) {
    if (!name) return std::string();
    size_t n = length < 0 ? std::strlen(name) : static_cast<size_t>(length);
    return upper(std::string_view(name, n));
}

// Accepts 1 to 64 characters drawn from letters, digits, '_', '.' and ':', with no leading digit.
// For example "P.X" and "A:B_1" pass, while "9X", "" (which is what a null name becomes) and a
// 65-character name fail.
bool valid_name(const std::string& n) {
    if (n.empty() || n.size() > 64) return false;
    for (char c : n)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == ':')) return false;
    // Safe to read n[0] here because the size check above already rejected the empty string.
    return !std::isdigit(static_cast<unsigned char>(n[0]));
}


}  // namespace

// Instance: frame image copied, character storage carved, pointer slots set, hidden records zeroed.
std::unique_ptr<cmp_instance> make_cmp_instance(cmp_session* s, int block) {
    auto in = std::make_unique<cmp_instance>();
    const Code& c = *s->code;
    in->code = &c;
    in->session = s;
    in->block = block;
    // Numeric slots start as a copy of the compiled initial image, so constants already hold their
    // values.
    in->num.assign(c.num_init.begin(), c.num_init.end());
    // All character slots share one blank-filled buffer, and each slot takes capacity+1 bytes of
    // it. With capacities 8 and 3, slot 0 starts at offset 0 and slot 1 at offset 9, and the
    // running offset ends at 13. string_bytes is expected to cover that sum.
    in->chars.assign(c.string_bytes, ' ');
    in->str.resize(c.str_slots.size());
    size_t at = 0;
    for (size_t i = 0; i < c.str_slots.size(); ++i) {
        const StrSlotInit& si = c.str_slots[i];
        qor_namerec& r = in->str[i];
        r.capacity = static_cast<uint16_t>(si.capacity);
        // The text pointers point into chars, so chars must keep its size and storage for as long
        // as the instance lives.
        r.text = in->chars.data() + at;
        at += static_cast<size_t>(si.capacity) + 1;
        // A variable starts at full capacity and all blanks. A constant gets its initial text
        // copied in and its length set to that text's size, and the spare byte stays blank.
        if (si.variable) r.length = r.capacity;
        else {
            std::memcpy(r.text, si.initial.data(), si.initial.size());
            r.length = static_cast<uint16_t>(si.initial.size());
        }
    }
    // The pointer slots start as the code's pointer image. Matrix slots are overwritten below with
    // the storage the matrix actually uses.
    in->ptr.assign(c.pointer_image.begin(), c.pointer_image.end());
    // Only sites with a nonzero hidden_size get a record, so hidden holds one zeroed byte vector
    // per such site and can be shorter than special_sites.
    for (const SpecialSite& site : c.special_sites)
        if (site.hidden_size > 0) in->hidden.emplace_back(static_cast<size_t>(site.hidden_size), 0);
    // One owned store per array, but it is filled only for matrices that have no data of their
    // own.
    in->matrix_store.resize(c.arrays.size());
    for (size_t k = 0; k < c.arrays.size(); ++k) {
        const ArrayTable& a = c.arrays[k];
        std::vector<double*> addr;
        in->extents.push_back({a.rows, a.columns});
        // A matrix lists the addresses of its count consecutive doubles. When the code supplies no
        // data, the instance owns count missing values, and the matrix's pointer slot is pointed
        // at whichever storage is used.
        if (a.matrix) {
            double* data = a.data;
            if (!data) {
                in->matrix_store[k].assign(static_cast<size_t>(a.count), missing());
                data = in->matrix_store[k].data();
            }
            for (int i = 0; i < a.count; ++i) addr.push_back(data + i);
            in->ptr[static_cast<size_t>(a.pointer)] = data;
        } else {
            // In other arrays, a non-numeric element gets a null address. A numeric element gets
            // either its local numeric slot or the address held in its pointer slot, and that
            // address is read once here, at creation.
            for (size_t i = 0; i < a.slots.size(); ++i) {
                if (a.type != 'n') addr.push_back(nullptr);
                else if (a.slots[i] >= 0) addr.push_back(&in->num[a.slots[i]]);
                else addr.push_back(static_cast<double*>(in->ptr[a.pointers[i]]));
            }
        }
        in->array_addresses.push_back(std::move(addr));
    }
    // Base pointers are taken only after every address list has been moved into place.
    for (auto& a : in->array_addresses) in->array_base.push_back(a.data());
    in->active.assign(c.entries.size(), 0);
    in->active_entries.reserve(c.entries.size());   // cmpmact then never allocates
    // Each instance starts with the countdown its session's tier settings give.
    in->tier_countdown = s->tier.countdown();
    // the vectors keep their storage for the instance's life (a reset refills them in place)
    in->native_run = NativeRun{in.get(), in->num.data(), in->ptr.data(), in->array_base.data(),
                               in->extents.data(), in->stack, &in->budget_used, 0, 0, c.code.data(), nullptr,
                               qor::runtime::fault_note_slot(), c.fault_note_texts.data()};
    return in;
}

// Locals back to missing or blank and constants to their values; bindings, run list and the
// extents of resized matrices stay (their storage is filled with missing).
void reset_cmp_instance(cmp_instance* in) {
    const Code& c = *in->code;
    // Refills the numeric slots from the same initial image with the same element count.
    in->num.assign(c.num_init.begin(), c.num_init.end());
    std::fill(in->chars.begin(), in->chars.end(), ' ');
    size_t at = 0;
    for (size_t i = 0; i < c.str_slots.size(); ++i) {
        const StrSlotInit& si = c.str_slots[i];
        qor_namerec& r = in->str[i];
        // Text pointers are recomputed with the same offsets as at creation. Capacity is left as
        // it was, and constants are copied again because the fill above blanked them.
        r.text = in->chars.data() + at;
        at += static_cast<size_t>(si.capacity) + 1;
        if (si.variable) r.length = r.capacity;
        else {
            std::memcpy(r.text, si.initial.data(), si.initial.size());
            r.length = static_cast<uint16_t>(si.initial.size());
        }
    }
    // Only instance-owned matrix storage is reset to missing. Matrices backed by the code's own
    // data keep their contents.
    for (auto& m : in->matrix_store) std::fill(m.begin(), m.end(), missing());
    for (auto& h : in->hidden) std::fill(h.begin(), h.end(), static_cast<unsigned char>(0));
    in->missing_generated = 0;
    in->depth = 0;
    in->put_line.clear();
}

int cmpints(cmp_session** session, const cmp_hooks* hooks) try {
    // Returns 1 for a null out-parameter, 2 when the session cannot be allocated (after reporting
    // through service_failed) and 0 on success. Without hooks the session keeps its default hooks.
    if (!session) return 1;
    *session = nullptr;   // a constructor that throws leaves no stale session behind
    *session = new (std::nothrow) cmp_session();
    if (!*session) {
        qor::runtime::service_failed(__func__, std::bad_alloc());
        return 2;
    }
    if (hooks) (*session)->hooks = *hooks;
    (*session)->tier.mode = default_tier_mode();
    return 0;
}
QOR_SERVICE_CATCH(1)

void cmpends(cmp_session* session) {
    cmpfrng(session, nullptr, nullptr);   // its CALLSUBR guard goes with it
    delete session;
}

int cmpprss(cmp_session* s, const char* statement, int length, char* log, int log_size, char* error, int error_size) try {
    if (!s) return CMP_ERROR;
    // A negative length with a real statement means NUL-terminated. A null statement is passed to
    // push as it is and is never recorded.
    if (statement && length < 0) length = static_cast<int>(std::strlen(statement));
    s->dataflow.reset();
    try {
        // The end marker is not kept. Each other statement appended to pushed gets one matching
        // entry in pushed_refused, set to 1 when push returned a positive code.
        bool marker = statement && std::string_view(statement, static_cast<size_t>(length)) == CMP_END_MARKER;
        if (statement && !marker) s->pushed.emplace_back(statement, static_cast<size_t>(length));
        int rc = s->push(statement, length, log, log_size, error, error_size);
        if (statement && !marker) s->pushed_refused.push_back(rc > 0 ? 1 : 0);
        return rc;
    } catch (const std::bad_alloc&) {
        // Running out of memory counts as one more session error and is logged. Any other
        // exception falls through to the outer handler.
        ++s->errors;
        xpmlog(598, 2797, 0L, "statement");
        return CMP_ERROR;
    }
}
QOR_SERVICE_CATCH(CMP_ERROR)

int cmpopt2(cmp_session* s, int option, int value) try {
    // Returns 0 when the option and value are accepted and 1 for a null session, an unknown option
    // or a bad value.
    if (!s) return 1;
    if (option == 2 || option == 3) {
        // 2 traces statements, 3 also the values assigned; a value of 0 switches tracing off.
        s->trace = value ? option : 0;
        return 0;
    }
    if (option == CMP_OPTION_SAY_CAUSES) {
        s->say_causes = value != 0;
        return 0;
    }
    if (option == CMP_OPTION_BUDGET) {
        if (value < 0) return 1;
        s->budget = value;
        return 0;
    }
    if (option == CMP_OPTION_TIER || option == CMP_OPTION_TIER_THRESHOLD) {
        // The tier mode must be one of AUTO, VM or NATIVE, and the threshold must be at least 1.
        // threshold_given records that the threshold was set explicitly.
        if (option == CMP_OPTION_TIER && value != CMP_TIER_AUTO && value != CMP_TIER_VM && value != CMP_TIER_NATIVE)
            return 1;
        if (option == CMP_OPTION_TIER_THRESHOLD && value < 1) return 1;
        if (option == CMP_OPTION_TIER) s->tier.mode = value;
        else {
            s->tier.threshold = value;
            s->tier.threshold_given = true;
        }
        // instances made already follow the new choice from their next run
        for (auto& in : s->instances) {
            // Switching to VM drops each instance's native entry. Other modes keep whatever entry
            // an instance already has, and every instance restarts its countdown.
            in->native_entry = s->tier.mode == CMP_TIER_VM ? nullptr : in->native_entry;
            in->tier_countdown = s->tier.countdown();
        }
        return 0;
    }
    return 1;
}
QOR_SERVICE_CATCH(1)

int cmpinst(cmp_session* s, const cmp_special_def* def) try {
    // Returns 1 for bad input or a closed session and 2 when a special function of that name
    // exists already; argument counts must lie in 0..64.
    if (!s || !def || !def->name || !def->body || s->closed()) return 1;
    std::string name = name_of(def->name, -1);
    if (!valid_name(name) || def->nargs < 0 || def->nargs > 64 || def->hidden_size < 0) return 1;
    for (const SpecialFunction& f : s->src.specials)
        if (f.name == name) return 2;
    SpecialFunction f;
    f.name = name;
    // The stored def keeps its other fields, but its name, arg_types and text_outputs are null.
    // The function's own name and fields carry those values instead.
    f.def = *def;
    if (def->arg_types) f.arg_types = def->arg_types;
    if (def->text_outputs) f.text_outputs = def->text_outputs;
    f.def.arg_types = nullptr;
    f.def.text_outputs = nullptr;
    f.def.name = nullptr;
    // The option word receives the index the new function takes in specials. With two specials
    // defined already, it receives 2.
    if (def->option_word) *def->option_word = static_cast<uint16_t>(s->src.specials.size());
    s->src.specials.push_back(std::move(f));
    return 0;
}
QOR_SERVICE_CATCH(1)

int cmpdirect(cmp_session* s, const char* name, const cmp_direct_call* call) try {
    // Attaches a direct-call description to a special function that already exists; a later call
    // replaces an earlier one. Returns 1 when no special has that name.
    if (!s || !name || !call || !call->entry || call->nargs < 0 || call->nargs > 64 || s->closed()) return 1;
    const std::string upper = name_of(name, -1);
    for (SpecialFunction& f : s->src.specials)
        if (f.name == upper) {
            f.direct = *call;
            return 0;
        }
    return 1;
}
QOR_SERVICE_CATCH(1)

int cmpfunc1(cmp_session* s, const char* name, double (*fn)(double)) try {
    if (!s || !fn || s->closed()) return 1;
    // Appends without looking for an existing entry of the same name; a null name becomes the
    // empty string.
    s->lib1.emplace_back(name_of(name, -1), fn);
    return 0;
}
QOR_SERVICE_CATCH(1)

int cmpfunc2(cmp_session* s, const char* name, double (*fn)(double, double)) try {
    if (!s || !fn || s->closed()) return 1;
    s->lib2.emplace_back(name_of(name, -1), fn);
    return 0;
}
QOR_SERVICE_CATCH(1)

int cmpfault(cmp_session* s, const char* name) try {
    // The name must belong to a one- or two-argument library function or to a special function,
    // else 1 is returned. The map is keyed by the upper-cased form and holds the name as the
    // caller spelled it.
    if (s == nullptr || name == nullptr || s->closed()) return 1;
    const std::string upper = name_of(name, -1);
    bool known = false;
    for (const auto& f : s->lib1) known = known || f.first == upper;
    for (const auto& f : s->lib2) known = known || f.first == upper;
    for (const SpecialFunction& f : s->src.specials) known = known || f.name == upper;
    if (!known) return 1;
    s->user_c_functions[upper] = name;
    qor::runtime::watch_faults();
    return 0;
}
QOR_SERVICE_CATCH(1)

int cmpfnown(cmp_session* s, const char* name) try {
    // Returns 1 as soon as the name matches a builtin, a library function or a special function.
    // It returns 0 for a null argument or no match, and the builtin's index is not used here.
    if (s == nullptr || name == nullptr) return 0;
    const std::string n = name_of(name, -1);
    int index = -1;
    if (qor::cmp::find_builtin(n, &index) != nullptr) return 1;
    for (const auto& f : s->lib1)
        if (f.first == n) return 1;
    for (const auto& f : s->lib2)
        if (f.first == n) return 1;
    for (const SpecialFunction& f : s->src.specials)
        if (f.name == n) return 1;
    return 0;
}
QOR_SERVICE_CATCH(0)

cmp_symbol* cmpsyms(cmp_session* s, const char* name, int length) try {
    if (!s) return nullptr;
    // Looks the name up and never creates a symbol.
    return s->src.find(name_of(name, length));
}
QOR_SERVICE_CATCH(nullptr)

cmp_symbol* cmpsymd(cmp_session* s, const char* name, int length, char kind, char type) try {
    // Only variables of type 'n' or 'c' can be declared. An existing symbol is returned as it
    // stands, even if its type differs and even in a closed session; for example, declaring X as
    // 'c' when X exists as 'n' returns the 'n' symbol. A new symbol is made only while the session
    // is open.
    if (!s || kind != 'v' || (type != 'n' && type != 'c')) return nullptr;
    std::string n = name_of(name, length);
    if (!valid_name(n)) return nullptr;
    if (cmp_symbol* sym = s->src.find(n)) return sym;
    if (s->closed()) return nullptr;
    cmp_symbol* sym = s->src.add(n, kind, type);
    sym->type_known = true;
    return sym;
}
QOR_SERVICE_CATCH(nullptr)

cmp_symbol* cmplstv(cmp_session* s) { return s && !s->src.symbols.empty() ? s->src.symbols.front().get() : nullptr; }
cmp_symbol* cmpsymnext(const cmp_symbol* sym) { return sym ? sym->next : nullptr; }
const char* cmpsymname(const cmp_symbol* sym) { return sym ? sym->name.c_str() : ""; }
int cmpsymflags(const cmp_symbol* sym) { return sym ? sym->flags : 0; }

int cmppdvb(cmp_session* s, cmp_symbol* sym, double* address) try {
    // Binds a numeric variable to host storage. A symbol that is already bound only has the
    // address in its slot replaced. A local symbol gets a fresh pointer slot, with bound_addresses
    // grown to match. Any other storage returns 2.
    if (!s || !sym || !address || s->closed() || sym->type != 'n' || sym->kind != 'v') return 1;
    if (sym->storage == SymStorage::Bound) {
        s->src.bound_addresses[sym->pointer] = address;
        return 0;
    }
    if (sym->storage != SymStorage::Local) return 2;
    sym->storage = SymStorage::Bound;
    sym->pointer = s->src.pointer_slots++;
    s->src.bound_addresses.resize(static_cast<size_t>(s->src.pointer_slots), nullptr);
    s->src.bound_addresses[sym->pointer] = address;
    return 0;
}
QOR_SERVICE_CATCH(1)

// A character symbol on engine storage is read and written like a character member: the field
// at offset 0 of a pointer slot of its own that holds the storage's address.
int cmppdvt(cmp_session* s, cmp_symbol* sym, char* address, int length) try {
    if (!s || !sym || !address || s->closed() || sym->type != 'c' || sym->kind != 'v' || length < 1 || length > 32767)
        return 1;
    // text_bound marks this binding apart from structure members, which use Member storage too.
    // Rebinding replaces the address and the length but keeps the slot.
    if (sym->text_bound) {
        s->src.bound_addresses[static_cast<size_t>(sym->pointer)] = reinterpret_cast<double*>(address);
        sym->length = length;
        return 0;
    }
    // The first binding turns a local character variable into a member at offset 0 of a new
    // pointer slot. The address is held in the double* table, so it is cast.
    if (sym->storage != SymStorage::Local) return 2;
    sym->storage = SymStorage::Member;
    sym->text_bound = true;
    sym->type_known = true;
    sym->length = length;
    sym->offset = 0;
    sym->pointer = s->src.pointer_slots++;
    s->src.bound_addresses.resize(static_cast<size_t>(s->src.pointer_slots), nullptr);
    s->src.bound_addresses[static_cast<size_t>(sym->pointer)] = reinterpret_cast<double*>(address);
    return 0;
}
QOR_SERVICE_CATCH(1)

int cmpinss(cmp_session* s, const char* name, int length, const cmp_member* members, int count, int size) try {
    // Returns 1 for bad arguments or a bad name, 2 for a duplicate structure and 3 for a bad
    // member. A member must be a number or a pointer, its offset a multiple of 8 and its width
    // within size. With size 24, a number member may sit at 0, 8 or 16 but not at 24.
    if (!s || s->closed() || count < 0 || (count > 0 && !members) || size < 0) return 1;
    std::string n = name_of(name, length);
    if (!valid_name(n)) return 1;
    for (const Structure& st : s->src.structures)
        if (st.name == n) return 2;
    Structure st;
    st.name = n;
    st.size = size;
    for (int i = 0; i < count; ++i) {
        const cmp_member& m = members[i];
        std::string mn = name_of(m.name, -1);
        int width = m.kind == CMP_MEMBER_POINTER ? static_cast<int>(sizeof(double*)) : static_cast<int>(sizeof(double));
        if (!valid_name(mn) || (m.kind != CMP_MEMBER_NUMBER && m.kind != CMP_MEMBER_POINTER) || m.offset < 0 ||
            m.offset > size - width || m.offset % 8 != 0)
            return 3;
        st.members.push_back(m);
        st.member_names.push_back(mn);
        // members, member_names and text_lengths stay parallel, and number and pointer members
        // record length 0.
        st.text_lengths.push_back(0);
    }
    s->src.structures.push_back(std::move(st));
    return 0;
}
QOR_SERVICE_CATCH(1)

int cmpinsc(cmp_session* s, const char* structure, int slength, const char* member, int mlength, int offset,
            int length) try {
    // Adds a text member to an existing structure. Returns 2 once any instance of the structure
    // exists or when the member name is taken, and 3 when the length is outside 1..32767 or the
    // text does not fit. With size 24 and length 10, the offset may be at most 14, and no
    // alignment is required.
    if (!s || s->closed()) return 1;
    std::string sn = name_of(structure, slength), mn = name_of(member, mlength);
    Structure* st = nullptr;
    for (Structure& x : s->src.structures)
        if (x.name == sn) st = &x;
    if (!st || !valid_name(mn)) return 1;
    for (const StructInstance& si : s->src.instances)
        if (si.structure == static_cast<int>(st - s->src.structures.data())) return 2;   // instances made already
    for (const std::string& n : st->member_names)
        if (n == mn) return 2;
    if (length < 1 || length > 32767 || offset < 0 || offset > st->size - length) return 3;
    st->members.push_back(cmp_member{nullptr, CMP_MEMBER_TEXT, offset});
    st->member_names.push_back(mn);
    st->text_lengths.push_back(length);
    return 0;
}
QOR_SERVICE_CATCH(1)

int cmpstri(cmp_session* s, const char* structure, int slength, const char* instance, int ilength, int bare_names) try {
    // Makes a named instance of a structure with its own pointer slot, which stays null until a
    // base is set. Each member becomes the symbol INSTANCE.MEMBER, plus the bare member name when
    // bare_names is set.
    if (!s || s->closed()) return 1;
    std::string sn = name_of(structure, slength), in = name_of(instance, ilength);
    int idx = -1;
    for (size_t i = 0; i < s->src.structures.size(); ++i)
        if (s->src.structures[i].name == sn) idx = static_cast<int>(i);
    if (idx < 0 || !valid_name(in)) return 1;
    for (const StructInstance& si : s->src.instances)
        if (si.name == in) return 2;
    const Structure& st = s->src.structures[idx];
    // Every name is checked before any symbol is added, so a return of 3 leaves the symbol table
    // unchanged.
    for (size_t i = 0; i < st.members.size(); ++i) {
        if (s->src.find(in + "." + st.member_names[i])) return 3;
        if (bare_names && s->src.find(st.member_names[i])) return 3;
    }
    StructInstance si;
    si.name = in;
    si.structure = idx;
    si.pointer = s->src.pointer_slots++;
    si.bare_names = bare_names != 0;
    s->src.bound_addresses.resize(static_cast<size_t>(s->src.pointer_slots), nullptr);
    for (size_t i = 0; i < st.members.size(); ++i) {
        std::vector<std::string> names{in + "." + st.member_names[i]};
        if (bare_names) names.push_back(st.member_names[i]);
        for (const std::string& n : names) {
            bool text = st.members[i].kind == CMP_MEMBER_TEXT;
            cmp_symbol* sym = s->src.add(n, 'v', text ? 'c' : 'n');
            if (text) sym->length = st.text_lengths[i];
            sym->type_known = true;
            // Every member symbol shares the instance's slot and keeps its member offset. A
            // pointer member is read through the pointer stored at that offset.
            sym->storage = st.members[i].kind == CMP_MEMBER_POINTER ? SymStorage::PointerMember : SymStorage::Member;
            sym->pointer = si.pointer;
            sym->offset = st.members[i].offset;
        }
    }
    s->src.instances.push_back(si);
    return 0;
}
QOR_SERVICE_CATCH(1)

int cmpgetl(cmp_session* s, const char* label, int length) {
    // Gives the entry index of a label in the generated code, or -1 before generation or when no
    // entry has that name.
    if (!s || !s->code) return -1;
    std::string n = name_of(label, length);
    const auto& names = s->code->entry_names;
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == n) return static_cast<int>(i);
    return -1;
}

cmp_instance* cmpinsb(cmp_session* s, int block) {
    // Blocks index the session's instance list directly.
    if (!s || block < 0 || block >= static_cast<int>(s->instances.size())) return nullptr;
    return s->instances[block].get();
}

int cmpbasei(cmp_session* s, const char* instance, int length) {
    // The value returned is the instance's pointer-slot index, valid both for cmpbase and as an
    // index into the array cmpbasev returns.
    if (!s) return -1;
    std::string n = name_of(instance, length);
    for (const StructInstance& si : s->src.instances)
        if (si.name == n) return si.pointer;
    return -1;
}

// The slot array may be written directly; cmpbase writes into the same slots.
void** cmpbasev(cmp_instance* in) { return in ? in->ptr.data() : nullptr; }

int cmpbase(cmp_instance* in, const char* instance, int length, void* base) try {
    // Sets the base for one instance only. Returns 2 when the structure instance is unknown, which
    // includes the case of a session-less lookup.
    if (!in) return 1;
    int slot = cmpbasei(in->session, instance, length);
    if (slot < 0) return 2;
    in->ptr[slot] = base;
    return 0;
}
QOR_SERVICE_CATCH(1)

double* cmppdva(cmp_instance* in, cmp_symbol* sym) {
    // Resolves a numeric variable for one instance. A local comes from its numeric slot and a
    // bound variable from its pointer slot. A member is base plus offset, so a base B with offset
    // 16 gives B+16. A pointer member is the double* stored at that spot. An unset base gives
    // null.
    if (!in || !sym || sym->kind != 'v' || sym->type != 'n') return nullptr;
    switch (sym->storage) {
        case SymStorage::Local: return sym->slot >= 0 ? &in->num[sym->slot] : nullptr;
        case SymStorage::Bound: return static_cast<double*>(in->ptr[sym->pointer]);
        case SymStorage::Member:
            return in->ptr[sym->pointer] ? reinterpret_cast<double*>(static_cast<char*>(in->ptr[sym->pointer]) + sym->offset) : nullptr;
        case SymStorage::PointerMember:
            return in->ptr[sym->pointer] ? *reinterpret_cast<double**>(static_cast<char*>(in->ptr[sym->pointer]) + sym->offset) : nullptr;
    }
    return nullptr;
}

int cmptext(cmp_instance* in, cmp_symbol* sym, char* out, int size) try {
    // Copies text with its trailing blanks dropped, truncated to size-1 bytes and NUL-terminated,
    // and returns the count copied. For example "AB  " with size 2 trims to "AB" and then copies
    // just "A", returning 1.
    if (!in || !sym || sym->type != 'c' || sym->kind != 'v' || !out || size <= 0) return -1;
    const char* text = nullptr;
    int n = 0;
    // Member text, which includes text bound to engine storage, is measured with strnlen up to the
    // member length, so a field without a terminator stops at that length.
    if (sym->storage == SymStorage::Member) {
        if (!in->ptr[sym->pointer]) return -1;
        text = static_cast<const char*>(in->ptr[sym->pointer]) + sym->offset;
        n = static_cast<int>(strnlen(text, static_cast<size_t>(sym->length)));
    } else {
        if (sym->slot < 0) return -1;
        text = in->str[sym->slot].text;
        n = in->str[sym->slot].length;
    }
    while (n > 0 && text[n - 1] == ' ') --n;
    n = std::min(n, size - 1);
    std::memcpy(out, text, static_cast<size_t>(n));
    out[n] = '\0';
    return n;
}
QOR_SERVICE_CATCH(-1)

int cmpmact(cmp_instance* in, int entry, int on) try {
    // Switches one entry on or off and makes runs follow the run list; nothing here switches the
    // list off again. With entries 1 and 3 on, the list is [1, 3].
    if (!in || entry < 0 || entry >= static_cast<int>(in->active.size())) return 1;
    in->active[entry] = on ? 1 : 0;
    in->use_run_list = true;
    // The list a run walks: the entries switched on, in program order (its storage stays).
    in->active_entries.clear();
    for (size_t e = 0; e < in->active.size(); ++e)
        if (in->active[e]) in->active_entries.push_back(static_cast<uint32_t>(e));
    return 0;
}
QOR_SERVICE_CATCH(1)

int cmpfrun(cmp_instance* in, double state) {
    // The state is stored before the run so the run sees it, and the run's result is returned
    // unchanged.
    if (!in) return 1;
    in->state = state;
    return in->run();
}

int cmptier(const cmp_instance* in) {
    if (!in) return 0;
    // Reports NATIVE when the instance holds a native entry and VM otherwise; a null instance
    // gives 0.
    return in->native_entry ? CMP_TIER_NATIVE : CMP_TIER_VM;
}

// Counts the missing values generated since creation or the last reset.
long cmpmissn(const cmp_instance* in) { return in ? in->missing_generated : 0; }

int cmpmuse(cmp_session* s, size_t counters[17]) try {
    if (!s || !counters) return 1;
    // All 17 counters are zeroed, but only the first four are filled: symbol bytes, then
    // instruction bytes, initial numeric bytes and string bytes. The last three are filled only
    // after generation.
    for (int i = 0; i < 17; ++i) counters[i] = 0;
    counters[0] = s->src.symbols.size() * sizeof(cmp_symbol);
    if (s->code) {
        counters[1] = s->code->code.size() * sizeof(Instr);
        counters[2] = s->code->num_init.size() * sizeof(double);
        counters[3] = s->code->string_bytes;
    }
    return 0;
}
QOR_SERVICE_CATCH(1)
