// List forms of position sources (kind 9), filters (kind 10: the WHERE text in pieces of at most
// 200 characters), reports (kind 17) and web reports (kind 25).
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "catalog/form_items.h"
#include "catalog/forms_further.h"
#include "common/memory/pool_memory.h"
#include "engine/tables/filters_records.h"
#include "engine/tables/name_records.h"
#include "engine/tables/position_definitions_records.h"
#include "engine/tables/reports_records.h"
#include "host/print.h"

using namespace form_items;

namespace {

// A cut is searched for in the first 201 characters, so a blank at position 200 still gives a full
// 200-character piece.
constexpr size_t kFilterPiece = 200;

// A block of the control structure's current pool, given back when the holder goes; null
// after 598/500 (the control structure then knows it ran out of memory).
struct PoolBlock {
    // The control structure whose current_pool is read both at allocation and at release. That
    // pool must not change while the holder lives.
    RSKCON* con;
    // The size the block is freed with, which has to match the size it was allocated with, since
    // the free is sized.
    size_t bytes;
    void* block;
    PoolBlock(RSKCON* owner, size_t size) : con(owner), bytes(size), block(nullptr) {
        // A request for zero bytes becomes 1, so a null block always means a failed allocation.
        if (bytes == 0) bytes = 1;
        block = vmalcp_handler(con->current_pool, bytes, 0);
        if (block == nullptr) {
            xpmlog(598, 500);
            con->no_memory_reported = 1;
        }
    }
    ~PoolBlock() {
        // Frees only a block that was actually allocated, so a failed holder can go out of scope
        // without effect.
        if (block != nullptr) vmfree_handler(con->current_pool, block, bytes, QOR_FREE_SIZED);
    }
    // Not copyable, so each block is freed exactly once.
    PoolBlock(const PoolBlock&) = delete;
    PoolBlock& operator=(const PoolBlock&) = delete;
};

// One expression of a filter as "FILTERS" pieces named by the running count; 1 when a piece of
// more than 200 characters has no blank to be cut at.
int put_expression(qor_list_id pieces, std::string_view expression, int* count, const RSKNAMEREC& filter) {
    // Example: a 450-character expression cut at 195 gives piece "1" (195 characters) with 254
    // left. A cut at 198 then gives piece "2" with 55 left, which becomes piece "3".
    while (expression.size() > kFilterPiece) {
        const size_t cut = expression.substr(0, kFilterPiece + 1).rfind(' ');
        // A blank only at position 0 would give an empty piece, so it is treated as having no cut
        // point.
        if (cut == std::string_view::npos || cut == 0) {
            xpmlog(598, 3181, static_cast<int>(filter.length), filter.text, static_cast<int>(kFilterPiece));
            return 1;
        }
        char name[16];
        // The count runs over all expressions of the filter, so piece names go 1, 2, 3 across
        // expressions.
        std::snprintf(name, sizeof name, "%i", ++*count);
        if (put_text(pieces, name, expression.substr(0, cut)) != 0) return 1;
        expression.remove_prefix(cut + 1);   // the blank at the cut is dropped
    }
    char name[16];
    std::snprintf(name, sizeof name, "%i", ++*count);
    // The remainder is always written, so an empty expression still produces one empty piece.
    return put_text(pieces, name, expression);
}

}  // namespace

// Writes OBJTYPE and NAME, then a DATASETS sublist with one item per cell, each named by its own
// text.
int rssposg(RSKCON* con, void* object, uint32_t list, RSKLISTWS* workspace, int, int) {
    const auto* source = static_cast<const RSKTSOURCE*>(object);
    if (source == nullptr || list == 0) return 1;
    int rc = put_text(list, "OBJTYPE", "TSOURCE");
    if (rc == 0) rc = put_text(list, "NAME", text_of(source->name));
    if (rc != 0) return rc;
    qor_list_id datasets = new_sublist(con, workspace, "rssposg");
    if (datasets == 0) return 1;
    for (const RSKNAMECELL* cell = source->head; cell != nullptr; cell = cell->next) {
        const std::string_view name = text_of(cell->name);
        RSOCHAR value{name.size(), name.size(), name.data()};
        rsoinsc(datasets, &value, name.data(), static_cast<int>(name.size()));
    }
    rc = rsoinsl(list, datasets, "DATASETS", -1);
    // The sublist is freed once rsoinsl has been called, whether it succeeded or not.
    rss_free_list(datasets);
    return rc;
}

