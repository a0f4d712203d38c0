// The model editor's specification dialogs (VARSEDIT, FITSPEC, DATASEL, OUTSEL, VARMAP,
// EQUATION) as host frames, and the frame programs that answer them without a window: each
// reads the statement's answers from the sublist ANSWERS of its parameter list (CANCEL there
// after CANCELDIALOG, RC= the return code the statement asks for) and does what a person would
// do in the frame: writes the roles, the fit options or the renames into the lists it was
// handed, or chooses a data set.
#include "modeleditor/editor_spec_frames.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "host/frames.h"
#include "host/lists.h"
#include "host/print.h"
#include "host/print.h"
#include "modeleditor/frame_calls.h"

namespace {

const char* const kMethods[] = {"OLS", "WLS", "NLS", "SUR", "2SLS", "FIML"};

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// One answer of the statement, in the order given.
struct Answer {
    std::string name;
    std::string value;                 // a word or text; empty for a list
    std::vector<std::string> values;   // NAME=(a b c)
};

// The items that carry the dialog itself rather than an option of the statement.
bool is_control_item(const std::string& name) { return name == "RC" || name == "CANCEL" || name == "OPERANDS"; }

// The frame's answers: the statement's options in order. False without an ANSWERS sublist.
bool read_answers(const qor_list* parameters, qor_list** answers, std::vector<Answer>* out) {
    if (slgnl(parameters, "ANSWERS", answers) != 0 || *answers == nullptr) return false;
    for (int i = 1; i <= slcnt(*answers); ++i) {
        std::string_view name;
        char type = 0;
        if (slni(*answers, i, &name) != 0 || slityp(*answers, i, &type) != 0) continue;
        Answer answer;
        answer.name = upper(std::string(name));
        if (is_control_item(answer.name)) continue;
        if (type == QOR_SL_LIST) {
            qor_list* values = nullptr;
            slitml(*answers, i, &values);
            for (int j = 1; j <= slcnt(values); ++j) {
                std::string value;
                if (slstrng(values, j, &value) == 0) answer.values.push_back(value);
            }
        } else {
            slstrng(*answers, i, &answer.value);
        }
        out->push_back(std::move(answer));
    }
    return true;
}

bool cancelled(const qor_list* answers) { return slsrchn(answers, "CANCEL") > 0; }

// Ends a frame: RC= of the statement when given, else what the frame made of the answers.
int finish(qor_list* parameters, const qor_list* answers, int answered, const std::string& message) {
    std::string_view given;
    if (slgnc(answers, "RC", &given) == 0) answered = static_cast<int>(std::strtol(std::string(given).c_str(), nullptr, 10));
    if (!message.empty()) slsnc(parameters, "RC_MSG", message);
    return slsni(parameters, "RC", answered);
}

bool is_list_role(const std::string& name) {
    for (const char* role : kEditorListRoles)
        if (name == role) return true;
    return false;
}

// A sublist of texts, set into `list` under `name` in place of the item of that name.
bool replace_texts(qor_list* list, const char* name, const std::vector<std::string>& texts) {
    const int at = slsrchn(list, name);
    if (at > 0) slditm(list, at);
    owned_list made;
    if (made.list == nullptr) return false;
    for (const std::string& text : texts)
        if (slinsc(made.list, upper(text), QOR_SL_APPEND, "") != 0) return false;
    return slinsl(list, made.id, QOR_SL_APPEND, name) == 0;
}

qor_list* sublist(const qor_list* list, const char* name) {
    qor_list* found = nullptr;
    if (list == nullptr || slgnl(list, name, &found) != 0) return nullptr;
    return found;
}

// A start value: the whole text a number, and finite (1e999 reads as infinity, nan as no number).
bool finite_number(const std::string& text, double* value) {
    char* end = nullptr;
    *value = std::strtod(text.c_str(), &end);
    return !text.empty() && end == text.c_str() + text.size() && std::isfinite(*value);
}

// VARSEDIT: every name a role gives must be one of CMPVARS (and PARM a start value after each
// name) before anything is written.
int variables_frame(qor_list* parameters) {
    qor_list* answers = nullptr;
    std::vector<Answer> given_answers;
    if (!read_answers(parameters, &answers, &given_answers)) return 0;
    if (cancelled(answers)) return slsni(parameters, "RC", kDialogCancelled);
    std::set<std::string> defined;
    qor_list* variables = sublist(parameters, "CMPVARS");
    for (int i = 1; i <= slcnt(variables); ++i) {
        std::string name;
        if (slstrng(variables, i, &name) == 0) defined.insert(upper(name));
    }
    std::string_view mode;
    slgnc(parameters, "MODE", &mode);
    qor_list* modspec = sublist(parameters, "MODSPEC");
    bool given = false;
    for (const Answer& a : given_answers) {
        if (a.name != "PARM" && !is_list_role(a.name)) continue;
        given = true;
        for (size_t i = 0; i < a.values.size(); ++i) {
            if (a.name == "PARM" && i % 2 == 1) continue;
            if (defined.count(upper(a.values[i])) == 0)
                return finish(parameters, answers, 2, "VARDEF: " + upper(a.values[i]) + " is not a name of the model.");
        }
        if (a.name == "PARM" && a.values.size() % 2 != 0)
            return finish(parameters, answers, 2, "VARDEF: PARM= needs a start value after each name.");
        for (size_t i = 1; a.name == "PARM" && i < a.values.size(); i += 2) {
            double start = 0;
            if (!finite_number(a.values[i], &start))
                return finish(parameters, answers, 2,
                              "VARDEF: the start value " + a.values[i] + " of parameter " + upper(a.values[i - 1]) +
                                  " is not a finite number.");
        }
    }
    if (mode == "B" || !given || modspec == nullptr) return finish(parameters, answers, 0, "");
    for (const Answer& a : given_answers) {
        if (a.name == "PARM") {
            qor_list* start_values = sublist(sublist(modspec, "ESTIMATES"), "PARM");
            if (start_values == nullptr) return finish(parameters, answers, 2, "");
            slclear(start_values);
            for (size_t i = 0; i + 1 < a.values.size(); i += 2) {
                double start = 0;
                finite_number(a.values[i + 1], &start);
                slinsd(start_values, start, QOR_SL_APPEND, upper(a.values[i]));
            }
        } else if (is_list_role(a.name)) {
            if (a.values.empty()) {
                const int at = slsrchn(modspec, a.name);
                if (at > 0) slditm(modspec, at);
            } else if (!replace_texts(modspec, a.name.c_str(), a.values)) {
                return finish(parameters, answers, 2, "");
            }
        }
    }
    return finish(parameters, answers, 1, "");
}

// FITSPEC: METHOD= must be one the fit knows; FITEQS=(...) and the estimation statements
// (ESTIMATE=, BOUNDS=, RESTRICT=, TEST=, kept as "NAME text" in FITSTMTS) replace what was there.
int fit_frame(qor_list* parameters) {
    qor_list* answers = nullptr;
    std::vector<Answer> given_answers;
    if (!read_answers(parameters, &answers, &given_answers)) return 0;
    if (cancelled(answers)) return slsni(parameters, "RC", kDialogCancelled);
    bool given = false;
    for (const Answer& a : given_answers) {
        if (a.name == "METHOD") {
            bool known = false;
            for (const char* m : kMethods) known = known || upper(a.value) == m;
            if (!known)
                return finish(parameters, answers, 2,
                              "FITOPTS: METHOD=" + a.value + " is not one of OLS, WLS, NLS, SUR, 2SLS and FIML.");
            given = true;
        } else if (a.name == "FITEQS" || a.name == "ESTIMATE" || a.name == "BOUNDS" || a.name == "RESTRICT" ||
                   a.name == "TEST") {
            given = true;
        }
    }
    std::string_view mode;
    slgnc(parameters, "MODE", &mode);
    qor_list* estimates = sublist(sublist(parameters, "MODSPEC"), "ESTIMATES");
    if (mode == "B" || !given || estimates == nullptr) return finish(parameters, answers, 0, "");
    qor_list* statements = nullptr;
    for (const Answer& a : given_answers) {
        if (a.name == "METHOD") {
            slsnc(estimates, "METHOD", upper(a.value));
        } else if (a.name == "FITEQS") {
            // Kept with the specification for the record; the fit clears it and takes every equation.
            if (!replace_texts(estimates, "FITEQS", a.values)) return finish(parameters, answers, 2, "");
            xpslog("%2zFITOPTS: FITEQS= is kept with the specification and has no effect: FIT fits every equation.");
        } else {
            if (statements == nullptr) {
                if (!replace_texts(estimates, "FITSTMTS", {})) return finish(parameters, answers, 2, "");
                statements = sublist(estimates, "FITSTMTS");
            }
            slinsc(statements, a.name + " " + a.value, QOR_SL_APPEND, "");
        }
    }
    return finish(parameters, answers, 1, "");
}

// DATASEL and OUTSEL: DATA= (OUT= when HOW is 2) and PATH= choose the data set; whether it
// exists is the caller's to find out. -3 when none is chosen.
int selection_frame(qor_list* parameters) {
    qor_list* answers = nullptr;
    std::vector<Answer> given_answers;
    if (!read_answers(parameters, &answers, &given_answers)) return 0;
    if (cancelled(answers)) return slsni(parameters, "RC", kSelectionNoAnswer);
    int32_t how = 1;
    slgni(parameters, "HOW", &how, 1);
    const std::string option = how == 2 ? "OUT" : "DATA";
    std::string_view chosen, path;
    if (slgnc(answers, option, &chosen) != 0) return finish(parameters, answers, kSelectionNoAnswer, "");
    const std::string dsn = upper(std::string(chosen));
    const std::string chosen_path = slgnc(answers, "PATH", &path) == 0 ? std::string(path) : std::string();
    if (slsnc(parameters, "DSN", dsn) != 0 || slsnc(parameters, "PATH", chosen_path) != 0) return 1;
    return finish(parameters, answers, 1, "");
}

// VARMAP: every option OLD=NEW is one rename.
int renames_frame(qor_list* parameters) {
    qor_list* answers = nullptr;
    std::vector<Answer> given_answers;
    if (!read_answers(parameters, &answers, &given_answers)) return 0;
    if (cancelled(answers)) return slsni(parameters, "RC", kDialogCancelled);
    qor_list* renames = sublist(parameters, "IVARMAP");
    if (renames == nullptr) return finish(parameters, answers, 2, "");
    for (const Answer& a : given_answers) {
        owned_list pair;
        if (pair.list == nullptr || slinsc(pair.list, a.name, QOR_SL_APPEND, "OLD") != 0 ||
            slinsc(pair.list, upper(a.value), QOR_SL_APPEND, "NEW") != 0 ||
            slinsl(renames, pair.id, QOR_SL_APPEND, "") != 0)
            return finish(parameters, answers, 2, "");
    }
    return finish(parameters, answers, given_answers.empty() ? 0 : 1, "");
}

// EQUATION: the statement's texts are the equations; the word REPLACE among them replaces the
// source instead of adding to it.
int equations_frame(qor_list* parameters) {
    qor_list* answers = nullptr;
    std::vector<Answer> given_answers;
    if (!read_answers(parameters, &answers, &given_answers)) return 0;
    if (cancelled(answers)) return slsni(parameters, "RC", kDialogCancelled);
    qor_list* equations = sublist(parameters, "EQNLIST");
    if (equations == nullptr) return finish(parameters, answers, 2, "");
    bool replace = false;
    for (const std::string& operand : answer_values(answers, "OPERANDS")) {
        if (upper(operand) == "REPLACE") replace = true;
        else if (slinsc(equations, operand, QOR_SL_APPEND, "") != 0) return finish(parameters, answers, 2, "");
    }
    return finish(parameters, answers, slcnt(equations) == 0 ? 2 : (replace ? 1 : 0), "");
}

// The frame programs are called by the host: memory running out inside one leaves the frame
// with the answer it had (RC 0) instead of leaving it.
template <int (*Program)(qor_list*)>
int guarded(qor_list* parameters, int32_t) {
    try {
        return Program(parameters);
    } catch (const std::bad_alloc&) {
        xpslog("%1zNot enough memory for the model editor's dialog.");
        return 1;
    }
}

// The common items of the modal specification dialogs, then the frame: RC, with RC_MSG
// (stripped) in `message`.
int run_with_message(editor_dialogs* dialogs, const char* entry, qor_list* parameters, std::string* message) {
    if (slinsc(parameters, " ", QOR_SL_APPEND, "RC_MSG") != 0) return -999;
    const int rc = run_editor_frame(dialogs, entry, parameters, 0);
    std::string text;
    take_item(parameters, "RC_MSG", 200, &text);
    const size_t first = text.find_first_not_of(' ');
    message->clear();
    if (first != std::string::npos) *message = text.substr(first, text.find_last_not_of(' ') - first + 1);
    return rc;
}

const char* mode_of(bool browse) { return browse ? "B" : "E"; }

int selection(editor_dialogs* dialogs, const char* entry, int how, std::string* path, std::string* dsn) {
    owned_list owned;
    qor_list* parameters = owned.list;
    if (parameters == nullptr) return -999;
    if (slinsi(parameters, how, QOR_SL_APPEND, "HOW") != 0 || slinsc(parameters, *path, QOR_SL_APPEND, "PATH") != 0 ||
        slinsc(parameters, *dsn, QOR_SL_APPEND, "DSN") != 0)
        return -999;
    const int rc = run_editor_frame(dialogs, entry, parameters, kSelectionNoAnswer);
    if (rc >= 1) {
        take_item(parameters, "PATH", std::string::npos, path);
        take_item(parameters, "DSN", std::string::npos, dsn);
    }
    return rc;
}

}  // namespace

