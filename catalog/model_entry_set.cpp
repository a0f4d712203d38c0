// Whole-model operations on a model entry set: existence, copy, delete and rename, each in one
// catalog transaction so that no reader ever meets half a model, and the residual data set's
// name and copy.
#include "catalog/model_entry_set.h"

#include <cctype>
#include <string>

#include "host/catalog.h"
#include "host/files.h"
#include "host/kit.h"

namespace {

// Strips leading blanks and trailing blanks or NULs, then upper-cases, so names match regardless
// of case and padding: "  work \0" becomes "WORK". Leading NULs are kept.
std::string upper_trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Passes the name and a kind letter to znamver; 0 from it means valid. The callers use 'L' for
// librefs and 'N' for catalog and member names.
bool valid(std::string_view name, char kind) {
    return znamver(name.data(), static_cast<int>(name.size()), kind) == 0;
}

// All three parts must pass. mdlernm checks the new name on its own.
bool valid_model(std::string_view libref, std::string_view catalog, std::string_view name) {
    return valid(libref, 'L') && valid(catalog, 'N') && valid(name, 'N');
}

// Closes an open catalog when it goes out of scope; a transaction still open is rolled back.
struct open_catalog {
    // Stays null when an open fails, so the destructor closes only a catalog that really opened.
    qor_catalog* handle = nullptr;
    open_catalog() = default;
    open_catalog(const open_catalog&) = delete;
    open_catalog& operator=(const open_catalog&) = delete;
    ~open_catalog() {
        if (handle != nullptr) xlclose(handle, 0);
    }
};

// Opens a catalog for reading: 0; 1 when its file does not exist (it holds no entries); -1 the
// library is not assigned; -2 any other failure.
int open_for_reading(std::string_view libref, std::string_view catalog, open_catalog* out) {
    const int rc = xlopen(libref, catalog, QOR_CO_INPUT, &out->handle);
    if (rc == 0) return 0;
    // Cleared so that the holder's destructor does not close a handle that was never opened.
    out->handle = nullptr;
    // A catalog file that does not exist counts as empty, not as a failure, so lookups need not
    // create it.
    if (static_cast<uint32_t>(rc) == QOR_C_NOT_FOUND) return 1;
    return static_cast<uint32_t>(rc) == QOR_C_NO_LIBRARY ? -1 : -2;
}

// Which member types of the set exist under a name: bit i for kModelEntryTypes[i].
int existing_types(qor_catalog* catalog, std::string_view name) {
    // Example: MODEL and SOURCE present gives bit 0 plus bit 4, 1 | 16 = 17.
    int present = 0;
    for (int i = 0; i < kModelEntryTypeCount; ++i)
        if (xlmfind(catalog, name, kModelEntryTypes[i]) == 0) present |= 1 << i;
    return present;
}

// The set's entries under a name of a catalog that may not exist: the bit mask, or -1 / -2.
int entries_of(std::string_view libref, std::string_view catalog, std::string_view name) {
    open_catalog reading;
    const int rc = open_for_reading(libref, catalog, &reading);
    // The missing catalog's 1 becomes an empty mask; -1 and -2 pass through unchanged.
    if (rc == 1) return 0;
    if (rc != 0) return rc;
    return existing_types(reading.handle, name);
}

// Needs an exact, upper-case match with the table; an unknown type gives 0, so any test against it
// fails.
int type_bit(std::string_view type) {
    for (int i = 0; i < kModelEntryTypeCount; ++i)
        if (kModelEntryTypes[i] == type) return 1 << i;
    return 0;
}

}  // namespace

// Recasts the table's bit layout as 1/2/4. Example: MODEL, SOURCE and MODPARMS exist and type is
// "modspec": MODSPEC is absent, so the result is 3.
int mdlevld(std::string_view libref, std::string_view catalog, std::string_view name, std::string_view type) {
    if (!valid_model(libref, catalog, name)) return kMdleBadName;
    const int present = entries_of(libref, catalog, name);
    if (present < 0) return present;
    // The type is upper-trimmed first, so " modspec " also selects MODSPEC.
    const bool wants_spec = upper_trimmed(type) == "MODSPEC";
    int mask = 0;
    if (present & type_bit("MODEL")) mask |= 1;
    if (present & type_bit("SOURCE")) mask |= 2;
    if (present & type_bit(wants_spec ? "MODSPEC" : "MODPARMS")) mask |= 4;
    return mask;
}

int mdlexst(std::string_view libref, std::string_view catalog, std::string_view name) {
    if (!valid_model(libref, catalog, name)) return kMdleBadName;
    const int present = entries_of(libref, catalog, name);
    if (present < 0) return present;
    return present != 0 ? 1 : 0;
}

