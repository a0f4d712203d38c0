// The model editor's specification dialogs, run as host frames of QORHELP.MODEL: the variables
// (VARSEDIT), the fit specification (FITSPEC), the input and output data selections (DATASEL,
// OUTSEL), the variable renames (VARMAP) and the equations (EQUATION). Each runs with a
// parameter list holding the items it is passed, the specification among them by reference, and
// gives back RC and the items it is read for. Without a window the frames take their answers
// from the statement that asked for them (editor_dialogs::statement), as the save and open
// dialogs do; a cancelled frame (CANCELDIALOG) changes nothing.
#pragma once
#include <string>
#include <vector>

#include "modeleditor/editor_dialogs.h"

struct qor_list;

// The roles that name variables in a list of their own in the specification; PARM, name and
// start value pairs, is kept in the estimates.
inline constexpr const char* kEditorListRoles[] = {"ENDO", "EXOG", "INSTR", "CONTROL", "WEIGHT", "IDVARS", "TEMP"};

// The codes the selection dialogs leave when the frame leaves none, and the cancel code of
// the variables, fit specification, renames and equations dialogs.
enum : int { kSelectionNoAnswer = -3, kDialogCancelled = -1 };

// mdledlv, the variables dialog (frame VARSEDIT: CMPVARS the compiled model's names, MODE 'B'
// when browsing else 'E', MODSPEC, RC, RC_MSG). The frame writes the roles into `modspec` (the
// PARM pairs into its ESTIMATES.PARM): 1 something assigned, 0 nothing (or browsing), 2 a name
// that is not the model's or a PARM name without its start value (nothing changed), -1
// cancelled. `message` gets RC_MSG, stripped. -999 when no parameter list can be made.
int mdledlv(editor_dialogs* dialogs, const std::vector<std::string>& variables, bool browse, qor_list* modspec,
            std::string* message);

// mdledlf, the fit specification dialog (frame FITSPEC: MODSPEC, MODE, RC, RC_MSG). The frame
// writes METHOD, FITEQS and the estimation statements (FITSTMTS) into the specification's
// ESTIMATES: 1 changed, 0 nothing given (or browsing), 2 a method the fit cannot take, -1
// cancelled. Codes otherwise as mdledlv.
int mdledlf(editor_dialogs* dialogs, bool browse, qor_list* modspec, std::string* message);

// mdledla and mdledlb, the input and output data selections (frames DATASEL and OUTSEL: HOW 1
// for an input data set, 2 for an output one, PATH, DSN, RC). PATH and DSN are read back when
// the result is at least 1; -3 when nothing was chosen. -999 when no parameter list can be made.
int mdledla(editor_dialogs* dialogs, std::string* path, std::string* dsn);
int mdledlb(editor_dialogs* dialogs, std::string* path, std::string* dsn);

// mdledlm, the renames dialog (frame VARMAP: MODSPEC, IDSNAME the input data set, MODE,
// IVARMAP, RC, RC_MSG). The frame fills IVARMAP with one sublist of OLD and NEW per rename,
// which `renames` gets (old name, new name): 1 renames given, 0 none, -1 cancelled. Codes
// otherwise as mdledlv.
struct variable_rename {
    std::string old_name, new_name;
};
int mdledlm(editor_dialogs* dialogs, qor_list* modspec, const std::string& input_name, bool browse,
            std::vector<variable_rename>* renames, std::string* message);

// mdledle, the equations dialog (frame EQUATION: MODSPEC, EQNLIST, RC, RC_MSG). The frame fills
// EQNLIST with the equations' texts, which `equations` gets: 0 to insert them, 1 to replace the
// source with them, 2 none given, -1 cancelled. Codes otherwise as mdledlv.
int mdledle(editor_dialogs* dialogs, qor_list* modspec, std::vector<std::string>* equations, std::string* message);
