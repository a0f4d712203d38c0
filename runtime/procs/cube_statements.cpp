// Reading the statements of a PROC CUBE step: the PROC statement's CUBE=, PATH=,
// DRILLTHROUGH_TABLE=, EMPTY_CHAR= and DELETE, the schema line (METASVR OLAP_SCHEMA=), and
// HIERARCHY, DIMENSION, AGGREGATION and MEASURE. Every fault names its line.
#include <string>
#include <vector>

#include "host/print.h"
#include "runtime/procs/cube_request.h"

namespace qor::runtime {

namespace {

constexpr const char* kProc = "CUBE";

// The message is logged with the line through xpslog. It always returns false, so callers can
// write "return error(...)".
bool error(const std::string& text, int line) {
    xpslog("%1zPROC CUBE (line %i): %s.", line, text.c_str());
    return false;
}

// A value after "=": a word or a quoted text.
bool read_value(TokenCursor& cursor, const std::string& option, std::string* value) {
    // The line is taken before anything is consumed. The value may be any non-punctuation token,
    // including an empty quoted text.
    const int line = cursor.line();
    if (!cursor.accept("=")) return error(option + " needs '=' and a value", line);
    if (cursor.done() || cursor.peek().kind == StepToken::Punct) return error(option + "= needs a value", line);
    *value = cursor.take().text;
    return true;
}

// "( a b c )": names up to the closing parenthesis.
bool read_name_list(TokenCursor& cursor, const std::string& option, std::vector<std::string>* names) {
    const int line = cursor.line();
    // The list must be "=(" then words then ")". For example, "=( year month )" gives {year,
    // month}, and "=()" fails as naming nothing.
    if (!cursor.accept("=") || !cursor.accept("(")) return error(option + " needs =( names )", line);
    while (!cursor.accept(")")) {
        if (cursor.done() || cursor.peek().kind != StepToken::Word)
            return error("the list of " + option + "= is not closed by ')'", line);
        const std::string name = cursor.take().text;
        if (!valid_word_name(name, 32)) return error("\"" + name + "\" in " + option + "= is not a valid name", line);
        names->push_back(name);
    }
    if (names->empty()) return error(option + "= names nothing", line);
    return true;
}

bool read_proc(const StepStatement& st, CubeRequest* request) {
    request->line = st.line;
    // The cursor starts past the first two tokens. Options may come in any order, and a repeated
    // option overwrites the earlier value.
    TokenCursor cursor(st.tokens, 2, st.line);
    bool has_cube = false;
    while (!cursor.done()) {
        const StepToken& option = cursor.take();
        const std::string word = upper_word(option.text);
        if (word == "DELETE") {
            // remove makes read_cube_request skip its completeness checks after all statements are
            // read.
            request->remove = true;
        } else if (word == "CUBE") {
            if (!read_value(cursor, word, &request->cube)) return false;
            if (!valid_word_name(request->cube, 32))
                return error("the cube name \"" + request->cube + "\" is not valid", option.line);
            has_cube = true;
        } else if (word == "PATH") {
            if (!read_value(cursor, word, &request->path)) return false;
            if (request->path.empty()) return error("PATH= is empty", option.line);
            request->has_path = true;
        } else if (word == "EMPTY_CHAR") {
            if (!read_value(cursor, word, &request->empty_char)) {
                // EMPTY_CHAR='' gives an empty quoted text, which read_value takes; anything else failed.
                return false;
            }
        } else if (word == "DRILLTHROUGH_TABLE") {
            if (!cursor.accept("=")) return error("DRILLTHROUGH_TABLE needs '=' and a table", option.line);
            // This branch consumes '=' itself, then read_dataset_spec consumes the table and its
            // options from the same cursor.
            if (!read_dataset_spec(cursor, kProc, &request->drillthrough)) return false;
            request->has_drillthrough = true;
        } else {
            return error("\"" + option.text +
                             "\" is not an option of PROC CUBE (CUBE=, PATH=, DRILLTHROUGH_TABLE=, EMPTY_CHAR= and "
                             "DELETE are)",
                         option.line);
        }
    }
    // CUBE= is required even together with DELETE.
    if (!has_cube) return error("CUBE= is missing", st.line);
    return true;
}

bool read_schema(const StepStatement& st, CubeRequest* request) {
    // Every option must be OLAP_SCHEMA=value, and a repeat overwrites the earlier value. A METASVR
    // statement with no options passes.
    TokenCursor cursor(st.tokens, 1, st.line);
    while (!cursor.done()) {
        const StepToken& option = cursor.take();
        if (upper_word(option.text) != "OLAP_SCHEMA")
            return error("\"" + option.text + "\" is not an option of METASVR (OLAP_SCHEMA= is)", option.line);
        if (!read_value(cursor, "OLAP_SCHEMA", &request->schema)) return false;
    }
    return true;
}

bool read_hierarchy(const StepStatement& st, CubeRequest* request) {
    TokenCursor cursor(st.tokens, 1, st.line);
    CubeHierarchy hierarchy;
    if (cursor.done() || cursor.peek().kind != StepToken::Word || !valid_word_name(cursor.peek().text, 32))
        return error("HIERARCHY needs a valid name", st.line);
    hierarchy.name = cursor.take().text;
    // The order is fixed: the name, then LEVELS, then the list, then nothing else.
    if (upper_word(cursor.take().text) != "LEVELS") return error("HIERARCHY needs LEVELS=( levels )", st.line);
    if (!read_name_list(cursor, "LEVELS", &hierarchy.levels)) return false;
    if (!cursor.done()) return error("\"" + cursor.peek().text + "\" follows the levels of HIERARCHY", st.line);
    // Duplicate names are compared case-insensitively, and only after the statement has parsed, so
    // a malformed duplicate reports its syntax fault first.
    for (const CubeHierarchy& h : request->hierarchies)
        if (upper_word(h.name) == upper_word(hierarchy.name))
            return error("the hierarchy " + hierarchy.name + " is defined twice", st.line);
    request->hierarchies.push_back(std::move(hierarchy));
    return true;
}

bool read_dimension(const StepStatement& st, CubeRequest* request) {
    TokenCursor cursor(st.tokens, 1, st.line);
    CubeDimension dimension;
    if (cursor.done() || cursor.peek().kind != StepToken::Word || !valid_word_name(cursor.peek().text, 32))
        return error("DIMENSION needs a valid name", st.line);
    dimension.name = cursor.take().text;
    if (upper_word(cursor.take().text) != "HIERARCHIES")
        return error("DIMENSION needs HIERARCHIES=( hierarchies )", st.line);
    if (!read_name_list(cursor, "HIERARCHIES", &dimension.hierarchies)) return false;
    if (!cursor.done()) return error("\"" + cursor.peek().text + "\" follows the hierarchies of DIMENSION", st.line);
    // Dimensions are not checked for duplicates here. Their hierarchy names are checked only in
    // read_cube_request, after all statements, so a DIMENSION may come before the HIERARCHY it
    // names.
    request->dimensions.push_back(std::move(dimension));
    return true;
}

// "AGGREGATION levels / TABLE = lib.member(WHERE=(...));"
bool read_aggregation(const StepStatement& st, CubeRequest* request) {
    TokenCursor cursor(st.tokens, 1, st.line);
    CubeAggregation aggregation;
    aggregation.line = st.line;
    // Levels are read up to '/', and each must be a valid word name. They are not compared with
    // any hierarchy's levels here.
    while (!cursor.accept("/")) {
        if (cursor.done() || cursor.peek().kind != StepToken::Word)
            return error("AGGREGATION needs its levels, '/' and TABLE=", st.line);
        const std::string level = cursor.take().text;
        if (!valid_word_name(level, 32)) return error("\"" + level + "\" is not a valid level name", st.line);
        aggregation.levels.push_back(level);
    }
    if (aggregation.levels.empty()) return error("AGGREGATION names no level", st.line);
    if (upper_word(cursor.take().text) != "TABLE" || !cursor.accept("="))
        return error("AGGREGATION needs TABLE= after '/'", st.line);
    const size_t first = cursor.position();
    if (!read_dataset_spec(cursor, kProc, &aggregation.table)) return false;
    // table_text is rebuilt from the tokens that read_dataset_spec consumed. Quoted tokens are
    // wrapped in double quotes, and a blank is put only between two adjacent words, so word, '.',
    // word joins with no blanks.
    for (size_t i = first; i < cursor.position(); ++i) {
        const StepToken& t = cursor.tokens()[i];
        aggregation.table_text += t.kind == StepToken::Quoted ? "\"" + t.text + "\"" : t.text;
        if (t.kind == StepToken::Word && i + 1 < cursor.position() && cursor.tokens()[i + 1].kind == StepToken::Word)
            aggregation.table_text += ' ';
    }
    if (!cursor.done()) return error("\"" + cursor.peek().text + "\" follows the table of AGGREGATION", st.line);
    request->aggregations.push_back(std::move(aggregation));
    return true;
}

bool read_measure(const StepStatement& st, CubeRequest* request) {
    TokenCursor cursor(st.tokens, 1, st.line);
    CubeMeasure measure;
    measure.line = st.line;
    if (cursor.done() || cursor.peek().kind != StepToken::Word || !valid_word_name(cursor.peek().text, 32))
        return error("MEASURE needs a valid name", st.line);
    measure.name = cursor.take().text;
    // Options may come in any order, and a repeated one overwrites the earlier value.
    while (!cursor.done()) {
        const StepToken& option = cursor.take();
        const std::string word = upper_word(option.text);
        std::string value;
        if (word != "AGGR_COLUMN" && word != "STAT" && word != "CAPTION" && word != "FORMAT")
            return error("\"" + option.text + "\" is not an option of MEASURE (AGGR_COLUMN=, STAT=, CAPTION= and FORMAT= are)",
                         option.line);
        if (!read_value(cursor, word, &value)) return false;
        // A format such as NLNUM18.2 or 5.0 reads as one word, or as a word and a number.
        if (word == "FORMAT")
            while (!cursor.done() && cursor.peek().kind == StepToken::Word && cursor.peek().text[0] == '.')
                value += cursor.take().text;
        if (word == "AGGR_COLUMN") measure.column = value;
        else if (word == "STAT") measure.stat = upper_word(value);
        else if (word == "CAPTION") measure.caption = value;
        else measure.format = value;
    }
    // With no options, "MEASURE amount;" gives column amount and stat SUM. STAT is upper-cased
    // when read, so "sum" passes the SUM-only check.
    if (measure.column.empty()) measure.column = measure.name;
    if (measure.stat.empty()) measure.stat = "SUM";
    if (measure.stat != "SUM") return error("the statistic " + measure.stat + " of MEASURE " + measure.name + " is not SUM", st.line);
    if (!valid_word_name(measure.column, 32)) return error("AGGR_COLUMN=" + measure.column + " is not a valid name", st.line);
    for (const CubeMeasure& m : request->measures)
        if (upper_word(m.name) == upper_word(measure.name))
            return error("the measure " + measure.name + " is defined twice", st.line);
    request->measures.push_back(std::move(measure));
    return true;
}

}  // namespace

bool read_cube_request(const std::vector<StepStatement>& statements, CubeRequest* request) {
    // Statements are handled in order, and the first failure stops the whole read. RUN and QUIT
    // are accepted and ignored.
    for (const StepStatement& st : statements) {
        bool ok;
        if (st.keyword == "PROC") ok = read_proc(st, request);
        else if (st.keyword == "METASVR") ok = read_schema(st, request);
        else if (st.keyword == "HIERARCHY") ok = read_hierarchy(st, request);
        else if (st.keyword == "DIMENSION") ok = read_dimension(st, request);
        else if (st.keyword == "AGGREGATION") ok = read_aggregation(st, request);
        else if (st.keyword == "MEASURE") ok = read_measure(st, request);
        else if (st.keyword == "RUN" || st.keyword == "QUIT") ok = true;
        else ok = error("the statement " + st.keyword + " is not valid in PROC CUBE", st.line);
        if (!ok) return false;
    }
    // A DELETE request needs nothing beyond CUBE=. Otherwise the request needs PATH=, at least one
    // AGGREGATION and MEASURE, and every hierarchy a dimension names must be defined; faults found
    // here name the PROC line.
    if (request->remove) return true;
    if (!request->has_path) return error("PATH= is missing", request->line);
    if (request->aggregations.empty()) return error("the cube " + request->cube + " has no AGGREGATION", request->line);
    if (request->measures.empty()) return error("the cube " + request->cube + " has no MEASURE", request->line);
    for (const CubeDimension& d : request->dimensions)
        for (const std::string& h : d.hierarchies) {
            bool known = false;
            // Names are matched case-insensitively. A hierarchy that no dimension uses is not an
            // error.
            for (const CubeHierarchy& each : request->hierarchies) known = known || upper_word(each.name) == upper_word(h);
            if (!known) return error("the dimension " + d.name + " names the hierarchy " + h + ", which is not defined", request->line);
        }
    return true;
}

}  // namespace qor::runtime
