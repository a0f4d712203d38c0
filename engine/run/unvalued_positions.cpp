// Positions of an instrument file that the run leaves out of the analyses. A book that loses
// positions without a word gives a value at risk that is too small and looks right, so each one
// is named with its reason under the message limits, and the loop closes with their count.
#include <cstring>

#include "engine/compiler/dependencies.h"
#include "engine/model/types/instrument_types.h"
#include "engine/model/variables/variables.h"
#include "engine/run/project_run.h"
#include "engine/run/unvalued_positions.h"
#include "engine/tables/compile_control.h"
#include "engine/tables/name_records.h"
#include "engine/tables/instrument_read_records.h"
#include "engine/tables/fx_entry_records.h"
#include "engine/counterparty/identifier_form.h"
#include "engine/tables/project_run_records.h"
#include "engine/tables/run_block.h"
#include "engine/tables/use_entries.h"
#include "engine/tables/variable_record.h"
#include "host/formats.h"
#include "host/missing.h"
#include "host/print.h"

namespace {

constexpr int32_t kHoldingReports = 40;    // 598/4761 and 4762 named, then 598/4763 once
constexpr int32_t kMissingReports = 50;    // positions without a value: 598/2733 and 4764, then 2734

int name_length(const RSKOBJNAME& name) { return static_cast<int>(name.name.length); }

void identifier(RSKCON* con, int* length, const char** text) {
    const RSKVARIABLE* id = con->system_variables != nullptr ? con->system_variables->inst_id : nullptr;
    *length = 0;
    *text = "";
    if (id == nullptr || id->value == nullptr) return;
    *text = static_cast<const char*>(id->value);
    int n = static_cast<int>(id->length);
    while (n > 0 && ((*text)[n - 1] == ' ' || (*text)[n - 1] == 0)) --n;
    *length = n;
}

// The value of an instrument variable for the position being priced, or null.
const void* position_value(const RSKVARIABLE* v) {
    return v->value != nullptr ? v->value : v->run.record_address;
}

bool is_market(const RSKVARIABLE* v) { return v->kind == RSKVKIND_FACTOR || v->kind == RSKVKIND_STATE; }

// Whether the factor's place in the base market state holds the missing value.
bool lacks_value(const RSKVARIABLE* v) {
    if (v->data_type == RSKDTYPE_ARRAY) return false;
    const void* place = v->run.state_address[1];
    if (place == nullptr) return false;
    double value;
    std::memcpy(&value, place, sizeof value);
    return qor::is_missing(value);
}

// The first risk factor the type's pricing reads that has no base value, or null.
const RSKVARIABLE* missing_factor(const RSKINSTTYPE* type) {
    for (RSKUSEENTRY* use = action_uses(&type->price); use != nullptr; use = use->next) {
        const RSKVARIABLE* v = use->variable;
        if (v == nullptr || !is_market(v)) continue;
        if (lacks_value(v)) return v;
        if (v->data_type == RSKDTYPE_ARRAY && v->elements != nullptr)
            for (uint32_t i = 0; i < v->elements_allocated; ++i)
                if (v->elements[i] != nullptr && is_market(v->elements[i]) && lacks_value(v->elements[i]))
                    return v->elements[i];
    }
    return nullptr;
}

// The first numeric instrument variable the type's pricing reads that has no value for the
// position, or null: what a pricing that gave no value most likely lacked.
const RSKVARIABLE* missing_instrument_variable(const RSKINSTTYPE* type) {
    for (RSKUSEENTRY* use = action_uses(&type->price); use != nullptr; use = use->next) {
        const RSKVARIABLE* v = use->variable;
        if (v == nullptr || v->kind != RSKVKIND_INSTRUMENT || v->value_class != 1 || v->data_type == RSKDTYPE_ARRAY)
            continue;
        const void* place = position_value(v);
        if (place == nullptr) continue;
        double value;
        std::memcpy(&value, place, sizeof value);
        if (qor::is_missing(value)) return v;
    }
    return nullptr;
}

// The market data the run reads, for the message: its definitions' names, as "a, b".
int market_data_names(const RSKRUNBLOCK* run, char* out, int capacity) {
    int used = 0;
    for (const RSKNAMECELL* cell = run->market_data_list; cell != nullptr; cell = cell->next) {
        const int length = name_length(cell->name);
        if (used + length + 2 > capacity) break;
        if (used > 0) {
            out[used++] = ',';
            out[used++] = ' ';
        }
        std::memcpy(out + used, cell->name.buffer, static_cast<size_t>(length));
        used += length;
    }
    return used;
}

// The text of a character variable without trailing blanks.
int stripped(const RSKVARIABLE* v, const char** text) {
    *text = "";
    const void* place = v != nullptr ? position_value(v) : nullptr;
    if (place == nullptr) return 0;
    *text = static_cast<const char*>(place);
    int n = static_cast<int>(v->length);
    while (n > 0 && ((*text)[n - 1] == ' ' || (*text)[n - 1] == 0)) --n;
    return n;
}

// Names a position left out, under the run's limit of such names.
bool may_name(RSKLOOPRUN& loop) {
    loop.position_named = 1;
    const int32_t seen = loop.missing_values_reported++;
    if (seen + 1 == kMissingReports) xpmlog(598, 2734);
    return seen < kMissingReports;
}

// A position whose method gave a value that no exchange rate of the base market state converts
// into the reporting currency (a rate missing or out of range there, said when the state was
// made): named with its method and the rate, as the method did give a value. False otherwise.
bool name_rate_without_value(RSKCON* con, const RSKINSTTYPE* type, int length, const char* text) {
    const RSKRUNBLOCK* run = con->run_block;
    const RSKFXENTRY* entry = run->instrument_rate;
    const double raw = run->pricing.base_raw;
    if (entry == nullptr || entry->state == RSKFX_SAME || qor::is_missing(raw)) return false;
    double rate = qor::missing();
    if (entry->run.state_offset >= 0 && run->market_vectors[1] != nullptr)
        std::memcpy(&rate, run->market_vectors[1] + entry->run.state_offset, sizeof rate);
    if (!qor::is_missing(rate) && rate > 0) return false;
    const RSKOBJNAME& method = type->price.name;
    xpmlog(598, 4799, length, text, name_length(method), method.buffer, name_length(type->name), type->name.buffer,
           raw, name_length(entry->name), entry->name.buffer);
    return true;
}

// A position whose pricing ran and left the price variable missing in the base state: the
// message names the method, its instrument type and the state (598/4795), and, when the type
// has a maturity date that lies before the run date, that the instrument has expired (598/4796).
void name_method_without_value(RSKCON* con, const RSKINSTTYPE* type, int length, const char* text) {
    const RSKRUNBLOCK* run = con->run_block;
    const RSKOBJNAME& method = type->price.name;
    const RSKVARIABLE* price = con->system_variables != nullptr ? con->system_variables->value : nullptr;
    const int price_length = price != nullptr ? name_length(price->name) : 7;
    const char* price_text = price != nullptr ? price->name.buffer : "_Value_";
    const RSKVARIABLE* maturity = type->system_slots[RSKTSLOT_MATURITY_DATE];
    const void* place = maturity != nullptr && maturity->value_class == 1 ? position_value(maturity) : nullptr;
    double due = qor::missing();
    if (place != nullptr) std::memcpy(&due, place, sizeof due);
    const double run_date = run->run_date2;
    char due_text[16], run_text[16];
    int due_length = 0, run_length = 0;
    if (!qor::is_missing(due) && !qor::is_missing(run_date) && due < run_date &&
        xpfmt(due, "DATE9.", -1, due_text, sizeof due_text, &due_length) == 0 &&
        xpfmt(run_date, "DATE9.", -1, run_text, sizeof run_text, &run_length) == 0) {
        xpmlog(598, 4796, length, text, name_length(method), method.buffer, name_length(type->name),
               type->name.buffer, price_length, price_text, due_length, due_text, run_length, run_text);
        return;
    }
    xpmlog(598, 4795, length, text, name_length(method), method.buffer, name_length(type->name),
           type->name.buffer, price_length, price_text);
}

}  // namespace

