// Stepping a fitted model forward (modstpi, modstpr, modstpx, modstpp, modstph, modstps, modstpl,
// modstpb, modstpw, modstpe): the equations, compiled once into a flat step program, have their residuals set to
// the step's innovations and are solved together for the current endogenous values (Newton's
// method with a line search, or one substitution when they are linear), on columns that hold the
// start history and the steps solved since. Several replications can be stepped side by side as
// lanes (modstpl, modstpb): every column then holds each observation lane by lane.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "host/missing.h"
#include "host/model.h"
#include "host/print.h"
#include "runtime/model/model_fit_algebra.h"
#include "runtime/model/model_fit_evaluate.h"
#include "runtime/model/model_source.h"
#include "runtime/model/model_step_program.h"

namespace {

// Returns an upper-cased copy, so that names match whatever their case; a null pointer gives an
// empty string. The cast to unsigned char keeps std::toupper defined for bytes above 127.
std::string upper(const char* text) {
    std::string out(text != nullptr ? text : "");
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

// names.columns holds raw pointers into the endogenous and exogenous vectors, so whenever those
// vectors are replaced, the pointers must be set again and the program compiled again, as modstpl
// does.
struct qor_model_stepper {
    qor::model::FitNames names;
    // These point into the source's statements and are compiled again by modstpl, so the source
    // must outlive the stepper.
    std::vector<const qor::model::Expression*> equations;   // one per endogenous variable
    std::vector<bool> general;                              // EQ.name: the expression is the residual
    std::vector<std::vector<double>> endogenous, exogenous; // history then steps, lane by lane
    std::vector<std::string> endogenous_names, exogenous_names;
    std::vector<double> parameters;
    qor::model::StepProgram program;                        // the equations compiled for stepping
    bool compiled = false;                                  // false: definitions nest in a loop
    int history = 0;
    // This starts at history - 1, so the first step solves observation history, the first column
    // entry after the start values.
    int now = 0;                                            // the last solved observation
    int32_t lanes = 1;                                      // replications stepped side by side
    std::vector<uint8_t> lane_failed;                       // per lane: a step of this run failed
    std::vector<uint8_t> step_failed;                       // per lane: this step failed (work area)
    int32_t run_lanes = 0;                                  // the lanes this run steps (0: none yet)
};


// Answers 1 on a bad request, an unknown name or a missing equation (leaving *out null), 2 when
// memory runs out, and 0 with *out set. A program that fails to compile still answers 0, and only
// the solving calls refuse. With history 4 and max_steps 10, each column has 14 observations, now
// starts at 3, and steps can solve observations 4 to 13.
int modstpi(const qor_model_source* source, const qor_model_stepper_request* request, qor_model_stepper** out) try {
    if (out == nullptr) return 1;
    *out = nullptr;
    if (source == nullptr || request == nullptr || source->error_line != 0 || request->history < 1 ||
        request->max_steps < 0 || request->endogenous_count < 1 || request->parameter_count < 0 ||
        request->exogenous_count < 0) {
        xpslog("%1zThe model cannot be stepped forward: its source has errors or the request is incomplete.");
        return 1;
    }
    auto* s = new qor_model_stepper();
    s->history = request->history;
    // One lane until modstpl says otherwise; the failure flags are kept one per lane.
    s->lane_failed.assign(1, 0);
    s->step_failed.assign(1, 0);
    s->now = request->history - 1;
    const size_t length = static_cast<size_t>(request->history) + static_cast<size_t>(request->max_steps);
    s->names.observations = static_cast<int>(length);
    s->names.parameter_count = request->parameter_count;
    s->names.endogenous_count = request->endogenous_count;
    s->parameters.assign(request->values, request->values + request->parameter_count);
    for (int32_t i = 0; i < request->parameter_count; ++i) s->names.parameters[upper(request->parameters[i])] = i;
    s->endogenous.resize(static_cast<size_t>(request->endogenous_count));
    s->exogenous.resize(static_cast<size_t>(request->exogenous_count));
    for (int32_t i = 0; i < request->endogenous_count; ++i) {
        const std::string y = upper(request->endogenous[i]);
        std::vector<double>& column = s->endogenous[static_cast<size_t>(i)];
        // Observations after the history start as missing and are filled step by step.
        column.assign(length, qor::make_missing());
        for (int32_t t = 0; t < request->history; ++t) column[static_cast<size_t>(t)] = request->endogenous_history[i][t];
        s->names.endogenous[y] = i;
        s->names.columns[y] = column.data();
        s->endogenous_names.push_back(y);
    }
    for (int32_t i = 0; i < request->exogenous_count; ++i) {
        std::vector<double>& column = s->exogenous[static_cast<size_t>(i)];
        column.assign(length, qor::make_missing());
        // Exogenous history is optional, per array and per variable; what is not given stays
        // missing.
        if (request->exogenous_history != nullptr && request->exogenous_history[i] != nullptr)
            for (int32_t t = 0; t < request->history; ++t) column[static_cast<size_t>(t)] = request->exogenous_history[i][t];
        s->names.columns[upper(request->exogenous[i])] = column.data();
        s->exogenous_names.push_back(upper(request->exogenous[i]));
    }
    // Plain equations whose target is not endogenous become named definitions; when two share a
    // target, the later one wins.
    for (const qor::model::Statement& statement : source->statements)
        if (statement.kind == qor::model::StatementKind::Equation && s->names.endogenous.count(statement.target) == 0)
            s->names.definitions[statement.target] = statement.expression.get();
    // For each endogenous variable, the last plain equation with its name is taken. A general
    // equation is taken only when there is no plain one.
    for (int32_t i = 0; i < request->endogenous_count; ++i) {
        const std::string y = upper(request->endogenous[i]);
        const qor::model::Statement* found = nullptr;
        for (const qor::model::Statement& statement : source->statements)
            if (statement.kind == qor::model::StatementKind::Equation && statement.target == y) found = &statement;
        if (found == nullptr)
            for (const qor::model::Statement& statement : source->statements)
                if (statement.kind == qor::model::StatementKind::GeneralEquation && statement.target == y) found = &statement;
        // An empty answer is taken to mean that every name the expression reads is a parameter, a
        // column or a definition.
        const std::string unknown = found != nullptr ? qor::model::unknown_name(*found->expression, s->names) : "";
        if (found == nullptr || !unknown.empty()) {
            if (found == nullptr) xpslog("%1zThe endogenous variable %s has no equation in the model.", y.c_str());
            else xpslog("%1zThe equation for %s reads %s, which is neither a parameter nor a model variable.", y.c_str(),
                        unknown.c_str());
            // The partly built stepper is freed, so the caller gets nothing to release.
            delete s;
            return 1;
        }
        s->equations.push_back(found->expression.get());
        s->general.push_back(found->kind == qor::model::StatementKind::GeneralEquation);
    }
    std::vector<double*> solved;
    for (std::vector<double>& column : s->endogenous) solved.push_back(column.data());
    // A program that cannot be compiled (definitions in a loop) has no step that can be solved.
    s->compiled = s->program.compile(s->equations, s->general, s->names, solved);
    *out = s;
    return 0;
} catch (const std::bad_alloc&) {
    xpmlog(421, 3014);
    return 2;
}

// Rewinds to the end of the history without touching the columns; steps already solved stay there
// until the next run overwrites them. Clearing run_lanes lets the next modstpb choose its lane
// count again.
int modstpr(qor_model_stepper* stepper) {
    if (stepper == nullptr) return 1;
    stepper->now = stepper->history - 1;
    stepper->lane_failed.assign(stepper->lane_failed.size(), 0);
    stepper->run_lanes = 0;
    return 0;
}

// In the new layout, observation t of lane l sits at t * lanes + l; with 3 lanes, observation 2 of
// lane 1 is entry 7. Only the history is carried over, read from lane 0 of the old layout, and
// every solved step is dropped. Answers 2 when memory runs out.
int modstpl(qor_model_stepper* stepper, int32_t lanes) try {
    if (stepper == nullptr || lanes < 1) return 1;
    // Every column is laid out again for the new lane count, each lane starting from the
    // history (of lane 0 as it was).
    const size_t length = static_cast<size_t>(stepper->names.observations), history = static_cast<size_t>(stepper->history);
    const size_t before = static_cast<size_t>(stepper->lanes), after = static_cast<size_t>(lanes);
    auto lay_out = [&](const std::vector<double>& column) {
        std::vector<double> out(length * after, qor::make_missing());
        for (size_t t = 0; t < history; ++t)
            for (size_t l = 0; l < after; ++l) out[t * after + l] = column[t * before];
        return out;
    };
    std::vector<std::vector<double>> endogenous, exogenous;
    for (const std::vector<double>& column : stepper->endogenous) endogenous.push_back(lay_out(column));
    for (const std::vector<double>& column : stepper->exogenous) exogenous.push_back(lay_out(column));
    std::vector<uint8_t> lane_failed(after, 0), step_failed(after, 0);
    // This is cleared before any member changes, so that if compile throws, the catch still leaves
    // a stepper that refuses to step.
    stepper->compiled = false;
    stepper->step_failed.swap(step_failed);
    stepper->endogenous.swap(endogenous);
    stepper->exogenous.swap(exogenous);
    stepper->lane_failed.swap(lane_failed);
    stepper->lanes = lanes;
    std::vector<double*> solved;
    // The new vectors have new storage, so every column pointer in names is refreshed before
    // compiling.
    for (size_t i = 0; i < stepper->endogenous.size(); ++i) {
        stepper->names.columns[stepper->endogenous_names[i]] = stepper->endogenous[i].data();
        solved.push_back(stepper->endogenous[i].data());
    }
    for (size_t i = 0; i < stepper->exogenous.size(); ++i)
        stepper->names.columns[stepper->exogenous_names[i]] = stepper->exogenous[i].data();
    stepper->compiled = stepper->program.compile(stepper->equations, stepper->general, stepper->names, solved, lanes);
    stepper->now = stepper->history - 1;
    stepper->run_lanes = 0;
    return 0;
} catch (const std::bad_alloc&) {
    stepper->compiled = false;   // no step can be solved until the lanes are set again
    return 2;
}

// Sets the exogenous values of the next observation (now + 1) and leaves now unchanged, so it goes
// before the solving call of that step. The values are variable by variable, then lane by lane:
// with 2 variables and 3 lanes, variable 1 of lane 2 is values[5]. With no exogenous variables,
// values may be null.
int modstpx(qor_model_stepper* stepper, const double* values) {
    if (stepper == nullptr || (values == nullptr && !stepper->exogenous.empty())) return 1;
    const size_t next = static_cast<size_t>(stepper->now + 1);
    // Refuses once the next observation would be past the columns that modstpi allocated.
    if (next >= static_cast<size_t>(stepper->names.observations)) return 1;
    const size_t lanes = static_cast<size_t>(stepper->lanes), count = stepper->exogenous.size();
    for (size_t i = 0; i < count; ++i)
        for (size_t l = 0; l < lanes; ++l) stepper->exogenous[i][next * lanes + l] = values[i * lanes + l];
    return 0;
}

// Solves observation now + 1 for the first count lanes. The step advances even when some lanes
// fail. failed[l] reports whether lane l failed at any step of this run. solved has the same
// stride as the columns: variable j of lane l goes to solved[j * lanes + l], and only the first
// count entries of each variable are written.
int modstpb(qor_model_stepper* stepper, int32_t count, const double* innovations, double* solved, int32_t* failed) try {
    if (stepper == nullptr || innovations == nullptr || count < 1 || count > stepper->lanes) return 1;
    const int t = stepper->now + 1;
    if (t >= stepper->names.observations || !stepper->compiled) return 1;
    // The lanes a run steps stay the same through it: the others have no steps to lag from.
    if (stepper->run_lanes != 0 && count != stepper->run_lanes) return 1;
    stepper->run_lanes = count;
    std::vector<uint8_t>& step_failed = stepper->step_failed;
    stepper->program.solve_lanes(t, stepper->parameters.data(), innovations, count, step_failed.data());
    stepper->now = t;
    const size_t m = stepper->endogenous.size(), lanes = static_cast<size_t>(stepper->lanes),
                 filled = static_cast<size_t>(count);
    uint8_t* lane_failed = stepper->lane_failed.data();
    for (size_t l = 0; l < filled; ++l) {
        // OR-ing keeps a lane marked failed for the rest of the run, even when later steps
        // succeed.
        lane_failed[l] |= step_failed[l];
        if (failed != nullptr) failed[l] = lane_failed[l];
    }
    if (solved != nullptr)
        for (size_t j = 0; j < m; ++j)
            std::memcpy(solved + j * lanes, stepper->endogenous[j].data() + static_cast<size_t>(t) * lanes,
                        filled * sizeof(double));
    return 0;
} catch (const std::bad_alloc&) {
    return 1;
}

// Single-lane stepping. now advances only when the solve succeeds, so after a failure the next
// call tries the same observation again.
int modstps(qor_model_stepper* stepper, const double* innovations, double* solved) try {
    if (stepper == nullptr || innovations == nullptr || stepper->lanes != 1) return 1;
    const int t = stepper->now + 1;
    if (t >= stepper->names.observations) return 1;
    if (!stepper->compiled || !stepper->program.solve(t, stepper->parameters.data(), innovations)) return 1;
    stepper->now = t;
    if (solved != nullptr)
        for (size_t j = 0; j < stepper->endogenous.size(); ++j) solved[j] = stepper->endogenous[j][static_cast<size_t>(t)];
    return 0;
} catch (const std::bad_alloc&) {
    return 1;
}

// Answers 1 only when the program compiled and reports block form; a null stepper answers 0.
int modstpw(const qor_model_stepper* stepper) {
    return stepper != nullptr && stepper->compiled && stepper->program.block_form() ? 1 : 0;
}

// The comparison is exact, so unchanged values skip parameters_changed. A NaN never compares
// equal, so a NaN parameter always counts as a change. With no parameters, values may be null.
int modstpp(qor_model_stepper* stepper, const double* values) {
    if (stepper == nullptr || (values == nullptr && !stepper->parameters.empty())) return 1;
    if (std::equal(stepper->parameters.begin(), stepper->parameters.end(), values)) return 0;
    for (size_t i = 0; i < stepper->parameters.size(); ++i) stepper->parameters[i] = values[i];
    stepper->program.parameters_changed();
    return 0;
}

// Replaces the history from single-lane arrays, indexed [variable][observation], and copies each
// value into every lane. When exogenous is null, the exogenous history is kept. Then the stepper
// rewinds, as modstpr does.
int modstph(qor_model_stepper* stepper, const double* const* endogenous, const double* const* exogenous) {
    if (stepper == nullptr || endogenous == nullptr) return 1;
    const size_t history = static_cast<size_t>(stepper->history), lanes = static_cast<size_t>(stepper->lanes);
    for (size_t j = 0; j < stepper->endogenous.size(); ++j)
        for (size_t t = 0; t < history; ++t)
            for (size_t l = 0; l < lanes; ++l) stepper->endogenous[j][t * lanes + l] = endogenous[j][t];
    if (exogenous != nullptr)
        for (size_t j = 0; j < stepper->exogenous.size(); ++j)
            for (size_t t = 0; t < history; ++t)
                for (size_t l = 0; l < lanes; ++l) stepper->exogenous[j][t * lanes + l] = exogenous[j][t];
    stepper->now = stepper->history - 1;
    stepper->lane_failed.assign(stepper->lane_failed.size(), 0);
    stepper->run_lanes = 0;
    return 0;
}

namespace {

// The observations before the current one that an expression reads: LAG(LAG(x, 2)) reads 3.
int lag_depth(const qor::model::Expression* e) {
    if (e == nullptr) return 0;
    const int below = std::max(lag_depth(e->left.get()), lag_depth(e->right.get()));
    // Nested lags add and sibling branches take the larger depth: LAG(x, 1) + LAG(y, 2) reads 2.
    return e->kind == qor::model::Node::Lag ? below + e->steps : below;
}

}  // namespace

// The deepest lag over plain and general equations, definitions included, because they are plain
// equations too. A null source or a model without lags gives 0.
int32_t modlagl(const qor_model_source* source) {
    if (source == nullptr) return 0;
    int depth = 0;
    for (const qor::model::Statement& statement : source->statements)
        if (statement.kind == qor::model::StatementKind::Equation ||
            statement.kind == qor::model::StatementKind::GeneralEquation)
            depth = std::max(depth, lag_depth(statement.expression.get()));
    return depth;
}

// Deleting a null stepper does nothing.
void modstpe(qor_model_stepper* stepper) { delete stepper; }
