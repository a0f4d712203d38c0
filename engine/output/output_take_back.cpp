// Taking back a failed run's files: everything the run wrote into its output object's directory
// (result data sets, databases, views, run properties, utility files) is removed, so that a
// half-written member never passes for a result. Files of earlier runs that this run did not
// replace stay as they were.
#include "engine/output/output_object.h"
#include "engine/output/output_paths.h"
#include "host/files.h"
#include "host/print.h"

int rskout_take_back(RSKCON* con, RSKOUTOBJ* object) {
    if (con == nullptr || object == nullptr || !object->run_marked || object->path_length <= 0) return 0;
    object->run_marked = 0;
    int removed = 0;
    const int rc = xxdprune(object->path, object->path_length, object->run_mark, &removed);
    while (object->files_head != nullptr) rskout_remove_file(con, object, object->files_head);
    const OutPath shown = rskout_shown(con, object->path, object->path_length);
    if (rc != 0) {
        xpmlog(598, 4768, object->name.name.length, object->name.name.text, shown.length, shown.text);
        return 1;
    }
    if (removed > 0) xpmlog(598, 4767, object->name.name.length, object->name.name.text, shown.length, shown.text, removed);
    return 0;
}
