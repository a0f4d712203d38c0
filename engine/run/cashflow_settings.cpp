// The cash-flow side of a run: the project's settings and time buckets (get_cf_setting), the
// "_cashflow_ buffer" with one section per pricing block (prepare_cashflow) and the leg vectors
// (prepare_cf_legs).
#include <cstring>

#include "common/intervals/interval_arith.h"
#include "common/intervals/interval_units.h"
#include "engine/builtins/cashflow_evaluation.h"
#include "engine/model/categories/categories.h"
#include "engine/model/control/formatted_value.h"
#include "engine/model/services/catalog.h"
#include "engine/model/timegrids/time_grids.h"
#include "engine/model/variables/variables.h"
#include "engine/output/result_datasets.h"
#include "engine/run/project_run_support.h"
#include "engine/tables/variable_record.h"

using namespace rskrun_support;

namespace {

constexpr int kReadRight = 4;
constexpr double kTiny = 1.110223024625157e-16;
constexpr char kAlCrossClass[] = "Cross Classification with A/L";

const char* unit_interval(uint32_t unit) {
    switch (unit) {
    case 1: return "DAY";
    case 2: return "WEEK";
    case 3: return "MONTH";
    case 4: return "YEAR";
    default: return nullptr;
    }
}

// Two points of the grid that fall on one date (12 MONTH and 1 YEAR) make two buckets of that
// date: the amounts of the date go to the first, the second stays empty (its cumulative amount is
// the first's). Said, as the gap rows show two rows of one date.
void report_same_cut(RSKCON* con, const RSKTIMEGRID* grid, const RSKTIMEPOINT* before, const RSKTIMEPOINT* point,
                     double date) {
    char when[40];
    const int length = rsk_formatted(con->date_format, date, 9, when);
    const char* first = before != nullptr ? unit_interval(before->unit) : nullptr;
    if (first == nullptr)   // the grid's first point falls on the start itself
        xpmlog(670, 3575, length_of(grid->name), text_of(grid->name), point->value, unit_interval(point->unit), length,
               when);
    else
        xpmlog(670, 3576, length_of(grid->name), text_of(grid->name), before->value, first, point->value,
               unit_interval(point->unit), length, when);
}

// The asset/liability classification: a project cross-classification takes it over (unless it
// already classifies by ALtype); otherwise the run defines one of its own over ALtype.
int set_al_classification(RSKCON* con, RSKPROJECT* project) {
    RSKRUNBLOCK* run = con->run_block;
    run->al_classification = 1;
    if (run->cross_class != nullptr) {
        auto* cross = static_cast<RSKCROSSCLASS*>(run->cross_class->object);
        if (cross != nullptr && cross->has_altype != 0) run->al_classification = 0;
        else if (cross != nullptr) cross->al_request = 1;
        return 0;
    }
    char text[sizeof kAlCrossClass];
    std::memcpy(text, kAlCrossClass, sizeof text);
    const RSKNAMEREC name{static_cast<uint16_t>(sizeof text - 1), static_cast<uint16_t>(sizeof text - 1), text};
    RSKCATOBJ* object = nullptr;
    RSKHIERARCHY* hierarchy = nullptr;
    RSKVARIABLE* al = con->system_variables != nullptr ? con->system_variables->al_type : nullptr;
    int rc = rskccsd(con, &object, &name, nullptr, nullptr);
    auto* cross = object != nullptr ? static_cast<RSKCROSSCLASS*>(object->object) : nullptr;
    if (rc == 0 && cross != nullptr) rc = rskccsa(con, cross, &hierarchy);
    if (rc == 0 && hierarchy != nullptr && al != nullptr) rc = rskhier(con, cross, hierarchy, &al->name.name, 0);
    if (rc != 0 || cross == nullptr) {
        xpmlog(670, 3553, length_of(project->name), text_of(project->name));
        return 1;
    }
    run->cross_class = object;
    return 0;
}

}  // namespace

bool rskrun_programs_make_cash_flows(RSKCON* con) {
    const RSKVARIABLE* cash = con->system_variables != nullptr ? con->system_variables->cash_flows : nullptr;
    return cash != nullptr && (cash->dependencies.flags & (RSKDEP_PRICE_ARG | RSKDEP_USED_PRICE | RSKDEP_REF)) != 0;
}

bool rskrun_has_cash_flows(RSKCON* con) {
    if (rskrun_programs_make_cash_flows(con)) return true;
    for (const RSKANLPROC* r = con->run_block->analyses_head; r != nullptr; r = r->next)
        if (!r->failed && kind_of(r) == 13) return true;
    return false;
}

