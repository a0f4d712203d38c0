// The names of the post-variables that post-valuation methods read ("_VALUE_.VaR", "x.std", ...):
// a base name, a point and one of ten statistic suffixes, and the declaration hook that knows them.
#include "common/methods/post_variable_names.h"

#include <cctype>
#include <cstring>

bool is_post_variable_name(const char* name, int length) {
    static const char* const kSuffixes[] = {"MTM", "VAR", "VAR_L", "VAR_U", "MEAN", "STD", "MIN", "MAX", "MEDIAN", "VALUE"};
    if (name == nullptr || length <= 0) return false;
    int point = length - 1;
    while (point >= 0 && name[point] != '.') --point;
    if (point <= 0) return false;
    const int suffix_length = length - point - 1;
    for (const char* suffix : kSuffixes) {
        if (static_cast<int>(std::strlen(suffix)) != suffix_length) continue;
        int i = 0;
        while (i < suffix_length && std::toupper(static_cast<unsigned char>(name[point + 1 + i])) == suffix[i]) ++i;
        if (i == suffix_length) return true;
    }
    return false;
}

int declare_post_variable(void*, cmp_session* session, const char* name, int length) {
    if (session != nullptr && is_post_variable_name(name, length)) cmpsymd(session, name, length, 'v', 'n');
    return 0;
}
