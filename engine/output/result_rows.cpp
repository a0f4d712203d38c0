// Result rows: completing the current row record with the identifiers its kind carries (state,
// analysis, result name, instrument, market-state changes, percentages) and writing it.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/memory/pool_memory.h"
#include "engine/model/variables/variables.h"
#include "engine/output/result_datasets.h"
#include "engine/tables/analysis_processing.h"
#include "engine/tables/analysis_record.h"
#include "engine/tables/engine_options_records.h"
#include "engine/tables/run_block.h"
#include "engine/tables/variable_record.h"
#include "host/dataset.h"
#include "host/missing.h"
#include "host/print.h"

using qor::is_missing;
using qor::make_missing;
using qor::missing;

namespace {

constexpr int kDiagnosticLimit = 10;

// Copies text into a blank-padded field.
void put_text(char* field, int width, const char* text, int length) {
    // Blanks the whole width first, so a short text ends in blanks and a null or empty text leaves
    // only blanks; a longer text is cut at the width. For example, width 6 and text "AB" give "AB
    // ".
    std::memset(field, ' ', static_cast<size_t>(width));
    if (text == nullptr || length <= 0) return;
    std::memcpy(field, text, static_cast<size_t>(length < width ? length : width));
}

// Returns the length without trailing blanks and NULs, which is 0 for an all-blank field. For
// example, "AB  " with length 4 gives 2.
int stripped(const char* text, int length) {
    while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\0')) --length;
    return length;
}

// True while internal-error lines of the row writer may still be printed; counts every event.
bool diagnose(RSKRUNRESULTS* r) { return r->diagnostics++ < kDiagnosticLimit; }

// Counts of zero or below become the missing value. For example, 0 gives missing and 3 gives 3.0.
double number_or_missing(int value) { return value < 1 ? missing() : static_cast<double>(value); }

// The analysis type label: message 598/number, at most 32 characters.
void put_type_label(RSKRUNRESULTS* r, int number) {
    // The field is blanked before the lookup, so a failed lookup leaves a blank label and adds one
    // to label_failures.
    char text[64];
    int length = 0;
    std::memset(r->row.analysis_type, ' ', sizeof r->row.analysis_type);
    if (xpmtext(598, number, text, sizeof text, &length) != 0) {
        ++r->label_failures;
        if (diagnose(r)) xebug("rskput: SET_ANALYSIS_TYPE: bad msg number %i.", number);
        return;
    }
    // The length is capped at 63 here, and put_text then cuts it to the 32-byte field.
    put_text(r->row.analysis_type, 32, text, length < 63 ? length : 63);
}

// Null when the run has no analysis in progress or that analysis has no record.
const RSKOBJNAME* analysis_name(const RSKRUNRESULTS* r) {
    const RSKANLPROC* a = r->context.analysis;
    return a == nullptr || a->analysis == nullptr ? nullptr : &a->analysis->name;
}

// Declared ahead because the identifier routines above its definition call it.
void result_name(RSKRUNRESULTS* r, const RSKRESDS* resds);

void analysis_identifiers(RSKRUNRESULTS* r, const RSKRESDS* resds) {
    RSKROWVALUES& w = r->row;
    w.analysis_number = number_or_missing(r->context.analysis_number);
    w.analysis_part = r->context.analysis_part;
    const RSKOBJNAME* name = analysis_name(r);
    put_text(w.analysis_name, 32, name ? name->name.text : nullptr, name ? name->name.length : 0);
    const RSKANLPROC* a = r->context.analysis;
    // When there is no analysis processing record, the fixed label number 5600 is used.
    put_type_label(r, a != nullptr ? a->label : 5600);
    // Must come after analysis_name is filled, because result_name formats the name from the row's
    // analysis_name field.
    result_name(r, resds);
}

void state_identifiers(RSKRUNRESULTS* r, const RSKRESDS* resds) {
    // Data sets of kind RSKRES_STATES_A take the states_a descriptor; every other kind takes the
    // current state.
    const RSKSTATEDESC* d = resds->kind == RSKRES_STATES_A ? r->context.states_a : r->context.state;
    RSKROWVALUES& w = r->row;
    // Without a descriptor, the row keeps whatever identifiers it held before, and only the
    // diagnostic line is printed.
    if (d == nullptr) {
        if (diagnose(r)) xebug("rskput: no state descriptor for data set type %i", resds->kind);
        return;
    }
    // Zero-based indexes are stored one-based, so index 0 becomes state number 1.
    w.state_number = d->index + 1.0;
    put_text(w.analysis_name, 32, d->analysis_name.name.text, d->analysis_name.name.length);
    // A label number of 0 leaves the type label as it stood.
    if (d->label_number != 0) put_type_label(r, d->label_number);
    w.analysis_number = number_or_missing(d->analysis_number);
    w.analysis_part = d->part_index + 1.0;
    // A negative coordinate means missing. The case is stored as is, so case 0 stays 0, which
    // result_name treats specially. Replication and time are shifted to one-based, so a
    // coordinate3 of 4 gives time 5.
    w.simulation_case = d->coordinate1 < 0 ? missing() : d->coordinate1;
    w.simulation_replication = d->coordinate2 < 0 ? missing() : d->coordinate2 + 1.0;
    w.simulation_time = d->coordinate3 < 0 ? missing() : d->coordinate3 + 1.0;
    // Called after the analysis name and the simulation fields are set, because it reads them.
    result_name(r, resds);
    put_text(w.name, 32, d->name.name.text, d->name.name.length);
    put_text(w.name2, 32, d->name2.name.text, d->name2.name.length);
}

// A position's row names the position by its own number in the run. The row record is shared by
// every data set of the run, so without this it would hold the number of whatever row was written
// before it.
void position_number(RSKRUNRESULTS* r) {
    const RSKINSTRUN* instrument = r->context.instrument;
    // Only a positive own number is written; otherwise inst_number keeps its previous value.
    if (instrument != nullptr && instrument->own_number > 0) r->row.inst_number = instrument->own_number;
}

// A narrower form of state_identifiers. It sets the position number and the numeric state
// identifiers, but leaves the names, the labels and simulation_case untouched. Without a state,
// only the position number changes.
void value_identifiers(RSKRUNRESULTS* r) {
    const RSKSTATEDESC* d = r->context.state;
    RSKROWVALUES& w = r->row;
    position_number(r);
    if (d == nullptr) return;
    w.analysis_number = number_or_missing(d->analysis_number);
    w.analysis_part = d->part_index + 1.0;
    w.simulation_replication = d->coordinate2 < 0 ? missing() : d->coordinate2 + 1.0;
    w.simulation_time = d->coordinate3 < 0 ? missing() : d->coordinate3 + 1.0;
    w.state_number = d->index + 1.0;
}

// A missing value gives -1; any other value is rounded to the nearest integer.
int rounded_or_minus_one(double value) {
    return is_missing(value) ? -1 : static_cast<int>(std::lround(value));
}

void result_name(RSKRUNRESULTS* r, const RSKRESDS* resds) {
    RSKROWVALUES& w = r->row;
    std::memset(w.result_name, ' ', sizeof w.result_name);
    // A result number of 0 or below leaves the name blank and result_number unchanged.
    if (resds->result_number <= 0) return;
    w.result_number = resds->result_number;
    // The trimmed lengths feed the %.*s precisions, so trailing blanks do not appear in the name.
    const int n = stripped(w.analysis_name, 32);
    const int m = stripped(w.simulation_part, 32);
    char text[kRskLabelCapacity];
    int length = 0;
    // Three forms are possible. With result 3, analysis "VAR" and one part, a missing case gives "
    // 3. VAR"; with two parts it gives "  3. VAR 2". Case 0 with time 5 and part "P" gives "  3.
    // VAR: 5. P", and case 2 gives "  3. VAR: (2) 5. P".
    if (is_missing(w.simulation_case)) {
        if (r->context.analysis_parts > 1)
            length = std::snprintf(text, sizeof text, "%3i. %.*s %i", resds->result_number, n,
                                   w.analysis_name, r->context.analysis_parts);
        else
            length = std::snprintf(text, sizeof text, "%3i. %.*s", resds->result_number, n,
                                   w.analysis_name);
    } else if (w.simulation_case == 0) {
        length = std::snprintf(text, sizeof text, "%3i. %.*s: %i. %.*s", resds->result_number, n,
                               w.analysis_name, rounded_or_minus_one(w.simulation_time), m,
                               w.simulation_part);
    } else {
        length = std::snprintf(text, sizeof text, "%3i. %.*s: (%i) %i. %.*s",
                               resds->result_number, n, w.analysis_name,
                               static_cast<int>(std::lround(w.simulation_case)),
                               rounded_or_minus_one(w.simulation_time), m, w.simulation_part);
    }
    // snprintf reports the length it wanted, which may be larger than what it wrote; the copy is
    // capped at 255. A negative result leaves the name blank.
    if (length > 255) length = 255;
    if (length > 0) std::memcpy(w.result_name, text, static_cast<size_t>(length));
}

// Each profit-and-loss figure is taken as a percentage of mtm, so every percentage is missing when
// mtm is missing or zero.
void pl_percent(RSKROWVALUES& w) {
    w.pl_pct = percent(w.pl, w.mtm);
    w.pos_pl_pct = percent(w.positive_pl, w.mtm);
    w.neg_pl_pct = percent(w.negative_pl, w.mtm);
}

// Without an instrument, the row keeps its previous position fields. The currency is copied as
// exactly three bytes.
void position_fields(RSKRUNRESULTS* r) {
    const RSKINSTRUN* i = r->context.instrument;
    if (i == nullptr) return;
    RSKROWVALUES& w = r->row;
    w.holding = i->holding;
    w.short_position = i->short_position;
    w.collateral = i->collateral;
    w.al_position = i->al_position;
    std::memcpy(w.currency, i->currency, 3);
}

// The value of a character system variable into a blank-padded field; false when it has none.
bool variable_text(const RSKVARIABLE* v, char* field, int width) {
    // When false, the field is not touched and keeps its earlier contents.
    if (v == nullptr || v->value == nullptr) return false;
    put_text(field, width, static_cast<const char*>(v->value), v->length);
    return true;
}

void instrument_fields(RSKCON* con, RSKRUNRESULTS* r) {
    RSKROWVALUES& w = r->row;
    const RSKSYSVARS* s = con->system_variables;
    // A missing ID variable puts a visible placeholder into inst_id so the row can still be
    // written.
    if (!variable_text(s != nullptr ? s->inst_id : nullptr, w.inst_id, 256)) {
        put_text(w.inst_id, 256, "*no*id*variable*", 16);
        if (diagnose(r)) xebug("rskoutt: null idvar");
    }
    if (r->context.instrument != nullptr)
        put_text(w.inst_type, 32, r->context.instrument->type_name.name.text,
                 r->context.instrument->type_name.name.length);
    // A failure here is ignored, and inst_source keeps its earlier contents.
    variable_text(s != nullptr ? s->inst_source : nullptr, w.inst_source, 32);
    // The exposure the INSTVALS step stored stays: instrument rows keep the real one.
    position_fields(r);
}

// Writes the row: to the database (when `database`), then to the data set.
int write_row(RSKCON* con, RSKRUNRESULTS* r, RSKRESDS* resds, bool database) {
    // The database write happens only when the caller asks for it, the data set's database is
    // active and a writer is installed.
    if (database && resds->database_active && r->mddb.write != nullptr) {
        // A refused row is counted; closing the result drops the incomplete database and fails.
        const int rc = r->mddb.write(con, resds);
        // Every refusal is counted, but only the first refusal's code is kept.
        if (rc != 0 && resds->database_refused++ == 0) resds->database_refused_code = rc;
    }
    // A row for an inactive data set, one that has already failed, or one without a data set or
    // definition is dropped silently.
    if (resds->inactive || resds->write_failed || resds->dataset == nullptr || resds->definition == nullptr) return 0;
    // The values are first put through the definition, and only on success is the observation
    // added; rc holds the first failure.
    int rc = xyvput(resds->definition, 0);
    if (rc == 0) {
        qor_obs_request request{};
        request.dataset = resds->dataset;
        rc = xoadd(&request);
    }
    // A data set that refused a row (a full disk) takes no more: its close fails the run, and the
    // failure is told once rather than once per row.
    if (rc != 0) {
        xprrlog(1, rc);
        resds->write_failed = 1;
    }
    // Always 0; failures show only through write_failed and the database counters.
    return 0;
}

// Market-state rows: the state's values, then their changes against the base case.
void market_state_rows(RSKCON* con, RSKRUNRESULTS* r, RSKRESDS* resds) {
    // Writes two rows: first the state's own values labeled VALUES, then the same row labeled
    // CHANGES with each factor replaced by its change.
    RSKROWVALUES& w = r->row;
    put_text(w.values_or_changes, 32, "VALUES", 6);
    write_row(con, r, resds, false);
    put_text(w.values_or_changes, 32, "CHANGES", 7);
    struct Saved {
        RSKVARIABLE* variable;
        double number;
        char text[256];
    };
    // Each factor is changed in place and put back right after the second row.
    int count = 0;
    // Only variables of kind 2 or 9 that hold a value are changed; the count sizes the save area.
    for (RSKVARIABLE* v = con->variables_head; v != nullptr; v = v->next)
        if ((v->kind == 2 || v->kind == 9) && v->value != nullptr) ++count;
    // With no such variables, the CHANGES row is written exactly as the VALUES row.
    if (count == 0) {
        write_row(con, r, resds, false);
        return;
    }
    // If allocation fails, the CHANGES row is not written, and the out-of-memory message is logged
    // only once per connection.
    auto* saved = static_cast<Saved*>(vmalcp_handler(con->run_pool, sizeof(Saved) * count, 0));
    if (saved == nullptr) {
        if (!con->no_memory_reported) xpmlog(598, 2797, static_cast<long>(sizeof(Saved) * count),
                                             "market state change row");
        con->no_memory_reported = 1;
        return;
    }
    int k = 0;
    for (RSKVARIABLE* v = con->variables_head; v != nullptr; v = v->next) {
        if ((v->kind != 2 && v->kind != 9) || v->value == nullptr) continue;
        Saved& s = saved[k++];
        s.variable = v;
        // Character factors are blanked in the CHANGES row, up to 256 bytes. Numeric factors
        // become the value minus the base: 105 against 100 gives 5. An equal value gives the
        // no-change marker, a missing base gives missing, and a missing value stays missing. Other
        // data types are saved but left as they are.
        const bool character = v->data_type == 2 || v->data_type == 9;
        const bool numeric = v->data_type == 1 || v->data_type == 3 || v->data_type == 4;
        if (character) {
            const int n = v->length < 256 ? v->length : 256;
            std::memcpy(s.text, v->value, static_cast<size_t>(n));
            std::memset(v->value, ' ', static_cast<size_t>(n));
        } else if (numeric) {
            double* value = static_cast<double*>(v->value);
            s.number = *value;
            const double base = v->base_value != nullptr ? *v->base_value : missing();
            if (is_missing(*value)) {
                // a missing state value stays missing
            } else if (is_missing(base)) {
                *value = missing();
            } else if (*value == base) {
                *value = rskres_no_change();
            } else {
                *value = *value - base;
            }
        }
    }
    write_row(con, r, resds, false);
    // The restore must follow the write directly; otherwise the model's variables would keep the
    // changes for every later row and computation.
    for (int i = 0; i < k; ++i) {
        RSKVARIABLE* v = saved[i].variable;
        if (v->data_type == 2 || v->data_type == 9)
            std::memcpy(v->value, saved[i].text, static_cast<size_t>(v->length < 256 ? v->length : 256));
        else if (v->data_type == 1 || v->data_type == 3 || v->data_type == 4)
            *static_cast<double*>(v->value) = saved[i].number;
    }
    // Freed with the same size that was requested.
    vmfree_handler(con->run_pool, saved, sizeof(Saved) * count, 0);
}

// INSTVALS rows carry the base-case instrument variables when a base-case copy exists.
void instrument_value_row(RSKCON* con, RSKRUNRESULTS* r, RSKRESDS* resds) {
    // The live variables are saved, overwritten with the base copy, written and then restored. The
    // copy is used only when all three buffers and a positive length exist; otherwise the live
    // values are written.
    RSKROWCONTEXT& x = r->context;
    if (x.inst_vars != nullptr && x.inst_vars_base != nullptr && x.inst_vars_saved != nullptr &&
        x.inst_vars_length > 0) {
        std::memcpy(x.inst_vars_saved, x.inst_vars, x.inst_vars_length);
        std::memcpy(x.inst_vars, x.inst_vars_base, x.inst_vars_length);
        write_row(con, r, resds, false);
        std::memcpy(x.inst_vars, x.inst_vars_saved, x.inst_vars_length);
        return;
    }
    write_row(con, r, resds, false);
}

}  // namespace

