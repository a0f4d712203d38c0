// The grammar of PROC GRAPHREPORT (its options and the GRAPH, YIELDCURVE and NAVIGATE
// statements), run by the host's parser, and the reading of the parsed statements into the
// step's request with the checks of each option.
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "common/module/step_context.h"
#include "component/report/graph_report.h"
#include "host/kernel.h"
#include "host/parser.h"
#include "host/print.h"

namespace {

// Operand fields of the PROC statement and of each statement.
enum : int16_t { kOut = 0, kSvgDir = 1, kTitle = 2, kMaxPoints = 3, kMaxGroups = 4, kProcFields = 5 };
// DATA is field 0 in every statement schema, so the GRAPH, YIELDCURVE and NAVIGATE tables all
// reuse kData, and each statement's own fields are numbered from 1.
enum : int16_t { kData = 0, kX = 1, kY = 2, kLabel = 3, kCurveFields = 4 };
enum : int16_t { kActions = 1, kVariable = 2, kValue = 3, kNavigateFields = 4 };

// Each clause row ties a keyword to the operand field its value is stored in; that field index is
// what text_of, number_of and names_of look up.
const qor_clause kProcClauses[] = {
    {QOR_CLAUSE_VALUE, QOR_VALUE_TEXT, 0, 0, kOut, "OUT", nullptr, nullptr, nullptr},
    {QOR_CLAUSE_VALUE, QOR_VALUE_TEXT, 0, 0, kSvgDir, "SVGDIR", nullptr, nullptr, nullptr},
    {QOR_CLAUSE_VALUE, QOR_VALUE_TEXT, 0, 0, kTitle, "TITLE", nullptr, nullptr, nullptr},
    {QOR_CLAUSE_VALUE, QOR_VALUE_INTEGER, 0, 0, kMaxPoints, "MAXPOINTS", nullptr, nullptr, nullptr},
    {QOR_CLAUSE_VALUE, QOR_VALUE_INTEGER, 0, 0, kMaxGroups, "MAXGROUPS", nullptr, nullptr, nullptr},
};
const qor_clause kGraphClauses[] = {
    {QOR_CLAUSE_VALUE, QOR_VALUE_DATASET, 0, 0, kData, "DATA", nullptr, nullptr, nullptr},
};
const qor_clause kCurveClauses[] = {
    {QOR_CLAUSE_VALUE, QOR_VALUE_DATASET, 0, 0, kData, "DATA", nullptr, nullptr, nullptr},
    {QOR_CLAUSE_VALUE, QOR_VALUE_NAME, 0, 0, kX, "X", nullptr, nullptr, nullptr},
    {QOR_CLAUSE_VALUE, QOR_VALUE_NAME, 0, 0, kY, "Y", nullptr, nullptr, nullptr},
    {QOR_CLAUSE_VALUE, QOR_VALUE_TEXT, 0, 0, kLabel, "LABEL", nullptr, nullptr, nullptr},
};
const qor_clause kNavigateClauses[] = {
    {QOR_CLAUSE_VALUE, QOR_VALUE_DATASET, 0, 0, kData, "DATA", nullptr, nullptr, nullptr},
    {QOR_CLAUSE_NAMELIST, QOR_VALUE_NAME, 0, 0, kActions, "ACTIONS", nullptr, nullptr, nullptr},
    {QOR_CLAUSE_VALUE, QOR_VALUE_INTEGER, 0, 0, kVariable, "VAR", nullptr, nullptr, nullptr},
    {QOR_CLAUSE_VALUE, QOR_VALUE_INTEGER, 0, 0, kValue, "VALUE", nullptr, nullptr, nullptr},
};

// The clause count (5) must match the length of kProcClauses, and the field count must cover every
// field index the clauses use.
const qor_statement_schema kProcSchema = {"GRAPHREPORT", nullptr, 0, kProcClauses, 5, kProcFields};
// GRAPH has a single clause and a single field, DATA only; the other counts likewise match their
// clause arrays.
const qor_statement_schema kStatements[] = {
    {"GRAPH", nullptr, 0, kGraphClauses, 1, 1},
    {"YIELDCURVE", nullptr, 0, kCurveClauses, 4, kCurveFields},
    {"NAVIGATE", nullptr, 0, kNavigateClauses, 4, kNavigateFields},
};
// The statement count 3 must equal the number of entries in kStatements.
const qor_grammar kGrammar = {"GRAPHREPORT", &kProcSchema, kStatements, 3, 0};

std::string upper(std::string text) {
    // The cast to unsigned char keeps toupper defined for characters with the high bit set.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// True only when the field exists and the statement actually wrote it, so a TITLE= written empty
// is still given.
bool given(const statement_node* node, int field) {
    const operand_field* f = qor_operand(node, field);
    return f != nullptr && f->given != 0;
}

std::string text_of(const statement_node* node, int field) {
    const operand_field* f = qor_operand(node, field);
    // Not given, the wrong operand kind or no value all read as empty; only `used` bytes are
    // copied, since the value need not end in NUL.
    if (f == nullptr || !f->given || f->kind != QOR_OPERAND_TEXT || f->value == nullptr) return {};
    return std::string(static_cast<const char*>(f->value), static_cast<size_t>(f->used));
}

// An integer option's value; `fallback` when it was not given or is missing.
double number_of(const statement_node* node, int field, double fallback) {
    const operand_field* f = qor_operand(node, field);
    if (f == nullptr || !f->given || f->kind != QOR_OPERAND_NUMBER || f->value == nullptr) return fallback;
    // A non-finite value also takes the fallback. Callers cast the result, so MAXGROUPS=2.9
    // becomes 2.
    double value = *static_cast<const double*>(f->value);
    return std::isfinite(value) ? value : fallback;
}

std::vector<std::string> names_of(const statement_node* node, int field) {
    std::vector<std::string> names;
    const operand_field* f = qor_operand(node, field);
    if (f == nullptr || !f->given || f->kind != QOR_OPERAND_NAMES || f->value == nullptr) return names;
    // The names lie one after another, each ended by NUL, within `used` bytes:
    // "BYNEXT\0SELNEXT2\0" with used 16 gives two names. strnlen is bounded by the end, so a last
    // name without its NUL still stops there.
    const char* p = static_cast<const char*>(f->value);
    const char* end = p + f->used;
    while (p < end) {
        size_t length = strnlen(p, static_cast<size_t>(end - p));
        names.emplace_back(p, length);
        p += length + 1;
    }
    return names;
}

std::string keyword_of(const statement_node* node) {
    // The statement's name is a fixed, blank-padded field that may lack a NUL, so its length is
    // bounded by its size and trailing blanks are cut.
    size_t length = strnlen(node->name, sizeof node->name);
    while (length > 0 && node->name[length - 1] == ' ') --length;
    return upper(std::string(node->name, length));
}

// Splits DATA=libref.member; a one-level name is in WORK. false after logging.
bool read_data(const statement_node* node, const std::string& keyword, report_statement* out) {
    std::string data = text_of(node, kData);
    // A statement without DATA= is logged with its keyword and line.
    if (data.empty()) {
        xpmlog(598, 7412, static_cast<int>(keyword.size()), keyword.c_str(), node->line);
        return false;
    }
    // The split is at the first dot. "RES.SIMSTAT" gives RES and SIMSTAT, and "SIMSTAT" gives WORK
    // and SIMSTAT. "A.B.C" leaves member "B.C", which the dot check rejects. A libref is 1 to 8
    // characters and a member 1 to 32.
    size_t dot = data.find('.');
    std::string libref = dot == std::string::npos ? "WORK" : data.substr(0, dot);
    std::string member = dot == std::string::npos ? data : data.substr(dot + 1);
    if (libref.empty() || libref.size() > 8 || member.empty() || member.size() > 32 ||
        member.find('.') != std::string::npos) {
        xpmlog(598, 7413, static_cast<int>(data.size()), data.c_str(), node->line);
        return false;
    }
    out->libref = upper(libref);
    out->member = upper(member);
    return true;
}

}  // namespace

// The first parsed node is the PROC statement; the others follow it through `next`. An error in a
// statement is logged and that statement dropped, but the loop goes on so every bad statement is
// reported, and the result is then false.
bool read_report_request(qor_pool* pool, report_request* request) {
    qor_task* task = qor_current_task();
    qor_step* step = task != nullptr ? task->step : nullptr;
    if (step == nullptr) return false;
    qor_parse_request parse{};
    parse.grammar = &kGrammar;
    parse.text = step->text;
    parse.length = step->text_length;
    parse.first_line = step->first_line;
    parse.pool = pool;
    if (xsproc(&parse) != 0 || parse.statements == nullptr) return false;
    const statement_node* proc = parse.statements;
    request->out = text_of(proc, kOut);
    request->svgdir = text_of(proc, kSvgDir);
    // Only an absent TITLE= takes the default.
    request->title = given(proc, kTitle) ? text_of(proc, kTitle) : "Risk report";
    if (request->out.empty()) {
        xpmlog(598, 7407, proc->line);
        return false;
    }
    double maxpoints = number_of(proc, kMaxPoints, static_cast<double>(QOR_GRAPH_MAXPOINTS_DEFAULT));
    double maxgroups = number_of(proc, kMaxGroups, 500);
    // The range checks are made on the doubles, before the casts, so that values too large for the
    // target types are refused rather than converted.
    if (maxpoints < 2 || maxpoints > 1e8 || maxgroups < 1 || maxgroups > 1e6) {
        xpmlog(598, 7414, proc->line);
        return false;
    }
    request->maxpoints = static_cast<size_t>(maxpoints);
    request->maxgroups = static_cast<int>(maxgroups);
    bool ok = true;
    for (const statement_node* node = proc->next; node != nullptr; node = node->next) {
        report_statement statement;
        statement.line = node->line;
        const std::string keyword = keyword_of(node);
        // RUN and QUIT carry nothing. GRAPH sets no fields here and goes straight to read_data.
        if (keyword == "RUN" || keyword == "QUIT") continue;
        if (keyword == "YIELDCURVE") {
            statement.what = report_statement::kind::yield_curve;
            statement.x = upper(text_of(node, kX));
            statement.y = upper(text_of(node, kY));
            statement.label = text_of(node, kLabel);
            // A YIELDCURVE without both X= and Y= is logged and not kept.
            if (statement.x.empty() || statement.y.empty()) {
                xpmlog(598, 7415, node->line);
                ok = false;
                continue;
            }
        } else if (keyword == "NAVIGATE") {
            statement.what = report_statement::kind::navigate;
            statement.actions = names_of(node, kActions);
            // VAR= and VALUE= default to 0; report_navigate prefers a number written after the
            // action, as in BYGROUP2, over VAR=.
            statement.variable = static_cast<int>(number_of(node, kVariable, 0));
            statement.value = static_cast<int>(number_of(node, kValue, 0));
        }
        // DATA is read last for every kind, so a statement whose DATA= fails is dropped even when
        // its other fields were read.
        if (!read_data(node, keyword, &statement)) {
            ok = false;
            continue;
        }
        request->statements.push_back(std::move(statement));
    }
    return ok;
}

std::string report_member_name(const report_statement& statement) {
    // Gives "LIBREF.MEMBER", already upper-cased by read_data, for log messages and section
    // headings.
    return statement.libref + "." + statement.member;
}

std::string report_svg_path(const report_request& request, const std::string& member, int group) {
    std::string dir = request.svgdir;
    // Without SVGDIR=, files go beside OUT=, or into "." when OUT= has no slash.
    if (dir.empty()) {
        size_t slash = request.out.find_last_of('/');
        dir = slash == std::string::npos ? "." : request.out.substr(0, slash);
    }
    std::string name;
    for (char c : member) name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // With OUT=rep/page.html, the name "SIMSTAT" and group 3, the result is "rep/simstat_3.svg".
    return dir + "/" + name + "_" + std::to_string(group) + ".svg";
}
