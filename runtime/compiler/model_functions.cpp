// Compiled functions made from an environment's estimated models. A model entry set holds the
// model program (MODEL: the model statements as the editor checked them) and, once fitted and
// saved with its estimates, its parameter entry (MODPARMS: roles, equations, parameter estimates).
// A scoring model evaluates the equations once for the current values of its inputs, so the
// model's statements are written as a method: each normal-form equation an assignment, in an
// order where every value is computed before it is read, the parameters replaced by their
// estimates written with every digit (a literal reads back to the same double).
#include "runtime/compiler/model_functions.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "host/compiler.h"
#include "host/lists.h"
#include "host/missing.h"
#include "host/model.h"
#include "runtime/model/model_source.h"

namespace qor::cmp {
namespace {

using qor::model::Expression;
using qor::model::Node;
using qor::model::Statement;
using qor::model::StatementKind;

std::string upper_text(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// A list made here and freed when the holder ends.
struct HeldList {
    qor_list* list = nullptr;
    HeldList() { slnewl(&list, nullptr, 0); }
    ~HeldList() {
        if (list) sldel(list, 0);
    }
    HeldList(const HeldList&) = delete;
    HeldList& operator=(const HeldList&) = delete;
};

// A parsed model source, closed when the holder ends.
struct HeldSource {
    qor_model_source* source = nullptr;
    HeldSource() { modintl(&source); }
    ~HeldSource() { modendl(source); }
    HeldSource(const HeldSource&) = delete;
    HeldSource& operator=(const HeldSource&) = delete;
};

// The character items of a role list (absent: none). False when an item is not a text.
bool role_names(const qor_list* model_spec, std::string_view role, std::vector<std::string>& out) {
    qor_list* list = nullptr;
    if (slgnl(model_spec, role, &list) != 0 || list == nullptr) return true;
    for (int i = 1; i <= slcnt(list); ++i) {
        std::string_view text;
        if (slitmc(list, i, &text) != 0) return false;
        out.push_back(upper_text(text));
    }
    return true;
}

// The shortest text that reads back to the same double.
std::string literal(double value) {
    char text[40];
    for (int digits = 15; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, value);
        if (std::strtod(text, nullptr) == value) break;
    }
    return text;
}

// What the translation knows of the model's names.
struct Names {
    std::map<std::string, double> estimates;          // parameter -> estimate
    std::map<std::string, std::string> solved;        // equation target -> the method's variable
    std::set<std::string> inputs;                     // EXOG and CONTROL
};

// The expression in the methods language, every operation in parentheses so that it groups as
// the model's tree does. Empty after `why` is set.
std::string expression_text(const Expression& e, const Names& names, std::string& why) {
    if (!why.empty()) return std::string();
    switch (e.kind) {
    case Node::Number: return "(" + literal(e.number) + ")";
    case Node::Name: {
        auto parameter = names.estimates.find(e.name);
        if (parameter != names.estimates.end()) return "(" + literal(parameter->second) + ")";
        auto solved = names.solved.find(e.name);
        if (solved != names.solved.end()) return solved->second;
        if (names.inputs.count(e.name) != 0) return e.name;
        why = "it reads " + e.name + ", which is no parameter, no equation and in no EXOG or CONTROL role";
        return std::string();
    }
    case Node::Lag: why = "it reads LAG, and a score has no earlier observation"; return std::string();
    default: break;
    }
    const std::string a = expression_text(*e.left, names, why);
    const std::string b = e.right ? expression_text(*e.right, names, why) : std::string();
    if (!why.empty()) return std::string();
    switch (e.kind) {
    case Node::Negate: return "(-" + a + ")";
    case Node::Add: return "(" + a + " + " + b + ")";
    case Node::Subtract: return "(" + a + " - " + b + ")";
    case Node::Multiply: return "(" + a + " * " + b + ")";
    case Node::Divide: return "(" + a + " / " + b + ")";
    case Node::Power: return "(" + a + " ** " + b + ")";
    case Node::Log: return "log(" + a + ")";
    case Node::Exp: return "exp(" + a + ")";
    case Node::Sqrt: return "sqrt(" + a + ")";
    case Node::Abs: return "abs(" + a + ")";
    default: why = "it holds an operation the methods language does not have"; return std::string();
    }
}

// The equation targets an expression reads.
void targets_read(const Expression& e, const Names& names, std::set<std::string>& out) {
    if (e.kind == Node::Name && names.solved.count(e.name) != 0) out.insert(e.name);
    if (e.left) targets_read(*e.left, names, out);
    if (e.right) targets_read(*e.right, names, out);
}

// The input names an expression reads.
void inputs_read(const Expression& e, const Names& names, std::set<std::string>& out) {
    if (e.kind == Node::Name && names.inputs.count(e.name) != 0 && names.estimates.count(e.name) == 0 &&
        names.solved.count(e.name) == 0)
        out.insert(e.name);
    if (e.left) inputs_read(*e.left, names, out);
    if (e.right) inputs_read(*e.right, names, out);
}

// The equations in an order where each is computed after those it reads (their written order
// where it allows). Empty with `why` set when they read each other in a circle.
std::vector<const Statement*> evaluation_order(const std::vector<const Statement*>& equations, const Names& names,
                                               std::string& why) {
    std::vector<const Statement*> order;
    std::set<std::string> done;
    std::vector<bool> placed(equations.size(), false);
    while (order.size() < equations.size()) {
        bool progress = false;
        for (size_t i = 0; i < equations.size(); ++i) {
            if (placed[i]) continue;
            std::set<std::string> reads;
            targets_read(*equations[i]->expression, names, reads);
            bool ready = true;
            for (const std::string& name : reads) ready = ready && done.count(name) != 0;
            if (!ready) continue;
            placed[i] = true;
            done.insert(equations[i]->target);
            order.push_back(equations[i]);
            progress = true;
            break;   // start again from the first, to keep the written order
        }
        if (!progress) {
            for (size_t i = 0; i < equations.size(); ++i)
                if (!placed[i]) {
                    why = "its equation for " + equations[i]->target +
                          " reads itself through the equations: a score is computed equation by equation";
                    break;
                }
            return {};
        }
    }
    return order;
}

}  // namespace

std::string model_function_source(const std::string& set, const std::string& method, std::vector<std::string>& statements,
                                  ModelSignature& signature) {
    statements.clear();
    signature = ModelSignature{};
    HeldList program, parms;
    HeldSource parsed;
    if (!program.list || !parms.list || !parsed.source) return "there is not enough memory to read it";
    if (slfile(program.list, set, 'R', "MODEL") != 0) return "its MODEL entry cannot be read";
    if (slfile(parms.list, set, 'R', "MODPARMS") != 0)
        return "it has no MODPARMS entry: a scoring model takes the estimates of a fit saved with TYPE=MODPARMS";
    std::string_view kind;
    if (slgnc(program.list, "KIND", &kind) != 0 || upper_text(kind) != "L") return "its MODEL entry is no model program";
    qor_list* source = nullptr;
    if (slgnl(program.list, "SOURCE", &source) != 0 || source == nullptr || slcnt(source) == 0)
        return "its model program has no statements";
    for (int i = 1; i <= slcnt(source); ++i) {
        std::string_view line;
        if (slitmc(source, i, &line) != 0) return "its model program holds a line that is not a text";
        if (line.find(CMP_END_MARKER) != std::string_view::npos) return "its model program holds the end-of-source marker";
        const int rc = modprsl(parsed.source, line.data(), static_cast<int>(line.size()));
        if (rc > 0) break;
    }
    if (modprsl(parsed.source, CMP_END_MARKER, -1) != QOR_MODPARSE_COMPLETE) {
        int32_t line = 0, column = 0;
        const char* text = moderrl(parsed.source, &line, &column);
        return "its model program does not parse (line " + std::to_string(line) + ", column " + std::to_string(column) +
               (text != nullptr ? std::string(": ") + text : std::string()) + ")";
    }

    qor_list* model_spec = nullptr;
    qor_list* estimates = nullptr;
    if (slgnl(parms.list, "MODSPEC", &model_spec) != 0 || model_spec == nullptr ||
        slgnl(model_spec, "ESTIMATES", &estimates) != 0 || estimates == nullptr)
        return "its MODPARMS entry has no ESTIMATES list";
    Names names;
    qor_list* parameters = nullptr;
    if (slgnl(estimates, "PARM", &parameters) != 0 || parameters == nullptr) return "its MODPARMS entry has no PARM estimates";
    for (int i = 1; i <= slcnt(parameters); ++i) {
        double value = 0;
        std::string_view name;
        if (slitmd(parameters, i, &value) != 0 || qor::is_missing(value) || !std::isfinite(value) ||
            slni(parameters, i, &name) != 0 || upper_text(name).empty())
            return "its PARM estimate " + std::to_string(i) + " is not a named finite number";
        names.estimates[upper_text(name)] = value;
    }
    std::vector<std::string> equations, exogenous, control;
    if (!role_names(estimates, "EQUATIONS", equations) || equations.empty())
        return "its MODPARMS entry names no EQUATIONS";
    if (!role_names(model_spec, "EXOG", exogenous) || !role_names(model_spec, "CONTROL", control))
        return "its EXOG or CONTROL role holds an item that is not a name";
    for (const std::string& name : exogenous) names.inputs.insert(name);
    for (const std::string& name : control) names.inputs.insert(name);

    // The normal-form equations, each solving its variable into a variable of the method's own:
    // the model's names may be the environment's, whose storage the score must not write.
    std::vector<const Statement*> written;
    for (const Statement& statement : parsed.source->statements) {
        if (statement.kind == StatementKind::GeneralEquation)
            return "its equation EQ." + statement.target + " is in general form: a score needs each variable solved by its own equation";
        if (statement.kind != StatementKind::Equation) continue;   // ESTIMATE, TEST, ...: the fit's
        if (names.estimates.count(statement.target) != 0) return "it writes an equation for its parameter " + statement.target;
        names.solved[statement.target] = "_SCORE" + std::to_string(written.size() + 1) + "_";
        written.push_back(&statement);
    }
    const std::string& first = equations.front();
    if (first.rfind("EQ.", 0) == 0 || names.solved.count(first) == 0)
        return "its first equation " + first + " is no equation of its model program";
    std::string why;
    const std::vector<const Statement*> order = evaluation_order(written, names, why);
    if (!why.empty()) return why;

    std::set<std::string> read;
    statements.push_back("METHOD " + method + " KIND=SCORE;");
    for (const Statement* statement : order) {
        const std::string text = expression_text(*statement->expression, names, why);
        if (!why.empty()) {
            statements.clear();
            return why;
        }
        inputs_read(*statement->expression, names, read);
        statements.push_back(names.solved[statement->target] + " = " + text + ";");
    }
    statements.push_back("ENDMETHOD;");
    signature.result = names.solved[first];
    for (const std::string& name : exogenous)
        if (read.erase(name) != 0) {
            signature.inputs.push_back(name);
            signature.optional.push_back(0);
        }
    for (const std::string& name : control)
        if (read.erase(name) != 0) {
            signature.inputs.push_back(name);
            signature.optional.push_back(CMP_FNC_OPTIONAL);
        }
    return std::string();
}

}  // namespace qor::cmp
