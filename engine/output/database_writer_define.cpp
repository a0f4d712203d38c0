// Defining a database: the levels of the aggregation's class variables, the declarations of the
// class and analysis variables, and one table per page of the aggregation named after its crossing.
#include <cstdio>
#include <cstring>

#include "common/containers/value_set.h"
#include "engine/output/aggregation.h"
#include "engine/output/database_writer.h"
#include "engine/output/database_writer_internal.h"
#include "engine/tables/variable_record.h"
#include "host/anchor.h"
#include "host/print.h"

namespace {

// Adds the key value of every class variable of a cell's crossing to its level set. 0, or the
// set's code above 1.
int GetValues(RSKMDDB* writer, const RSKCCCELL* cell) {
    // Bit i of the cell's mask marks class variable i as part of the cell's crossing; a variable
    // outside the crossing has no value in the cell's key, so it is skipped.
    const RSKAGGCTL* control = writer->control;
    for (int i = 0; i < control->count; ++i) {
        if ((cell->mask & (1u << i)) == 0) continue;
        const int rc = zvadd(writer->classes[i].levels, cell->key + control->variables[i]->offset);
        // A code of 1 passes like 0, so only codes above 1 end the scan and reach the caller.
        if (rc > 1) return rc;
    }
    return 0;
}

// The distinct values of every class variable of the aggregation, over its base pages.
int CountLevels(RSKCON* con, RSKMDDB* writer) {
    RSKAGGCTL* control = writer->control;
    // At least one element is asked for even when there are no class variables, so a null result
    // always means the allocation failed.
    writer->classes = static_cast<RSKMDDBVAR*>(
        rskmdb_alloc(con, sizeof(RSKMDDBVAR) * static_cast<size_t>(control->count > 0 ? control->count : 1), "MDDB levels"));
    if (writer->classes == nullptr) return 1;
    // The count is recorded only once the array exists, so a later loop over class_count never
    // walks a null array.
    writer->class_count = control->count;
    // Level sets come from the run pool when there is one, else from the general pool.
    qor_pool* pool = con->run_pool != nullptr ? con->run_pool : con->general_pool;
    for (int i = 0; i < control->count; ++i) {
        const RSKCCVAR* e = control->variables[i];
        RSKMDDBVAR& v = writer->classes[i];
        const RSKNAMEREC& name = e->variable->name.name;
        // The name is cut to kRskMddbNameBytes and blank-padded by the memset, with no terminator.
        v.name_length = name.length < kRskMddbNameBytes ? name.length : kRskMddbNameBytes;
        std::memset(v.name, ' ', sizeof v.name);
        std::memcpy(v.name, name.text, static_cast<size_t>(v.name_length));
        // Code 2 marks a numeric variable and 3 a character one; declare_class turns 2 into 1 and
        // every other code into 2.
        v.storage_type = e->numeric ? 2 : 3;
        v.length = e->length;
        // The value of each class variable is read from the aggregation's shared key buffer at the
        // variable's offset, not copied.
        v.value_source = control->key + e->offset;
        // Without a description the label stays all blanks, and its length stays at the zero that
        // rskmdb_alloc leaves.
        std::memset(v.label, ' ', sizeof v.label);
        const RSKPROPS& props = e->variable->properties;
        if (props.description != nullptr && props.description_length > 0) {
            v.label_length = props.description_length < kRskMddbLabelBytes ? props.description_length : kRskMddbLabelBytes;
            std::memcpy(v.label, props.description, static_cast<size_t>(v.label_length));
        }
        // A blank format makes declare_class use the level width as the format width.
        std::memset(v.format, ' ', sizeof v.format);
        const int rc = zvinit(&v.levels, pool, e->numeric ? VSET_NUMERIC : VSET_CHARACTER, e->length, 0);
        if (rc != 0) return rc;
    }
    // Every value of a class variable appears in some cell of the base pages.
    int rc = 0;
    // The scan over pages and their cell chains stops at the first cell whose values cannot be
    // added.
    for (int p = 0; p < control->base_count && rc == 0; ++p)
        for (const RSKCCCELL* c = control->base_pages[p]->cells; c != nullptr && rc == 0; c = c->page_next)
            rc = GetValues(writer, c);
    if (rc != 0) return rc;
    for (int i = 0; i < control->count; ++i) {
        RSKMDDBVAR& v = writer->classes[i];
        char* table = nullptr;
        // The level table, count and width are taken only after every base cell has been added, so
        // each set is complete.
        rc = zvbuild(v.levels, 1, &table);
        if (rc != 0) return rc;
        v.level_table = table;
        v.level_count = zvcount(v.levels);
        v.level_width = zvsize(v.levels);
    }
    return 0;
}

// Fills all size bytes with blanks and copies at most size bytes of the source, with no
// terminator; a null source or a length of zero or less leaves only blanks.
void blank_copy(char* target, int size, const char* source, int length) {
    std::memset(target, ' ', static_cast<size_t>(size));
    if (source != nullptr && length > 0) std::memcpy(target, source, static_cast<size_t>(length < size ? length : size));
}

int declare_class(qor_mddb_connection* connection, const RSKMDDBVAR& v) {
    qor_mddb_class d;
    std::memset(&d, 0, sizeof d);
    blank_copy(d.name, sizeof d.name, v.name, v.name_length);
    // Storage type 2 (numeric) becomes host type 1, and any other code becomes 2.
    d.type = v.storage_type == 2 ? 1 : 2;
    d.level_count = v.level_count;
    d.level_width = v.level_width;
    blank_copy(d.format, sizeof d.format, v.format, sizeof d.format);
    const bool formatted = v.format[0] != ' ';
    // With a blank format or a width of zero the level width is used: a level width of 8 and no
    // format give a format width of 8.
    d.format_width = formatted && v.format_width > 0 ? v.format_width : v.level_width;
    d.decimals = v.decimals;
    blank_copy(d.label, sizeof d.label, v.label, v.label_length);
    return mddefc(connection, &d, v.level_table);
}

int declare_analysis(qor_mddb_connection* connection, const RSKMDDBVAR& v) {
    qor_mddb_analysis d;
    std::memset(&d, 0, sizeof d);
    blank_copy(d.name, sizeof d.name, v.name, v.name_length);
    blank_copy(d.format, sizeof d.format, v.format, sizeof d.format);
    const bool formatted = v.format[0] != ' ';
    // Every analysis value is declared eight bytes wide, matching the doubles that rskmdbe
    // allocates in writer->values.
    d.length = 8;
    // Without a format width the analysis column falls back to a width of 16.
    d.format_width = formatted && v.format_width > 0 ? v.format_width : 16;
    d.decimals = v.decimals;
    blank_copy(d.label, sizeof d.label, v.label, v.label_length);
    return mddefa(connection, &d);
}


// Appends a variable name to a table; false when the table is full.
bool add_table_name(qor_mddb_table* table, const char* name, int length) {
    // The count is checked before the slot is filled, so at most QOR_MDDB_TABLE_VARIABLES names go
    // in, each kRskMddbNameBytes wide.
    if (table->variable_count >= QOR_MDDB_TABLE_VARIABLES) return false;
    blank_copy(table->variables[table->variable_count++], kRskMddbNameBytes, name, length);
    return true;
}

// One table per page (one without an aggregation): its name and its variables. 0 or a code.
int DefineHierarchy(RSKCON* con, RSKMDDB* writer, RSKCCPAGE* page) {
    auto* h = static_cast<RSKMDDBHIER*>(rskmdb_alloc(con, sizeof(RSKMDDBHIER), "MDDB hierarchy"));
    if (h == nullptr) return 1;
    h->page = page;
    h->flags = 1;
    // A null page passes a null control, which makes rskmdb_table_name give "RESULTS".
    rskmdb_table_name(writer, page != nullptr ? writer->control : nullptr, page != nullptr ? page->mask : 0, h->name);
    qor_mddb_table table;
    std::memset(&table, 0, sizeof table);
    std::memcpy(table.name, h->name, sizeof table.name);
    // Table variables go in the order leading, then the page's class variables by their bit
    // position, then trailing, which is the order define_open declares the classes in.
    for (const RSKMDDBENTRY* e = writer->leading.head; e != nullptr; e = e->next)
        if (!add_table_name(&table, e->variable->name, e->variable->name_length)) return RSKMDDB_TOO_MANY_LEADING;
    if (page != nullptr)
        for (int i = 0; i < writer->class_count; ++i) {
            if ((page->mask & (1u << i)) == 0) continue;
            if (!add_table_name(&table, writer->classes[i].name, writer->classes[i].name_length))
                return RSKMDDB_LEVEL_MISSING;
        }
    for (const RSKMDDBENTRY* e = writer->trailing.head; e != nullptr; e = e->next)
        if (!add_table_name(&table, e->variable->name, e->variable->name_length)) return RSKMDDB_TOO_MANY_TRAILING;
    h->variable_count = table.variable_count;
    // The record is linked and counted before the host sees the table, so a failing mdtable still
    // leaves the record in the writer's list.
    if (writer->hierarchies_tail != nullptr) writer->hierarchies_tail->next = h;
    else writer->hierarchies_head = h;
    writer->hierarchies_tail = h;
    ++writer->hierarchy_count;
    return mdtable(&writer->connection, &table);
}

// Every step of the definition after the database is open. 0 or a code.
int define_open(RSKCON* con, RSKMDDB* writer) {
    qor_mddb_connection* connection = &writer->connection;
    int rc = 0;
    // Classes are declared leading, aggregated, then trailing, and the total is the class_count
    // that rskmdbe gave mdopen.
    for (const RSKMDDBENTRY* e = writer->leading.head; e != nullptr && rc == 0; e = e->next)
        rc = declare_class(connection, *e->variable);
    for (int i = 0; i < writer->class_count && rc == 0; ++i) rc = declare_class(connection, writer->classes[i]);
    for (const RSKMDDBENTRY* e = writer->trailing.head; e != nullptr && rc == 0; e = e->next)
        rc = declare_class(connection, *e->variable);
    // Each group of declarations is closed with its own completion call (mdccmp, mdacmp, then
    // mdtbcmp for the tables), and a failure skips every later step.
    if (rc == 0) rc = mdccmp(connection);
    for (const RSKMDDBENTRY* e = writer->analysis.head; e != nullptr && rc == 0; e = e->next)
        rc = declare_analysis(connection, *e->variable);
    if (rc == 0) rc = mdacmp(connection);
    if (rc == 0) rc = setvmem(connection);
    if (rc != 0) return rc;
    RSKAGGCTL* control = writer->control;
    // One table per aggregation page, or a single "RESULTS" table without an aggregation; this
    // matches the hierarchy count that rskmdbe passes to mdopen.
    if (control != nullptr) {
        for (int i = 0; i < control->page_count && rc == 0; ++i) rc = DefineHierarchy(con, writer, control->pages[i]);
    } else {
        rc = DefineHierarchy(con, writer, nullptr);
    }
    if (rc == 0) rc = mdtbcmp(connection);
    return rc;
}

}  // namespace

