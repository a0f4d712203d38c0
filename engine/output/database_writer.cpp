// Making a database writer, adding its variables and closing it; the messages of the writer,
// which stop after ten in a run.
#include <cstdarg>
#include <cstring>

#include "common/containers/value_set.h"
#include "engine/output/aggregation.h"
#include "engine/output/database_writer.h"
#include "engine/output/database_writer_internal.h"
#include "engine/tables/run_block.h"
#include "host/print.h"

namespace {

// Zeroes the target and points its name at its own buffer, so a null source or null text still
// leaves a usable empty name. Longer names are cut to kRskObjectNameCapacity bytes.
void copy_name(RSKOBJNAME* target, const RSKNAMEREC* source) {
    std::memset(target, 0, sizeof *target);
    target->name.capacity = kRskObjectNameCapacity;
    target->name.text = target->buffer;
    if (source == nullptr || source->text == nullptr) return;
    const int length = source->length < kRskObjectNameCapacity ? source->length : kRskObjectNameCapacity;
    std::memcpy(target->buffer, source->text, static_cast<size_t>(length));
    target->name.length = static_cast<uint16_t>(length);
}

// Fills exactly 8 bytes, blank-padded and not NUL-ended, copying at most 8 characters: "work"
// becomes "work" followed by four blanks.
void copy_libref(char* target, const char* source) {
    std::memset(target, ' ', 8);
    for (int i = 0; source != nullptr && i < 8 && source[i] != '\0'; ++i) target[i] = source[i];
}

// Appends at the tail in constant time, and the first entry also becomes the head.
void append(RSKMDDBLIST* list, RSKMDDBENTRY* entry) {
    entry->next = nullptr;
    if (list->tail != nullptr) list->tail->next = entry;
    else list->head = entry;
    list->tail = entry;
    ++list->count;
}

// Compares the trimmed length and then the exact bytes, so names that differ only in case or in
// length count as different names.
bool known(const RSKMDDB* writer, const char* name, int length) {
    for (const RSKMDDBENTRY* e = writer->symbols.head; e != nullptr; e = e->next)
        if (e->variable->name_length == length && std::memcmp(e->variable->name, name, static_cast<size_t>(length)) == 0)
            return true;
    return false;
}

}  // namespace

// Without a run block every message is allowed. Otherwise the counter grows on each call, even
// past the limit: with a limit of 10, calls one to ten return true and every later call returns
// false.
bool rskmdb_may_tell(RSKCON* con) {
    if (con == nullptr || con->run_block == nullptr) return true;
    return con->run_block->aggregation.messages++ < kRskMddbMessages;
}

void* rskmdb_alloc(RSKCON* con, size_t bytes, const char* label) { return rskgrp_alloc(con, bytes, label, 1); }

int rskmdbo(RSKCON* con, RSKMDDB** out, RSKAGGCTL* control, const char* libref, const RSKNAMEREC* member,
            const char* label, int label_length, const char* source_libref, const RSKNAMEREC* source) {
    // *out is cleared first and set only at the end, so the caller sees null whenever 1 is
    // returned.
    if (out != nullptr) *out = nullptr;
    if (con == nullptr || out == nullptr) return 1;
    auto* writer = static_cast<RSKMDDB*>(rskmdb_alloc(con, sizeof(RSKMDDB), "MDDB writer"));
    if (writer == nullptr) return 1;
    writer->control = control;
    // The tables are written in key order.
    if (control != nullptr && !control->sorted && rskgrp2(con, control) != 0) return 1;
    copy_libref(writer->libref, libref);
    copy_name(&writer->member, member);
    copy_libref(writer->source_libref, source_libref);
    copy_name(&writer->source, source);
    // The label is blank-filled, then copied and cut to kRskMddbLabelBytes.
    std::memset(writer->label, ' ', sizeof writer->label);
    if (label != nullptr && label_length > 0) {
        writer->label_length = label_length < kRskMddbLabelBytes ? label_length : kRskMddbLabelBytes;
        std::memcpy(writer->label, label, static_cast<size_t>(writer->label_length));
    }
    *out = writer;
    return 0;
}

