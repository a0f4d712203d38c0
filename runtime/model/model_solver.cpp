// The model module's session and solver: a context per caller, the reset of a run, parameter
// draws, solving one step of a combined model in equation order, lags, and the model's listing.
#include <cmath>
#include <cstring>

#include "host/missing.h"
#include "host/model.h"
#include "host/pool.h"
#include "host/print.h"

namespace {

// The value an equation works with: the logarithm for a variable modelled in logs. False when
// the value is missing or its logarithm does not exist.
bool transformed(const qor_model_variable& v, double value, double* out) {
    // Missing and NaN inputs are rejected.
    if (qor::is_missing(value) || std::isnan(value)) return false;
    if (!v.log) {
        *out = value;
        return true;
    }
    // A variable modelled in logs needs a positive value; zero, negative and NaN values fail.
    if (!(value > 0.0)) return false;
    *out = std::log(value);
    return true;
}

// Starts from the bound value when the variable has one, and otherwise from its current value.
double start_value(const qor_model_variable& v) { return v.bound != nullptr ? *v.bound : v.value; }

const char* role_text(uint8_t role) {
    switch (role) {
    case QOR_MODROLE_ENDOGENOUS: return "endogenous";
    case QOR_MODROLE_EXOGENOUS: return "exogenous";
    default: return "lagged data";
    }
}

}  // namespace

// *out is set to null before any check, so every failure leaves it null; the zeroed allocation
// starts the status and failure counts at 0.
int modinit(qor_pool* pool, qor_model_context** out) {
    if (out == nullptr) return 1;
    *out = nullptr;
    if (pool == nullptr) return 1;
    auto* context = static_cast<qor_model_context*>(pool->allocate(pool, sizeof(qor_model_context), QOR_ALLOC_ZERO));
    if (context == nullptr) return 1;
    context->pool = pool;
    context->bytes = sizeof(qor_model_context);
    *out = context;
    return 0;
}

// Puts every drawn coefficient back to its estimate, sets each variable's value and lag to its
// start value, and clears the step count.
int modruni(qor_model* model) {
    if (model == nullptr) return 1;
    for (int32_t e = 0; e < model->equation_count; ++e) model->equations[e].constant_drawn = model->equations[e].constant;
    for (int32_t t = 0; t < model->term_count; ++t) model->terms[t].drawn = model->terms[t].coefficient;
    for (int32_t i = 0; i < model->variable_count; ++i) {
        qor_model_variable& v = model->variables[i];
        v.value = v.lag = start_value(v);
    }
    model->steps = 0;
    return 0;
}

// Reads draws in sequence: per equation of each block with parameters, one for the constant and
// then one per term; blocks without parameters read none. A block of two equations with 1 and 2
// terms reads 5 draws.
int modparm(qor_model* model, const double* draws) {
    if (model == nullptr || draws == nullptr) return 1;
    for (int32_t b = 0; b < model->block_count; ++b) {
        const qor_model_block& block = model->blocks[b];
        if (block.parameters == 0) continue;
        // Per equation: the constant, then its terms, as the entry's PARMCOV orders them.
        for (int32_t e = block.first_equation; e < block.first_equation + block.equations; ++e) {
            qor_model_equation& eq = model->equations[e];
            eq.constant_drawn = eq.constant + *draws++;
            for (int32_t t = eq.first_term; t < eq.first_term + eq.term_count; ++t)
                model->terms[t].drawn = model->terms[t].coefficient + *draws++;
        }
    }
    return 0;
}

// Solves the equations in stored order; an unlagged term reads the value that an earlier equation
// set in this same call. The context may be null.
int modsolv(qor_model_context* context, qor_model* model) {
    if (model == nullptr) return 1;
    int rc = 0;
    for (int32_t e = 0; e < model->equation_count; ++e) {
        const qor_model_equation& eq = model->equations[e];
        qor_model_variable& target = model->variables[eq.variable];
        // The shock is added on the transformed scale, so for a variable in logs it acts
        // multiplicatively.
        double sum = eq.constant_drawn + (model->innovations_on ? model->shocks[e] : 0.0);
        bool ok = true;
        // The loop stops at the first term whose input is missing or has no logarithm.
        for (int32_t t = eq.first_term; t < eq.first_term + eq.term_count && ok; ++t) {
            const qor_model_term& term = model->terms[t];
            const qor_model_variable& read = model->variables[term.variable];
            double x = 0;
            ok = transformed(read, term.lagged ? read.lag : read.value, &x);
            sum += term.drawn * x;
        }
        if (ok) {
            // For example, a log variable with sum 0.6931 gets the value 2.0.
            const double value = target.log ? std::exp(sum) : sum;
            ok = std::isfinite(value);
            target.value = value;
        }
        if (!ok) {
            // A failed equation's variable becomes missing, so later equations that read it fail
            // in turn.
            target.value = qor::missing();
            rc = 1;
        }
    }
    if (rc != 0 && context != nullptr) {
        context->status = 1;
        ++context->failures;
    }
    // The step counts even when an equation failed.
    ++model->steps;
    return rc;
}

// Moves every value into its lag; it must be called between steps for lagged terms to read the
// previous step.
int modul(qor_model* model) {
    if (model == nullptr) return 1;
    for (int32_t i = 0; i < model->variable_count; ++i) model->variables[i].lag = model->variables[i].value;
    return 0;
}

// save must hold one double per variable.
void modlgsv(const qor_model* model, double* save) {
    if (model == nullptr || save == nullptr) return;
    for (int32_t i = 0; i < model->variable_count; ++i) save[i] = model->variables[i].lag;
}

void modlgrs(qor_model* model, const double* save) {
    if (model == nullptr || save == nullptr) return;
    // Sets both the lag and the value, so the next step starts exactly from the saved state.
    for (int32_t i = 0; i < model->variable_count; ++i) model->variables[i].lag = model->variables[i].value = save[i];
}

int modlist(qor_model_context*, const qor_model* model) {
    if (model == nullptr) return 1;
    xpsout("The model has %i equations in %i blocks and %i variables.", model->equation_count, model->block_count,
           model->variable_count);
    for (int32_t e = 0; e < model->equation_count; ++e) {
        const qor_model_equation& eq = model->equations[e];
        const qor_model_variable& y = model->variables[eq.variable];
        // A variable modelled in logs is listed as log(name); the coefficients shown are the
        // estimates, not the draws.
        xps("  %s%s%s = %.10g", y.log ? "log(" : "", y.name, y.log ? ")" : "", eq.constant);
        for (int32_t t = eq.first_term; t < eq.first_term + eq.term_count; ++t) {
            const qor_model_term& term = model->terms[t];
            xps(" + %.10g * %s%s", term.coefficient, model->variables[term.variable].name, term.lagged ? "(-1)" : "");
        }
        // Innovations are labelled from u1, in equation order.
        xpsout(" + u%i", e + 1);
    }
    for (int32_t i = 0; i < model->variable_count; ++i)
        xpsout("  %s: %s%s", model->variables[i].name, role_text(model->variables[i].role),
               model->variables[i].log ? ", in logs" : "");
    return 0;
}

void modend(qor_model_context* context) {
    // Every table of the context's models lives in the caller's pool, which the caller deletes;
    // ending the session only forgets the context.
    if (context == nullptr || context->pool == nullptr) return;
    qor_pool* pool = context->pool;
    context->pool = nullptr;
    // Gives back only the context's own bytes; the model tables stay in the pool.
    pool->release(pool, context, sizeof(qor_model_context), QOR_FREE_SIZED);
}
