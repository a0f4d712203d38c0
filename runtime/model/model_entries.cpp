// The model module's reader of parameter entries: each "library.member.MODPARMS" entry is read as
// text, its lines parsed into one block of equations, and the blocks combined into one model.
#include <cctype>
#include <cmath>
#include <cstring>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "host/catalog.h"
#include "host/model.h"
#include "host/pool.h"
#include "host/print.h"

namespace {

// Pivots within 1e-12 of zero count as zero in factor. A diagonal between -1e-12 and 0 is still
// accepted, and one below 1e-12 gives a zero column instead of a division by a tiny square root.
constexpr double kFactorTolerance = 1e-12;

// Each byte passes through unsigned char before toupper, so bytes above 127 never reach it as
// negative values. Keywords, names and the entry name are all compared in upper case through this.
std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// One TERM or LAG line. lagged is true only for LAG, and the term belongs to the equation read
// last before it.
struct ParsedTerm {
    std::string variable;
    bool lagged;
    double coefficient;
};

struct ParsedEquation {
    std::string variable;
    double constant;
    std::vector<ParsedTerm> terms;
};

// Everything parse_entry keeps of one entry. parse_line makes the n-th row of either covariance
// hold exactly n numbers, so both are lower triangles by construction.
struct ParsedEntry {
    std::string name;
    std::vector<std::string> logs;
    std::vector<ParsedEquation> equations;
    std::vector<std::vector<double>> covariance;           // rows of the packed lower triangle
    std::vector<std::vector<double>> parameter_covariance;
};

// Reads the whole entry text. 0, or 1 after the message.
int read_entry(const std::string& full_name, std::string* text) {
    // library.member.MODPARMS: the entry `member` of type MODPARMS in catalog MODELS of the library.
    const size_t dot = full_name.find('.');
    // The first and last dots split the name, so at least two dots are needed. "WORK.M1.MODPARMS"
    // gives libref WORK, member M1 and type MODPARMS; with more dots the member keeps its inner
    // dots. The type is passed on as written, not compared with MODPARMS.
    const size_t last = full_name.rfind('.');
    if (dot == std::string::npos || last == dot) {
        xpslog("%1zThe model parameter entry name %s is not library.member.MODPARMS.", full_name.c_str());
        return 1;
    }
    qor_entry_request request;
    const std::string libref = full_name.substr(0, dot);
    const std::string member = full_name.substr(dot + 1, last - dot - 1);
    const std::string type = full_name.substr(last + 1);
    request.libref = libref;
    request.catalog = "MODELS";
    request.name = member;
    request.type = type;
    request.mode = QOR_CO_INPUT;
    qor_entry* entry = nullptr;
    if (xcopen(request, &entry) != 0 || entry == nullptr) {
        xpslog("%1zThe model parameter entry %s cannot be opened.", full_name.c_str());
        return 1;
    }
    char buffer[4096];
    for (;;) {
        size_t got = 0;
        const int rc = xcread(entry, buffer, sizeof buffer, &got);
        // The bytes of each read are kept before its code is checked, so a last chunk that arrives
        // together with the end code is not lost.
        text->append(buffer, got);
        if (rc == static_cast<int>(QOR_C_END) || got == 0) break;
        // Any other nonzero code is a read error: the entry is closed before the message.
        if (rc != 0) {
            xcclose(entry, 0);
            xpslog("%1zThe model parameter entry %s cannot be read.", full_name.c_str());
            return 1;
        }
    }
    xcclose(entry, 0);
    return 0;
}

// Reads every remaining word of the line, and strtod must consume each word whole to a finite
// value, so "2x", "inf" and "nan" fail the line. A line with no numbers left returns true and adds
// nothing, which is why every caller checks the count.
bool read_numbers(std::istringstream& in, std::vector<double>* out) {
    std::string word;
    while (in >> word) {
        char* end = nullptr;
        const double value = std::strtod(word.c_str(), &end);
        if (end == word.c_str() || *end != '\0' || !std::isfinite(value)) return false;
        out->push_back(value);
    }
    return true;
}

// A name has at most 32 characters, starts with a letter or underscore and goes on with letters,
// digits or underscores; it is returned in upper case. At the end of the line the extraction
// fails, and that is what ends the LOG loop.
bool read_name(std::istringstream& in, std::string* name) {
    if (!(in >> *name) || name->size() > 32) return false;
    *name = upper(*name);
    if (!(std::isalpha(static_cast<unsigned char>((*name)[0])) || (*name)[0] == '_')) return false;
    for (char c : *name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    return true;
}

// Parses one line into the entry. False for a line this format does not know.
bool parse_line(const std::string& line, ParsedEntry* entry) {
    std::istringstream in(line);
    std::string keyword;
    // A blank line, or one whose first word starts with * or #, is a comment and is accepted with
    // no effect.
    if (!(in >> keyword) || keyword[0] == '*' || keyword[0] == '#') return true;
    keyword = upper(keyword);
    // Names are read until one fails; the line is accepted only if the stream has then reached its
    // end.
    if (keyword == "LOG") {
        std::string name;
        while (read_name(in, &name)) entry->logs.push_back(name);
        return in.eof();
    }
    // The variable is followed by exactly one number, the constant. The new equation becomes the
    // one that later TERM and LAG lines attach to.
    if (keyword == "EQUATION") {
        ParsedEquation equation;
        std::vector<double> constant;
        if (!read_name(in, &equation.variable) || !read_numbers(in, &constant) || constant.size() != 1) return false;
        equation.constant = constant[0];
        entry->equations.push_back(equation);
        return true;
    }
    // A TERM or LAG before any EQUATION fails, since there is no equation to attach it to.
    if (keyword == "LAG" || keyword == "TERM") {
        ParsedTerm term{};
        std::vector<double> coefficient;
        if (entry->equations.empty() || !read_name(in, &term.variable) || !read_numbers(in, &coefficient) ||
            coefficient.size() != 1)
            return false;
        term.lagged = keyword == "LAG";
        term.coefficient = coefficient[0];
        entry->equations.back().terms.push_back(term);
        return true;
    }
    // Rows must come in order with 1, 2, 3, ... numbers: the first COVARIANCE row holds one, the
    // second two, and so on.
    if (keyword == "COVARIANCE" || keyword == "PARMCOV") {
        auto& rows = keyword == "COVARIANCE" ? entry->covariance : entry->parameter_covariance;
        std::vector<double> row;
        if (!read_numbers(in, &row) || row.size() != rows.size() + 1) return false;
        rows.push_back(row);
        return true;
    }
    return false;
}

int parse_entry(const std::string& name, const std::string& text, ParsedEntry* entry) {
    entry->name = name;
    std::istringstream in(text);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (!parse_line(line, entry)) {
            xpslog("%1zLine %i of the model parameter entry %s is not understood: %s", number, name.c_str(),
                   line.c_str());
            return 1;
        }
    }
    if (entry->equations.empty()) {
        xpslog("%1zThe model parameter entry %s has no equation.", name.c_str());
        return 1;
    }
    // One row per equation, together with the length rule of parse_line, gives a full lower
    // triangle over the entry's equations.
    if (entry->covariance.size() != entry->equations.size()) {
        xpslog("%1zThe model parameter entry %s needs one COVARIANCE row per equation.", name.c_str());
        return 1;
    }
    // Each equation has its constant plus one coefficient per term. Two equations with 3 and 1
    // terms make 4 + 2 = 6 parameters, so 6 PARMCOV rows; PARMCOV itself is optional.
    size_t parameters = 0;
    for (const ParsedEquation& e : entry->equations) parameters += 1 + e.terms.size();
    if (!entry->parameter_covariance.empty() && entry->parameter_covariance.size() != parameters) {
        xpslog("%1zThe model parameter entry %s needs one PARMCOV row per parameter (%i).", name.c_str(),
               static_cast<int>(parameters));
        return 1;
    }
    return 0;
}

// Plain packed Cholesky of a positive semidefinite matrix (rows of a lower triangle). False when
// a diagonal turns negative.
bool factor(const std::vector<std::vector<double>>& rows, double* out) {
    const size_t n = rows.size();
    // Element (i, j) of the packed triangle lies at i(i+1)/2 + j, so (2, 1) is at 4. out needs
    // n(n+1)/2 doubles, and rows[i] needs i+1 entries, which parse_line guarantees.
    auto at = [&](size_t i, size_t j) -> double& { return out[i * (i + 1) / 2 + j]; };
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j <= i; ++j) {
            double s = rows[i][j];
            for (size_t k = 0; k < j; ++k) s -= at(i, k) * at(j, k);
            if (i == j) {
                if (s < -kFactorTolerance) return false;
                // A near-zero pivot gives a zero diagonal, so a semidefinite matrix factors with
                // zero columns instead of failing; below such a pivot the entries are set to 0
                // rather than divided.
                at(i, i) = s > kFactorTolerance ? std::sqrt(s) : 0.0;
            } else {
                at(i, j) = at(j, j) > 0.0 ? s / at(j, j) : 0.0;
            }
        }
    return true;
}

