// The host's line-mode text editor (host/editor_window.h, xne*): lines with a current position
// for writing, a read position, a modified mark and a browse flag, its small command set, and
// the copies in from a catalog entry and from a file.
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "host/catalog.h"
#include "host/editor_window.h"
#include "host/print.h"
#include "runtime/core/service_guard.h"

struct qor_text_editor {
    size_t width = 1024;               // the longest line the text holds
    std::vector<std::string> lines;
    size_t position = 0;               // lines before the insertion point
    size_t read_at = 0;                // the next line xneread gives
    bool modified = false;
    bool browse = false;
};

namespace {

bool refused_in_browse(const qor_text_editor* editor, const std::string& keyword) {
    if (!editor->browse) return false;
    xpslog("%2zThe model text is open for browsing only: %s was not done.", keyword.c_str());
    return true;
}

// Inserts lines after the current position. A line longer than the width is refused, never cut:
// a cut line of a model loses what follows the cut without a word. The new text is made whole
// before it replaces the old, so that a refusal or memory running out part way changes nothing.
// 0, or QOR_XNE_TOO_LONG after the line and its length were logged.
int insert_lines(qor_text_editor* editor, const std::vector<std::string>& lines) {
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].size() <= editor->width) continue;
        xpslog("%1zLine %i of the lines written is %i characters long; a line of the text holds at most %i "
               "characters: nothing was written.",
               static_cast<int>(i + 1), static_cast<int>(lines[i].size()), static_cast<int>(editor->width));
        return QOR_XNE_TOO_LONG;
    }
    if (lines.empty()) return 0;
    const size_t at = std::min(editor->position, editor->lines.size());
    std::vector<std::string> text;
    text.reserve(editor->lines.size() + lines.size());
    text.insert(text.end(), editor->lines.begin(), editor->lines.begin() + static_cast<std::ptrdiff_t>(at));
    text.insert(text.end(), lines.begin(), lines.end());
    text.insert(text.end(), editor->lines.begin() + static_cast<std::ptrdiff_t>(at), editor->lines.end());
    editor->lines.swap(text);
    editor->position = at + lines.size();
    editor->modified = true;
    return 0;
}

// The lines of a text: one per new-line, the last one without it kept.
std::vector<std::string> split_lines(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        lines.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

void delete_lines(qor_text_editor* editor, const std::vector<std::string>& operands) {
    const long first = operands.empty() ? 0 : std::strtol(operands[0].c_str(), nullptr, 10);
    const long last = operands.size() < 2 ? first : std::strtol(operands[1].c_str(), nullptr, 10);
    if (first < 1 || last < first || static_cast<size_t>(last) > editor->lines.size()) {
        xpslog("%1zDELETE needs line numbers from 1 to %i, the first not after the last.",
               static_cast<int>(editor->lines.size()));
        return;
    }
    editor->lines.erase(editor->lines.begin() + (first - 1), editor->lines.begin() + last);
    editor->position = static_cast<size_t>(first - 1);
    editor->modified = true;
}

}  // namespace

int xneopen(int width, uint32_t options, qor_text_editor** editor) try {
    *editor = nullptr;
    if (width < 1 || width > 32767) return 1;
    qor_text_editor* opened = new qor_text_editor;
    opened->width = static_cast<size_t>(width);
    opened->browse = (options & QOR_XNE_BROWSE) != 0 && (options & QOR_XNE_EDIT) == 0;
    *editor = opened;
    return 0;
}
QOR_SERVICE_CATCH(QOR_XNE_NO_MEMORY)

void xnequit(qor_text_editor* editor) { delete editor; }

int xnewrit(qor_text_editor* editor, const std::vector<std::string>& lines) try {
    if (refused_in_browse(editor, "TEXT")) return QOR_XNE_REFUSED;
    return insert_lines(editor, lines);
}
QOR_SERVICE_CATCH(QOR_XNE_NO_MEMORY)

int xneseek(qor_text_editor* editor, int code) {
    if (code == QOR_XNE_SEEK_REPLACE) {
        if (!editor->lines.empty()) editor->modified = true;
        editor->lines.clear();
        editor->position = 0;
        editor->read_at = 0;
        return 0;
    }
    if (code == QOR_XNE_SEEK_FIRST) {
        editor->read_at = 0;
        return 0;
    }
    return 1;
}

int xneread(qor_text_editor* editor, std::string* line) try {
    if (editor->read_at >= editor->lines.size()) return QOR_XNE_END;
    *line = editor->lines[editor->read_at];
    ++editor->read_at;
    return 0;
}
QOR_SERVICE_CATCH(QOR_XNE_NO_MEMORY)

int xnecnt(const qor_text_editor* editor) { return static_cast<int>(editor->lines.size()); }

int xnemodf(qor_text_editor* editor) {
    const bool was = editor->modified;
    editor->modified = false;
    return was ? 1 : 0;
}

void xnesavd(qor_text_editor* editor) { editor->modified = false; }

void xnebrws(qor_text_editor* editor, int browse) { editor->browse = browse != 0; }

void xnepcmd(qor_text_editor* editor, const std::string& keyword, const std::vector<std::string>& operands) try {
    if (keyword == "TOP") {
        editor->position = 0;
    } else if (keyword == "BOTTOM") {
        editor->position = editor->lines.size();
    } else if (keyword == "LIST") {
        for (size_t i = 0; i < editor->lines.size(); ++i)
            xpslog("%5i %s", static_cast<int>(i + 1), editor->lines[i].c_str());
    } else if (keyword == "CLEAR") {
        if (refused_in_browse(editor, keyword)) return;
        if (!editor->lines.empty()) editor->modified = true;
        editor->lines.clear();
        editor->position = 0;
    } else if (keyword == "DELETE") {
        if (refused_in_browse(editor, keyword)) return;
        delete_lines(editor, operands);
    } else {
        xpslog("%2zThe text editor has no command %s.", keyword.c_str());
    }
}
QOR_SERVICE_CATCH()

int xnecopy(qor_text_editor* editor, qor_catalog* catalog, std::string_view name, std::string_view type) try {
    qor_entry* entry = nullptr;
    if (catalog == nullptr || xlmopen(catalog, name, type, QOR_CO_INPUT, &entry) != 0) return 1;
    qor_member_info info;
    std::string bytes;
    bool ok = xlminfo(entry, &info) == 0;
    try {
        if (ok && info.size > 0) {
            bytes.resize(static_cast<size_t>(info.size));
            size_t got = 0;
            const int rc = xcread(entry, bytes.data(), bytes.size(), &got);
            ok = rc == 0 || rc == QOR_C_END;
            bytes.resize(got);
        }
    } catch (...) {
        xlmclos(entry, 0);   // the entry is closed whatever happens to the read
        throw;
    }
    xlmclos(entry, 0);
    if (!ok) return 1;
    return insert_lines(editor, split_lines(bytes));
}
QOR_SERVICE_CATCH(QOR_XNE_NO_MEMORY)

int xnerwio(qor_text_editor* editor, const std::string& path) try {
    if (editor->browse) return QOR_XNE_REFUSED;
    // Only a regular file has lines to read: a directory reads as nothing, and a device such as
    // /dev/zero would never end.
    struct stat info;
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 1;
    std::ifstream in(path);
    if (!in) return 1;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    if (in.bad()) return 1;
    return insert_lines(editor, lines);
}
QOR_SERVICE_CATCH(QOR_XNE_NO_MEMORY)
