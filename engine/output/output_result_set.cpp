// A run's results in its output object's directory, whole or not at all: the run stages what it
// writes there from before its first member (holding the directory against other runs) and at its
// end keeps the staged set, switched into place as one step, or takes it back, leaving the
// earlier results as they were.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "engine/files/part_record.h"
#include "engine/output/output_object.h"
#include "engine/output/output_paths.h"
#include "host/files.h"
#include "host/print.h"

namespace {

constexpr int kReasonBytes = 1024;

void log_object(int number, const RSKOUTOBJ* object, const OutPath& shown) {
    xpmlog(598, number, object->name.name.length, object->name.name.text, shown.length, shown.text);
}

// The reason of a failure as the log shows it: the system's words stay, and with GENERIC on every
// path under the object's directory shows as the generic name.
std::string shown_reason(const RSKCON* con, const RSKOUTOBJ* object, const char* reason) {
    std::string text = reason;
    if (con == nullptr || !con->generic || object->path_length <= 0) return text;
    const std::string directory(object->path, static_cast<size_t>(object->path_length));
    const std::string generic = rskout_shown(con, nullptr, 0).text;
    for (size_t at = text.find(directory); at != std::string::npos; at = text.find(directory, at)) {
        size_t end = at + directory.size();
        while (end < text.size() && text[end] != ' ' && text[end] != ':' && text[end] != ',') ++end;
        text.replace(at, end - at, generic);
        at += generic.size();
    }
    return text;
}

struct KeptMembers {
    RSKOUTOBJ* object;
    OutPath shown;
    bool generic;   // times are not shown either
};

// Note 598/4792 for a member of an earlier run that the run's set keeps beside its own.
void log_kept_member(void* context, const char* name, long long written) {
    const auto* kept = static_cast<const KeptMembers*>(context);
    // The record of another part's run is that part's bookkeeping, read only with its members
    // (which are named): it is no result to pass for this run's.
    const size_t length = std::strlen(name);
    if (std::strncmp(name, "partrun_", 8) == 0 && length > 4 && std::strcmp(name + length - 4, ".txt") == 0) return;
    char when[32] = "at a time not shown";
    const std::time_t seconds = static_cast<std::time_t>(written);
    std::tm local{};
    if (!kept->generic && localtime_r(&seconds, &local) != nullptr)
        std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
    xpmlog(598, 4792, kept->object->name.name.length, kept->object->name.name.text, kept->shown.length,
           kept->shown.text, -1, name, -1, when);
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
    if (settled == QOR_RESULTS_FINISHED)
        xpmlog(598, 4775, object->name.name.length, object->name.name.text, shown.length, shown.text, -1, reason);
    if (settled == QOR_RESULTS_SWEPT) log_object(4776, object, shown);
    if (rc == QOR_RESULTS_BUSY) {
        xpmlog(598, 4774, object->name.name.length, object->name.name.text, shown.length, shown.text, -1, reason,
               project_length, project);
        return 1;
    }
    if (rc != 0) {
        xpmlog(598, 4777, object->name.name.length, object->name.name.text, shown.length, shown.text, -1,
               shown_reason(con, object, reason).c_str());
        return 1;
    }
    return 0;
}

int rskout_keep(RSKCON* con, RSKOUTOBJ* object, const char* project, int project_length) {
    if (con == nullptr || object == nullptr || object->results == nullptr) return 0;
    char reason[kReasonBytes];
    int changed = 0;
    const OutPath shown = rskout_shown(con, object->path, object->path_length);
    // Members of an earlier run that this run wrote nothing in place of stay beside its set: each
    // is named, with when it was written, so that none passes for this run's.
    KeptMembers kept{object, shown, con->generic != 0};
    qor_results_earlier(object->results, 1, log_kept_member, &kept);
    const int rc = qor_results_keep(object->results, &changed, reason, sizeof reason);
    object->results = nullptr;
    if (rc == 0) return 0;
    xpmlog(598, rc == QOR_RESULTS_UNFINISHED ? 4778 : 4779, project_length, project, object->name.name.length,
           object->name.name.text, shown.length, shown.text, -1, shown_reason(con, object, reason).c_str());
    return rc == QOR_RESULTS_UNFINISHED ? 2 : 1;
}

int rskout_part_record(RSKCON* con, RSKOUTOBJ* object, const int32_t parts[4], bool failed) {
    if (con == nullptr || object == nullptr || object->results == nullptr) return 0;
    std::vector<std::string> paths;
    char staging[4096];
    qor_results_written(
        object->results,
        [](void* context, const char* path) { static_cast<std::vector<std::string>*>(context)->push_back(path); },
        &paths, staging, static_cast<int>(sizeof staging));
    if (staging[0] == '\0') return 0;
    if (rsk_part_record_write(staging, parts, failed, paths) == 0) return 0;
    const OutPath shown = rskout_shown(con, object->path, object->path_length);
    xpslog("%1zThe record of the members of %s could not be written into output %*s (%*s): a run combining "
           "the parts could not tell them from members of another run.",
           rsk_part_text(parts).c_str(), object->name.name.length, object->name.name.text, shown.length, shown.text);
    return 1;
}

bool rskout_had_results(const RSKOUTOBJ* object) {
    return object != nullptr && object->results != nullptr && qor_results_earlier(object->results, 0, nullptr, nullptr) > 0;
}

int rskout_take_back(RSKCON* con, RSKOUTOBJ* object) {
    if (con == nullptr || object == nullptr || object->results == nullptr) return 0;
    // What the run wrote goes, and with it the list of its files.
    const int rc = qor_results_drop(object->results);
    object->results = nullptr;
    while (object->files_head != nullptr) rskout_remove_file(con, object, object->files_head);
    return rc == 0 ? 0 : 1;
}