template <typename T>
T* take(qor_model_context* context, size_t count) {
    // A count of 0 gives a null pointer without touching the pool. Callers must tell this apart
    // from a failed allocation, as combine does for terms.
    if (count == 0) return nullptr;
    const size_t bytes = count * sizeof(T);
    // The block comes zeroed. combine relies on this for the covariance entries between blocks and
    // for the flags it ORs in; the bytes taken are added to the context's running total.
    void* block = context->pool->allocate(context->pool, bytes, QOR_ALLOC_ZERO);
    if (block == nullptr) return nullptr;
    context->bytes += static_cast<int64_t>(bytes);
    return static_cast<T*>(block);
}

int find_variable(const std::vector<std::string>& names, const std::string& name) {
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return static_cast<int>(i);
    return -1;
}

// Lays the parsed entries out as one model in the context's pool. 0, 1 bad model, 2 memory.
int combine(qor_model_context* context, const std::vector<ParsedEntry>& entries, const qor_model_settings* settings,
            qor_model** out) {
    // Variable names in order of first appearance. solved_by runs parallel to it and holds the
    // global index of the equation that solves each variable.
    std::vector<std::string> names;
    std::vector<int> solved_by;   // equation index, -1 none
    auto add = [&](const std::string& name) {
        int at = find_variable(names, name);
        if (at < 0) {
            names.push_back(name);
            solved_by.push_back(-1);
            at = static_cast<int>(names.size()) - 1;
        }
        return at;
    };
    // First pass: each equation's variable gets its number, and the equation gets the next global
    // index. A variable solved twice, within one entry or across entries, is an error.
    int equations = 0, terms = 0, parameters = 0;
    for (const ParsedEntry& entry : entries)
        for (const ParsedEquation& e : entry.equations) {
            const int v = add(e.variable);
            if (solved_by[static_cast<size_t>(v)] >= 0) {
                xpslog("%1zThe variable %s is solved by two equations.", e.variable.c_str());
                return 1;
            }
            solved_by[static_cast<size_t>(v)] = equations++;
            terms += static_cast<int>(e.terms.size());
            // Parameters are counted only for entries that have PARMCOV.
            if (!entry.parameter_covariance.empty()) parameters += 1 + static_cast<int>(e.terms.size());
        }
    // Term variables are added only after every solved variable, so the solved ones take the first
    // numbers.
    for (const ParsedEntry& entry : entries)
        for (const ParsedEquation& e : entry.equations)
            for (const ParsedTerm& t : e.terms) add(t.variable);

    qor_model* model = take<qor_model>(context, 1);
    if (model == nullptr) return 2;
    model->variable_count = static_cast<int32_t>(names.size());
    model->variables = take<qor_model_variable>(context, names.size());
    model->equation_count = equations;
    model->equations = take<qor_model_equation>(context, static_cast<size_t>(equations));
    model->term_count = terms;
    model->terms = take<qor_model_term>(context, static_cast<size_t>(terms));
    model->block_count = static_cast<int32_t>(entries.size());
    model->blocks = take<qor_model_block>(context, entries.size());
    model->innovation_count = equations;
    // The combined innovation covariance is a packed lower triangle over all equations: 3
    // equations need 6 doubles.
    model->covariance = take<double>(context, static_cast<size_t>(equations) * (equations + 1) / 2);
    model->shocks = take<double>(context, static_cast<size_t>(equations));
    model->parameter_uncertainty = settings != nullptr && settings->parameter_uncertainty ? 1 : 0;
    model->innovations_on = settings == nullptr || settings->innovations ? 1 : 0;
    model->parameter_count = model->parameter_uncertainty ? parameters : 0;
    // terms is rightly null when there are no terms, since take returns null for a count of 0.
    if (model->variables == nullptr || model->equations == nullptr || (terms > 0 && model->terms == nullptr) ||
        model->blocks == nullptr || model->covariance == nullptr || model->shocks == nullptr)
        return 2;

    for (size_t i = 0; i < names.size(); ++i) {
        qor_model_variable& v = model->variables[i];
        // The copy includes the terminating zero; names come from read_name and so have at most 32
        // characters.
        std::memcpy(v.name, names[i].c_str(), names[i].size() + 1);
        v.type = 'n';
        // An unsolved variable starts as lagged; it becomes exogenous below if some equation reads
        // it at the same step.
        v.role = solved_by[i] >= 0 ? QOR_MODROLE_ENDOGENOUS : QOR_MODROLE_LAGGED;
    }
    int equation = 0, term = 0;
    for (size_t b = 0; b < entries.size(); ++b) {
        const ParsedEntry& entry = entries[b];
        qor_model_block& block = model->blocks[b];
        block.first_equation = equation;
        block.equations = block.innovations = static_cast<int32_t>(entry.equations.size());
        // A LOG name that is not a variable of the model is skipped without a message.
        for (const std::string& name : entry.logs) {
            const int v = find_variable(names, name);
            if (v >= 0) model->variables[v].log = 1;
        }
        for (size_t i = 0; i < entry.equations.size(); ++i) {
            // The block's innovations sit on the diagonal of the combined covariance.
            const size_t row = static_cast<size_t>(equation) + i;
            // Each block starts at its own first equation, and the entries between blocks stay
            // zero from take. For a block starting at equation 3, element (1, 0) goes to row 4, at
            // 4*5/2 + 3 + 0 = 13.
            for (size_t j = 0; j <= i; ++j)
                model->covariance[row * (row + 1) / 2 + static_cast<size_t>(equation) + j] = entry.covariance[i][j];
        }
        for (const ParsedEquation& e : entry.equations) {
            qor_model_equation& eq = model->equations[equation];
            eq.variable = find_variable(names, e.variable);
            eq.block = static_cast<int32_t>(b);
            eq.constant = eq.constant_drawn = e.constant;
            eq.first_term = term;
            eq.term_count = static_cast<int32_t>(e.terms.size());
            for (const ParsedTerm& t : e.terms) {
                qor_model_term& mt = model->terms[term++];
                mt.variable = find_variable(names, t.variable);
                mt.lagged = t.lagged ? 1 : 0;
                mt.coefficient = mt.drawn = t.coefficient;
                qor_model_variable& read = model->variables[mt.variable];
                read.flags |= QOR_MODVAR_NEEDED;
                const int solver = solved_by[static_cast<size_t>(mt.variable)];
                // A same-step read of a variable that no equation solves makes it exogenous; a
                // variable read only lagged stays lagged.
                if (!t.lagged && solver < 0) read.role = QOR_MODROLE_EXOGENOUS;
                // Equation numbers follow entry order, then line order. An equation at index 0
                // that reads Y at the same step, where Y is solved by equation 1, fails, so the
                // order of the entries passed in matters.
                if (!t.lagged && solver >= equation) {
                    // The equations are solved in order: a same-step value must be solved before.
                    xpslog("%1zThe equation of %s reads %s of the same step before it is solved.", e.variable.c_str(),
                           t.variable.c_str());
                    return 1;
                }
            }
            ++equation;
        }
        block.parameters = 0;
        // One parameter per constant and one per term: the same count parse_entry checked PARMCOV
        // against, so the factor fits the triangle taken for it.
        for (const ParsedEquation& e : entry.equations) block.parameters += 1 + static_cast<int32_t>(e.terms.size());
        if (model->parameter_uncertainty && !entry.parameter_covariance.empty()) {
            block.parameter_factor = take<double>(context, static_cast<size_t>(block.parameters) * (block.parameters + 1) / 2);
            if (block.parameter_factor == nullptr) return 2;
            if (!factor(entry.parameter_covariance, block.parameter_factor)) {
                xpslog("%1zThe parameter covariance of %s is not positive semidefinite.", entry.name.c_str());
                return 1;
            }
        } else {
            block.parameters = 0;   // its parameters are not drawn
        }
    }
    // Every variable that no equation solves, lagged or exogenous, is marked as coming from the
    // data.
    for (int32_t i = 0; i < model->variable_count; ++i)
        if (model->variables[i].role != QOR_MODROLE_ENDOGENOUS) model->variables[i].flags |= QOR_MODVAR_DATA;
    *out = model;
    return 0;
}

}  // namespace

int modmung(qor_model_context* context, const char* const* entries, int32_t count, const qor_model_settings* settings,
            qor_model** out) try {
    if (out != nullptr) *out = nullptr;
    // Bad arguments return 1 without setting the context status.
    if (context == nullptr || entries == nullptr || count <= 0 || out == nullptr) return 1;
    std::vector<ParsedEntry> parsed(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        // A null entry name becomes the empty string, which read_entry rejects as a malformed
        // name.
        std::string name = entries[i] != nullptr ? entries[i] : "";
        std::string text;
        // read_entry gets the name as given; parse_entry gets the upper-case name for its
        // messages. The first entry that fails stops the whole call.
        if (read_entry(name, &text) != 0 || parse_entry(upper(name), text, &parsed[static_cast<size_t>(i)]) != 0) {
            context->status = 2;
            return 1;
        }
    }
    const int rc = combine(context, parsed, settings, out);
    // After a failed combine *out is null, while memory already taken from the pool stays counted
    // in the context.
    if (rc != 0) {
        context->status = 2;
        *out = nullptr;
    }
    return rc;
} catch (const std::bad_alloc&) {
    return 2;
}
