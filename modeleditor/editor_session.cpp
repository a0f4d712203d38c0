// The model editor's session: its start, its loop over statements, checking the source, the
// save with its questions, the fit and the other commands, and its end; and the mode dispatch
// of mdledp.
#include "modeleditor/editor_session.h"

#include <cctype>
#include <cstdio>
#include <new>
#include <set>
#include <string>

#include "host/catalog.h"
#include "host/editor_window.h"
#include "host/files.h"
#include "host/kit.h"
#include "host/lists.h"
#include "host/model.h"
#include "host/pool.h"
#include "host/print.h"
#include "modeleditor/editor_commands.h"
#include "modeleditor/editor_dialogs.h"
#include "modeleditor/editor_fit.h"
#include "modeleditor/editor_frames.h"
#include "modeleditor/editor_save.h"
#include "modeleditor/editor_spec_frames.h"
#include "catalog/access_rights.h"
#include "catalog/model_entry_set.h"
#include "modeleditor/specification_list.h"

namespace {

const char* const kRoles[] = {"PARM", "ENDO", "EXOG", "INSTR", "CONTROL", "WEIGHT", "IDVARS", "TEMP"};
const auto& kListRoles = kEditorListRoles;

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

int length_of(const std::string& text) { return static_cast<int>(text.size()); }

std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

struct Session {
    model_request* request = nullptr;
    model_control* control = nullptr;
    qor_list* option_list = nullptr;
    RSKCON* con = nullptr;
    model_state state;
    qor_text_editor* text = nullptr;      // the host's text editor holding the model's source
    qor_window* window = nullptr;         // the editor's window (none in modes 'C' and 'F')
    editor_dialogs dialogs;
    std::vector<std::string> variables;   // the checked model's names (CMPVARS)
    qor_list* program = nullptr;          // the checked model in its stored form (MODEL)
    qor_model_fit* last_fit = nullptr;    // the last successful fit, for a save as MODPARMS
    std::string last_method;              // its METHOD=
    // A check or fit of this session failed and no fit has succeeded since: the specification
    // holds start values, or none, where a stored MODPARMS holds estimates.
    bool fit_failed = false;
    // The check's error in the text was reported and the text has not changed since: the
    // commands that check first (FIT, the saves, END) do not report it again.
    bool error_reported = false;
    bool browse = false;
    bool exit = false;
    // The check runs for VARDEF, which is about to give the model's names their roles: the names
    // without one are listed by the next check (421/3208), not by this one.
    bool roles_pending = false;
    int result = 0;
    // Whatever the session still holds is let go when it ends, memory running out included.
    ~Session();
};

// A message of a set into the control's buffer, which the user is shown: here, the log.
template <class... Args>
void say(Session& s, int set, int number, Args... args) {
    xpmstr(s.control->message, sizeof s.control->message, set, number, args...);
    xpmlog(set, number, args...);
}

void collect(Session& s, int number) {
    char text[200];
    xpmstr(text, sizeof text, 421, number);
    std::string& collected = s.state.collected[0];
    if (collected.size() < 1024) collected += std::string(text).substr(0, 1024 - collected.size());
}

// Whether lines went into the text (an answer of the text editor's writes). A line too long for
// the text, or memory running out, wrote nothing and fails the step; a change refused while
// browsing was already said.
bool text_written(Session& s, int rc) {
    if ((rc == QOR_XNE_TOO_LONG || rc == QOR_XNE_NO_MEMORY) && s.result == 0) s.result = kMdleSourceErrors;
    return rc == 0;
}

void free_list(qor_list** list) {
    if (*list != nullptr) sldel(*list, 0);
    *list = nullptr;
}

qor_list* new_list() {
    qor_list* list = nullptr;
    return slnewl(&list, nullptr, 84) == 0 ? nullptr : list;
}

std::string entry_name(const model_state& state, const std::string& type) {
    return state.libref + "." + state.catalog_name + "." + state.model + "." + type;
}

void name_entries(model_state* state) {
    for (model_state::entry& entry : state->entries) {
        entry.name = entry_name(*state, entry.type);
        entry.exists = state->catalog != nullptr && xlmfind(state->catalog, state->model, entry.type) == 0;
    }
}

// The editor's lines, read from the first.
std::vector<std::string> text_lines(qor_text_editor* text) {
    std::vector<std::string> lines;
    xneseek(text, QOR_XNE_SEEK_FIRST);
    for (std::string line; xneread(text, &line) == 0;) lines.push_back(line);
    return lines;
}

bool text_empty(const qor_text_editor* text) { return xnecnt(text) == 0; }

// The longest line of the model's text, as the editor's lines are stored; a longer line is
// refused (the text editor names it and its length), never cut.
constexpr int kTextWidth = 1024;

// Whether lines fit the text's width: a text of that width takes them on trial (a line too long
// is logged there) and is let go. QOR_XNE_TOO_LONG or 0, as xnewrit answers.
int lines_fit(const std::vector<std::string>& lines) {
    qor_text_editor* trial = nullptr;
    if (xneopen(kTextWidth, QOR_XNE_OPEN_EDIT, &trial) != 0) return QOR_XNE_NO_MEMORY;
    const int rc = xnewrit(trial, lines);
    xnequit(trial);
    return rc;
}

// The window's title (set_wname): message 421/3029 with the model's names; the title-changed
// bits of the window and its frame make the window show it.
void set_wname(qor_window* window, const model_state& state) {
    if (window == nullptr) return;
    // The message's text alone, without the number a log line may carry.
    char format[200];
    int format_length = 0;
    if (xpmtext(421, 3029, format, sizeof format, &format_length) != 0) format_length = 0;
    const std::string text(format, static_cast<size_t>(format_length > 0 ? format_length : 0));
    char title[200];
    xpsstr(title, sizeof title, text.c_str(), length_of(state.libref), state.libref.data(), length_of(state.catalog_name),
           state.catalog_name.data(), length_of(state.model), state.model.data());
    window->title = title;
    window->flags |= QOR_WINDOW_TITLE_CHANGED;
    window->frame_flags |= QOR_WINDOW_FRAME_TITLE_CHANGED;
}

// The role lists of the specification: its names in upper case.
std::vector<std::string> role_names(const Session& s, const char* role) {
    std::vector<std::string> names;
    qor_list* list = nullptr;
    if (std::string(role) == "PARM") {
        for (int i = 1; i <= slcnt(s.state.parts.parameters); ++i) {
            std::string_view name;
            if (slni(s.state.parts.parameters, i, &name) == 0) names.push_back(upper(std::string(name)));
        }
        return names;
    }
    if (slgnl(s.state.parts.modspec, role, &list) != 0 || list == nullptr) return names;
    for (int i = 1; i <= slcnt(list); ++i) {
        std::string text;
        if (slstrng(list, i, &text) == 0) names.push_back(upper(text));
    }
    return names;
}

// The checked model in its stored form: a stored method of kind L holding the statements.
qor_list* build_program(const Session& s) {
    // The lines first: nothing is held yet should memory run out.
    const std::vector<std::string> lines = text_lines(s.text);
    qor_list* program = new_list();
    if (program == nullptr) return nullptr;
    qor_list* source = new_list();
    if (source == nullptr) {
        free_list(&program);
        return nullptr;
    }
    // Every item or none: a program missing an item would be saved as the model, and the source
    // list belongs to the program only once it is in it.
    bool whole = true;
    for (const std::string& line : lines) whole = whole && slinsc(source, line, QOR_SL_APPEND, "") == 0;
    whole = whole && slinsi(program, 1, QOR_SL_APPEND, "VERSION") == 0 &&
            slinsi(program, 1, QOR_SL_APPEND, "FORMVERSION") == 0 &&
            slinsc(program, s.state.model, QOR_SL_APPEND, "NAME") == 0 &&
            slinsc(program, "L", QOR_SL_APPEND, "KIND") == 0 &&
            slinsc(program, s.state.description, QOR_SL_APPEND, "DESC") == 0 &&
            slinsi(program, xnecnt(s.text), QOR_SL_APPEND, "NSTMT") == 0;
    if (whole && slinsl(program, slid(source), QOR_SL_APPEND, "SOURCE") == 0) return program;
    free_list(&source);
    free_list(&program);
    return nullptr;
}

// Removes from the specification's roles the names the checked model does not define (421/3200
// with the names) and tells whether a name of the model is in no role (421/3208 with them).
bool reconcile(Session& s, bool report) {
    const std::set<std::string> defined(s.variables.begin(), s.variables.end());
    std::vector<std::string> removed;
    for (const char* role : kListRoles) {
        qor_list* list = nullptr;
        if (slgnl(s.state.parts.modspec, role, &list) != 0 || list == nullptr) continue;
        for (int i = slcnt(list); i >= 1; --i) {
            std::string name;
            if (slstrng(list, i, &name) == 0 && defined.count(upper(name)) == 0) {
                removed.push_back(upper(name));
                slditm(list, i);
            }
        }
    }
    for (int i = slcnt(s.state.parts.parameters); i >= 1; --i) {
        std::string_view name;
        if (slni(s.state.parts.parameters, i, &name) == 0 && defined.count(upper(std::string(name))) == 0) {
            removed.push_back(upper(std::string(name)));
            slditm(s.state.parts.parameters, i);
        }
    }
    std::set<std::string> named;
    for (const char* role : kRoles)
        for (const std::string& n : role_names(s, role)) named.insert(n);
    std::vector<std::string> unnamed;
    for (const std::string& v : s.variables)
        if (named.count(v) == 0) unnamed.push_back(v);
    if (report && !removed.empty()) {
        xpmlog(421, 3200);
        for (const std::string& n : removed) xpmlog(421, 3209, length_of(n), n.data());
    }
    if (report && !unnamed.empty() && !s.roles_pending) {
        xpmlog(421, 3208);
        for (const std::string& n : unnamed) xpmlog(421, 3209, length_of(n), n.data());
    }
    return !unnamed.empty();
}

// The model parser of a check, ended however the check ends.
struct parser_hold {
    qor_model_source* source = nullptr;
    parser_hold() = default;
    parser_hold(const parser_hold&) = delete;
    parser_hold& operator=(const parser_hold&) = delete;
    ~parser_hold() {
        if (source != nullptr) modendl(source);
    }
};

// Checks the text (syntax): 0 clean; -982 no text; -996 the source has errors.
int check(Session& s, bool report) {
    if (s.state.needs_check && s.error_reported) return kMdleCompileFailed;
    if (text_empty(s.text)) {
        if (report) {
            collect(s, 3129);
            say(s, 421, 3129);
            s.result = kMdleSourceErrors;
            s.fit_failed = true;
        }
        return kMdleSourceErrors;
    }
    if (report) xpmlog(421, 3131);
    // The lines are read into a buffer of their own before the parser is held.
    std::vector<std::string> lines;
    try {
        lines = text_lines(s.text);
    } catch (const std::bad_alloc&) {
        say(s, 421, 3158);
        return kMdleNoMemory;
    }
    parser_hold held;
    if (modintl(&held.source) != 0) {
        say(s, 421, 3014);
        return kMdleNoMemory;
    }
    qor_model_source* source = held.source;
    xmemdef();   // cleared: a parse that runs out of memory raises it
    for (const std::string& line : lines) modprsl(source, line.c_str(), length_of(line));
    const int end = modprsl(source, ";_q_U_i_T_;", -1);
    free_list(&s.program);
    // The parser reports running out of memory as an error of the text; the model must not then
    // pass for one with errors, which a save keeps without its program.
    if (xmemdef() != 0) {
        say(s, 421, 3014);
        return kMdleNoMemory;
    }
    if (end != QOR_MODPARSE_COMPLETE) {
        int32_t line = 0, column = 0;
        const char* why = moderrl(source, &line, &column);
        s.state.needs_check = true;
        if (report) {
            s.fit_failed = true;
            s.error_reported = true;
            // The line and the column are kept apart: the message names the line, the
            // compiler's own message the column.
            if (why != nullptr && line > 0) {
                collect(s, 3600);
                say(s, 421, 3600, static_cast<int>(line));
                xpslog("%1zLine %i, column %i: %s", static_cast<int>(line), static_cast<int>(column), why);
            } else {
                if (why == nullptr) xpmlog(421, 3161);
                collect(s, 3602);
                say(s, 421, 3602);
                xpmlog(421, 3152);   // the check's result: an error without a line of its own
            }
        }
        if (report) s.result = kMdleCompileFailed;
        return kMdleCompileFailed;
    }
    s.variables.clear();
    for (int32_t i = 0; i < modnsym(source); ++i) {
        int32_t flags = 0;
        const char* name = modsyml(source, i, &flags);
        if (name != nullptr && (flags & QOR_MODSYM_HIDDEN) == 0) s.variables.push_back(upper(name));
    }
    // Without its program the model is not checked: saved now, it would lack its MODEL entry.
    s.program = build_program(s);
    if (s.program == nullptr) {
        say(s, 421, 3014);
        return kMdleNoMemory;
    }
    s.state.needs_check = false;
    s.state.unsaved = true;
    s.state.save_prompt = true;
    s.state.variables_unassigned = reconcile(s, report);
    if (report) xpmlog(421, 3149);
    return 0;
}

// The check of a model as it is loaded: it compiles the stored text and lists its variables, but
// changes nothing of the model, so a session that then changes nothing has nothing to save.
void load_check(Session& s) {
    const bool unsaved = s.state.unsaved, save_prompt = s.state.save_prompt;
    check(s, false);
    s.state.unsaved = unsaved;
    s.state.save_prompt = save_prompt;
}

// Library and catalog are the same place: libraries compared ignoring case, catalogs stripped
// and compared ignoring case.
bool same_place(const std::string& libref, const std::string& catalog, const std::string& other_libref,
                const std::string& other_catalog) {
    return upper(trimmed(libref)) == upper(trimmed(other_libref)) && upper(trimmed(catalog)) == upper(trimmed(other_catalog));
}

// An editor that runs for a task, on a model outside the task's environment.
// The request a dialog's names make of the session's own (names upper-cased and trimmed), and
// whether the catalog can take them; when it cannot, `message` (421/3427 for a save, 3428 for an
// open) names them and nothing changes.
bool named_request(Session& s, const model_frame_names& names, int message, model_request* out) {
    *out = *s.request;
    out->libref = upper(trimmed(names.libref));
    out->catalog = upper(trimmed(names.catalog));
    out->name = upper(trimmed(names.name));
    if (znamver(out->libref.c_str(), length_of(out->libref), 'L') == 0 &&
        znamver(out->catalog.c_str(), length_of(out->catalog), 'N') == 0 &&
        znamver(out->name.c_str(), length_of(out->name), 'N') == 0)
        return true;
    say(s, 421, message, length_of(out->libref), out->libref.data(), length_of(out->catalog), out->catalog.data(),
        length_of(out->name), out->name.data());
    return false;
}

bool outside_task_environment(const Session& s) {
    return s.state.task_id != 0 &&
           !same_place(s.state.libref, s.state.catalog_name, s.request->env_libref, s.request->env_name);
}

// Asks for the names of a save: in a task, the environment-object save dialog (RISKSAVE),
// which starts from the task's environment; otherwise the model save dialog (MODSAVE). The
// statement answers either. The dialog's result; the names when it is at least 1.
int ask_save_names(Session& s, const EditorStatement* st, model_frame_names* names) {
    names->libref = s.state.libref;
    names->catalog = s.state.catalog_name;
    names->name = s.state.model;
    names->type = s.state.entries[kStateSpecification].type;
    names->description = s.state.description;
    names->interval = s.state.interval;
    s.dialogs.statement = st;
    int rc = 0;
    if (s.state.task_id != 0) {
        names->libref = s.request->env_libref;
        names->catalog = s.request->env_name;
        rc = mdledlw(&s.dialogs, s.state.task_id, names);
    } else {
        rc = mdledls(&s.dialogs, names);
    }
    s.dialogs.statement = nullptr;
    return rc;
}

// A MODPARMS model saved under other names takes its residual data set along (RESID_DATA names
// the new one); any model's residual data set is named after its new names from here on.
void move_residual_data(Session& s, const std::string& old_libref, const std::string& old_residual, bool parms) {
    s.state.residual = outres_name(s.state.catalog_name, s.state.model);
    if (parms && copyout(old_libref, old_residual, s.state.libref, s.state.residual) != 0)
        xpslog("%2zThe residual data set %s.%s could not be copied to %s.%s.", old_libref.c_str(), old_residual.c_str(),
               s.state.libref.c_str(), s.state.residual.c_str());
    slsnc(s.state.parts.data_options, "RESID_DATA", s.state.libref + "." + s.state.residual);
    s.state.residual_missing = xdfxst2(s.state.libref.c_str(), s.state.residual.c_str(),
                                       static_cast<int>(s.state.residual.size()), "DATA") != 0;
}

// After a check or fit that failed, a save that would store the specification as MODPARMS, or
// write over a model whose entry set holds MODPARMS, stores nothing: the fitted model keeps its
// estimates and the program they belong to. 421/3143 and 421/3121 say so; true when refused.
bool fitted_model_kept(Session& s, const std::string& type, bool target_known) {
    if (!s.fit_failed) return false;
    const bool fitted_target =
        target_known && s.state.catalog != nullptr && xlmfind(s.state.catalog, s.state.model, "MODPARMS") == 0;
    if (type != "MODPARMS" && !fitted_target) return false;
    say(s, 421, 3143);
    say(s, 421, 3121);
    if (s.result == 0) s.result = kMdleCompileFailed;
    return true;
}

// A save as MODPARMS stores the estimates of a fit of this session only. Without one, a model
// whose entry set already holds MODPARMS keeps its estimates, with the source and program they
// belong to: nothing is saved, the ERROR says why and 421/3121 that nothing changed; true when
// refused. A model never fitted (no MODPARMS stored) is saved with its start values.
bool stored_estimates_kept(Session& s) {
    if (s.last_fit != nullptr || s.state.entries[kStateSpecification].type != "MODPARMS") return false;
    if (s.state.catalog == nullptr || xlmfind(s.state.catalog, s.state.model, "MODPARMS") != 0) return false;
    xpslog("%1zThe model %s holds fitted estimates, and no fit of this session replaces them: FIT the model "
           "before saving it as MODPARMS.", entry_name(s.state, "MODPARMS").c_str());
    say(s, 421, 3121);
    if (s.result == 0) s.result = kMdleCompileFailed;
    return true;
}

// The save (write): 0 saved, -1 cancelled or failed. `prompt` non-zero asks for names (the
// statement gives them); a negative prompt skips the question of a MODPARMS save.
int write_model(Session& s, int prompt, const EditorStatement* st) {
    const bool parms = s.state.entries[kStateSpecification].type == "MODPARMS";
    if (s.state.save_prompt && prompt >= 0 && parms && mdledl3(&s.dialogs, 3801, 'W', 7, 101) == 2) {
        say(s, 421, 3007);
        return -1;
    }
    if (prompt != 0 || s.state.mode == 'N' || outside_task_environment(s)) {
        model_frame_names names;
        if (ask_save_names(s, st, &names) < 1) {
            say(s, 421, 3007);
            return -1;
        }
        if (fitted_model_kept(s, upper(names.type) == "MODSPEC" ? "MODSPEC" : "MODPARMS", false)) return -1;
        model_request place;
        // Names the catalog cannot take are refused before anything changes: the model stays
        // where it is, and can still be saved there.
        if (!named_request(s, names, 3427, &place)) {
            s.result = -1;
            return -1;
        }
        const std::string old_libref = s.state.libref, old_catalog = s.state.catalog_name;
        const std::string old_residual = s.state.residual;
        if (catswitch(s.control, &s.state, place) != 0) {
            xpmlog(421, 3008, length_of(place.libref), place.libref.data(), length_of(place.catalog),
                   place.catalog.data());
            // Back to the catalog the model came from, so that it can still be saved there.
            model_request back = place;
            back.libref = old_libref;
            back.catalog = old_catalog;
            catswitch(s.control, &s.state, back);
            s.result = -1;
            return -1;
        }
        s.state.model = place.name;
        s.state.description = names.description;
        s.state.interval = upper(names.interval);
        const std::string type = upper(names.type) == "MODSPEC" ? "MODSPEC" : "MODPARMS";
        s.state.entries[kStateSpecification].type = type;
        move_residual_data(s, old_libref, old_residual, type == "MODPARMS");
        s.state.mode = 'E';
        s.request->libref = s.state.libref;
        s.request->catalog = s.state.catalog_name;
        s.request->name = s.state.model;
        s.request->type = type;
        set_wname(s.window, s.state);
        name_entries(&s.state);
    }
    if (fitted_model_kept(s, s.state.entries[kStateSpecification].type, true)) return -1;
    // The copy FIT saves into the task's environment before it fits there is not held back: the
    // fit that follows gives it its estimates.
    if (prompt >= 0 && stored_estimates_kept(s)) return -1;
    // A MODPARMS specification takes the last fit's estimates as it is saved, over any start
    // values a VARDEF gave since.
    if (s.state.entries[kStateSpecification].type == "MODPARMS" && s.last_fit != nullptr &&
        editor_store_estimates(*s.last_fit, s.last_method, &s.state) != 0) {
        say(s, 421, 3014);
        return -1;
    }
    const std::vector<std::string> lines = text_lines(s.text);
    model_save_input input;
    input.source_lines = &lines;
    input.has_compiler = true;
    input.compiled = s.program;
    input.option_list = s.option_list;
    if (mdle_save(s.control, &s.state, input) != 0) {
        s.result = -1;
        xpmlog(421, 3115);
        mdledl3(&s.dialogs, 3426, 'E', 1, 101);
        return -1;
    }
    xnesavd(s.text);
    return 0;
}

// Checks a text that still needs it; when it is still not clean, asks (421/3400) whether to go
// on. false when the answer stops (421/3121).
bool checked_or_confirmed(Session& s, int buttons) {
    if (!s.state.needs_check) return true;
    // A check that ran out of memory said so and stops: the model is not known to be unclean,
    // and saved now it would lack the program its check makes.
    if (!text_empty(s.text) && check(s, true) == kMdleNoMemory) return false;
    if (!s.state.needs_check) return true;
    if (mdledl3(&s.dialogs, 3400, 'W', buttons, 101) == 2) {
        say(s, 421, 3121);
        return false;
    }
    return true;
}

bool nothing_stored(const Session& s) {
    return text_empty(s.text) && !s.state.entries[kStateSource].exists && !s.state.entries[kStateSpecification].exists;
}

// END: leaves the loop, saving what is unsaved unless the user says not to.
void end_command(Session& s) {
    s.exit = true;
    if (s.browse || nothing_stored(s)) return;
    if (!s.state.unsaved) {
        say(s, 421, 3182);
        return;
    }
    if (mdledl3(&s.dialogs, 3300, 'W', 3, 102) == 2) {
        say(s, 421, 3121);
        return;
    }
    if (!checked_or_confirmed(s, 3)) return;
    write_model(s, 0, nullptr);
}

// close: before leaving or opening another model. 0 go on; -1 cancelled.
int close_model(Session& s) {
    if (nothing_stored(s)) return 0;
    if (!s.state.unsaved) {
        say(s, 421, 3121);
        return 0;
    }
    int answer = mdledl3(&s.dialogs, 3300, 'W', 4, 102);
    if (answer == 3) {
        say(s, 421, 3007);
        return -1;
    }
    if (answer == 2) {
        say(s, 421, 3121);
        return 0;
    }
    if (s.state.needs_check && !text_empty(s.text) && check(s, true) == kMdleNoMemory) return -1;
    if (s.state.needs_check) {
        answer = mdledl3(&s.dialogs, 3400, 'W', 4, 101);
        if (answer == 3) {
            say(s, 421, 3007);
            return -1;
        }
        if (answer == 2) {
            say(s, 421, 3121);
            return 0;
        }
    }
    return write_model(s, s.state.mode == 'N' ? 1 : 0, nullptr) == 0 ? 0 : -1;
}

// The check a command that needs the model's names makes first. An error of the text already
// reported is not repeated: one line says the command did not run for it. 0 clean.
int checked_for_names(Session& s) {
    const bool known = s.state.needs_check && s.error_reported;
    const int rc = check(s, true);
    if (rc != 0 && known) say(s, 421, 3602);
    return rc;
}

// The check VARDEF, FITOPTS and VARMAP make first: false when it stops them.
bool variables_checked(Session& s) {
    if (!s.browse && (s.state.needs_check || s.variables.empty())) {
        if (checked_for_names(s) != 0) return false;
    }
    if (s.variables.empty()) {
        say(s, 421, 3135);
        return false;
    }
    return true;
}

void vardef_command(Session& s, const EditorStatement& st) {
    s.roles_pending = true;
    const bool checked = variables_checked(s);
    s.roles_pending = false;
    if (!checked) return;
    s.dialogs.statement = &st;
    std::string complaint;
    const int rc = mdledlv(&s.dialogs, s.variables, s.browse, s.state.parts.modspec, &complaint);
    s.dialogs.statement = nullptr;
    if (!complaint.empty()) xpslog("%1z%s", complaint.c_str());
    if (rc == -1) {
        say(s, 421, 3007);
        return;
    }
    if (rc == 0) {
        say(s, 421, 3166);
    } else if (rc == 1) {
        say(s, 421, 3137);
        s.state.variables_unassigned = reconcile(s, false);
    } else {
        // A refused statement changed nothing, but the step says it failed.
        say(s, 421, 3168);
        if (s.result == 0) s.result = kMdleSourceErrors;
    }
    s.state.unsaved = true;
    s.state.save_prompt = true;
}

void fitopts_command(Session& s, const EditorStatement& st) {
    if (!variables_checked(s)) return;
    s.dialogs.statement = &st;
    std::string complaint;
    const int rc = mdledlf(&s.dialogs, s.browse, s.state.parts.modspec, &complaint);
    s.dialogs.statement = nullptr;
    if (!complaint.empty()) xpslog("%1z%s", complaint.c_str());
    if (rc == -1) {
        say(s, 421, 3007);
    } else if (rc == 0) {
        say(s, 421, 3162);
    } else if (rc == 1) {
        say(s, 421, 3139);
        s.state.unsaved = true;
        s.state.save_prompt = true;
    } else {
        say(s, 421, 3164);
    }
}

// A data set name of one or two levels: library (up to 8) and member (up to 32), each a letter
// or _ then letters, digits or _.
bool valid_data_set_name(const std::string& name) {
    const size_t dot = name.find('.');
    auto valid = [](const std::string& part, size_t longest) {
        if (part.empty() || part.size() > longest || std::isdigit(static_cast<unsigned char>(part[0]))) return false;
        for (char c : part)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
        return true;
    };
    if (dot == std::string::npos) return valid(name, 32);
    return valid(name.substr(0, dot), 8) && valid(name.substr(dot + 1), 32);
}

// The data selection (DATASEL, or OUTSEL for an output data set) answered by the statement;
// the data set chosen must resolve (an input one must exist). 1 chosen; a negative code when
// nothing was chosen, it was cancelled, or the data set cannot be found.
int selection_frame(Session& s, const EditorStatement* st, bool input, std::string* name, std::string* path) {
    std::string chosen_path, chosen;
    s.dialogs.statement = st;
    const int rc = input ? mdledla(&s.dialogs, &chosen_path, &chosen) : mdledlb(&s.dialogs, &chosen_path, &chosen);
    s.dialogs.statement = nullptr;
    if (rc < 1) return rc < 0 ? rc : kSelectionNoAnswer;
    std::string resolved = upper(chosen);
    model_dataset_ref ref;
    if (mdledat(s.con, input, &resolved, chosen_path, &ref) >= 0) {
        *name = resolved;
    } else if (!input && valid_data_set_name(resolved)) {
        // An output data set need not exist yet: the fit writes it.
        *name = resolved.find('.') == std::string::npos ? "WORK." + resolved : resolved;
    } else {
        xpmlog(421, 3216, static_cast<int>(resolved.size()), resolved.data());
        return kSelectionNoAnswer;
    }
    *path = chosen_path;
    return 1;
}

// Sets a data set slot of the specification (0 DATA=, 2 OUT=) from a selection.
void set_data_slot(Session& s, int slot, const std::string& name, const std::string& path) {
    static const char* const kItems[4][2] = {{"DATA=", "DATAPATH"}, {"SDATA=", "SDATAPATH"},
                                             {"OUT=", "OUTPATH"}, {"OUTS=", "OUTSPATH"}};
    s.state.data[slot].name = name;
    s.state.data[slot].path = path;
    s.state.data[slot].unresolved = 0;
    slsnc(s.state.parts.data_options, kItems[slot][0], name);
    if (!path.empty()) slsnc(s.state.parts.data_options, kItems[slot][1], path);
}

// DATA= chosen with the data selection; false after 421/3007.
bool select_input(Session& s, const EditorStatement* st) {
    std::string name, path;
    if (selection_frame(s, st, true, &name, &path) < 0) {
        say(s, 421, 3007);
        return false;
    }
    set_data_slot(s, 0, name, path);
    return true;
}

// A fit that could not run or failed: 421/3143, and the step's code says so. When the line before
// says already that the model could not be fitted and why (421/3181), 3143 goes to the buffer only.
void say_fit_failed(Session& s, int code, bool said = false) {
    if (said) xpmstr(s.control->message, sizeof s.control->message, 421, 3143);
    else say(s, 421, 3143);
    s.fit_failed = true;
    if (s.result == 0) s.result = code;
}

// A model saved with TYPE=MODPARMS keeps its specification (roles, parameters, data) in that entry
// alone: opened as MODSPEC it has none, and a fit would have nothing to estimate. True (after
// 421/3184, which says how to reopen it) for such a model while no VARDEF of the session gave it
// parameters.
bool saved_as_parms_only(Session& s) {
    const model_state& state = s.state;
    if (state.entries[kStateSpecification].type != "MODSPEC" || state.entries[kStateSpecification].exists) return false;
    if (slcnt(state.parts.parameters) > 0 || state.catalog == nullptr) return false;
    if (xlmfind(state.catalog, state.model, "MODPARMS") != 0) return false;
    say(s, 421, 3184, static_cast<int>(state.model.size()), state.model.data());
    return true;
}

void fit_command(Session& s, const EditorStatement& st) {
    if (saved_as_parms_only(s)) {
        say_fit_failed(s, kMdleNoSpecification, true);
        return;
    }
    const int checked = check(s, true);
    if (checked != 0) {
        say_fit_failed(s, checked);
        return;
    }
    if (s.variables.empty()) {
        say(s, 421, 3135);
        say_fit_failed(s, kMdleSourceErrors);
        return;
    }
    if (s.state.data[0].unresolved != 0) {
        // A FIT that names no DATA= cancelled nothing: the model lacks its data, and says how to
        // give it.
        if (st.option("DATA") == nullptr) {
            say(s, 421, 3217);
            say_fit_failed(s, kMdleDataUnresolved, true);
            return;
        }
        if (!select_input(s, &st)) {
            say_fit_failed(s, kMdleDataUnresolved);
            return;
        }
    }
    // A task fits its own copy: a model from elsewhere is first saved into the task's
    // environment (the statement answers the save dialog), and its OUT= is chosen again there.
    if (s.window != nullptr && outside_task_environment(s)) {
        if (mdledl3(&s.dialogs, 3802, 'W', 7, 101) == 2) {
            say(s, 421, 3007);
            return;
        }
        if (write_model(s, -1, &st) != 0) return;
        s.state.data[2].name.clear();
        s.state.data[2].path.clear();
        s.state.data[2].unresolved = 1;
        slsnc(s.state.parts.data_options, "OUT=", "");
        slsnc(s.state.parts.data_options, "OUTPATH", "");
    }
    if (s.state.data[2].unresolved == 255) {
        std::string name, path;
        if (selection_frame(s, &st, false, &name, &path) < 0) {
            say(s, 421, 3007);
            return;
        }
        set_data_slot(s, 2, name, path);
    }
    // Predictions and residuals go to OUT= when one is chosen, else to the model's residual data set.
    const std::string out = !s.state.data[2].name.empty() && s.state.data[2].unresolved == 0
                                ? s.state.data[2].name
                                : s.state.libref + "." + s.state.residual;
    qor_model_fit* fit = nullptr;
    const int rc = editor_fit(s.state, text_lines(s.text), out, &fit);
    if (rc != 0) {
        s.result = kMdleCompileFailed;
        // What failed and why in one line: the solver's lines before it say where.
        const std::string why = editor_fit_failure(fit);
        char line[400];
        xpmstr(line, sizeof line, 421, 3181, static_cast<int>(s.state.model.size()), s.state.model.data(), why.c_str());
        mdledl2(&s.dialogs, line, 'E', 1, 103);
        say_fit_failed(s, kMdleCompileFailed, true);
        if (fit != nullptr) modffree(fit);
        return;
    }
    std::string_view method_name;
    std::string method = "OLS";
    if (slgnc(s.state.parts.estimates, "METHOD", &method_name) == 0 && !method_name.empty())
        method = std::string(method_name);
    // The results, and the estimates: written into a MODPARMS specification now, kept for a
    // later save as MODPARMS otherwise.
    bool stored = editor_output_list(*fit, s.state.output) == 0;
    if (stored && s.state.entries[kStateSpecification].type == "MODPARMS")
        stored = editor_store_estimates(*fit, method, &s.state) == 0;
    if (s.last_fit != nullptr) modffree(s.last_fit);
    s.last_fit = fit;
    s.last_method = method;
    if (!stored) {
        say(s, 421, 3014);
        s.fit_failed = true;
        return;
    }
    s.fit_failed = false;
    // With OUT= chosen, the residual data set gets the same predictions and residuals.
    if (out != s.state.libref + "." + s.state.residual) {
        const size_t dot = out.find('.');
        const std::string from_libref = dot == std::string::npos ? "WORK" : out.substr(0, dot);
        const std::string from_member = dot == std::string::npos ? out : out.substr(dot + 1);
        if (zutcopy(from_libref.c_str(), from_member.c_str(), s.state.libref.c_str(), s.state.residual.c_str(),
                    "DATA") != 0)
            xpslog("%2zThe residual data set %s.%s could not be written.", s.state.libref.c_str(),
                   s.state.residual.c_str());
    }
    say(s, 421, 3145);
    mdledlp(s.state.output, 1);
    s.state.data[2].unresolved = s.state.data[2].name.empty() ? s.state.data[2].unresolved : 0;
    s.state.residual_missing = false;
    s.state.save_prompt = false;
    s.state.unsaved = true;
}

void save_command(Session& s, int code, const EditorStatement& st) {
    if (s.browse) {
        say(s, 598, 7918);
        return;
    }
    if (!checked_or_confirmed(s, 3)) return;
    write_model(s, code == kCmdModSave ? 1 : 0, &st);
}

void modeqn_command(Session& s, const EditorStatement& st) {
    if (s.browse) {
        say(s, 421, 3502);
        return;
    }
    if (s.state.data[0].unresolved != 0 && st.option("DATA") != nullptr && !select_input(s, &st)) return;
    std::vector<std::string> equations;
    std::string complaint;
    s.dialogs.statement = &st;
    const int rc = mdledle(&s.dialogs, s.state.parts.modspec, &equations, &complaint);
    s.dialogs.statement = nullptr;
    if (!complaint.empty()) xpslog("%1z%s", complaint.c_str());
    if (rc == -1) {
        say(s, 421, 3007);
    } else if (rc == 0) {
        if (!text_written(s, xnewrit(s.text, equations))) return;
        say(s, 421, 3500);
    } else if (rc == 1) {
        // The text is emptied only for equations it can take.
        if (!text_written(s, lines_fit(equations))) return;
        xneseek(s.text, QOR_XNE_SEEK_REPLACE);
        xnewrit(s.text, equations);
        say(s, 421, 3501);
    } else {
        say(s, 421, 3502);
    }
}

void include_command(Session& s, const EditorStatement& st) {
    if (s.browse) {
        say(s, 421, 3134);
        return;
    }
    if (st.operands.empty()) {
        say(s, 150, 88);
        return;
    }
    // lib.cat.entry.type
    std::vector<std::string> parts;
    fmcmprs(st.operands[0], &parts);
    // Only an entry of text can be copied in.
    bool found = false;
    qor_catalog* catalog = nullptr;
    if (parts.size() == 4 && parts[3] == "SOURCE" && xlopen(parts[0], parts[1], QOR_CO_INPUT, &catalog) == 0) {
        found = xnecopy(s.text, catalog, parts[2], parts[3]) == 0;
        xlclose(catalog, 0);
    }
    if (!found) say(s, 150, 90);
}

void file_command(Session& s, const EditorStatement& st) {
    if (s.browse) {
        say(s, 421, 3502);
        return;
    }
    std::string path = st.operands.empty() ? std::string() : st.operands[0];
    if (path == "?") {
        // The host's file chooser (filters *.txt, *.qor, *), answered by PATH= (typed on a
        // terminal when the statement gives none); CANCELDIALOG and RC= act on it as on a frame.
        const EditorOption* chosen = st.option("PATH");
        s.dialogs.statement = &st;
        const int rc = frame_result(&s.dialogs, 1, -1);
        s.dialogs.statement = nullptr;
        path = chosen != nullptr ? chosen->value : std::string();
        if (rc < 1 || wuxopsl(s.window, {"*.txt", "*.qor", "*"}, &path) != 0) {
            say(s, 421, 3007);
            return;
        }
    }
    const int read = xnerwio(s.text, path);
    if (read != 0 && read != QOR_XNE_TOO_LONG) xpslog("%1zThe file %s cannot be read.", path.c_str());
    text_written(s, read);
}

void print_command(Session& s) {
    qor_print_file file;
    fypopen(&file);
    fypputi(&file, "Model " + s.state.libref + "." + s.state.catalog_name + "." + s.state.model);
    for (const std::string& line : text_lines(s.text)) fypputi(&file, "  " + line);
    fyppute(&file);
    fypclos(&file);
    // The specification, with the estimates of a fit when it holds them, on the log; without the
    // list's identifier, a handle of this session that any list made before it moves.
    slput(s.state.specification, "Specification (" + s.state.entries[kStateSpecification].type + ")",
          QOR_SL_PUT_COUNT_ONLY);
}

void help_command(const EditorStatement& st) {
    const EditorOption* topic = st.option("TOPIC");
    if (mdledlh(topic != nullptr ? topic->value : std::string()) == -999) xpmlog(421, 3014);
}

void varmap_command(Session& s, const EditorStatement& st) {
    if (!s.browse && (s.state.needs_check || s.variables.empty()) && checked_for_names(s) != 0) return;
    if (s.state.data[0].unresolved != 0) {
        say(s, 421, 3142);
        return;
    }
    if (s.variables.empty()) {
        say(s, 421, 3135);
        return;
    }
    std::vector<variable_rename> renames;
    std::string complaint;
    s.dialogs.statement = &st;
    const int rc = mdledlm(&s.dialogs, s.state.parts.modspec, s.state.data[0].name, s.browse, &renames, &complaint);
    s.dialogs.statement = nullptr;
    if (!complaint.empty()) xpslog("%1z%s", complaint.c_str());
    if (rc < 0) {
        say(s, 421, 3007);
        return;
    }
    if (!renames.empty() && !s.browse) {
        const int at = slsrchn(s.state.parts.data_options, "VARMAP");
        if (at > 0) slditm(s.state.parts.data_options, at);
        qor_list* map = nullptr;
        const qor_list_id id = slnewl(&map, nullptr, 84);
        if (id == 0) return;
        for (const variable_rename& rename : renames) {
            qor_list* pair = nullptr;
            const qor_list_id pair_id = slnewl(&pair, nullptr, 84);
            if (pair_id == 0) break;
            slinsc(pair, rename.old_name, QOR_SL_APPEND, "OLD");
            slinsc(pair, rename.new_name, QOR_SL_APPEND, "NEW");
            slinsl(map, pair_id, QOR_SL_APPEND, "");
        }
        slinsl(s.state.parts.data_options, id, QOR_SL_APPEND, "VARMAP");
    }
    s.state.unsaved = true;
    s.state.save_prompt = true;
}

void data_view_command(Session& s, int code) {
    if (s.state.data[0].unresolved != 0) {
        say(s, 421, 3142);
        return;
    }
    if (code == kCmdDataTabl) {
        mdledlt(s.state.data[0].name);
        return;
    }
    const std::vector<std::string> endo = role_names(s, "ENDO");
    const std::vector<std::string> ids = role_names(s, "IDVARS");
    if (endo.empty()) {
        say(s, 421, 3135);
        return;
    }
    const std::string interval = s.state.interval.empty() ? "WEEKDAY" : s.state.interval;
    mdledlg(s.state.data[0].name, interval, endo[0].substr(0, 32), ids.empty() ? "_OBS_" : ids[0],
            "Series " + endo[0] + " of " + s.state.data[0].name + " (interval " + interval + ")");
}

void resplot_command(Session& s) {
    if (s.state.data[2].unresolved != 0 && s.state.residual_missing) {
        say(s, 421, 3214);
        return;
    }
    const std::vector<std::string> endo = role_names(s, "ENDO");
    const std::vector<std::string> ids = role_names(s, "IDVARS");
    if (endo.empty()) {
        say(s, 421, 3135);
        return;
    }
    const std::string data = s.state.data[2].unresolved == 0 && !s.state.data[2].name.empty()
                                 ? s.state.data[2].name
                                 : s.state.libref + "." + s.state.residual;
    const std::string interval = s.state.interval.empty() ? "WEEKDAY" : s.state.interval;
    mdledlg(data, interval, "RESID_" + endo[0], ids.empty() ? "_OBS_" : ids[0], "Residuals of " + endo[0] + " in " + data);
}

// The statements of the stored program (MODEL), which holds them in its SOURCE list; false when
// the entry cannot be read or is no program of a model.
bool read_program_lines(const model_state& state, std::vector<std::string>* lines) {
    qor_list* program = new_list();
    if (program == nullptr) return false;
    bool ok = read_spec(state.catalog, state.model, "MODEL", program, nullptr) == 0;
    std::string_view kind;
    qor_list* source = nullptr;
    ok = ok && slgnc(program, "KIND", &kind) == 0 && kind == "L" && slgnl(program, "SOURCE", &source) == 0 &&
         source != nullptr && slcnt(source) > 0;
    for (int i = 1; ok && i <= slcnt(source); ++i) {
        std::string line;
        ok = slstrng(source, i, &line) == 0;
        lines->push_back(line);
    }
    free_list(&program);
    return ok;
}

// Loads the model's text into the editor (mdlerde), in place of what it held: its SOURCE; when
// there is none, the stored program's statements (a program that cannot be read leaves the
// editor empty: 421/3109). The text is then as saved, and browsing is no bar to loading it.
bool load_text(Session& s) {
    s.error_reported = false;
    xnebrws(s.text, 0);
    xneseek(s.text, QOR_XNE_SEEK_REPLACE);
    bool loaded = true;
    std::vector<std::string> lines;
    if (s.state.entries[kStateSource].exists) {
        if (xnecopy(s.text, s.state.catalog, s.state.model, "SOURCE") != 0) {
            say(s, 421, 3102);
            loaded = false;
        }
    } else if (s.state.entries[kStateModel].exists) {
        if (read_program_lines(s.state, &lines)) {
            xnewrit(s.text, lines);
        } else {
            say(s, 421, 3109);
        }
    }
    xnesavd(s.text);
    xnebrws(s.text, s.browse ? 1 : 0);
    return loaded;
}


void modopen_command(Session& s, const EditorStatement& st) {
    if (!s.browse && close_model(s) != 0) return;
    // In a task the environment-object open dialog (RISKOPEN), which starts from the task's
    // environment; otherwise the model open dialog (MODOPEN), from the current model's catalog.
    model_frame_names names;
    names.libref = s.state.task_id != 0 ? s.request->env_libref : s.state.libref;
    names.catalog = s.state.task_id != 0 ? s.request->env_name : s.state.catalog_name;
    names.name = s.state.model;
    names.type = s.state.entries[kStateSpecification].type;
    s.dialogs.statement = &st;
    const int rc = s.state.task_id != 0 ? mdledlr(&s.dialogs, s.state.task_id, &names) : mdledlo(&s.dialogs, &names);
    s.dialogs.statement = nullptr;
    if (rc < 1) {
        say(s, 421, 3007);
        return;
    }
    model_request next;
    // Names the catalog cannot take open nothing: the model open now stays.
    if (!named_request(s, names, 3428, &next)) return;
    next.mode = s.state.mode;
    next.open_catalog = nullptr;
    model_state fresh;
    if (mdleint(s.con, s.control, next, nullptr, &fresh) != 0 || fresh.catalog == nullptr) {
        mdlerst(&fresh);
        say(s, 421, 3014);
        return;
    }
    mdlerst(&s.state);
    s.state = std::move(fresh);
    fresh = model_state();
    *s.request = next;
    if (s.last_fit != nullptr) modffree(s.last_fit);
    s.last_fit = nullptr;
    s.fit_failed = false;
    s.variables.clear();
    if (load_text(s) && !text_empty(s.text)) load_check(s);
    set_wname(s.window, s.state);
}

void show_table(Session& s, int code) {
    if (code == kCmdParmEst && slcnt(s.state.output) == 0) return;
    // After a failed fit the tables are not the data's answer: say whose estimates they are.
    if (s.fit_failed && slcnt(s.state.output) > 0) xpmlog(421, s.last_fit != nullptr ? 3186 : 3185);
    mdledlp(s.state.output, code - kCmdParmEst + 1);
}

// One event of the loop.
void dispatch(Session& s, const EditorStatement& st) {
    const std::string& word = st.keyword;
    if (word == "REPLY") {
        for (const std::string& operand : st.operands) s.dialogs.replies.push_back(std::atoi(operand.c_str()));
        return;
    }
    if (word == "CANCELDIALOG") {
        s.dialogs.cancel_next_frame = true;
        return;
    }
    if (word == "TEXT") {
        text_written(s, xnewrit(s.text, st.text_lines));
        return;
    }
    const int code = editor_event_code(word);
    switch (code) {
    case kCmdEnd: end_command(s); break;
    case kCmdClose:
        if (s.browse || close_model(s) == 0) s.exit = true;
        break;
    case kCmdCancel:
        s.exit = true;
        say(s, 421, s.state.unsaved ? 3121 : 3182);
        break;
    case kCmdCheck:
        if (s.browse) say(s, 421, 3126);
        else check(s, true);
        break;
    case kCmdInclude: include_command(s, st); break;
    case kCmdFile: file_command(s, st); break;
    case kCmdPrint: print_command(s); break;
    case kCmdSave:
    case kCmdModSave: save_command(s, code, st); break;
    case kCmdModOpen: modopen_command(s, st); break;
    case kCmdVarDef: vardef_command(s, st); break;
    case kCmdFitOpts: fitopts_command(s, st); break;
    case kCmdSolveOpts: xpslog("%3zSolve Options ... not implemented."); break;
    case kCmdSolve: xpslog("%3zSolve not implemented."); break;
    case kCmdFit: fit_command(s, st); break;
    case kCmdParmEst:
    case kCmdResidErr:
    case kCmdParmCov:
    case kCmdTests:
    case kCmdEstimate: show_table(s, code); break;
    case kCmdResPlot: resplot_command(s); break;
    case kCmdModData:
        if (select_input(s, &st)) {
            say(s, 421, 3141);
            s.state.unsaved = true;
            s.state.save_prompt = true;
        }
        break;
    case kCmdOutData: {
        std::string name, path;
        if (selection_frame(s, &st, false, &name, &path) < 0) {
            say(s, 421, 3007);
            break;
        }
        set_data_slot(s, 2, name, path);
        say(s, 421, 3213);
        s.state.unsaved = true;
        s.state.save_prompt = true;
        break;
    }
    case kCmdVarMap: varmap_command(s, st); break;
    case kCmdDataTabl:
    case kCmdDataPlot: data_view_command(s, code); break;
    case kCmdModEqn: modeqn_command(s, st); break;
    case kCmdModHelp: help_command(st); break;
    default: xnepcmd(s.text, word, st.operands); break;
    }
}

// The next statement: those given, then those typed in the window (fmio). false at the end of
// the input.
bool next_statement(Session& s, editor_input* input, size_t* at, std::vector<EditorStatement>* typed,
                    EditorStatement* out) {
    if (*at < input->statements.size()) {
        *out = input->statements[(*at)++];
        return true;
    }
    while (typed->empty()) {
        std::string text;
        for (;;) {
            std::string line;
            if (fmio(s.window, 2, text.empty() ? "MDLE> " : "  ... ", &line) != 0) return false;
            text += line + "\n";
            if (editor_statement_complete(text)) break;
        }
        std::string why;
        if (!read_editor_statements(text, 1, typed, &why)) {
            xpslog("%1zThe statement was not understood: %s.", why.c_str());
            typed->clear();
        }
    }
    *out = typed->front();
    typed->erase(typed->begin());
    return true;
}

void end_session(Session& s) {
    xnequit(s.text);
    s.text = nullptr;
    xufrwnd(s.window);
    s.window = nullptr;
    free_list(&s.program);
    if (s.last_fit != nullptr) modffree(s.last_fit);
    s.last_fit = nullptr;
    mdlerst(&s.state);
}

Session::~Session() { end_session(*this); }

// The window (getwind): made from the frame entry QORHELP.MODEL.BLDMOD with two panels, and
// the text editor attached. false when it cannot be made.
bool getwind(Session& s) {
    if (yurgwnd("QORHELP", "MODEL", "BLDMOD", "CBT", &s.window) != 0) return false;
    if (xugtpan(s.window, 99, 99) != 0 || xugtpan(s.window, 99, 99) != 0) return false;
    return xnewini(s.window, s.text) == 0;
}

// Start, steps 1, 3, 4 and 5: the state, the text editor and the window, the text, the first
// check, browsing and the title.
int start(Session& s, const qor_list* request_list, bool terminal) {
    if (mdleint(s.con, s.control, *s.request, request_list, &s.state) != 0) return kMdleNoMemory;
    if (s.state.catalog == nullptr) {
        xpmlog(421, 3014);
        return kMdleNoMemory;
    }
    s.browse = s.state.mode == 'B';
    if (xneopen(kTextWidth, s.browse ? QOR_XNE_OPEN_BROWSE : QOR_XNE_OPEN_EDIT, &s.text) != 0) {
        say(s, 421, 3100);
        return kMdleNoMemory;
    }
    if (!getwind(s)) {
        xpmstr(s.control->message, sizeof s.control->message, 421, 3101);
        xpmlog(421, 3001);
        return kMdleNoMemory;
    }
    s.window->terminal = terminal;
    if (!load_text(s)) {
        say(s, 421, 3014);
        return kMdleNoMemory;
    }
    if (!s.browse && !text_empty(s.text)) load_check(s);
    if (s.browse) say(s, 421, 3104);
    set_wname(s.window, s.state);
    yurldky(s.window, "BUILD");
    return 0;
}

// The editor option list's settings are read, then the list is cleared: from here on it
// receives one item per model saved.
void take_option_settings(model_request* request, qor_list* option_list) {
    if (option_list == nullptr) return;
    std::string_view text;
    int32_t task = 0;
    if (slgni(option_list, "TASK_ID", &task, 0) == 0) request->task_id = task;
    if (slgnc(option_list, "LIBNAME", &text) == 0) request->env_libref = upper(trimmed(std::string(text.substr(0, 8))));
    if (slgnc(option_list, "ENVNAME", &text) == 0) request->env_name = upper(trimmed(std::string(text.substr(0, 32))));
    slclear(option_list);
}

// Modes 'C' and 'F': the stored source checked, or the stored model fitted and its results
// written (MODOUT, or MODPARMS for a MODPARMS request), without an editor.
int compile_or_fit(model_request* request, model_control* control, const qor_list* request_list, RSKCON* con) {
    Session s;
    s.request = request;
    s.control = control;
    s.con = con;
    if (mdleint(con, control, *request, request->mode == 'C' ? request_list : nullptr, &s.state) != 0 ||
        s.state.catalog == nullptr) {
        if (request->mode == 'F') xpmstr(control->message, sizeof control->message, 421, 3143);
        xpmlog(421, 3014);
        end_session(s);
        return kMdleNoMemory;
    }
    int rc = 0;
    if (xneopen(kTextWidth, QOR_XNE_OPEN_EDIT, &s.text) != 0) {
        say(s, 421, 3100);
        rc = kMdleNoMemory;
    } else if (!s.state.entries[kStateSource].exists) {
        say(s, 421, 3107);
        rc = kMdleSourceUnreadable;
    } else if (!load_text(s)) {
        rc = kMdleSourceUnreadable;
    } else if (text_empty(s.text)) {
        say(s, 421, 3107);
        rc = kMdleSourceUnreadable;
    } else if (request->mode == 'C') {
        if (check(s, true) != 0) rc = kMdleCompileFailed;
    } else {
        if (saved_as_parms_only(s)) {
            rc = kMdleNoSpecification;
        } else if (!s.state.entries[kStateSpecification].exists) {
            xpmlog(421, 3800);
            rc = kMdleNoSpecification;
        } else if (s.state.data[0].unresolved != 0) {
            xpmlog(421, 3142);
            rc = kMdleDataUnresolved;
        } else {
            EditorStatement fit;
            fit.keyword = "FIT";
            fit_command(s, fit);
            rc = s.result;
            if (rc == 0) {
                const bool parms = s.state.entries[kStateSpecification].type == "MODPARMS";
                const int written = rss_catalog_write_check(s.state.libref, s.state.catalog_name) != 0 ? -1
                                    : parms ? write_spec(s.state.catalog, s.state.model, "MODPARMS", s.state.specification,
                                                       s.state.description)
                                          : write_spec(s.state.catalog, s.state.model, "MODOUT", s.state.output, {});
                if (written != 0) {
                    say(s, 421, 3115);
                    rc = kMdleSpecNotWritten;
                }
            }
        }
        if (rc != 0) xpmstr(control->message, sizeof control->message, 421, 3143);
    }
    end_session(s);
    return rc;
}


// Memory running out where no routine answers for it ends the operation with 421/3014 and -999;
// the session lets go of what it holds on the way out.
template <class Operation>
int answered_out_of_memory(Operation operation) {
    try {
        return operation();
    } catch (const std::bad_alloc&) {
        xpmlog(421, 3014);
        return kMdleNoMemory;
    }
}

int run_editor(model_request* request, model_control* control, const qor_list* request_list, qor_list* option_list,
               RSKCON* con, editor_input* input) {
    Session s;
    s.request = request;
    s.control = control;
    s.option_list = option_list;
    s.con = con;
    take_option_settings(request, option_list);
    const int started = start(s, request_list, input->terminal);
    if (started != 0) {
        end_session(s);
        return started;
    }
    size_t at = 0;
    std::vector<EditorStatement> typed;
    EditorStatement st;
    while (!s.exit && next_statement(s, input, &at, &typed, &st)) {
        std::fill(std::begin(control->message), std::end(control->message), '\0');
        dispatch(s, st);
        if (xnemodf(s.text) != 0) {
            s.state.needs_check = true;
            s.error_reported = false;
            s.state.unsaved = true;
            s.state.save_prompt = true;
        }
    }
    const int result = s.result;
    end_session(s);
    return result;
}

int dispatch_mode(model_request* request, model_control* control, const qor_list* request_list, qor_list* option_list,
                  RSKCON* con, editor_input* input) {
    if (request->mode != 'B') control->flags &= ~kModelNoUpdate;
    // The settings leave the option list first, so that a session that stops before it starts
    // leaves the list empty: the list then names the models saved, and here none was.
    take_option_settings(request, option_list);
    qor_catalog* catalog = nullptr;
    bool refused = false;
    if (afzopen(request->libref, request->catalog, request->mode, &catalog, &refused) != 0) {
        xpmstr(control->message, sizeof control->message, 421, 3008, length_of(request->libref),
               request->libref.data(), length_of(request->catalog), request->catalog.data());
        xpmlog(421, 3008, length_of(request->libref), request->libref.data(), length_of(request->catalog),
               request->catalog.data());
        return 1;
    }
    if (refused) control->flags |= kModelNoUpdate;
    xlclose(catalog, 0);   // the state opens the catalog for itself
    if ((control->flags & kModelNoUpdate) != 0 && request->mode != 'B') {
        if (request->mode == 'C' || request->mode == 'F') {
            xpmlog(421, 3127);
            const int number = request->mode == 'C' ? 3105 : 3143;
            xpmstr(control->message, sizeof control->message, 421, number);
            xpmlog(421, number);
            return 1;
        }
        request->mode = 'B';
    }
    if (request->mode == 'C' || request->mode == 'F') return compile_or_fit(request, control, request_list, con);
    return run_editor(request, control, request_list, option_list, con, input);
}

}  // namespace

int mdleedp(model_request* request, model_control* control, const qor_list* request_list, qor_list* option_list,
            RSKCON* con, editor_input* input) {
    return answered_out_of_memory([&] { return run_editor(request, control, request_list, option_list, con, input); });
}

int mdlesyn(const model_request& request, model_control* control, const qor_list* request_list) {
    return answered_out_of_memory([&] {
        model_request compile = request;
        compile.mode = 'C';
        return compile_or_fit(&compile, control, request_list, nullptr);
    });
}

int mdledp(model_request* request, model_control* control, const qor_list* request_list, qor_list* option_list,
           RSKCON* con, editor_input* input) {
    return answered_out_of_memory(
        [&] { return dispatch_mode(request, control, request_list, option_list, con, input); });
}
