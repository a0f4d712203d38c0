// The model editor's save, open and message dialogs as host frames (and mdledlq, the end of the
// message dialogs of editor_dialogs.h), the frame programs that answer them without a window,
// the frames started as tasks (the host's viewers, and the estimates frame with its program),
// and the frame call every dialog of the editor goes through. A statement's options travel in
// the parameter list as the sublist ANSWERS (CANCEL in it after CANCELDIALOG, REPLY for a
// message dialog), and each frame maps them onto its own items.
#include "modeleditor/editor_frames.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "host/frames.h"
#include "host/lists.h"
#include "host/print.h"
#include "host/registry.h"
#include "modeleditor/editor_fit.h"
#include "modeleditor/frame_calls.h"

namespace {

// A statement option and the frame item it answers; `property` puts it into the list whose
// identifier is the item PROPERTY.
struct AnswerItem {
    const char* option;
    const char* item;
    bool property;
};

const AnswerItem kModelSaveAnswers[] = {{"LIB", "LIBN", false},      {"CAT", "MEMN", false},
                                        {"NAME", "OBJN", false},     {"DESC", "DESC", false},
                                        {"INTERVAL", "INTV", false}, {"TYPE", "TYPN", false}};
const AnswerItem kModelOpenAnswers[] = {{"LIB", "LIBN", false}, {"CAT", "MEMN", false}, {"NAME", "OBJN", false}};
const AnswerItem kTaskSaveAnswers[] = {{"LIB", "ENVLIB", false},    {"CAT", "ENVNAME", false},
                                       {"NAME", "NAME", false},     {"DESC", "DESC", false},
                                       {"INTERVAL", "INTERVAL", true}, {"TYPE", "TYPN", false}};
const AnswerItem kTaskOpenAnswers[] = {{"LIB", "ENVLIB", false}, {"CAT", "ENVNAME", false}, {"NAME", "NAME", false}};

// The frame program: the answers written into the frame's items; RC from the statement's RC=,
// else 1 for a save (the names as they stand) and for an open that names a model, else the
// frame's cancel code. A CANCEL answer leaves every item and returns the cancel code.
template <size_t N>
int answer_frame(qor_list* parameters, const AnswerItem (&items)[N], bool opens) {
    qor_list* answers = nullptr;
    if (slgnl(parameters, "ANSWERS", &answers) != 0 || answers == nullptr) return 0;
    if (slsrchn(answers, "CANCEL") > 0) return slsni(parameters, "RC", kFrameNoAnswer);
    double property_id = 0;
    slgnd(parameters, "PROPERTY", &property_id, 0);
    qor_list* property = property_id > 0 ? slistp(static_cast<qor_list_id>(property_id)) : nullptr;
    bool named = false;
    for (const AnswerItem& item : items) {
        std::string_view value;
        if (slgnc(answers, item.option, &value) != 0) continue;
        const std::string text(value);   // the answer stays valid while the item is set
        qor_list* target = item.property ? property : parameters;
        if (target == nullptr || slsnc(target, item.item, text) != 0) return 1;
        named = named || std::strcmp(item.option, "NAME") == 0;
    }
    std::string_view given;
    int32_t rc = opens && !named ? kFrameNoAnswer : 1;
    if (slgnc(answers, "RC", &given) == 0) rc = static_cast<int32_t>(std::strtol(std::string(given).c_str(), nullptr, 10));
    return slsni(parameters, "RC", rc);
}

// The frame programs are called by the host: memory running out inside one leaves the frame
// without an answer (RC stays 0, which the callers take as a cancel) instead of leaving it.
template <class Program>
int guarded(Program program) {
    try {
        return program();
    } catch (const std::bad_alloc&) {
        xpslog("%1zNot enough memory for the model editor's dialog.");
        return 1;
    }
}

int model_save_frame(qor_list* parameters, int32_t) {
    return guarded([&] { return answer_frame(parameters, kModelSaveAnswers, false); });
}
int model_open_frame(qor_list* parameters, int32_t) {
    return guarded([&] { return answer_frame(parameters, kModelOpenAnswers, true); });
}
int task_save_frame(qor_list* parameters, int32_t) {
    return guarded([&] { return answer_frame(parameters, kTaskSaveAnswers, false); });
}
int task_open_frame(qor_list* parameters, int32_t) {
    return guarded([&] { return answer_frame(parameters, kTaskOpenAnswers, true); });
}

// The message dialog: its lines to the log as notes of the dialog, then the answer, the REPLY it was handed (the first
// button when there is none or it names no button), with the title and the button's label.
int show_message(qor_list* parameters) {
    qor_list* lines = nullptr;
    qor_list* labels = nullptr;
    if (slgnl(parameters, "MSGLIST", &lines) != 0 || slgnl(parameters, "PBLIST", &labels) != 0) return 1;
    std::string_view title, window_type;
    slgnc(parameters, "WNAME", &title);
    slgnc(parameters, "WTYPE", &window_type);
    const std::string heading = title == " " ? std::string() : std::string(title);   // a blank: no title
    // A batch log shows a question or a plain text of the dialog as a note of the dialog, so that
    // no question is left open; a line that is an error, warning or note already stays as it is.
    for (int i = 1; i <= slcnt(lines); ++i) {
        std::string line;
        if (slstrng(lines, i, &line) != 0) continue;
        size_t k = 0;
        while (k < line.size() && (std::isdigit(static_cast<unsigned char>(line[k])) || line[k] == '/')) ++k;
        const std::string_view text = std::string_view(line).substr(k > 0 && k < line.size() && line[k] == ' ' ? k + 1 : 0);
        const bool leveled = text.rfind("ERROR", 0) == 0 || text.rfind("WARNING", 0) == 0 || text.rfind("NOTE", 0) == 0;
        if (leveled) xpslog("%s", line.c_str());
        else if (heading.empty()) xpslog("%3zThe dialog says: %s", line.c_str());
        else xpslog("%3z%s says: %s", heading.c_str(), line.c_str());
    }
    qor_list* answers = nullptr;
    int32_t answer = 1;
    if (slgnl(parameters, "ANSWERS", &answers) == 0 && answers != nullptr) slgni(answers, "REPLY", &answer, 1);
    const int count = slcnt(labels) > 0 ? slcnt(labels) : 1;
    if (answer < 1 || answer > count) answer = 1;
    std::string label = "OK";
    if (slcnt(labels) > 0) slstrng(labels, answer, &label);
    xpslog("%3z%s%s: answered %s.", heading.c_str(), window_type == "E" ? " (error)" : "", label.c_str());
    return slsni(parameters, "RC", answer);
}

int message_frame(qor_list* parameters, int32_t) {
    return guarded([&] { return show_message(parameters); });
}

bool register_frames() {
    qor_frame_register("MSGDLG", message_frame);
    qor_frame_register("MODSAVE", model_save_frame);
    qor_frame_register("MODOPEN", model_open_frame);
    qor_frame_register("RISKSAVE", task_save_frame);
    qor_frame_register("RISKOPEN", task_open_frame);
    register_specification_frames();
    return true;
}

qor_frame_name frame_name(const char* text) {
    qor_frame_name name{};
    name.length = static_cast<int16_t>(std::strlen(text));
    std::memcpy(name.text, text, static_cast<size_t>(name.length));
    return name;
}

// Adds the statement's answers (or the cancel of CANCELDIALOG, which it uses up); a message
// dialog gets the next REPLY instead. An option given a list, NAME=(a b c), is a sublist of its
// texts; the operands, in order, are the sublist OPERANDS. false when the list cannot take them.
bool add_answers(editor_dialogs* dialogs, qor_list* parameters, bool message) {
    owned_list owned;   // the parameter list holds it once inserted (or nothing does)
    qor_list* answers = owned.list;
    const qor_list_id id = owned.id;
    if (answers == nullptr) return false;
    bool ok = true;
    if (message) {
        if (!dialogs->replies.empty()) {
            ok = slinsi(answers, dialogs->replies.front(), QOR_SL_APPEND, "REPLY") == 0;
            dialogs->replies.pop_front();
        }
    } else if (dialogs->cancel_next_frame) {
        dialogs->cancel_next_frame = false;
        ok = slinsi(answers, 1, QOR_SL_APPEND, "CANCEL") == 0;
    } else if (dialogs->statement != nullptr) {
        for (const EditorOption& option : dialogs->statement->options) {
            if (option.values.empty()) {
                ok = ok && slinsc(answers, option.value, QOR_SL_APPEND, option.name) == 0;
                continue;
            }
            owned_list values;
            ok = ok && values.list != nullptr;
            for (const std::string& value : option.values)
                ok = ok && slinsc(values.list, value, QOR_SL_APPEND, "") == 0;
            ok = ok && slinsl(answers, values.id, QOR_SL_APPEND, option.name) == 0;
        }
        if (ok && !dialogs->statement->operands.empty()) {
            owned_list operands;
            ok = operands.list != nullptr;
            for (const std::string& operand : dialogs->statement->operands)
                ok = ok && slinsc(operands.list, operand, QOR_SL_APPEND, "") == 0;
            ok = ok && slinsl(answers, operands.id, QOR_SL_APPEND, "OPERANDS") == 0;
        }
    }
    return ok && slinsl(parameters, id, QOR_SL_APPEND, "ANSWERS") == 0;
}

}  // namespace

