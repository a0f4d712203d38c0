// The model editor's command words and the codes its loop dispatches on: the words a user types
// (mdlecmd) and the host window's own command codes the editor acts on.
#pragma once
#include <string>
#include <string_view>
#include <vector>

// Command codes of the editor's loop. The 3000-6000 codes are the host window's commands; the
// 99xx codes are the editor's own words.
enum EditorCommand : int {
    kCmdEnd = 3001,            // END: leave, saving what is unsaved
    kCmdInclude = 3007,        // INCLUDE lib.cat.entry.type: copy an entry's text in
    kCmdSave = 3008,           // SAVE
    kCmdClose = 3029,          // CLOSE
    kCmdCancel = 3030,         // CANCEL: leave without saving
    kCmdPrint = 3045,          // PRINT: the model through the print file
    kCmdFile = 4005,           // FILE 'path' (or ?): read a file into the text
    kCmdCheck = 6020,          // CHECK
    kCmdModSave = 9901, kCmdModOpen = 9902, kCmdVarDef = 9903, kCmdFitOpts = 9904, kCmdSolveOpts = 9905,
    kCmdFit = 9906, kCmdSolve = 9907, kCmdParmEst = 9908, kCmdResidErr = 9909, kCmdParmCov = 9910,
    kCmdTests = 9911, kCmdEstimate = 9912, kCmdResPlot = 9913, kCmdModData = 9914, kCmdOutData = 9915,
    kCmdVarMap = 9916, kCmdDataTabl = 9917, kCmdDataPlot = 9918, kCmdModEqn = 9919, kCmdModHelp = 9920,
};

// The code of an editor word (stripped, at most 20 characters taken, compared whole in upper
// case), with the name of the frame it runs (blanks when none) when `frame` is given; -1 for a
// word that is not one of the editor's.
int mdlecmd(std::string_view word, std::string* frame);

// The code of a statement's keyword in a statement-driven session: the editor's words, and the
// words that stand for the window's commands (CHECK, SAVE, END, CANCEL, CLOSE, INCLUDE, FILE,
// PRINT). -1 for any other word, which goes to the text editor.
int editor_event_code(std::string_view keyword);

// Every word editor_event_code knows: the editor's words, then the window's.
std::vector<std::string> editor_command_words();
