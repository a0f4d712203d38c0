// A currency code as written, checked against the currency table (currency_codes.h).
#include "engine/model/currencies/currency_codes.h"

#include "common/rules/currency_codes.h"
#include "engine/model/currencies/currency_table.h"

std::string rskcur_refusal(RSKCON* con, std::string_view written, char code[4]) {
    return qor_rules::currency_refusal(written, [con](const char* upper) { return rskcur(con, upper) != nullptr; },
                                       code);
}
