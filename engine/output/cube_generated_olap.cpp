// The PROC CUBE steps of a cube: the old cube deleted, then the cube with its hierarchies (one
// per ordering of the crossed members of each hierarchy, capped), dimensions, one AGGREGATION
// per page (several for a simulation, by its horizons, output variables and cases), the super
// aggregation over the base pages and the measures.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/output/cube_definitions_internal.h"
#include "host/print.h"

namespace {

// Joins the levels with a blank after each one, so [a, b] gives "a b ". That fits the "LEVELS=(
// top %s)" slot, which closes with its own parenthesis.
std::string level_list(const std::vector<std::string>& levels) {
    std::string text;
    for (const std::string& level : levels) text += level + " ";
    return text;
}

// The name of a HIERARCHY statement by the cube's name format; `number` counts from 1.
std::string hierarchy_name(const CubeDefinition& cube, const std::vector<std::string>& levels, int number) {
    // Name format 1 joins the levels with underscores and cuts the result to 32 characters, and a
    // lone level gets a trailing underscore, so ["region"] gives "region_". Other formats give
    // h<number>_<first>_<last>, such as "h2_region_city", and format 3 first cuts the first and
    // last level to 13 characters each.
    if (cube.name_format == 1) {
        std::string name;
        for (size_t i = 0; i < levels.size(); ++i) name += (i ? "_" : "") + levels[i];
        if (levels.size() == 1) name += "_";
        return name.substr(0, 32);
    }
    std::string first = levels.front(), last = levels.back();
    if (cube.name_format == 3) {
        first = first.substr(0, 13);
        last = last.substr(0, 13);
    }
    return cube_format("h%i_%s_%s", number, first.c_str(), last.c_str());
}

// The runs of a hierarchy: a member and the crossed members directly after it.
std::vector<std::vector<std::string>> runs_of(const std::vector<std::string>& members, const std::vector<bool>& crossed) {
    // A member starts a new run unless it is marked crossed, and the first member starts one
    // whatever its mark. For example, members a b c d with marks no yes no yes give the runs [a b]
    // and [c d].
    std::vector<std::vector<std::string>> runs;
    for (size_t i = 0; i < members.size(); ++i) {
        if (runs.empty() || !crossed[i]) runs.emplace_back();
        runs.back().push_back(members[i]);
    }
    return runs;
}

// Every ordering of the hierarchy's levels: the permutations of each run (in lexicographic
// order of positions) combined with those of the runs after it, at most `room` of them.
// *total gets how many there are in all.
std::vector<std::vector<std::string>> orderings(const std::vector<std::vector<std::string>>& runs, size_t room,
                                                double* total) {
    // Starts from one empty ordering so that the first run's permutations extend it. With no runs
    // the result stays that one empty ordering, which the caller skips.
    std::vector<std::vector<std::string>> result{{}};
    *total = 1;
    for (const auto& run : runs) {
        std::vector<size_t> positions(run.size());
        for (size_t i = 0; i < positions.size(); ++i) positions[i] = i;
        std::vector<std::vector<size_t>> permutations;
        do {
            permutations.push_back(positions);
        } while (std::next_permutation(positions.begin(), positions.end()) && permutations.size() <= room);
        // The full count is the product of run.size()! over the runs, kept as a double for large
        // factorials; the runs [a b] and [c d] give 2 * 2 = 4.
        double count = 1;
        for (size_t k = 2; k <= run.size(); ++k) count *= static_cast<double>(k);
        *total *= count;
        std::vector<std::vector<std::string>> next;
        // std::next_permutation walks the positions in lexicographic order, so each run's written
        // order comes first. Each prefix is then extended by every permutation until room
        // orderings exist: with room 3, the runs [a b] and [c d] give a b c d, a b d c and b a c
        // d, while total still reports 4.
        for (const auto& prefix : result)
            for (const auto& permutation : permutations) {
                if (next.size() >= room) break;
                std::vector<std::string> levels = prefix;
                for (size_t p : permutation) levels.push_back(run[p]);
                next.push_back(std::move(levels));
            }
        result = std::move(next);
    }
    return result;
}

void print_dimensions(CubeDefinition& cube, CubeStep* step) {
    bool crossed = false;
    for (const auto& marks : cube.hierarchy_crossed)
        for (bool mark : marks) crossed = crossed || mark;
    std::string names;
    for (const std::string& name : cube.hierarchy_names) names += name + " ";
    // Reads the hierarchy_names that print_hierarchies filled. One member list with nothing
    // crossed gives a single hierarchy, so the dimension takes that hierarchy's name; otherwise
    // all hierarchies go into one dimension called dim.
    if (!cube.hierarchy_names.empty()) {
        if (cube.hierarchy_members.size() == 1 && !crossed)
            step->push_back(cube_format("DIMENSION %s HIERARCHIES=( %s);", cube.hierarchy_names.front().c_str(), names.c_str()));
        else
            step->push_back(cube_format("DIMENSION dim HIERARCHIES=( %s);", names.c_str()));
    }
    if (cube.several_horizons) {
        step->push_back("HIERARCHY horizon LEVELS=( _date_ );");
        step->push_back("DIMENSION horizon HIERARCHIES=( horizon );");
    }
    if (cube.several_outputs) {
        step->push_back(cube_format("HIERARCHY var LEVELS=( vars %s );",
                                    cube.kind == kCubeSimulation ? "SimulationPart" : "OutputVariable"));
        step->push_back("DIMENSION var HIERARCHIES=( var );");
    }
    if (cube.with_cases) {
        step->push_back("HIERARCHY category LEVELS=( SC SimulationCase );");
        step->push_back("DIMENSION category HIERARCHIES=( category );");
    }
}

// The level prefixes and WHERE= suffixes of a page's AGGREGATION statements, in order.
std::vector<std::pair<std::string, std::string>> aggregation_forms(const CubeDefinition& cube) {
    const std::string part = cube.part_name;
    if (cube.kind == kCubeMain) return {{"top", ""}};
    if (cube.kind == kCubeScenario) {
        if (!cube.several_outputs) return {{"top", ""}};
        // A scenario with several output variables gets a second form. That form aggregates the
        // one output variable named by part_name, without its OutputVariable level.
        return {{"vars OutputVariable top", ""}, {"vars top", "(WHERE=(OutputVariable=\"" + part + "\"))"}};
    }
    const std::string date = cube.several_horizons ? "_date_ " : "";
    const bool v = cube.several_outputs, c = cube.with_cases;
    const std::string by_part = "(WHERE=(SimulationPart=\"" + part + "\"))";
    // A simulation starts each form with _date_ when it has several horizons. Cases and outputs
    // each double the forms: one form keeps the detailed level, and one filters to case 0 or to
    // part_name, so with both there are four.
    if (v && c)
        return {{date + "SC SimulationCase vars SimulationPart top", ""},
                {date + "SC vars SimulationPart top", "(WHERE=(SimulationCase=0))"},
                {date + "SC SimulationCase vars top", by_part},
                {date + "SC vars top", "(WHERE=(SimulationCase=0 AND SimulationPart=\"" + part + "\"))"}};
    if (v) return {{date + "vars SimulationPart top", ""}, {date + "vars top", by_part}};
    if (c) return {{date + "SC SimulationCase top", ""}, {date + "SC top", "(WHERE=(SimulationCase=0))"}};
    return {{date + "top", ""}};
}

void print_aggregations(const CubeDefinition& cube, CubeStep* step) {
    const auto forms = aggregation_forms(cube);
    // Each page gets one AGGREGATION per form, over the class variables whose bit is set in its
    // mask. With class variables a b c, mask 5 lists "a c " and reads the table <base name>_5.
    for (uint32_t mask : cube.page_masks) {
        std::string names;
        for (size_t v = 0; v < cube.class_names.size(); ++v)
            if ((mask >> v & 1u) != 0) names += cube.class_names[v] + " ";
        for (const auto& [prefix, suffix] : forms)
            step->push_back(cube_format("AGGREGATION %s %s/ TABLE = %s.%s_%u%s;", prefix.c_str(), names.c_str(),
                                        cube.data_lib.c_str(), cube.base_name.c_str(), mask, suffix.c_str()));
    }
    // The super aggregation reads the <base name>_s view, which create_results_datasets makes only
    // when there are several base pages, and it lists every class variable.
    if (cube.base_pages <= 1) return;
    std::string levels = "top ";
    if (cube.several_outputs)
        levels += cube_format("vars %s ", cube.kind == kCubeSimulation ? "SimulationPart" : "OutputVariable");
    if (cube.several_horizons) levels += "_date_ ";
    if (cube.with_cases) levels += "SC SimulationCase ";
    for (const std::string& name : cube.class_names) levels += name + " ";
    step->push_back(cube_format("AGGREGATION %s/ table=%s.%s_s;", levels.c_str(), cube.data_lib.c_str(),
                                cube.base_name.c_str()));
}

}  // namespace

