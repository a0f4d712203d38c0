// The storage side of the model editor's save: the source text, the compiled program, the
// specification with its interval and the output list staged and committed together, so that a
// failure anywhere leaves the model on disk as it was. Asking for names, switching the catalog
// (catswitch) and moving the residual data set (outres_name, copyout) come before, in the editor.
#pragma once
#include <string>
#include <vector>

#include "modeleditor/model_state.h"

struct qor_list;

// What the editor hands to a save.
struct model_save_input {
    const std::vector<std::string>* source_lines = nullptr;   // the editor's text; null: no window
    bool has_compiler = false;       // a compile of the text is at hand
    const qor_list* compiled = nullptr;   // its program in stored form (MODEL), when it compiled
    qor_list* option_list = nullptr;      // the editor's option list, or null
};

// Saves the model of the state. The MODEL entry: when the text still needs a check, an existing
// MODEL is removed (a program of an older text never pairs with the new source); otherwise the
// compiled program is written and MODELFILE names it. An empty interval becomes WEEKDAY. On
// success: the exists flags set, 421/3117 logged when the source was saved, an item named after
// the model with the description added to the option list, the unsaved flag cleared and the mode
// 'E'. 0; -1 with 421/3115 in the control's message and 421/3426 appended to the state's first
// message collector (nothing of the model changed).
int mdle_save(model_control* control, model_state* state, const model_save_input& input);