const RSKVARIABLE* rsk_unread_variable(const RSKINSTTYPE* type) {
    for (const RSKVARLINK* link = type->resolved_head; link != nullptr; link = link->next) {
        const RSKVARIABLE* v = link->variable;
        if (v == nullptr || v->value_class != 1 || v->data_type == RSKDTYPE_ARRAY) continue;
        const void* place = position_value(v);
        if (place == nullptr) continue;
        double value;
        std::memcpy(&value, place, sizeof value);
        if (qor::is_missing(value) && qor::missing_code(value) == kRskUnreadMissingCode) return v;
    }
    return nullptr;
}

void rsk_unvalued_unread(RSKCON* con, const RSKVARIABLE* variable) {
    RSKLOOPRUN& loop = con->run_block->loop;
    // Its instrument is not taken as written: it counts with those whose type could not be taken.
    ++loop.unvalued[RSKUNVALUED_TYPE];
    if (loop.mitigation_on || !may_name(loop)) return;
    int length = 0;
    const char* text = nullptr;
    identifier(con, &length, &text);
    const char* source = nullptr;
    const int source_length = stripped(con->system_variables->inst_source, &source);
    xpmlog(598, 4769, length, text, name_length(variable->name), variable->name.buffer, source_length, source);
}

void rsk_unvalued_holding(RSKCON* con, RSKINSTTYPE* type) {
    RSKRUNBLOCK* run = con->run_block;
    RSKLOOPRUN& loop = run->loop;
    ++loop.unvalued[RSKUNVALUED_HOLDING];
    // Named here (or counted past the limit): the analyses do not name it again.
    loop.position_named = 1;
    const int32_t seen = loop.holdings_reported++;
    if (seen == kHoldingReports) xpmlog(598, 4763, kHoldingReports);
    if (seen >= kHoldingReports) return;
    int length = 0;
    const char* text = nullptr;
    identifier(con, &length, &text);
    if (run->holding_refused == RSKHOLDING_MISSING) {
        xpmlog(598, 4762, length, text, name_length(type->name), type->name.buffer);
        return;
    }
    double holding = 0;
    const RSKVARIABLE* v = type->system_slots[RSKTSLOT_HOLDING];
    const void* source = v != nullptr ? (v->value != nullptr ? v->value : v->run.record_address) : nullptr;
    if (source != nullptr) std::memcpy(&holding, source, sizeof holding);
    xpmlog(598, 4761, length, text, name_length(type->name), type->name.buffer, holding);
}

