// Printing the current instrument of an instrument file: its number, every variable of its
// type with its value, and its quadratic approximation or cash-flow table.
#include <initializer_list>
#include <cstring>

#include "engine/files/instrument_file.h"
#include "engine/files/instrument_file_internal.h"
#include "engine/files/instrument_file_layout.h"
#include "engine/files/instrument_values.h"
#include "engine/model/types/instrument_types.h"
#include "engine/model/variables/variables.h"
#include "host/print.h"

namespace {

// Cash-flow and quadratic values start after an 8-byte header, and each factor entry begins with a
// 32-byte name.
constexpr size_t kCompositeHeader = 8, kFactorName = 32;

int name_length(const RSKOBJNAME& name) { return static_cast<int>(name.name.length); }

// The value bytes can sit at any offset (the dates after 3-byte codes), so they are copied out
// rather than read through a double pointer.
double double_at(const unsigned char* at) {
    double x = 0;
    std::memcpy(&x, at, sizeof x);
    return x;
}

void print_text(const RSKVARIABLE* v, const char* text, int length);

// One variable with its value bytes (as the value record or the variable's storage holds them).
void print_value(const RSKVARIABLE* v, const unsigned char* bytes) {
    const int n = name_length(v->name);
    if (v->storage_type == RSKSTORE_DOUBLE && v->value_class == 1) {
        xps("%w%*s=%.15g ", n, v->name.buffer, double_at(bytes));
    } else if (v->storage_type == RSKSTORE_CHAR || v->storage_type == RSKSTORE_CUR_STR) {
        const auto* text = reinterpret_cast<const char*>(bytes);
        int length = v->storage_type == RSKSTORE_CUR_STR ? 3 : static_cast<int>(v->length);
        print_text(v, text, length);
    }
}

// Trailing blanks and NULs are dropped, so an all-blank value prints as an empty pair of quotes.
void print_text(const RSKVARIABLE* v, const char* text, int length) {
    while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\0')) --length;
    xps("%w%*s=\"%*s\" ", name_length(v->name), v->name.buffer, length, text);
}

// The type's variables from the value record that the reader holds for the current instrument.
struct RecordImage {
    const unsigned char* bytes;
    uint32_t size;
};

// Called by tran_type_slots for each slot of the type. Slots of zero width, variables not placed
// in the record and slots running past the record are skipped: offset 16 with 8 bytes in a 20-byte
// record ends at 24 and is not printed.
void print_slot(void* context, const RSKTYPESLOT* slot) {
    const auto* image = static_cast<const RecordImage*>(context);
    if (slot->bytes == 0 || !tran_placed(slot->variable) || slot->offset + slot->bytes > image->size) return;
    print_value(slot->variable, image->bytes + slot->offset);
}

// After the header come n factor entries, then n+1 centres with the base value last, then n first
// derivatives, then the lower triangle of second derivatives. With n = 2, row 1 starts 1 double in
// and holds [1][0] and [1][1].
void print_quadratic(const RSKVARIABLE* v) {
    const uint32_t n = tran_entries(v);
    if (n == 0) return;
    const auto* at = static_cast<const unsigned char*>(v->value) + kCompositeHeader;
    const unsigned char* centres = at + kQuadFactorBytes * n;
    const unsigned char* firsts = centres + 8 * (n + 1);
    const unsigned char* seconds = firsts + 8 * n;
    xpsout("Quadratic %mValue Approximation. N Factors=%i. Base value=%.15g", static_cast<int>(n),
           double_at(centres + 8 * n));
    for (uint32_t i = 0; i < n; ++i) {
        const auto* name = reinterpret_cast<const char*>(at + kQuadFactorBytes * i);
        int length = static_cast<int>(kFactorName);
        while (length > 0 && (name[length - 1] == ' ' || name[length - 1] == '\0')) --length;
        // Row i of the triangle holds the second derivatives against factors 0..i.
        const unsigned char* row = seconds + 8 * (static_cast<size_t>(i) * (i + 1) / 2);
        // Only the diagonal entry of each row (the factor against itself) is printed.
        xpsout("  %*.32s centre=%.15g derivative=%.15g second derivative=%.15g", length, name,
               double_at(centres + 8 * i), double_at(firsts + 8 * i), double_at(row + 8 * i));
    }
}

void print_cash_flows(const RSKVARIABLE* v) {
    // After the header come m 3-character currency codes, then m dates, then m amounts.
    const uint32_t m = tran_entries(v);
    if (m == 0) return;
    const auto* codes = static_cast<const unsigned char*>(v->value) + kCompositeHeader;
    const unsigned char* dates = codes + 3 * static_cast<size_t>(m);
    const unsigned char* amounts = dates + 8 * static_cast<size_t>(m);
    xpsout("Cash Flows. N Values=%i.", static_cast<int>(m));
    for (uint32_t i = 0; i < m; ++i)
        xpsout("  %*s %.15g %.15g", 3, reinterpret_cast<const char*>(codes + 3 * i), double_at(dates + 8 * i),
               double_at(amounts + 8 * i));
}

}  // namespace

