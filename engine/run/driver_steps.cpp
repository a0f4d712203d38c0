// Steps that the mark-to-market and GETRATES drivers share: run date, audit notes, the output
// object (named, in a library's directory or defaulted), its properties and its storing.
#include "engine/run/driver_steps.h"

#include <algorithm>
#include <cstring>

#include "common/files/names.h"
#include "engine/model/audit/audit_log.h"
#include "engine/model/names/name_records.h"
#include "engine/model/projects/projects.h"
#include "engine/model/services/catalog.h"
#include "engine/model/variables/variable_texts.h"
#include "engine/model/variables/variables.h"
#include "engine/output/output_object.h"
#include "engine/run/run_storage.h"
#include "engine/tables/catalog_table.h"
#include "engine/tables/run_block.h"
#include "host/dates.h"
#include "host/formats.h"
#include "host/kernel.h"
#include "host/missing.h"
#include "host/print.h"

namespace {

// Carries out steps that the mark-to-market and GETRATES drivers share, all working on the run
// block of the control structure. rskdrv_run_date fixes the run's dates and its start time, which
// rskdrv_elapsed later measures against. rskdrv_output picks the output object's name and path
// from a library's directory, the given names or the project name. It then defines that object in
// the catalog, fetches it, opens it and records it as the run's output object. rskdrv_properties
// hands that object's names, the run date and the sources collected by rskdrv_names to catalog
// storage, and rskdrv_store stores the catalog entry.
int length_of(const char* text) { return static_cast<int>(std::strlen(text)); }

// A name counts as given only when it has a length and text and its first character is not a
// blank; a name starting with a blank is treated as absent.
bool given(const RSKNAMEREC* name) {
    return name != nullptr && name->length > 0 && name->text != nullptr && name->text[0] != ' ';
}

// A library reference is given when it is neither empty nor blank.
bool library_given(const char* library) {
    if (library == nullptr) return false;
    // Reads at most kRskLibrefCapacity characters, so a full-width reference without a terminator
    // is read no further; the first non-blank character decides.
    for (int i = 0; i < kRskLibrefCapacity && library[i] != '\0'; ++i)
        if (library[i] != ' ') return true;
    return false;
}

}  // namespace

double rskdrv_run_date(RSKCON* con, double given_date) {
    RSKRUNBLOCK* run = con->run_block;
    double date = given_date;
    // A missing date, 0 or a negative date falls back, and !(date > 0.0) is also true for NaN;
    // with no_date set the fallback is always 1 January 2000 instead of today.
    if (qor::is_missing(date) || !(date > 0.0)) date = con->no_date ? zmdy(1, 1, 2000) : ztoday();
    run->base_date = date;
    run->valuation_date = date;
    run->state_date = date;
    RSKSYSVARS* sys = con->system_variables;
    // The date system variable is written only when its record and value storage exist; the double
    // is copied into that storage byte for byte.
    if (sys != nullptr && sys->date != nullptr && sys->date->value != nullptr)
        std::memcpy(sys->date->value, &date, sizeof date);
    run->start_time = wzdttme();
    // run_time is in seconds: with no_date it is the fixed date times 86400, otherwise the start
    // date-time.
    run->run_time = con->no_date ? zmdy(1, 1, 2000) * 86400.0 : run->start_time;
    return date;
}

void rskdrv_audit(RSKCON* con, int number, const RSKNAMEREC* name, bool with_user) {
    if (!con->audit) return;
    const int name_length = name != nullptr ? name->length : 0;
    const char* name_text = name != nullptr ? name->text : "";
    if (!with_user) {
        if (name != nullptr)
            rskadtp(con, 598, number, name_length, name_text);
        else
            rskadtp(con, 598, number);
        return;
    }
    char stamp[64];
    int width = static_cast<int>(con->datetime_format.width);
    // A format width outside 1 to 63 falls back to 19, so the stamp fits the 64-byte buffer; when
    // formatting fails the width becomes 0 and no stamp text is passed.
    if (width < 1 || width >= static_cast<int>(sizeof stamp)) width = 19;
    if (xpfs(wzdttme(), width, static_cast<int>(con->datetime_format.handle), stamp) != 0) width = 0;
    rskadtp(con, 598, number, static_cast<int>(con->user_name_length), con->user_name, width, stamp, name_length,
            name_text);
}

