// The model editor's save: every entry of the model staged, then committed in one transaction.
#include "modeleditor/editor_save.h"

#include <new>

#include "host/lists.h"
#include "host/print.h"
#include "modeleditor/interval_lists.h"
#include "modeleditor/staged_save.h"

namespace {

// Writes the state's interval (WEEKDAY when empty) into the specification's INTERVAL list.
bool store_interval(model_state* state) {
    // An empty interval is written back into the state as well, so the state and the stored
    // INTERVAL list both say WEEKDAY after the save.
    if (state->interval.empty()) state->interval = "WEEKDAY";
    model_interval interval;
    if (zintstr(state->interval.data(), static_cast<int>(state->interval.size()), &interval.spec) != 0) return false;
    return zintvql(&interval, nullptr, state->parts.interval) == 0;
}

// Gives 0 or -1 from staging, else mdle_commit's code; model_removed is set only when an existing
// MODEL entry is staged for removal, and nothing reaches disk before the commit.
int stage_and_commit(model_state* state, const model_save_input& input, bool* model_removed) {
    model_save_stage stage;
    mdle_stage_begin(&stage, state->libref, state->catalog_name, state->model);
    if (input.source_lines != nullptr) mdle_stage_source(&stage, *input.source_lines, state->description);
    *model_removed = false;
    if (input.has_compiler) {
        // A text that still needs a check with no MODEL stored stages nothing for MODEL.
        if (state->needs_check) {
            if (state->entries[kStateModel].exists) {
                mdle_stage_remove(&stage, "MODEL");
                *model_removed = true;
            }
        } else if (input.compiled != nullptr) {
            if (mdle_stage_list(&stage, "MODEL", input.compiled, state->description) != 0) return -1;
            // MODELFILE and MODELPATH are set before the specification is staged, so the stored
            // specification names the program saved with it.
            if (slsnc(state->parts.modspec, "MODELFILE", state->entries[kStateModel].name) != 0 ||
                slsnc(state->parts.modspec, "MODELPATH", "") != 0)
                return -1;
        }
    }
    // The interval goes into the specification before it is staged; a parse failure fails the save
    // with nothing written.
    if (!store_interval(state)) return -1;
    if (mdle_stage_list(&stage, state->entries[kStateSpecification].type, state->specification,
                        state->description) != 0)
        return -1;
    // An empty output list stages no MODOUT.
    if (slcnt(state->output) > 0 && mdle_stage_list(&stage, "MODOUT", state->output, {}) != 0) return -1;
    return mdle_commit(stage);
}

}  // namespace

int mdle_save(model_control* control, model_state* state, const model_save_input& input) {
    if (state == nullptr || state->catalog == nullptr || state->specification == nullptr) return -1;
    bool model_removed = false;
    int rc = 0;
    try {
        rc = stage_and_commit(state, input, &model_removed);
    } catch (const std::bad_alloc&) {
        // Memory running out while staging takes the same path as a failed stage.
        rc = -1;
    }
    if (rc != 0) {
        if (control != nullptr) xpmstr(control->message, sizeof control->message, 421, 3115);
        char text[200];
        xpmstr(text, sizeof text, 421, 3426);
        std::string& collected = state->collected[0];
        // Takes only the room left below 1024 characters: with 1000 collected, 24 characters of
        // the text are added; at 1024 none.
        if (collected.size() < 1024) collected += std::string(text).substr(0, 1024 - collected.size());
        xpmlog(421, 3426);
        return -1;
    }
    // The flags change only after the commit succeeded, so a failed save leaves them as they were.
    if (input.source_lines != nullptr) {
        state->entries[kStateSource].exists = true;
        xpmlog(421, 3117);
    }
    // Both flags cannot hold at once: a removal needs needs_check, a written program needs it
    // clear.
    if (model_removed) state->entries[kStateModel].exists = false;
    if (input.has_compiler && !state->needs_check && input.compiled != nullptr) state->entries[kStateModel].exists = true;
    state->entries[kStateSpecification].exists = true;
    if (slcnt(state->output) > 0) state->entries[kStateOutput].exists = true;
    if (input.option_list != nullptr) slsnc(input.option_list, state->model, state->description);
    state->unsaved = false;
    state->mode = 'E';
    return 0;
}