int run_editor_frame(editor_dialogs* dialogs, const char* entry, qor_list* parameters, int no_answer) {
    static const bool registered = register_frames();
    (void)registered;
    if (slsni(parameters, "RC", 0) != 0 || !add_answers(dialogs, parameters, std::strcmp(entry, "MSGDLG") == 0))
        return -999;
    uint32_t control[30] = {};
    control[6] = slid(parameters);
    const qor_frame_name catalog = frame_name("MODEL");
    const qor_frame_name name = frame_name(entry);
    const int called = afxqf("QORHELP ", &catalog, &name, "FRAME   ", nullptr, 0, 0, control, 0, 0);
    if (called != 0) return called;
    int32_t rc = no_answer;
    slgni(parameters, "RC", &rc, no_answer);
    return rc;
}

void take_item(const qor_list* list, const char* item, size_t width, std::string* field) {
    std::string_view value;
    if (list != nullptr && slgnc(list, item, &value) == 0) *field = std::string(value.substr(0, width));
}

std::vector<std::string> answer_values(const qor_list* answers, const char* name) {
    std::vector<std::string> values;
    qor_list* list = nullptr;
    if (answers == nullptr || slgnl(answers, name, &list) != 0 || list == nullptr) return values;
    for (int i = 1; i <= slcnt(list); ++i) {
        std::string value;
        if (slstrng(list, i, &value) == 0) values.push_back(value);
    }
    return values;
}

