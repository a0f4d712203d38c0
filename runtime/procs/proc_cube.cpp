// PROC CUBE: builds a result cube from the tables a run generated, or deletes one. Each
// AGGREGATION becomes a table of its level columns and the sums of the measures over the rows
// of its source table (after its WHERE=); the drill-through table is copied whole; description
// tables hold the schema, the hierarchies with their ordered levels, the dimensions, the measures
// and the aggregations with their sources. The cube is one file, <PATH>/<cube>.qor7bcube, written
// whole or not at all (runtime/storage/cube_file.h).
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "host/missing.h"
#include "host/print.h"
#include "runtime/procs/cube_request.h"
#include "runtime/procs/procedures.h"
#include "runtime/procs/record_io.h"
#include "runtime/storage/cube_file.h"

namespace qor::runtime {

namespace {

constexpr const char* kProc = "CUBE";

// Logs the message with the statement's line and returns false, so a bool function can end with
// `return error(...)`. delete_cube and proc_cube ignore the result and return 1 themselves.
bool error(const std::string& text, int line) {
    xpslog("%1zPROC CUBE (line %i): %s.", line, text.c_str());
    return false;
}

// Only trailing blanks and NUL bytes are dropped; leading blanks stay. For example, "  ab  "
// becomes "  ab", and an all-blank value becomes the empty string.
std::string trimmed(std::string_view text) {
    size_t n = text.size();
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\0')) --n;
    return std::string(text.substr(0, n));
}

// A character value becomes its text with trailing blanks and NULs trimmed. A missing number
// becomes the default CubeValue, the same value the measure columns use for a group with no value.
CubeValue value_of(const unsigned char* record, const ds_variable& v) {
    if (v.type != QOR_VAR_NUMERIC) return CubeValue::of_text(trimmed(record_text(record, v)));
    const double number = record_number(record, v);
    return is_missing(number) ? CubeValue{} : CubeValue::of_number(number);
}

// The value as a part of a grouping key: its kind, then its bytes, so that distinct values
// never share a key.
void append_key(std::string* key, const CubeValue& value) {
    // A null level adds only 'M'. A text level carries its length, so concatenated levels cannot
    // run together: "a","bc" gives "C1:aC2:bc" while "ab","c" gives "C2:abC1:c".
    if (value.null) {
        *key += 'M';
    } else if (value.is_text) {
        *key += 'C' + std::to_string(value.text.size()) + ':' + value.text;
    } else {
        // A number contributes 'N' and then the 8 bytes of the double. These bytes may include
        // NULs, which is why they go in through append with an explicit size.
        char bytes[sizeof(double)];
        std::memcpy(bytes, &value.number, sizeof bytes);
        *key += 'N';
        key->append(bytes, sizeof bytes);
    }
}

// Matches ignore case through upper_word. Each call scans every level of every HIERARCHY.
bool is_level(const CubeRequest& request, const std::string& level) {
    for (const CubeHierarchy& h : request.hierarchies)
        for (const std::string& each : h.levels)
            if (upper_word(each) == upper_word(level)) return true;
    return false;
}

// One AGGREGATION: its rows grouped by its levels, each measure summed over the non-missing
// values (a group without one holds null).
bool build_aggregation(const CubeRequest& request, const CubeAggregation& aggregation, int number, CubeTable* table) {
    // Each level is checked against the request before the source table is opened, so an unknown
    // level fails without reading any rows.
    for (const std::string& level : aggregation.levels)
        if (!is_level(request, level))
            return error("the level " + level + " of the AGGREGATION is not a level of any HIERARCHY", aggregation.line);
    if (!dataset_exists(aggregation.table.name))
        return error("the table " + aggregation.table.name.text() + " of the AGGREGATION does not exist", aggregation.line);
    RecordReader reader;
    // When open fails, false is returned with no message from this function.
    if (!reader.open(aggregation.table, kProc)) return false;
    const auto& variables = reader.variables();
    std::vector<int> levels, measures;
    // The level columns come first in the output table, in the order the AGGREGATION lists them.
    // Any column that is not numeric is flagged as text.
    for (const std::string& level : aggregation.levels) {
        const int at = find_variable(variables, level);
        if (at < 0) return error("the level " + level + " is not a column of " + reader.name(), aggregation.line);
        levels.push_back(at);
        table->columns.push_back({variables[static_cast<size_t>(at)].name, variables[static_cast<size_t>(at)].type != QOR_VAR_NUMERIC});
    }
    // Every MEASURE of the request is summed in every aggregation. Each source table must
    // therefore hold every measure column as a numeric column.
    for (const CubeMeasure& measure : request.measures) {
        const int at = find_variable(variables, measure.column);
        if (at < 0) return error("the column " + measure.column + " of MEASURE " + measure.name + " is not in " + reader.name(), measure.line);
        if (variables[static_cast<size_t>(at)].type != QOR_VAR_NUMERIC)
            return error("the column " + measure.column + " of MEASURE " + measure.name + " in " + reader.name() +
                             " holds characters: a measure is summed and must be numeric",
                         measure.line);
        measures.push_back(at);
        table->columns.push_back({measure.name, false});
    }
    // The number comes from proc_cube's loop and starts at 1, so the second AGGREGATION becomes
    // "aggregation_2".
    table->name = "aggregation_" + std::to_string(number);
    // levels holds the level values of the group's first row. sums and seen run parallel to the
    // measures vector.
    struct Group {
        std::vector<CubeValue> levels;
        std::vector<double> sums;
        std::vector<bool> seen;
    };
    // Because the groups sit in a std::map keyed by the byte key, the output rows come in key byte
    // order rather than the order the rows were read.
    std::map<std::string, Group> groups;
    while (const unsigned char* record = reader.next()) {
        std::string key;
        std::vector<CubeValue> values;
        for (int at : levels) {
            values.push_back(value_of(record, variables[static_cast<size_t>(at)]));
            append_key(&key, values.back());
        }
        // try_emplace default-constructs a Group only for a key not seen before, and fresh is true
        // only then.
        auto [it, fresh] = groups.try_emplace(key);
        Group& group = it->second;
        // The level values are moved in only for a new group. Later rows with the same key discard
        // their values, which are identical to the stored ones.
        if (fresh) {
            group.levels = std::move(values);
            group.sums.assign(measures.size(), 0.0);
            group.seen.assign(measures.size(), false);
        }
        // Example: a group whose measure values are 3, missing and 4 gets a sum of 7 with seen
        // set. If every value is missing, seen stays false and the output cell is null rather than
        // 0.
        for (size_t m = 0; m < measures.size(); ++m) {
            const double x = record_number(record, variables[static_cast<size_t>(measures[m])]);
            if (is_missing(x)) continue;
            group.sums[m] += x;
            group.seen[m] = true;
        }
    }
    // next() returns null both at the end of the data and on an error; failed() tells the two
    // apart.
    if (reader.failed()) return false;
    // Each row is the level values followed by one value per measure, matching the column order
    // built above.
    for (auto& [key, group] : groups) {
        std::vector<CubeValue> row = group.levels;
        for (size_t m = 0; m < measures.size(); ++m)
            row.push_back(group.seen[m] ? CubeValue::of_number(group.sums[m]) : CubeValue{});
        table->rows.push_back(std::move(row));
    }
    return true;
}

// The drill-through table: every row and column of the table named.
bool copy_drillthrough(const CubeRequest& request, CubeTable* table) {
    if (!dataset_exists(request.drillthrough.name))
        return error("the drill-through table " + request.drillthrough.name.text() + " does not exist", request.line);
    RecordReader reader;
    if (!reader.open(request.drillthrough, kProc)) return false;
    table->name = "drillthrough";
    // The columns copy the names and text/number kinds of the source. The values pass through
    // value_of, so text loses trailing blanks and missing numbers become null.
    for (const ds_variable& v : reader.variables()) table->columns.push_back({v.name, v.type != QOR_VAR_NUMERIC});
    while (const unsigned char* record = reader.next()) {
        std::vector<CubeValue> row;
        for (const ds_variable& v : reader.variables()) row.push_back(value_of(record, v));
        table->rows.push_back(std::move(row));
    }
    return !reader.failed();
}

// The second member is true for a text column and false for a numeric one.
CubeColumn text_column(const char* name) { return {name, true}; }
CubeColumn number_column(const char* name) { return {name, false}; }

// The description tables: what the cube is made of, for a reader that has only the file.
void describe(const CubeRequest& request, const std::vector<CubeTable>& aggregations, std::vector<CubeTable>* tables) {
    // The cube table has a single row. Its drillthrough cell names the table that
    // copy_drillthrough creates, or is null when there is none.
    CubeTable cube{"cube", {text_column("name"), text_column("schema"), text_column("drillthrough"),
                            text_column("empty_char"), number_column("format_version")}, {}};
    cube.rows.push_back({CubeValue::of_text(request.cube), CubeValue::of_text(request.schema),
                         request.has_drillthrough ? CubeValue::of_text("drillthrough") : CubeValue{},
                         CubeValue::of_text(request.empty_char), CubeValue::of_number(kCubeFormatVersion)});
    // Positions count from 1. For example, hierarchy H with levels A and B gives the rows (H,1,A)
    // and (H,2,B).
    CubeTable hierarchies{"hierarchies", {text_column("hierarchy"), number_column("position"), text_column("level")}, {}};
    for (const CubeHierarchy& h : request.hierarchies)
        for (size_t i = 0; i < h.levels.size(); ++i)
            hierarchies.rows.push_back({CubeValue::of_text(h.name), CubeValue::of_number(static_cast<double>(i + 1)),
                                        CubeValue::of_text(h.levels[i])});
    CubeTable dimensions{"dimensions", {text_column("dimension"), number_column("position"), text_column("hierarchy")}, {}};
    for (const CubeDimension& d : request.dimensions)
        for (size_t i = 0; i < d.hierarchies.size(); ++i)
            dimensions.rows.push_back({CubeValue::of_text(d.name), CubeValue::of_number(static_cast<double>(i + 1)),
                                       CubeValue::of_text(d.hierarchies[i])});
    CubeTable measures{"measures", {text_column("measure"), text_column("aggr_column"), text_column("stat"),
                                    text_column("caption"), text_column("format")}, {}};
    for (const CubeMeasure& m : request.measures)
        measures.rows.push_back({CubeValue::of_text(m.name), CubeValue::of_text(m.column), CubeValue::of_text(m.stat),
                                 CubeValue::of_text(m.caption), CubeValue::of_text(m.format)});
    // Row i pairs request aggregation i with built table i. This relies on proc_cube building
    // every aggregation, in order, before calling describe. row_count is the number of groups.
    CubeTable sources{"aggregations", {text_column("aggregation_table"), text_column("levels"), text_column("source"),
                                       number_column("row_count")}, {}};
    for (size_t i = 0; i < request.aggregations.size(); ++i) {
        std::string levels;
        // The levels are joined with single spaces, for example "region year".
        for (const std::string& level : request.aggregations[i].levels) levels += (levels.empty() ? "" : " ") + level;
        sources.rows.push_back({CubeValue::of_text(aggregations[i].name), CubeValue::of_text(levels),
                                CubeValue::of_text(request.aggregations[i].table_text),
                                CubeValue::of_number(static_cast<double>(aggregations[i].rows.size()))});
    }
    // The description tables are pushed first, ahead of the aggregation and drill-through tables
    // that proc_cube appends.
    tables->push_back(std::move(cube));
    tables->push_back(std::move(hierarchies));
    tables->push_back(std::move(dimensions));
    tables->push_back(std::move(measures));
    tables->push_back(std::move(sources));
}

// Deletion needs only PATH= and the cube name. No directory check is made, unlike when a cube is
// built.
int delete_cube(const CubeRequest& request) {
    if (!request.has_path) {
        error("DELETE needs the PATH= of the cube " + request.cube, request.line);
        return 1;
    }
    const std::string place = cube_file_path(request.path, request.cube);
    if (std::remove(place.c_str()) == 0) {
        xpslog("%3zThe cube %s was deleted.", request.cube.c_str());
        return 0;
    }
    // errno is read straight after remove. A missing file counts as success (return 0) with a
    // note; any other error returns 1.
    if (errno == ENOENT) {
        xpslog("%3zThe cube %s does not exist: nothing was deleted.", request.cube.c_str());
        return 0;
    }
    xpslog("%1zPROC CUBE: the cube file %s could not be deleted: %s.", place.c_str(), std::strerror(errno));
    return 1;
}

}  // namespace

int proc_cube(qor_step* step) {
    std::vector<StepStatement> statements;
    if (!read_step_statements(step, kProc, &statements)) return 1;
    CubeRequest request;
    if (!read_cube_request(statements, &request)) return 1;
    if (request.remove) return delete_cube(request);
    struct stat info{};
    // stat must succeed and report a directory, otherwise the step stops before any table is read.
    if (stat(request.path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        error("the PATH= directory " + request.path + " does not exist", request.line);
        return 1;
    }
    std::vector<CubeTable> tables;
    for (size_t i = 0; i < request.aggregations.size(); ++i) {
        CubeTable table;
        // Any failure returns before write_cube_file is called, so no cube file is written.
        if (!build_aggregation(request, request.aggregations[i], static_cast<int>(i + 1), &table)) return 1;
        tables.push_back(std::move(table));
    }
    std::vector<CubeTable> all;
    // describe reads the row counts of the built tables, so it must run before those tables are
    // moved into all.
    describe(request, tables, &all);
    // After the move, the elements of tables are moved-from and are not read again.
    for (CubeTable& t : tables) all.push_back(std::move(t));
    if (request.has_drillthrough) {
        CubeTable drill;
        if (!copy_drillthrough(request, &drill)) return 1;
        all.push_back(std::move(drill));
    }
    const std::string place = cube_file_path(request.path, request.cube);
    std::string reason;
    // On failure, write_cube_file fills reason, and that text is logged.
    if (!write_cube_file(place, all, &reason)) {
        xpslog("%1zPROC CUBE: the cube file %s could not be written: %s.", place.c_str(), reason.c_str());
        return 1;
    }
    xpslog("%3zThe cube %s was written with %i aggregations and %i measures.", request.cube.c_str(),
           static_cast<int>(request.aggregations.size()), static_cast<int>(request.measures.size()));
    return 0;
}

}  // namespace qor::runtime
