// What the bodies read of the state being priced: the execution block's market vector, a risk
// factor's value and the date of the state, the instrument's cash flows, the cash-flow curves
// of a key (a currency, or any key of a curve variable's pairs, compared whole) and their values,
// and the character arguments' texts.
#include <cstring>
#include <strings.h>

#include "engine/builtins/builtin_support.h"
#include "engine/compiler/run_generation.h"
#include "engine/model/fx/fx_matrix.h"
#include "engine/model/variables/reference_key_text.h"
#include "engine/model/variables/variables.h"
#include "engine/tables/compile_control.h"
#include "engine/tables/run_block.h"
#include "engine/tables/run_storage_records.h"
#include "engine/tables/variable_record.h"

const uint8_t* builtin_market(RSKCON* con, const cmp_exec_context* exec) {
    if (con == nullptr || con->run_compile == nullptr || con->run_compile->programs == nullptr) return nullptr;
    const RSKRUNCOMPILE* run = con->run_compile;
    const int block = exec != nullptr ? exec->block : 0;
    if (block < 0 || block >= run->execution_blocks) return nullptr;
    return reinterpret_cast<const uint8_t*>(run->programs[block].market_vector);
}

double builtin_factor_value(RSKCON* con, const cmp_exec_context* exec, const RSKVARIABLE* v) {
    if (v == nullptr) return qor::missing();
    const uint8_t* market = builtin_market(con, exec);
    double x = qor::missing();
    if (market != nullptr && v->run.state_offset >= 0) {
        std::memcpy(&x, market + v->run.state_offset, sizeof x);
        return x;
    }
    if (v->value != nullptr && v->value_class != 2) std::memcpy(&x, v->value, sizeof x);
    return x;
}

double builtin_fx_rate(RSKCON* con, const cmp_exec_context* exec, const RSKFXENTRY* entry) {
    if (entry == nullptr || entry->state == RSKFX_SAME) return 1.0;
    if (entry->state != RSKFX_DIRECT && entry->state != RSKFX_CROSS) return qor::missing();
    double rate = 1.0;
    for (int i = 0; i < kRskFxLegs; ++i) {
        const RSKVARIABLE* v = entry->slots[i];
        if (v == nullptr) continue;
        const double value = builtin_factor_value(con, exec, v);
        if (qor::is_missing(value) || value == 0) return qor::missing();
        rate = entry->inverted[i] ? rate / value : rate * value;
    }
    return rate;
}

double builtin_state_date(RSKCON* con, const cmp_exec_context* exec) {
    if (con == nullptr) return qor::missing();
    const RSKSYSVARS* sys = con->system_variables;
    const RSKVARIABLE* date = sys != nullptr ? sys->date : nullptr;
    const uint8_t* market = builtin_market(con, exec);
    if (market != nullptr && date != nullptr && date->run.state_offset >= 0) {
        double d;
        std::memcpy(&d, market + date->run.state_offset, sizeof d);
        if (!qor::is_missing(d)) return d;
    }
    const double own = builtin_factor_value(con, exec, date);
    if (!qor::is_missing(own) || con->run_block == nullptr) return own;
    if (!qor::is_missing(con->run_block->state_date) && con->run_block->state_date != 0) return con->run_block->state_date;
    return con->run_block->base_date;
}

const RSKCASHFLOWS* builtin_flows(RSKCON* con) {
    const RSKSYSVARS* sys = con != nullptr ? con->system_variables : nullptr;
    const RSKVARIABLE* v = sys != nullptr ? sys->cash_flows : nullptr;
    return v != nullptr ? static_cast<const RSKCASHFLOWS*>(v->run.buffers[0]) : nullptr;
}

RSKVARIABLE* builtin_keyed_array(RSKCON* con, const char* name, int length, const char* key, int key_length) {
    for (RSKVARIABLE* a = con->variables_head; a != nullptr; a = a->next) {
        if (a->kind != RSKVKIND_FACTOR || a->data_type != RSKDTYPE_ARRAY) continue;
        for (const RSKNAMECELL* cell = a->reference_pairs_head; cell != nullptr && cell->next != nullptr;
             cell = cell->next->next) {
            const RSKNAMEREC& reference = cell->name.name;
            if (reference.length != length || strncasecmp(reference.text, name, static_cast<size_t>(length)) != 0)
                continue;
            const RSKNAMEREC& written = cell->next->name.name;
            if (rskrefkey_same(written.text, written.length, key, key_length)) return a;
        }
    }
    return nullptr;
}

namespace {

// What a block found for a (curve variable, key) pair, kept by its thread for the run: the
// variables and their pairs do not change while a run prices, so the walk over every array is
// made once per pair and thread, not once per call and state.
struct CurveFound {
    uint64_t run;
    int16_t name_length;
    int16_t key_length;
    char name[32];
    char key[kRskCurveKeyCached];
    RSKVARIABLE* array;
};
constexpr int kCurvesCached = 8;
thread_local CurveFound curves_found[kCurvesCached];
thread_local int curves_next;

}  // namespace

