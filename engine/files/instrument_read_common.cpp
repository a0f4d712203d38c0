// What every input format does with a position data set: opening it, binding environment
// variables to its columns, the per-data-set problem limit, reading identifiers and instrument
// types, and writing one instrument after the type's input actions.
#include <strings.h>

#include <algorithm>
#include <cstring>

#include "common/files/column_types.h"
#include "engine/files/instrument_file.h"
#include "engine/files/instrument_file_internal.h"
#include "engine/files/instrument_read.h"
#include "engine/model/positions/instrument_files.h"
#include "engine/model/positions/position_definitions.h"
#include "engine/model/types/instrument_types.h"
#include "engine/model/variables/variables.h"
#include "engine/tables/pricing_records.h"
#include "engine/tables/run_block.h"
#include "engine/tables/upcall_table.h"
#include "host/dataset.h"
#include "host/missing.h"
#include "host/print.h"

namespace {

constexpr int kOpenInput = 0x2000001;
constexpr int kNulTerminated = -1;

int name_length(const RSKOBJNAME& name) { return static_cast<int>(name.name.length); }

// The data set's name, member name and physical name as the messages give them.
#define DS_NAME(ds) name_length((ds)->definition->name), (ds)->definition->name.buffer
#define DS_MEMBER(ds) static_cast<int>((ds)->member_length), (ds)->member
#define DS_PHYSICAL(ds) kNulTerminated, (ds)->physical

bool wanted_numeric(const RSKVARIABLE* v) { return v->value_class == 1; }

// The request that opens the position data set for reading.
qor_open_request input_request(const RSKREADDS* ds) {
    qor_open_request request{};
    std::memcpy(request.libref, ds->libref, 8);
    request.member.length = ds->member_length;
    std::memcpy(request.member.text, ds->member, 32);
    std::memset(request.member_type, ' ', 8);
    request.mode = kOpenInput;
    return request;
}

// An instrument of this READ could not be written (out of memory, a full disk).
bool write_failed(const RSKCON* con) { return con->run_block != nullptr && con->run_block->read_write_failed; }

// Variables that a column can fill directly: scalars of numeric or character storage.
bool bindable(const RSKVARIABLE* v) {
    if (v->value == nullptr || v->data_type == RSKDTYPE_ARRAY) return false;
    if (v->storage_type == RSKSTORE_QUADRATIC || v->storage_type == RSKSTORE_CASH_FLOWS) return false;
    return v->value_class == 1 || v->value_class == 2;
}

int bytes_of(const RSKVARIABLE* v) { return wanted_numeric(v) ? 8 : static_cast<int>(v->length); }

bool input_readable(const RSKVARIABLE* v) { return (v->role_flags & RSKROLEF_POSITION_DATA) != 0; }

bool named(const RSKVARIABLE* v, const char* text) {
    const size_t n = std::strlen(text);
    return v->name.name.length == n && strncasecmp(v->name.buffer, text, n) == 0;
}

void remember_unread(RSKREADDS* ds, RSKVARIABLE* v) {
    for (int i = 0; i < ds->unread_count; ++i)
        if (ds->unread[i] == v) return;
    if (ds->unread_count < kRskUnreadCapacity) ds->unread[ds->unread_count++] = v;
}

// Marks each variable of the type that the data set could not give as unread, so that the run
// leaves the position unvalued rather than price it on a default; names the first such position.
void mark_unread(RSKCON* con, RSKREADDS* ds, RSKINSTTYPE* type, const RSKIDBUF* id) {
    for (int i = 0; i < ds->unread_count; ++i) {
        RSKVARIABLE* v = ds->unread[i];
        RSKNAMEREC key{v->name.name.length, v->name.name.length, v->name.buffer};
        if (v->value == nullptr || rskvc(con, type, &key) == nullptr) continue;
        const double unread = qor::make_missing(kRskUnreadMissingCode);
        std::memcpy(v->value, &unread, sizeof unread);
        if (ds->unread_named) continue;
        ds->unread_named = 1;
        xpmlog(598, 1819, DS_NAME(ds), name_length(v->name), v->name.buffer, DS_MEMBER(ds),
               static_cast<int>(id->length), id->text);
    }
}

// The entry of `v` in the data set's table of cut values, made when there is none (column 0: no
// column of its own is watched); null when the table is full.
RSKCUTCOLUMN* cut_entry(RSKREADDS* ds, RSKVARIABLE* v) {
    for (int i = 0; i < ds->cut_count; ++i)
        if (ds->cut[i].variable == v) return &ds->cut[i];
    if (ds->cut_count >= kRskCutCapacity) return nullptr;
    RSKCUTCOLUMN& c = ds->cut[ds->cut_count++];
    c = RSKCUTCOLUMN{};
    c.variable = v;
    return &c;
}

// A character column wider than its variable: its values are checked position by position, so
// that two values that differ only past the variable's length are not merged without a word.
void watch_cut(RSKREADDS* ds, RSKVARIABLE* v, int column, int width) {
    RSKCUTCOLUMN* c = cut_entry(ds, v);
    if (c == nullptr || c->column != 0) return;
    c->column = column;
    c->width = width;
}

// The position about to be written: the values of the watched columns.
void check_cut(RSKCON* con, RSKREADDS* ds, const RSKIDBUF* id) {
    for (int i = 0; i < ds->cut_count; ++i) {
        const RSKCUTCOLUMN& c = ds->cut[i];
        if (c.column == 0) continue;
        char text[32768];
        int length = 0;
        if (xvget1c(ds->data, c.column, text, std::min<int>(c.width, static_cast<int>(sizeof text)), &length) != 0)
            continue;
        read_note_cut(con, ds, c.variable, length, id);
    }
}

// After the input actions: an instrument array holds its element count first and its elements
// from 1 to the count. Elements that a method set past the count become part of the array: the
// count covers the last element that holds a value.
void count_array_elements(RSKINSTTYPE* type) {
    for (RSKVARLINK* link = type->resolved_head; link != nullptr; link = link->next) {
        RSKVARIABLE* v = link->variable;
        if (v == nullptr || v->value == nullptr || v->kind != RSKVKIND_INSTRUMENT || !v->instrument_array) continue;
        auto* cells = static_cast<double*>(v->value);
        const int dimension = static_cast<int>(v->element_count);
        const int held = cells[0] >= 0 && cells[0] <= dimension ? static_cast<int>(cells[0]) : 0;
        for (int last = dimension; last > held; --last)
            if (!qor::is_missing(cells[last])) {
                cells[0] = last;
                break;
            }
    }
}

}  // namespace

