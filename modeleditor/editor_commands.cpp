// The model editor's command words: the editor's own table and the window commands a
// statement-driven session names by word.
#include "modeleditor/editor_commands.h"

#include <cctype>

namespace {

// One command word: the code the editor's loop dispatches on, and the frame the word runs. An
// empty frame means the word runs no frame.
struct CommandWord {
    const char* word;
    int code;
    const char* frame;
};

// The editor's own words, the only table mdlecmd searches. Several words share the frame MODPEST,
// so only their codes tell them apart.
const CommandWord kEditorWords[] = {
    {"MODSAVE", kCmdModSave, "MODSAVE"},   {"MODOPEN", kCmdModOpen, "MODOPEN"},
    {"VARDEF", kCmdVarDef, "VARSEDIT"},    {"FITOPTS", kCmdFitOpts, "FITSPEC"},
    {"SOLVEOPTS", kCmdSolveOpts, "SOLVEOPT"}, {"FIT", kCmdFit, ""},
    {"SOLVE", kCmdSolve, ""},              {"PARMEST", kCmdParmEst, "MODPEST"},
    {"RESIDERR", kCmdResidErr, "MODPEST"}, {"PARMCOV", kCmdParmCov, "MODPEST"},
    {"TESTS", kCmdTests, "MODPEST"},       {"ESTIMATE", kCmdEstimate, "MODPEST"},
    {"RESPLOT", kCmdResPlot, "MODPEST"},   {"MODDATA", kCmdModData, ""},
    {"OUTDATA", kCmdOutData, ""},          {"VARMAP", kCmdVarMap, "VARMAP"},
    {"DATATABL", kCmdDataTabl, ""},        {"DATAPLOT", kCmdDataPlot, ""},
    {"MODEQN", kCmdModEqn, "EQUATION"},    {"MODHELP", kCmdModHelp, "RISKHELP"},
};

// The window's words. editor_event_code looks here only after the editor's table misses, so a word
// in both tables would take the editor's code.
const CommandWord kWindowWords[] = {
    {"END", kCmdEnd, ""},     {"INCLUDE", kCmdInclude, ""}, {"SAVE", kCmdSave, ""},
    {"CLOSE", kCmdClose, ""}, {"CANCEL", kCmdCancel, ""},   {"PRINT", kCmdPrint, ""},
    {"FILE", kCmdFile, ""},   {"CHECK", kCmdCheck, ""},
};

// Only spaces are trimmed, from both ends, before the cut to `longest`. For example, " fit " gives
// "FIT". No table word has 20 characters, so a word cut at 20 matches none.
std::string stripped_upper(std::string_view word, size_t longest) {
    while (!word.empty() && word.front() == ' ') word.remove_prefix(1);
    while (!word.empty() && word.back() == ' ') word.remove_suffix(1);
    std::string out(word.substr(0, longest));
    // The cast to unsigned char keeps toupper defined for bytes above 127.
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

int mdlecmd(std::string_view word, std::string* frame) {
    const std::string key = stripped_upper(word, 20);
    for (const CommandWord& w : kEditorWords) {
        if (key == w.word) {
            // Pads the frame name with blanks to eight characters. For example, "FITSPEC" becomes
            // "FITSPEC " and an empty frame becomes eight blanks.
            if (frame != nullptr) *frame = std::string(w.frame) + std::string(8 - std::string(w.frame).size(), ' ');
            return w.code;
        }
    }
    // -1 covers an unknown word and also an empty or all-blank one.
    return -1;
}

int editor_event_code(std::string_view keyword) {
    // With no frame pointer, mdlecmd skips the padding and only its code is used.
    const int code = mdlecmd(keyword, nullptr);
    if (code != -1) return code;
    const std::string key = stripped_upper(keyword, 20);
    for (const CommandWord& w : kWindowWords)
        if (key == w.word) return w.code;
    return -1;
}

// The editor's words come first, then the window's, each in table order.
std::vector<std::string> editor_command_words() {
    std::vector<std::string> words;
    for (const CommandWord& w : kEditorWords) words.emplace_back(w.word);
    for (const CommandWord& w : kWindowWords) words.emplace_back(w.word);
    return words;
}
