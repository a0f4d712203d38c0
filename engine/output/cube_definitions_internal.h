// The definition of one cube while its source is generated (engine/output/cube_definitions*.cpp):
// names and libraries from the output options, the flags of its analysis, the class variables
// and pages of the run's aggregation, and the measures its source table holds.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/tables/control_structure.h"

struct RSKANLPROC;
struct RSKOUTOBJ;

// Kinds of cube: the project's main cube, a simulation's, a scenario's or mark-to-market's.
enum : int { kCubeMain = 0, kCubeSimulation = 1, kCubeScenario = 3 };

// The most HIERARCHY statements one cube writes for the orderings of crossed members (a run of
// five crossed members has 120). Beyond it the first orderings are written and a note says so; a
// hierarchy after the cap is reached still writes its members in their written order.
constexpr int kCubeMostOrderings = 120;

struct CubeMeasureDef {
    std::string name;     // the measure and its column in the source table
    std::string format;
};

struct CubeDefinition {
    RSKCON* con = nullptr;
    RSKANLPROC* analysis = nullptr;
    int kind = kCubeMain;
    int analysis_number = 0;             // 0 for the main cube
    bool several_outputs = false;        // V: more than one output variable
    bool several_horizons = false;       // H: a simulation with more than one horizon
    bool with_cases = false;             // C: a simulation with case information
    std::string part_name;               // the analysis's first output variable (V's WHERE=)
    std::vector<std::string> part_names; // a simulation's output variables, as SimulationPart names them
    double date = 0;                     // a one-horizon simulation's horizon date; missing: the run's
    int part_length = 8;                 // LENGTH of the vars column

    // From the output options (defaults where an option is empty).
    std::string folder, path, olap_lib, data_lib, meta_lib, schema, host, domain;
    std::string base_name;               // "<cube name or project>_<analysis number>"
    std::string drill_table;             // empty: no drill-through table
    std::string project;
    std::string result_lib;              // library of the run's result data sets
    std::string source;                  // result data set of the cube: summary, simstat, scen
    int name_format = 1;                 // hierarchy name format 1, 2 or 3

    // The aggregation: class variables in class-variable order, pages in page order.
    std::vector<std::string> class_names;
    std::vector<bool> class_numeric;
    std::vector<uint32_t> page_masks;
    int base_pages = 0;
    // The hierarchies of the cross-classification: member names and their crossed marks.
    std::vector<std::vector<std::string>> hierarchy_members;
    std::vector<std::vector<bool>> hierarchy_crossed;

    std::vector<CubeMeasureDef> measures;
    std::vector<std::string> hierarchy_names;   // as written, for the DIMENSION statement
};

// A step of generated source: lines submitted together, the last one running them.
using CubeStep = std::vector<std::string>;

// Submits one step (reset line first; NOTES and SOURCE on only with the debug option). 0, or 1
// after a message naming the cube and what the step was for.
int cube_submit(CubeDefinition& cube, const CubeStep& step, const char* what);

// The data step that splits the results into one table per page, and the view over the base
// pages (cube_generated_data.cpp). 0 or 1.
int create_results_datasets(CubeDefinition& cube);
// The columns every table of the cube gets besides the results (add_extra_variables): top,
// and vars and SC as the cube's dimensions need them.
void add_extra_variables(const CubeDefinition& cube, CubeStep* step);
// A simulation cube's drill-through table, one row per SIMSTAT row of the analysis with the
// cell's summary values beside it (cube_drillthrough.cpp). 0 (also when the cube names none) or 1.
int create_drillthrough_dataset(CubeDefinition& cube);
// The metadata library and the copies of the cube's tables into it, when one is named. 0 or 1.
int register_metadata(CubeDefinition& cube);
// The PROC CUBE steps: the old cube deleted, then the cube built (cube_generated_olap.cpp). 0 or 1.
int generate_cube(CubeDefinition& cube);
// The HIERARCHY statements of the cross-classification, appended to the step, their names kept
// in cube.hierarchy_names.
void print_hierarchies(CubeDefinition& cube, CubeStep* step);

// printf into a std::string.
std::string cube_format(const char* format, ...) __attribute__((format(printf, 1, 2)));