void read_note_cut(RSKCON* con, RSKREADDS* ds, RSKVARIABLE* v, int length, const RSKIDBUF* id) {
    if (length <= static_cast<int>(v->length)) return;
    RSKCUTCOLUMN* c = cut_entry(ds, v);
    if (c == nullptr || length <= c->longest) return;
    if (c->longest == 0) {
        c->first_number = tran_get_number(con, RSKTNUM_NUMBER) + 1;
        c->first_id_length = std::min<int>(static_cast<int>(id->length), kRskIdCapacityForCut);
        std::memcpy(c->first_id, id->text, static_cast<size_t>(c->first_id_length));
    }
    c->longest = length;
}

void read_report_cut(RSKREADDS* ds) {
    for (int i = 0; i < ds->cut_count; ++i) {
        const RSKCUTCOLUMN& c = ds->cut[i];
        if (c.longest == 0) continue;
        const RSKVARIABLE* v = c.variable;
        int libref = 8;
        while (libref > 0 && ds->libref[libref - 1] == ' ') --libref;
        xpslog("%2zThe character variable %.*s is %i long, but its column in %.*s.%.*s holds values up to %i "
               "characters (first at position %.0f, %.*s): they are cut to %i, and values that differ only after "
               "character %i read as one. Give %.*s the length %i through READVARS (column LENGTH).",
               static_cast<int>(v->name.name.length), v->name.name.text, static_cast<int>(v->length), libref,
               ds->libref, DS_MEMBER(ds), c.longest, c.first_number,
               c.first_id_length, c.first_id, static_cast<int>(v->length), static_cast<int>(v->length),
               static_cast<int>(v->name.name.length), v->name.name.text, c.longest);
    }
}

bool read_problem(RSKREADDS* ds) { return ds->problems++ < kRskReadProblemLimit; }

void read_limit_notice(RSKREADDS* ds) {
    if (ds->limit_noticed || ds->problems <= kRskReadProblemLimit) return;
    ds->limit_noticed = 1;
    xpmlog(598, 1805, kRskReadProblemLimit, DS_NAME(ds));
}

int read_stripped(const RSKVARIABLE* v, const char** text) {
    *text = v != nullptr && v->value != nullptr ? static_cast<const char*>(v->value) : "";
    int length = v != nullptr && v->value != nullptr ? static_cast<int>(v->length) : 0;
    while (length > 0 && ((*text)[length - 1] == ' ' || (*text)[length - 1] == '\0')) --length;
    return length;
}

