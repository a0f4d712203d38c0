// The editor's save of a model entry set: every entry is staged in memory first and all are
// committed together in one catalog transaction, so a failure (or a kill) at any point leaves
// the set on disk as it was before the save.
#pragma once
#include <string>
#include <string_view>
#include <vector>

struct qor_list;

// The entries a save will write or remove, for one model of one catalog.
struct model_save_stage {
    std::string libref, catalog, name;
    struct entry {
        std::string type;          // MODEL, MODPARMS, MODSPEC, MODOUT or SOURCE
        std::string description;
        std::string bytes;         // the stored form
        bool remove = false;       // delete the entry instead of writing it
    };
    std::vector<entry> entries;
};

// Starts a stage for the model `name` of catalog library.catalog (earlier staged entries go).
void mdle_stage_begin(model_save_stage* stage, std::string_view libref, std::string_view catalog,
                      std::string_view name);
// Stages a list entry (MODEL, MODPARMS, MODSPEC, MODOUT) in its stored form: 0, or -999 when the
// list cannot be encoded. A later stage of the same type replaces an earlier one.
int mdle_stage_list(model_save_stage* stage, std::string_view type, const qor_list* list,
                    std::string_view description);
// Stages the SOURCE entry: one record per line, each ended by a line feed.
void mdle_stage_source(model_save_stage* stage, const std::vector<std::string>& lines, std::string_view description);
// Stages the removal of an entry (an existing MODEL whose source no longer checks, say).
void mdle_stage_remove(model_save_stage* stage, std::string_view type);
// Writes and removes every staged entry in one transaction of the catalog (opened for update,
// created when missing). 0; -1 when the catalog cannot be opened or any step or the commit
// fails: then nothing of the stage is on disk. The stage is kept either way.
int mdle_commit(const model_save_stage& stage);
