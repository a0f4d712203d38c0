// The reporting currency of a statement: the one check PROJECT, RUNPROJECT and PRICE make of
// CURRENCY= before a run may report in it.
#include "procedure/run_currency.h"

#include <string_view>

#include "common/rules/currency_codes.h"
#include "host/print.h"
#include "procedure/slot_calls.h"

namespace zozu {

std::string run_currency_refusal(RSKCON* con, const OperandText& given, char code[4]) {
    const std::string_view written(given.text != nullptr ? given.text : "",
                                   given.text != nullptr && given.length > 0 ? static_cast<size_t>(given.length) : 0);
    return qor_rules::currency_refusal(written, [con](const char* upper) {
        return engine_call<EngineSlot::rskcur>(static_cast<RSKCURRENCY*>(nullptr), con, upper) != nullptr;
    }, code);
}

bool definition_currencies_refused(RSKCON* con, const OperandText& own, const OperandText& to,
                                   const OperandText& from) {
    for (const OperandText* written : {&own, &to, &from}) {
        if (written->text == nullptr || written->length <= 0) continue;
        char code[4];
        const std::string refusal = run_currency_refusal(con, *written, code);
        if (refusal.empty()) continue;
        xpslog("%1z%s", refusal.c_str());
        return true;
    }
    return false;
}

}  // namespace zozu
