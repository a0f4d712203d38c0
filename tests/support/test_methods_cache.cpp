// Linked into every test executable: the native tier's compiled code goes to the tests' own cache
// directory, never the user's (a test may still point it elsewhere, or a caller set it).
#include <cstdlib>

namespace {

struct PrivateMethodsCache {
    PrivateMethodsCache() { ::setenv("QOR_METHODS_CACHE", QOR_TEST_METHODS_CACHE, 0); }
};
const PrivateMethodsCache private_methods_cache;

}  // namespace
