// Leak-checker defaults for the programs of an address-sanitizer build (qor, the unit tests and the
// fuzzers); other builds compile nothing here. Options given in LSAN_OPTIONS still override them.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QOR_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QOR_ADDRESS_SANITIZER 1
#endif

#ifdef QOR_ADDRESS_SANITIZER
// The leak checker of these toolchains (GCC 12, clang 14) learns the extent of a module's
// thread-local block from __tls_get_addr, and when malloc placed the block 16 bytes into a page it
// takes the 16 bytes before it (the allocator's own chunk header) for an old C library's block
// header. The range it then scans at exit starts near address 0 and its tracer dies of SIGSEGV,
// whether or not anything leaked; which run hits it depends only on where the heap happens to lay
// the block, so a change in path lengths or environment moves it from one program to another.
// Turning that tracking off loses nothing: the C library allocates those blocks through malloc and
// keeps them reachable from its own data, so the checker scans them as heap blocks all the same.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_options() {
    return "intercept_tls_get_addr=0";
}
#endif
