// Web reports: look-up, definition on a catalog object of kind 25 (refused when a batch report or
// host-product report holds the name), release and listing. The record owns copies of its texts
// and addressees in one block, so nothing it frees was ever the caller's.
#include <cstring>

#include "common/memory/pool_memory.h"
#include "engine/model/control/out_of_memory.h"
#include "engine/model/names/name_records.h"
#include "engine/model/reports/reports.h"
#include "engine/model/services/catalog.h"
#include "engine/model/symbols/symbol_table.h"
#include "engine/tables/free_lists.h"
#include "engine/tables/object_tables.h"
#include "host/print.h"

namespace {

// Passed to rsk_take_record together with the free list of web reports whenever a record is taken.
constexpr int kWebReportChunk = 10;

// Indexed by the web report kind, which rskweb_kind bounds-checks. The third field is the display
// name's length (SimDens 7, PLSurf 6), which the run code uses as a length instead of a
// terminator.
const RSKWEBKIND kKinds[RSKWEB_KIND_COUNT] = {
    {"SIM", "SimDens", 7},
    {"PLC", "PLCurve", 7},
    {"PLS", "PLSurf", 6},
};

// A null record and a null text both count as length 0, so an absent text is treated as empty
// everywhere below.
size_t length_of(const RSKNAMEREC* name) {
    return name != nullptr && name->text != nullptr ? name->length : 0;
}
// Returns int because the listing passes it straight to a %*s width.
int length_of(const RSKOBJNAME& name) { return name.name.text != nullptr ? name.name.length : 0; }

// The texts a web report owns, laid out in one block: the addressee array, then the texts.
struct OwnedTexts {
    // Stays null when every text is empty, so freeing it later does nothing.
    char* block = nullptr;
    // Kept because the pool's free is sized and must be given the same byte count that was
    // allocated.
    size_t size = 0;
    RSKNAMEREC description{}, web_host{}, code_base{};
    RSKNAMEREC* addressees = nullptr;
};

// Copies `from` into the block at `at` and points `to` at the copy.
void place(char*& at, RSKNAMEREC& to, const RSKNAMEREC* from) {
    // The length is narrowed to 16 bits in the record. An empty source gets a null text, so
    // length_of reads it back as 0, and the cursor advances by n.
    const size_t n = length_of(from);
    to = RSKNAMEREC{static_cast<uint16_t>(n), static_cast<uint16_t>(n), n > 0 ? at : nullptr};
    if (n > 0) std::memcpy(at, from->text, n);
    at += n;
}

// One block holding every text; false after 598/2797 when the pool has no memory.
bool copy_texts(RSKCON* con, OwnedTexts& owned, const RSKNAMEREC* description, const RSKNAMEREC* web_host,
                const RSKNAMEREC* code_base, const RSKNAMEREC* addressees, int count) {
    // The total size is the three texts, the addressee array and every addressee's text. For
    // example, a 5-byte description, a 10-byte host, no code base and two addressees of 7 and 9
    // bytes come to 15 + 2 * sizeof(RSKNAMEREC) + 16.
    size_t bytes = length_of(description) + length_of(web_host) + length_of(code_base);
    if (addressees != nullptr && count > 0) {
        bytes += sizeof(RSKNAMEREC) * static_cast<size_t>(count);
        for (int i = 0; i < count; ++i) bytes += length_of(&addressees[i]);
    }
    // When nothing is to be copied, no block is taken. The three records are left empty with null
    // texts, and addressees stays null.
    if (bytes == 0) return true;
    owned.block = static_cast<char*>(vmalcp_handler(con->general_pool, bytes, QOR_ALLOC_ZERO));
    if (owned.block == nullptr) {
        rsknomem(con, bytes, "web report texts");
        con->error = 1;
        return false;
    }
    owned.size = bytes;
    char* at = owned.block;
    // The array is placed first, at the block's start, so its alignment is the allocation's own.
    // The unaligned text bytes follow it.
    if (addressees != nullptr && count > 0) {
        owned.addressees = reinterpret_cast<RSKNAMEREC*>(at);
        at += sizeof(RSKNAMEREC) * static_cast<size_t>(count);
        for (int i = 0; i < count; ++i) place(at, owned.addressees[i], &addressees[i]);
    }
    place(at, owned.description, description);
    place(at, owned.web_host, web_host);
    place(at, owned.code_base, code_base);
    return true;
}

// A null block (nothing was copied) is skipped.
void free_texts(RSKCON* con, char* block, size_t size) {
    if (block != nullptr) vmfree_handler(con->general_pool, block, size, QOR_FREE_SIZED);
}

RSKWEBREP* take_web_report(RSKCON* con) {
    RSKWEBREP* report = rsk_take_record(con, con->free_lists->web_reports, kWebReportChunk, "web report structure");
    // The error flag is raised so the failure is visible on the connection as well as in the null
    // result.
    if (report == nullptr) con->error = 1;
    return report;
}

// Empties a record in use: its texts go back to the pool.
void clear(RSKCON* con, RSKWEBREP* report) {
    // The texts are freed before the memset, which would otherwise lose the only pointer to the
    // block. The name and category records are simply zeroed.
    free_texts(con, report->texts, report->texts_size);
    std::memset(static_cast<void*>(report), 0, sizeof *report);
}

}  // namespace