// Builds the template once and copies it into the current row; row_ready marks that the row has
// been set up.
void rskres_init_row(RSKRUNRESULTS* r) {
    // Every number of the record is a double at an 8-byte boundary: fill the whole record with
    // missing values, then blank the texts.
    RSKROWVALUES& t = r->row_template;
    static_assert(sizeof(RSKROWVALUES) % sizeof(double) == 0, "row record of whole doubles");
    const double m = missing();
    auto* bytes = reinterpret_cast<unsigned char*>(&t);
    // Each 8-byte slot, text slots included, first gets the missing value; the loop below then
    // overwrites the texts with blanks.
    for (size_t at = 0; at < sizeof t; at += sizeof(double)) std::memcpy(bytes + at, &m, sizeof m);
    char* const texts[] = {t.inst_id, t.inst_type, t.inst_source, t.total, t.result_name,
                           t.analysis_name, t.analysis_type, t.simulation_mode,
                           t.simulation_category, t.simulation_part, t.simulation_part_label,
                           t.name, t.name2, t.type, t.currency, t.label, t.label2,
                           t.objective_name, t.constraint_name, t.values_or_changes};
    const size_t sizes[] = {sizeof t.inst_id, sizeof t.inst_type, sizeof t.inst_source,
                            sizeof t.total, sizeof t.result_name, sizeof t.analysis_name,
                            sizeof t.analysis_type, sizeof t.simulation_mode,
                            sizeof t.simulation_category, sizeof t.simulation_part,
                            sizeof t.simulation_part_label, sizeof t.name, sizeof t.name2,
                            sizeof t.type, sizeof t.currency, sizeof t.label, sizeof t.label2,
                            sizeof t.objective_name, sizeof t.constraint_name,
                            sizeof t.values_or_changes};
    for (size_t i = 0; i < sizeof sizes / sizeof sizes[0]; ++i) std::memset(texts[i], ' ', sizes[i]);
    std::memcpy(&r->row, &t, sizeof t);
    r->row_ready = 1;
}

