// Fuzz target: any bytes written as the result-database registry file, then listed, searched,
// refreshed and changed, give an answer or one of the registry's refusals, never a crash; and a
// file refused as damaged or newer is left byte for byte as it was.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/options.h"
#include "host/registry.h"

namespace {

// Built once per process: a directory with a res subdirectory, and the METAREPOSITORY option
// pointed at the directory before any registry call.
std::string& fuzz_dir() {
    static std::string dir = [] {
        std::string d = std::filesystem::temp_directory_path() / ("qor_fuzz_reg_" + std::to_string(getpid()));
        std::filesystem::create_directories(d + "/res");
        xoptcst("METAREPOSITORY", d.c_str(), -1);
        return d;
    }();
    return dir;
}

// Reads the whole file; a file that cannot be opened yields an empty string.
std::string bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The only answers accepted from any registry call; anything else traps.
bool known(int rc) {
    return rc == 0 || rc == QOR_REG_NOT_FOUND || rc == QOR_REG_DAMAGED || rc == QOR_REG_NEWER || rc == QOR_REG_IO ||
           rc == QOR_REG_EXISTS || rc == QOR_REG_NO_MEMORY;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz_dir() + "/registry.qor7breg";
    // Removes the file and its -journal, -wal and -shm companions, so nothing left by the previous
    // input is read with this one.
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) std::remove((path + suffix).c_str());
    const std::string content(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream out(path, std::ios::binary);
        out << content;
    }
    std::vector<qor::runtime::Registration> rows;
    std::vector<qor::runtime::RegisteredDatabase> databases;
    const int listed = qor::runtime::registry_list(&rows, &databases);
    if (!known(listed)) {
        std::fprintf(stderr, "registry_list answered 0x%08X\n", static_cast<unsigned>(listed));
        __builtin_trap();
    }
    if (listed == QOR_REG_DAMAGED || listed == QOR_REG_NEWER) {
        // Refused: a change is refused the same way and writes nothing.
        const int created = qor::runtime::registry_create("RES", fuzz_dir() + "/res", "Repository");
        if (created != listed) {
            std::fprintf(stderr, "listing answered 0x%08X, a change 0x%08X\n", static_cast<unsigned>(listed),
                         static_cast<unsigned>(created));
            __builtin_trap();
        }
        // The file must still hold exactly the bytes written, so a refused change left no trace.
        if (bytes(path) != content) {
            std::fprintf(stderr, "a refused file was written\n");
            __builtin_trap();
        }
        return 0;
    }
    for (const auto& r : rows) {
        qor::runtime::Registration found;
        if (!known(qor::runtime::registry_find(r.name, &found))) __builtin_trap();
        std::vector<qor::runtime::Registration> selected;
        // The select result is not checked; only a crash counts here.
        qor::runtime::registry_select("OBJNAME='" + r.name + "'", &selected);
    }
    if (!known(qor::runtime::registry_refresh("_ALL_"))) __builtin_trap();
    // Creating RES, renaming it to RES2 and deleting RES2 may each be refused, for example when
    // RES already exists; only an answer outside known traps.
    if (!known(qor::runtime::registry_create("RES", fuzz_dir() + "/res", "Repository"))) __builtin_trap();
    qor::runtime::Registration renamed;
    renamed.name = "RES2";
    renamed.path = fuzz_dir() + "/res";
    if (!known(qor::runtime::registry_write_back("RES", renamed))) __builtin_trap();
    if (!known(qor::runtime::registry_delete("RES2"))) __builtin_trap();
    return 0;
}
