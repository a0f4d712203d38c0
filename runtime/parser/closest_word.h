// The valid word closest to a mistyped one (see closest_word.cpp).
#pragma once

#include <string>
#include <string_view>

namespace qor::parser {

// The word of `words` (separated by commas, blanks around them ignored) nearest to `word`,
// letters compared without case; empty when none is near enough to be a likely slip.
std::string closest_word(std::string_view word, std::string_view words);

}  // namespace qor::parser
