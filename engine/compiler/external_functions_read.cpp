// Reading the definitions of external C functions: the library handle (efnclib, efnclbf), the
// walk over the function libraries' catalogs (efninit), and one definition entry with its
// modules, missing-value mapping, functions, structures, enumerations and constants.
#include <atomic>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/compiler/external_functions.h"
#include "host/catalog.h"
#include "host/kit.h"
#include "host/lists.h"
#include "host/print.h"

namespace {

// Every allocation made while reading is labelled with this text, and each allocation failure is
// reported as kNoMemory (1016).
constexpr const char* kLabel = "external function definitions";
constexpr int kNoMemory = 1016;

// The storage is zero-filled, so new records start with null links, zero counts and empty names,
// and only the fields read need setting.
void* zeroed(qor_pool* pool, size_t bytes) { return xmalloc_labelled(pool, bytes, QOR_ALLOC_ZERO, kLabel); }

// A NUL-terminated copy in the pool (null when memory runs out).
char* copy_text(qor_pool* pool, std::string_view text) {
    // One byte more than the text holds the terminator, which the zero fill already provides. An
    // empty view gives a one-byte empty string rather than null.
    auto* out = static_cast<char*>(zeroed(pool, text.size() + 1));
    if (out != nullptr && !text.empty()) std::memcpy(out, text.data(), text.size());
    return out;
}

// The copy is cut to 32 characters so that to[32] always holds the terminator; a 40-character name
// keeps its first 32.
void copy_name(char (&to)[33], std::string_view text) {
    const size_t n = std::min(text.size(), sizeof to - 1);
    if (n > 0) std::memcpy(to, text.data(), n);   // an empty view may hold no address
    to[n] = '\0';
}

// The result is blank-padded to exactly 8 bytes with no terminator, and longer text is cut. With
// upper set, "work" becomes "WORK    ".
void pad8(char (&to)[8], std::string_view text, bool upper) {
    std::memset(to, ' ', 8);
    for (size_t i = 0; i < text.size() && i < 8; ++i)
        to[i] = upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(text[i]))) : text[i];
}

