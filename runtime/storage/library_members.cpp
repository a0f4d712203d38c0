// Listing the data set and view members of a library and copying a member between libraries.
#include "runtime/storage/library_members.h"

#include <memory>
#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "runtime/storage/libraries.h"
#include "runtime/storage/replaced_files.h"
#include "runtime/storage/staging_files.h"

namespace qor::runtime {

namespace {

// Upper-cases the text and strips trailing blanks only; leading blanks stay, so "view " becomes
// "VIEW" but " view" keeps its blank.
std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

}  // namespace

// Walks the library's directories in reading order and lists each data set or view file once,
// sorted by name then type; an empty type lists both kinds.
std::vector<LibraryMember> list_library_members(std::string_view libref, std::string_view type) {
    std::vector<LibraryMember> members;
    std::string wanted = upper(type);
    for (const std::string& dir : library_directories(libref)) {
        // Closed on every way out, a thrown allocation failure included.
        const std::unique_ptr<DIR, int (*)(DIR*)> d_held(::opendir(dir.c_str()), &::closedir);
        DIR* d = d_held.get();
        if (d == nullptr) continue;
        while (dirent* e = ::readdir(d)) {
            std::string file = e->d_name;
            size_t dot = file.rfind('.');
            // Skips files with no extension and names such as ".qor7bdat" that have no stem.
            if (dot == std::string::npos || dot == 0) continue;
            std::string extension = file.substr(dot + 1);
            std::string kind = extension == member_extension("DATA") ? "DATA"
                             : extension == member_extension("VIEW") ? "VIEW" : "";
            if (kind.empty() || (!wanted.empty() && wanted != kind)) continue;
            LibraryMember m{upper(file.substr(0, dot)), kind};
            // member_file answers empty for a stem that is not a valid member name (for example
            // one starting with a digit or longer than 32 characters), so such files are left out.
            if (member_file(libref, m.name, kind).empty()) continue;   // not a member name
            // In a concatenation a member found in an earlier directory is kept and later copies
            // are dropped.
            bool seen = std::any_of(members.begin(), members.end(), [&](const LibraryMember& o) {
                return o.name == m.name && o.type == m.type;
            });
            if (!seen) members.push_back(m);
        }
    }
    std::sort(members.begin(), members.end(), [](const LibraryMember& a, const LibraryMember& b) {
        return a.name != b.name ? a.name < b.name : a.type < b.type;
    });
    return members;
}

// Returns 1 when the source member does not exist, 2 with *why set on any other failure, and 0 on
// success or when source and target are one path.
int copy_library_member(std::string_view from_libref, std::string_view member, std::string_view type,
                        std::string_view to_libref, std::string* why) {
    std::string from = member_file(from_libref, member, type);
    std::string to = member_output_file(to_libref, member, type);
    if (from.empty() || ::access(from.c_str(), F_OK) != 0) return 1;
    if (to.empty()) {
        *why = "the library " + upper(to_libref) + " is not assigned";
        return 2;
    }
    if (from == to) return 0;
    std::string temp;
    // The copy goes to a staging file that then takes the target's place, so a failed copy never
    // leaves a partial target.
    int fd = staging_create(to, &temp);
    if (fd < 0) {
        *why = std::strerror(errno);
        return 2;
    }
    ::close(fd);
    std::error_code ec;
    // The staging file already exists, so overwrite_existing is needed for the copy to proceed.
    std::filesystem::copy_file(from, temp, std::filesystem::copy_options::overwrite_existing, ec);
    const char* kind = "";
    // Placing is skipped after a failed copy, leaving error 0 so the copy's message is the one
    // reported.
    const int error = ec ? 0 : place_staged_file(temp, to, true, &kind);
    if (error == kPlaceNotRegular) *why = not_regular_file_refusal(to, kind);
    else if (error != 0) *why = std::strerror(error);
    else if (ec) *why = ec.message();
    const bool failed = ec || error != 0;
    if (failed) ::unlink(temp.c_str());
    staging_release(temp);
    return failed ? 2 : 0;
}

}  // namespace qor::runtime