void print_hierarchies(CubeDefinition& cube, CubeStep* step) {
    int number = 0;
    // room is the number of orderings still allowed across all hierarchies. It starts at
    // kCubeMostOrderings and shrinks by what each hierarchy uses.
    size_t room = kCubeMostOrderings;
    double all = 0;
    for (size_t h = 0; h < cube.hierarchy_members.size(); ++h) {
        double total = 0;
        const auto runs = runs_of(cube.hierarchy_members[h], cube.hierarchy_crossed[h]);
        // Every hierarchy keeps its written order, so that each level stays in some hierarchy.
        const auto each = orderings(runs, room > 0 ? room : 1, &total);
        all += total;
        for (const auto& levels : each) {
            // A hierarchy without members yields one empty ordering, which gets no statement and
            // no number.
            if (levels.empty()) continue;
            const std::string name = hierarchy_name(cube, levels, ++number);
            cube.hierarchy_names.push_back(name);
            step->push_back(cube_format("HIERARCHY %s LEVELS=( top %s);", name.c_str(), level_list(levels).c_str()));
        }
        // Once room reaches 0, each later hierarchy still gets one ordering. For example, with a
        // cap of 10, a first hierarchy of 24 orderings writes 10, and the next one writes only its
        // written order.
        room = room > each.size() ? room - each.size() : 0;
    }
    // all sums the uncapped counts, so this logs only when some orderings were left out and at
    // least one hierarchy was written.
    if (all > static_cast<double>(number) && number > 0)
        xpslog("%3zThe cube %s has %.0f orderings of its hierarchies' crossed members; the first %i are written as "
               "hierarchies.", cube.base_name.c_str(), all, number);
}

