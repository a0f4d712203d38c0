// Combining the models of a simulation: each model's entry is read, the programs are parsed as
// one source, and a stepper is prepared over all their equations, so that equations of different
// models that read each other's current values are solved together.
#include "engine/analyses/model_simulation/model_program.h"

#include <algorithm>
#include <memory>
#include <new>

#include "common/numeric/linalg.h"
#include "engine/analyses/model_simulation/model_entry_reader.h"
#include "host/missing.h"
#include "host/print.h"

namespace {

// A parameter covariance is refused when a Cholesky pivot falls below minus this fraction of the
// parameter's own variance.
constexpr double kFactorTolerance = 1e-12;
// Passed to modprsl last, after every statement; the parse counts as complete only when modprsl
// returns QOR_MODPARSE_COMPLETE for it.
const char kEndMarker[] = ";_q_U_i_T_;";

bool contains(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// The offset where row n starts in a packed lower triangle: row 2 starts at 3, after the 1 + 2
// values of rows 0 and 1.
size_t triangle(size_t n) { return n * (n + 1) / 2; }

// Adds one model's equations, parameters, exogenous variables and covariance. False after a message.
bool add_model(model_program* program, const model_entry& entry) {
    model_block block;
    // The equations and parameters of earlier models come first, so this model's first index is
    // the count added so far.
    block.first_equation = static_cast<int32_t>(program->endogenous.size());
    block.equations = static_cast<int32_t>(entry.equations.size());
    block.first_parameter = static_cast<int32_t>(program->parameters.size());
    block.parameters = static_cast<int32_t>(entry.parameters.size());
    for (const std::string& equation : entry.equations) {
        const std::string variable = equation_variable(equation);
        // A variable already solved by an earlier model is refused. The partly filled program is
        // then freed by combine.
        if (contains(program->endogenous, variable)) {
            xpslog("%1zThe variable %s is solved by two models (model entry %s).", variable.c_str(), entry.name.c_str());
            return false;
        }
        program->endogenous.push_back(variable);
    }
    for (size_t i = 0; i < entry.parameters.size(); ++i) {
        if (contains(program->parameters, entry.parameters[i])) {
            xpslog("%1zThe parameter %s belongs to two models (model entry %s).", entry.parameters[i].c_str(),
                   entry.name.c_str());
            return false;
        }
        // Parameters and estimates are pushed together, so estimates[i] stays the estimate of
        // parameters[i].
        program->parameters.push_back(entry.parameters[i]);
        program->estimates.push_back(entry.estimates[i]);
    }
    for (const std::string& name : entry.exogenous)
        if (!contains(program->exogenous, name)) program->exogenous.push_back(name);
    // The combined covariance is block diagonal: this model's rows get zeros left of its block.
    for (size_t row = 0; row < entry.equations.size(); ++row) {
        // Example: a second model with 2 equations after a first with 3 has first_equation 3. Its
        // row 0 becomes three zeros and then covariance[0]; its row 1 becomes three zeros and then
        // covariance[1] and [2]. These are global rows 3 and 4, with 4 and 5 values, as a packed
        // triangle needs.
        for (int32_t c = 0; c < block.first_equation; ++c) program->covariance.push_back(0.0);
        for (size_t c = 0; c <= row; ++c) program->covariance.push_back(entry.covariance[triangle(row) + c]);
    }
    if (!entry.parameter_covariance.empty()) {
        // The entry's covariance is copied and then factored in place, one column per zchol call.
        // Each column's tolerance comes from zcholtol, and a result below minus that tolerance
        // refuses the entry.
        block.parameter_factor = entry.parameter_covariance;
        for (int32_t i = 0; i < block.parameters; ++i) {
            const double tolerance = zcholtol(i, block.parameter_factor.data(), kFactorTolerance);
            if (zchol(i, block.parameter_factor.data(), tolerance) < -tolerance) {
                xpslog("%1zThe parameter covariance of model entry %s is not positive semidefinite.", entry.name.c_str());
                return false;
            }
        }
    }
    // A block is stored only after all its checks pass, so blocks[i] belongs to entries[i];
    // combine's residual loop relies on that.
    program->blocks.push_back(std::move(block));
    return true;
}

// The rows of the model's fit residuals for empirical innovations. False after a message.
bool read_residuals(model_block* block, const model_entry& entry) {
    std::vector<const char*> equations;
    for (const std::string& equation : entry.equations) equations.push_back(equation.c_str());
    double* values = nullptr;
    int32_t rows = 0;
    if (modresd(entry.residual_data.c_str(), static_cast<int32_t>(equations.size()), equations.data(), &values,
                &rows) != 0) {
        xpslog("%1zThe residuals of model entry %s cannot be drawn from: %s cannot be read.", entry.name.c_str(),
               entry.residual_data.c_str());
        return false;
    }
    // The reader's buffer holds rows × equations values. They are copied out before modresf is
    // called on the buffer.
    block->residuals.assign(values, values + static_cast<size_t>(rows) * equations.size());
    block->residual_rows = rows;
    modresf(values);
    return true;
}

// Parses every model's statements as one source. False after a message with the first error.
bool parse_programs(model_program* program, const std::vector<model_entry>& entries) {
    if (modintl(&program->source) != 0) return false;
    for (const model_entry& entry : entries) {
        for (const std::string& statement : entry.statements) {
            std::string text = statement;
            const size_t end = text.find_last_not_of(" \t\r\n");
            // Statements of only blanks are skipped.
            if (end == std::string::npos) continue;
            // A missing closing ';' is added, so "y = a + b*x" is passed as "y = a + b*x;" and
            // does not run into the next statement.
            if (text[end] != ';') text += ';';
            modprsl(program->source, text.c_str(), static_cast<int>(text.size()));
        }
    }
    const int rc = modprsl(program->source, kEndMarker, -1);
    if (rc == QOR_MODPARSE_COMPLETE) return true;
    int32_t line = 0, column = 0;
    // When moderrl gives no text, a generic reason is printed instead.
    const char* why = moderrl(program->source, &line, &column);
    xpslog("%1zThe models' program does not parse: statement %i, column %i: %s", line, column,
           why != nullptr ? why : "a statement is not complete.");
    return false;
}

bool prepare_stepper(model_program* program, int32_t steps) {
    // Exogenous variables solved by another model are solved with it.
    std::vector<std::string> exogenous;
    for (const std::string& name : program->exogenous)
        if (!contains(program->endogenous, name)) exogenous.push_back(name);
    // A name one model reads as exogenous and another model solves is dropped from the exogenous
    // list. It is then solved with the combined equations.
    program->exogenous = exogenous;
    // The history is at least one observation, even when modlagl reports no lags.
    program->history = std::max<int32_t>(1, modlagl(program->source));
    std::vector<const char*> endogenous_names, exogenous_names, parameter_names;
    for (const std::string& name : program->endogenous) endogenous_names.push_back(name.c_str());
    for (const std::string& name : program->exogenous) exogenous_names.push_back(name.c_str());
    for (const std::string& name : program->parameters) parameter_names.push_back(name.c_str());
    // The history is set from the factors when a run starts.
    const std::vector<double> unset(static_cast<size_t>(program->history), qor::make_missing());
    // Every history pointer points at the same buffer of `history` missing values.
    std::vector<const double*> endogenous_history(program->endogenous.size(), unset.data());
    std::vector<const double*> exogenous_history(program->exogenous.size(), unset.data());
    qor_model_stepper_request request{};
    request.endogenous_count = static_cast<int32_t>(endogenous_names.size());
    request.endogenous = endogenous_names.data();
    request.exogenous_count = static_cast<int32_t>(exogenous_names.size());
    request.exogenous = exogenous_names.data();
    request.parameter_count = static_cast<int32_t>(parameter_names.size());
    request.parameters = parameter_names.data();
    // The estimates are in parameter order, matching request.parameters.
    request.values = program->estimates.data();
    request.history = program->history;
    request.endogenous_history = endogenous_history.data();
    request.exogenous_history = exogenous_history.data();
    request.max_steps = steps;
    return modstpi(program->source, &request, &program->stepper) == 0;
}

model_program* combine(const char* const* names, int32_t count, int32_t steps, bool residuals) {
    // Held in a unique_ptr so every failing step frees the partial program; it is released only
    // when all steps succeed.
    auto program = std::make_unique<model_program>();
    std::vector<model_entry> entries(static_cast<size_t>(count));
    bool ok = true;
    // Steps run in order and stop at the first failure: read every entry, add each model, then
    // read residuals when asked, then parse, then prepare the stepper.
    for (int32_t i = 0; i < count && ok; ++i) ok = read_model_entry(names[i], &entries[static_cast<size_t>(i)]) == 0;
    for (int32_t i = 0; i < count && ok; ++i) ok = add_model(program.get(), entries[static_cast<size_t>(i)]);
    for (int32_t i = 0; i < count && ok && residuals; ++i)
        ok = read_residuals(&program->blocks[static_cast<size_t>(i)], entries[static_cast<size_t>(i)]);
    ok = ok && parse_programs(program.get(), entries) && prepare_stepper(program.get(), steps);
    return ok ? program.release() : nullptr;
}

}  // namespace

model_program::~model_program() {
    // The stepper is ended before the source it was prepared from.
    modstpe(stepper);
    modendl(source);
}

model_program* combine_models(const char* const* entries, int32_t count, int32_t steps, bool residuals) {
    // A null list or a count of zero or less returns null without a message.
    if (entries == nullptr || count <= 0) return nullptr;
    try {
        return combine(entries, count, steps, residuals);
    } catch (const std::bad_alloc&) {
        xpslog("%1zOut of memory combining the models.");
        return nullptr;
    }
}
