// The drill-through table of a simulation cube: one row per SIMSTAT row of the analysis (each
// crossing's cells by horizon, case and output variable) with its value at risk and bounds, the
// sign of exposure-type output variables turned as the cube shows them, beside each row the
// summary values of the same cell and, when the run wrote densities, the row's density. Rows are joined on the cell's class variables: the cell's
// summary row is the one that belongs to it, whatever order either table was written in.
#include <cstring>
#include <string>
#include <vector>

#include "engine/output/cube_definitions_internal.h"
#include "engine/output/rskgds.h"
#include "host/dataset.h"
#include "host/print.h"

namespace {

// The columns of `wanted` that the result data set holds, in the order of `wanted`. Empty when
// the data set cannot be read.
std::vector<std::string> columns_held(CubeDefinition& cube, const char* member, const std::vector<const char*>& wanted) {
    std::vector<std::string> held;
    RSKGDSHANDLE handle;
    rskgds_name(&handle, cube.result_lib.c_str(), member, -1, 0);
    if (rskgdso(cube.con, &handle) != 0) return held;
    for (const char* name : wanted) {
        int number = 0;
        if (xvfind(handle.dataset, name, static_cast<int>(std::strlen(name)), &number, 0) == 0) held.push_back(name);
    }
    rskgdsc_handle(cube.con, &handle);
    return held;
}

// An output variable whose value at risk is an exposure: the cube shows its losses with the
// sign turned.
bool is_exposure_part(const std::string& part) { return part == "Exposure"; }

// The statements that turn the sign of the value-at-risk columns of exposure-type output
// variables (adjust_sign_of_pltype_vars); none when the simulation has no such variable. With
// one output variable there is no SimulationPart column: its rows are turned unconditionally.
void adjust_sign(const CubeDefinition& cube, const std::vector<std::string>& var_columns, CubeStep* step) {
    std::string condition;
    for (const std::string& part : cube.part_names)
        if (is_exposure_part(part))
            condition += cube_format("%s\t\tSimulationPart = \"%s\"", condition.empty() ? "" : " OR\n", part.c_str());
    if (condition.empty() || var_columns.empty()) return;
    std::string turn;
    for (const std::string& column : var_columns) turn += cube_format("\t%s = - %s;\n", column.c_str(), column.c_str());
    if (cube.several_outputs)
        step->push_back(cube_format("if (\n%s\n) THEN DO;\n%s\tEND;", condition.c_str(), turn.c_str()));
    else
        step->push_back(turn);
}

// The keys of a drill-through row: the class variables and the dimensions the cube has.
std::vector<std::string> row_keys(const CubeDefinition& cube) {
    std::vector<std::string> keys = cube.class_names;
    if (cube.with_cases) keys.push_back("SimulationCase");
    if (cube.several_horizons) keys.push_back("_date_");
    if (cube.several_outputs) keys.push_back("SimulationPart");
    return keys;
}

// The density of each row, one column per point for each of profit, cdf and pdf
// (transpose_simdens), merged onto the rows by their keys into the drill-through table; a
// merge without keys would pair rows by position, one cell's density beside another's values.
// Without a density the rows alone are the table. 0 or 1.
int add_densities(CubeDefinition& cube, const std::string& rows) {
    const std::vector<std::string> keys = row_keys(cube);
    std::vector<const char*> wanted = {"_X_", "Profit", "CDF", "PDF"};
    for (const std::string& key : keys) wanted.push_back(key.c_str());
    const bool densities = columns_held(cube, "simdens", wanted).size() == wanted.size();
    std::string by;
    for (const std::string& key : keys) by += " " + key;
    const std::string table = cube.data_lib + "." + cube.drill_table;
    if (!densities) {
        CubeStep copy;
        copy.push_back(cube_format("data %s;\n\tSET %s;", table.c_str(), rows.c_str()));
        add_extra_variables(cube, &copy);
        copy.push_back("RUN;");
        return cube_submit(cube, copy, "its drill-through table");
    }
    const char* values[] = {"profit", "cdf", "pdf"};
    std::string parts;
    for (int i = 0; i < 3; ++i) {
        const std::string out = cube_format("work.%s_t%i", cube.base_name.c_str(), i + 1);
        parts += " " + out + "(DROP=_NAME_ _LABEL_)";
        CubeStep transpose;
        transpose.push_back(cube_format("PROC TRANSPOSE PREFIX=%s DATA=%s.simdens(WHERE=(AnalysisNumber=%i)) OUT=%s;",
                                        values[i], cube.result_lib.c_str(), cube.analysis_number, out.c_str()));
        transpose.push_back(cube_format("\tBY%s NOTSORTED;\n\tID _x_;\n\tVAR %s;\nRUN;", by.c_str(), values[i]));
        transpose.push_back(cube_format("PROC SORT DATA=%s;\n\tBY%s;\nRUN;", out.c_str(), by.c_str()));
        if (cube_submit(cube, transpose, "the density of its drill-through table") != 0) return 1;
    }
    CubeStep merge;
    merge.push_back(cube_format("PROC SORT DATA=%s;\n\tBY%s;\nRUN;", rows.c_str(), by.c_str()));
    merge.push_back(cube_format("data %s;\n\tMERGE %s%s;\n\tBY%s;", table.c_str(), rows.c_str(), parts.c_str(),
                                by.c_str()));
    // The levels the cube's tables add, so that a drill from any aggregation finds its rows.
    add_extra_variables(cube, &merge);
    merge.push_back("RUN;");
    return cube_submit(cube, merge, "its drill-through table");
}

}  // namespace