int rssposs(RSKCON* con, uint32_t list, RSKLISTWS*, int, int, RSKCATOBJ** out, RSKCATOBJ* header) {
    RSOCHAR name{};
    qor_list_id datasets = 0;
    // Only NAME is needed to define the source; the datasets are attached afterwards.
    if (rsogetc(list, "NAME", -1, &name) != 0) return 1;
    RSKNAMEREC key = record_of(name);
    RSKCATOBJ* defined = nullptr;
    if (engine_call<EngineSlot::rskposd>(con, &defined, static_cast<const RSKNAMEREC*>(&key), header) != 0 ||
        defined == nullptr)
        return 1;
    // Handed out before DATASETS is read, so the caller gets the source even when a later step
    // fails.
    hand_out(out, defined);
    if (rsogetl(list, "DATASETS", -1, &datasets) != 0) return 1;
    // When the lookup routine is missing, every dataset is reported as not found.
    auto find = engine_routine<EngineSlot::rskdat>();
    const int count = slcnt(slistp(datasets));
    int rc = 0;
    for (int i = 1; i <= count; ++i) {
        RSOCHAR item{};
        if (rsoitmc(datasets, i, &item) != 0) return 1;
        RSKNAMEREC dataset = record_of(item);
        // Each dataset must already exist. A missing one is reported, the result becomes 1, and
        // the remaining datasets are still attached.
        if (find == nullptr || find(con, &dataset) == nullptr) {
            xpmlog(598, 231, static_cast<int>(dataset.length), dataset.text, static_cast<int>(name.length), name.text);
            rc = 1;
            continue;
        }
        // The largest result wins, so a 1 from a missing dataset cannot be lowered by later
        // successes.
        rc = std::max(rc, engine_call<EngineSlot::rskpdsd>(con, defined, static_cast<const RSKNAMEREC*>(&dataset)));
    }
    return rc;
}

int rsswhrg(RSKCON* con, void* object, uint32_t list, RSKLISTWS* workspace, int, int) {
    const auto* filter = static_cast<const RSKFILTER*>(object);
    if (filter == nullptr || list == 0) return 1;
    int rc = put_text(list, "OBJTYPE", "FILTER");
    if (rc == 0) rc = put_text(list, "NAME", text_of(filter->name));
    if (rc != 0) return rc;
    qor_list_id pieces = new_sublist(con, workspace, "rsswhrg");
    if (pieces == 0) return 1;
    // A null text counts as empty whatever text_length says.
    const std::string_view text(filter->text != nullptr ? filter->text : "", filter->text ? filter->text_length : 0);
    int count = 0;
    // Without end offsets, the whole text is one expression.
    if (filter->ends == nullptr || filter->end_count == 0) {
        rc = put_expression(pieces, text, &count, filter->name.name);
    } else {
        size_t start = 0;
        // ends[i] is the position of the separator after expression i. Example: text "X>1 Y<2"
        // with ends {3,7} gives "X>1", then start 4 and "Y<2".
        for (uint32_t i = 0; rc == 0 && i < filter->end_count; ++i) {
            // Offsets past the text are clamped to its end; an offset below the previous start
            // gives an empty expression.
            const size_t end = std::min(static_cast<size_t>(filter->ends[i]), text.size());
            rc = put_expression(pieces, start <= end ? text.substr(start, end - start) : std::string_view(), &count,
                                filter->name.name);
            start = end + 1;
        }
    }
    // The pieces reach the list only when every expression could be cut.
    if (rc == 0) rc = rsoinsl(list, pieces, "FILTERS", -1);
    rss_free_list(pieces);
    return rc;
}

