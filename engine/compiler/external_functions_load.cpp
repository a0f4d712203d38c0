// Loading the shared modules of external C functions, binding each function to its entry, the
// memory services of generated code, and the end of the definitions.
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/compiler/external_functions.h"
#include "host/kit.h"
#include "host/print.h"

namespace {

// The argument bytes of the standard-call name: 4 for a pointer, 8 for a double, 1 for a char,
// 4 for the integer codes; any other code logs 673/486 and counts nothing.
int argument_bytes(const EFNFUNC* f) {
    int bytes = 0;
    for (int i = 0; i < f->arg_count; ++i) {
        const EFNARG& a = f->args[i];
        if ((a.modifier & (EFN_POINTER | EFN_POINTER2)) != 0 || a.dim1 > 0) bytes += 4;
        else if (a.code == EFN_DOUBLE) bytes += 8;
        else if (a.code == EFN_CHAR) bytes += 1;
        else if (a.code == EFN_SHORT || a.code == EFN_INT || a.code == EFN_LONG) bytes += 4;
        else xpmlog(673, 486);
    }
    return bytes;
}

}  // namespace

void* efn_loadModule(const char* name, void* journal) {
    (void)journal;   // failures are logged; the kit keeps no separate journal
    if (name == nullptr || *name == '\0') return nullptr;
    const char* base = name;
    for (const char* p = name; *p; ++p)
        if (*p == '/' || *p == '\\') base = p + 1;
    void* module = nullptr;
    char why[512];
    if (base != name) {
        if (qor_kit_module_load(name, 2, &module, why, sizeof why) == 0) {
            xpmlog(673, 494, static_cast<int>(std::strlen(name)), name);
            return module;
        }
        xpmlog(673, 492, static_cast<int>(std::strlen(name)), name);
    }
    if (qor_kit_module_load(base, 1, &module, why, sizeof why) == 0) {
        xpmlog(673, 493, static_cast<int>(std::strlen(base)), base);
        return module;
    }
    xpmlog(673, 482, static_cast<int>(std::strlen(base)), base);
    if (qor_kit_module_load(base, 0, &module, why, sizeof why) == 0) {
        xpmlog(673, 496, static_cast<int>(std::strlen(base)), base);
        return module;
    }
    xpmlog(673, 495, static_cast<int>(std::strlen(base)), base);
    return nullptr;
}

int efnload(EFNFUNC* function) {
    if (function == nullptr) return 1;
    if (!function->has_version) {
        xpslog("%1zCannot load external function %s: its definition entry has an older format without "
               "VERSION. Define the function again to rebuild the entry.",
               function->name);
        return 1;
    }
    char decorated[64] = {};
    if (function->stdcall) std::snprintf(decorated, sizeof decorated, "%s@%d", function->name, argument_bytes(function));
    // A module that failed to load leaves a null handle: it is skipped.
    for (int i = 0; i < function->module_count; ++i) {
        void* module = function->modules[i];
        if (module == nullptr) continue;
        void* entry = function->stdcall ? qor_kit_module_entry(module, decorated) : nullptr;
        if (entry == nullptr) entry = qor_kit_module_entry(module, function->name);
        if (entry != nullptr) {
            function->entry = entry;
            return 0;
        }
    }
    return 1;
}

extern "C" char* efnqkAlloc(char* pool, uint64_t length) {
    auto* p = reinterpret_cast<qor_pool*>(pool);
    if (p == nullptr || length == 0) return nullptr;
    // The block's length is kept before it, so that the release needs only the address.
    auto* block = static_cast<uint64_t*>(xmalloc_labelled(p, static_cast<size_t>(length) + 16, 0, "external C memory"));
    if (block == nullptr) return nullptr;
    block[0] = length + 16;
    return reinterpret_cast<char*>(block + 2);
}

extern "C" int32_t efnqkRelease(char* pool, char* blob) {
    auto* p = reinterpret_cast<qor_pool*>(pool);
    if (p == nullptr || blob == nullptr) return 0;
    auto* block = reinterpret_cast<uint64_t*>(blob) - 2;
    return p->release(p, block, static_cast<size_t>(block[0]), QOR_FREE_SIZED);
}

void efnterm(EFNCONTROL* control) {
    if (control == nullptr) return;
    if (control->generator != nullptr) qor_codegen_close(control->generator);
    control->generator = nullptr;
    if (control->offsets_generator != nullptr) qor_codegen_close(control->offsets_generator);
    control->offsets_generator = nullptr;
    for (int i = 0; i < control->module_count; ++i) qor_kit_module_release(control->modules[i]);
    control->module_count = 0;
    control->modules = nullptr;
    for (EFNFUNC* f = control->functions; f != nullptr; f = f->link) f->entry = f->wrapper = nullptr;
}
