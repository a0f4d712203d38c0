// PROC MDLE MODEL=name [ENV=environment | LIB=libref CAT=catalog] [BROWSE|COMPILE|FIT] [NEW]
// [TYPE=MODSPEC|MODPARMS] [INPUT=TERMINAL]; the statements that follow are the editor's events,
// one each, in order.
#include "modeleditor/mdle_procedure.h"

#include <cctype>
#include <string>

#include "common/module/step_context.h"
#include "host/anchor.h"
#include "host/files.h"
#include "host/kernel.h"
#include "host/lists.h"
#include "host/print.h"
#include "modeleditor/editor_session.h"

namespace {

// The task a session with ENV= runs for: one environment's task per step.
constexpr int32_t kMdleTask = 1;

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool refuse(const std::string& why) {
    xpslog("%1zPROC MDLE: %s", why.c_str());
    return false;
}

// The PROC statement's options into the request, the input and the editor option list.
bool read_proc(const EditorStatement& proc, model_request* request, editor_input* input, qor_list* options) {
    std::string env, env_libref;
    bool named_library = false;
    for (const EditorOption& o : proc.options) {
        const std::string value = upper(o.value);
        if (o.name == "MODEL") {
            request->name = value;
        } else if (o.name == "ENV") {
            env = value;
        } else if (o.name == "ENVLIB") {
            env_libref = value;
        } else if (o.name == "LIB") {
            request->libref = value;
            named_library = true;
        } else if (o.name == "CAT") {
            request->catalog = value;
        } else if (o.name == "TYPE") {
            if (value != "MODSPEC" && value != "MODPARMS") return refuse("TYPE=" + o.value + " is not MODSPEC or MODPARMS.");
            request->type = value;
        } else if (o.name == "INPUT") {
            if (value != "TERMINAL") return refuse("INPUT=" + o.value + " is not TERMINAL.");
            input->terminal = true;
        } else {
            return refuse(o.name + "= is not an option of PROC MDLE.");
        }
    }
    for (size_t i = 1; i < proc.operands.size(); ++i) {
        const std::string word = upper(proc.operands[i]);
        if (word == "BROWSE") request->mode = 'B';
        else if (word == "COMPILE") request->mode = 'C';
        else if (word == "FIT") request->mode = 'F';
        else if (word == "NEW") request->mode = request->mode == 'E' ? 'N' : request->mode;
        else return refuse(word + " is not an option of PROC MDLE.");
    }
    if (request->name.empty()) return refuse("MODEL= names the model to edit.");
    if (!env_libref.empty() && env.empty()) return refuse("ENVLIB= goes with ENV=.");
    if (!env.empty()) {
        // The session runs for the environment's task. The environment is in ENVLIB= (else
        // LIB=, else WORK); the model is in the environment's catalog unless CAT= names another
        // in LIB=, which the task then saves into the environment before it fits.
        if (env_libref.empty()) env_libref = named_library ? request->libref : "WORK";
        // The environment must be there: a session would otherwise make a new catalog of its
        // name in that library and save the model into it, where no run looks for it.
        if (xdfxst2(env_libref.c_str(), env.c_str(), static_cast<int>(env.size()), "CATALOG") != 0)
            return refuse("ENV=" + env + " names no environment of the library " + env_libref +
                          " (ENVLIB=, else LIB=, else WORK, names the library that holds it); nothing was opened or saved.");
        if (request->catalog.empty()) {
            request->catalog = env;
            if (!named_library) request->libref = env_libref;
        }
        request->env_libref = env_libref;
        request->env_name = env;
        slsni(options, "TASK_ID", kMdleTask);
        slsnc(options, "LIBNAME", env_libref);
        slsnc(options, "ENVNAME", env);
    } else {
        slsni(options, "TASK_ID", 0);
        slsnc(options, "LIBNAME", request->libref);
    }
    if (request->libref.empty() || request->catalog.empty()) return refuse("LIB= and CAT=, or ENV=, name the model's catalog.");
    return true;
}

int run_step() {
    qor_task* task = qor_current_task();
    const qor_step* step = task != nullptr ? task->step : nullptr;
    if (step == nullptr || step->text == nullptr) return 1;
    std::vector<EditorStatement> statements;
    std::string why;
    if (!read_editor_statements(std::string(step->text, step->text_length), step->first_line, &statements, &why)) {
        xpslog("%1zPROC MDLE: %s.", why.c_str());
        return 1;
    }
    if (statements.empty() || statements.front().keyword != "PROC") return 1;
    while (!statements.empty() && (statements.back().keyword == "RUN" || statements.back().keyword == "QUIT"))
        statements.pop_back();
    model_request request;
    editor_input input;
    qor_list* options = nullptr;
    const qor_list_id options_id = slnewl(&options, nullptr, 84);
    if (options_id == 0) {
        xpmlog(421, 3014);
        return 1;
    }
    if (!read_proc(statements.front(), &request, &input, options)) {
        slfree(options_id, 0);
        return 1;
    }
    input.statements.assign(statements.begin() + 1, statements.end());
    model_control control;
    const int rc = mdledp(&request, &control, nullptr, options, nullptr, &input);
    // The option list now holds one item per model saved.
    for (int i = 1; i <= slcnt(options); ++i) {
        std::string_view name;
        if (slni(options, i, &name) != 0) continue;
        const std::string saved(name);
        xpslog("%3zThe session saved the model %s.", saved.c_str());
    }
    slfree(options_id, 0);
    return rc == 0 ? 0 : 1;
}

}  // namespace

int mdle_procedure() {
    xinit();
    xexit(run_step());
}
