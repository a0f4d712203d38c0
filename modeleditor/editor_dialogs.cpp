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
    if (xpmtext(421, buttons, text, sizeof text, &length) != 0) return labels;
    const std::string all(text, static_cast<size_t>(length > 0 ? length : 0));
    size_t start = 0;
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

int mdledl3(editor_dialogs* dialogs, int number, char window_type, int buttons, int title) {
    const std::vector<std::string> labels = button_labels(buttons);
    char heading[200];
    int heading_length = 0;
    if (xpmtext(421, title, heading, sizeof heading, &heading_length) != 0) heading[0] = '\0';
    xpmlog(421, number);
    int answer = 1;
    if (!dialogs->replies.empty()) {
        answer = dialogs->replies.front();
        dialogs->replies.pop_front();
    }
    const int count = labels.empty() ? 1 : static_cast<int>(labels.size());
    if (answer < 1 || answer > count) answer = 1;
    const std::string label = labels.empty() ? std::string("OK") : labels[static_cast<size_t>(answer - 1)];
    xpslog("%3z%s%s: answered %s.", heading, window_type == 'E' ? " (error)" : "", label.c_str());
    return answer;
}

int frame_result(editor_dialogs* dialogs, int answered, int cancel_code) {
    if (dialogs->cancel_next_frame) {
        dialogs->cancel_next_frame = false;
        return cancel_code;
    }
    if (dialogs->statement != nullptr) {
        if (const EditorOption* rc = dialogs->statement->option("RC"))
            return static_cast<int>(std::strtol(rc->value.c_str(), nullptr, 10));
    }
    return answered;
}