int get_cf_setting(RSKCON* con, RSKPROJECT* project) {
    RSKRUNBLOCK* run = con->run_block;
    run->cf_settings[0] = project->cf_distribution;
    run->cf_settings[1] = project->cf_max_size;
    run->cf_flag = project->cf_bucket_by;
    // The build of the aggregation writes ALtype's index into the A/L request of the
    // cross-classification, which lives on beyond the run: a later project without ALTYPE= over
    // the same cross-classification must not find it set.
    if (run->cross_class != nullptr && run->cross_class->object != nullptr)
        static_cast<RSKCROSSCLASS*>(run->cross_class->object)->al_request = 0;
    if (project->altype != 0 && set_al_classification(con, project) != 0) return 1;
    // The gap rows and the cash-flow roll-ups of such a run go by asset and liability.
    run->aggregation.cashflow_by_al = project->altype != 0 ? 1 : 0;

    run->cut_points = nullptr;
    run->cut_spare = nullptr;
    run->cut_count = 0;
    run->interval_list = nullptr;
    run->interval_values = nullptr;
    if (length_of(project->cf_bucket) == 0) return 0;

    RSKCATOBJ* object = rsktgd(con, &project->cf_bucket.name);
    auto* grid = object != nullptr ? static_cast<RSKTIMEGRID*>(rssofiq(con, object, kReadRight)) : nullptr;
    if (grid == nullptr) {
        xpmlog(670, 3524, length_of(project->name), text_of(project->name));
        return 1;
    }
    if (grid->count == 0 || grid->head == nullptr) {
        xpmlog(670, 3526, length_of(grid->name), text_of(grid->name));
        return 1;
    }
    const bool leading_start = grid->head->value > kTiny;
    const int32_t cuts = static_cast<int32_t>(grid->count) + (leading_start ? 1 : 0);
    const size_t bytes = sizeof(double) * static_cast<size_t>(cuts);
    auto* points = static_cast<double*>(run_alloc(con, bytes, "Time bucket cut points", RSKMEM_CASH_FLOWS));
    auto* spare = points != nullptr ? static_cast<double*>(run_alloc(con, bytes, "Time bucket cut points", RSKMEM_CASH_FLOWS)) : nullptr;
    if (spare == nullptr) return 1;
    // Interval names are asked for with relative buckets; the start is then the valuation date.
    const bool names = project->cf_bucket_relative != 0;
    const double start = !names && project->cf_bucket_start > 0 ? project->cf_bucket_start : run->base_date;
    if (names) {
        run->interval_list = static_cast<RSKBUCKETNAME*>(
            run_alloc(con, sizeof(RSKBUCKETNAME) * static_cast<size_t>(cuts), "Time bucket interval list", RSKMEM_CASH_FLOWS));
        if (run->interval_list == nullptr) return 1;
        run->interval_values = static_cast<double*>(
            run_alloc(con, sizeof(double) * static_cast<size_t>(cuts > 1 ? cuts - 1 : 1), "Time bucket interval list", RSKMEM_CASH_FLOWS));
        if (run->interval_values == nullptr) return 1;
    }
    int32_t at = 0;
    if (leading_start) points[at++] = start;
    const RSKTIMEPOINT* previous = nullptr;   // the grid point of the cut point before, if any
    for (const RSKTIMEPOINT* p = grid->head; p != nullptr; p = p->next, ++at) {
        const char* interval = unit_interval(p->unit);
        if (interval == nullptr) {
            xpslog("%1zInvalid unit in time grid %*s.", length_of(grid->name), text_of(grid->name));
            return 1;
        }
        interval_spec spec{};
        if (zintstr(interval, -1, &spec) != 0) return 1;
        if (names && at > 0) {
            RSKBUCKETNAME& bucket = run->interval_list[at - 1];
            std::memset(bucket.interval, ' ', sizeof bucket.interval);
            std::memcpy(bucket.interval, interval, std::strlen(interval));
            bucket.count = static_cast<int32_t>(p->value);
            bucket.unit = static_cast<int32_t>(p->unit);
        }
        points[at] = zintnx3(&spec, start, p->value, "Same");
        // A point beyond the calendar has no date: a bucket cut there would hold no flow, and
        // every bucket after it none either.
        if (interval_is_missing(points[at])) {
            char when[40];
            const int length = rsk_formatted(con->date_format, start, 9, when);
            xpslog("%1zThe point %.15g %s of time grid %*s, counted from %*s, lies beyond the calendar: it cuts no "
                   "cash-flow bucket of project %*s.",
                   p->value, interval, length_of(grid->name), text_of(grid->name), length, when,
                   length_of(project->name), text_of(project->name));
            return 1;
        }
        if (at > 0 && points[at] == points[at - 1]) report_same_cut(con, grid, previous, p, points[at]);
        previous = p;
    }
    run->cut_points = points;
    run->cut_spare = spare;
    run->cut_count = cuts;
    return 0;
}

