// Opening an output object for a run: its directory becomes a library (RESLIB1), its file list
// starts empty, and it takes the project name, run name and run time of the run.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "common/files/names.h"
#include "engine/model/control/startup.h"
#include "engine/model/names/name_records.h"
#include "engine/model/options/engine_options.h"
#include "engine/model/paths/search_path.h"
#include "engine/model/types/instrument_types.h"
#include "engine/output/database_writer.h"
#include "engine/output/output_object.h"
#include "engine/output/output_paths.h"
#include "engine/output/result_datasets.h"
#include "engine/tables/run_block.h"
#include "engine/tables/variable_record.h"
#include "host/files.h"
#include "host/macro.h"
#include "host/print.h"

namespace {

const char* role_label(int32_t role) {
    switch (role) {
        case RSKOUTROLE_STATES: return "Market state";
        case RSKOUTROLE_VALUES: return "Position valuation";
        case RSKOUTROLE_AGGREGATIONS: return "Aggregation";
        default: return "Result";
    }
}

void give_files(RSKCON* con, RSKOUTOBJ* object) {
    while (object->files_head != nullptr) rskout_remove_file(con, object, object->files_head);
    rskout_drop_cubes(con, object);
}

// Counts one variable's columns: a scalar once, an array by its dimension.
void count_columns(RSKRUNRESULTS* r, const RSKVARIABLE* v) {
    const bool character = v->value_class == 2;
    if (v->data_type == RSKDTYPE_ARRAY) {
        const double dimension = std::floor(v->element_count + 0.5);
        const int32_t elements = dimension > 0 && dimension < 2147483647.0 ? static_cast<int32_t>(dimension) : 0;
        (character ? r->inst_character_elements : r->inst_numeric_elements) += elements;
    } else {
        ++(character ? r->inst_character_scalars : r->inst_numeric_scalars);
    }
}

// The instrument-variable columns of the run: the variables of the instrument types it uses, then
// the numeric instrument and output variables that are written (marked, or all with OUTALL).
void count_instrument_columns(RSKCON* con, RSKRUNRESULTS* r) {
    r->inst_numeric_scalars = r->inst_character_scalars = 0;
    r->inst_numeric_elements = r->inst_character_elements = 0;
    std::unordered_set<const RSKVARIABLE*> counted;
    if (con->memory_block != nullptr)
        for (const RSKINSTTYPE* t = con->memory_block->types_head; t != nullptr; t = t->next) {
            if (!t->run.used) continue;
            for (const RSKVARLINK* link = t->resolved_head; link != nullptr; link = link->next)
                if (link->variable != nullptr && counted.insert(link->variable).second) count_columns(r, link->variable);
        }
    const RSKOPTREC* options = rskres_options(con);
    const bool all = options != nullptr && options->outall;
    for (const RSKVARIABLE* v = con->variables_head; v != nullptr; v = v->next) {
        if (v->kind != RSKVKIND_INSTRUMENT && v->kind != RSKVKIND_OUTPUT) continue;
        if (v->value_class == 2 || (!v->output_switch && !all)) continue;
        if (counted.insert(v).second) count_columns(r, v);
    }
}

// The run's 16-character total label, the value of _Total_ and of its database level: unless the
// run names one, the text of the _Total_ column's label (598/5299, "Total"), blank-padded.
void set_total_label(RSKRUNRESULTS* r) {
    bool named = false;
    for (char c : r->total_label) named = named || (c != ' ' && c != '\0');
    if (named) return;
    char text[64] = {};
    if (xpmtext(598, 5299, text, static_cast<int>(sizeof text), nullptr) != 0 || text[0] == '\0')
        std::snprintf(text, sizeof text, "Total");
    std::memset(r->total_label, ' ', sizeof r->total_label);
    std::memcpy(r->total_label, text, std::min(std::strlen(text), sizeof r->total_label));
}

// The run's output area: an empty row record from a template of missing values and blanks (and
// the total label), the database writer's entries, and the instrument-variable column counts.
void start_output_area(RSKCON* con, RSKRUNRESULTS* r) {
    std::memset(static_cast<void*>(&r->row), 0, sizeof r->row);
    std::memset(static_cast<void*>(&r->row_template), 0, sizeof r->row_template);
    rskres_init_row(r);
    // Amount labels name the reporting currency the run was given (or took from the project's
    // numeraire); a run that fell back to its default names none.
    const RSKRUNBLOCK* run = con->run_block;
    if (run != nullptr && run->currency_given != 0) std::memcpy(r->base_currency, run->currency, sizeof r->base_currency);
    else std::memset(r->base_currency, ' ', sizeof r->base_currency);
    // Every row names the run's total level in _Total_, the value its database levels hold.
    set_total_label(r);
    std::memcpy(r->row_template.total, r->total_label, sizeof r->row_template.total);
    std::memcpy(&r->row, &r->row_template, sizeof r->row);
    rskmdb_install(con);
    count_instrument_columns(con, r);
}

}  // namespace

int rskouto(RSKCON* con, RSKOUTOBJ* object, int32_t role, int stored, int open) {
    if (con == nullptr || object == nullptr) return 1;
    object->role = role;
    object->stored = stored != 0 ? 1 : 0;
    if (open) {
        char libref[8];
        std::memset(libref, ' ', sizeof libref);
        if (object->path_length <= 0 ||
            zlibnm2(object->path, object->path_length, libref, nullptr, nullptr, nullptr, "V9") != 0) {
            const OutPath shown = rskout_shown(con, object->path, object->path_length);
            xpmlog(598, 1415, object->name.name.length, object->name.name.text, shown.length, shown.text);
            return 1;
        }
        // The result library stays assigned when the step ends (it is not among the references
        // given back at termination): the results are read through it after the run, as
        // `&reslib1..summary`, whatever the later statements of the step did.
        std::memcpy(object->libref, libref, sizeof libref);
        int length = 8;
        while (length > 0 && (libref[length - 1] == ' ' || libref[length - 1] == '\0')) --length;
        xjsympc(xalanch(), "RESLIB1", 7, libref, length);
        give_files(con, object);
    }
    const OutPath shown = rskout_shown(con, object->path, object->path_length);
    const char* how = object->stored ? "stored in" : "read from";
    xpmlog(598, 1400, -1, role_label(role), -1, how, shown.length, shown.text);

    RSKRUNBLOCK* block = con->run_block;
    if (block != nullptr) start_output_area(con, &block->result_sets);
    if (block != nullptr) {
        rskname(con, &object->project_name, block->project_name.name.text, block->project_name.name.length);
        rskname(con, &object->run_name, block->run_name.name.text, block->run_name.name.length);
        object->run_time = block->run_time;
    }
    return 0;
}
