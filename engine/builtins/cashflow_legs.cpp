// Cash-flow legs that pricing methods name "_cashflow_.<leg>.<part>": declared for the compile on
// each instance's own storage, kept once per leg in the run's list, read after each state's
// pricing for the evaluation and its rows, and cleared for the next state.
#include <cctype>
#include <cstring>

#include "engine/builtins/builtin_support.h"
#include "engine/builtins/cashflow_evaluation.h"
#include "engine/model/variables/variables.h"
#include "engine/tables/run_block.h"
#include "engine/tables/variable_record.h"
#include "host/compiler.h"
#include "host/print.h"

namespace {

constexpr char kPrefix[] = "_CASHFLOW_.";
constexpr int kPrefixLength = 11;
constexpr int kLegNameMost = 32;
constexpr const char* kParts[kRskCfLegParts] = {"COUNT", "DATE", "AMT", "NOTE"};

bool same_text(const char* a, const char* upper, int length) {
    for (int i = 0; i < length; ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != upper[i]) return false;
    return true;
}

// The part a name ends in after its last point, or -1.
int part_of(const char* word, int length) {
    for (int p = 0; p < kRskCfLegParts; ++p)
        if (static_cast<int>(std::strlen(kParts[p])) == length && same_text(word, kParts[p], length)) return p;
    return -1;
}

// The run's entry of a leg, made on first use: null after the message of one too many, or out
// of memory (598/2797).
RSKCFLEGNAME* leg_entry(RSKCON* con, const char* name, int length) {
    RSKCFSETTINGS& s = con->run_block->cashflow_eval;
    for (int32_t l = 0; l < s.leg_count; ++l) {
        RSKCFLEGNAME& leg = s.legs[l];
        if (leg.length != length) continue;
        int i = 0;
        while (i < length && std::toupper(static_cast<unsigned char>(leg.name[i])) ==
                                 std::toupper(static_cast<unsigned char>(name[i])))
            ++i;
        if (i == length) return &leg;
    }
    if (s.leg_count >= kRskCfLegsMost) {
        xpmlog(598, 3169, kRskCfLegsMost, length, name);
        return nullptr;
    }
    if (s.legs == nullptr) {
        s.legs = static_cast<RSKCFLEGNAME*>(builtin_alloc(con, sizeof(RSKCFLEGNAME) * kRskCfLegsMost, "cash flow leg"));
        if (s.legs == nullptr) return nullptr;
    }
    RSKCFLEGNAME& leg = s.legs[s.leg_count++];
    leg = RSKCFLEGNAME{};
    std::memcpy(leg.name, name, static_cast<size_t>(length));
    leg.length = length;
    con->run_block->cf_leg_count = s.leg_count;
    return &leg;
}

}  // namespace

int rskcf_leg_dimension(const RSKCON* con) {
    // The declared dimension, never the count of flows the book's positions happen to hold (the
    // run's composite storage grows to that count): a method's legs must not depend on the book.
    const RSKVARIABLE* cash = con->system_variables != nullptr ? con->system_variables->cash_flows : nullptr;
    const int n = cash != nullptr ? static_cast<int>(cash->length) : 0;
    return n >= 1 ? n : 1;
}

int rskcf_declare_leg(RSKCON* con, cmp_session* session, const char* name, int length, bool list_in_run) {
    if (length <= kPrefixLength || !same_text(name, kPrefix, kPrefixLength)) return 0;
    int point = length - 1;
    while (point > kPrefixLength && name[point] != '.') --point;
    const int leg_length = point - kPrefixLength;
    const int part = point > kPrefixLength ? part_of(name + point + 1, length - point - 1) : -1;
    if (part < 0 || leg_length > kLegNameMost) {
        xpmlog(598, 3168, length, name);
        return 1;
    }
    // Each instance has its own count and vectors: pricing threads never share a leg.
    cmp_symbol* symbol = part == 0 ? cmpsymd(session, name, length, 'v', 'n')
                                   : cmpmtrx(session, name, length, rskcf_leg_dimension(con), 0, nullptr, 0);
    if (symbol == nullptr) {
        xpmlog(598, 3405, length, name);
        return 1;
    }
    if (list_in_run && con->run_block != nullptr) {
        RSKCFLEGNAME* leg = leg_entry(con, name + kPrefixLength, leg_length);
        if (leg != nullptr) leg->parts[part] = symbol;
    }
    return 1;
}

int32_t rskcf_instance_legs(RSKCON* con, cmp_instance* instance, RSKCFLEG* legs) {
    const RSKCFSETTINGS& s = con->run_block->cashflow_eval;
    for (int32_t l = 0; l < s.leg_count; ++l) {
        const RSKCFLEGNAME& name = s.legs[l];
        const double* count = name.parts[0] != nullptr ? cmppdva(instance, name.parts[0]) : nullptr;
        legs[l].count = count != nullptr ? *count : qor::missing();
        double** vectors[3] = {&legs[l].dates, &legs[l].amounts, &legs[l].third};
        // A count beyond the vectors (a method may write any number) is cut to their length: the
        // evaluation reads and converts the vectors in place up to the count.
        for (int p = 1; p < kRskCfLegParts; ++p) {
            *vectors[p - 1] = name.parts[p] != nullptr ? cmpmatn(instance, name.parts[p], 1, 0) : nullptr;
            int rows = 0, columns = 0;
            const int n = name.parts[p] != nullptr ? cmpmtrxe(instance, name.parts[p], &rows, &columns) : -1;
            if (name.parts[p] != nullptr && n >= 0 && !qor::is_missing(legs[l].count) && legs[l].count > n)
                legs[l].count = n;
        }
    }
    return s.leg_count;
}

void rskcf_clear_legs(RSKCON* con, cmp_instance* instance) {
    const RSKCFSETTINGS& s = con->run_block->cashflow_eval;
    for (int32_t l = 0; l < s.leg_count; ++l) {
        const RSKCFLEGNAME& name = s.legs[l];
        if (name.parts[0] != nullptr)
            if (double* count = cmppdva(instance, name.parts[0])) *count = 0;
        for (int p = 1; p < kRskCfLegParts; ++p) {
            if (name.parts[p] == nullptr) continue;
            int rows = 0, columns = 0;
            const int n = cmpmtrxe(instance, name.parts[p], &rows, &columns);
            double* values = n > 0 ? cmpmatn(instance, name.parts[p], 1, 0) : nullptr;
            for (int i = 0; values != nullptr && i < n; ++i) values[i] = qor::missing();
        }
    }
}

void rskcf_release_legs(RSKCON* con) {
    RSKRUNBLOCK* run = con->run_block;
    if (run == nullptr) return;
    RSKCFSETTINGS& s = run->cashflow_eval;
    if (s.legs != nullptr) builtin_free(s.legs, sizeof(RSKCFLEGNAME) * kRskCfLegsMost);
    s.legs = nullptr;
    s.leg_count = 0;
    run->cf_leg_count = 0;
}