int create_drillthrough_dataset(CubeDefinition& cube) {
    if (cube.drill_table.empty() || cube.kind != kCubeSimulation) return 0;
    const std::string work_rows = cube_format("work.%s_ss", cube.base_name.c_str());

    // The simulation's rows of this analysis with their dimensions.
    const std::vector<std::string> var_columns = columns_held(cube, "simstat", {"VaR", "VaR_L", "VaR_U"});
    // Without a value at risk there is nothing to drill to: the cube is built without the table.
    if (var_columns.empty()) {
        xpslog("%3zThe cube %s has no drill-through table: %s.simstat holds no value at risk.", cube.base_name.c_str(),
               cube.result_lib.c_str());
        cube.drill_table.clear();
        return 0;
    }
    CubeStep rows;
    rows.push_back(cube_format("data %s(DROP=AnalysisNumber);", work_rows.c_str()));
    std::string keep;
    for (const std::string& column : var_columns) keep += " " + column;
    rows.push_back(cube_format("\tSET %s.simstat(WHERE=(AnalysisNumber=%i) KEEP=%s AnalysisNumber", cube.result_lib.c_str(),
                               cube.analysis_number, keep.c_str()));
    for (const std::string& name : cube.class_names) rows.push_back(cube_format("\t\t%s", name.c_str()));
    if (cube.with_cases) rows.push_back("\t\tSimulationCase");
    if (cube.several_horizons) rows.push_back("\t\t_date_");
    if (cube.several_outputs) rows.push_back("\t\tSimulationPart");
    rows.push_back("\t);");
    adjust_sign(cube, var_columns, &rows);
    rows.push_back("RUN;");
    if (cube_submit(cube, rows, "its drill-through rows") != 0) return 1;

    // The summary values of each cell, once per cell (a run with a simulation writes a cell's
    // summary row once per horizon), joined on the class variables.
    const std::vector<std::string> summary_columns = columns_held(cube, "summary", {"MTM", "NINST"});
    std::string cell_columns, picked, join;
    for (const std::string& name : cube.class_names) {
        cell_columns += (cell_columns.empty() ? "" : ", ") + name;
        join += cube_format("%ss.%s = u.%s", join.empty() ? "" : " AND ", name.c_str(), name.c_str());
    }
    for (const std::string& name : summary_columns) {
        cell_columns += ", " + name;
        picked += ", u." + name;
    }
    const std::string joined = cube_format("work.%s_sj", cube.base_name.c_str());
    CubeStep table;
    table.push_back("PROC SQL;");
    if (summary_columns.empty() || join.empty())
        table.push_back(cube_format("\tCREATE TABLE %s AS SELECT * FROM %s;", joined.c_str(), work_rows.c_str()));
    else
        table.push_back(cube_format("\tCREATE TABLE %s AS SELECT s.*%s FROM %s s\n\t\tLEFT JOIN (SELECT DISTINCT %s "
                                    "FROM %s.summary) u\n\t\tON %s;",
                                    joined.c_str(), picked.c_str(), work_rows.c_str(), cell_columns.c_str(),
                                    cube.result_lib.c_str(), join.c_str()));
    table.push_back("QUIT;");
    if (cube_submit(cube, table, "the summary values of its drill-through table") != 0) return 1;
    return add_densities(cube, joined);
}
