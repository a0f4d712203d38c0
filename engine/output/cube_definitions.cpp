// The cubes of a run (create_cubes) and one cube (create_cube): the definition from the output
// options, the run's aggregation and the analysis; the measures its source table holds; the
// submission of each generated step, whose status is checked, so that a cube whose source fails
// is reported and the run does not pass for a success.
#include "engine/output/cube_definitions.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/model/submission/code_submission.h"
#include "engine/model/variables/analysis_kinds.h"
#include "engine/output/cube_definitions_internal.h"
#include "engine/output/output_object.h"
#include "engine/output/rskgds.h"
#include "engine/tables/analysis_processing.h"
#include "engine/tables/analysis_record.h"
#include "engine/tables/catalog_table.h"
#include "engine/tables/categories_records.h"
#include "engine/tables/aggregation_records.h"
#include "engine/tables/engine_options_records.h"
#include "engine/tables/name_records.h"
#include "engine/tables/output_records.h"
#include "engine/tables/project_run_records.h"
#include "engine/tables/projects_records.h"
#include "engine/tables/run_block.h"
#include "engine/tables/variable_record.h"
#include "host/dataset.h"
#include "host/kernel.h"
#include "host/missing.h"
#include "host/options.h"
#include "host/print.h"

namespace {

std::string text_of_name(const RSKNAMEREC& name) {
    if (name.text == nullptr) return "";
    std::string text(name.text, name.length);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
    return text;
}

std::string option_text(const RSKNAMEREC& name, const char* fallback) {
    std::string text = text_of_name(name);
    return text.empty() ? std::string(fallback) : text;
}

// "<name>_<number>", its name part cut so that the whole and a suffix of `suffix` characters make
// a member name (at most 32 characters): every name the cube name option accepts gives a cube.
std::string member_base(const std::string& name, int number, size_t suffix) {
    constexpr size_t kMemberName = 32;
    const std::string tail = cube_format("_%i", number);
    const size_t room = kMemberName - std::min(kMemberName, tail.size() + suffix);
    return name.substr(0, std::min(name.size(), room)) + tail;
}

// A measure of a cube kind's table and the format code that chooses its format: i and y a
// count ("5.0"), n and w a ratio ("NLNUM18.2"), m, x and z an amount (the value format option).
struct KindMeasure {
    const char* name;
    char code;
};
constexpr KindMeasure kMainMeasures[] = {
    {"EXPNONET", 'm'}, {"EXPOSURE", 'm'}, {"INSTMAX", 'x'}, {"INSTMEAN", 'x'}, {"INSTMIN", 'x'},
    {"INSTSTD", 'x'},  {"MTM", 'm'},      {"INSTN", 'y'},   {"NINST", 'i'},    {"NMISSING", 'i'},
};
constexpr KindMeasure kSimulationMeasures[] = {
    {"CONDEXPECTEDLOSS", 'z'}, {"ES", 'm'},       {"MAX", 'm'},      {"MEDIAN", 'm'},
    {"MEAN", 'm'},             {"MIN", 'm'},      {"VAR", 'm'},      {"VAREVT", 'z'},
    {"VAR_L", 'm'},            {"VAR_U", 'm'},    {"KURTOSIS", 'n'}, {"SKEWNESS", 'n'},
    {"TAILINDEX", 'w'},        {"VARPCT", 'n'},   {"VARPCT_L", 'n'}, {"VARPCT_U", 'n'},
};
constexpr KindMeasure kScenarioMeasures[] = {
    {"BASECASEVALUE", 'm'}, {"PL", 'm'}, {"PLPCT", 'n'}, {"RETURN", 'n'}, {"VALUE", 'm'},
};

std::string measure_format(const RSKOPTREC* options, char code) {
    if (code == 'i' || code == 'y') return "5.0";
    if (code == 'n' || code == 'w') return "NLNUM18.2";
    const RSKFMTFIELD& f = options->fmtvalue;
    std::string name = f.name_length > 0 ? std::string(f.name, static_cast<size_t>(f.name_length)) : "COMMA";
    const int width = f.width == 65535 ? 16 : f.width;
    const int decimals = f.decimals == 65535 ? 2 : f.decimals;
    return cube_format("%s%i.%i", name.c_str(), width, decimals);
}

// The _date_ of the first row of analysis `number` in a simulation's results; missing when
// there is none or the columns are absent.
double first_horizon_date(qor_dataset* dataset, int number) {
    int analysis_column = 0, date_column = 0;
    if (xvfind(dataset, "AnalysisNumber", 14, &analysis_column, 0) != 0 || xvfind(dataset, "_date_", 6, &date_column, 0) != 0)
        return qor::missing();
    qor_obs_request request{};
    request.dataset = dataset;
    while (xoget(&request, QOR_GET_NEXT) == 0) {
        double analysis = qor::missing(), date = qor::missing();
        if (xvget1f(dataset, analysis_column, &analysis) != 0) break;
        if (analysis != static_cast<double>(number)) continue;
        if (xvget1f(dataset, date_column, &date) != 0) break;
        return date;
    }
    return qor::missing();
}

// The measures of the cube's kind that its source table holds, in the table's order. The
// options that ask for instrument or tail statistics decide whether the run wrote those columns;
// a measure the table lacks is left out rather than named in a step that would then fail.
int choose_measures(CubeDefinition& cube, const RSKOPTREC* options) {
    const KindMeasure* table = kMainMeasures;
    size_t count = sizeof kMainMeasures / sizeof kMainMeasures[0];
    if (cube.kind == kCubeSimulation) {
        table = kSimulationMeasures;
        count = sizeof kSimulationMeasures / sizeof kSimulationMeasures[0];
    } else if (cube.kind == kCubeScenario) {
        table = kScenarioMeasures;
        count = sizeof kScenarioMeasures / sizeof kScenarioMeasures[0];
    }
    RSKGDSHANDLE handle;
    rskgds_name(&handle, cube.result_lib.c_str(), cube.source.c_str(), -1, 0);
    if (rskgdso(cube.con, &handle) != 0) {
        xpslog("%1zThe cube %s cannot be built: its results %s.%s cannot be read.", cube.base_name.c_str(),
               cube.result_lib.c_str(), cube.source.c_str());
        return 1;
    }
    auto holds = [&](const char* name) {
        int number = 0;
        return xvfind(handle.dataset, name, static_cast<int>(std::strlen(name)), &number, 0) == 0;
    };
    for (size_t i = 0; i < count; ++i)
        if (holds(table[i].name)) cube.measures.push_back({table[i].name, measure_format(options, table[i].code)});
    // The flags of a simulation cube follow the columns the run wrote for it.
    if (cube.kind == kCubeSimulation) {
        cube.several_horizons = cube.several_horizons && holds("_date_");
        cube.with_cases = cube.with_cases && holds("SimulationCase");
        cube.several_outputs = cube.several_outputs && holds("SimulationPart");
    } else if (cube.kind == kCubeScenario) {
        cube.several_outputs = cube.several_outputs && holds("OutputVariable");
    }
    // A simulation of one horizon is dated by that horizon: its rows carry the horizon's date.
    if (cube.kind == kCubeSimulation && cube.analysis != nullptr && cube.analysis->horizons == 1)
        cube.date = first_horizon_date(handle.dataset, cube.analysis_number);
    bool classes = true;
    for (const std::string& name : cube.class_names) classes = classes && holds(name.c_str());
    rskgdsc_handle(cube.con, &handle);
    if (!classes) {
        xpslog("%1zThe cube %s cannot be built: %s.%s does not hold every class variable of the run.",
               cube.base_name.c_str(), cube.result_lib.c_str(), cube.source.c_str());
        return 1;
    }
    if (cube.measures.empty()) {
        xpslog("%1zThe cube %s cannot be built: %s.%s holds none of its measures.", cube.base_name.c_str(),
               cube.result_lib.c_str(), cube.source.c_str());
        return 1;
    }
    return 0;
}

// The kind of cube of an analysis, or -1 for an analysis that gets none.
int cube_kind_of(const RSKANLPROC* analysis) {
    if (analysis == nullptr) return kCubeMain;
    switch (analysis->kind) {
    case RSKANL_COVSIM:
    case RSKANL_MODELSIM:
    case RSKANL_HISTSIM:
    case RSKANL_SERIESSIM:
        return kCubeSimulation;
    case RSKANL_SCENARIO:
        return kCubeScenario;
    default:
        return -1;
    }
}

// Hierarchy name format: 1 when the level names joined by '_' fit 32 characters; 2 (running
// number, first and last level) or 3 (the same with the names cut) otherwise.
int hierarchy_name_format(const std::vector<std::string>& names) {
    size_t total = 0, longest = 0, second = 0;
    for (const std::string& n : names) {
        total += n.size() + 1;
        if (n.size() > longest) {
            second = longest;
            longest = n.size();
        } else if (n.size() > second) {
            second = n.size();
        }
    }
    if (total == 0 || total - 1 <= 32) return 1;
    return longest + second > 25 ? 3 : 2;
}

// The output variables of a simulation, in the order its results name them (SimulationPart):
// P/L (also when returns are asked for, or when nothing else is), Return, Exposure, then the
// further variables the analysis lists, into *names.
void simulation_parts(const RSKANALYSIS* definition, std::vector<std::string>* names) {
    const RSKANLSIM& s = definition->simulation;
    const bool pl = s.pl_values || !s.exposure_values || s.returns;
    bool exposure = s.exposure_values != 0;
    std::vector<std::string> further;
    for (const RSKNAMECELL* c = definition->names_head; c != nullptr; c = c->next) {
        const std::string name = text_of_name(c->name.name);
        if (name == "Exposure") exposure = true;
        else if (name != "P/L" && !(s.returns && name == "Return")) further.push_back(name);
    }
    std::vector<std::string> parts;
    if (pl) parts.push_back("P/L");
    if (s.returns) parts.push_back("Return");
    if (exposure) parts.push_back("Exposure");
    for (const std::string& name : further) parts.push_back(name);
    if (parts.empty()) parts.push_back("P/L");
    *names = parts;
}

// Definition of the cube from the output options, the run's aggregation and its analysis
// (initialize_cubecon). 0, or 1 after a message.
int initialize_cube(CubeDefinition& cube, RSKANLPROC* analysis) {
    RSKCON* con = cube.con;
    RSKRUNBLOCK* run = con->run_block;
    const RSKOPTREC* options = run->run_options;
    RSKOUTOBJ* output = run->outputs[RSKOUT_MAIN];
    cube.analysis = analysis;
    cube.analysis_number = analysis != nullptr ? analysis->ordinal : 0;
    cube.project = run->project != nullptr ? text_of_name(run->project->name.name) : "project";
    const std::string output_path(output->path, static_cast<size_t>(output->path_length));

    cube.folder = option_text(options->im_folder.name, "");
    cube.path = option_text(options->cube_path.name, (output_path + "/olap").c_str());
    cube.olap_lib = option_text(options->cube_metaref.name, "riskolap");
    cube.data_lib = option_text(options->cube_datalib.name, cube.olap_lib.c_str());
    cube.meta_lib = option_text(options->cube_metalib.name, "");
    cube.schema = option_text(options->olap_schema.name, "QORMain - Olap Schema");
    cube.host = option_text(options->olap_host.name, "");
    cube.domain = option_text(options->auth_domain.name, "DefaultAuth");
    cube.result_lib = std::string(output->libref, 8);
    while (!cube.result_lib.empty() && cube.result_lib.back() == ' ') cube.result_lib.pop_back();

    // The analysis: its output variables, horizons and the source of its results.
    if (analysis != nullptr && analysis->analysis != nullptr) {
        const RSKANALYSIS* definition = analysis->analysis;
        cube.several_outputs = number_of_outvars(cube.con, definition) > 1;
        if (definition->names_head != nullptr) cube.part_name = text_of_name(definition->names_head->name.name);
        if (cube.part_name.empty()) cube.part_name = "P/L";
    }
    if (cube.kind == kCubeSimulation) {
        cube.several_horizons = analysis->horizons > 1;
        if (analysis->analysis != nullptr) {
            simulation_parts(analysis->analysis, &cube.part_names);
            cube.part_name = cube.part_names.front();
            cube.several_outputs = cube.part_names.size() > 1;
        }
        // Case information: conditional or marginal categories of the analysis.
        const RSKANALYSIS* definition = analysis->analysis;
        cube.with_cases = definition != nullptr && (definition->conditional_count > 0 || definition->marginal_count > 0);
        cube.source = "simstat";
    } else if (cube.kind == kCubeScenario) {
        cube.source = "scen";
    } else {
        cube.source = "summary";
    }
    cube.part_length = static_cast<int>(cube.part_name.size()) < 8 ? 8 : static_cast<int>(cube.part_name.size());

    // The aggregation: class variables and pages.
    const RSKAGGCTL* control = run->aggregation.control;
    for (int i = 0; i < control->count; ++i) {
        const RSKCCVAR* v = control->variables[i];
        cube.class_names.push_back(v->variable != nullptr ? text_of_name(v->variable->name.name) : "");
        cube.class_numeric.push_back(v->numeric != 0);
    }
    for (int i = 0; i < control->page_count; ++i) cube.page_masks.push_back(control->pages[i]->mask);
    cube.base_pages = control->base_count;
    // The tables of the cube are named by the base name and a suffix: "_<crossing mask>", "_c",
    // "_s", "_ss", "_sj", "_t1" to "_t3".
    size_t suffix = 3;
    for (uint32_t mask : cube.page_masks) suffix = std::max(suffix, cube_format("_%u", mask).size());
    cube.base_name = member_base(option_text(options->cube_name.name, cube.project.c_str()), cube.analysis_number, suffix);
    // Only a simulation builds its drill-through table here; the clause names none otherwise
    // (a table named and never built would fail the cube).
    cube.drill_table.clear();
    if (cube.kind == kCubeSimulation) cube.drill_table = member_base(cube.project, cube.analysis_number, 0) + "_d";
    cube.name_format = hierarchy_name_format(cube.class_names);
    if (const RSKCROSSCLASS* cross = run->aggregation.cross; cross != nullptr)
        for (const RSKHIERARCHY* h = cross->head; h != nullptr; h = h->next) {
            std::vector<std::string> members;
            std::vector<bool> crossed;
            for (const RSKHIERCELL* cell = h->head; cell != nullptr; cell = cell->next) {
                members.push_back(text_of_name(cell->name.name));
                crossed.push_back(cell->marker != 0);
            }
            cube.hierarchy_members.push_back(members);
            cube.hierarchy_crossed.push_back(crossed);
        }

    // The directory of the cubes is made with the main cube.
    if (cube.kind == kCubeMain) {
        struct stat info{};
        if (stat(cube.path.c_str(), &info) != 0 && mkdir(cube.path.c_str(), 0777) != 0 && errno != EEXIST) {
            xpslog("%1zUnable to make %s.", cube.path.c_str());
            return 1;
        }
    }
    if (cube.result_lib.empty()) {
        xpslog("%1zThe cube %s cannot be built: the run's results have no library.", cube.base_name.c_str());
        return 1;
    }
    return choose_measures(cube, options);
}

// The library statement of the cube's tables: the quoted path without a data library option, a
// concatenation when the data library differs from the cube library, none when they are equal.
int submit_libraries(CubeDefinition& cube, bool data_library_given) {
    CubeStep step;
    if (!data_library_given)
        step.push_back(cube_format("LIBNAME %s '%s';", cube.data_lib.c_str(), cube.path.c_str()));
    else if (cube.data_lib != cube.olap_lib)
        step.push_back(cube_format("LIBNAME %s (%s);", cube.olap_lib.c_str(), cube.data_lib.c_str()));
    if (step.empty()) return 0;
    return cube_submit(cube, step, "its library");
}

// The information-map properties of the cube (create_im_properties), at most 2000 characters.
std::string im_properties(const CubeDefinition& cube) {
    auto option = [](const char* name) {
        char value[1025];
        int length = 0;
        if (xoptcgt(name, value, sizeof value, &length) != 0) return std::string();
        return std::string(value);
    };
    std::string text;
    const std::pair<const char*, std::string> items[] = {
        {"OLAP_IM_FOLDER", cube.folder},   {"OLAP_IM_NAME", cube.base_name}, {"OLAP_IM_DESCRIPTION", cube.base_name},
        {"OLAP_CUBE", cube.base_name},     {"OLAP_HOST", cube.host},         {"OLAP_SCHEMA", cube.schema},
        {"VTQ_DOMAIN", cube.domain},
    };
    for (const auto& [name, value] : items) text += std::string(name) + "=" + value + "\n";
    text += "VTQ_HOST=" + option("METASERVER") + "\n";
    text += "VTQ_REPOSITORY=" + option("METAREPOSITORY") + "\n";
    text += "VTQ_PORT=" + option("METAPORT") + "\n";
    text += "VTQ_USER=" + option("METAUSER");
    if (text.size() > 2000) text.resize(2000);
    return text;
}

// The cube's entry in the output object's list of cubes (save_rskoutput_information): its name,
// kind, information-map properties, file, the output variable it was cut by and its date.
int save_cube_information(CubeDefinition& cube) {
    RSKRUNBLOCK* run = cube.con->run_block;
    RSKOUTOBJ* output = run->outputs[RSKOUT_MAIN];
    RSKOUTCUBE record{};
    const size_t name_length = std::min(cube.base_name.size(), sizeof record.name.buffer);
    std::memcpy(record.name.buffer, cube.base_name.data(), name_length);
    record.name.name.text = record.name.buffer;
    record.name.name.length = static_cast<uint16_t>(name_length);
    record.name.name.capacity = static_cast<uint16_t>(sizeof record.name.buffer);
    const char* kind = cube.kind == kCubeMain ? "BASECASE" : cube.kind == kCubeSimulation ? "SIMULATION" : "SCENARIO";
    std::snprintf(record.kind, sizeof record.kind, "%s", kind);
    std::snprintf(record.properties, sizeof record.properties, "%s", im_properties(cube).c_str());
    std::string file = cube.base_name;
    for (char& c : file) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::snprintf(record.url, sizeof record.url, "%s/%s.qor7bcube", cube.path.c_str(), file.c_str());
    if (cube.kind != kCubeMain && cube.several_outputs)
        std::snprintf(record.variable, sizeof record.variable, "%s", cube.part_name.c_str());
    record.date = qor::is_missing(cube.date) ? run->run_date2 : cube.date;
    int expected = 1;
    for (const RSKANLPROC* a = run->analyses_head; a != nullptr; a = a->next) ++expected;
    return rskout_add_cube(cube.con, output, &record, expected);
}

// Publishes the cube's information map: catalog storage fills the publication block of the
// cube's map (its name and the run's map settings) and records it in the result registry, which
// PROC REGISTRY MAPS lists. The cube itself is built and listed by then; a map that cannot be
// published still fails the cube step, since a report looking for the map would not find it.
int publish_cube_map(CubeDefinition& cube) {
    auto fill = catalog_routine<CatalogSlot::create_im_publish_info>();
    auto record = catalog_routine<CatalogSlot::create_information_map>();
    if (fill == nullptr || record == nullptr) {
        xpslog("%1zThe information map of the cube %s cannot be published: catalog storage is not loaded.",
               cube.base_name.c_str());
        return 1;
    }
    char block[4096];
    char map_name[256];
    if (fill(cube.con, block, static_cast<int>(sizeof block), map_name, static_cast<int>(sizeof map_name),
             cube.analysis_number) != 0) {
        xpslog("%1zThe information map of the cube %s cannot be published: its settings do not fit.",
               cube.base_name.c_str());
        return 1;
    }
    if (record(cube.con, map_name, block) != 0) {
        xpslog("%1zThe information map %s of the cube %s was not recorded in the result registry.", map_name,
               cube.base_name.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

std::string cube_format(const char* format, ...) {
    char small[2048];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (length < 0) return "";
    if (static_cast<size_t>(length) < sizeof small) return std::string(small, static_cast<size_t>(length));
    std::string text(static_cast<size_t>(length) + 1, '\0');
    va_start(args, format);
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    text.resize(static_cast<size_t>(length));
    return text;
}

int cube_submit(CubeDefinition& cube, const CubeStep& step, const char* what) {
    RSKGDSTEXT text;
    rskgds_text_init(&text, cube.con);
    for (const std::string& line : step) rskgds_line(&text, "%s", line.c_str());
    const int rc = rskgds_submit(cube.con, &text);
    if (rc != 0) {
        xpslog("%1zThe cube %s was not built: the generated source of %s failed (code %i).", cube.base_name.c_str(),
               what, rc);
        return 1;
    }
    return 0;
}

int create_cube(RSKCON* con, RSKANLPROC* analysis) {
    CubeDefinition cube;
    cube.con = con;
    cube.kind = cube_kind_of(analysis);
    cube.date = qor::missing();
    // A mark-to-market analysis writes no result rows of its own: its values are the summary's,
    // which the main cube holds. A cube of it would read a table no step wrote.
    if (analysis != nullptr && analysis->kind == RSKANL_MTM) {
        const std::string name = analysis->analysis != nullptr ? text_of_name(analysis->analysis->name.name) : "";
        xpslog("%3zThe mark-to-market analysis %s gets no cube of its own: the main cube holds its values.",
               name.c_str());
        return 0;
    }
    if (cube.kind < 0) return 0;
    if (initialize_cube(cube, analysis) != 0) return 1;
    const bool data_library_given = text_of_name(con->run_block->run_options->cube_datalib.name).size() > 0;
    if (submit_libraries(cube, data_library_given) != 0) return 1;
    if (create_results_datasets(cube) != 0) return 1;
    if (create_drillthrough_dataset(cube) != 0) return 1;
    if (register_metadata(cube) != 0) return 1;
    if (generate_cube(cube) != 0) return 1;
    // A cube that was built but could not be listed was reported (598/2797); it stays built.
    save_cube_information(cube);
    return publish_cube_map(cube);
}

namespace {
int create_run_cubes(RSKCON* con);
}

// The names and lists a cube is generated from are ordinary containers: memory refused for one of
// them ends the cube step with 598/2797, as the run pool's blocks do, and the run goes on to its
// closing steps with code 1.
int create_cubes(RSKCON* con) {
    try {
        return create_run_cubes(con);
    } catch (const std::bad_alloc&) {
        xpmlog(598, 2797, 0L, "crossclassification namelist");
        return 1;
    } catch (const std::length_error&) {
        xpmlog(598, 2797, 0L, "crossclassification namelist");
        return 1;
    }
}

namespace {
int create_run_cubes(RSKCON* con) {
    RSKRUNBLOCK* run = con->run_block;
    if (run == nullptr || run->run_options == nullptr || run->run_options->cube == 0) return 0;
    if (run->aggregation.control == nullptr || run->outputs[RSKOUT_MAIN] == nullptr) {
        xpslog("%1zThe run asked for cubes but has no cross-classification to build them from.");
        return 1;
    }
    const double started = wzdttme();
    int rc = create_cube(con, nullptr);
    for (RSKANLPROC* analysis = run->analyses_head; analysis != nullptr && rc == 0; analysis = analysis->next)
        if (analysis->failed == 0) rc = create_cube(con, analysis);
    if (con->generic == 0) {
        double elapsed = wzdttme() - started;
        if (elapsed < 0) elapsed = 0;
        const long minutes = static_cast<long>(elapsed / 60);
        xpmlog(598, 7809, minutes, elapsed - 60.0 * static_cast<double>(minutes));
    }
    return rc;
}
}  // namespace
