// Writing a database's cells: the table of the page being walked is opened and closed around its
// rows, and each row becomes a cell addressed by the level numbers of its class values. Also the
// entries through which the result data sets reach the writer.
#include <cstring>

#include "common/containers/value_set.h"
#include "engine/output/aggregation.h"
#include "engine/output/database_writer.h"
#include "engine/output/database_writer_internal.h"
#include "engine/output/output_object.h"
#include "engine/output/result_datasets.h"
#include "engine/tables/run_block.h"
#include "host/dataset.h"
#include "host/missing.h"
#include "host/print.h"

namespace {

// The level number of a value: numbers by value, texts blank-padded to the level width. -1 when
// the value is not among the levels.
int level_of(const RSKMDDBVAR& v, const void* value, int length) {
    // Numbers are looked up by value. Text is copied into a blank-filled key of the level width
    // and cut if longer, so width 8 and "East" give "East" followed by four blanks. A width that
    // is not positive, or that exceeds the 1024-byte key, gives -1.
    if (v.levels == nullptr || value == nullptr) return -1;
    if (v.storage_type == 2) return zvseqno(v.levels, value);
    char key[kRskMddbLabelBytes * 4];
    const int width = v.level_width;
    if (width <= 0 || width > static_cast<int>(sizeof key)) return -1;
    std::memset(key, ' ', static_cast<size_t>(width));
    std::memcpy(key, value, static_cast<size_t>(length < width ? length : width));
    return zvseqno(v.levels, key);
}

// Returns the handle that open_entry stored. close_entry clears it, after which every entry that
// goes through this returns 0 without doing anything.
RSKMDDB* writer_of(RSKRESDS* resds) { return resds != nullptr ? static_cast<RSKMDDB*>(resds->database_handle) : nullptr; }

// ---- The entries of the result data sets ----

int open_entry(RSKCON* con, RSKRESDS* resds, const RSKCLASSVAR*, int, const char* libref, const RSKOBJNAME* member,
               const char* label, void** handle) {
    *handle = nullptr;
    RSKAGGCTL* control = nullptr;
    // Only a crossing result data set is fed from the run's aggregation; otherwise control stays
    // null and the writer has a single table.
    if (resds->crossing && con->run_block != nullptr) control = con->run_block->aggregation.control;
    RSKMDDB* writer = nullptr;
    int label_length = resds->label_length;
    while (label_length > 0 && label[label_length - 1] == ' ') --label_length;
    const int rc = rskmdbo(con, &writer, control, libref, &member->name, label, label_length, libref,
                           &resds->member.name);
    *handle = writer;
    return rc;
}

int define_entry(RSKCON* con, RSKRESDS* resds, int role, const char* name, int name_length, int type,
                 const char* label, int label_length, void* slot, int length, value_set* levels,
                 const char* format, int format_length, int width, int decimals) {
    // The format comes with a length, not a terminator. Copying it into a zeroed 33-byte buffer
    // gives rskmdbv the NUL-ended text it copies up to.
    char format_name[kRskMddbNameBytes + 1] = {};
    const int n = format_length < kRskMddbNameBytes ? format_length : kRskMddbNameBytes;
    if (format != nullptr && n > 0) std::memcpy(format_name, format, static_cast<size_t>(n));
    return rskmdbv(con, writer_of(resds), role, name, name_length, type == QOR_VAR_NUMERIC ? 1 : 2, label, label_length,
                   slot, length, levels, format_name, width, decimals);
}

// A database whose definition fails is not written: the object stops listing it.
int end_entry(RSKCON* con, RSKRESDS* resds) {
    const int rc = rskmdbe(con, writer_of(resds));
    RSKOUTOBJ* object = resds->output_object;
    // When the definition fails, the first MDDB file of this result kind is removed from the
    // output object.
    if (rc != 0 && object != nullptr)
        for (RSKOUTFILE* file = object->files_head; file != nullptr; file = file->next)
            if (file->file_kind == RSKOUTFILE_MDDB && file->result_kind == resds->kind) {
                rskout_remove_file(con, object, file);
                break;
            }
    return rc;
}

int write_entry(RSKCON* con, RSKRESDS* resds) {
    RSKMDDB* writer = writer_of(resds);
    // Rows of a writer that is not defined are skipped and report success.
    return writer != nullptr && writer->defined ? rskmdbw(con, writer) : 0;
}

int page_open_entry(RSKCON* con, RSKRESDS* resds) {
    RSKMDDB* writer = writer_of(resds);
    // The page entries act only when there is an aggregation. The close does not check defined,
    // because rskmdb2 does nothing without an open table.
    return writer != nullptr && writer->defined && writer->control != nullptr ? rskmdb1(con, writer) : 0;
}

int page_close_entry(RSKCON* con, RSKRESDS* resds) {
    RSKMDDB* writer = writer_of(resds);
    return writer != nullptr && writer->control != nullptr ? rskmdb2(con, writer) : 0;
}

// Closing with `summary` keeps the database; without, it is abandoned and its member removed.
int close_entry(RSKCON* con, RSKRESDS* resds, int summary) {
    RSKMDDB* writer = writer_of(resds);
    if (writer == nullptr) return 0;
    const int rc = rskmdbc(con, writer, summary);
    // Without summary, the blank-padded libref is turned into a NUL-ended name and the member is
    // removed; both libref and member must be non-empty.
    if (!summary) {
        char libref[9] = {}, member[kRskObjectNameCapacity + 1] = {};
        for (int i = 0; i < 8 && writer->libref[i] != ' '; ++i) libref[i] = writer->libref[i];
        std::memcpy(member, writer->member.name.text, writer->member.name.length);
        if (libref[0] != '\0' && member[0] != '\0') xomdel(libref, member, "MDDB");
    }
    resds->database_handle = nullptr;
    resds->database_active = 0;
    return rc;
}

}  // namespace