// A special missing value tagged 'N', kept apart from the plain missing value, marks a change of
// zero.
double rskres_no_change() { return make_missing('N'); }

// Divides by the absolute base, so the sign follows a: 5 against -200 gives 2.5. Missing inputs or
// a zero base give missing.
double percent(double a, double b) {
    if (is_missing(a) || is_missing(b) || b == 0.0) return missing();
    const double base = std::fabs(b);
    // For a base below one, a numerator above the base times this bound gives missing instead of a
    // huge quotient.
    if (base < 1.0 && std::fabs(a) > base * 1.3407807929942597e152) return missing();
    return 100.0 * a / base;
}

// Null when there is no connection or no run block.
RSKRUNRESULTS* rskres_run(RSKCON* con) {
    return con != nullptr && con->run_block != nullptr ? &con->run_block->result_sets : nullptr;
}

// The run's own options come first; otherwise the connection's current options are used, or null.
const RSKOPTREC* rskres_options(const RSKCON* con) {
    if (con == nullptr) return nullptr;
    if (con->run_block != nullptr && con->run_block->run_options != nullptr) return con->run_block->run_options;
    return con->options != nullptr ? &con->options->current : nullptr;
}

// Only refreshes the result name of the current row; nothing is written and no row is counted.
int rskputr(RSKCON* con, RSKRESDS* resds) {
    RSKRUNRESULTS* r = rskres_run(con);
    if (r == nullptr || resds == nullptr) return 0;
    result_name(r, resds);
    return 0;
}

