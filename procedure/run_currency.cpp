// The reporting currency of a run statement: the one check PROJECT and RUNPROJECT make of
// CURRENCY= before a run may report in it.
#include "procedure/run_currency.h"

#include <cctype>

#include "procedure/slot_calls.h"

namespace zozu {

bool known_run_currency(RSKCON* con, const OperandText& given, char code[4]) {
    code[0] = code[1] = code[2] = code[3] = '\0';
    if (given.length <= 0) return true;
    for (int i = 0; i < given.length && i < 3; ++i)
        code[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(given.text[i])));
    return given.length == 3 && engine_call<EngineSlot::rskcur>(static_cast<RSKCURRENCY*>(nullptr), con, code) != nullptr;
}

}  // namespace zozu
