// SETOPTIONS and CURRENCIES: apply run options to the environment's option record and mark
// currencies shown or hidden; both then store what they changed in the environment's catalog.
#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host/missing.h"
#include "host/print.h"
#include "procedure/engine_calls.h"
#include "procedure/housekeeping.h"
#include "procedure/operand_reading.h"
#include "procedure/zozu_fields.h"

namespace zozu {

namespace {

// Value types of the run-option lists.
enum : int { kOptionReal = 1, kOptionInteger = 2, kOptionFlag = 3, kOptionText = 4 };

// Field numbers of CURRENCIES.
constexpr int kCurrencyKeepField = 1, kCurrencyDropField = 2;
constexpr int kCurrencyAllBit = 2, kCurrencyNoneBit = 3;

// Options the record keeps (they are listed, saved and copied into projects) that nothing in a run
// reads: a simulation's own ADJUSTMIS= decides whether a missing simulated value keeps the base
// value, durations follow the DURATION= of a cash-flow analysis, and no result column holds a time
// of day. PRECISE is kept and copied the same way (though not listed) and read by nothing either.
// Written on a statement, each is stored and reported as having no effect. (CURCONV, kept too and
// read by nothing since values are always converted to the run's currency, is no keyword of any
// statement.)
constexpr const char* kOptionsWithoutEffect[] = {"SIMADJUST", "COMPDURATION", "FMTTIME", "PRECISE"};

bool has_no_effect(const std::string& name) {
    for (const char* option : kOptionsWithoutEffect)
        if (name == option) return true;
    return false;
}

std::vector<std::string> names_of(const statement_node* node, int field) {
    std::vector<std::string> names;
    for_each_name(node, field, [&](const char* name, int length) { names.emplace_back(name, static_cast<size_t>(length)); });
    return names;
}

}  // namespace

void for_each_run_option(const statement_node* node, const std::function<void(const RunOption&)>& visit) {
    std::vector<std::string> names = names_of(node, kRunOptionsField);
    std::vector<std::string> texts = names_of(node, kRunOptionsField + 3);
    const double* types = nullptr;
    const double* numbers = nullptr;
    int type_count = field_numbers(node, kRunOptionsField + 1, &types);
    int number_count = field_numbers(node, kRunOptionsField + 2, &numbers);
    int next_number = 0;
    size_t next_text = 0;
    for (size_t i = 0; i < names.size() && static_cast<int>(i) < type_count; ++i) {
        RunOption option;
        option.name = names[i];
        for (char& c : option.name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        option.real_value = qor::make_missing();
        switch (static_cast<int>(types[i])) {
        case kOptionReal:
            // A number given to an option kept as an integer (EVTCUTOFF) is that integer too.
            if (next_number < number_count) {
                option.real_value = numbers[next_number++];
                if (std::isfinite(option.real_value) && std::fabs(option.real_value) < 2147483647.0)
                    option.int_value = static_cast<int>(option.real_value);
            }
            break;
        case kOptionInteger:
            if (next_number < number_count) {
                double v = numbers[next_number++];
                option.int_value = std::isnan(v) ? 0 : static_cast<int>(v);
                option.real_value = v;
            }
            break;
        case kOptionFlag:
            // NOAUTOSAVE is AUTOSAVE turned off.
            option.int_value = 1;
            if (!is_option_word(option.name) && option.name.size() > 2 && option.name.compare(0, 2, "NO") == 0) {
                option.name.erase(0, 2);
                option.int_value = 0;
            }
            break;
        case kOptionText:
            if (next_text < texts.size()) option.text = texts[next_text++];
            break;
        default:
            xebug("get_options: invalid type value %g.", types[i]);
            continue;
        }
        visit(option);
    }
}

int get_options(RSKCON* con, const statement_node* node, RSKOPTREC* record) {
    int refused = 0;
    for_each_run_option(node, [&](const RunOption& given) {
        // The project's cash-flow settings are items of the project, not run options.
        if (is_project_cashflow_option(given.name) || is_project_netting_option(given.name)) return;
        RunOption option = given;
        // An enumerated option takes its value from its word (CUBE=POSTREPORT), or the word
        // written alone names option and value (PREREPORT).
        if (is_worded_option(option.name)) {
            if (option_word_value(option.name, option.text, &option.int_value) != 0) {
                refused = 1;
                return;
            }
        } else if (is_option_word(option.name)) {
            std::string name;
            if (option_of_word(option.name, &name, &option.int_value) != 0) {
                refused = 1;
                return;
            }
            option.name = name;
        }
        int code = rskcdoc(con, option.name.c_str(), static_cast<int>(option.name.size()));
        if (code == 9) {
            xpmlog(670, 1152, static_cast<int>(option.name.size()), option.name.c_str());
            return;
        }
        rskopts(con, code, record, option.int_value, option.real_value, option.text.c_str(),
                static_cast<int>(option.text.size()));
        if (has_no_effect(option.name))
            xpmlog(598, 1286, static_cast<int>(option.name.size()), option.name.c_str());
    });
    return refused;
}

// Problems of the input are reported and the statement succeeds; a store that fails is its
// result, since the settings would otherwise be lost without a word.
int setoptions_stmt(RSKCON* con, statement_node* node) {
    if (con->current_options == nullptr) {
        xebug("setoptions_stmt: no current option record.");
        return 1;
    }
    const int refused = get_options(con, node, con->current_options);
    const int stored = rssopta(con);
    return stored != 0 ? stored : refused;
}

int currencies_stmt(RSKCON* con, statement_node* node) {
    if (qor_option_bit(node, kCurrencyAllBit)) rskcurm(con, "", 2);
    if (qor_option_bit(node, kCurrencyNoneBit)) rskcurm(con, "", -2);
    std::vector<std::string> keep = names_of(node, kCurrencyKeepField);
    if (given_field(node, kCurrencyKeepField) != nullptr) {
        rskcurm(con, "", -2);
        for (const std::string& code : keep)
            if (rskcurm(con, code.c_str(), 1) != 0) xpslog("%2zThe currency %s is not known.", code.c_str());
    }
    for (const std::string& code : names_of(node, kCurrencyDropField))
        if (rskcurm(con, code.c_str(), -1) != 0) xpslog("%2zThe currency %s is not known.", code.c_str());
    return rsscuds(con);
}

}  // namespace zozu