void rsktrap(RSKCON* con, RSKTRANFILE* file, RSKINSTTYPE* type) {
    if (con == nullptr || type == nullptr) return;
    RSKSYSVARS* sv = con->system_variables;
    // A file being read prints the instrument as it came from the file: the reader holds its
    // record and value record whether or not the run gave the variables storage.
    if (file != nullptr && file->mode == 'I' && file->open) {
        RSKTRANREC record;
        // The record is unpacked using the file's name-swapping flag. It gives the id, the source
        // and the lengths of the value, quadratic and cash-flow parts.
        tran_unpack_record(file->record, file->swapped_names, &record);
        // A file being read numbers the instrument by the records read so far.
        xpmout(598, 1876, file->records_read, name_length(type->name), type->name.buffer);
        if (sv != nullptr && sv->inst_id != nullptr) print_text(sv->inst_id, record.id, record.id_length);
        if (sv != nullptr && sv->inst_source != nullptr)
            print_text(sv->inst_source, record.source.text, record.source.length);
        // The value-record length bounds every slot printed from the reader's buffer.
        RecordImage image{file->values, record.value_length};
        if (file->values != nullptr) tran_type_slots(con, type, &print_slot, &image);
        xpoflsh(0);
        // Here the tables are printed only when the record carried them (a positive length), not
        // when the type declares them.
        if (sv != nullptr && record.quad_length > 0 && sv->quad_value != nullptr) print_quadratic(sv->quad_value);
        if (sv != nullptr && record.cash_length > 0 && sv->cash_flows != nullptr) print_cash_flows(sv->cash_flows);
        return;
    }
    // A file being written numbers the instrument by its count of written records. Otherwise the
    // run's current instrument number is used.
    const double number = file != nullptr && file->mode == 'O' ? file->written : tran_get_number(con, RSKTNUM_NUMBER);
    xpmout(598, 1876, number, name_length(type->name), type->name.buffer);
    if (sv != nullptr) {
        for (const RSKVARIABLE* v : {sv->inst_id, sv->inst_source})
            if (v != nullptr && v->value != nullptr) print_value(v, static_cast<const unsigned char*>(v->value));
    }
    // The type's resolved variables print in list order from their own storage. Those without
    // storage or not placed in the record are skipped.
    for (const RSKVARLINK* link = type->resolved_head; link != nullptr; link = link->next) {
        const RSKVARIABLE* v = link->variable;
        if (v == nullptr || v->value == nullptr || !tran_placed(v)) continue;
        print_value(v, static_cast<const unsigned char*>(v->value));
    }
    // The variable line is flushed before the tables, which print as separate lines.
    xpoflsh(0);
    if (sv != nullptr && type->quadratic && sv->quad_value != nullptr) print_quadratic(sv->quad_value);
    if (sv != nullptr && type->cash_flows && sv->cash_flows != nullptr) print_cash_flows(sv->cash_flows);
}
