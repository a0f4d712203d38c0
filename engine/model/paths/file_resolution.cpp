// Resolution of file specifications for the engine: a data set for reading (library member,
// directory member or a member along the search path), a plain file, an output file.
#include <cstring>
#include <initializer_list>

#include "common/files/names.h"
#include "common/strings/fields.h"
#include "engine/model/options/engine_options.h"
#include "engine/model/paths/search_path.h"
#include "host/print.h"

namespace {

// Without an options block the SEARCH option counts as off, so no look-up along the search path is
// made.
bool search_on(const RSKCON* con) { return con->options != nullptr && con->options->current.search != 0; }

// A null out is skipped; longer text is cut to QOR_PATH_MAX - 1 bytes so the terminating NUL
// always fits.
void copy_out(char* out, const char* text, int length) {
    if (out == nullptr) return;
    if (length > QOR_PATH_MAX - 1) length = QOR_PATH_MAX - 1;
    std::memcpy(out, text, static_cast<size_t>(length));
    out[length] = '\0';
}

bool blank(const char* libref) { return libref[0] == ' ' || libref[0] == '\0'; }

// The member in a directory: a library assigned now (engine V9, then V612) or an existing one.
// 0 when found (the library in libref), 2 when not.
int in_directory(RSKCON* con, const char* dir, int dir_length, const char* member, int member_length,
                 const char* type, char* libref) {
    // Only an existing directory is tried; anything else gives 2 before any library is assigned.
    if (zfexist(dir, dir_length) != 0 || zisdir(dir, dir_length) != 0) return 2;
    // The engine names are blank-padded to 8 characters, and V9 is tried before V612.
    for (const char* engine : {"V9      ", "V612    "}) {
        int fresh = 0;
        // An engine that cannot assign the directory is skipped; fresh is set when a new library
        // was assigned rather than an existing one reused.
        if (zlibnam(dir, dir_length, libref, nullptr, nullptr, &fresh, engine) != 0) continue;
        if (zdfxst(libref, member, member_length, type) == 0) {
            // A fresh library holding the member is remembered for de-assignment at termination;
            // when that fails it is passed to xhldas2, yet the member still counts as found.
            if (fresh && rskpths(con, libref) != 0) xhldas2(libref);
            return 0;
        }
        // A fresh library without the member goes to xhldas2 before the next engine, so it does
        // not linger.
        if (fresh) xhldas2(libref);
    }
    return 2;
}

}  // namespace