const RSKWEBKIND* rskweb_kind(int32_t kind) {
    return kind >= 0 && kind < RSKWEB_KIND_COUNT ? &kKinds[kind] : nullptr;
}

RSKCATOBJ* rskweb(RSKCON* con, const RSKNAMEREC* name) {
    // A missing connection, table set or name answers null rather than failing.
    if (con == nullptr || con->current_tables == nullptr || name == nullptr) return nullptr;
    return static_cast<RSKCATOBJ*>(rsksym(con, &con->current_tables->tables[RSKTAB_WEBREPORTS], name));
}

int rskwebd(RSKCON* con, RSKCATOBJ** out, const RSKNAMEREC* name, const RSKNAMEREC* description,
            const RSKNAMEREC* category, const RSKNAMEREC* web_host, const RSKNAMEREC* code_base, int kind,
            const RSKNAMEREC* addressees, int addressee_count, int bookmark, RSKCATOBJ* object) {
    // The result is cleared first, so every failing return below leaves it null.
    if (out != nullptr) *out = nullptr;
    if (con == nullptr || name == nullptr) return 1;
    const int name_length = static_cast<int>(length_of(name));
    // A name is held by only one report family: a batch report or a host-product report of that
    // name refuses the definition before anything is allocated.
    if (rskrep(con, name) != nullptr) {
        xpslog("%1z%*s already exists as an batch report.", name_length, name->text);
        return 1;
    }
    if (rssrpt(con, name) != nullptr) {
        xpslog("%1z%*s already exists as an ZUQ report.", name_length, name->text);
        return 1;
    }
    if (rskweb_kind(kind) == nullptr) {
        xebug("rskwebd: invalid web report kind %i.", kind);
        return 1;
    }
    // A null array or a negative count is treated as no addressees.
    if (addressees == nullptr || addressee_count < 0) addressee_count = 0;
    RSKOBJNAME new_name{};
    rskname(con, &new_name, name->text, name->length);
    name = &new_name.name;   // a name too long is cut, and reported, once

    // Everything that can run out of memory is had before the object is touched.
    OwnedTexts owned;
    if (!copy_texts(con, owned, description, web_host, code_base, addressees, addressee_count)) return 1;
    // A caller-supplied object is used as given; otherwise the existing web report of that name,
    // if any, is looked up.
    RSKCATOBJ* existing = object != nullptr ? object : rskweb(con, name);
    RSKWEBREP* fresh = nullptr;
    // A record is taken only when none is attached yet. It is taken before rssofid, so running out
    // of memory here leaves no catalog object created.
    if (existing == nullptr || existing->object == nullptr) {
        fresh = take_web_report(con);
        if (fresh == nullptr) {
            free_texts(con, owned.block, owned.size);
            return 1;
        }
    }
    RSKCATOBJ* header = object;
    // rssofid finds or creates the header. If it fails, the spare record and the copied texts are
    // both handed back.
    if (header == nullptr &&
        (rssofid(con, &header, name, description, RSKKIND_WEBREPORT) != 0 || header == nullptr)) {
        if (fresh != nullptr) rsk_give_free(con->free_lists->web_reports, fresh);
        free_texts(con, owned.block, owned.size);
        return 1;
    }
    auto* report = static_cast<RSKWEBREP*>(header->object);
    // Redefinition reuses the attached record. Its old texts go back to the pool, and a record
    // taken in advance is not needed.
    if (report != nullptr) {
        clear(con, report);
        if (fresh != nullptr) rsk_give_free(con->free_lists->web_reports, fresh);
    } else {
        // Reached when the header found or made has no record even though none was taken earlier.
        if (fresh == nullptr) fresh = take_web_report(con);
        if (fresh == nullptr) {
            free_texts(con, owned.block, owned.size);
            return 1;
        }
        report = fresh;
        header->object = report;
    }
    rskname(con, &report->name, new_name.buffer, new_name.name.length);
    // An empty category leaves the field as it is.
    if (length_of(category) > 0) rskname(con, &report->category, category->text, category->length);
    report->bookmark = bookmark != 0 ? 1 : 0;
    report->description = owned.description;
    report->web_host = owned.web_host;
    report->code_base = owned.code_base;
    report->kind = kind;
    report->addressee_count = owned.addressees != nullptr ? addressee_count : 0;
    report->addressees = owned.addressees;
    // The record now owns the block; clear gives it back with texts_size.
    report->texts = owned.block;
    report->texts_size = owned.size;
    if (out != nullptr) *out = header;
    return 0;
}