void read_set_text(RSKVARIABLE* v, const char* text, int length) {
    if (v == nullptr || v->value == nullptr) return;
    const int width = static_cast<int>(v->length);
    const int kept = length < width ? (length > 0 ? length : 0) : width;
    auto* out = static_cast<char*>(v->value);
    if (kept > 0) std::memmove(out, text, static_cast<size_t>(kept));
    if (width > kept) std::memset(out + kept, ' ', static_cast<size_t>(width - kept));
}

int open_position_dataset(RSKCON*, RSKREADDS* ds) {
    ds->problems = 0;
    ds->limit_noticed = 0;
    ds->unread_count = 0;
    ds->unread_named = 0;
    ds->cut_count = 0;
    const qor_open_request request = input_request(ds);
    const int rc = xoopen(&ds->data, &request);
    if (rc < 0) {
        ds->data = nullptr;
        xprrlog(0, rc);
        xpmlog(598, 1810, DS_MEMBER(ds), DS_NAME(ds), DS_PHYSICAL(ds));
        return 1;
    }
    return 0;
}

int read_prepare_get(RSKCON*, RSKREADDS* ds, int count) {
    const int rc = xvgeti(ds->data, count > 0 ? count : 1, &ds->get);
    if (rc < 0) {
        ds->get = nullptr;
        xprrlog(0, rc);
        xpmlog(598, 1811, DS_MEMBER(ds), DS_NAME(ds), DS_PHYSICAL(ds));
        return 1;
    }
    return 0;
}

int read_finish_get(RSKCON*, RSKREADDS* ds) {
    if (xvsele(ds->data) < 0) return 1;
    return xvgete(ds->get) < 0 ? 1 : 0;
}

int get_var(RSKCON*, RSKREADDS* ds, RSKVARIABLE* v, const char* alternative, int alternative_length) {
    if (!bindable(v)) return 1;
    // A column of this data set already found and refused (a character column for a numeric
    // variable) was reported when it was found: asked again, it is refused without a second message.
    if (alternative == nullptr && v->read_number != 0 && !v->read_found) return 1;
    const bool numeric = wanted_numeric(v);
    int number = 0;
    int rc = 0;
    const char* searched = alternative;
    int searched_length = alternative_length;
    if (alternative != nullptr && alternative_length > 0) rc = xvfind(ds->data, alternative, alternative_length, &number, 0);
    if (number == 0) {
        char own[32];
        std::memset(own, ' ', sizeof own);
        const int n = name_length(v->name) < 32 ? name_length(v->name) : 32;
        std::memcpy(own, v->name.buffer, static_cast<size_t>(n));
        searched = v->name.buffer;
        searched_length = n;
        rc = xvfind(ds->data, own, 32, &number, 0);
    }
    v->read_number = number;
    if (number == 0) {
        if (rc == 0 || rc == QOR_DS_NOT_FOUND) return 1;
        if (read_problem(ds)) xprrlog(0, rc);
        return 1;
    }
    qor_var_desc desc{};
    const int fit = column_type_fit(ds->data, number, numeric, &desc);
    // A data set without observations gives no value of any type: its column is there, read as an
    // empty one whatever its type (PROC IMPORT makes a column of a file without rows character),
    // so a required column is not missing; nothing is bound, since nothing is read.
    if (fit == COLUMN_TYPE_NO_ROWS) {
        v->read_found = 1;
        return 0;
    }
    if (fit != COLUMN_TYPE_FITS) {
        // Its positions must not be priced with the type's default in its place.
        if (numeric) remember_unread(ds, v);
        if (read_problem(ds)) {
            xpmlog(598, numeric ? 1816 : 1817, searched_length, searched, DS_MEMBER(ds), DS_NAME(ds),
                   name_length(v->name), v->name.buffer, DS_PHYSICAL(ds));
            if (numeric) say_blank_column(ds->data, number, searched_length, searched, DS_MEMBER(ds));
        }
        return 1;
    }
    v->read_found = 1;
    if (!numeric && desc.length > static_cast<int32_t>(v->length)) watch_cut(ds, v, number, desc.length);
    rc = xvgetd(ds->get, number, v->value, bytes_of(v));
    if (rc < 0) {
        v->read_found = 0;
        if (read_problem(ds)) {
            xprrlog(0, rc);
            xpmlog(598, 1815, searched_length, searched, DS_MEMBER(ds), DS_NAME(ds), DS_PHYSICAL(ds));
        }
        return 1;
    }
    return 0;
}