int rskmdbv(RSKCON* con, RSKMDDB* writer, int kind, const char* name, int name_length, int type,
            const char* label, int label_length, void* value_source, int length, value_set* levels,
            const char* format, int format_width, int decimals) {
    if (con == nullptr || writer == nullptr || name == nullptr) return 1;
    // A negative length means a NUL-ended name. The name is then cut to 32 bytes and its trailing
    // blanks are dropped, so "Sales  " with length 7 becomes "Sales" with length 5.
    if (name_length < 0) name_length = static_cast<int>(std::strlen(name));
    if (name_length > kRskMddbNameBytes) name_length = kRskMddbNameBytes;
    while (name_length > 0 && name[name_length - 1] == ' ') --name_length;
    const RSKNAMEREC member = writer->member.name;
    // The duplicate check runs before the kind filter, so a name already added is refused with 1,
    // even for a character analysis column.
    if (known(writer, name, name_length)) {
        if (rskmdb_may_tell(con))
            xpslog("%1zrskmdbv: duplicate name \"%*s\" for %u.%n", name_length, name, &member);
        return 1;
    }
    // A measure is a number: character columns of the data set stay out of the database.
    if (kind == RSKMDDB_ANALYSIS && type != 1) return 0;
    // One variable is shared by two entries: one in the symbols list, which the duplicate check
    // walks, and one in the list of its kind.
    auto* v = static_cast<RSKMDDBVAR*>(rskmdb_alloc(con, sizeof(RSKMDDBVAR), "MDDB variable"));
    auto* symbol = static_cast<RSKMDDBENTRY*>(rskmdb_alloc(con, sizeof(RSKMDDBENTRY), "MDDB variable"));
    auto* entry = static_cast<RSKMDDBENTRY*>(rskmdb_alloc(con, sizeof(RSKMDDBENTRY), "MDDB variable"));
    if (v == nullptr || symbol == nullptr || entry == nullptr) {
        if (rskmdb_may_tell(con)) xpslog("%1zrskmdbv: failed to add name \"%*s\" for %u.%n", name_length, name, &member);
        return 2;
    }
    std::memset(v->name, ' ', sizeof v->name);
    std::memcpy(v->name, name, static_cast<size_t>(name_length));
    v->name_length = name_length;
    // Numerics are stored as 8-byte doubles whatever length was passed; characters keep the given
    // length.
    v->storage_type = type == 1 ? 2 : 3;
    v->length = type == 1 ? 8 : length;
    v->value_source = value_source;
    std::memset(v->label, ' ', sizeof v->label);
    if (label != nullptr && label_length > 0) {
        v->label_length = label_length < kRskMddbLabelBytes ? label_length : kRskMddbLabelBytes;
        std::memcpy(v->label, label, static_cast<size_t>(v->label_length));
    }
    std::memset(v->format, ' ', sizeof v->format);
    for (int i = 0; format != nullptr && i < kRskMddbNameBytes && format[i] != '\0'; ++i) v->format[i] = format[i];
    v->format_width = format_width;
    v->decimals = decimals;
    // Class kinds build the sorted level table from the value set. If that fails, its code is
    // returned and the variable is added to no list.
    if (kind != RSKMDDB_ANALYSIS) {
        v->levels = levels;
        if (levels != nullptr) {
            char* table = nullptr;
            const int rc = zvbuild(levels, 1, &table);
            if (rc != 0) {
                if (rskmdb_may_tell(con))
                    xpslog("%1zrskmdbv: bad zvbuild rc=%i for name \"%*s\" for %u.%n", rc, name_length, name, &member);
                return rc;
            }
            v->level_table = table;
            v->level_count = zvcount(levels);
            v->level_width = zvsize(levels);
        }
    }
    symbol->variable = v;
    entry->variable = v;
    append(&writer->symbols, symbol);
    // Any kind that is neither analysis nor leading goes to the trailing list.
    append(kind == RSKMDDB_ANALYSIS ? &writer->analysis : kind == RSKMDDB_LEADING ? &writer->leading : &writer->trailing,
           entry);
    return 0;
}

// Closes any open table first and frees virtual memory when flagged. It closes the database only
// when one was opened and returns 0 otherwise; the flag is not read.
int rskmdbc(RSKCON* con, RSKMDDB* writer, int) {
    if (writer == nullptr) return 0;
    rskmdb2(con, writer);
    if (writer->connection.virtual_memory) freevmem(&writer->connection);
    if (writer->connection.database == nullptr) return 0;
    return mdclos(&writer->connection);
}
