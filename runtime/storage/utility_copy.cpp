// The utility copy zutcopy: one library member copied onto another place, staged and renamed
// into it so that a reader never meets a half-copied member.
#include <unistd.h>

#include <string>

#include "host/kit.h"
#include "host/save_support.h"
#include "runtime/storage/libraries.h"

int zutcopy(const char* from_libref, const char* from_member, const char* to_libref, const char* to_member,
            const char* type) {
    if (from_libref == nullptr || from_member == nullptr || to_libref == nullptr || to_member == nullptr ||
        type == nullptr)
        return 2;
    const std::string from = qor::runtime::member_file(from_libref, from_member, type);
    const std::string to = qor::runtime::member_output_file(to_libref, to_member, type);
    if (from.empty() || to.empty()) return 2;
    if (::access(from.c_str(), F_OK) != 0) return 1;
    if (from == to) return 0;
    return qor_copy_into_place(from, to) == 0 ? 0 : 3;
}