// Compares counted texts without regard to case; the lengths must be equal, so trailing blanks
// count and callers trim padded fields first.
bool same_text(const char* a, int la, const char* b, int lb) {
    if (la != lb) return false;
    for (int i = 0; i < la; ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The length without trailing blanks: "WORK    " gives 4, and eight blanks give 0.
int trimmed8(const char (&text)[8]) {
    int n = 8;
    while (n > 0 && text[n - 1] == ' ') --n;
    return n;
}

// The text lines of a sublist, copied into the pool: 0 or kNoMemory.
int read_lines(qor_pool* pool, const qor_list* list, std::string_view name, char*** lines, int32_t* count) {
    *lines = nullptr;
    *count = 0;
    // A missing sublist, a failed lookup and an empty sublist all succeed with a null array and a
    // count of 0.
    qor_list* sub = nullptr;
    if (slgnl(list, name, &sub) != 0 || sub == nullptr || slcnt(sub) == 0) return 0;
    const int n = slcnt(sub);
    *lines = static_cast<char**>(zeroed(pool, sizeof(char*) * static_cast<size_t>(n)));
    if (*lines == nullptr) return kNoMemory;
    // List items are numbered from 1. An item that cannot be read as text is skipped, so *count
    // can end below n while the array keeps n slots.
    for (int i = 1; i <= n; ++i) {
        std::string_view text;
        if (slitmc(sub, i, &text) != 0) continue;
        char* copy = copy_text(pool, text);
        if (copy == nullptr) return kNoMemory;
        (*lines)[(*count)++] = copy;
    }
    return 0;
}

// The value starts at the default, so an absent item gives if_absent even when slgni leaves the
// value untouched.
int32_t item_int(const qor_list* list, std::string_view name, int32_t if_absent) {
    int32_t value = if_absent;
    slgni(list, name, &value, if_absent);
    return value;
}

// The view points into the list's own storage. Everything that must outlive the list is copied
// into the pool with copy_text or copy_name.
std::string_view item_text(const qor_list* list, std::string_view name) {
    std::string_view value;
    slgnc(list, name, &value, {});
    return value;
}

// The argument records of an ARGS sublist (or a structure's members): 0 or kNoMemory.
int read_arguments(qor_pool* pool, const qor_list* list, EFNARG** args, int32_t* count) {
    *args = nullptr;
    *count = 0;
    // As with read_lines, a missing or empty ARGS sublist is not an error and leaves no arguments.
    qor_list* sub = nullptr;
    if (slgnl(list, "ARGS", &sub) != 0 || sub == nullptr || slcnt(sub) == 0) return 0;
    const int n = slcnt(sub);
    *args = static_cast<EFNARG*>(zeroed(pool, sizeof(EFNARG) * static_cast<size_t>(n)));
    if (*args == nullptr) return kNoMemory;
    for (int i = 1; i <= n; ++i) {
        qor_list* item = nullptr;
        // An unreadable item is skipped without taking a slot, so the count covers only the
        // records filled.
        if (slitml(sub, i, &item) != 0 || item == nullptr) continue;
        EFNARG& a = (*args)[(*count)++];
        copy_name(a.label, item_text(item, "LABEL"));
        copy_name(a.name, item_text(item, "ARGNAME"));
        copy_name(a.structure, item_text(item, "STRNAME"));
        // An argument without ARGCODE is a double, and DIM1 and DIM2 default to 0, which means a
        // single value rather than an array.
        a.code = item_int(item, "ARGCODE", EFN_DOUBLE);
        a.modifier = item_int(item, "MODIFIER", 0);
        a.dim1 = item_int(item, "DIM1", 0);
        a.dim2 = item_int(item, "DIM2", 0);
    }
    return 0;
}

// The library record of a name, reused when library, entry and catalog equal an existing one.
int getlib(EFNHANDLE* handle, const char* name) {
    // The name is split into at most three parts. Parts that are not given take the defaults WORK,
    // MODELS and CMPSUB.
    const char* parts[3] = {};
    int lengths[3] = {};
    const int n = znamdiv(name, -1, parts, lengths);
    // One part is a catalog, two are library and catalog, three add the entry. For example,
    // "LIB.CAT" gives LIB.CAT.CMPSUB, and "FUNCS" gives WORK.FUNCS.CMPSUB.
    std::string_view library = "WORK", catalog = "MODELS", entry = "CMPSUB";
    if (n == 3) library = {parts[0], size_t(lengths[0])}, catalog = {parts[1], size_t(lengths[1])},
                entry = {parts[2], size_t(lengths[2])};
    else if (n == 2) library = {parts[0], size_t(lengths[0])}, catalog = {parts[1], size_t(lengths[1])};
    else if (n == 1) catalog = {parts[0], size_t(lengths[0])};
    else return 0;   // an empty or malformed name names nothing
    // A part too long for its field names nothing: no record is added, and the return is 0, not a
    // failure.
    if (library.size() > 8 || catalog.size() > 32 || entry.size() > 32) return 0;
    // The library is kept upper-cased and padded to 8, the same form as stored records, so the
    // comparison below is like against like.
    char padded[8];
    pad8(padded, library, true);
    // A library, catalog and entry already recorded is not added again, so repeated names cost
    // nothing.
    for (const EFNLIBREC* r = handle->libraries; r != nullptr; r = r->link)
        if (same_text(r->library, 8, padded, 8) && same_text(r->catalog, r->catalog_length, catalog.data(),
                                                             static_cast<int>(catalog.size())) &&
            same_text(r->entry, r->entry_length, entry.data(), static_cast<int>(entry.size())))
            return 0;
    // The new record goes to the head of the chain, so the chain runs newest first; efninit walks
    // it in reverse.
    auto* r = static_cast<EFNLIBREC*>(zeroed(handle->pool, sizeof(EFNLIBREC)));
    if (r == nullptr) return kNoMemory;
    std::memcpy(r->library, padded, 8);
    r->catalog_length = static_cast<int32_t>(catalog.size());
    // The catalog and entry are stored without a terminator, and their lengths are kept beside
    // them.
    std::memcpy(r->catalog, catalog.data(), catalog.size());
    r->entry_length = static_cast<int32_t>(entry.size());
    std::memcpy(r->entry, entry.data(), entry.size());
    r->link = handle->libraries;
    handle->libraries = r;
    return 0;
}

// The catalog of a library record is read once: true when it was read before (else recorded).
int catalog_seen(EFNCONTROL* control, const EFNLIBREC* library, bool* seen) {
    // Library records that differ only in entry share a catalog, which is compared on the trimmed
    // library and the catalog, so the catalog is read once.
    const int ll = trimmed8(library->library);
    for (const EFNCATREC* c = control->catalogs; c != nullptr; c = c->link)
        if (same_text(c->library, c->library_length, library->library, ll) &&
            same_text(c->catalog, c->catalog_length, library->catalog, library->catalog_length)) {
            *seen = true;
            return 0;
        }
    *seen = false;
    // The catalog is recorded before it is read, so a later library record naming it is skipped
    // whether or not this read succeeds.
    auto* c = static_cast<EFNCATREC*>(zeroed(control->pool, sizeof(EFNCATREC)));
    if (c == nullptr) return kNoMemory;
    c->library_length = ll;
    std::memcpy(c->library, library->library, static_cast<size_t>(ll));
    c->catalog_length = library->catalog_length;
    std::memcpy(c->catalog, library->catalog, static_cast<size_t>(library->catalog_length));
    c->link = control->catalogs;
    control->catalogs = c;
    return 0;
}

// The definition entries of one catalog of one member type, in name order: 0 or the first failure.
int read_entries(EFNCONTROL* control, qor_catalog* catalog, std::string_view type) {
    // Starts at 0, so a catalog with no entries of this type succeeds.
    int rc = 0;
    qor_member_dir* dir = nullptr;
    // When no directory opens for the type, nothing is read and 0 is returned.
    if (xldopen(catalog, type, &dir) == 0 && dir != nullptr) {
        qor_member_info info;
        // The loop stops at the first failure, but the directory is still closed below.
        while (rc == 0 && xldread(dir, &info) == 0) {
            qor_entry* entry = nullptr;
            // An entry that cannot be opened is skipped, not counted as a failure.
            if (xlmopen(catalog, info.name, type, QOR_CO_INPUT, &entry) != 0 || entry == nullptr) continue;
            qor_list* definition = nullptr;
            if (slnewl(&definition, nullptr, 0) == 0) {
                rc = kNoMemory;
            } else {
                if (afrdlst(entry, definition) == 0) {
                    // Counts every entry whose list was read, whatever read_efnlist then returns.
                    ++control->entries_read;
                    rc = read_efnlist(nullptr, control, definition);
                }
                // The list is freed here, after read_efnlist. That is why every text kept from it
                // was copied into the pool.
                slfree(slid(definition), 0);
            }
            xlmclos(entry, 0);
        }
        xldclos(dir);
    }
    return rc;
}

// The definition entries of one catalog: those of the packages' member type, then those that
// earlier builds wrote under the old one.
int read_catalog(EFNCONTROL* control, const EFNLIBREC* library) {
    // The stored library is blank-padded, so it is trimmed to form the libref.
    const std::string_view libref(library->library, static_cast<size_t>(trimmed8(library->library)));
    const std::string_view catalog_name(library->catalog, static_cast<size_t>(library->catalog_length));
    qor_catalog* catalog = nullptr;
    // A library without the catalog defines nothing.
    if (xlopen(libref, catalog_name, QOR_CO_INPUT, &catalog) != 0 || catalog == nullptr) return 0;
    // Entries of the old type are read only when the current type succeeded. Functions are
    // appended in order, so those of the current type come first.
    int rc = read_entries(control, catalog, QOR_FUNCTION_PACKAGE_TYPE);
    if (rc == 0) rc = read_entries(control, catalog, QOR_FUNCTION_PACKAGE_OLD_TYPE);
    xlclose(catalog, 0);
    return rc;
}

}  // namespace

// The handle is created on the first call. Later calls add library records to the same handle and
// read again, and catalogs read before are skipped.
int efnclib(const char* const* names, int count, qor_pool* pool, EFNHANDLE** handle) {
    if (handle == nullptr) return 1;
    if (*handle == nullptr) {
        // Without a caller's pool, the handle gets its own pool of 512 and 1024, which holds every
        // record and is destroyed by efnclbf.
        qor_pool* own = pool != nullptr ? pool : xmpoolc(512, 1024, 0);
        if (own == nullptr) return kNoMemory;
        *handle = static_cast<EFNHANDLE*>(zeroed(own, sizeof(EFNHANDLE)));
        if (*handle == nullptr) {
            // Only a pool created by this call is destroyed when the handle cannot be allocated.
            if (pool == nullptr) xmpoold(own);
            return kNoMemory;
        }
        (*handle)->pool = own;
        (*handle)->control.pool = own;
        // Each new handle takes the next value of one counter shared by all handles. A record
        // holding a handle's address can then tell a new handle at the same address from an old
        // one.
        static std::atomic<uint64_t> loads{0};
        (*handle)->generation = ++loads;
    }
    // getlib fails only when memory runs out, so any failure here is kNoMemory.
    for (int i = 0; i < count; ++i)
        if (names[i] != nullptr && getlib(*handle, names[i]) != 0) return kNoMemory;
    // The library structure is built only after every catalog has been read without failure.
    const int read = efninit(&(*handle)->control, (*handle)->libraries);
    if (read != 0) return read;
    return efn_build_unit(&(*handle)->control);
}

void efnclbf(EFNHANDLE** handle) {
    // The modules and generators are released while the records that name them still exist.
    if (handle == nullptr || *handle == nullptr) return;
    efnterm(&(*handle)->control);
    // The handle itself lives in its pool, so the pool is taken from it before the handle is
    // cleared and the pool destroyed.
    qor_pool* pool = (*handle)->pool;
    *handle = nullptr;
    // Every record of the handle lives in its pool.
    xmpoold(pool);
}

int efninit(EFNCONTROL* control, const EFNLIBREC* libraries) {
    // A control without a pool cannot hold records; that gives 1, not kNoMemory.
    if (control == nullptr || control->pool == nullptr) return 1;
    // Oldest library first: the records are chained newest first.
    int n = 0;
    for (const EFNLIBREC* r = libraries; r != nullptr; r = r->link) ++n;
    // Each pass walks from the head to position want. For C->B->A, want 2 gives A, then B, then C.
    for (int want = n - 1; want >= 0; --want) {
        const EFNLIBREC* r = libraries;
        for (int i = 0; i < want; ++i) r = r->link;
        bool seen = false;
        // Recording a catalog can fail only for lack of memory.
        if (catalog_seen(control, r, &seen) != 0) return kNoMemory;
        if (seen) continue;
        const int rc = read_catalog(control, r);
        if (rc != 0) return rc;
    }
    return 0;
}

int read_efnlist(const qor_list*, EFNCONTROL* control, const qor_list* definition) {
    // Only the presence of VERSION matters, not its value. It decides whether modules are loaded
    // and whether efnload accepts the functions.
    const bool has_version = slsrchn(definition, "VERSION") > 0;
    int16_t stdcall = 0;
    slgns(definition, "STDCALL", &stdcall, 0);
    // The entry's modules: loaded only for entries of the current format.
    void** modules = nullptr;
    int module_count = 0;
    qor_list* libs = nullptr;
    if (has_version && slgnl(definition, "INCLIBS", &libs) == 0 && libs != nullptr && slcnt(libs) > 0) {
        module_count = slcnt(libs);
        // Every entry gets a fresh array that holds the old modules plus the new ones. It replaces
        // control->modules, and the old array stays in the pool.
        modules = static_cast<void**>(zeroed(control->pool, sizeof(void*) * static_cast<size_t>(module_count)));
        auto** all = static_cast<void**>(
            zeroed(control->pool, sizeof(void*) * static_cast<size_t>(control->module_count + module_count)));
        if (modules == nullptr || all == nullptr) return kNoMemory;
        for (int i = 1; i <= module_count; ++i) {
            std::string_view name;
            // An unreadable item, or a module that fails to load, leaves a null slot, which
            // efnload skips and module_count still counts.
            if (slitmc(libs, i, &name) != 0) continue;
            const std::string text(name);
            modules[i - 1] = efn_loadModule(text.c_str(), nullptr);
        }
        // Every module is kept in the control, to be released at the end.
        for (int i = 0; i < control->module_count; ++i) all[i] = control->modules[i];
        for (int i = 0; i < module_count; ++i) all[control->module_count + i] = modules[i];
        control->modules = all;
        control->module_count += module_count;
    }
    // With modules_only set, only the modules are loaded; no functions, structures, enumerations
    // or constants are kept.
    if (control->modules_only) return 0;
    const std::string_view registration = item_text(definition, "REGNAME");
    // An entry with a nonzero DEMO item adds nothing beyond its modules.
    if (item_int(definition, "DEMO", 0) != 0) return 0;
    const EFNMAPMISS* mapping = nullptr;
    qor_list* map = nullptr;
    if (slgnl(definition, "MAPMISS", &map) == 0 && map != nullptr) {
        auto* m = static_cast<EFNMAPMISS*>(zeroed(control->pool, sizeof(EFNMAPMISS)));
        if (m == nullptr) return kNoMemory;
        pad8(m->registration, registration, true);
        struct Flag {
            const char* set;
            uint16_t bit;
        };
        // Each nonzero SET item sets its bit, marking which kinds of value the entry maps to
        // missing.
        const Flag flags[] = {{"INTSET", EFN_MAP_INT},   {"UINTSET", EFN_MAP_UINT},   {"LONGSET", EFN_MAP_LONG},
                              {"ULONGSET", EFN_MAP_ULONG}, {"SHRTSET", EFN_MAP_SHRT}, {"USHRTSET", EFN_MAP_USHRT},
                              {"DBLSET", EFN_MAP_DBL},   {"PTRSET", EFN_MAP_PTR}};
        for (const Flag& f : flags)
            if (item_int(map, f.set, 0) != 0) m->flags = static_cast<uint16_t>(m->flags | f.bit);
        // One double is reused for each value and then converted to the field's type. For example,
        // an INTMISS of -1 gives an int_value of -1, and 2.9 gives 2.
        double value = 0;
        slgnd(map, "INTMISS", &value, 0);
        m->int_value = static_cast<int32_t>(value);
        slgnd(map, "UINTMISS", &value, 0);
        m->uint_value = static_cast<uint32_t>(value);
        slgnd(map, "LONGMISS", &value, 0);
        m->long_value = static_cast<int64_t>(value);
        slgnd(map, "ULONGMISS", &value, 0);
        m->ulong_value = static_cast<uint64_t>(value);
        slgnd(map, "SHRTMISS", &value, 0);
        m->short_value = static_cast<int16_t>(value);
        // The double value is read straight into its field, with no conversion.
        slgnd(map, "DBLMISS", &m->double_value, 0);
        m->link = control->mappings;
        control->mappings = m;
        mapping = m;
    }
    qor_list* functions = nullptr;
    if (slgnl(definition, "FUNCS", &functions) == 0 && functions != nullptr) {
        // The last function before this entry is remembered, so the loop below gives the mapping
        // only to the functions this entry added. With none before, it starts at the head.
        EFNFUNC* before = control->functions_last;
        const int rc = get_funcs(control, functions, modules, module_count, stdcall, has_version ? 1 : 0, definition);
        if (rc != 0) return rc;
        for (EFNFUNC* f = before != nullptr ? before->link : control->functions; f != nullptr; f = f->link)
            f->mapping = mapping;
    }
    qor_list* sub = nullptr;
    // A failure while reading structures, enumerations or constants is reported as kNoMemory.
    if (slgnl(definition, "STRUCTS", &sub) == 0 && sub != nullptr && get_strc(control, sub) != 0) return kNoMemory;
    if (slgnl(definition, "ENUMS", &sub) == 0 && sub != nullptr && get_enum(control, sub) != 0) return kNoMemory;
    if (slgnl(definition, "DEFINES", &sub) == 0 && sub != nullptr && get_defines(control, sub) != 0) return kNoMemory;
    return 0;
}

int get_funcs(EFNCONTROL* control, const qor_list* functions, void** modules, int module_count, int stdcall,
              int has_version, const qor_list* definition) {
    // THREADSAFE and REGNAME belong to the entry, and every function of the entry takes them.
    int16_t threadsafe = 0;
    slgns(definition, "THREADSAFE", &threadsafe, 0);
    const std::string_view registration = item_text(definition, "REGNAME");
    for (int i = 1; i <= slcnt(functions); ++i) {
        qor_list* item = nullptr;
        if (slitml(functions, i, &item) != 0 || item == nullptr) continue;
        const std::string_view name = item_text(item, "FNCNAME");
        // A function without a name is skipped before any storage is taken.
        if (name.empty()) continue;   // a function without a name is skipped
        auto* f = static_cast<EFNFUNC*>(zeroed(control->pool, sizeof(EFNFUNC)));
        if (f == nullptr) return kNoMemory;
        copy_name(f->name, name);
        const std::string_view label = item_text(item, "LABEL");
        // A missing label becomes eight blanks.
        copy_name(f->label, label.empty() ? std::string_view("        ") : label);
        // As with arguments, RETCODE defaults to double.
        f->return_code = item_int(item, "RETCODE", EFN_DOUBLE);
        f->modifier = item_int(item, "MODIFIER", 0);
        f->flags[0] = static_cast<uint8_t>(item_int(item, "FLAG1", 0));
        f->flags[1] = static_cast<uint8_t>(item_int(item, "FLAG2", 0));
        f->flags[2] = static_cast<uint8_t>(item_int(item, "FLAG3", 0));
        copy_name(f->structure, item_text(item, "STRNAME"));
        f->threadsafe = threadsafe;
        pad8(f->registration, registration, true);
        // The prototype lines, the C source and the argument records all go into the pool, and any
        // failure among them is kNoMemory.
        if (read_lines(control->pool, item, "PROTO", &f->proto, &f->proto_count) != 0 ||
            read_lines(control->pool, item, "EXTERNCSRC", &f->source, &f->source_count) != 0 ||
            read_arguments(control->pool, item, &f->args, &f->arg_count) != 0)
            return kNoMemory;
        // Only functions with C source of their own need the code generator.
        if (f->source_count > 0) control->needs_generator = 1;
        // All functions of one entry share its module array and search it in order for their entry
        // point.
        f->modules = modules;
        f->module_count = module_count;
        f->stdcall = static_cast<int16_t>(stdcall);
        f->has_version = static_cast<int16_t>(has_version);
        // Functions are appended at the tail, so they stay in definition order across entries;
        // functions_last makes each append constant time.
        if (control->functions_last != nullptr) control->functions_last->link = f;
        else control->functions = f;
        control->functions_last = f;
    }
    return 0;
}

int get_strc(EFNCONTROL* control, const qor_list* structures) {
    for (int i = 1; i <= slcnt(structures); ++i) {
        qor_list* item = nullptr;
        if (slitml(structures, i, &item) != 0 || item == nullptr) continue;
        const std::string_view name = item_text(item, "STRUCTN");
        if (name.empty()) continue;
        auto* s = static_cast<EFNSTRUCT*>(zeroed(control->pool, sizeof(EFNSTRUCT)));
        if (s == nullptr) return kNoMemory;
        copy_name(s->name, name);
        const std::string_view text = item_text(item, "STRUCTTEXT");
        if (!text.empty() && (s->text = copy_text(control->pool, text)) == nullptr) return kNoMemory;
        if (read_arguments(control->pool, item, &s->members, &s->member_count) != 0) return kNoMemory;
        // Every structure needs the code generator, whether or not it has text.
        control->needs_generator = 1;
        // Definition order: appended at the end.
        EFNSTRUCT** at = &control->structures;
        while (*at != nullptr) at = &(*at)->link;
        *at = s;
    }
    return 0;
}

int get_enum(EFNCONTROL* control, const qor_list* enumerations) {
    for (int i = 1; i <= slcnt(enumerations); ++i) {
        qor_list* item = nullptr;
        if (slitml(enumerations, i, &item) != 0 || item == nullptr) continue;
        qor_list* members = nullptr;
        const std::string_view name = item_text(item, "ENUMNAME");
        // An enumeration without a name, or without members, is skipped whole.
        if (name.empty() || slgnl(item, "MEMBERS", &members) != 0 || members == nullptr || slcnt(members) == 0)
            continue;
        auto* e = static_cast<EFNENUM*>(zeroed(control->pool, sizeof(EFNENUM)));
        if (e == nullptr) return kNoMemory;
        copy_name(e->name, name);
        const int n = slcnt(members);
        e->members = static_cast<char**>(zeroed(control->pool, sizeof(char*) * static_cast<size_t>(n)));
        e->values = static_cast<int32_t*>(zeroed(control->pool, sizeof(int32_t) * static_cast<size_t>(n)));
        if (e->members == nullptr || e->values == nullptr) return kNoMemory;
        for (int k = 1; k <= n; ++k) {
            std::string_view member;
            double value = 0;
            // A member whose name or value cannot be read is left out, so count can end below n.
            if (slni(members, k, &member) != 0 || slitmd(members, k, &value) != 0) continue;
            if ((e->members[e->count] = copy_text(control->pool, member)) == nullptr) return kNoMemory;
            // The cast drops any fraction: a value of 2.7 is stored as 2.
            e->values[e->count++] = static_cast<int32_t>(value);
        }
        EFNENUM** at = &control->enumerations;
        while (*at != nullptr) at = &(*at)->link;
        *at = e;
    }
    return 0;
}

int get_defines(EFNCONTROL* control, const qor_list* defines) {
    for (int i = 1; i <= slcnt(defines); ++i) {
        qor_list* item = nullptr;
        if (slitml(defines, i, &item) != 0 || item == nullptr) continue;
        const std::string_view name = item_text(item, "DEFNAME");
        if (name.empty()) continue;
        auto* d = static_cast<EFNDEFINE*>(zeroed(control->pool, sizeof(EFNDEFINE)));
        if (d == nullptr) return kNoMemory;
        copy_name(d->name, name);
        // Only a DEFINETYPE of exactly "N" gives a numeric constant; any other type, or none,
        // gives text.
        d->numeric = item_text(item, "DEFINETYPE") == "N" ? 1 : 0;
        if (d->numeric) slgnd(item, "DEFVALUE", &d->number, 0);
        else if ((d->text = copy_text(control->pool, item_text(item, "DEFVALUE"))) == nullptr) return kNoMemory;
        EFNDEFINE** at = &control->defines;
        while (*at != nullptr) at = &(*at)->link;
        *at = d;
    }
    return 0;
}