namespace {

int run_frame(editor_dialogs* dialogs, const char* entry, qor_list* parameters) {
    return run_editor_frame(dialogs, entry, parameters, kFrameNoAnswer);
}

void take(const qor_list* list, const char* item, size_t width, std::string* field) {
    take_item(list, item, width, field);
}

// A task's dialog: RISKOBJ, TYPN, OBJN, PROPERTY (a list holding INTERVAL), with ENVLIB and
// ENVNAME starting as the names'. `saves` reads NAME, DESC and INTERVAL back too.
int task_dialog(editor_dialogs* dialogs, int32_t task, model_frame_names* names, const char* entry, bool saves) {
    owned_list owned_parameters, owned_property;
    qor_list* parameters = owned_parameters.list;
    qor_list* property = owned_property.list;
    const qor_list_id property_id = owned_property.id;
    if (parameters == nullptr || property == nullptr) return -999;
    int rc = -999;
    if (slinsd(parameters, task, QOR_SL_APPEND, "RISKOBJ") == 0 &&
        slinsc(parameters, names->type, QOR_SL_APPEND, "TYPN") == 0 &&
        slinsc(parameters, names->name, QOR_SL_APPEND, "OBJN") == 0 &&
        slinsd(parameters, property_id, QOR_SL_APPEND, "PROPERTY") == 0 &&
        slinsc(parameters, names->libref, QOR_SL_APPEND, "ENVLIB") == 0 &&
        slinsc(parameters, names->catalog, QOR_SL_APPEND, "ENVNAME") == 0 &&
        slinsc(parameters, names->name, QOR_SL_APPEND, "NAME") == 0 &&
        (!saves || (slinsc(parameters, names->description, QOR_SL_APPEND, "DESC") == 0 &&
                    slinsc(property, names->interval, QOR_SL_APPEND, "INTERVAL") == 0))) {
        rc = run_frame(dialogs, entry, parameters);
    }
    if (rc >= 1) {
        take(parameters, "ENVLIB", 8, &names->libref);
        take(parameters, "ENVNAME", 32, &names->catalog);
        take(parameters, "NAME", 32, &names->name);
        if (saves) {
            take(parameters, "DESC", 256, &names->description);
            take(property, "INTERVAL", 20, &names->interval);
            take(parameters, "TYPN", 8, &names->type);
        }
    }
    return rc;
}

}  // namespace

