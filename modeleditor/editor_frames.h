// The model editor's save and open dialogs, run as host frames of QORHELP.MODEL (MODSAVE,
// MODOPEN, and for an editor that runs for an environment's task RISKSAVE and RISKOPEN): each
// runs with a parameter list holding the items it is passed and gives back the items it is read
// for. Without a window the frames take their answers from the statement that asked for them:
// the frame programs registered here read them from the list. And the frames started as tasks:
// the host's viewers (TBVIEWER, TSVIEWER) and the estimates frame (MODPEST).
#pragma once
#include <cstdint>
#include <string>

#include "modeleditor/editor_dialogs.h"

struct qor_list;

// The names a save or open dialog starts from and gives back.
struct model_frame_names {
    std::string libref;        // library (8), or the environment's library
    std::string catalog;       // catalog (32), or the environment
    std::string name;          // model name (32)
    std::string type;          // member type (8)
    std::string description;   // up to 256
    std::string interval;      // up to 20
};

// The return code a save or open frame leaves when it leaves none.
enum : int { kFrameNoAnswer = -2 };

// mdledls, the model save dialog (frame MODSAVE: LIBN, MEMN, OBJN, TYPN, DESC, INTV, RC). When
// the result is at least 1 the names take LIBN, MEMN, OBJN, DESC and INTV back (and TYPN, which
// a statement's TYPE= sets), each cut at its width. The frame's RC; -999 when no parameter
// list can be made; the frame call's own code when it cannot run (nothing read back).
int mdledls(editor_dialogs* dialogs, model_frame_names* names);

// mdledlo, the model open dialog (frame MODOPEN: LIBN, MEMN, OBJN, TYPN, RC): LIBN, MEMN and OBJN
// back when the result is at least 1. Codes as mdledls.
int mdledlo(editor_dialogs* dialogs, model_frame_names* names);

// mdledlw, the environment-object save dialog of a task (frame RISKSAVE: RISKOBJ the task,
// TYPN, OBJN, PROPERTY the identifier of a list holding INTERVAL, RC; ENVLIB and ENVNAME start
// as the names' library and catalog). When the result is at least 1: ENVLIB, ENVNAME, NAME,
// DESC, and INTERVAL from the property list. Codes as mdledls.
int mdledlw(editor_dialogs* dialogs, int32_t task, model_frame_names* names);

// mdledlr, the environment-object open dialog of a task (frame RISKOPEN: RISKOBJ, TYPN, OBJN,
// PROPERTY, RC; ENVLIB and ENVNAME start as the names'): ENVLIB, ENVNAME and NAME back when the
// result is at least 1. Codes as mdledls.
int mdledlr(editor_dialogs* dialogs, int32_t task, model_frame_names* names);

// mdledlt, the table viewer (frame TBVIEWER, a task of the function manager) on data set `name`
// (library.member). 0 shown; 1 when the viewer could not show it (the reason on the log); -999
// when no parameter list can be made.
int mdledlt(const std::string& name);

// mdledlp, the estimates frame (MODPEST, a task of the function manager) on table `table` (1
// to 5: estimates, equation statistics, parameter covariance, tests, estimate statements) of the
// fit's output list, which the frame is handed as MODSPEC with the table number as TABNO.
// Without a window the frame prints the table to the print file at once (nothing when the list
// has no such table) and its task ends. 0 shown; 1 when the frame could not start; -999 when no
// parameter list can be made.
int mdledlp(const qor_list* output, int table);

// mdledlh, help: runs the host's help program (entry RISKHELP of catalog RISKUI in QORHELP,
// through afxvql) with TOPIC and RC 0. Its RC; 1 when the program could not run; -999 when no
// parameter list can be made.
int mdledlh(const std::string& topic);

// mdledlg, the series viewer (frame TSVIEWER) on `variable` of data set `name` by `identifier`
// (_OBS_: the observation number), with the model's interval and a title. Codes as mdledlt.
int mdledlg(const std::string& name, const std::string& interval, const std::string& variable,
            const std::string& identifier, const std::string& title);
