// What the model editor's dialog routines share to run a host frame of QORHELP.MODEL: a
// parameter list that is let go however the dialog ends, the frame call itself (with the
// statement's answers added), copying an item back into a field, and reading an answer.
#pragma once
#include <string>
#include <vector>

#include "host/lists.h"
#include "modeleditor/editor_dialogs.h"

// A dialog's parameter list (or another list made for it), let go when its owner goes however
// the dialog ends, memory running out included; handed over to a task with release().
struct owned_list {
    qor_list* list = nullptr;
    qor_list_id id = 0;
    owned_list() {
        id = slnewl(&list, nullptr, 84);
        if (id == 0) list = nullptr;
    }
    ~owned_list() {
        if (id != 0) slfree(id, 0);
    }
    owned_list(const owned_list&) = delete;
    owned_list& operator=(const owned_list&) = delete;
    qor_list_id release() {
        const qor_list_id handed = id;
        id = 0;
        return handed;
    }
};

// Runs frame `entry` of QORHELP.MODEL with the parameter list, RC set to 0 first and the
// statement's answers added as the sublist ANSWERS (see editor_frames.cpp). RC afterwards
// (`no_answer` when the frame removed it), the frame call's own code when it could not run, or
// -999 when the list cannot take RC or the answers.
int run_editor_frame(editor_dialogs* dialogs, const char* entry, qor_list* parameters, int no_answer);

// Copies a character item back into a field, cut at its width; an absent item leaves it.
void take_item(const qor_list* list, const char* item, size_t width, std::string* field);

// The frames that answer the specification dialogs (editor_spec_frames.cpp), registered with
// the host the first time a frame of the editor runs.
void register_specification_frames();

// The texts of an answer given as a list, NAME=(a b c); none for an answer given as one word,
// or absent.
std::vector<std::string> answer_values(const qor_list* answers, const char* name);