int prepare_cashflow(RSKCON* con) {
    RSKRUNBLOCK* run = con->run_block;
    run->cashflow_work = nullptr;
    run->cashflow_sections = 0;
    if (!rskrun_has_cash_flows(con)) return 0;
    const RSKVARIABLE* cash = con->system_variables != nullptr ? con->system_variables->cash_flows : nullptr;
    const int32_t flows = cash != nullptr && cash->run.capacity > 0 ? cash->run.capacity : 1;
    const int32_t sections = run->thread_count + 1;   // the master block and every thread block
    auto* work = static_cast<RSKCFWORK*>(
        run_alloc(con, sizeof(RSKCFWORK) * static_cast<size_t>(sections), "_cashflow_ buffer", RSKMEM_CASH_FLOWS));
    if (work == nullptr) return 1;
    const size_t vector = sizeof(double) * static_cast<size_t>(flows);
    for (int32_t s = 0; s < sections; ++s) {
        auto* block = static_cast<double*>(run_alloc(con, 7 * vector, "_cashflow_ buffer", RSKMEM_CASH_FLOWS));
        if (block == nullptr) return 1;
        work[s].capacity = flows;
        work[s].present_values = block;
        work[s].converted = block + flows;
        work[s].converted_second = block + 2 * static_cast<size_t>(flows);
        work[s].times = block + 3 * static_cast<size_t>(flows);
        work[s].repricing = block + 4 * static_cast<size_t>(flows);
        work[s].flow_rates = block + 5 * static_cast<size_t>(flows);
        work[s].native_amounts = block + 6 * static_cast<size_t>(flows);
    }
    run->cashflow_work = work;
    run->cashflow_sections = sections;
    return rskcf_prepare(con);
}

int prepare_cf_legs(RSKCON* con) {
    RSKRUNBLOCK* run = con->run_block;
    const int32_t legs = run->cf_leg_count;
    if (legs <= 0) return 0;
    const RSKVARIABLE* cash = con->system_variables != nullptr ? con->system_variables->cash_flows : nullptr;
    size_t flows = cash != nullptr && cash->run.capacity > 0 ? static_cast<size_t>(cash->run.capacity) : 1;
    // A leg holds as many flows as the cash-flow object allows, whatever the book's positions hold.
    if (flows < static_cast<size_t>(rskcf_leg_dimension(con))) flows = static_cast<size_t>(rskcf_leg_dimension(con));
    const size_t per_leg = 3 * flows;   // three vectors per leg
    run->cf_leg_numbers = static_cast<int32_t*>(
        run_alloc(con, sizeof(int32_t) * static_cast<size_t>(legs), "Cash Flow Numbers in Legs", RSKMEM_CASH_FLOWS));
    if (run->cf_leg_numbers == nullptr) return 1;
    run->cf_base_legs = static_cast<double*>(
        run_alloc(con, sizeof(double) * per_leg * static_cast<size_t>(legs), "Base Case Cash Flow Legs", RSKMEM_CASH_FLOWS));
    if (run->cf_base_legs == nullptr) return 1;
    run->cf_legs_out = static_cast<double*>(
        run_alloc(con, sizeof(double) * per_leg * static_cast<size_t>(legs), "Cash Flow Legs Out_Buff", RSKMEM_CASH_FLOWS));
    if (run->cf_legs_out == nullptr) return 1;
    // The legs are known once the pricing methods are compiled, after the base record was made:
    // it is made again with room for them.
    RSKCFSETTINGS& settings = run->cashflow_eval;
    if (settings.base != nullptr && (settings.base->leg_count < legs || settings.base->capacity < static_cast<int32_t>(flows))) {
        rskcf_base_free(settings.base);
        settings.base = rskcf_base_alloc(con, static_cast<int32_t>(flows), legs);
        if (settings.base == nullptr) return 1;
    }
    // The cash-flow rows carry three columns per leg, named after it.
    RSKRUNRESULTS& results = run->result_sets;
    results.leg_names = static_cast<RSKOBJNAME*>(
        run_alloc(con, sizeof(RSKOBJNAME) * static_cast<size_t>(legs), "cash flow leg", RSKMEM_CASH_FLOWS));
    results.leg_slots = results.leg_names != nullptr
                            ? static_cast<double*>(run_alloc(con, sizeof(double) * 3 * static_cast<size_t>(legs),
                                                             "cash flow leg", RSKMEM_CASH_FLOWS))
                            : nullptr;
    if (results.leg_slots == nullptr) return 1;
    for (int32_t l = 0; l < legs && l < settings.leg_count; ++l) {
        RSKOBJNAME& name = results.leg_names[l];
        const RSKCFLEGNAME& leg = settings.legs[l];
        std::memcpy(name.buffer, leg.name, static_cast<size_t>(leg.length));
        name.name = RSKNAMEREC{kRskObjectNameCapacity, static_cast<uint16_t>(leg.length), name.buffer};
    }
    results.leg_count = legs;
    return 0;
}
