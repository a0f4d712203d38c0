// Registration of result databases: an output's result library is registered in the host's
// registry under its library name with the output's path, and the multidimensional databases it
// holds are registered by the host's registration programs (REGMDDBS, REGMDDB). Registrations
// follow outputs that move, take another name or are deleted.
#include "catalog/result_registration.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/files/names.h"
#include "host/dataset.h"
#include "host/lists.h"
#include "host/print.h"
#include "host/registry.h"

namespace {

// Width of the blank-padded name field that checkRegisteredDirectory fills; callers give it
// buffers of exactly this size.
constexpr int kNameField = 60;
// Where run_program finds the registration programs; callers give only the entry name.
constexpr const char* kProgramLibrary = "QORHELP ";
constexpr const char* kProgramCatalog = "RISKZUQ";
constexpr const char* kProgramType = "VQL     ";
// The global list that first_argument adds the empty "_CMDLIST_" sublist to.
constexpr int kCommandList = 76;

// Copies exactly length bytes, so text must hold that many, then drops trailing blanks and NULs:
// "WORK    " gives "WORK". A null text or a length of zero or less gives an empty string.
std::string trimmed(const char* text, int length) {
    if (text == nullptr || length <= 0) return {};
    std::string s(text, static_cast<size_t>(length));
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    return s;
}

std::string upper(std::string s) {
    // Each byte goes through unsigned char so that bytes above 127 reach toupper as valid values.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The path as stored, untrimmed; empty when the output has none.
std::string path_of(const RSKOUTOBJ* output) {
    return output->path != nullptr && output->path_length > 0
               ? std::string(output->path, static_cast<size_t>(output->path_length))
               : std::string();
}

}  // namespace

// Example: "/runs/q1_results" gives "q1_results", cut to "q1_resul", then "Q1_RESUL". "/runs/2q"
// gives empty because of the leading digit. A path ending in '/' gives an empty component and so
// an empty name. A path without '/' is taken whole.
std::string output_library_name(const std::string& path) {
    std::string name = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    if (name.size() > 8) name.resize(8);
    // The first character must be a letter or underscore, and every character a letter, digit or
    // underscore; otherwise there is no name at all.
    if (name.empty() || (!std::isalpha(static_cast<unsigned char>(name[0])) && name[0] != '_')) return {};
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return {};
    return upper(name);
}

namespace {

// The output's result library reference: the one a run assigned, else one assigned to the
// output's directory (and kept in the output). For an output whose directory is gone, the name
// its path gives, so that its registration can still be found. Empty when none is to be had.
std::string library_of(RSKOUTOBJ* output) {
    // A library reference already in the output wins. It is read as 8 bytes and upper-cased.
    std::string name = trimmed(output->libref, 8);
    if (!name.empty()) return upper(name);
    // Without a path there is nothing to ask the host about or to derive a name from.
    if (output->path_length <= 0) return {};
    char libref[8];
    // Blank-filled so that a reference shorter than 8 characters ends up blank-padded.
    std::memset(libref, ' ', sizeof libref);
    // When the host gives no reference, the name comes from the path, and the output is left
    // unchanged.
    if (zlibnm2(output->path, output->path_length, libref, nullptr, nullptr, nullptr, "V9") != 0)
        return output_library_name(path_of(output));
    // Stored in the output so that the next call returns early with this reference and does not
    // ask the host again.
    std::memcpy(output->libref, libref, sizeof libref);
    return upper(trimmed(libref, 8));
}

// The database members of a library, in name order.
std::vector<std::string> database_members(const std::string& libref, bool* failed) {
    std::vector<std::string> members;
    const char* directory = nullptr;
    int length = 0;
    *failed = zlib2ph(libref.c_str(), &directory, &length) != 0;
    if (*failed) return members;
    std::error_code ec;
    // The error_code overload reports a directory that cannot be opened through ec instead of
    // throwing.
    for (const auto& entry : std::filesystem::directory_iterator(std::string(directory, static_cast<size_t>(length)), ec)) {
        const std::filesystem::path file = entry.path();
        // Only regular files with exactly this extension count, and their stems are upper-cased:
        // "Loss.qor7bmdb" gives "LOSS".
        if (file.extension() == ".qor7bmdb" && entry.is_regular_file(ec)) members.push_back(upper(file.stem().string()));
    }
    // An error left in ec marks the listing failed, even though the names found so far are still
    // returned.
    if (ec) *failed = true;
    // Sorted after upper-casing, so the order is that of the upper-case names.
    std::sort(members.begin(), members.end());
    return members;
}

// FIRST of the argument list: 1 on the first registration of a procedure step, 2 on the first of
// a component instance, 0 later. On 1 the command list gets an empty "_CMDLIST_".
int first_argument(RSKCON* con) {
    // registration_started is shared by rssrmbs, rssrmbt and rssrmbr, so only the first
    // registration of a control structure gets a non-zero FIRST.
    if (con->registration_started) return 0;
    con->registration_started = 1;
    // A client_kind of 1 gives 2, and every other kind gives 1; only 1 touches the command list.
    const int first = con->client_kind == 1 ? 2 : 1;
    if (first == 1) {
        qor_list* commands = qor::runtime::global_list(kCommandList);
        qor_list* empty = nullptr;
        // When the command list or the new list cannot be had, no entry is added, but FIRST is
        // still 1 and the flag stays set.
        if (commands != nullptr && slnewl(&empty, nullptr, 0) != 0 && empty != nullptr) {
            slinsl(commands, slid(empty), QOR_SL_APPEND, "_CMDLIST_");
            sldel(empty, 0);   // the command list holds it now
        }
    }
    return first;
}

// Runs a registration program with its list; the program's RC, or -1 when it could not run.
int run_program(const char* entry, qor_list* arguments) {
    // A non-zero return from afxvql means the program did not run. It is logged and becomes -1,
    // which callers turn into 1.
    int rc = afxvql(kProgramLibrary, kProgramCatalog, entry, kProgramType, arguments);
    if (rc != 0) {
        xprrlog(1, rc);
        return -1;
    }
    double answer = 0;
    // The program reports its result in the "RC" item of the same list. The double is cut to an
    // int.
    slgnd(arguments, "RC", &answer);
    return static_cast<int>(answer);
}

// A new argument list with RC and RCMSG; null after a message.
qor_list* new_arguments() {
    qor_list* list = nullptr;
    // A zero from slnewl is its failure; the other list routines here fail on non-zero.
    if (slnewl(&list, nullptr, 0) == 0 || list == nullptr) {
        xpslog("%1zNot enough memory for the registration's argument list.");
        return nullptr;
    }
    // RC and RCMSG are inserted first, so they come before every item the callers append.
    if (slinsd(list, 0, QOR_SL_APPEND, "RC") != 0 || slinsc(list, " ", QOR_SL_APPEND, "RCMSG") != 0) {
        // A half-built list is deleted, so callers get either a complete list or null.
        sldel(list, 0);
        xpslog("%1zNot enough memory for the registration's argument list.");
        return nullptr;
    }
    return list;
}

}  // namespace

int deleteReposRegister(RSKCON*, const char* name, int length) {
    // The registry is counted before anything is deleted, so a name with no registration causes no
    // delete call. A not-found answer from either call also counts as success. Only other service
    // errors are logged and return 1.
    const std::string key = trimmed(name, length);
    int count = 0;
    int rc = qor::runtime::registry_count(key, &count);
    if (rc == 0 && count > 0) rc = qor::runtime::registry_delete_repository(key);
    if (rc == QOR_REG_NOT_FOUND) rc = 0;
    if (rc != 0) {
        xprrlog(1, rc);
        return 1;
    }
    return 0;
}

int checkRegisteredDirectory(RSKCON*, const char* path, int length, char* name) {
    // Blanked first, so `name` is blank-padded on every return, including 0 and -1.
    std::memset(name, ' ', kNameField);
    const std::string directory = qor::runtime::directory_identifier(trimmed(path, length));
    // A blank directory identifier means the directory is not registered: 0 with no registry
    // query.
    if (directory.find_first_not_of(' ') == std::string::npos) return 0;
    std::vector<qor::runtime::Registration> selected;
    // The registration is looked up by an ID made of a fixed prefix and the first eight characters
    // of the identifier.
    int rc = qor::runtime::registry_select("ID='A0000001." + trimmed(directory.data(), 8) + "'", &selected);
    if (rc != 0) {
        xprrlog(1, rc);
        return -1;
    }
    if (selected.empty()) return 0;
    // Two or more matches are reported as -1 without a log message, the same as a failed service.
    if (selected.size() > 1) return -1;
    const std::string& found = selected.front().name;
    // A name longer than 60 characters is cut to 60; a shorter one keeps the blank padding after
    // it.
    std::memcpy(name, found.data(), std::min(found.size(), static_cast<size_t>(kNameField)));
    return 1;
}

int rssrmbs(RSKCON* con, RSKOUTOBJ* output) {
    // Created before the output is examined, so every early return below has to delete it.
    qor_list* arguments = new_arguments();
    if (arguments == nullptr) return 1;
    std::string libref, path;
    std::vector<std::string> members;
    if (output != nullptr) {
        libref = library_of(output);
        path = path_of(output);
        // An output whose library name cannot be found counts as a listing failure.
        bool failed = libref.empty();
        if (!failed) members = database_members(libref, &failed);
        if (failed) {
            xpslog("%1zCannot list the databases of output %*s.", output->name.name.length, output->name.name.text);
            sldel(arguments, 0);
            return 1;
        }
        // A library without databases returns 0 before first_argument runs, so it does not use up
        // the first-call handling.
        if (members.empty()) {
            sldel(arguments, 0);
            return 0;
        }
        // The library's old registration goes before the program registers the databases again.
        if (deleteReposRegister(con, libref.data(), static_cast<int>(libref.size())) != 0) {
            xpslog("%1zCannot delete %*s before registering mddbs in %*s", static_cast<int>(libref.size()), libref.data(),
                   static_cast<int>(path.size()), path.data());
            sldel(arguments, 0);
            return 1;
        }
    }
    qor_list* names = nullptr;
    // rc 0 means the sublist exists. The same rc then carries each insertion below, so the first
    // failure stops the rest.
    int rc = slnewl(&names, nullptr, 0) != 0 && names != nullptr ? 0 : 1;
    for (const std::string& m : members)
        if (rc == 0) rc = slinsc(names, m, QOR_SL_APPEND, "");
    // An empty library name or path is sent as a single blank.
    if (rc == 0) rc = slinsc(arguments, libref.empty() ? " " : libref, QOR_SL_APPEND, "REPONAME");
    if (rc == 0) rc = slinsl(arguments, slid(names), QOR_SL_APPEND, "MDDBS");
    if (names != nullptr) sldel(names, 0);   // the argument list holds it, or nothing does
    if (rc == 0) rc = slinsc(arguments, path.empty() ? " " : path, QOR_SL_APPEND, "PATH");
    // first_argument runs only when every earlier insertion succeeded, so a failed list build
    // leaves registration_started unset.
    if (rc == 0) rc = slinsd(arguments, first_argument(con), QOR_SL_APPEND, "FIRST");
    if (rc == 0) rc = slinsd(arguments, con->debug_detail != 0 ? 1 : 0, QOR_SL_APPEND, "DEBUG");
    if (rc != 0) {
        xpslog("%1zNot enough memory for the registration's argument list.");
        sldel(arguments, 0);
        return 1;
    }
    int answer = run_program("REGMDDBS", arguments);
    sldel(arguments, 0);
    // Without an output nothing was registered: only the first-call handling ran.
    if (output == nullptr) return answer < 0 ? 1 : 0;
    // -1 (program did not run) becomes 1; any other non-zero RC from the program is returned as it
    // is.
    if (answer != 0) {
        xpslog("%1zCannot register mddbs in %*s", output->name.name.length, output->name.name.text);
        return answer < 0 ? 1 : answer;
    }
    return 0;
}

int rssrmbt(RSKCON* con, const char* libref, const char* name, int length) {
    // Only the first 8 characters of libref are used; they are trimmed and upper-cased, and so is
    // the name. Example: "RESLIB  " and "Cube1" give "RESLIB.CUBE1", 12 characters.
    const std::string library = upper(trimmed(libref, 8));
    const std::string two_level = library + "." + upper(trimmed(name, length));
    const char* directory = nullptr;
    int directory_length = 0;
    // All checks happen before any list is built: an empty library, a two-level name over 41
    // characters, or a library without a directory.
    if (library.empty() || two_level.size() > 41 || zlib2ph(library.c_str(), &directory, &directory_length) != 0) {
        xpslog("%1zCannot register mddb %*s", static_cast<int>(two_level.size()), two_level.data());
        return 1;
    }
    qor_list* arguments = new_arguments();
    if (arguments == nullptr) return 1;
    int rc = slinsc(arguments, library, QOR_SL_APPEND, "REPONAME");
    if (rc == 0) rc = slinsc(arguments, two_level, QOR_SL_APPEND, "MDDBNAME");
    // PATH is the library's directory as the host gives it, not an output path.
    if (rc == 0)
        rc = slinsc(arguments, std::string_view(directory, static_cast<size_t>(directory_length)), QOR_SL_APPEND, "PATH");
    // Same first-call rule as in rssrmbs: the flag is set only once the list is otherwise
    // complete.
    if (rc == 0) rc = slinsd(arguments, first_argument(con), QOR_SL_APPEND, "FIRST");
    if (rc == 0) rc = slinsd(arguments, con->debug_detail != 0 ? 1 : 0, QOR_SL_APPEND, "DEBUG");
    if (rc != 0) {
        xpslog("%1zNot enough memory for the registration's argument list.");
        sldel(arguments, 0);
        return 1;
    }
    int answer = run_program("REGMDDB", arguments);
    sldel(arguments, 0);
    // Same result mapping as rssrmbs: -1 gives 1, and other RCs are passed through.
    if (answer != 0) {
        xpslog("%1zCannot register mddb %*s", static_cast<int>(two_level.size()), two_level.data());
        return answer < 0 ? 1 : answer;
    }
    return 0;
}

int rssrmbr(RSKCON* con, RSKOUTOBJ* output) {
    if (output == nullptr) return 1;
    // The first-call handling runs through rssrmbs(con, nullptr) before this registration, even
    // though no program is run here.
    if (!con->registration_started && rssrmbs(con, nullptr) != 0) return 1;
    const std::string libref = library_of(output);
    const std::string path = path_of(output);
    // Both a library name and a path are needed to register the library under the path.
    if (libref.empty() || path.empty()) return 1;
    char field[kNameField];
    const int registered = checkRegisteredDirectory(con, path.data(), static_cast<int>(path.size()), field);
    if (registered < 0) return 1;
    const std::string holder = upper(trimmed(field, kNameField));
    // Already registered under the library's own name (compared upper case): nothing to do.
    if (registered == 1 && holder == libref) return 0;
    // Any registration under the library name goes first, because it may point at another
    // directory.
    if (deleteReposRegister(con, libref.data(), static_cast<int>(libref.size())) != 0) return 1;
    int rc = 0;
    if (registered == 0) {
        // An unregistered directory gets a new registration under the library name, with the
        // output's path.
        rc = qor::runtime::registry_create(libref, path, "Repository");
    } else {
        // The directory is registered under another name: that registration takes the library's.
        std::vector<qor::runtime::Registration> selected;
        rc = qor::runtime::registry_select("OBJNAME='" + holder + "'", &selected);
        // Here a missing registration is a failure that is logged, unlike in deleteReposRegister.
        if (rc == 0 && selected.empty()) rc = QOR_REG_NOT_FOUND;
        if (rc == 0) {
            // The first match is copied, renamed, and written back under its old name.
            qor::runtime::Registration changed = selected.front();
            changed.name = libref;
            rc = qor::runtime::registry_write_back(holder, changed);
        }
    }
    if (rc != 0) {
        xprrlog(1, rc);
        return 1;
    }
    return 0;
}

int rssrmbx(RSKCON*, const char* libref) {
    // Only the first 8 characters count; they are blank-padded into `padded`.
    const std::string library = trimmed(libref, 8);
    if (library.empty()) return 0;
    char padded[8];
    std::memset(padded, ' ', sizeof padded);
    std::memcpy(padded, library.data(), std::min(library.size(), sizeof padded));
    // Both members must exist; if either check is non-zero, the library is taken not to hold a
    // registry.
    if (xdfxst2(padded, "CNTAINER", 8, "DATA    ") != 0 || xdfxst2(padded, "MRRGSTRY", 8, "DATA    ") != 0) return 0;
    qor_open_request request;
    std::memset(&request, 0, sizeof request);
    std::memcpy(request.libref, padded, sizeof padded);
    request.member.length = 8;
    std::memcpy(request.member.text, "MRRGSTRY", 8);
    std::memcpy(request.member_type, "DATA    ", 8);
    request.mode = QOR_OPEN_INPUT;
    qor_dataset* dataset = nullptr;
    // Every failure returns 0 here, never an error code: the caller learns only whether there is a
    // registry.
    if (xoopen(&dataset, &request) != 0 || dataset == nullptr) return 0;
    int64_t observations = 0;
    const int rc = xoinfo(dataset, QOR_INFO_OBSERVATIONS, &observations);
    // Closed before the result is tested, so the dataset is closed on both outcomes.
    xoclose(dataset, 0);
    return rc == 0 && observations > 0 ? 1 : 0;
}

int registration_follows(RSKCON*, const std::string& name, const std::string& path) {
    qor::runtime::Registration found;
    // No registration under the name means there is nothing to move, which is not a failure.
    int rc = qor::runtime::registry_find(name, &found);
    if (rc == QOR_REG_NOT_FOUND) return 0;
    std::vector<qor::runtime::Registration> selected;
    // The selection uses the upper-cased name, while the lookup above and the write-back use the
    // name as given.
    if (rc == 0) rc = qor::runtime::registry_select("OBJNAME='" + upper(name) + "'", &selected);
    if (rc == 0 && selected.empty()) return 0;
    if (rc == 0) {
        // Only the path of the first match changes; everything else is written back as it was.
        qor::runtime::Registration changed = selected.front();
        changed.path = path;
        rc = qor::runtime::registry_write_back(name, changed);
    }
    if (rc != 0) {
        xprrlog(1, rc);
        return 1;
    }
    return 0;
}

int rssrmbm(RSKCON* con, RSKOUTOBJ* output) {
    if (output == nullptr) return 1;
    const std::string libref = library_of(output);
    // Without a library name this is a failure (1), unlike rssrmbd, which returns 0 in the same
    // case.
    if (libref.empty()) return 1;
    return registration_follows(con, libref, path_of(output));
}

int rssrmbz(RSKCON* con, const char* path, int length) {
    char field[kNameField];
    const int registered = checkRegisteredDirectory(con, path, length, field);
    if (registered < 0) return 1;
    if (registered == 0) return 0;
    // The registration's own name is deleted, trimmed but not upper-cased.
    const std::string holder = trimmed(field, kNameField);
    return deleteReposRegister(con, holder.data(), static_cast<int>(holder.size()));
}

int rssrmbd(RSKCON* con, RSKOUTOBJ* output) {
    if (output == nullptr) return 1;
    const std::string libref = library_of(output);
    // No library name means no registration to delete, so the result is 0.
    if (libref.empty()) return 0;
    return deleteReposRegister(con, libref.data(), static_cast<int>(libref.size()));
}

int rssrmbc(RSKCON*, const char* name, int length) {
    // A refresh that fails leaves the registrations as they were: the saver goes on.
    int rc = qor::runtime::registry_refresh(trimmed(name, length));
    // Logged at level 2, where the other routines here log at level 1; the result stays 0.
    if (rc != 0) xprrlog(2, rc);
    return 0;
}