// The record goes back to the free list, so the caller must not use it afterwards.
int rskwebf(RSKCON* con, RSKWEBREP* report) {
    if (con == nullptr || report == nullptr) return 0;
    clear(con, report);
    rsk_give_free(con->free_lists->web_reports, report);
    return 0;
}

int rskwebp(RSKCON*, RSKWEBREP* report) {
    if (report == nullptr) return 0;
    xpsout("%n  Listing of Web Report Object %*s", length_of(report->name), report->name.buffer);
    xpsout("      Category= %*s", length_of(report->category), report->category.buffer);
    if (report->description.length > 0)
        xpsout("      Desc= %*s", static_cast<int>(report->description.length), report->description.text);
    // When a code base is present, it is printed joined to the host with a slash.
    if (report->code_base.length > 0)
        xpsout("      Webhost/Codebase= %*s/%*s", static_cast<int>(report->web_host.length), report->web_host.text,
               static_cast<int>(report->code_base.length), report->code_base.text);
    else
        xpsout("      Webhost= %*s", static_cast<int>(report->web_host.length), report->web_host.text);
    const RSKWEBKIND* kind = rskweb_kind(report->kind);
    // An unknown kind prints as *unknown*, with the width set to match its 9 characters.
    xpsout("      Kind= %*s", kind != nullptr ? 3 : 9, kind != nullptr ? kind->code : "*unknown*");
    for (int i = 0; i < report->addressee_count; ++i) {
        const RSKNAMEREC& a = report->addressees[i];
        // The first addressee shares the label line; the others are indented to line up beneath
        // it.
        if (i == 0) xpsout("      Email Addressees= %*s", static_cast<int>(a.length), a.text);
        else xpsout("                        %*s", static_cast<int>(a.length), a.text);
    }
    xpskip(1);
    xpoflsh(0);
    return 0;
}