int rskmdb1(RSKCON* con, RSKMDDB* writer) {
    if (writer == nullptr) return 1;
    // Any open table is closed first, so each writer has at most one open table.
    rskmdb2(con, writer);
    const RSKMDDBHIER* h = writer->hierarchies_head;
    // Chooses the hierarchy whose page is the aggregation's current page; without an aggregation
    // the first hierarchy is used.
    if (writer->control != nullptr) {
        const RSKCCPAGE* page = writer->control->current_page;
        while (h != nullptr && h->page != page) h = h->next;
        if (h == nullptr) {
            if (rskmdb_may_tell(con)) xpslog("%1zrskmdb1: No hierarchy found%n");
            return 1;
        }
    }
    if (h == nullptr) return 1;
    // A handle of 0 from rgthier means the table did not open.
    writer->table = rgthier(&writer->connection, h->name);
    return writer->table != 0 ? 0 : 1;
}

int rskmdb2(RSKCON*, RSKMDDB* writer) {
    // Returns 0 when no table is open, so repeated calls do nothing.
    if (writer == nullptr || writer->table == 0) return 0;
    mdtbcls(&writer->connection, writer->table);
    writer->table = 0;
    return 0;
}

int rskmdbw(RSKCON*, RSKMDDB* writer) {
    if (writer == nullptr || writer->table == 0) return 1;
    // Levels are gathered in this order: leading variables, then crossed class variables by index,
    // then trailing variables, capped at QOR_MDDB_TABLE_VARIABLES. The first value not among its
    // levels stops the write with the code of its group.
    int levels[QOR_MDDB_TABLE_VARIABLES];
    int n = 0;
    for (const RSKMDDBENTRY* e = writer->leading.head; e != nullptr && n < QOR_MDDB_TABLE_VARIABLES; e = e->next) {
        levels[n] = level_of(*e->variable, e->variable->value_source, e->variable->length);
        if (levels[n++] < 0) return RSKMDDB_LEADING_LEVEL;
    }
    const RSKAGGCTL* control = writer->control;
    if (control != nullptr) {
        const RSKCCCELL* cell = control->current_cell;
        // Uses the current cell's mask and key, or else the current page's mask and the control's
        // key. Mask 5 addresses class variables 0 and 2.
        const uint32_t mask = cell != nullptr ? cell->mask : control->current_page != nullptr ? control->current_page->mask : 0;
        const char* key = cell != nullptr ? cell->key : control->key;
        for (int i = 0; i < writer->class_count && n < QOR_MDDB_TABLE_VARIABLES; ++i) {
            if ((mask & (1u << i)) == 0) continue;
            const RSKCCVAR* e = control->variables[i];
            levels[n] = level_of(writer->classes[i], key + e->offset, e->length);
            if (levels[n++] < 0) return RSKMDDB_LEVEL_MISSING;
        }
    }
    for (const RSKMDDBENTRY* e = writer->trailing.head; e != nullptr && n < QOR_MDDB_TABLE_VARIABLES; e = e->next) {
        levels[n] = level_of(*e->variable, e->variable->value_source, e->variable->length);
        if (levels[n++] < 0) return RSKMDDB_TRAILING_LEVEL;
    }
    int k = 0;
    for (const RSKMDDBENTRY* e = writer->analysis.head; e != nullptr; e = e->next, ++k) {
        // An analysis value without a source counts as 0, and a missing value becomes
        // kRskMddbMissing before mdcell writes the cell.
        double value = 0;
        if (e->variable->value_source != nullptr) std::memcpy(&value, e->variable->value_source, sizeof value);
        writer->values[k] = qor::is_missing(value) ? kRskMddbMissing : value;
    }
    return mdcell(&writer->connection, writer->table, levels, writer->values, 1);
}

// Points the seven database entries of the run's result data sets at this file's functions;
// without a run block nothing is installed.
void rskmdb_install(RSKCON* con) {
    if (con == nullptr || con->run_block == nullptr) return;
    RSKMDDBWRITER& entries = con->run_block->result_sets.mddb;
    entries.open = &open_entry;
    entries.define = &define_entry;
    entries.end = &end_entry;
    entries.write = &write_entry;
    entries.page_open = &page_open_entry;
    entries.page_close = &page_close_entry;
    entries.close = &close_entry;
}