int mdledup(bool replace, std::string_view from_libref, std::string_view from_catalog, std::string_view from_name,
            std::string_view to_libref, std::string_view to_catalog, std::string_view to_name) {
    if (!valid_model(from_libref, from_catalog, from_name) || !valid_model(to_libref, to_catalog, to_name))
        return kMdleBadName;
    open_catalog target;
    // The target is opened for update before the source is looked at, so its -4/-5 take precedence
    // over any source error.
    const int opened = xlopen(to_libref, to_catalog, QOR_CO_UPDATE, &target.handle);
    if (opened != 0) {
        target.handle = nullptr;
        return static_cast<uint32_t>(opened) == QOR_C_NO_LIBRARY ? -4 : -5;
    }
    // Counted before copying so that, under replace, entries the source lacks can be removed.
    const int target_present = existing_types(target.handle, to_name);
    if (!replace && target_present != 0) return -6;

    // Within one catalog the source reuses the target's update handle rather than opening the same
    // catalog a second time.
    const bool same_catalog = upper_trimmed(from_libref) == upper_trimmed(to_libref) &&
                              upper_trimmed(from_catalog) == upper_trimmed(to_catalog);
    open_catalog source_open;
    qor_catalog* source = target.handle;
    if (!same_catalog) {
        const int rc = open_for_reading(from_libref, from_catalog, &source_open);
        // A source catalog that does not exist holds no model: -3.
        if (rc == 1) return -3;
        if (rc != 0) return rc;
        source = source_open.handle;
    }
    const int source_present = existing_types(source, from_name);
    if (source_present == 0) return -3;
    // A model copied onto itself is already there.
    if (same_catalog && upper_trimmed(from_name) == upper_trimmed(to_name)) return 0;

    if (qor_catalog_begin(target.handle) != 0) return -7;
    // Without replace, target_present is 0 here, so deletes happen only under replace. Example:
    // source 17 (MODEL, SOURCE), target 9 (MODEL, MODOUT): MODEL is copied, MODOUT deleted, SOURCE
    // copied, and the other two are untouched.
    for (int i = 0; i < kModelEntryTypeCount; ++i) {
        const int bit = 1 << i;
        int rc = 0;
        if (source_present & bit)
            rc = xlmcopy(source, from_name, kModelEntryTypes[i], target.handle, to_name, replace ? QOR_LM_REPLACE : 0);
        else if (target_present & bit)
            rc = xlmdele(target.handle, to_name, kModelEntryTypes[i]);   // a stale entry of an earlier model
        // One failure rolls back every copy and delete already done in this transaction.
        if (rc != 0) {
            qor_catalog_rollback(target.handle);
            return -7;
        }
    }
    // A failed commit is also reported as -7.
    return qor_catalog_commit(target.handle) == 0 ? 0 : -7;
}

int mdledel(std::string_view libref, std::string_view catalog, std::string_view name) {
    if (!valid_model(libref, catalog, name)) return kMdleBadName;
    // Looked at first through a reading open, so that deleting from a catalog that does not
    // exist does not create it.
    const int present = entries_of(libref, catalog, name);
    if (present < 0) return present;
    // Returns before any update open when there is nothing to delete.
    if (present == 0) return -3;
    open_catalog update;
    if (xlopen(libref, catalog, QOR_CO_UPDATE, &update.handle) != 0) {
        update.handle = nullptr;
        return -2;
    }
    if (qor_catalog_begin(update.handle) != 0) return -4;
    // Every type is deleted whatever the mask says, so not-found is tolerated below.
    for (int i = 0; i < kModelEntryTypeCount; ++i) {
        const int rc = xlmdele(update.handle, name, kModelEntryTypes[i]);
        if (rc != 0 && static_cast<uint32_t>(rc) != QOR_C_NOT_FOUND) {
            qor_catalog_rollback(update.handle);
            return -4;
        }
    }
    return qor_catalog_commit(update.handle) == 0 ? 0 : -4;
}

int mdlernm(std::string_view libref, std::string_view catalog, std::string_view old_name, std::string_view new_name) {
    if (!valid_model(libref, catalog, old_name) || !valid(new_name, 'N')) return kMdleBadName;
    const int present = entries_of(libref, catalog, old_name);
    if (present < 0) return present;
    // A rename to the same name (case-insensitive) changes nothing: 0 if the model exists, else
    // -3.
    if (upper_trimmed(old_name) == upper_trimmed(new_name)) return present == 0 ? -3 : 0;
    const int taken = entries_of(libref, catalog, new_name);
    if (taken < 0) return taken;
    // Checked before the old name's existence: old absent and new taken gives -4, not -3.
    if (taken != 0) return -4;
    if (present == 0) return -3;
    open_catalog update;
    if (xlopen(libref, catalog, QOR_CO_UPDATE, &update.handle) != 0) {
        update.handle = nullptr;
        return -2;
    }
    if (qor_catalog_begin(update.handle) != 0) return -5;
    for (int i = 0; i < kModelEntryTypeCount; ++i) {
        // Only the types found earlier are renamed.
        if ((present & (1 << i)) == 0) continue;
        if (xlmrenm(update.handle, old_name, kModelEntryTypes[i], new_name) != 0) {
            qor_catalog_rollback(update.handle);
            return -5;
        }
    }
    return qor_catalog_commit(update.handle) == 0 ? 0 : -5;
}

// Example: catalog "cat", model "mymodel" gives "MYMODEL_CAT". A 28-character model plus "_" plus
// an 8-character catalog is 37, cut to 32, keeping 3 catalog characters. A model name of 31 or
// more characters is returned uncut, even beyond 32.
std::string outres_name(std::string_view catalog, std::string_view model) {
    const std::string name = upper_trimmed(model);
    if (name.size() >= 31) return name;
    std::string joined = name + "_" + upper_trimmed(catalog);
    if (joined.size() > 32) joined.resize(32);
    return joined;
}

int copyout(std::string_view from_libref, std::string_view from_member, std::string_view to_libref,
            std::string_view to_member) {
    const std::string from_lib = upper_trimmed(from_libref), from = upper_trimmed(from_member);
    const std::string to_lib = upper_trimmed(to_libref), to = upper_trimmed(to_member);
    // Identical source and target (after upper-trimming) need no copy.
    if (from_lib == to_lib && from == to) return 0;
    const int rc = zutcopy(from_lib.c_str(), from.c_str(), to_lib.c_str(), to.c_str(), "DATA");
    // zutcopy's 0 and 1 both count as success; any other code is -1.
    return rc == 0 || rc == 1 ? 0 : -1;
}
