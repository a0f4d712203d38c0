// The model editor's dialogs answered by statements.
#include "modeleditor/editor_dialogs.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "host/print.h"

std::vector<std::string> button_labels(int buttons) {
    char text[200];
    int length = 0;
    std::vector<std::string> labels;
    // Message `buttons` of set 421 is read as raw text. If the read fails, the list stays empty,
    // and the message frame then counts one button labelled OK.
    if (xpmtext(421, buttons, text, sizeof text, &length) != 0) return labels;
    const std::string all(text, static_cast<size_t>(length > 0 ? length : 0));
    size_t start = 0;
    // `start <= all.size()` lets a trailing comma give a last empty label. For example, "Yes, No"
    // gives {"Yes","No"}, and any fifth label is dropped.
    while (labels.size() < 4 && start <= all.size()) {
        size_t comma = all.find(',', start);
        if (comma == std::string::npos) comma = all.size();
        std::string label = all.substr(start, comma - start);
        while (!label.empty() && label.front() == ' ') label.erase(label.begin());
        while (!label.empty() && label.back() == ' ') label.pop_back();
        labels.push_back(label);
        start = comma + 1;
    }
    return labels;
}

// Message `number` of set 421 is formatted into one line of at most 200 bytes.
int mdledl3(editor_dialogs* dialogs, int number, char window_type, int buttons, int title) {
    char line[200];
    xpmstr(line, sizeof line, 421, number);
    return mdledl2(dialogs, line, window_type, buttons, title);
}

int mdledl2(editor_dialogs* dialogs, const std::string& text, char window_type, int buttons, int title) {
    // An empty text is sent as one blank, so the message list never holds an empty line.
    return mdledl1(dialogs, {text.empty() ? std::string(" ") : text}, window_type, buttons, title);
}

int mdledl1(editor_dialogs* dialogs, const std::vector<std::string>& lines, char window_type, int buttons, int title) {
    // The title's text alone: a title carries no message number.
    char heading[200];
    int heading_length = 0;
    // If the title lookup fails, the title is empty, and mdledlq sends a blank in its place.
    if (xpmtext(421, title, heading, sizeof heading, &heading_length) != 0) heading_length = 0;
    return mdledlq(dialogs, lines, window_type, buttons,
                   std::string(heading, static_cast<size_t>(heading_length > 0 ? heading_length : 0)));
}

int frame_result(editor_dialogs* dialogs, int answered, int cancel_code) {
    // The flag is cleared here, so CANCELDIALOG cancels only one frame, and it takes precedence
    // over RC=.
    if (dialogs->cancel_next_frame) {
        dialogs->cancel_next_frame = false;
        return cancel_code;
    }
    if (dialogs->statement != nullptr) {
        // RC= goes through strtol, so a value that is not a number gives 0.
        if (const EditorOption* rc = dialogs->statement->option("RC"))
            return static_cast<int>(std::strtol(rc->value.c_str(), nullptr, 10));
    }
    return answered;
}
