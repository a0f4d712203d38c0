// The model editor's dialogs without a window: a message dialog takes its answer from the
// session's REPLY statements (default: the first button), a frame takes its answers from the
// statement that asked for it, and CANCELDIALOG makes the next frame return its cancel code.
#pragma once
#include <deque>

#include "modeleditor/editor_statements.h"

struct editor_dialogs {
    std::deque<int> replies;                 // answers of the next message dialogs, in order
    bool cancel_next_frame = false;          // CANCELDIALOG: the next frame is cancelled
    const EditorStatement* statement = nullptr;   // the statement being run: the frames' answers
};

// A message dialog: message `number` of set 421 with the buttons listed by message
// `buttons` (comma-separated labels, at most four used) and the title message `title`. The
// question and the answer go to the log. The button chosen (1 to the number of labels).
int mdledl3(editor_dialogs* dialogs, int number, char window_type, int buttons, int title);

// The return code of a frame: the cancel code after CANCELDIALOG, else the statement's RC=,
// else `answered` (what the frame gives for the statement's items).
int frame_result(editor_dialogs* dialogs, int answered, int cancel_code);

// The button labels of a button message, stripped, at most four.
std::vector<std::string> button_labels(int buttons);