void register_specification_frames() {
    qor_frame_register("VARSEDIT", guarded<variables_frame>);
    qor_frame_register("FITSPEC", guarded<fit_frame>);
    qor_frame_register("DATASEL", guarded<selection_frame>);
    qor_frame_register("OUTSEL", guarded<selection_frame>);
    qor_frame_register("VARMAP", guarded<renames_frame>);
    qor_frame_register("EQUATION", guarded<equations_frame>);
}

int mdledlv(editor_dialogs* dialogs, const std::vector<std::string>& variables, bool browse, qor_list* modspec,
            std::string* message) {
    owned_list owned, names;
    qor_list* parameters = owned.list;
    if (parameters == nullptr || names.list == nullptr) return -999;
    for (const std::string& name : variables)
        if (slinsc(names.list, name, QOR_SL_APPEND, "") != 0) return -999;
    if (slinsl(parameters, names.id, QOR_SL_APPEND, "CMPVARS") != 0 ||
        slinsc(parameters, mode_of(browse), QOR_SL_APPEND, "MODE") != 0 ||
        slinsl(parameters, slid(modspec), QOR_SL_APPEND, "MODSPEC") != 0)
        return -999;
    return run_with_message(dialogs, "VARSEDIT", parameters, message);
}

int mdledlf(editor_dialogs* dialogs, bool browse, qor_list* modspec, std::string* message) {
    owned_list owned;
    qor_list* parameters = owned.list;
    if (parameters == nullptr || slinsl(parameters, slid(modspec), QOR_SL_APPEND, "MODSPEC") != 0 ||
        slinsc(parameters, mode_of(browse), QOR_SL_APPEND, "MODE") != 0)
        return -999;
    return run_with_message(dialogs, "FITSPEC", parameters, message);
}

