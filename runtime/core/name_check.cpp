// The name checker znamver: library references, catalog and member names as the catalog and
// library services accept them.
#include <cctype>
#include <cstring>

#include "host/kit.h"

int znamver(const char* name, int length, char kind) {
    if (name == nullptr) return 1;
    if (length < 0) length = static_cast<int>(std::strlen(name));
    while (length > 0 && name[length - 1] == ' ') --length;
    const int longest = kind == 'L' ? 8 : 32;
    if (length < 1 || length > longest) return 1;
    const auto first = static_cast<unsigned char>(name[0]);
    if (!std::isalpha(first) && first != '_') return 1;
    for (int i = 1; i < length; ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (!std::isalnum(c) && c != '_') return 1;
    }
    return 0;
}
