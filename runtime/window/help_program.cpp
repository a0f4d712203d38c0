// The host's help program for the model editor (entry RISKHELP of catalog RISKUI in library
// QORHELP, run through afxvql): without a window it writes the editor's statements to the log,
// for the topic the caller names when it names one, and sets RC to 0 in its argument list.
#include <string>
#include <string_view>

#include "host/lists.h"
#include "host/print.h"
#include "runtime/window/help_program.h"

namespace qor::runtime {

int run_help_program(qor_list* arguments) {
    std::string_view topic;
    if (slgnc(arguments, "TOPIC", &topic) != 0) topic = {};
    while (!topic.empty() && topic.back() == ' ') topic.remove_suffix(1);
    xpslog("%3zModel editor statements%s%.*s: TEXT; ... ENDTEXT; CLEAR; LIST; DELETE n [m]; TOP; BOTTOM; "
           "INCLUDE lib.cat.entry.SOURCE; FILE 'path'; CHECK; SAVE; MODSAVE; MODOPEN; VARDEF; FITOPTS; MODDATA; "
           "OUTDATA; VARMAP; MODEQN; FIT; PARMEST; RESIDERR; PARMCOV; TESTS; ESTIMATE; DATATABL; DATAPLOT; RESPLOT; "
           "PRINT; REPLY n; CANCELDIALOG; END; CANCEL; CLOSE.",
           topic.empty() ? "" : " on ", static_cast<int>(topic.size()), topic.data());
    return slsnd(arguments, "RC", 0.0) == 0 ? 0 : 1;
}

}  // namespace qor::runtime
