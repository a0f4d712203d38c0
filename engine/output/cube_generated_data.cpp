// The generated tables of a cube: one data step splits the cube's result data set into one table
// per page of the aggregation (named <base name>_<crossing mask>), a view joins the base pages
// when there are several, and, when a metadata library is named, the tables are copied there.
#include <string>

#include "engine/output/cube_definitions_internal.h"

namespace {

bool in_page(uint32_t mask, size_t variable) { return (mask >> variable & 1u) != 0; }

// The keep list opener of the cube's source (set_resds_and_drillds).
std::string source_opener(const CubeDefinition& cube) {
    if (cube.kind == kCubeSimulation)
        return cube_format("simstat(WHERE=(AnalysisNumber=%i) KEEP=\n\t\tAnalysisNumber%s%s%s", cube.analysis_number,
                           cube.with_cases ? "\n\t\tSimulationCase" : "", cube.several_horizons ? "\n\t\t_date_" : "",
                           cube.several_outputs ? "\n\t\tSimulationPart" : "");
    if (cube.kind == kCubeScenario)
        return cube_format("scen(WHERE=(AnalysisNumber=%i) KEEP=\n\t\tAnalysisNumber%s", cube.analysis_number,
                           cube.several_outputs ? "\n\t\tOutputVariable" : "");
    return "summary(KEEP=";
}

}  // namespace

// The columns every table of the cube gets besides the results (add_extra_variables).
void add_extra_variables(const CubeDefinition& cube, CubeStep* step) {
    step->push_back("\tLENGTH top $1;\n\tLABEL top=\"Top Level Aggregation\";\n\ttop=\"+\";");
    if (cube.several_outputs)
        step->push_back(cube_format("\tLENGTH vars $%i;\n\tLABEL vars=\"Output Variables\";\n\tvars=\"%s\";\n\tLABEL "
                                    "%s=\"Output Variables\";",
                                    cube.part_length, cube.part_name.c_str(),
                                    cube.kind == kCubeSimulation ? "SimulationPart" : "OutputVariable"));
    if (cube.with_cases)
        step->push_back("\tLENGTH SC $1;\n\tLABEL SC=\"Simulation Case\";\n\tSC=\"0\";\n\tLABEL "
                        "SimulationCase=\"Simulation Case\";");
}

int create_results_datasets(CubeDefinition& cube) {
    const char* data = cube.data_lib.c_str();
    const char* base = cube.base_name.c_str();
    // The summary holds a cell's row once per simulation horizon when the run has a simulation,
    // with nothing to tell the rows apart: the main cube reads each distinct row once, or its
    // sums would count a cell's values once per horizon.
    std::string source = cube.result_lib + "." + source_opener(cube);
    if (cube.kind == kCubeMain) {
        CubeStep cells;
        std::string columns;
        for (const std::string& name : cube.class_names) columns += (columns.empty() ? "" : ", ") + name;
        for (const CubeMeasureDef& m : cube.measures) columns += ", " + m.name;
        cells.push_back(cube_format("PROC SQL;\n\tCREATE VIEW work.%s_c AS SELECT DISTINCT %s FROM %s.summary;\nQUIT;", base,
                                    columns.c_str(), cube.result_lib.c_str()));
        if (cube_submit(cube, cells, "its result cells") != 0) return 1;
        source = cube_format("work.%s_c(KEEP=", base);
    }
    CubeStep step;
    step.push_back("data");
    for (uint32_t mask : cube.page_masks) {
        step.push_back(cube_format("\t%s.%s_%u(DROP = pagen", data, base, mask));
        for (size_t v = 0; v < cube.class_names.size(); ++v)
            if (!in_page(mask, v)) step.push_back(cube_format("\t%s", cube.class_names[v].c_str()));
        step.push_back(cube_format("\t%s)", cube.kind == kCubeMain ? "" : "AnalysisNumber "));
    }
    step.push_back(cube_format("\t;\n\tSET %s", source.c_str()));
    for (const std::string& name : cube.class_names) step.push_back(cube_format("\t\t%s", name.c_str()));
    for (const CubeMeasureDef& m : cube.measures) step.push_back(cube_format("\t\t%s", m.name.c_str()));
    step.push_back("\t\t);");
    add_extra_variables(cube, &step);
    step.push_back("\n\tpagen = 0;\n");
    for (size_t v = 0; v < cube.class_names.size(); ++v)
        step.push_back(cube_format("\tif ( %s ne %s ) then pagen = pagen + %u;", cube.class_names[v].c_str(),
                                   cube.class_numeric[v] ? "._" : "'+'", 1u << v));
    step.push_back("\n");
    for (uint32_t mask : cube.page_masks)
        step.push_back(cube_format("\tif ( pagen = %u ) then output %s.%s_%u;", mask, data, base, mask));
    step.push_back("RUN;");
    if (cube_submit(cube, step, "its crossing tables") != 0) return 1;

    if (cube.base_pages <= 1) return 0;
    CubeStep view;
    view.push_back(cube_format("PROC SQL;\n\tCREATE VIEW %s.%s_s AS", data, base));
    for (int i = 0; i < cube.base_pages; ++i) {
        const uint32_t mask = cube.page_masks[static_cast<size_t>(i)];
        if (i + 1 < cube.base_pages)
            view.push_back(cube_format("\tSELECT * FROM %s.%s_%u\n\tOUTER UNION CORR", data, base, mask));
        else
            view.push_back(cube_format("\tSELECT * FROM %s.%s_%u;\nQUIT;", data, base, mask));
    }
    return cube_submit(cube, view, "the view over its base crossings");
}

int register_metadata(CubeDefinition& cube) {
    // Without a metadata library there is nothing to register the tables in.
    if (cube.meta_lib.empty()) return 0;
    auto names = [&](CubeStep* step) {
        if (!cube.drill_table.empty() && cube.kind != kCubeScenario)
            step->push_back(cube_format("\t%s", cube.drill_table.c_str()));
        for (uint32_t mask : cube.page_masks) step->push_back(cube_format("\t%s_%u", cube.base_name.c_str(), mask));
    };
    CubeStep step;
    step.push_back(cube_format("LIBNAME olap_mr META LIBRARY=\"%s\"\n\tMETAOUT=META;", cube.meta_lib.c_str()));
    if (cube_submit(cube, step, "its metadata library") != 0) return 1;
    step.clear();
    step.push_back("PROC DATASETS LIBRARY = olap_mr NOLIST NODETAILS;\n\tDELETE");
    names(&step);
    if (cube.base_pages > 1) step.push_back(cube_format("\t%s_s(MEMTYPE=VIEW)", cube.base_name.c_str()));
    step.push_back("\t;\n\tRUN;");
    if (cube_submit(cube, step, "the removal of its old metadata tables") != 0) return 1;
    step.clear();
    step.push_back(cube_format("PROC DATASETS LIBRARY = %s NOLIST NODETAILS;\n\tCOPY OUT=olap_mr;\n\tSELECT",
                               cube.data_lib.c_str()));
    names(&step);
    step.push_back("\t/ MEMTYPE=DATA;");
    if (cube.base_pages > 1) step.push_back(cube_format("\tSELECT\n\t %s_s\n\t/ MEMTYPE=VIEW;", cube.base_name.c_str()));
    step.push_back("RUN;");
    return cube_submit(cube, step, "the copy of its tables into the metadata library");
}