int mdledla(editor_dialogs* dialogs, std::string* path, std::string* dsn) {
    return selection(dialogs, "DATASEL", 1, path, dsn);
}

int mdledlb(editor_dialogs* dialogs, std::string* path, std::string* dsn) {
    return selection(dialogs, "OUTSEL", 2, path, dsn);
}

int mdledlm(editor_dialogs* dialogs, qor_list* modspec, const std::string& input_name, bool browse,
            std::vector<variable_rename>* renames, std::string* message) {
    owned_list owned, pairs;
    qor_list* parameters = owned.list;
    if (parameters == nullptr || pairs.list == nullptr ||
        slinsl(parameters, slid(modspec), QOR_SL_APPEND, "MODSPEC") != 0 ||
        slinsc(parameters, input_name, QOR_SL_APPEND, "IDSNAME") != 0 ||
        slinsc(parameters, mode_of(browse), QOR_SL_APPEND, "MODE") != 0 ||
        slinsl(parameters, pairs.id, QOR_SL_APPEND, "IVARMAP") != 0)
        return -999;
    const int rc = run_with_message(dialogs, "VARMAP", parameters, message);
    renames->clear();
    for (int i = 1; i <= slcnt(pairs.list); ++i) {
        qor_list* pair = nullptr;
        if (slitml(pairs.list, i, &pair) != 0) continue;
        variable_rename rename;
        take_item(pair, "OLD", std::string::npos, &rename.old_name);
        take_item(pair, "NEW", std::string::npos, &rename.new_name);
        renames->push_back(rename);
    }
    return rc;
}

int mdledle(editor_dialogs* dialogs, qor_list* modspec, std::vector<std::string>* equations, std::string* message) {
    owned_list owned, texts;
    qor_list* parameters = owned.list;
    if (parameters == nullptr || texts.list == nullptr ||
        slinsl(parameters, slid(modspec), QOR_SL_APPEND, "MODSPEC") != 0 ||
        slinsl(parameters, texts.id, QOR_SL_APPEND, "EQNLIST") != 0)
        return -999;
    const int rc = run_with_message(dialogs, "EQUATION", parameters, message);
    equations->clear();
    for (int i = 1; i <= slcnt(texts.list); ++i) {
        std::string text;
        if (slstrng(texts.list, i, &text) == 0) equations->push_back(text);
    }
    return rc;
}