void rskmdb_table_name(RSKMDDB* writer, const RSKAGGCTL* control, uint32_t mask, char* name) {
    std::memset(name, ' ', kRskMddbNameBytes);
    if (control == nullptr) {
        std::memcpy(name, "RESULTS", 7);
        return;
    }
    if (mask == 0) {
        std::memcpy(name, "ALL", 3);
        return;
    }
    // Holds up to two full names plus a separator, so the last name copied can push the total past
    // kRskMddbNameBytes, which marks it as too long.
    char joined[2 * kRskMddbNameBytes + 2];
    int made = 0;
    // Once more than kRskMddbNameBytes characters are built, the remaining names are skipped.
    for (int i = 0; i < control->count && made <= kRskMddbNameBytes; ++i) {
        if ((mask & (1u << i)) == 0) continue;
        const RSKNAMEREC& n = control->variables[i]->variable->name.name;
        int length = 0;
        while (length < n.length && length < kRskMddbNameBytes && n.text[length] != ' ' && n.text[length] != '\0') ++length;
        if (made > 0) joined[made++] = '/';
        // Building stops once the name is longer than a table name can be.
        const int room = static_cast<int>(sizeof joined) - made;
        const int take = length < room ? length : room;
        std::memcpy(joined + made, n.text, static_cast<size_t>(take));
        made += take;
    }
    if (made > kRskMddbNameBytes) {
        // Too long: the first 32 characters, ending in "..." and the next counter value.
        char tail[24];
        // The counter is raised before use, so the first shortened name ends in "...1". The four
        // characters of "...1" replace the last four of the first kRskMddbNameBytes, and each
        // shortened name in the writer gets a different number.
        const int tail_length = std::snprintf(tail, sizeof tail, "...%d", ++writer->generated_names);
        std::memcpy(joined + kRskMddbNameBytes - tail_length, tail, static_cast<size_t>(tail_length));
        made = kRskMddbNameBytes;
    }
    // No terminator is written; the name is a blank-padded field of kRskMddbNameBytes.
    std::memcpy(name, joined, static_cast<size_t>(made));
}

