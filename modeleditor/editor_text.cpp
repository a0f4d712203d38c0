// The model editor's line-mode text editor.
#include "modeleditor/editor_text.h"

#include <cstdlib>

#include "host/print.h"

// Logs and answers true in browse mode; callers return on true before touching lines_, position_
// or modified_.
bool EditorText::refuse_in_browse(const std::string& keyword) const {
    if (!browse_) return false;
    xpslog("%2zThe model text is open for browsing only: %s was not done.", keyword.c_str());
    return true;
}

// Lines are cut to kLineWidth characters and inserted before index position_, which then moves
// past them, so successive writes append in order. Example: with 3 lines and position_ 1, two
// written lines land at indices 1 and 2 and position_ becomes 3. An empty write is no
// modification.
bool EditorText::write(const std::vector<std::string>& lines) {
    if (refuse_in_browse("TEXT")) return false;
    std::vector<std::string> cut;
    for (const std::string& l : lines) cut.push_back(l.substr(0, kLineWidth));
    if (position_ > lines_.size()) position_ = lines_.size();
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(position_), cut.begin(), cut.end());
    position_ += cut.size();
    if (!cut.empty()) modified_ = true;
    return true;
}

// The position ends after the last line, so a following write appends.
void EditorText::load(const std::vector<std::string>& lines) {
    lines_.clear();
    for (const std::string& l : lines) lines_.push_back(l.substr(0, kLineWidth));
    position_ = lines_.size();
    modified_ = false;
}

bool EditorText::take_modified() {
    const bool was = modified_;
    modified_ = false;
    return was;
}

void EditorText::command(const std::string& keyword, const std::vector<std::string>& operands) {
    if (keyword == "TOP") {
        position_ = 0;
    } else if (keyword == "BOTTOM") {
        position_ = lines_.size();
    } else if (keyword == "LIST") {
        for (size_t i = 0; i < lines_.size(); ++i) xpslog("%5i %s", static_cast<int>(i + 1), lines_[i].c_str());
    } else if (keyword == "CLEAR") {
        if (refuse_in_browse(keyword)) return;
        // Clearing an already empty text is no modification.
        if (!lines_.empty()) modified_ = true;
        lines_.clear();
        position_ = 0;
    } else if (keyword == "DELETE") {
        if (refuse_in_browse(keyword)) return;
        // Operands that are not numbers read as 0 and are refused; one operand deletes one line,
        // and any after the second are ignored.
        const long first = operands.empty() ? 0 : std::strtol(operands[0].c_str(), nullptr, 10);
        const long last = operands.size() < 2 ? first : std::strtol(operands[1].c_str(), nullptr, 10);
        if (first < 1 || last < first || static_cast<size_t>(last) > lines_.size()) {
            xpslog("%1zDELETE needs line numbers from 1 to %i, the first not after the last.",
                   static_cast<int>(lines_.size()));
            return;
        }
        lines_.erase(lines_.begin() + (first - 1), lines_.begin() + last);
        position_ = static_cast<size_t>(first - 1);
        modified_ = true;
    } else {
        xpslog("%2zThe text editor has no command %s.", keyword.c_str());
    }
}
