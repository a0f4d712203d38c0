// The model editor (mdleedp) without a window: a line-mode session whose events are statements,
// each one a command of the editor's loop, and mdledp, which opens the model's catalog and
// compiles, fits or edits the model by its mode letter.
#pragma once
#include <vector>

#include "modeleditor/editor_statements.h"
#include "modeleditor/model_state.h"

struct RSKCON;
struct qor_list;

// Where a session's statements come from: the statements given with the request, then, for a
// terminal session, statements typed one at a time after a prompt until END, CANCEL, CLOSE or
// the end of the input.
struct editor_input {
    std::vector<EditorStatement> statements;
    bool terminal = false;
};

// The editor: builds the state, loads the model's text, runs every statement as one event of
// the loop and ends the session. 0; or a negative code of model_entry_codes.h (-995 the model
// services cannot be started, -999 no memory or no state). Every failure inside the loop leaves
// its message in the control's buffer and on the log, and the loop goes on. The option list's
// TASK_ID, LIBNAME and ENVNAME are read and the list cleared; each successful save then adds an
// item named after the model, valued by its description.
int mdleedp(model_request* request, model_control* control, const qor_list* request_list, qor_list* option_list,
            RSKCON* con, editor_input* input);

// Checks the model's stored source (mdlesyn): 421/3131, then the check's report. 0; -993 no
// source text; -996 the source has errors; -999 no state.
int mdlesyn(const model_request& request, model_control* control, const qor_list* request_list);

// Opens the model's catalog and dispatches on the mode letter: 'C' checks the stored source,
// 'F' fits the stored model, any other mode edits it (mdleedp; 'B' browses). The code of the
// mode's operation; 1 when the catalog cannot be opened (421/3008).
int mdledp(model_request* request, model_control* control, const qor_list* request_list, qor_list* option_list,
           RSKCON* con, editor_input* input);
