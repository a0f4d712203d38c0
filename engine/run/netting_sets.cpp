// The exposure a position brings to its cell: its exposure after its mitigation, its collateral,
// and, with netting on, its share of the netted exposure of its netting set, in the base case and
// in every market state. The rules are those of docs/counterparty.md, "Exposure".
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/run/netting_parts.h"
#include "engine/run/position_loop.h"
#include "engine/run/run_storage.h"
#include "engine/tables/aggregation_records.h"
#include "engine/tables/pricing_records.h"
#include "engine/tables/projects_records.h"
#include "engine/tables/run_block.h"
#include "engine/tables/variable_record.h"
#include "engine/tables/variables_records.h"
#include "host/missing.h"
#include "host/print.h"

// The run's netting sets, kept in its run block: one running sum of signed exposures per cell,
// counterparty and netting set, for the base case (slot 0) and every row of the run's states
// (slot r for row r), and the second column of the current position's state rows as it was
// before netting. A run prices its positions on the calling thread, one at a time, and gives its
// sets back at its end.
struct RSKNETTING {
    std::unordered_map<std::string, std::vector<double>> sums;
    std::vector<double> saved;
    double* saved_rows = nullptr;    // the rows whose second column `saved` holds
    int32_t saved_count = 0;         // rows 2 .. saved_count - 1 were changed
    int32_t saved_stride = 0;
};

namespace {

using qor::is_missing;

// The value of a character system variable of the current position without trailing blanks.
std::string text_of(const RSKVARIABLE* variable) {
    if (variable == nullptr || variable->value == nullptr) return {};
    const char* text = static_cast<const char*>(variable->value);
    int n = variable->length;
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == 0)) --n;
    return std::string(text, static_cast<size_t>(n));
}

// The position's signed exposure: its exposure after mitigation (never below 0), less what a
// negative value owes the counterparty. Missing when either is.
double signed_exposure(double value, double adjusted) {
    if (is_missing(value) || is_missing(adjusted)) return qor::missing();
    return adjusted + std::fmin(value, 0.0);
}

// What the position adds to the netted exposure of its set: the set's netted exposure (floored
// at 0) after it, less that before it; `sum` is the set's running sum, which it moves on. A
// missing exposure makes the set missing from then on.
double netted_share(double& sum, double x) {
    if (is_missing(sum)) return sum;
    if (is_missing(x)) {
        sum = x;
        return x;
    }
    const double before = std::fmax(sum, 0.0);
    sum += x;
    return std::fmax(sum, 0.0) - before;
}

RSKNETTING* netting_of(RSKCON* con) {
    RSKRUNBLOCK* run = con->run_block;
    if (run->netting == nullptr) run->netting = new (std::nothrow) RSKNETTING;
    return run->netting;
}

}  // namespace

int rsk_net_position(RSKCON* con, const void* cell, RSKNETPOSITION* out) {
    RSKRUNBLOCK* run = con->run_block;
    const double value = run->pricing.base_value[0];
    const double second = run->pricing.base_second[0];
    out->exposure = second;
    out->before = is_missing(second) || second > 0 ? second : 0.0;
    out->collateral = 0.0;
    // Without an exposure column the second value is the value itself: nothing to mitigate or net.
    if (!run->second_value) return 0;
    const double gross = is_missing(value) ? value : std::fmax(value, 0.0);
    out->before = second;
    out->collateral = is_missing(gross) || is_missing(second) ? qor::missing() : gross - second;
    if (run->project == nullptr || !run->project->netset || con->system_variables == nullptr) return 0;
    // A position without a value enters no cell (docs/results.md: a cell with a valued position
    // is the sum of its valued positions), so it enters no netting set either: netting its
    // missing exposure would make the set missing for the positions after it, and a cell's
    // exposure would depend on where the position sits in the book.
    if (is_missing(value)) return 0;
    const std::string set = text_of(con->system_variables->netting_set_id);
    if (set.empty()) return 0;
    const std::string counterparty = text_of(con->system_variables->counterparty_id);
    RSKNETTING* netting = netting_of(con);
    if (netting == nullptr) {
        rskmem_no_memory(con, sizeof(RSKNETTING), "netting sets");
        return 1;
    }
    const int32_t rows = run->results != nullptr && run->row_count > 1 ? run->row_count : 1;
    std::vector<double>* sums = nullptr;
    try {
        // The key: the cell, then the counterparty and the netting set, each closed by a 0 byte.
        std::string key(reinterpret_cast<const char*>(&cell), sizeof cell);
        key += counterparty;
        key.push_back('\0');
        key += set;
        sums = &netting->sums[key];
        if (sums->size() < static_cast<size_t>(rows)) sums->resize(static_cast<size_t>(rows), 0.0);
        if (netting->saved.size() < static_cast<size_t>(rows)) netting->saved.resize(static_cast<size_t>(rows));
    } catch (const std::bad_alloc&) {
        rskmem_no_memory(con, static_cast<size_t>(rows) * sizeof(double), "netting sets");
        return 1;
    }
    out->exposure = netted_share((*sums)[0], signed_exposure(value, second));
    if (rows <= 2) return 0;
    // The states' rows take the position's share in their second column while the analyses
    // read them; rsk_net_restore puts the position's own exposures back.
    netting->saved_rows = run->results;
    netting->saved_count = rows;
    netting->saved_stride = run->row_doubles;
    for (int32_t r = 2; r < rows; ++r) {
        double* row = get_state_value(run, r);
        netting->saved[static_cast<size_t>(r)] = row[1];
        row[1] = netted_share((*sums)[static_cast<size_t>(r)], signed_exposure(row[0], row[1]));
    }
    return 0;
}