int rskpthg(RSKCON* con, const RSKNAMEREC* spec_name, const char* member_type, int for_read,
            char* library_out, member_name* member_out, char* path_out, int report) {
    if (spec_name == nullptr || member_type == nullptr) return 1;
    const char* spec = spec_name->text;
    // A record without text is treated as an empty specification.
    int length = spec != nullptr ? spec_name->length : 0;
    // The caller's type may be a constant: a view found along the path changes only this copy.
    char type[8];
    // The copy is blank-padded to 8 bytes: "DATA" becomes "DATA    ", and strnlen never copies
    // more than 8.
    std::memset(type, ' ', 8);
    std::memcpy(type, member_type, strnlen(member_type, 8));
    const char *dir = nullptr, *member = nullptr;
    int dir_length = 0, member_length = 0;
    char libref[8];
    // On failure path_out gets the specification as given, so the caller can name what was tried.
    if (process_file_name(spec, length, &dir, &dir_length, &member, &member_length, libref, type) != 0) {
        xpmlog(598, 1457, length, spec, 4, "read");
        copy_out(path_out, spec, length);
        return 1;
    }
    if (check_name(member, member_length) != 0) {
        xpmlog(598, 1456, member_length, member, 6, "member");
        copy_out(path_out, spec, length);
        return 1;
    }
    // member_out is filled even when a later step fails; only its length marks the end, with no
    // terminator.
    if (member_out != nullptr) {
        member_out->length = static_cast<int16_t>(member_length);
        std::memcpy(member_out->text, member, static_cast<size_t>(member_length));
    }
    // This comes after member_out is filled, so a write request still returns the member name.
    if (!for_read) {
        xebug("Should not use rskpthg for write data set.");
        return 1;
    }
    int result = 2;
    bool search = false;
    if (!blank(libref)) {
        if (zdfxst(libref, member, member_length, type) == 0) {
            char text[QOR_PATH_MAX];
            // Trailing blanks of the library reference are dropped, giving "LIB.MEMBER".
            int n = xpsstr(text, sizeof text, "%*s.%*s", wzstrip(libref, 8), libref, member_length, member);
            copy_out(path_out, text, n);
            result = 0;
        } else if (search_on(con)) {
            if (report) xpmlog(598, 1460, member_length, member, wzstrip(libref, 8), libref);
            search = true;
        } else if (report) {
            xpmlog(598, 1459, member_length, member, wzstrip(libref, 8), libref);
        }
    } else if (dir_length > 0) {
        // path_out gets the directory member's full name before the look-up, so it is set even
        // when nothing is found.
        char name[QOR_PATH_MAX];
        int name_length = 0;
        if (zxname(name, &name_length, member, member_length, type, dir, dir_length) == 0)
            copy_out(path_out, name, name_length);
        result = in_directory(con, dir, dir_length, member, member_length, type, libref);
        if (result != 0 && search_on(con)) {
            if (report) xpmlog(598, 1454, member_length, member, dir_length, dir);
            search = true;
        } else if (result != 0 && report) {
            xpmlog(598, 1452, member_length, member, dir_length, dir);
        }
    } else {
        // A bare member goes straight to the search path.
        search = true;
    }
    if (search) {
        // rskpth may turn the local type into "DATAVIEW"; path_out gets the full name or the bare
        // name.
        RSKPATHENTRY* entry = rskpth(con, member, member_length, type, path_out);
        if (entry != nullptr) {
            std::memcpy(libref, entry->libref, 8);
            result = 0;
        } else {
            if (report) xpmlog(598, 1451, member_length, member);
            result = 2;
        }
    }
    // The 8-byte library reference is written only on success and is not NUL-terminated.
    if (library_out != nullptr && result == 0) std::memcpy(library_out, libref, 8);
    return result;
}

int rskpthy(RSKCON* con, const char* spec, char* out, int report) {
    if (spec == nullptr) return 1;
    int length = static_cast<int>(strnlen(spec, QOR_PATH_MAX));
    // An empty name, or one with no NUL within QOR_PATH_MAX bytes, fails without a message.
    if (length == 0 || length >= QOR_PATH_MAX) return 1;
    if (zfexist(spec, length) == 0) {
        copy_out(out, spec, length);
        return 0;
    }
    if (search_on(con) && rskpthz(con, spec, out) != nullptr) return 0;
    if (report) {
        const char *dir = nullptr, *name = nullptr;
        int dir_length = 0, name_length = 0;
        zchopst(spec, length, &dir, &dir_length, &name, &name_length, nullptr, nullptr);
        // The member is what follows the directory; a bare name is looked for in ".".
        const int member_start = dir_length;
        if (dir_length == 0) {
            dir = ".";
            dir_length = 1;
        }
        // For "x.csv" with no directory, the message names "x.csv" in ".".
        xpmlog(598, 1452, length - member_start, spec + member_start, dir_length, dir);
    }
    return 1;
}

int rskpthw(RSKCON* con, const char* spec, int length, const char* type, char* libref,
            member_name* member, char* physical, int report) {
    int fresh = 0;
    // fresh is set when zoutfil assigned a new library for the output.
    int rc = zoutfil(spec, length, type, libref, member, physical, &fresh, report);
    // If the new library cannot be remembered, it is passed to xhldas2 and 1 is returned although
    // zoutfil succeeded.
    if (rc == 0 && fresh && rskpths(con, libref) != 0) {
        xhldas2(libref);
        return 1;
    }
    return rc;
}