int rsswhrs(RSKCON* con, uint32_t list, RSKLISTWS*, int, int, RSKCATOBJ** out, RSKCATOBJ* header) {
    RSOCHAR name{};
    if (rsogetc(list, "NAME", -1, &name) != 0) return 1;
    RSKNAMEREC key = record_of(name);
    RSKCATOBJ* defined = nullptr;
    // The filter is defined by name first; its text is set afterwards through rskwhru.
    if (engine_call<EngineSlot::rskwhrd>(con, &defined, static_cast<const RSKNAMEREC*>(&key),
                                         static_cast<const RSKNAMEREC*>(nullptr), header) != 0 ||
        defined == nullptr || defined->object == nullptr) {
        xpmlog(598, 3180, static_cast<int>(name.length), name.text);
        return 1;
    }
    // Handed out before the text is read, so the caller gets the filter even when the text fails.
    hand_out(out, defined);
    auto* filter = static_cast<RSKFILTER*>(defined->object);
    qor_list* pieces = nullptr;
    // A list without a FILTERS sublist is read in the older single-item form.
    if (slgnl(slistp(list), "FILTERS", &pieces) != 0 || pieces == nullptr) {
        // The older form: the whole text in one item.
        RSOCHAR whole{};
        if (rsogetc(list, "FILTER", -1, &whole) != 0) return 1;
        RSKNAMEREC text = record_of(whole);
        // The older form is one expression ending at the end of the text.
        const int32_t end = static_cast<int32_t>(text.length);
        return engine_call<EngineSlot::rskwhru>(con, filter, static_cast<const RSKNAMEREC*>(&text), &end, 1);
    }
    const int count = slcnt(pieces);
    size_t length = 0;
    for (int i = 1; i <= count; ++i) {
        std::string_view piece;
        if (slitmc(pieces, i, &piece) != 0) {
            RSOCHAR shown{};
            rsoitmc(slid(pieces), i, &shown);   // names the damaged item
            return 1;
        }
        // Each piece plus one separator; the + 1 below adds the terminator. Example: "X>1" and
        // "Y<2" give 8, so a 9-byte block.
        length += piece.size() + 1;
    }
    // Both blocks live until return, which covers the rskwhru call.
    PoolBlock text(con, length + 1);
    // At least one offset is allocated, even for zero pieces.
    PoolBlock ends(con, sizeof(int32_t) * static_cast<size_t>(count > 0 ? count : 1));
    if (text.block == nullptr || ends.block == nullptr) return 1;
    auto* buffer = static_cast<char*>(text.block);
    auto* offsets = static_cast<int32_t*>(ends.block);
    size_t at = 0;
    for (int i = 1; i <= count; ++i) {
        std::string_view piece;
        slitmc(pieces, i, &piece);
        std::memcpy(buffer + at, piece.data(), piece.size());
        at += piece.size();
        // The offset is the position of the blank after the piece, matching rsswhrg's ends. "X>1"
        // gives 3 and "Y<2" gives 7.
        offsets[i - 1] = static_cast<int32_t>(at);
        buffer[at++] = ' ';
    }
    // Continuing the example: at is 8, so used is 7 and the text is "X>1 Y<2" with offsets {3,7}.
    // With no pieces, used is 0 and the text is empty.
    const size_t used = at > 0 ? at - 1 : 0;   // the last blank gives way to the end of the text
    buffer[used] = '\0';
    // The length field holds at most 0xFFFF.
    RSKNAMEREC expression{0, static_cast<uint16_t>(std::min<size_t>(used, 0xFFFF)), buffer};
    if (used > kRskFilterTextLimit) expression.length = 0xFFFF;   // refused by the engine as too long
    return engine_call<EngineSlot::rskwhru>(con, filter, static_cast<const RSKNAMEREC*>(&expression),
                                            static_cast<const int32_t*>(offsets), count);
}

int rssrepg(RSKCON*, void* object, uint32_t list, RSKLISTWS*, int, int) {
    const auto* report = static_cast<const RSKREPORT*>(object);
    if (report == nullptr || list == 0) return 1;
    // Five character items and no sublist; the workspace is not used.
    int rc = put_text(list, "OBJTYPE", "RISKREPORT");
    if (rc == 0) rc = put_text(list, "NAME", text_of(report->name));
    if (rc == 0) rc = put_text(list, "FILENAME", text_of(report->path));
    if (rc == 0) rc = put_text(list, "TYPE", text_of(report->type));
    if (rc == 0) rc = put_text(list, "SAMPOUT", text_of(report->sample_output));
    return rc;
}

int rssreps(RSKCON* con, uint32_t list, RSKLISTWS*, int, int, RSKCATOBJ** out, RSKCATOBJ* header) {
    RSOCHAR name{}, path{};
    // Only NAME and FILENAME are required; TYPE and SAMPOUT are read without checking for their
    // absence.
    if (rsogetc(list, "NAME", -1, &name) != 0 || rsogetc(list, "FILENAME", -1, &path) != 0) return 1;
    std::string_view type, sample;
    slgnc(slistp(list), "TYPE", &type);
    slgnc(slistp(list), "SAMPOUT", &sample);
    RSKNAMEREC key = record_of(name), file = record_of(path), type_name = record_of(type),
               sample_name = record_of(sample);
    RSKCATOBJ* defined = nullptr;
    // The second name is passed as null; the file, type and sample output follow it.
    if (engine_call<EngineSlot::rskrepd>(con, &defined, static_cast<const RSKNAMEREC*>(&key),
                                         static_cast<const RSKNAMEREC*>(nullptr), static_cast<const RSKNAMEREC*>(&file),
                                         static_cast<const RSKNAMEREC*>(&type_name),
                                         static_cast<const RSKNAMEREC*>(&sample_name), header) != 0 ||
        defined == nullptr)
        return 1;
    // The caller gets the report only when the engine both succeeded and returned an object.
    hand_out(out, defined);
    return 0;
}

