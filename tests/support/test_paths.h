// Where a test program finds the build's programs, the source tree and its methods cache. The
// paths are compiled into one generated file of the build (test_paths.cpp.in), never into the
// tests' own objects, so those objects are the same in every clone and the compiler cache finds
// them. Forced into every test source by the build; each name reads as a C string.
#pragma once

namespace qor_test_paths {
extern const char* const bin_dir;
extern const char* const source_dir;
extern const char* const methods_cache;
}  // namespace qor_test_paths

#define QOR_BIN_DIR (::qor_test_paths::bin_dir)
#define QOR_SOURCE_DIR (::qor_test_paths::source_dir)
#define QOR_TEST_METHODS_CACHE (::qor_test_paths::methods_cache)
