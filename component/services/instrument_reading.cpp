// Reading the instruments of an instrument file outside a run (see instrument_reading.h).
#include "component/services/instrument_reading.h"

#include <cstring>

#include "component/services/engine_access.h"
#include "engine/tables/engine_table.h"
#include "engine/tables/instrument_types_records.h"
#include "engine/tables/object_tables.h"
#include "engine/tables/variable_record.h"
#include "engine/tables/variables_records.h"

namespace {

// A variable the reader fills gets storage of its own for the read, as a run would give it from
// its pool: system and instrument variables that have none yet.
bool give_storage(SvcInstrumentReader& reader, RSKVARIABLE* v) {
    // Nothing to do counts as success: a missing variable, one that already has a value, or one of
    // zero size is left as it is.
    if (!v || v->value || v->storage_size == 0) return true;
    if (v->kind != RSKVKIND_SYSTEM && v->kind != RSKVKIND_INSTRUMENT) return true;
    // Rounds the byte size up to whole doubles, so a storage_size of 12 with 8-byte doubles gives
    // (12 + 7) / 8 = 2 doubles. The `()` zero-fills the block.
    const size_t doubles = (v->storage_size + sizeof(double) - 1) / sizeof(double);
    std::unique_ptr<double[]> block(new (std::nothrow) double[doubles > 0 ? doubles : 1]());
    if (!block) return false;
    // The reader owns the block through `values`. `given` lists the variable so that closing can
    // clear its pointer.
    v->value = block.get();
    reader.values.push_back(std::move(block));
    reader.given.push_back(v);
    return true;
}

// Storage for the identifying variables and every variable of every instrument type the
// environment sees: an instrument of any of them may come next.
bool give_all_storage(SvcInstrumentReader& reader) {
    RSKCON* con = reader.con;
    // These are the identifying system variables, when the connection has system variables at all.
    if (const RSKSYSVARS* sv = con->system_variables)
        for (RSKVARIABLE* v : {sv->inst_type, sv->inst_id, sv->inst_source})
            if (!give_storage(reader, v)) return false;
    bool ok = true;
    svc_each_object(con, RSKTAB_INSTTYPES, [&](std::string_view name, RSKCATOBJ*) {
        RSKINSTTYPE* type =
            engine_routine<EngineSlot::rskcls>()(con, name.data(), static_cast<int>(name.size()));
        // After the first failure `ok` ends this loop, and the callback then answers false.
        for (RSKVARLINK* link = type ? type->resolved_head : nullptr; link && ok; link = link->next)
            ok = give_storage(reader, link->variable);
        return ok;
    });
    return ok;
}

}  // namespace

SvcInstrumentReader::~SvcInstrumentReader() { svc_close_instruments(*this); }

SvcOpenResult svc_open_instruments(SvcInstrumentReader& reader, RSKCON* con, std::string_view name) {
    reader.con = con;
    const RSKNAMEREC key = svc_name_record(name);
    // An empty name is never looked up; it leads straight to no_such_file.
    reader.definition = name.empty() ? nullptr : engine_routine<EngineSlot::rsktdf>()(con, &key);
    if (!reader.definition) return SvcOpenResult::no_such_file;
    // Set before the memory routines run, so that closing (the destructor included) frees the
    // working storage even when a later step fails.
    reader.storage = true;
    if (engine_routine<EngineSlot::rskmem0>()(con) != 0 || engine_routine<EngineSlot::rskmem1>()(con) != 0 ||
        !give_all_storage(reader))
        return SvcOpenResult::no_storage;
    if (engine_routine<EngineSlot::rsktrao>()(con, &reader.file, reader.definition, 'I') != 0)
        return SvcOpenResult::not_opened;
    reader.open = true;
    return SvcOpenResult::opened;
}

int svc_filter_instruments(SvcInstrumentReader& reader, const std::vector<std::string>& names) {
    // An empty list calls nothing and leaves any earlier filters in place.
    if (names.empty()) return 0;
    // The records are built from the reader's own copies, not from `names`, because the engine
    // keeps pointers to them after this call.
    reader.filter_texts = names;
    reader.filters.clear();
    for (const std::string& text : reader.filter_texts) reader.filters.push_back(svc_name_record(text));
    return engine_routine<EngineSlot::rsktraf>()(reader.con, &reader.file, reader.filters.data(),
                                                 static_cast<int>(reader.filters.size()));
}

int svc_next_instrument(SvcInstrumentReader& reader, RSKINSTTYPE** type) {
    *type = nullptr;
    // Before a successful open, or after closing, this answers RSKTRAN_FAILED with *type null.
    if (!reader.open) return RSKTRAN_FAILED;
    return engine_routine<EngineSlot::rsktra1>()(reader.con, &reader.file, type);
}

void svc_close_instruments(SvcInstrumentReader& reader) {
    if (reader.open) engine_routine<EngineSlot::rsktrac>()(reader.con, &reader.file);
    reader.open = false;
    // Clears each variable's pointer before its block is freed on the next line, so no variable is
    // left pointing at freed storage.
    for (RSKVARIABLE* v : reader.given) v->value = nullptr;
    reader.given.clear();
    reader.values.clear();
    // Resetting both flags lets a second call do nothing.
    if (reader.storage) engine_routine<EngineSlot::rskmemf>()(reader.con);
    reader.storage = false;
}

bool svc_instrument_number(const RSKVARIABLE* v, double* value) {
    if (!v || !v->value || v->storage_type != RSKSTORE_DOUBLE) return false;
    // Copies exactly one double from the variable's storage.
    std::memcpy(value, v->value, sizeof *value);
    return true;
}

bool svc_instrument_text(const RSKVARIABLE* v, std::string* text) {
    if (!v || !v->value) return false;
    size_t width = 0;
    if (v->storage_type == RSKSTORE_CHAR) width = v->length;
    else if (v->storage_type == RSKSTORE_CUR_STR) width = 3;
    else return false;
    const auto* bytes = static_cast<const char*>(v->value);
    // A value that begins with a NUL byte was never set.
    if (width == 0 || bytes[0] == '\0') {
        text->clear();
        return true;
    }
    size_t n = width;
    while (n > 0 && (bytes[n - 1] == ' ' || bytes[n - 1] == '\0')) --n;
    text->assign(bytes, n);
    return true;
}
