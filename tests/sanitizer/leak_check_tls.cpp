// Checks that the leak check at a sanitizer-built program's exit passes when the thread-local block
// of a module it loaded lies 16 bytes into a page, where the leak checker of these toolchains reads
// the allocator's chunk header as the block's size (runtime/cli/sanitizer_defaults.cpp).
// The program runs itself as a child that places the block there and exits; once with the
// defaults every program of the build has, which must pass, and once with the checker's tracking
// of thread-local blocks back on, which shows whether this toolchain still has the fault.
#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

// The child's exit status when the allocator did not put the block where it was steered.
constexpr int kNotPlaced = 4;
// The page offset the checker misreads, and the size of the block (three pointers).
constexpr uintptr_t kMisreadOffset = 16;
constexpr size_t kBlockSize = 24;

// The child: blocks of the module's size are taken until the next one falls 16 bytes into a page,
// then the module's block is made; 0 when it lies there and the process exits cleanly.
int place_block(const char* module) {
    void* handle = dlopen(module, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "cannot load %s: %s\n", module, dlerror());
        return 3;
    }
    auto touch = reinterpret_cast<void* (*)()>(dlsym(handle, "probe_touch"));
    if (!touch) return 3;
    // Blocks of one size come one after another from the thread's cache, a fixed step apart.
    std::vector<void*> blocks{std::malloc(kBlockSize), std::malloc(kBlockSize)};
    const auto step = reinterpret_cast<uintptr_t>(blocks[1]) - reinterpret_cast<uintptr_t>(blocks[0]);
    for (int i = 0; i < 4096; ++i) {
        void* b = std::malloc(kBlockSize);
        blocks.push_back(b);
        if ((reinterpret_cast<uintptr_t>(b) + step) % 4096 == kMisreadOffset) break;
    }
    const auto block = reinterpret_cast<uintptr_t>(touch());
    for (void* b : blocks) std::free(b);
    return block % 4096 == kMisreadOffset ? 0 : kNotPlaced;
}

// This process's environment with LSAN_OPTIONS set to `options` (the strings stay in `keep`).
std::vector<char*> environment_with(const std::string& options, std::vector<std::string>& keep) {
    keep.clear();
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "LSAN_OPTIONS=", 13) != 0) keep.emplace_back(*e);
    keep.push_back("LSAN_OPTIONS=" + options);
    std::vector<char*> list;
    for (std::string& s : keep) list.push_back(s.data());
    list.push_back(nullptr);
    return list;
}

// Runs the child with LSAN_OPTIONS `options` until the block is placed (a few tries): its exit
// status, -1 when it ended by a signal or could not start.
int run_child(const std::string& self, const char* module, const std::string& options) {
    std::vector<std::string> keep;
    std::vector<char*> environment = environment_with(options, keep);
    char* argv[] = {const_cast<char*>(self.c_str()), const_cast<char*>("place"), const_cast<char*>(module), nullptr};
    int code = kNotPlaced;
    for (int attempt = 0; attempt < 20 && code == kNotPlaced; ++attempt) {
        pid_t pid = 0;
        if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, environment.data()) != 0) return -1;
        int status = 0;
        if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
        code = WEXITSTATUS(status);
    }
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "place") == 0) return place_block(argv[2]);
    if (argc != 2) {
        std::fprintf(stderr, "usage: leak_check_tls MODULE\n");
        return 2;
    }
    std::string self(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (n <= 0) return 2;
    self.resize(static_cast<size_t>(n));

    const int with_defaults = run_child(self, argv[1], "");
    if (with_defaults == kNotPlaced) {
        std::printf("the allocator never put the block 16 bytes into a page: nothing was checked\n");
        return 1;
    }
    const int tracking_on = run_child(self, argv[1], "intercept_tls_get_addr=1");
    std::printf("with the tracking of thread-local blocks on, the child ends with %d (%s)\n", tracking_on,
                tracking_on == 0 ? "this toolchain no longer has the fault" : "the fault the defaults avoid");
    std::printf("with the program's defaults, the child ends with %d\n", with_defaults);
    return with_defaults == 0 ? 0 : 1;
}