int rskdrv_output(RSKCON* con, const RSKDRVOUTPUT& how, const RSKNAMEREC* name, const RSKNAMEREC* path,
                  const char* library, RSKCATOBJ** entry, RSKOUTOBJ** object) {
    *entry = nullptr;
    *object = nullptr;
    RSKRUNBLOCK* run = con->run_block;
    // Names that are not given start out with length 0, so rskoutd sees no name rather than a
    // blank one.
    RSKNAMEREC out_name = given(name) ? *name : RSKNAMEREC{0, 0, nullptr};
    RSKNAMEREC out_path = given(path) ? *path : RSKNAMEREC{0, 0, nullptr};
    char libref[kRskLibrefCapacity];
    bool library_used = false;
    int create = RSKOUTD_CREATE;
    if (library_given(library)) {
        // The reference is padded with blanks to full width and upcased before zlib2ph resolves
        // it.
        std::memset(libref, ' ', sizeof libref);
        std::memcpy(libref, library, strnlen(library, sizeof libref));
        wzstrup(libref, sizeof libref);
        const char* directory = nullptr;
        int directory_length = 0;
        // An unresolved library, or one with an empty directory, only logs 670/1179 with its
        // trailing blanks trimmed; the object then keeps the given name and path and is created as
        // usual.
        if (zlib2ph(libref, &directory, &directory_length) != 0 || directory_length <= 0) {
            int kept = kRskLibrefCapacity;
            while (kept > 0 && libref[kept - 1] == ' ') --kept;
            xpmlog(670, 1179, kept, libref);
        } else {
            // A library overrides any given name or path and logs a note naming the conflicting
            // statement.
            if (given(name) || given(path)) xpmlog(670, 1180, -1, how.conflict_word);
            // The library's directory is the object's own: its parent is the path, its last
            // component the name.
            const char* parent = nullptr;
            const char* last = nullptr;
            int parent_length = 0, last_length = 0;
            while (directory_length > 1 && directory[directory_length - 1] == '/') --directory_length;
            zchopst(directory, directory_length, &parent, &parent_length, &last, &last_length, nullptr, nullptr);
            out_path = RSKNAMEREC{0, static_cast<uint16_t>(parent_length), const_cast<char*>(parent)};
            out_name = RSKNAMEREC{0, static_cast<uint16_t>(last_length), const_cast<char*>(last)};
            library_used = true;
            create = RSKOUTD_VERIFY;
        }
    } else if (how.default_name && !given(name)) {
        out_name = RSKNAMEREC{0, static_cast<uint16_t>(length_of(how.project)), const_cast<char*>(how.project)};
    }
    const int portfolio_length = how.portfolio != nullptr ? how.portfolio->length : 0;
    const char* portfolio_text = how.portfolio != nullptr ? how.portfolio->text : "";
    // An empty path is passed as null.
    const RSKNAMEREC* path_arg = out_path.length > 0 ? &out_path : nullptr;
    // A failed definition, or a successful one that gives no entry, logs the define message with
    // the name and the portfolio; *object stays null.
    if (rskoutd(con, entry, &out_name, nullptr, path_arg, create, nullptr) != 0 || *entry == nullptr) {
        xpmlog(598, how.define_message, static_cast<int>(out_name.length), out_name.text, portfolio_length,
               portfolio_text);
        return 1;
    }
    *object = static_cast<RSKOUTOBJ*>(rssofiq(con, *entry, 0));
    if (*object == nullptr) {
        xebug("%s", how.null_object);
        return 1;
    }
    RSKOUTOBJ* o = *object;
    rskname(con, &run->project_name, how.project, length_of(how.project));
    rskname(con, &o->project_name, how.project, length_of(how.project));
    // Only an object defined through a library records the upcased reference; rskdrv_properties
    // falls back to it when no library is passed.
    if (library_used) std::memcpy(o->libref, libref, sizeof libref);
    if (rskouto(con, o, RSKOUTROLE_RESULTS, 1, 1) != 0) {
        xpmlog(598, how.open_message, RSK_NAME(o->name), portfolio_length, portfolio_text);
        return 1;
    }
    // The object becomes the run's output object only after it has opened.
    run->output_object = o;
    return 0;
}

int rskdrv_properties(RSKCON* con, RSKOUTOBJ* object, const RSKNAMELIST* sources, const char* library) {
    auto store = catalog_routine<CatalogSlot::rssprpr>();
    // Without the catalog routine or an object, the step is skipped and reports success.
    if (store == nullptr || object == nullptr) return 0;
    RSKRUNBLOCK* run = con->run_block;
    RSKNAMEREC* names = nullptr;
    int count = 0;
    if (rskdrv_names(con, sources, &names, &count) != 0) return 1;
    // A negative path length is clamped to 0.
    RSKNAMEREC path{0, static_cast<uint16_t>(object->path_length > 0 ? object->path_length : 0), object->path};
    char libref[kRskLibrefCapacity];
    std::memset(libref, ' ', sizeof libref);
    // Without OUTLIB= the properties go where the output object keeps its data sets.
    if (library_given(library)) std::memcpy(libref, library, strnlen(library, sizeof libref));
    else std::memcpy(libref, object->libref, std::min(sizeof libref, sizeof object->libref));
    // No currency given: none recorded (the run's USD fallback is no currency of the book).
    store(con, nullptr, run->base_date, run->currency_given ? run->currency : "   ", &object->name.name, &path,
          run->options, names, count, 0, libref);
    return 0;
}

int rskdrv_store(RSKCON* con, RSKCATOBJ* entry) {
    auto store = catalog_routine<CatalogSlot::rssofis>();
    // A missing catalog routine counts as a failure (1).
    return store != nullptr ? store(con, entry, 0) : 1;
}

int rskdrv_names(RSKCON* con, const RSKNAMELIST* list, RSKNAMEREC** names, int* count) {
    *names = nullptr;
    *count = 0;
    int n = 0;
    // The cells are counted first so the array is allocated once at its exact size; the records
    // are copied, but the texts they point to are shared.
    for (const RSKNAMECELL* c = list != nullptr ? list->head : nullptr; c != nullptr; c = c->next) ++n;
    if (n == 0) return 0;
    auto* array = static_cast<RSKNAMEREC*>(
        rskmem_alloc(con, sizeof(RSKNAMEREC) * static_cast<size_t>(n), "add elements to a list", RSKMEM_PROGRAMS, 0));
    // On allocation failure *names stays null and *count stays 0.
    if (array == nullptr) return 1;
    int i = 0;
    for (const RSKNAMECELL* c = list->head; c != nullptr; c = c->next) array[i++] = c->name.name;
    *names = array;
    *count = n;
    return 0;
}

void rskdrv_elapsed(RSKCON* con, double* minutes, double* seconds) {
    double elapsed = wzdttme() - con->run_block->start_time;
    // A negative difference counts as 0; for example 125.5 seconds gives 2 minutes (truncated
    // through int64_t) and 5.5 seconds.
    if (elapsed < 0) elapsed = 0;
    *minutes = static_cast<double>(static_cast<int64_t>(elapsed / 60.0));
    *seconds = elapsed - *minutes * 60.0;
}
