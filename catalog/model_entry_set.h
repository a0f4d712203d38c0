// Whole-model operations on a model entry set (the entries MODEL, MODPARMS, MODSPEC, MODOUT and
// SOURCE of one name in one catalog): existence tests, copy, delete and rename, each of which
// changes the set in one catalog transaction, and the model's residual data set.
#pragma once
#include <string>
#include <string_view>

#include "catalog/model_entry_codes.h"

// Which entries exist: 1 MODEL, 2 SOURCE, 4 the specification (MODSPEC when `type` is
// "MODSPEC", MODPARMS for any other type); -998 bad name; -1 library not assigned, -2 catalog
// not readable. A catalog that does not exist holds no entries (0).
int mdlevld(std::string_view libref, std::string_view catalog, std::string_view name, std::string_view type);

// 1 when any entry of the set exists, 0 when none; -998, -1, -2 as mdlevld.
int mdlexst(std::string_view libref, std::string_view catalog, std::string_view name);

// Copies the set of one model onto another name (in the same or another catalog), in one
// transaction of the target catalog: either every entry is copied or the target is unchanged.
// With `replace` the target's entries that the source lacks are removed, so the target holds
// exactly the source's set. 0; -998 bad name; -4 target library not assigned, -5 target catalog
// cannot be opened for update; -6 without `replace` when any target entry exists (nothing
// copied); -1 source library not assigned, -2 source catalog not readable; -3 the source has no
// entry; -7 a copy failed (nothing copied).
int mdledup(bool replace, std::string_view from_libref, std::string_view from_catalog, std::string_view from_name,
            std::string_view to_libref, std::string_view to_catalog, std::string_view to_name);

// Deletes every entry of the set in one transaction. 0; -3 no entry existed; -4 a delete failed
// (nothing deleted); -998, -1, -2.
int mdledel(std::string_view libref, std::string_view catalog, std::string_view name);

// Renames every entry of the set in one transaction. 0; -4 an entry of the new name exists
// (nothing changes); -5 a rename failed (nothing renamed); -3 no entry of the old name; -998,
// -1, -2.
int mdlernm(std::string_view libref, std::string_view catalog, std::string_view old_name, std::string_view new_name);

// The residual data set of a model: "<model>_<catalog>" in upper case, cut at 32 characters; a
// model name of 31 characters or more is the name itself.
std::string outres_name(std::string_view catalog, std::string_view model);

// Copies the residual data set `from_member` of library `from_libref` to `to_member` of
// `to_libref` when the two differ and the source exists. 0 copied or nothing to copy; -1 the
// copy failed (the target is as it was).
int copyout(std::string_view from_libref, std::string_view from_member, std::string_view to_libref,
            std::string_view to_member);
