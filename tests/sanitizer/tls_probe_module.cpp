// A module with a small block of thread-local storage, loaded with dlopen by leak_check_tls: the C
// library allocates the block with malloc the first time a thread touches it.
namespace {

struct Probe {
    void* slots[3];
};

thread_local Probe probe{};

}  // namespace

// Touches this thread's block and gives its address (the block holds nothing else).
extern "C" __attribute__((visibility("default"))) void* probe_touch() {
    probe.slots[0] = &probe;
    return &probe;
}
