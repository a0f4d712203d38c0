// A run's results in its output object's directory, whole or not at all: the run stages what it
// writes there from before its first member (holding the directory against other runs) and at its
// end keeps the staged set, switched into place as one step, or takes it back, leaving the
// earlier results as they were.
#include <cstdio>

#include "engine/output/output_object.h"
#include "engine/output/output_paths.h"
#include "host/files.h"
#include "host/print.h"

namespace {

constexpr int kReasonBytes = 1024;

void log_object(int number, const RSKOUTOBJ* object, const OutPath& shown) {
    xpmlog(598, number, object->name.name.length, object->name.name.text, shown.length, shown.text);
}

}  // namespace

int rskout_stage(RSKCON* con, RSKOUTOBJ* object, const char* project, int project_length) {
    if (con == nullptr || object == nullptr || object->path_length <= 0 || object->results != nullptr) return 0;
    // The lock names the run, so that a run that finds the directory held can say whose it is.
    char identity[256];
    std::snprintf(identity, sizeof identity, "project %.*s, run %.*s", project_length, project,
                  object->run_name.name.length, object->run_name.name.text);
    char reason[kReasonBytes];
    int settled = QOR_RESULTS_CLEAN;
    const int rc = qor_results_stage(object->path, object->path_length, identity, -1, &object->results, &settled,
                                     reason, sizeof reason);
    const OutPath shown = rskout_shown(con, object->path, object->path_length);
    if (settled == QOR_RESULTS_FINISHED) log_object(4775, object, shown);
    if (settled == QOR_RESULTS_SWEPT) log_object(4776, object, shown);
    if (rc == QOR_RESULTS_BUSY) {
        xpmlog(598, 4774, object->name.name.length, object->name.name.text, shown.length, shown.text, -1, reason,
               project_length, project);
        return 1;
    }
    if (rc != 0) {
        xpmlog(598, 4777, object->name.name.length, object->name.name.text, shown.length, shown.text, -1,
               con->generic ? "<System-specific pathname>" : reason);
        return 1;
    }
    return 0;
}

int rskout_keep(RSKCON* con, RSKOUTOBJ* object, const char* project, int project_length) {
    if (con == nullptr || object == nullptr || object->results == nullptr) return 0;
    char reason[kReasonBytes];
    int changed = 0;
    const int rc = qor_results_keep(object->results, &changed, reason, sizeof reason);
    object->results = nullptr;
    if (rc == 0) return 0;
    const OutPath shown = rskout_shown(con, object->path, object->path_length);
    xpmlog(598, rc == QOR_RESULTS_UNFINISHED ? 4778 : 4779, project_length, project, object->name.name.length,
           object->name.name.text, shown.length, shown.text, -1, con->generic ? "<System-specific pathname>" : reason);
    return rc == QOR_RESULTS_UNFINISHED ? 2 : 1;
}

int rskout_take_back(RSKCON* con, RSKOUTOBJ* object) {
    if (con == nullptr || object == nullptr || object->results == nullptr) return 0;
    // What the run wrote goes, and with it the list of its files.
    const int rc = qor_results_drop(object->results);
    object->results = nullptr;
    while (object->files_head != nullptr) rskout_remove_file(con, object, object->files_head);
    return rc == 0 ? 0 : 1;
}
