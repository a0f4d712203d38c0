// The OPTIMIZATION statement: an optimisation analysis over the draws of a simulation analysis,
// its objective and constraint measures, horizons with their targets, and constraint data sets.
#include <cstdint>
#include <string>
#include <vector>

#include "host/print.h"
#include "procedure/analysis_statements.h"
#include "procedure/operand_reading.h"
#include "procedure/run_definitions.h"
#include "procedure/whole_number_lists.h"
#include "procedure/zozu_dispatch.h"

namespace zozu {

namespace {

constexpr int kSimulationField = 4, kObjectiveField = 5, kConstraintField = 6, kHorizonField = 7,
              kTargetsField = 8, kTargetEndsField = 9, kLinconField = 10, kBoundsField = 11, kVarkindField = 12;

// The measure words a statement may write alone (option bits of the grammar). Alone they say
// neither objective nor constraint, so the statement is refused rather than guessed.
struct BareMeasure {
    int bit;
    const char* word;
};
constexpr BareMeasure kBareMeasures[] = {{2, "RETURN"}, {3, "STD"}, {4, "ES"}, {5, "ATRISK"}};

// VARKIND=VALUE optimises the simulated values themselves (value mode 2); RETURN, the default,
// their returns on the cell's base value (value mode 1).
constexpr int kVarkindValue = 1;

// A measure code of a choice field: 1 return, 2 standard deviation, 3 expected shortfall,
// 4 value at risk; 0 when not given.
int32_t measure_of(const statement_node* node, int field) {
    const double code = operand_number(node, field, 0);
    return code >= 1 && code <= 4 ? static_cast<int32_t>(code) : 0;
}

// The numbers of a number-list field, empty when not given.
std::vector<double> numbers_of(const statement_node* node, int field) {
    const double* values = nullptr;
    const int count = field_numbers(node, field, &values);
    return count > 0 ? std::vector<double>(values, values + count) : std::vector<double>{};
}

}  // namespace

int optimization_stmt(RSKCON* con, statement_node* node) {
    con->default_rights = static_cast<uint32_t>(get_security_access(con, node));
    const OperandText name = operand_text(node, kFieldName);
    for (const BareMeasure& m : kBareMeasures) {
        if (!qor_option_bit(node, m.bit)) continue;
        xpmlog(670, 1199, m.word, name.length, name.text, m.word, m.word);
        return 1;
    }
    RSKCATOBJ* object = nullptr;
    RSKANALYSIS* analysis = get_analysis(con, node, &object);
    if (analysis == nullptr) return 1;

    const OperandText simulation = operand_text(node, kSimulationField);
    const OperandText lincon = operand_text(node, kLinconField);
    const OperandText bounds = operand_text(node, kBoundsField);
    const RSKNAMEREC simulation_key = name_record(simulation);
    const RSKNAMEREC lincon_key = name_record(lincon);
    const RSKNAMEREC bounds_key = name_record(bounds);

    // The work lists live only for the definition, which copies what it keeps.
    std::vector<int32_t> horizons;
    const std::string owner = "the optimization analysis " + std::string(name.text, static_cast<size_t>(name.length));
    if (!whole_numbers_of(node, kHorizonField, "HORIZON=", owner.c_str(), &horizons)) return 1;
    const std::vector<double> targets = numbers_of(node, kTargetsField);
    std::vector<int32_t> ends;
    for (double e : numbers_of(node, kTargetEndsField)) ends.push_back(static_cast<int32_t>(e));
    const int32_t value_mode = operand_number(node, kVarkindField, 0) == kVarkindValue ? 2 : 1;

    const int rc = engine_call<EngineSlot::rsaporta>(
        1, con, analysis, &simulation_key, measure_of(node, kObjectiveField), measure_of(node, kConstraintField),
        static_cast<int32_t>(horizons.size()), horizons.empty() ? nullptr : horizons.data(),
        static_cast<int32_t>(targets.size()), targets.empty() ? nullptr : targets.data(),
        static_cast<int32_t>(ends.size()), ends.empty() ? nullptr : ends.data(), lincon.length > 0 ? &lincon_key : nullptr,
        bounds.length > 0 ? &bounds_key : nullptr, value_mode);
    if (rc != 0) return report_define_failed("optimization analysis", name);
    return store_definition(con, object, "optimization analysis", name);
}

}  // namespace zozu
