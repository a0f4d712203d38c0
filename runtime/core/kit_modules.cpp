// The kit's loadable modules (the shared modules that implement external C functions) and the
// dotted-name splitter znamdiv.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "host/kit.h"
#include "runtime/core/service_guard.h"

namespace {

void set_why(char* why, int why_size, const char* text) {
    if (why == nullptr || why_size <= 0) return;
    std::snprintf(why, static_cast<size_t>(why_size), "%s", text != nullptr ? text : "unknown reason");
}

}  // namespace

int qor_kit_module_load(const char* name, int mode, void** module, char* why, int why_size) try {
    if (module != nullptr) *module = nullptr;
    if (name == nullptr || *name == '\0' || module == nullptr || mode < 0 || mode > 2) {
        set_why(why, why_size, "no module name");
        return 1;
    }
    std::string file = name;
    // Mode 2 loads the path as given; a name without '/' would go through the search instead,
    // so it is made explicit relative to the current directory.
    if (mode == 2 && file.find('/') == std::string::npos) file = "./" + file;
    if (mode == 0) file = "lib" + file + ".so";
    // Mode 1 and 0: no '/' in the name, so dlopen uses the system search.
    if (mode != 2 && file.find('/') != std::string::npos) {
        set_why(why, why_size, "a base name has no directory part");
        return 1;
    }
    dlerror();
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        set_why(why, why_size, dlerror());
        return 1;
    }
    *module = handle;
    return 0;
}
QOR_SERVICE_CATCH(1)

void* qor_kit_module_entry(void* module, const char* name) try {
    if (module == nullptr || name == nullptr) return nullptr;
    return dlsym(module, name);
}
QOR_SERVICE_CATCH(nullptr)

void qor_kit_module_release(void* module) {
    if (module != nullptr) dlclose(module);
}

int znamdiv(const char* name, int length, const char** parts, int* lengths) {
    if (name == nullptr || parts == nullptr || lengths == nullptr) return 0;
    if (length < 0) length = static_cast<int>(std::strlen(name));
    int count = 0;
    int start = 0;
    for (int i = 0; i <= length; ++i) {
        if (i < length && name[i] != '.') continue;
        int a = start, b = i;
        while (a < b && name[a] == ' ') ++a;
        while (b > a && name[b - 1] == ' ') --b;
        if (b == a || count == 3) return 0;
        parts[count] = name + a;
        lengths[count] = b - a;
        ++count;
        start = i + 1;
    }
    return count;
}