int rsswebg(RSKCON* con, void* object, uint32_t list, RSKLISTWS* workspace, int, int) {
    const auto* report = static_cast<const RSKWEBREP*>(object);
    if (report == nullptr || list == 0) return 1;
    int rc = put_text(list, "OBJTYPE", "RISKWEBREP");
    if (rc == 0) rc = put_text(list, "NAME", text_of(report->name));
    if (rc == 0) rc = put_text(list, "DESC", text_of(report->description));
    if (rc == 0) rc = put_text(list, "TYPE", text_of(report->category));
    if (rc == 0) rc = put_text(list, "WEBHOST", text_of(report->web_host));
    if (rc == 0) rc = put_text(list, "CODEBASE", text_of(report->code_base));
    // KIND and BOOKMARK are the only numeric items; everything else is text.
    if (rc == 0) rc = put_number(list, "KIND", report->kind);
    if (rc == 0) rc = put_number(list, "BOOKMARK", report->bookmark);
    if (rc != 0) return rc;
    qor_list_id addresses = new_sublist(con, workspace, "rsswebg");
    if (addresses == 0) return 1;
    // All addressees share the item name ADDRESS; the loop stops at the first failed insertion.
    for (int i = 0; rc == 0 && i < report->addressee_count; ++i)
        rc = put_text(addresses, "ADDRESS", text_of(report->addressees[i]));
    if (rc == 0) rc = rsoinsl(list, addresses, "ADDRLIST", -1);
    rss_free_list(addresses);
    return rc;
}

int rsswebs(RSKCON* con, uint32_t list, RSKLISTWS*, int, int, RSKCATOBJ** out, RSKCATOBJ* header) {
    RSOCHAR name{}, type{}, host{};
    qor_list_id addresses = 0;
    // NAME, TYPE, WEBHOST and ADDRLIST are required; DESC and CODEBASE are optional.
    if (rsogetc(list, "NAME", -1, &name) != 0 || rsogetc(list, "TYPE", -1, &type) != 0 ||
        rsogetc(list, "WEBHOST", -1, &host) != 0 || rsogetl(list, "ADDRLIST", -1, &addresses) != 0)
        return 1;
    const qor_list* items = slistp(list);
    std::string_view description, code_base;
    slgnc(items, "DESC", &description);
    slgnc(items, "CODEBASE", &code_base);
    // Missing numbers (absent or missing values) are 0: no kind beyond the first, no bookmark.
    double kind = 0, bookmark = 0;
    if (slgnd(items, "KIND", &kind, 0) != 0 || qor::is_missing(kind)) kind = 0;
    if (slgnd(items, "BOOKMARK", &bookmark, 0) != 0 || qor::is_missing(bookmark)) bookmark = 0;
    const int count = slcnt(slistp(addresses));
    // The engine copies every text into a block of its own; the name records only point.
    PoolBlock records(con, sizeof(RSKNAMEREC) * static_cast<size_t>(count > 0 ? count : 1));
    if (records.block == nullptr) return 1;
    auto* list_of = static_cast<RSKNAMEREC*>(records.block);
    for (int i = 1; i <= count; ++i) {
        RSOCHAR address{};
        if (rsoitmc(addresses, i, &address) != 0) return 1;
        // Each record points into the list item; no address text is copied here.
        list_of[i - 1] = record_of(address);
    }
    RSKNAMEREC key = record_of(name), category = record_of(type), web_host = record_of(host),
               text = record_of(description), base = record_of(code_base);
    RSKCATOBJ* defined = nullptr;
    // An empty description or code base is passed as null, not as an empty record.
    if (engine_call<EngineSlot::rskwebd>(con, &defined, static_cast<const RSKNAMEREC*>(&key),
                                         description.empty() ? nullptr : static_cast<const RSKNAMEREC*>(&text),
                                         static_cast<const RSKNAMEREC*>(&category),
                                         static_cast<const RSKNAMEREC*>(&web_host),
                                         code_base.empty() ? nullptr : static_cast<const RSKNAMEREC*>(&base),
                                         static_cast<int>(kind), static_cast<const RSKNAMEREC*>(list_of), count,
                                         static_cast<int>(bookmark), header) != 0 ||
        defined == nullptr)
        return 1;
    // Handed out only after the engine has accepted every part.
    hand_out(out, defined);
    return 0;
}
