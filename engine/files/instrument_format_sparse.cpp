// The "Sparse" input format: one observation per variable value, grouped by InstID; each row
// names the variable (_Name_), its kind (_Type_ NUM or CHAR) and its value (_NValue_, _CValue_).
#include <strings.h>

#include <cstring>

#include "engine/files/instrument_file.h"
#include "engine/files/instrument_format_columns.h"
#include "engine/files/instrument_read.h"
#include "engine/model/positions/position_definitions.h"
#include "engine/model/registries/code_registries.h"
#include "engine/model/types/instrument_types.h"
#include "engine/model/variables/variables.h"
#include "host/dataset.h"
#include "host/print.h"

namespace {

int name_length(const RSKOBJNAME& name) { return static_cast<int>(name.name.length); }

// Expands to the length and the text of the data set's name, the pair that the messages take for
// one name argument.
#define DS_NAME(ds) name_length((ds)->definition->name), (ds)->definition->name.buffer

// Applies one row to the pending instrument of `type`: 0, or 1 after a counted problem.
int apply_row(RSKCON* con, RSKREADDS* ds, RSKINSTTYPE* type, const RSKIDBUF& id) {
    RSKSYSVARS* sv = con->system_variables;
    const char* name = nullptr;
    const int name_len = read_trimmed(sv->name, &name);
    RSKNAMEREC key{static_cast<uint16_t>(name_len), static_cast<uint16_t>(name_len), const_cast<char*>(name)};
    RSKVARIABLE* v = rskvc(con, type, &key);
    const int idl = static_cast<int>(id.length);
    if (v == nullptr || v->value == nullptr) {
        if (read_problem(ds))
            xpmlog(598, 1842, name_len, name, DS_NAME(ds), idl, id.text, name_length(type->name), type->name.buffer);
        return 1;
    }
    const char* kind = nullptr;
    // _Type_ is compared after trimming and upper-casing, so " num " matches NUM; only exactly NUM
    // or CHAR are taken, and any other kind is counted under 598/1843.
    const int kind_len = read_upper_trimmed(sv->type, &kind);
    const bool is_num = kind_len == 3 && std::memcmp(kind, "NUM", 3) == 0;
    const bool is_char = kind_len == 4 && std::memcmp(kind, "CHAR", 4) == 0;
    if (!is_num && !is_char) {
        if (read_problem(ds)) xpmlog(598, 1843, kind_len, kind, name_len, name, DS_NAME(ds), idl, id.text);
        return 1;
    }
    const char* description = nullptr;
    // The text of the variable's data type is used only in the 598/1844 messages below.
    const int described = rskcsdt(con, static_cast<int>(v->data_type), &description);
    const char* row_kind = is_num ? "numeric" : "character";
    // An array holds its count in cells[0] and its elements from cells[1], and each NUM row
    // appends one element: with dimension 4 and a count of 2, the value goes to cells[3] and the
    // count becomes 3.
    if (v->data_type == RSKDTYPE_ARRAY) {
        const double dimension = v->element_count;
        // A CHAR row cannot fill an array, whatever the array's own type is.
        if (is_char) {
            if (read_problem(ds))
                xpmlog(598, 1844, name_len, name, DS_NAME(ds), idl, id.text, 9, "character", name_len, name, described,
                       description);
            return 1;
        }
        auto* cells = static_cast<double*>(v->value);
        // A count below 0 or above the dimension is read as 0, so the next value goes to cells[1].
        const double held = cells[0] >= 0 && cells[0] <= dimension ? cells[0] : 0;
        // A full array (count equal to the dimension) refuses further rows under 598/1865 and
        // keeps the values it holds.
        if (held >= dimension) {
            if (read_problem(ds))
                xpmlog(598, 1865, static_cast<int>(dimension), name_length(v->name), v->name.buffer,
                       name_length(type->name), type->name.buffer, idl, id.text, DS_NAME(ds),
                       static_cast<int>(dimension), name_length(v->name), v->name.buffer);
            return 1;
        }
        cells[0] = held + 1;
        cells[static_cast<size_t>(held) + 1] = read_number(sv->nvalue);
        return 0;
    }
    // For a scalar, value_class 1 is numeric storage, and the row's kind must agree with it: a
    // CHAR row for a numeric variable, or the reverse, is refused under 598/1844.
    const bool numeric = v->value_class == 1;
    if (numeric != is_num) {
        if (read_problem(ds))
            xpmlog(598, 1844, name_len, name, DS_NAME(ds), idl, id.text, static_cast<int>(std::strlen(row_kind)),
                   row_kind, name_len, name, described, description);
        return 1;
    }
    if (numeric) {
        const double x = read_number(sv->nvalue);
        std::memcpy(v->value, &x, sizeof x);
    } else {
        // _CValue_ is trimmed before its length is checked, so a value is noted as cut only when
        // its non-blank text is longer than the variable; it is then stored cut to the variable's
        // width and blank-filled.
        const char* text = nullptr;
        const int length = read_trimmed(sv->cvalue, &text);
        read_note_cut(con, ds, v, length, &id);
        read_set_text(v, text, length);
    }
    return 0;
}

}  // namespace

int read_sparse_dataset(RSKCON* con, RSKREADDS* ds) {
    RSKSYSVARS* sv = con->system_variables;
    const std::initializer_list<RSKVARIABLE*> six{sv->cvalue, sv->nvalue, sv->name, sv->type, sv->inst_type,
                                                  sv->inst_id};
    // Only the six columns of the format are bound: every other variable counts as bound.
    for (RSKVARIABLE* v = con->variables_head; v != nullptr; v = v->next) v->read_found = 1;
    // The six format columns are cleared after every variable is marked bound, so that binding
    // considers only these six; a column the system does not define is null and is skipped.
    for (RSKVARIABLE* v : six)
        if (v != nullptr) v->read_found = 0;
    // A nonzero code from binding ends the data set before any row is read.
    int rc = read_bind_columns(con, ds, 6, {RSKVKIND_SYSTEM, RSKVKIND_INSTRUMENT}, six);
    if (rc != 0) return rc;

    // id is the current row's InstID, group is the InstID of the instrument being built, and
    // type_value receives the InstType text.
    RSKIDBUF id{}, group{}, type_value{};
    RSKINSTTYPE* type = nullptr;
    bool pending = false;
    while (read_next(con, ds) == 0) {
        // A row whose InstID cannot be read is skipped, but the problem limit is still checked.
        if (read_id_value(con, ds, &id) != 0) {
            read_limit_notice(ds);
            continue;
        }
        // Consecutive rows with the same InstID build one instrument, so the instrument being
        // built is written before a new group starts.
        if (!read_same_id(id, group)) {
            if (pending) write_transaction(con, ds, type, &group);
            pending = false;
            group = id;
            // InstType is read only from a group's first row. When it is unreadable or undefined,
            // pending stays false and every row of that group is skipped.
            if (read_insttype_value(con, ds, &type_value, &id, &type) != 0) {
                rc = 1;
            } else if (read_type_fits(con, type, RSKDSFORMAT_SPARSE)) {
                rsktrai(con, type);
                // After rsktrai, the bound values of the group's first row are copied once more
                // from the get list.
                xyvget(ds->get, 0);
                pending = true;
            }
        }
        // Each row, the group's first included, is applied; a refused row sets rc but the group is
        // still written.
        if (pending && apply_row(con, ds, type, group) != 0) rc = 1;
        read_limit_notice(ds);
    }
    // The last group has no following row to trigger its write.
    if (pending) write_transaction(con, ds, type, &group);
    return rc;
}
