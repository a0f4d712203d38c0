// Global statements: "LIBNAME ref 'directory' [engine];" assigns a library reference to an
// existing directory, "LIBNAME ref (ref1 ref2);" a concatenation, "LIBNAME ref CUBE 'file';" the
// tables of a cube file, "LIBNAME ref META LIBRARY="name";" a metadata library, "LIBNAME ref
// CLEAR;" clears it; "%PUT text;" writes to the log. Notes and errors go to the log.
#include "runtime/submit/global_statements.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

#include "host/options.h"
#include "host/print.h"
#include "host/registry.h"
#include "runtime/storage/cube_file.h"
#include "runtime/storage/libraries.h"
#include "runtime/submit/program_reader.h"
#include "runtime/submit/statement_tokens.h"

namespace qor::runtime {
namespace {

using Token = StatementToken;

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Refuses WORK before calling clear_library, so the session library is never cleared; any nonzero
// result from clear_library is reported as the library not being assigned. Returns 0 or 1, like
// every statement handler here.
int clear(const std::string& libref, int line) {
    if (libref == "WORK") {
        xpslog("%1zLibrary WORK cannot be cleared (LIBNAME statement on line %i).", line);
        return 1;
    }
    if (clear_library(libref) != 0) {
        xpslog("%1zLibrary %s is not assigned (LIBNAME statement on line %i).", libref.c_str(), line);
        return 1;
    }
    xpslog("%3zLibrary %s cleared.", libref.c_str());
    return 0;
}

// Maps the result of assign_library onto a log message and the step code 1. The success note shows
// library_engine(libref), the engine actually recorded, because the engine passed in may be empty
// (metadata libraries, or a directory with no engine word).
int assign(const std::string& libref, const std::string& directory, const std::string& engine,
           int line) {
    if (libref == "WORK") {
        xpslog("%1zLibrary WORK belongs to the session and cannot be assigned (LIBNAME statement "
               "on line %i).", line);
        return 1;
    }
    // Codes 1 and 2 name the libref and the directory; every other nonzero result is reported as
    // an unknown engine.
    switch (assign_library(libref, directory, engine)) {
    case 0:
        xpslog("%3zLibrary %s assigned to %s (engine %s).", libref.c_str(), directory.c_str(),
               library_engine(libref).c_str());
        return 0;
    case 1:
        xpslog("%1zThe library reference %s on line %i is not valid: use up to 8 letters, digits "
               "or underscores, not starting with a digit.", libref.c_str(), line);
        return 1;
    case 2:
        xpslog("%1zThe directory %s of library %s does not exist or is not a directory (LIBNAME "
               "statement on line %i).", directory.c_str(), libref.c_str(), line);
        return 1;
    default:
        xpslog("%1zThe engine %s of library %s is not known: use V9, V612 or DISK (LIBNAME "
               "statement on line %i).", engine.c_str(), libref.c_str(), line);
        return 1;
    }
}

// "LIBNAME ref CUBE 'file';": the tables of a cube file, read-only.
int cube_library(const std::string& libref, const std::string& file, int line) {
    std::string reason;
    // Existence is tested before check_cube_file, so a missing file gets its own message rather
    // than a read reason; check_cube_file fills `reason` for the second message.
    if (::access(file.c_str(), F_OK) != 0) {
        xpslog("%1zThe cube file %s of library %s does not exist (LIBNAME statement on line %i).", file.c_str(),
               libref.c_str(), line);
        return 1;
    }
    if (!check_cube_file(file, &reason)) {
        xpslog("%1zThe file %s of library %s cannot be read as a cube: %s (LIBNAME statement on line %i).",
               file.c_str(), libref.c_str(), reason.c_str(), line);
        return 1;
    }
    // Code 1 is a bad libref; any other nonzero code is reported as a file that is not regular.
    switch (assign_cube_library(libref, file)) {
    case 0:
        xpslog("%3zLibrary %s assigned to the cube %s (engine CUBE, read-only).", libref.c_str(), file.c_str());
        return 0;
    case 1:
        xpslog("%1zThe library reference %s on line %i is not valid: use up to 8 letters, digits or underscores, "
               "not starting with a digit.", libref.c_str(), line);
        return 1;
    default:
        xpslog("%1zThe cube file %s of library %s is not a regular file (LIBNAME statement on line %i).", file.c_str(),
               libref.c_str(), line);
        return 1;
    }
}

// "LIBNAME ref META LIBRARY="name" [METAOUT=META];": the metadata library of that name, a
// directory libraries/<name>/ of the metadata registry, made when missing.
int metadata_library(const std::string& statement, int line) {
    std::vector<Token> tokens;
    std::string name;
    // The statement is split again here, with the second argument true, because options come as
    // name = value triples after "LIBNAME ref META".
    bool ok = split_statement_tokens(statement, true, &tokens) && tokens.size() >= 3;
    // For LIBNAME m META LIBRARY="sales" METAOUT=META there are nine tokens: the triple at index 3
    // sets name to sales, the one at index 6 passes, and i = 9 ends the loop.
    for (size_t i = 3; ok && i < tokens.size(); i += 3) {
        const std::string option = upper(tokens[i].text);
        // `i + 2 < size` needs a whole triple, so a trailing option without "= value" fails. Only
        // LIBRARY and METAOUT are accepted; the METAOUT value is not checked, and a repeated
        // LIBRARY keeps the last name.
        ok = i + 2 < tokens.size() && tokens[i + 1].text == "=" && !tokens[i + 1].quoted &&
             (option == "LIBRARY" || option == "METAOUT");
        if (ok && option == "LIBRARY") name = tokens[i + 2].text;
    }
    // With no options the name stays empty and the statement is refused. A name with '/' or equal
    // to "." or ".." is refused as well, since it becomes a directory under the registry.
    ok = ok && !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
    if (!ok) {
        xpslog("%1zThe LIBNAME statement on line %i is not valid: write LIBNAME ref META LIBRARY=\"name\" "
               "[METAOUT=META];.", line);
        return 1;
    }
    const std::string libref = upper(tokens[1].text);
    // The registry makes the library's directory and records the library, so that it is listed
    // and found again by name whichever step assigned it.
    std::string directory;
    // Only on rc 0 is `directory` used; each failing rc returns 1 after its own message.
    const int rc = registry_metadata_library(name, &directory);
    if (rc == QOR_REG_NO_PLACE) {
        xpslog("%1zThe metadata library %s has no registry: set the METAREPOSITORY option or the QORUSER "
               "library (LIBNAME statement on line %i).", name.c_str(), line);
        return 1;
    }
    if (rc == QOR_REG_BAD_ARGUMENT) {
        xpslog("%1zThe metadata library name %s is not valid (LIBNAME statement on line %i).", name.c_str(), line);
        return 1;
    }
    if (rc != 0) {
        xpslog("%1zThe metadata library %s cannot be recorded in the result registry (LIBNAME statement on line "
               "%i).", name.c_str(), line);
        xprrlog(1, rc);
        return 1;
    }
    // The empty engine lets assign_library choose one; WORK is still refused inside assign.
    return assign(libref, directory, "", line);
}

int libname_statement(const std::string& statement, int line) {
    std::vector<Token> tokens;
    // A split failure is always reported as an unclosed quote.
    if (!split_statement_tokens(statement, false, &tokens)) {
        xpslog("%1zThe LIBNAME statement on line %i has a quote that is not closed.", line);
        return 1;
    }
    // tokens[0] is the keyword itself.
    if (tokens.size() < 3 || tokens[1].quoted) {
        xpslog("%1zThe LIBNAME statement on line %i needs a library reference and a directory in "
               "quotes, or CLEAR.", line);
        return 1;
    }
    std::string libref = upper(tokens[1].text);
    // CLEAR counts only as the sole third token. "LIBNAME x CLEAR y" falls through to the
    // invalid-statement message at 163, since CLEAR is not quoted.
    if (!tokens[2].quoted && upper(tokens[2].text) == "CLEAR" && tokens.size() == 3)
        return clear(libref, line);
    // META with any number of tokens goes to metadata_library, which parses the raw statement
    // itself.
    if (!tokens[2].quoted && upper(tokens[2].text) == "META") return metadata_library(statement, line);
    // CUBE is accepted before or after the quoted file name, each time with exactly four tokens.
    if (!tokens[2].quoted && upper(tokens[2].text) == "CUBE" && tokens.size() == 4 && tokens[3].quoted)
        return cube_library(libref, tokens[3].text, line);
    if (tokens.size() == 4 && tokens[2].quoted && !tokens[3].quoted && upper(tokens[3].text) == "CUBE")
        return cube_library(libref, tokens[2].text, line);
    // What is left must be 'directory' optionally followed by one bare engine word: a bare
    // directory, a fifth token or a quoted engine is refused.
    if (!tokens[2].quoted || tokens.size() > 4 || (tokens.size() == 4 && tokens[3].quoted)) {
        xpslog("%1zThe LIBNAME statement on line %i is not valid: write LIBNAME ref 'directory' "
               "[engine]; or LIBNAME ref CLEAR;.", line);
        return 1;
    }
    if (tokens[2].text.empty()) {
        xpslog("%1zThe directory of library %s is empty (LIBNAME statement on line %i).",
               libref.c_str(), line);
        return 1;
    }
    // The engine is upper-cased, so "v9" matches V9; with three tokens it is passed empty.
    return assign(libref, tokens[2].text, tokens.size() == 4 ? upper(tokens[3].text) : "", line);
}

// "LIBNAME ref (ref1 ref2 ...);": a concatenation read through in order and written to ref1.
int concatenation_statement(const std::string& statement, int line) {
    // Both searches find the first '(' and ')'. If there is no '(', open is npos and `close >
    // open` fails, which also rejects a ')' that comes before the '('.
    size_t open = statement.find('('), close = statement.find(')');
    std::vector<Token> head, parts;
    // After ')' only whitespace may follow, and the head must be exactly LIBNAME and the ref. For
    // "LIBNAME all (a b)" head is [LIBNAME, all] and parts is [a, b].
    bool ok = close != std::string::npos && close > open &&
              statement.find_first_not_of(" \t\r\n", close + 1) == std::string::npos &&
              split_statement_tokens(statement.substr(0, open), false, &head) && head.size() == 2 &&
              split_statement_tokens(statement.substr(open + 1, close - open - 1), false, &parts) && !parts.empty();
    // A quoted member (a path) is refused: members must be librefs.
    for (const Token& t : parts) ok = ok && !t.quoted;
    if (!ok) {
        xpslog("%1zThe LIBNAME statement on line %i is not valid: write LIBNAME ref (ref1 ref2 ...); to "
               "concatenate assigned libraries.", line);
        return 1;
    }
    std::string libref = upper(head[1].text);
    std::vector<std::string> names;
    std::string listed;
    // Continuing the example, names becomes A, B and `listed` becomes "A B" for the messages.
    for (const Token& t : parts) {
        names.push_back(upper(t.text));
        listed += (listed.empty() ? "" : " ") + names.back();
    }
    // Code 2 means a member is not assigned; any other failure is blamed on the new libref.
    switch (assign_concatenated_library(libref, names)) {
    case 0:
        xpslog("%3zLibrary %s assigned to the concatenation of %s.", libref.c_str(), listed.c_str());
        return 0;
    case 2:
        xpslog("%1zA library of the concatenation (%s) on line %i is not assigned.", listed.c_str(), line);
        return 1;
    default:
        xpslog("%1zThe library reference %s on line %i cannot name a concatenation.", libref.c_str(), line);
        return 1;
    }
}

// "%PUT text;": the text, macro references resolved, as a line of the log.
int put_statement(const std::string& statement) {
    size_t start = statement.find_first_not_of(" \t\r\n");
    // The search starts at the first word, so `start` lands on the whitespace after it. An empty
    // statement or a bare "%PUT" gives npos and an empty line.
    start = statement.find_first_of(" \t\r\n", start);
    // substr(start + 1) drops exactly one separator, so "%PUT   x" logs "  x" with its extra
    // spaces kept.
    std::string text = start == std::string::npos ? "" : statement.substr(start + 1);
    // The text goes through "%s", so a '%' in it is printed rather than read as a format.
    xpslog("%s", text.c_str());
    return 0;
}

}  // namespace

int run_global_statement(const std::string& statement, int line, bool* handled) {
    *handled = false;
    // Any word other than %PUT and LIBNAME leaves *handled false with code 0, so the caller treats
    // the statement as something else.
    std::string word = first_word(statement);
    if (word == "%PUT") {
        *handled = true;
        return put_statement(statement);
    }
    if (word != "LIBNAME") return 0;
    *handled = true;
    // A concatenation's list follows the reference: a '(' inside a quoted path or a META
    // library name is text.
    std::vector<Token> words;
    // If splitting fails here, the statement goes to libname_statement, which splits again and
    // reports the unclosed quote.
    if (split_statement_tokens(statement, false, &words) && words.size() >= 3 && !words[2].quoted &&
        !words[2].text.empty() && words[2].text[0] == '(')
        return concatenation_statement(statement, line);
    return libname_statement(statement, line);
}

}  // namespace qor::runtime
