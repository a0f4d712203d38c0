// The staged save of a model entry set: entries gathered in memory, then written in one
// catalog transaction.
#include "modeleditor/staged_save.h"

#include "catalog/access_rights.h"
#include "host/catalog.h"
#include "host/lists.h"
#include "host/save_support.h"

namespace {

// There is one slot per type, found by a linear search, so staging a type again overwrites its
// slot; new types are appended, and that order is the order in which they are written.
model_save_stage::entry* slot_for(model_save_stage* stage, std::string_view type) {
    for (model_save_stage::entry& each : stage->entries)
        if (each.type == type) return &each;
    stage->entries.push_back({});
    stage->entries.back().type = std::string(type);
    return &stage->entries.back();
}

// Writes one staged entry through the catalog's open (so it joins the open transaction).
int write_entry(qor_catalog* catalog, std::string_view name, const model_save_stage::entry& staged) {
    if (staged.remove) {
        const int rc = xlmdele(catalog, name, staged.type);
        // Removing an entry that does not exist counts as success, so staging a removal twice or
        // for an absent entry does not fail the commit.
        return rc == 0 || static_cast<uint32_t>(rc) == QOR_C_NOT_FOUND ? 0 : -1;
    }
    qor_entry* entry = nullptr;
    if (xlmopen(catalog, name, staged.type, QOR_CO_OUTPUT, &entry, staged.description) != 0) return -1;
    if (xcwrite(entry, staged.bytes.data(), staged.bytes.size()) != 0) {
        // After a failed write, the entry is closed with discard so that no partial bytes are
        // kept.
        xlmclos(entry, QOR_CC_DISCARD);
        return -1;
    }
    // A close with flags 0 commits the entry; if that fails, it is closed again with discard.
    if (xlmclos(entry, 0) != 0) {
        xlmclos(entry, QOR_CC_DISCARD);
        return -1;
    }
    return 0;
}

}  // namespace

void mdle_stage_begin(model_save_stage* stage, std::string_view libref, std::string_view catalog,
                      std::string_view name) {
    stage->libref = std::string(libref);
    stage->catalog = std::string(catalog);
    stage->name = std::string(name);
    stage->entries.clear();
}

int mdle_stage_list(model_save_stage* stage, std::string_view type, const qor_list* list,
                    std::string_view description) {
    std::string bytes;
    // The list is encoded into a local string first, so a failed encode leaves any slot already
    // staged for this type untouched.
    if (list == nullptr || qor_list_encode(list, &bytes) != 0) return -999;
    model_save_stage::entry* slot = slot_for(stage, type);
    slot->bytes = std::move(bytes);
    slot->description = std::string(description);
    slot->remove = false;
    return 0;
}

void mdle_stage_source(model_save_stage* stage, const std::vector<std::string>& lines, std::string_view description) {
    model_save_stage::entry* slot = slot_for(stage, "SOURCE");
    // Cleared because the slot may hold an earlier staged source; each line then ends in '\n', so
    // two lines "a" and "b" store "a\nb\n".
    slot->bytes.clear();
    for (const std::string& line : lines) {
        slot->bytes += line;
        slot->bytes += '\n';
    }
    slot->description = std::string(description);
    slot->remove = false;
}

void mdle_stage_remove(model_save_stage* stage, std::string_view type) {
    model_save_stage::entry* slot = slot_for(stage, type);
    // The bytes are dropped and `remove` is set; a later mdle_stage_list or mdle_stage_source of
    // this type turns the slot back into a write.
    slot->bytes.clear();
    slot->remove = true;
}

int mdle_commit(const model_save_stage& stage) {
    // An environment's catalog is written only with its write right (598/3801).
    if (rss_catalog_write_check(stage.libref, stage.catalog) != 0) return -1;
    qor_catalog* catalog = nullptr;
    if (xlopen(stage.libref, stage.catalog, QOR_CO_UPDATE, &catalog) != 0) return -1;
    // The loop runs only while rc is 0, so a failed begin or the first failed entry stops all
    // further writes.
    int rc = qor_catalog_begin(catalog) == 0 ? 0 : -1;
    for (const model_save_stage::entry& staged : stage.entries) {
        if (rc != 0) break;
        rc = write_entry(catalog, stage.name, staged);
        // Marks a named point after each entry's write, between the entries of one transaction.
        qor_crash_point("model-save-entry");
    }
    // The transaction is committed only when every entry succeeded; on any failure it is rolled
    // back.
    if (rc == 0) {
        rc = qor_catalog_commit(catalog) == 0 ? 0 : -1;
    } else {
        qor_catalog_rollback(catalog);
    }
    // The catalog is closed on both paths; the stage itself is not changed.
    xlclose(catalog, 0);
    return rc;
}
