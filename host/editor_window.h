// The host's editor window for line-mode sessions: a window made from a frame entry, with its
// panels, title and keys (yurgwnd, xugtpan, yurldky, xufrwnd); the text editor attached to it
// (xne*: lines with a current position, a modified mark and a browse flag, and its own small
// command set); the wait for the user's next typed line (fmio); and the print file an object is
// passed through (fyp*). Nothing here draws: a window is what a session shows on a terminal.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/export.h"

struct qor_catalog;

// ---------------------------------------------------------------------------------------------
// The text editor.

struct qor_text_editor;

// Option bits of xneopen: a text opened for editing, or for browsing (no change is allowed).
enum : uint32_t { QOR_XNE_EDIT = 0x2000, QOR_XNE_BROWSE = 0x0100 };
constexpr uint32_t QOR_XNE_OPEN_EDIT = 0x20ACA1;
constexpr uint32_t QOR_XNE_OPEN_BROWSE = 0x208DA1;

// Seek codes of xneseek: -2 empties the text and writes from the top (a replacement: a change
// when the text had lines); -5 reads from the first line.
enum : int { QOR_XNE_SEEK_REPLACE = -2, QOR_XNE_SEEK_FIRST = -5 };

// Answers of the text editor's services besides 0: the end of a read, a change refused while
// browsing, memory that ran out (the service then changed nothing and said so on the log), and
// a line longer than the text's width (nothing changed; the line's number and length logged).
enum : int { QOR_XNE_END = 1, QOR_XNE_REFUSED = 2, QOR_XNE_NO_MEMORY = 3, QOR_XNE_TOO_LONG = 4 };

// Opens an empty text whose lines hold up to `width` characters (1 to 32767): a longer line is
// refused with QOR_XNE_TOO_LONG, never cut. `options` holds QOR_XNE_BROWSE for a text that cannot
// be changed. 0; 1 for a width out of range; QOR_XNE_NO_MEMORY.
QOR_HOST_API int xneopen(int width, uint32_t options, qor_text_editor** editor);
// Closes the text (null: nothing).
QOR_HOST_API void xnequit(qor_text_editor* editor);
// Writes lines after the current position; the position moves to the last line written. 0;
// QOR_XNE_REFUSED in browse mode (the refusal logged once); QOR_XNE_TOO_LONG; QOR_XNE_NO_MEMORY.
// Nothing changes unless all lines are written.
QOR_HOST_API int xnewrit(qor_text_editor* editor, const std::vector<std::string>& lines);
// Positions the text (QOR_XNE_SEEK_REPLACE, QOR_XNE_SEEK_FIRST). 0, or 1 for another code.
QOR_HOST_API int xneseek(qor_text_editor* editor, int code);
// The next line of a read begun by xneseek(QOR_XNE_SEEK_FIRST): 0 with the line, QOR_XNE_END
// after the last, QOR_XNE_NO_MEMORY.
QOR_HOST_API int xneread(qor_text_editor* editor, std::string* line);
// The number of lines.
QOR_HOST_API int xnecnt(const qor_text_editor* editor);
// 1 when the text changed since the last call (the mark is cleared), else 0.
QOR_HOST_API int xnemodf(qor_text_editor* editor);
// Marks the text as saved: no change is pending.
QOR_HOST_API void xnesavd(qor_text_editor* editor);
// Sets (1) or clears (0) the browse flag.
QOR_HOST_API void xnebrws(qor_text_editor* editor, int browse);
// Runs a command of the text editor: CLEAR, LIST (the lines numbered, to the log), DELETE n [m],
// TOP, BOTTOM; any other word is reported as unknown. Changes are refused in browse mode.
QOR_HOST_API void xnepcmd(qor_text_editor* editor, const std::string& keyword, const std::vector<std::string>& operands);
// Copies the text of catalog entry name.type (one line per new-line) in after the current
// position, whatever the browse flag (the program loads it, not the user). 0; 1 when the entry
// cannot be opened or read; QOR_XNE_TOO_LONG; QOR_XNE_NO_MEMORY. Nothing changes on failure.
QOR_HOST_API int xnecopy(qor_text_editor* editor, qor_catalog* catalog, std::string_view name, std::string_view type);
// Reads the file at `path` in after the current position (carriage returns at line ends
// dropped). 0; 1 when it is no regular file or cannot be read; QOR_XNE_REFUSED in browse mode;
// QOR_XNE_TOO_LONG; QOR_XNE_NO_MEMORY. Nothing changes on failure.
QOR_HOST_API int xnerwio(qor_text_editor* editor, const std::string& path);