int rskput(RSKCON* con, RSKRESDS* resds) {
    // A null, closed or suppressed data set is skipped with 0 and no row counted.
    if (resds == nullptr || !resds->open || resds->suppress) return 0;
    RSKRUNRESULTS* r = rskres_run(con);
    if (r == nullptr) return 0;
    RSKROWVALUES& w = r->row;
    const RSKROWCONTEXT& x = r->context;

    w.base_date = x.base_date;
    // With datetime output, eval_date is floored to the day. datetime is in seconds: the valuation
    // date times 86400, scaled by a factor slightly above one, then floored. For example, 2.5 days
    // gives 216000.
    if (x.datetime && !is_missing(x.valuation_date)) {
        w.eval_date = std::floor(x.valuation_date);
        w.datetime = std::floor(x.valuation_date * 1.000000000000001 * 86400.0);
    } else {
        w.eval_date = x.valuation_date;
    }
    // A report date, when given, takes the place of the valuation date.
    w.date = x.report_date != nullptr ? *x.report_date : x.valuation_date;
    w.row_counter = x.row_counter;

    const int kind = resds->kind;
    // An unknown kind returns 1 without counting a row; every known kind counts one row.
    switch (kind) {
    case 1: {
        if (x.instrument != nullptr) {
            w.value = x.instrument->value;
            w.returned_value = x.instrument->returned_value;
            w.further_value = x.instrument->further_value;
            w.exposure = x.instrument->exposure;
        }
        position_number(r);
        position_fields(r);
        // Instrument rows override the eval date set above with the base date.
        w.eval_date = x.base_date;
        instrument_fields(con, r);
        instrument_value_row(con, r, resds);
        break;
    }
    case 2: case 97: case 113:
        write_row(con, r, resds, true);
        break;
    case 3: case 5: case 6: case 7: case 8: case 12: case 21: case 26:
        analysis_identifiers(r, resds);
        pl_percent(w);
        write_row(con, r, resds, true);
        break;
    case 4: case 9: case 10: case 22: case 23: case 24: case 31: case 32:
        analysis_identifiers(r, resds);
        write_row(con, r, resds, true);
        break;
    case 25: case 101: case 111:
        state_identifiers(r, resds);
        write_row(con, r, resds, true);
        break;
    // error_rows is counted before the row is completed and written, so it counts every call for
    // this kind.
    case 90:
        ++r->error_rows;
        state_identifiers(r, resds);
        position_number(r);
        instrument_fields(con, r);
        write_row(con, r, resds, false);
        break;
    case 91:
        state_identifiers(r, resds);
        // Writes two rows but is counted below as one.
        market_state_rows(con, r, resds);
        break;
    case 93:
        analysis_identifiers(r, resds);
        write_row(con, r, resds, false);
        break;
    case 11:
    case 96:
        // Cash-flow rows take the instrument number from the context instead of from the position.
        w.inst_number = x.cashflow_inst_number;
        instrument_fields(con, r);
        write_row(con, r, resds, false);
        break;
    case 102: case 112:
        state_identifiers(r, resds);
        write_row(con, r, resds, false);
        break;
    case 114:
        position_number(r);
        instrument_fields(con, r);
        write_row(con, r, resds, false);
        break;
    case 115:
        value_identifiers(r);
        write_row(con, r, resds, true);
        break;
    case 116:
        state_identifiers(r, resds);
        position_number(r);
        instrument_fields(con, r);
        write_row(con, r, resds, false);
        break;
    default:
        if (diagnose(r)) xebug("rskput: unknown output data set type %i", kind);
        return 1;
    }
    // Counts one per accepted call, even when the data set write was skipped or failed.
    resds->rows += 1;
    return 0;
}
