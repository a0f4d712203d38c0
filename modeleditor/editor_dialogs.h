// The model editor's dialogs without a window: a message dialog takes its answer from the
// session's REPLY statements (default: the first button), a frame takes its answers from the
// statement that asked for it, and CANCELDIALOG makes the next frame return its cancel code.
#pragma once
#include <deque>
#include <string>
#include <vector>

#include "modeleditor/editor_statements.h"

struct editor_dialogs {
    std::deque<int> replies;                 // answers of the next message dialogs, in order
    bool cancel_next_frame = false;          // CANCELDIALOG: the next frame is cancelled
    const EditorStatement* statement = nullptr;   // the statement being run: the frames' answers
};

// The message dialogs, all ending in the host frame MSGDLG (mdledlq): message `number` of set
// 421 formatted into one line (mdledl3), a text made a one-line message list (mdledl2), the
// title message formatted (mdledl1), and the buttons listed by message `buttons` (comma-
// separated labels, at most four used) with window type 'W' or 'E' (mdledlq). Without a window
// the frame logs the message and the answer, which is the next REPLY (the first button when
// there is none or it names no button). The button chosen; -999 when no list can be made.
int mdledl3(editor_dialogs* dialogs, int number, char window_type, int buttons, int title);
int mdledl2(editor_dialogs* dialogs, const std::string& text, char window_type, int buttons, int title);
int mdledl1(editor_dialogs* dialogs, const std::vector<std::string>& lines, char window_type, int buttons, int title);
int mdledlq(editor_dialogs* dialogs, const std::vector<std::string>& lines, char window_type, int buttons,
            const std::string& title);

// The return code of a frame: the cancel code after CANCELDIALOG, else the statement's RC=,
// else `answered` (what the frame gives for the statement's items).
int frame_result(editor_dialogs* dialogs, int answered, int cancel_code);

// The button labels of a button message, stripped, at most four.
std::vector<std::string> button_labels(int buttons);