int generate_cube(CubeDefinition& cube) {
    const std::string schema = cube_format("METASVR OLAP_SCHEMA = \"%s\";", cube.schema.c_str());
    CubeStep removal;
    removal.push_back(cube_format("PROC CUBE CUBE=%s PATH=\"%s\" DELETE;", cube.base_name.c_str(), cube.path.c_str()));
    removal.push_back(schema);
    removal.push_back("RUN;");
    // The old cube is deleted in its own step. If that submit fails, nothing else is built and 1
    // is returned.
    if (cube_submit(cube, removal, "the removal of the old cube") != 0) return 1;

    CubeStep step;
    if (!cube.drill_table.empty())
        step.push_back(cube_format("PROC CUBE CUBE=%s PATH=\"%s\" DRILLTHROUGH_TABLE=%s.%s EMPTY_CHAR='';",
                                   cube.base_name.c_str(), cube.path.c_str(), cube.data_lib.c_str(),
                                   cube.drill_table.c_str()));
    else
        step.push_back(cube_format("PROC CUBE CUBE=%s PATH=\"%s\" EMPTY_CHAR='';", cube.base_name.c_str(), cube.path.c_str()));
    step.push_back(schema);
    // print_hierarchies fills the hierarchy_names that print_dimensions lists, so the hierarchies
    // must be written before the dimensions.
    print_hierarchies(cube, &step);
    print_dimensions(cube, &step);
    print_aggregations(cube, &step);
    // Each measure sums the column of the same name and shows it with the measure's format.
    for (const CubeMeasureDef& m : cube.measures)
        step.push_back(cube_format("MEASURE %s AGGR_COLUMN=%s STAT=SUM CAPTION=\"%s\" FORMAT=%s;", m.name.c_str(),
                                   m.name.c_str(), m.name.c_str(), m.format.c_str()));
    step.push_back("RUN;");
    return cube_submit(cube, step, "the cube");
}
