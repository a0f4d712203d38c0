// The optimisation values sort: a part of a divided run writes its OPTVALUE rows cell by cell,
// and the generated sort puts them in analysis and part order for the OPTRESLT view and merges.
#include "engine/analyses/optimisation/optimisation_sort.h"

#include <cstdio>

#include "engine/analyses/shared/generated_code.h"
#include "host/print.h"

int sort_opt_values(RSKCON* con, const char* libref) {
    if (con == nullptr || libref == nullptr) return 1;
    int length = 8;
    while (length > 0 && (libref[length - 1] == ' ' || libref[length - 1] == '\0')) --length;
    if (length == 0) return 1;
    if (con->submission_echo) xpslog("%3zSubmitting SORT:%n");
    char line[128];
    std::snprintf(line, sizeof line, "proc sort data = %.*s.optvalue;", length, libref);
    int rc = rsa_submit_line(con, kRsaCodePrologue, 0);
    const int sorted = rsa_submit_line(con, line, 0);
    if (sorted > rc) rc = sorted;
    const int ran = rsa_submit_line(con, "by AnalysisNumber AnalysisPart;run;", 1);
    return ran > rc ? ran : rc;
}