void rsk_net_restore(RSKCON* con) {
    RSKNETTING* netting = con->run_block != nullptr ? con->run_block->netting : nullptr;
    if (netting == nullptr || netting->saved_rows == nullptr) return;
    for (int32_t r = 2; r < netting->saved_count; ++r)
        netting->saved_rows[static_cast<size_t>(r) * static_cast<size_t>(netting->saved_stride) + 1] =
            netting->saved[static_cast<size_t>(r)];
    netting->saved_rows = nullptr;
    netting->saved_count = 0;
}

void rsk_net_free(RSKCON* con) {
    RSKRUNBLOCK* run = con->run_block;
    if (run == nullptr) return;
    delete run->netting;
    run->netting = nullptr;
}

namespace {

// The cell of the finest crossing each base cell's user data belongs to, as its crossing mask
// and key in hex: what a netting set is netted within ("-" for the run's one result record
// without a cross-classification).
std::unordered_map<const void*, std::string> cell_labels(const RSKAGGCTL* control) {
    std::unordered_map<const void*, std::string> labels;
    if (control == nullptr) return labels;
    static const char kDigits[] = "0123456789abcdef";
    for (int32_t i = 0; i < control->base_count; ++i) {
        const RSKCCPAGE* page = control->base_pages[i];
        for (const RSKCCCELL* c = page != nullptr ? page->cells : nullptr; c != nullptr; c = c->page_next) {
            std::string label;
            for (int shift = 28; shift >= 0; shift -= 4) label.push_back(kDigits[(c->mask >> shift) & 15]);
            label.push_back(':');
            for (int32_t k = 0; k < control->key_size; ++k) {
                const auto byte = static_cast<unsigned char>(c->key[k]);
                label.push_back(kDigits[byte >> 4]);
                label.push_back(kDigits[byte & 15]);
            }
            labels[c->user_data] = std::move(label);
        }
    }
    return labels;
}

}  // namespace

std::vector<std::string> rsk_net_set_names(const RSKCON* con) {
    std::vector<std::string> names;
    const RSKNETTING* netting = con->run_block != nullptr ? con->run_block->netting : nullptr;
    if (netting == nullptr) return names;
    const std::unordered_map<const void*, std::string> labels = cell_labels(con->run_block->aggregation.control);
    // A key is the cell's address, then the counterparty and the set, each closed by a 0 byte: a
    // set is named once for each cell it was netted in.
    for (const auto& entry : netting->sums) {
        const std::string& key = entry.first;
        if (key.size() <= sizeof(void*)) continue;
        const void* cell = nullptr;
        std::memcpy(&cell, key.data(), sizeof cell);
        std::string name = key.substr(sizeof(void*));
        const size_t split = name.find('\0');
        if (split == std::string::npos) continue;
        name[split] = '\t';
        const auto label = labels.find(cell);
        name.push_back('\t');
        name += label != labels.end() ? label->second : std::string("-");
        names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}
