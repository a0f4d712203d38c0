// The host's editor window (host/editor_window.h): a window record made from its frame entry,
// its panels, keys and attached text editor, and the wait for a typed line, which on a terminal
// shows a changed title and the prompt on standard output and reads standard input. The first
// window brings the host's viewer frames.
#include <algorithm>
#include <cstring>
#include <iostream>
#include <string>

#include "host/editor_window.h"
#include "runtime/core/service_guard.h"
#include "runtime/window/window_internal.h"

namespace {

void blank_padded(char (&field)[8], const char* text) {
    std::memset(field, ' ', sizeof field);
    if (text != nullptr) std::memcpy(field, text, std::min(std::strlen(text), sizeof field));
}

}  // namespace

int yurgwnd(const char* library, std::string_view catalog, std::string_view entry, const char* help_library,
            qor_window** window) try {
    *window = nullptr;
    if (catalog.empty() || entry.empty()) return 1;
    static const bool viewers = (register_viewer_frames(), true);
    (void)viewers;
    qor_window* made = new qor_window;
    blank_padded(made->library, library);
    blank_padded(made->help_library, help_library);
    made->catalog = std::string(catalog);
    made->entry = std::string(entry);
    *window = made;
    return 0;
}
QOR_SERVICE_CATCH(QOR_XNE_NO_MEMORY)

int xugtpan(qor_window* window, int rows, int columns) {
    if (window == nullptr || rows < 1 || rows > 999 || columns < 1 || columns > 999) return 1;
    ++window->panels;
    window->rows = rows;
    window->columns = columns;
    return 0;
}

int xnewini(qor_window* window, qor_text_editor* editor) {
    if (window == nullptr) return 1;
    window->editor = editor;
    return 0;
}

void yurldky(qor_window* window, std::string_view keys) try {
    if (window != nullptr) window->keys = std::string(keys);
}
QOR_SERVICE_CATCH()

void xufrwnd(qor_window* window) { delete window; }

int fmio(qor_window* window, int wait_kind, std::string_view prompt, std::string* line) try {
    if (window == nullptr || !window->terminal || wait_kind != 2) return 1;
    if ((window->flags & QOR_WINDOW_TITLE_CHANGED) != 0 || (window->frame_flags & QOR_WINDOW_FRAME_TITLE_CHANGED) != 0) {
        std::cout << window->title << '\n';
        window->flags &= ~QOR_WINDOW_TITLE_CHANGED;
        window->frame_flags &= ~QOR_WINDOW_FRAME_TITLE_CHANGED;
    }
    std::cout << prompt << std::flush;
    return std::getline(std::cin, *line) ? 0 : 1;
}
QOR_SERVICE_CATCH(QOR_XNE_NO_MEMORY)