RSKVARIABLE* cshflwc(RSKCON* con, const char* name, int length, const char* key, int key_length) {
    if (con == nullptr || name == nullptr || length <= 0 || length > 32) return nullptr;
    // A key given in an argument is taken as a position's key is: '  CRP' keys as CRP.
    if (key == nullptr || key_length < 0) key_length = 0;
    key = rskrefkey_trimmed(key, &key_length);
    // Kept only while a project run prices (its program compiled for the run's storage).
    const bool in_run = con->run_block != nullptr && con->run_compile == &con->run_block->compile;
    const uint64_t serial = in_run ? rskbif_generation() : 0;
    const bool cached = serial != 0 && key_length <= kRskCurveKeyCached;
    if (cached)
        for (const CurveFound& f : curves_found)
            if (f.run == serial && f.name_length == length && f.key_length == key_length &&
                std::memcmp(f.name, name, static_cast<size_t>(length)) == 0 &&
                std::memcmp(f.key, key, static_cast<size_t>(key_length)) == 0)
                return f.array;
    RSKNAMEREC record{static_cast<uint16_t>(length), static_cast<uint16_t>(length), const_cast<char*>(name)};
    RSKVARIABLE* v = rskvar(con, &record);
    RSKVARIABLE* found = nullptr;
    if (v != nullptr && v->kind == RSKVKIND_REFERENCE && v->data_type == RSKDTYPE_ARRAY)
        found = key_length > 0 ? builtin_keyed_array(con, name, length, key, key_length) : nullptr;
    else if (v != nullptr && v->data_type == RSKDTYPE_ARRAY)
        found = v;
    if (cached) {
        CurveFound& f = curves_found[curves_next];
        curves_next = (curves_next + 1) % kCurvesCached;
        f.run = serial;
        f.name_length = static_cast<int16_t>(length);
        f.key_length = static_cast<int16_t>(key_length);
        std::memcpy(f.name, name, static_cast<size_t>(length));
        if (key_length > 0) std::memcpy(f.key, key, static_cast<size_t>(key_length));
        f.array = found;
    }
    return found;
}

RSKVARIABLE* builtin_curve_of(RSKCON* con, const cmp_exec_context* exec, const char* name, int length,
                              const char* currency, int currency_length) {
    if (con == nullptr || name == nullptr || length <= 0 || length > 32) return nullptr;
    RSKNAMEREC key{static_cast<uint16_t>(length), static_cast<uint16_t>(length), const_cast<char*>(name)};
    const RSKVARIABLE* v = rskvar(con, &key);
    const RSKSYSVARS* sys = con->system_variables;
    // Keyed by the Currency variable, or by no variable, each flow takes the curve of its own
    // currency; keyed by anything else, the curve the position's key names.
    const bool by_currency = v == nullptr || v->kind != RSKVKIND_REFERENCE || v->reference1 == nullptr ||
                             v->reference2 != nullptr || (sys != nullptr && v->reference1 == sys->currency);
    if (by_currency) return cshflwc(con, name, length, currency, currency_length);
    RSKVARIABLE* target = builtin_reference_target(con, exec, v, nullptr, nullptr);
    return target != nullptr && target->data_type == RSKDTYPE_ARRAY ? target : nullptr;
}

void builtin_curve_view(RSKCON* con, const cmp_exec_context* exec, RSKVARIABLE* array, RSKCURVEVIEW* view) {
    view->array = array;
    view->points = 0;
    if (array == nullptr || array->elements == nullptr || array->maturities == nullptr) return;
    const double count = array->element_count;
    int n = count > 0 && count < kRskCurvePoints ? static_cast<int>(count) : (count >= kRskCurvePoints ? kRskCurvePoints : 0);
    if (static_cast<uint32_t>(n) > array->elements_allocated) n = static_cast<int>(array->elements_allocated);
    if (static_cast<uint32_t>(n) > array->maturities_allocated) n = static_cast<int>(array->maturities_allocated);
    // A point without a value in the base state names the position the pricing leaves without
    // one: the first such point is noted (block 0 prices the base on the calling thread: no other
    // thread writes it). Decided once a view, not once a point.
    RSKRUNBLOCK* run = con != nullptr ? con->run_block : nullptr;
    bool note_missing = (exec != nullptr ? exec->block : 0) == 0 && run != nullptr && run->pricing.base_in_progress &&
                        run->pricing.base_point_missing == nullptr;
    for (int i = 0; i < n; ++i) {
        view->times[i] = array->maturities[i];
        view->values[i] = builtin_factor_value(con, exec, array->elements[i]);
        if (note_missing && qor::is_missing(view->values[i])) {
            run->pricing.base_point_missing = array->elements[i];
            note_missing = false;
        }
    }
    view->points = n;
}

double interpolate(double y_a, double y_b, double t_a, double t_b, double t) {
    if (qor::is_missing(y_a) || qor::is_missing(y_b)) return qor::missing();
    return y_a + (y_b - y_a) * (t - t_a) / (t_b - t_a);
}

double builtin_curve_at(const RSKCURVEVIEW* view, double t) {
    const int n = view->points;
    if (n < 1) return qor::missing();
    if (t <= view->times[0]) return view->values[0];
    if (t >= view->times[n - 1]) return view->values[n - 1];
    int k = 0;
    while (k + 1 < n && !(view->times[k] < t && t <= view->times[k + 1])) ++k;
    return interpolate(view->values[k], view->values[k + 1], view->times[k], view->times[k + 1], t);
}

int builtin_text(const cmp_arg_value& a, char* out, int size) {
    int n = 0;
    if (a.kind != CMP_ARG_OMITTED && a.text != nullptr && a.text->text != nullptr) {
        n = a.text->length;
        while (n > 0 && a.text->text[n - 1] == ' ') --n;
        if (n > size - 1) n = size - 1;
        std::memcpy(out, a.text->text, static_cast<size_t>(n));
    }
    out[n] = '\0';
    return n;
}

void builtin_set_text(cmp_arg_value& a, const char* text, int length) {
    if (a.kind == CMP_ARG_OMITTED || a.text == nullptr || a.text->text == nullptr) return;
    qor_namerec* r = a.text;
    int n = length < r->capacity ? length : r->capacity;
    if (n < 0) n = 0;
    if (n > 0) std::memcpy(r->text, text, static_cast<size_t>(n));
    std::memset(r->text + n, ' ', static_cast<size_t>(r->capacity - n));
    r->length = r->capacity;
}
