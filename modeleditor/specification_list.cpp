// The specification list's skeleton (mdlesmk) and the specification and output lists read from
// and written to the model's catalog entries.
#include "modeleditor/specification_list.h"

#include <cstring>
#include <string>

#include "host/catalog.h"
#include "host/lists.h"
#include "host/print.h"
#include "modeleditor/interval_lists.h"

namespace {

// The sublist `name` of `parent`, made (at `position`) when there is none; null when it cannot
// be made. `made` tells whether it is new.
qor_list* find_or_make(qor_list* parent, std::string_view name, int position, bool* made) {
    *made = false;
    // Reuses an existing sublist of that name, leaving `made` false; only a lookup that succeeds
    // and yields a list counts as found.
    qor_list* found = nullptr;
    if (slgnl(parent, name, &found) == 0 && found != nullptr) return found;
    qor_list* fresh = nullptr;
    // slnewl reports failure as id 0; the new list is inserted by id below.
    const qor_list_id id = slnewl(&fresh, nullptr, 84);
    if (id == 0) return nullptr;
    // A position outside 1 to count+1 falls back to the end: with 3 items, 4 inserts after the
    // last and 7 appends.
    if (position != QOR_SL_APPEND && (position < 1 || position > slcnt(parent) + 1)) position = QOR_SL_APPEND;
    // When the insert fails, the fresh list is deleted so that nothing is left outside the parent.
    if (slinsl(parent, id, position, name) != 0) {
        sldel(fresh, 0);
        return nullptr;
    }
    sldel(fresh, 0);   // the parent holds it now
    *made = true;
    return fresh;
}

// Closes an open entry when it goes out of scope.
struct open_entry {
    // Closed by the destructor with `close_flags`; setting QOR_CC_DISCARD there drops what was
    // written instead of committing it.
    qor_entry* handle = nullptr;
    int close_flags = 0;
    open_entry() = default;
    open_entry(const open_entry&) = delete;
    open_entry& operator=(const open_entry&) = delete;
    ~open_entry() {
        if (handle != nullptr) xlmclos(handle, close_flags);
    }
};

// The only entry types mdlerds accepts; any other gives kMdleBadName before a catalog is opened.
bool is_list_type(std::string_view type) { return type == "MODSPEC" || type == "MODPARMS" || type == "MODOUT"; }

void put_message(std::string* message, int table, int number, int a_length = 0, const char* a = nullptr,
                 int b_length = 0, const char* b = nullptr) {
    if (message == nullptr) return;
    // The message is formatted into a fixed 200-byte buffer before it is copied to the string.
    char buffer[200];
    xpmstr(buffer, sizeof buffer, table, number, a_length, a, b_length, b);
    *message = buffer;
}

}  // namespace

int mdlesmk(qor_list* top, int position, model_spec_lists* out) {
    *out = model_spec_lists{};
    if (top == nullptr) return kMdleNoMemory;
    bool made = false;
    out->modspec = find_or_make(top, "MODSPEC", position, &made);
    if (out->modspec == nullptr) return kMdleNoMemory;
    out->estimates = find_or_make(out->modspec, "ESTIMATES", QOR_SL_APPEND, &made);
    if (out->estimates == nullptr) return kMdleNoMemory;
    out->data_options = find_or_make(out->estimates, "DATA_OPTIONS", QOR_SL_APPEND, &made);
    // DATA_OPTIONS, OUTVARS and PARM are all attempted before one check, so a failure of any
    // leaves the others made in the top list.
    out->outvars = find_or_make(out->modspec, "OUTVARS", QOR_SL_APPEND, &made);
    out->parameters = find_or_make(out->estimates, "PARM", QOR_SL_APPEND, &made);
    if (out->data_options == nullptr || out->outvars == nullptr || out->parameters == nullptr) return kMdleNoMemory;
    out->interval = find_or_make(out->estimates, "INTERVAL", QOR_SL_APPEND, &made);
    if (out->interval == nullptr) return kMdleNoMemory;
    // `made` holds only the INTERVAL call's result, so WEEKDAY is added only when INTERVAL itself
    // is new, never to an INTERVAL found already.
    if (made) {
        model_interval weekday;
        if (zintstr("WEEKDAY", -1, &weekday.spec) != 0 || zintvql(&weekday, nullptr, out->interval) != 0)
            return kMdleNoMemory;
    }
    return 0;
}

