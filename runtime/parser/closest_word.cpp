// The valid word closest to a mistyped one, by edit distance, for the syntax errors of the
// statement parser: a user who types SCENARO is told SCENARIO rather than shown every word.
#include "runtime/parser/closest_word.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace qor::parser {

namespace {

// Insertions, deletions, substitutions and swaps of two neighbours, letters compared without case.
size_t edit_distance(std::string_view a, std::string_view b) {
    auto same = [](char x, char y) {
        return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
    };
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t best = std::min(d[i - 1][j] + 1, d[i][j - 1] + 1);
            best = std::min(best, d[i - 1][j - 1] + (same(a[i - 1], b[j - 1]) ? 0 : 1));
            if (i > 1 && j > 1 && same(a[i - 1], b[j - 2]) && same(a[i - 2], b[j - 1]))
                best = std::min(best, d[i - 2][j - 2] + 1);
            d[i][j] = best;
        }
    return d[a.size()][b.size()];
}

}  // namespace

std::string closest_word(std::string_view word, std::string_view words) {
    // One slip in a short word, two in a longer one: beyond that the guess is more often wrong
    // than right, and the full list serves better.
    // A word of one or two letters is one slip from too many words to guess which was meant.
    if (word.size() < 3) return std::string();
    const size_t allowed = word.size() <= 4 ? 1 : 2;
    std::string best;
    size_t best_distance = allowed + 1;
    size_t at = 0;
    while (at < words.size()) {
        size_t end = words.find(',', at);
        if (end == std::string_view::npos) end = words.size();
        std::string_view candidate = words.substr(at, end - at);
        while (!candidate.empty() && candidate.front() == ' ') candidate.remove_prefix(1);
        while (!candidate.empty() && candidate.back() == ' ') candidate.remove_suffix(1);
        at = end + 1;
        if (candidate.empty() || !std::isalpha(static_cast<unsigned char>(candidate.front()))) continue;
        size_t distance = edit_distance(word, candidate);
        if (distance < best_distance) {
            best_distance = distance;
            best = std::string(candidate);
        }
    }
    return best;
}

}  // namespace qor::parser