int lookup_variables(RSKCON* con, RSKREADDS* ds, RSKVARLINK* variables) {
    for (RSKVARLINK* link = variables; link != nullptr; link = link->next) {
        RSKVARIABLE* v = link->variable;
        if (v == nullptr || v->read_found || !input_readable(v)) continue;
        if (named(v, "COUNTERPARTYID"))
            get_var(con, ds, v, "CPTYID", 6);
        else
            get_var(con, ds, v, nullptr, 0);
    }
    return 0;
}

int lookup_kind(RSKCON* con, RSKREADDS* ds, uint32_t kind) {
    for (RSKVARIABLE* v = con->variables_head; v != nullptr; v = v->next) {
        if (v->kind != kind || v->read_found || !input_readable(v)) continue;
        if (named(v, "COUNTERPARTYID"))
            get_var(con, ds, v, "CPTYID", 6);
        else
            get_var(con, ds, v, nullptr, 0);
    }
    return 0;
}

int map_variable_names(RSKCON* con, RSKREADDS* ds, RSKINSTTYPE* type) {
    int rc = 0;
    RSKSYSVARS* sv = con->system_variables;
    for (RSKMAPCELL* m = ds->definition->mappings.head; m != nullptr; m = m->next) {
        RSKNAMEREC key{m->variable.name.length, m->variable.name.length, m->variable.buffer};
        RSKVARIABLE* v = rskvar(con, &key);
        if (v == nullptr) {
            xpmlog(598, 1808, name_length(m->variable), m->variable.buffer, DS_NAME(ds), DS_PHYSICAL(ds));
            rc = 1;
            continue;
        }
        if (type != nullptr && v != sv->inst_id && rskvc(con, type, &key) == nullptr) {
            xpmlog(598, 1823, name_length(m->variable), m->variable.buffer, DS_NAME(ds), name_length(type->name),
                   type->name.buffer);
            rc = 1;
            continue;
        }
        if (v->read_found) continue;
        if (!input_readable(v)) {
            xpmlog(598, 1017, name_length(v->name), v->name.buffer, DS_NAME(ds));
            continue;
        }
        if (v->data_type == RSKDTYPE_ARRAY) {
            xpmlog(598, 1019, name_length(v->name), v->name.buffer, DS_NAME(ds));
            continue;
        }
        const char* column = m->column;
        int column_length = m->column_length;
        if (named(v, "COUNTERPARTYID") &&
            (column_length == 0 || (column_length == 14 && strncasecmp(column, "COUNTERPARTYID", 14) == 0))) {
            column = "CPTYID";
            column_length = 6;
        }
        if (get_var(con, ds, v, column, column_length) != 0) {
            // A column that is there but was refused has had its message: saying next that it is
            // not in the data set would contradict it.
            if (v->read_number == 0 && read_problem(ds))
                xpmlog(598, 1812, column_length, column, DS_MEMBER(ds), DS_NAME(ds), DS_PHYSICAL(ds));
            rc = 1;
        }
    }
    return rc;
}

int check_var(RSKCON*, RSKREADDS* ds, RSKVARIABLE* v) {
    if (v != nullptr && v->read_found) return 0;
    // Found but refused (of the wrong type): that was reported when it was found.
    if (v != nullptr && v->read_number != 0) return 1;
    if (read_problem(ds)) {
        const int n = v != nullptr ? name_length(v->name) : 0;
        xpmlog(598, 1812, n, v != nullptr ? v->name.buffer : "", DS_MEMBER(ds), DS_NAME(ds), DS_PHYSICAL(ds));
    }
    return 1;
}

int read_next_row(RSKCON* con, RSKREADDS* ds) {
    // An instrument that could not be written ends the READ: its file is not kept, and every
    // further instrument would fail again and say so again.
    if (write_failed(con)) return 1;
    qor_obs_request request{};
    request.dataset = ds->data;
    const int rc = xoget(&request, QOR_GET_NEXT);
    if (rc != 0) {
        xofprc(&request, rc);
        return 1;
    }
    return 0;
}

int read_copy(RSKREADDS* ds) { return ds->get != nullptr && xyvget(ds->get, 0) < 0 ? 1 : 0; }

int read_next(RSKCON* con, RSKREADDS* ds) {
    if (read_next_row(con, ds) != 0) return 1;
    return read_copy(ds);
}

