// Registration of the special functions with the compiler, in the groups a compile installs them:
// each group stops at its first refusal, and so does the whole chain (598/3410 names the function).
// The bodies of the pricing functions belong to the run engine's built-ins, a floor above, and
// come from the table the module fills; RUN_SCORE's check and body are the scoring models'.
#include <cstring>

#include "engine/compiler/scoring_models.h"
#include "engine/compiler/special_functions.h"
#include "engine/tables/upcall_table.h"
#include "host/print.h"

namespace {

struct Registration {
    const char* name;
    int nargs;                       // 0: any number, the check validates
    const char* arg_types;
    char result;                     // 'n', 'c' or 0 (called as a routine)
    cmp_check_fn check;
    cmp_body_fn body;
    int hidden;                      // the call site's hidden record: 0 none, 1 RSKLPARGH,
                                     // 2 the matrix functions' call record, 3 the reference
                                     // record of the bodies that reach an object
    int group;                       // install routine
    // The body of a built-in of the run engine, a floor above: taken from the table the module
    // fills when the function is installed (null: `body` serves).
    cmp_body_fn RSKUPCALLS::*built_in = nullptr;
    // The arguments the body writes text into ('c' in an argument's place) and the text's
    // length: a flow's currency code, a curve point's name, an analysis' name and type name.
    const char* text_outputs = nullptr;
    int text_length = 0;
};

constexpr int kCurrencyLength = 3;
constexpr int kNameLength = 32;

// In installation order. Counts that the checks test themselves (to give their own messages)
// are registered as "any".
const Registration kFunctions[] = {
    {"PMXELEM", 0, nullptr, 0, rskpme0, nullptr, 3, 1, &RSKUPCALLS::rskpme},
    {"RLAG", 0, nullptr, 'n', rsklgn0, nullptr, 3, 1, &RSKUPCALLS::rsklgn},
    {"_ARRU", 3, "n?n", 0, nullptr, rskarru, 0, 2},
    {"_RESET", 2, "nn", 0, rskref0, rskrset, 0, 2},
    {"_TRACE", 4, "ccnc", 0, nullptr, rsktrc, 0, 3},
    {"_TRACECHECK", 1, "n", 'n', nullptr, rsktrcc, 0, 3},
    {"_DGVAL", 2, "nn", 'n', nullptr, nullptr, 0, 4, &RSKUPCALLS::rskdgv},
    {"_LINTRANS", 1, "n", 0, nullptr, nullptr, 0, 4, &RSKUPCALLS::rskltv},
    {"N_CASH_FLOWS", 0, nullptr, 'n', cshflw0, nullptr, 0, 4, &RSKUPCALLS::cshflw},
    {"CASHFLOW", 0, nullptr, 0, cshflw0, nullptr, 1, 4, &RSKUPCALLS::cshflw, "..c", kCurrencyLength},
    {"CASH_FLOW", 0, nullptr, 0, cshflw0, nullptr, 1, 4, &RSKUPCALLS::cshflw, "..c", kCurrencyLength},
    {"CF_VERTICES", 6, "ncccnn", 0, cshflw0, nullptr, 0, 4, &RSKUPCALLS::cshflw, "..cc", kNameLength},
    {"SET_DER", 0, nullptr, 0, rskder0, nullptr, 0, 4, &RSKUPCALLS::rskderc},
    {"PV_CASHFLOW", 0, nullptr, 'n', rskpvcf0, nullptr, 1, 5, &RSKUPCALLS::rskpvcf},
    {"REGISTER_FX", 0, nullptr, 0, rskregfx0, nullptr, 3, 6, &RSKUPCALLS::rskregfx},
    {"GET_FX_SPOT", 0, nullptr, 'n', rskgetfx0, nullptr, 0, 7, &RSKUPCALLS::rskgetfx},
    {"OUTV_ELEM", 0, nullptr, 'n', rskoutv0, nullptr, 0, 8, &RSKUPCALLS::rskoutve},
    {"ANALYSIS_INFO", 2, "cc", 0, rskant0, nullptr, 0, 9, &RSKUPCALLS::rskant, "cc", kNameLength},
    {"MLEVEL", 1, "n", 'c', rskmlvl0, nullptr, 0, 9, &RSKUPCALLS::rskmlvl},
    {"MAT_POWER", 0, nullptr, 0, rskmpw0, nullptr, 2, 10, &RSKUPCALLS::rskmpw},
    {"MAT_EXP", 0, nullptr, 0, rskmexp0, nullptr, 2, 11, &RSKUPCALLS::rskmexp},
    {"RUN_SCORE", 0, nullptr, 'n', rskscr0, rskgscr, 0, 12},
};
constexpr int kFunctionCount = static_cast<int>(sizeof kFunctions / sizeof kFunctions[0]);
constexpr int kGroupCount = 12;

int register_one(cmp_session* session, RSKCMPCON* handle, const Registration& r) {
    cmp_special_def def{};
    def.name = r.name;
    def.nargs = r.nargs;
    def.arg_types = r.arg_types;
    def.result_type = r.result;
    def.result_length = r.result == 'c' ? 32 : 0;
    def.context = handle;
    def.check = r.check;
    def.body = r.built_in != nullptr ? rsk_upcalls.*r.built_in : r.body;
    def.option_word = nullptr;
    def.text_outputs = r.text_outputs;
    def.text_length = r.text_length;
    def.hidden_size = r.hidden == 1   ? static_cast<int>(sizeof(RSKLPARGH))
                      : r.hidden == 2 ? static_cast<int>(sizeof(RSKMATCALL))
                      : r.hidden == 3 ? static_cast<int>(sizeof(RSKREFCALL))
                                      : 0;
    return cmpinst(session, &def);
}

// One install routine: the functions of its group, stopping at the first refusal.
int install_group(cmp_session* session, RSKCMPCON* handle, int group) {
    for (int i = 0; i < kFunctionCount; ++i) {
        if (kFunctions[i].group != group) continue;
        if (register_one(session, handle, kFunctions[i]) != 0) {
            xpmlog(598, 3410, kFunctions[i].name);
            return 1;
        }
    }
    return 0;
}

}  // namespace

int install_special_functions(RSKCMPCON* handle) {
    if (handle == nullptr) return 1;
    return install_special_functions_into(handle->compilation.program, handle);
}

int install_special_functions_into(cmp_session* session, RSKCMPCON* context) {
    if (session == nullptr || context == nullptr) return 1;
    // A new session has loaded no scoring models yet.
    context->score_models_first = context->score_models_last = nullptr;
    context->score_models_state = RSKSCORE_NOT_LOADED;
    for (int group = 1; group <= kGroupCount; ++group)
        if (install_group(session, context, group) != 0) return 1;
    return 0;
}