int read_spec(qor_catalog* catalog, std::string_view name, std::string_view type, qor_list* list,
              std::string* description) {
    open_entry entry;
    const int opened = xlmopen(catalog, name, type, QOR_CO_INPUT, &entry.handle);
    if (opened != 0) {
        // Cleared so that the destructor does not close an entry that never opened.
        entry.handle = nullptr;
        // Only QOR_C_NOT_FOUND means there is no such entry; every other open failure is
        // kMdleEntryUnopened.
        return static_cast<uint32_t>(opened) == QOR_C_NOT_FOUND ? kMdleNoSpecification : kMdleEntryUnopened;
    }
    qor_member_info info;
    // Returning here closes the entry through `entry`'s destructor.
    if (xlminfo(entry.handle, &info) != 0) return kMdleEntryUnopened;
    if (description != nullptr) *description = info.description;
    // Read into a list of its own first, so that an empty or damaged entry leaves `list` as it was.
    qor_list* read = nullptr;
    if (slnewl(&read, nullptr, 84) == 0) return kMdleNoMemory;
    int rc = 0;
    if (afrdlst(entry.handle, read) != 0 || slcnt(read) == 0) {
        rc = kMdleListUnreadable;
    } else {
        // `list` is cleared only after a non-empty read; a failed copy then returns kMdleNoMemory
        // with `list` already cleared.
        slclear(list);
        if (slcopy(read, list) == 0) rc = kMdleNoMemory;
    }
    sldel(read, 0);
    return rc;
}

int write_spec(qor_catalog* catalog, std::string_view name, std::string_view type, const qor_list* list,
               std::string_view description) {
    open_entry entry;
    if (xlmopen(catalog, name, type, QOR_CO_OUTPUT, &entry.handle, description) != 0) {
        entry.handle = nullptr;
        return kMdleSpecNotWritten;
    }
    if (afwrlst(entry.handle, list) != 0) {
        // The destructor then closes with discard, so no partial list is committed.
        entry.close_flags = QOR_CC_DISCARD;
        return kMdleSpecNotWritten;
    }
    // A close with flags 0 commits the write.
    const int closed = xlmclos(entry.handle, 0);
    if (closed != 0) {
        // A failed commit leaves the handle open: give it up without writing.
        xlmclos(entry.handle, QOR_CC_DISCARD);
        entry.handle = nullptr;
        return kMdleSpecNotWritten;
    }
    // Cleared so that the destructor does not close the committed entry a second time.
    entry.handle = nullptr;
    return 0;
}

int mdlerds(std::string_view libref, std::string_view catalog, std::string_view name, std::string_view type,
            qor_list* target, std::string* description, std::string* message) {
    if (!is_list_type(type) || target == nullptr) return kMdleBadName;
    qor_catalog* open = nullptr;
    if (xlopen(libref, catalog, QOR_CO_INPUT, &open) != 0) {
        // Message 421/3008 takes the library and catalog names as its two inserts, both on the log
        // and in `message`.
        xpmlog(421, 3008, static_cast<int>(libref.size()), libref.data(), static_cast<int>(catalog.size()),
               catalog.data());
        put_message(message, 421, 3008, static_cast<int>(libref.size()), libref.data(),
                    static_cast<int>(catalog.size()), catalog.data());
        return kMdleEntryUnopened;
    }
    qor_list* whole = nullptr;
    if (slnewl(&whole, nullptr, 84) == 0) {
        xlclose(open, 0);
        return kMdleNoMemory;
    }
    int rc = read_spec(open, name, type, whole, description);
    // The catalog is closed before the result is examined; read_spec has already closed its entry.
    xlclose(open, 0);
    // A missing entry and an unopenable one both become kMdleEntryUnopened: 421/3111 goes to
    // `message` and 421/3170 to the log.
    if (rc == kMdleNoSpecification || rc == kMdleEntryUnopened) {
        put_message(message, 421, 3111);
        xpmlog(421, 3170);
        rc = kMdleEntryUnopened;
    } else if (rc == 0) {
        qor_list* first = nullptr;
        // The stored list wraps the specification; only its first item is copied into `target`.
        if (slitml(whole, 1, &first) != 0 || first == nullptr) {
            rc = kMdleListUnreadable;
        } else {
            slclear(target);
            if (slcopy(first, target) == 0) {
                put_message(message, 421, 3014);
                rc = kMdleNoMemory;
            }
        }
    }
    sldel(whole, 0);
    return rc;
}