namespace {

int read_text(RSKREADDS* ds, const RSKVARIABLE* v, RSKIDBUF* out) {
    int length = 0;
    std::memset(out->text, ' ', sizeof out->text);
    const int rc = v->read_number > 0 ? xvget1c(ds->data, v->read_number, out->text, kRskIdCapacity, &length) : -1;
    if (rc < 0) {
        out->length = 0;
        if (read_problem(ds)) {
            if (rc != -1) xprrlog(0, rc);
            xpmlog(598, 1806, name_length(v->name), v->name.buffer, DS_MEMBER(ds), DS_NAME(ds), DS_PHYSICAL(ds));
        }
        return 1;
    }
    out->length = static_cast<uint32_t>(length < 0 ? 0 : length);
    return 0;
}

}  // namespace

int read_id_value(RSKCON* con, RSKREADDS* ds, RSKIDBUF* id) {
    return read_text(ds, con->system_variables->inst_id, id);
}

int read_insttype_value(RSKCON* con, RSKREADDS* ds, RSKIDBUF* type_value, const RSKIDBUF* id, RSKINSTTYPE** type) {
    *type = nullptr;
    if (read_text(ds, con->system_variables->inst_type, type_value) != 0) return 1;
    // Leading blanks are not part of a type's name either.
    uint32_t first = 0;
    while (first < type_value->length && type_value->text[first] == ' ') ++first;
    *type = rskcls(con, type_value->text + first, static_cast<int>(type_value->length - first));
    if (*type != nullptr) return 0;
    if (read_problem(ds))
        xpmlog(598, 1807, static_cast<int>(type_value->length), type_value->text, static_cast<int>(id->length), id->text,
               DS_NAME(ds));
    return 1;
}

bool read_type_fits(RSKCON*, RSKINSTTYPE* type, uint32_t format) {
    const char* what = nullptr;
    const char* format_word = nullptr;
    if (type->cash_flows && format != RSKDSFORMAT_CASH_FLOW) {
        what = "CASHFLOWS";
        format_word = "CASH_FLOW";
    } else if (type->quadratic && format != RSKDSFORMAT_QUADRATIC) {
        what = "QUADRATIC";
        format_word = "QUADRATIC";
    }
    if (what == nullptr) return true;
    if (!type->format_noted) {
        type->format_noted = 1;
        xpmlog(598, 1824, name_length(type->name), type->name.buffer, static_cast<int>(std::strlen(what)), what,
               static_cast<int>(std::strlen(format_word)), format_word);
    }
    return false;
}

int write_transaction(RSKCON* con, RSKREADDS* ds, RSKINSTTYPE* type, const RSKIDBUF* id) {
    // The instrument a reader still holds when a write failed (its last group) is not written.
    if (write_failed(con)) return 0;
    RSKSYSVARS* sv = con->system_variables;
    read_set_text(sv->inst_type, type->name.buffer, name_length(type->name));
    read_set_text(sv->inst_id, id->text, static_cast<int>(id->length));
    read_set_text(sv->inst_source, ds->definition->name.buffer, name_length(ds->definition->name));
    if (ds->unread_count > 0) mark_unread(con, ds, type, id);
    if (ds->cut_count > 0) check_cut(con, ds, id);

    // The input actions see the number the instrument is about to get.
    const double number = tran_get_number(con, RSKTNUM_NUMBER);
    const double total = tran_get_number(con, RSKTNUM_TOTAL);
    tran_set_number(con, RSKTNUM_NUMBER, number + 1);
    tran_set_number(con, RSKTNUM_TOTAL, number + 1);
    bool ran = false;
    for (int i = 0; i < type->input_count && i < kRskInputActions; ++i)
        if (type->inputs[i].active) {
            rsk_upcalls.rskexac(con, &type->inputs[i]);
            ran = true;
        }
    if (ran) count_array_elements(type);
    tran_set_number(con, RSKTNUM_NUMBER, number);
    tran_set_number(con, RSKTNUM_TOTAL, total);

    RSKRUNBLOCK* run = con->run_block;
    const int rc = rsktraw(con, run->transaction_file, 0, type);
    if (rc == RSKTRAW_UNRESOLVED) {
        const int before = run->read_unresolved++;
        const RSKTFILE* file = run->transaction_file->definition;
        if (before < kRskReadProblemLimit)
            xpmlog(598, 1707, name_length(type->name), type->name.buffer, static_cast<int>(id->length), id->text,
                   DS_NAME(ds), name_length(file->name), file->name.buffer);
        else if (before == kRskReadProblemLimit)
            xpmlog(598, 1708, kRskReadProblemLimit, name_length(file->name), file->name.buffer);
    } else if (rc == RSKTRAW_WRITE_FAILED) {
        run->read_write_failed = 1;
    }
    return 0;
}