// ---------------------------------------------------------------------------------------------
// The window.

// Title-changed bits: the window's, and its frame's. The window shows a changed title the next
// time it waits for the user (fmio), which clears both.
enum : uint32_t { QOR_WINDOW_TITLE_CHANGED = 0x10000, QOR_WINDOW_FRAME_TITLE_CHANGED = 0x80000 };

struct qor_window {
    char library[8];               // the frame entry: library (blank-padded), catalog, entry
    std::string catalog, entry;
    char help_library[8];          // the help library reference (blank-padded)
    uint32_t flags = 0;            // QOR_WINDOW_TITLE_CHANGED
    uint32_t frame_flags = 0;      // QOR_WINDOW_FRAME_TITLE_CHANGED
    std::string title;
    int panels = 0;
    int rows = 0, columns = 0;     // of the last panel
    std::string keys;              // the keys' definition (yurldky)
    qor_text_editor* editor = nullptr;   // attached by xnewini; not owned
    bool terminal = false;         // waits read typed lines (fmio); set by the caller
};

// Creates a window from the frame entry library.catalog.entry and its help library. 0; 1 for an
// empty catalog or entry; QOR_XNE_NO_MEMORY.
QOR_HOST_API int yurgwnd(const char* library, std::string_view catalog, std::string_view entry,
                         const char* help_library, qor_window** window);
// Adds a panel of rows by columns (each 1 to 999). 0, or 1 out of range.
QOR_HOST_API int xugtpan(qor_window* window, int rows, int columns);
// Attaches a text editor to the window. 0, or 1 without a window.
QOR_HOST_API int xnewini(qor_window* window, qor_text_editor* editor);
// Hands the window the definition of its keys.
QOR_HOST_API void yurldky(qor_window* window, std::string_view keys);
// Frees the window (not its editor; null: nothing).
QOR_HOST_API void xufrwnd(qor_window* window);

// Waits for the user (wait kind 2: a typed line): on a terminal window, shows a changed title,
// then `prompt`, and reads one line. 0 with the line; 1 at the end of the input, or for a window
// that is not on a terminal; QOR_XNE_NO_MEMORY.
QOR_HOST_API int fmio(qor_window* window, int wait_kind, std::string_view prompt, std::string* line);

// ---------------------------------------------------------------------------------------------
// The print file an object is passed through.

struct qor_print_file {
    int previous_destinations = 0;
    int lines = 0;
};

// Opens the print file: what follows goes to it alone. 0.
QOR_HOST_API int fypopen(qor_print_file* file);
// One line of the object. 0, or QOR_XNE_NO_MEMORY.
QOR_HOST_API int fypputi(qor_print_file* file, std::string_view line);
// Ends the object: one blank line. 0.
QOR_HOST_API int fyppute(qor_print_file* file);
// Closes the print file: the destinations before fypopen come back. 0.
QOR_HOST_API int fypclos(qor_print_file* file);

// ---------------------------------------------------------------------------------------------
// The file chooser.

// Chooses a file to read (wuxopsl) among those whose names match one of `filters` ("*.txt",
// "*"; shell patterns on the name without its directory). Without a window the choice is the
// path handed in `*path`, the answer the caller was given; when there is none and the window is
// on a terminal, the user types it after a prompt that lists the filters. 0 with the path
// chosen; 1 when nothing was chosen, or the choice is no regular file or matches no filter (the
// reason on the log); QOR_XNE_NO_MEMORY.
QOR_HOST_API int wuxopsl(qor_window* window, const std::vector<std::string>& filters, std::string* path);

// ---------------------------------------------------------------------------------------------
// Command operands.

// Parses a command's operand naming a catalog entry, library.catalog.entry.type (fmcmprs):
// the levels, upper case, into `levels`. The number of levels (1 to 4) when every level is a
// name the catalog services take (the library 1 to 8 characters, the others 1 to 32; a letter
// or '_' first, then letters, digits or '_'); 0, with `levels` empty, for anything else.
QOR_HOST_API int fmcmprs(std::string_view operand, std::vector<std::string>* levels);