namespace {

// The save (MODSAVE) or open (MODOPEN) dialog on LIBN, MEMN, OBJN and TYPN; `saves` hands DESC and
// INTV in too and reads them and TYPN back.
int names_dialog(editor_dialogs* dialogs, model_frame_names* names, const char* entry, bool saves) {
    owned_list owned;
    qor_list* parameters = owned.list;
    if (parameters == nullptr) return -999;
    int rc = -999;
    if (slinsc(parameters, names->libref, QOR_SL_APPEND, "LIBN") == 0 &&
        slinsc(parameters, names->catalog, QOR_SL_APPEND, "MEMN") == 0 &&
        slinsc(parameters, names->name, QOR_SL_APPEND, "OBJN") == 0 &&
        slinsc(parameters, names->type, QOR_SL_APPEND, "TYPN") == 0 &&
        (!saves || (slinsc(parameters, names->description, QOR_SL_APPEND, "DESC") == 0 &&
                    slinsc(parameters, names->interval, QOR_SL_APPEND, "INTV") == 0))) {
        rc = run_frame(dialogs, entry, parameters);
    }
    if (rc >= 1) {
        take(parameters, "LIBN", 8, &names->libref);
        take(parameters, "MEMN", 32, &names->catalog);
        take(parameters, "OBJN", 32, &names->name);
        if (saves) {
            take(parameters, "DESC", 256, &names->description);
            take(parameters, "INTV", 20, &names->interval);
            take(parameters, "TYPN", 8, &names->type);
        }
    }
    return rc;
}

}  // namespace

int mdledls(editor_dialogs* dialogs, model_frame_names* names) { return names_dialog(dialogs, names, "MODSAVE", true); }

int mdledlo(editor_dialogs* dialogs, model_frame_names* names) { return names_dialog(dialogs, names, "MODOPEN", false); }

int mdledlw(editor_dialogs* dialogs, int32_t task, model_frame_names* names) {
    return task_dialog(dialogs, task, names, "RISKSAVE", true);
}

int mdledlr(editor_dialogs* dialogs, int32_t task, model_frame_names* names) {
    return task_dialog(dialogs, task, names, "RISKOPEN", false);
}

namespace {

// Starts viewer frame `entry` with the items; without a window a viewer shows everything at
// once, so its task is ended as soon as it started.
int run_viewer(const char* entry, std::initializer_list<std::pair<const char*, std::string>> items) {
    owned_list owned;
    qor_list* parameters = owned.list;
    if (parameters == nullptr) return -999;
    bool ok = slinsc(parameters, "QORHELP", QOR_SL_APPEND, "LIBNAME") == 0 &&
              slinsc(parameters, "MODEL", QOR_SL_APPEND, "CATALOG") == 0 &&
              slinsc(parameters, entry, QOR_SL_APPEND, afcache(nullptr, QOR_FRAME_NAME_ENTRY)) == 0;
    for (const auto& item : items) ok = ok && slinsc(parameters, item.second, QOR_SL_APPEND, item.first) == 0;
    if (!ok) return -999;
    qor_frame_block parent{};
    const qor_frame_name catalog = frame_name("MODEL");
    const qor_frame_name name = frame_name(entry);
    // The task keeps the list from here on, and lets it go when it ends.
    if (fmctsk2(&parent, "QORHELP ", &catalog, &name, "FRAME   ", 0, 0, 0, 0, nullptr, owned.release()) != 0)
        return 1;
    fmtskb(parent.task);
    return 0;
}

// The estimates frame's program: the table it was asked for, printed from the list it was handed.
int estimates_frame(qor_list* parameters, int32_t) {
    qor_list* output = nullptr;
    int32_t table = 0;
    if (slgnl(parameters, "MODSPEC", &output) == 0 && slgni(parameters, "TABNO", &table) == 0)
        editor_print_table(output, table);
    return 0;
}

}  // namespace

