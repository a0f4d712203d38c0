// Submitting the host-language lines that analyses generate after a run, with NOTES and SOURCE
// set for the submission's duration.
#include "engine/analyses/shared/generated_code.h"

#include "engine/model/submission/code_submission.h"

int rsa_submit_line(RSKCON* con, const char* text, int last) {
    auto* context = con != nullptr ? static_cast<RSKSUBMITCTX*>(con->submission_context) : nullptr;
    if (context == nullptr) return 1;
    const long on = (con->debug_categories & RSKDEBUG_ON) != 0 ? 1 : 0;
    const RSKOPTREQ options[2] = {{"NOTES", on, nullptr, RSKSUBOPT_BOOLEAN}, {"SOURCE", on, nullptr, RSKSUBOPT_BOOLEAN}};
    return zsubmitz(text, -1, context, last, last ? 2 : 0, last ? options : nullptr);
}
