// The methods-language functions built on the common library and the host: the normal
// distribution (PROBNORM; PROBIT, missing unless 0 < p < 1) through the fast one-number path, as
// the host's deterministic routines that the VM and machine code share, and INTNX/INTCK as
// functions that receive their interval name by address.
#include "common/methods/methods_library.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "common/intervals/interval_arith.h"
#include "common/methods/methods_distributions.h"
#include "common/intervals/interval_spec.h"
#include "host/compiler.h"
#include "host/deterministic_math.h"
#include "host/missing.h"

namespace {

// The interval name of an argument. A name held in a character variable comes blank-padded to
// the variable's length, as every character value does: its trailing blanks are not part of it.
bool interval_of(const cmp_arg_value& a, interval_spec* spec) {
    if (!a.text) return false;
    int length = a.text->length;
    while (length > 0 && a.text->text[length - 1] == ' ') --length;
    return zintstr(a.text->text, length, spec) == 0;
}

// INTNX('interval', start, n [, 'alignment']): n is floored by the interval routines (a hair
// above it, so that 2.9999999999999 counts as 3 and -2.5 as -3), never cut toward zero.
int intnx_body(const cmp_function_record*, cmp_arg_value* args, int nargs, const cmp_exec_context*, cmp_instance*,
               void*) {
    interval_spec spec{};
    double r = qor::missing();
    if (interval_of(args[1], &spec) && !std::isnan(*args[2].number) && !std::isnan(*args[3].number)) {
        if (nargs > 3 && args[4].text) {
            // The alignment letter is a word of the program like the interval's name: any case.
            const char letter = args[4].text->length > 0 ? args[4].text->text[0] : 'B';
            char align[2] = {static_cast<char>(std::toupper(static_cast<unsigned char>(letter))), 0};
            r = zintnx3(&spec, *args[2].number, *args[3].number, align);
        } else {
            r = zintnx2(&spec, *args[2].number, *args[3].number);
        }
    }
    *args[0].number = r;
    return 0;
}

// INTCK('interval', from, to)
int intck_body(const cmp_function_record*, cmp_arg_value* args, int, const cmp_exec_context*, cmp_instance*, void*) {
    interval_spec spec{};
    double r = qor::missing();
    if (interval_of(args[1], &spec) && !std::isnan(*args[2].number) && !std::isnan(*args[3].number))
        r = zintck2(&spec, *args[2].number, *args[3].number);
    *args[0].number = r;
    return 0;
}

int check_intnx(void*, cmp_call_node* call, char* message, int size) {
    if (call->nargs < 3 || call->nargs > 4) {
        std::snprintf(message, static_cast<size_t>(size), "INTNX takes 3 or 4 arguments");
        return 1;
    }
    for (int i = 0; i < call->nargs; ++i) {
        char want = (i == 0 || i == 3) ? 'c' : 'n';
        if (call->args[i].kind == CMP_ARG_OMITTED || call->args[i].type != want) {
            std::snprintf(message, static_cast<size_t>(size), "Argument %d of INTNX must be %s", i + 1,
                          want == 'c' ? "character" : "numeric");
            return 1;
        }
    }
    return 0;
}

}  // namespace

int methods_install_library(cmp_session* session) {
    if (cmpfunc1(session, "PROBNORM", qmprbnrm) != 0) return 1;
    if (cmpfunc1(session, "PROBIT", qmprobit) != 0) return 1;
    cmp_special_def intnx{"INTNX", 0, nullptr, 'n', 0, nullptr, check_intnx, intnx_body, nullptr, 0};
    if (cmpinst(session, &intnx) != 0) return 1;
    cmp_special_def intck{"INTCK", 3, "cnn", 'n', 0, nullptr, nullptr, intck_body, nullptr, 0};
    if (cmpinst(session, &intck) != 0) return 1;
    return methods_install_distributions(session);
}
