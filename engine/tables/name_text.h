// The length and text of a name record for a message's (length, text) argument pair: 0 and ""
// for a name that is not set.
#pragma once
#include "engine/tables/catalog_records.h"
#include "engine/tables/control_structure.h"

namespace rsk_names {

inline int length_of(const RSKNAMEREC* name) {
    return name != nullptr && name->text != nullptr ? name->length : 0;
}
inline int length_of(const RSKOBJNAME& name) { return name.name.text != nullptr ? name.name.length : 0; }
inline const char* text_of(const RSKOBJNAME& name) { return name.name.text != nullptr ? name.name.text : ""; }

}  // namespace rsk_names
