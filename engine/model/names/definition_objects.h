// The catalog object and record of a definition that a define routine works on: found or made
// with the record taken first, so running out of memory never leaves an object without a record;
// and the define routine of a definition that holds its own name.
#pragma once
#include <cstdint>

#include "engine/model/control/out_of_memory.h"
#include "engine/model/names/name_records.h"
#include "engine/model/services/catalog.h"
#include "engine/tables/free_lists.h"

// `object` when the caller has it, else the object of that kind and name found or made through
// catalog storage (`argument` as catalog storage takes it). 0 with *header and *record; *reused
// says whether the record was the object's already (the caller empties it before refilling).
// 1 when no record or object could be had: nothing is made and the control structure's error
// flag is set when memory ran out.
template <typename Record>
int rsk_definition_object(RSKCON* con, RSKCATOBJ* object, const RSKNAMEREC* name, const RSKNAMEREC* argument,
                          int32_t kind, Record*& free_list, int chunk, const char* label, RSKCATOBJ** header,
                          Record** record, bool* reused) {
    *header = object;
    Record* fresh = nullptr;
    if (object == nullptr || object->object == nullptr) {
        fresh = rsk_take_record(con, free_list, chunk, label);
        if (fresh == nullptr) {
            con->error = 1;
            return 1;
        }
    }
    if (*header == nullptr && (rssofid(con, header, name, argument, kind) != 0 || *header == nullptr)) {
        if (fresh != nullptr) rsk_give_free(free_list, fresh);
        return 1;
    }
    auto* existing = static_cast<Record*>((*header)->object);
    *reused = existing != nullptr;
    if (existing != nullptr) {
        if (fresh != nullptr) rsk_give_free(free_list, fresh);
        *record = existing;
    } else {
        (*header)->object = fresh;
        *record = fresh;
    }
    return 0;
}

// What a define routine does once its arguments are checked: the object and record as
// rsk_definition_object has them, a reused record emptied with `empty`, and the record named
// `name`. 0 with *out (when given) the object; 1 as rsk_definition_object fails.
template <typename Record>
int rsk_define_named(RSKCON* con, RSKCATOBJ** out, const RSKNAMEREC* name, const RSKNAMEREC* argument,
                     RSKCATOBJ* object, int32_t kind, Record*& free_list, int chunk, const char* label,
                     int (*empty)(RSKCON*, Record*)) {
    // The name may be the record's own: copy it before the record is emptied. A name too long
    // is cut (and reported) here, once: the object and its record are then named by the cut one.
    RSKOBJNAME new_name{};
    rskname(con, &new_name, name->text, name->length);

    RSKCATOBJ* header = nullptr;
    Record* record = nullptr;
    bool reused = false;
    if (rsk_definition_object(con, object, &new_name.name, argument, kind, free_list, chunk, label, &header, &record,
                              &reused) != 0)
        return 1;
    if (reused) empty(con, record);
    rskname(con, &record->name, new_name.buffer, new_name.name.length);
    if (out != nullptr) *out = header;
    return 0;
}
