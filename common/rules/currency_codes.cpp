// The rule of a currency code as written (currency_codes.h).
#include "common/rules/currency_codes.h"

#include <cctype>

namespace qor_rules {

std::string currency_refusal(std::string_view written, const CurrencyKnown& known, char code[4]) {
    code[0] = code[1] = code[2] = code[3] = '\0';
    const size_t first = written.find_first_not_of(' ');
    // Nothing but blanks counts as nothing written: no refusal, and the code stays empty.
    if (first == std::string_view::npos) return {};
    const std::string_view text = written.substr(first, written.find_last_not_of(' ') - first + 1);
    // Only exactly three characters are looked up, upper-cased first so that eur and EUR are one
    // code; a refused code is wiped again, so the code is empty whenever there is a refusal.
    if (text.size() == 3) {
        for (size_t i = 0; i < 3; ++i) code[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
        if (known(code)) return {};
        code[0] = code[1] = code[2] = '\0';
    }
    return "The currency " + std::string(text) +
           " is not the three-letter code of a currency of the environment; it is refused.";
}

}  // namespace qor_rules
