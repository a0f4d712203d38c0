// What a PROC CUBE step asks for, read from its statements: the cube and its directory, or its
// deletion; the hierarchies, dimensions, aggregations with their source tables, and measures.
#pragma once
#include <string>
#include <vector>

#include "runtime/procs/dataset_spec.h"
#include "runtime/procs/step_tokens.h"

namespace qor::runtime {

struct CubeHierarchy {
    std::string name;
    std::vector<std::string> levels;   // in drill order, as written
};

struct CubeDimension {
    std::string name;
    std::vector<std::string> hierarchies;
};

struct CubeAggregation {
    std::vector<std::string> levels;   // as written
    DatasetSpec table;                 // TABLE=, with its WHERE=
    std::string table_text;            // TABLE= as written, for the description table
    int line = 0;
};

struct CubeMeasure {
    std::string name;
    std::string column;                // AGGR_COLUMN=
    std::string stat;                  // STAT=, upper case (SUM)
    std::string caption;
    std::string format;
    int line = 0;
};

struct CubeRequest {
    std::string cube;                  // CUBE=
    std::string path;                  // PATH=
    bool has_path = false;
    bool remove = false;               // DELETE
    DatasetSpec drillthrough;          // DRILLTHROUGH_TABLE=
    bool has_drillthrough = false;
    std::string empty_char;            // EMPTY_CHAR=
    std::string schema;                // METASVR OLAP_SCHEMA=
    std::vector<CubeHierarchy> hierarchies;
    std::vector<CubeDimension> dimensions;
    std::vector<CubeAggregation> aggregations;
    std::vector<CubeMeasure> measures;
    int line = 0;                      // of the PROC statement
};

// Reads the step's statements into a request. false after an error message that names the
// statement's line.
bool read_cube_request(const std::vector<StepStatement>& statements, CubeRequest* request);

}  // namespace qor::runtime