int rskmdbe(RSKCON* con, RSKMDDB* writer) {
    if (con == nullptr || writer == nullptr) return 1;
    // Levels are counted only the first time, for an aggregation whose class array does not exist
    // yet.
    if (writer->control != nullptr && writer->classes == nullptr) {
        const int rc = CountLevels(con, writer);
        if (rc != 0) return rc;
    }
    const int analyses = writer->analysis.count;
    // At least one double is allocated, even with no analysis variables.
    writer->values = static_cast<double*>(
        rskmdb_alloc(con, sizeof(double) * static_cast<size_t>(analyses > 0 ? analyses : 1), "MDDB values"));
    if (writer->values == nullptr) return 1;
    // The connection is zeroed before the anchor is set, so every other field starts at zero for
    // mdopen.
    std::memset(&writer->connection, 0, sizeof writer->connection);
    writer->connection.anchor = qor_global_gcb();
    if (writer->connection.anchor == nullptr) return 1;

    const int classes = writer->leading.count + writer->class_count + writer->trailing.count;
    // A database needs at least one class variable, whether leading, aggregated or trailing.
    if (classes < 1) return RSKMDDB_NO_CLASS;
    const int hierarchies = writer->control != nullptr ? writer->control->page_count : 1;

    qor_mddb_open_block block;
    // The block is blank-filled first, so every text field is blank-padded; the numeric fields are
    // assigned after.
    std::memset(&block, ' ', sizeof block);
    blank_copy(block.label, sizeof block.label, writer->label, writer->label_length);
    block.class_count = classes;
    block.hierarchy_count = hierarchies;
    block.analysis_count = analyses;
    std::memcpy(block.libref, writer->libref, 8);
    blank_copy(block.member, sizeof block.member, writer->member.name.text, writer->member.name.length);
    std::memcpy(block.source_libref, writer->source_libref, 8);
    blank_copy(block.source_name, sizeof block.source_name, writer->source.name.text, writer->source.name.length);
    std::memcpy(block.engine, "DATA    ", 8);
    block.missing_value = kRskMddbMissing;

    // libref up to its first blank, '.', member name up to its first blank.
    char two_level[8 + 1 + kRskObjectNameCapacity + 1];
    // A libref of "WORK" padded with blanks and a member "CUBE" give "WORK.CUBE" with a length of
    // 9.
    int length = 0;
    for (int i = 0; i < 8 && writer->libref[i] != ' ' && writer->libref[i] != '\0'; ++i) two_level[length++] = writer->libref[i];
    two_level[length++] = '.';
    // The member part stops at its first blank, at the end of the name, or when the total length
    // reaches 42.
    for (int i = 0; i < writer->member.name.length && writer->member.name.text[i] != ' ' && length < 42; ++i)
        two_level[length++] = writer->member.name.text[i];
    two_level[length] = '\0';
    int status = 0;
    int rc = mdopen(&writer->connection, two_level, length, &block, &status);
    if (rc != 0) return rc;
    // In this case defined stays 0 and no definition is made, yet the call returns success.
    if (status < 0) return 0;   // the host keeps this database from being written

    rc = define_open(con, writer);
    // Without an aggregation rskmdb1 runs right after the definition, and its failure takes the
    // same path as a failed definition.
    if (rc == 0 && writer->control == nullptr) rc = rskmdb1(con, writer);
    if (rc != 0) {
        // The database stays unwritten: the host forgets a definition that was not completed.
        rskmdbc(con, writer, 0);
        return rc;
    }
    // defined is set only when the open, the definition and any rskmdb1 step have all succeeded.
    writer->defined = 1;
    return 0;
}