int mdledlp(const qor_list* output, int table) {
    static const bool registered = qor_frame_register("MODPEST", estimates_frame) == 0;
    (void)registered;
    owned_list owned, tables;
    qor_list* parameters = owned.list;
    if (parameters == nullptr || tables.list == nullptr) return -999;
    // The frame gets its own copy of the tables: the task lets its parameter list go when it
    // ends, and the output list belongs to the editor's state, which no other list holds.
    if ((slcnt(output) > 0 && slcopy(output, tables.list) == 0) ||
        slinsc(parameters, "QORHELP", QOR_SL_APPEND, "LIBNAME") != 0 ||
        slinsc(parameters, "MODEL", QOR_SL_APPEND, "CATALOG") != 0 ||
        slinsc(parameters, "MODPEST", QOR_SL_APPEND, afcache(nullptr, QOR_FRAME_NAME_ENTRY)) != 0 ||
        slinsl(parameters, tables.id, QOR_SL_APPEND, "MODSPEC") != 0 ||
        slinsi(parameters, table, QOR_SL_APPEND, "TABNO") != 0)
        return -999;
    qor_frame_block parent{};
    const qor_frame_name catalog = frame_name("MODEL");
    const qor_frame_name name = frame_name("MODPEST");
    if (fmctsk2(&parent, "QORHELP ", &catalog, &name, "FRAME   ", 0, 0, 0, 0, nullptr, owned.release()) != 0)
        return 1;
    fmtskb(parent.task);
    return 0;
}

int mdledlt(const std::string& name) { return run_viewer("TBVIEWER", {{"DSNAME", name}}); }

int mdledlh(const std::string& topic) {
    owned_list parameters;
    if (parameters.list == nullptr || slinsc(parameters.list, topic, QOR_SL_APPEND, "TOPIC") != 0 ||
        slinsd(parameters.list, 0.0, QOR_SL_APPEND, "RC") != 0)
        return -999;
    if (afxvql("QORHELP ", "RISKUI", "RISKHELP", "VQL     ", parameters.list) != 0) return 1;
    double rc = 0;
    slgnd(parameters.list, "RC", &rc, 0.0);
    return static_cast<int>(rc);
}

int mdledlg(const std::string& name, const std::string& interval, const std::string& variable,
            const std::string& identifier, const std::string& title) {
    return run_viewer("TSVIEWER", {{"DSNAME", name},
                                   {"INTERVAL", interval},
                                   {"VARNAME", variable},
                                   {"IDNAME", identifier},
                                   {"TITLE", title}});
}

namespace {

// A sublist of character items, appended to `parameters` under `name`. false when it cannot be.
bool add_lines(qor_list* parameters, const char* name, const std::vector<std::string>& lines) {
    owned_list owned;
    if (owned.list == nullptr) return false;
    bool ok = true;
    for (const std::string& line : lines) ok = ok && slinsc(owned.list, line, QOR_SL_APPEND, "") == 0;
    return ok && slinsl(parameters, owned.id, QOR_SL_APPEND, name) == 0;
}

}  // namespace

int mdledlq(editor_dialogs* dialogs, const std::vector<std::string>& lines, char window_type, int buttons,
            const std::string& title) {
    owned_list owned;
    qor_list* parameters = owned.list;
    if (parameters == nullptr) return -999;
    int rc = -999;
    if (add_lines(parameters, "MSGLIST", lines) && slinsc(parameters, std::string(1, window_type), QOR_SL_APPEND, "WTYPE") == 0 &&
        add_lines(parameters, "PBLIST", button_labels(buttons)) &&
        slinsc(parameters, title.empty() ? std::string(" ") : title, QOR_SL_APPEND, "WNAME") == 0) {
        rc = run_frame(dialogs, "MSGDLG", parameters);
    }
    return rc;
}