void rsk_unvalued_base(RSKCON* con, RSKINSTTYPE* type) {
    RSKRUNBLOCK* run = con->run_block;
    RSKLOOPRUN& loop = run->loop;
    // A curve the method reached through a reference variable or a key is not among the type's
    // uses: the point its pricing read without a value names the position as the type's own would.
    const RSKVARIABLE* factor = type != nullptr ? missing_factor(type) : nullptr;
    if (factor == nullptr) factor = run->pricing.base_point_missing;
    ++loop.unvalued[factor != nullptr ? RSKUNVALUED_FACTOR : RSKUNVALUED_METHOD];
    // With mitigation the analyses see the position in the pass after the loop, which names a
    // position without value there.
    if (loop.mitigation_on) return;
    // The same count as the analyses' message for a position without value: one name each.
    if (!may_name(loop)) return;
    int length = 0;
    const char* text = nullptr;
    identifier(con, &length, &text);
    if (factor == nullptr) {
        // A variable of the position without a value names itself and where the position came from.
        const RSKVARIABLE* variable = type != nullptr ? missing_instrument_variable(type) : nullptr;
        if (variable == nullptr) {
            if (type == nullptr) xpmlog(598, 2733, length, text);
            else if (!name_rate_without_value(con, type, length, text)) name_method_without_value(con, type, length, text);
            return;
        }
        const char* source = nullptr;
        const int source_length = stripped(con->system_variables->inst_source, &source);
        xpmlog(598, 4770, length, text, name_length(variable->name), variable->name.buffer, source_length, source);
        return;
    }
    // A factor an action of the run computes (a transformation) has no value because that action
    // gave it none, whatever the market data hold.
    const RSKWRITERLINK* writer = factor->dependencies.writers_first;
    if (writer != nullptr && writer->action != nullptr) {
        const RSKOBJNAME& action = writer->action->name;
        xpmlog(598, 4767, length, text, name_length(factor->name), factor->name.buffer, name_length(action),
               action.buffer);
        return;
    }
    char names[256];
    const int names_length = market_data_names(run, names, static_cast<int>(sizeof names));
    xpmlog(598, 4764, length, text, name_length(factor->name), factor->name.buffer, names_length, names);
}

void rsk_unvalued_identifier(RSKCON* con, const RSKVARIABLE* variable) {
    RSKLOOPRUN& loop = con->run_block->loop;
    ++loop.unvalued[RSKUNVALUED_TYPE];
    if (!may_name(loop)) return;
    int length = 0;
    const char* text = nullptr;
    identifier(con, &length, &text);
    const char* value = nullptr;
    const int value_length = stripped(variable, &value);
    xpmlog(598, 4768, length, text, name_length(variable->name), variable->name.buffer, value_length, value,
           static_cast<int>(kRskCounterpartyIdLimit));
}

void rsk_unvalued_type(RSKCON* con) { ++con->run_block->loop.unvalued[RSKUNVALUED_TYPE]; }

void rsk_unvalued_summary(RSKCON* con, const RSKPORTENTRY* entry) {
    const RSKLOOPRUN& loop = con->run_block->loop;
    // Positions of zero quantity are among those valued but have no rows: the log says so,
    // so that its count and the rows of the results agree.
    if (loop.zero_quantity > 0)
        xpmlog(598, 4771, name_length(entry->name), entry->name.buffer, static_cast<long>(loop.zero_quantity));
    if (loop.mitigants_passed > 0)
        xpmlog(598, 4780, name_length(entry->name), entry->name.buffer, static_cast<long>(loop.mitigants_passed));
    int64_t left_out = 0;
    for (int i = 0; i < RSKUNVALUED_REASONS; ++i) left_out += loop.unvalued[i];
    // A file whose every position was valued says so in the run's closing line already.
    if (left_out == 0) return;
    rsk_say_unvalued(static_cast<long>(left_out), 4765, name_length(entry->name), entry->name.buffer, loop.valued,
                     static_cast<long>(loop.unvalued[RSKUNVALUED_HOLDING]),
                     static_cast<long>(loop.unvalued[RSKUNVALUED_FACTOR]),
                     static_cast<long>(loop.unvalued[RSKUNVALUED_TYPE]),
                     static_cast<long>(loop.unvalued[RSKUNVALUED_METHOD]), static_cast<long>(left_out));
}
