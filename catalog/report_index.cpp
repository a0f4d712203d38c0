// The report index: built from the report rows of every environment of the chain (the
// environment's data set, read when its index member exists), with report type codes given to
// the indexed reports and to the report and web-report objects; looked up by name and cleared.
#include "catalog/report_index.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>

#include "catalog/engine_calls.h"
#include "catalog/environment.h"
#include "catalog/form_items.h"
#include "catalog/forms_further.h"
#include "catalog/object_forms.h"
#include "common/files/names.h"
#include "engine/tables/engine_options_records.h"
#include "engine/tables/free_lists.h"
#include "engine/tables/object_tables.h"
#include "engine/tables/reports_records.h"
#include "engine/tables/type_name_lists_records.h"
#include "host/dataset.h"
#include "host/print.h"

using namespace form_items;

namespace {

// Widths of the character columns read from each row: APPLNAME and APPLTYPE share the first,
// DESCRIPT uses the second, and REPTYPE the third. The local buffers in load_report are sized by
// these.
constexpr int kApplicationWidth = 8;
constexpr int kDescriptionWidth = 84;
constexpr int kTypeWidth = 32;

// Null when there are no current tables or the index table has no buckets. Callers treat null as
// nothing to do, not as an error.
RSKSYMTAB* index_table(RSKCON* con) {
    if (con->current_tables == nullptr) return nullptr;
    RSKSYMTAB* table = &con->current_tables->tables[RSKTAB_REPORT_INDEX];
    return table->buckets != nullptr ? table : nullptr;
}

RSKTYPELIST* type_table(RSKCON* con) { return con->options != nullptr ? &con->options->type_names : nullptr; }

// The code of a report type text: found, or added when new; 0 for an empty text or when it
// cannot be added.
int32_t type_code_of(RSKCON* con, std::string_view text) {
    text = stripped(text);
    RSKTYPELIST* types = type_table(con);
    if (text.empty() || types == nullptr) return 0;
    auto find = engine_routine<EngineSlot::rskgtys>();
    auto add = engine_routine<EngineSlot::rskgtya>();
    // A missing find routine counts as not found. The add routine is tried only for code 0, and an
    // add failure resets the code to 0. So an empty text, a missing type list or a failed add all
    // yield 0.
    int code = find != nullptr ? find(con, types, text.data(), static_cast<int>(text.size())) : 0;
    if (code == 0 && add != nullptr && add(con, types, text.data(), static_cast<int>(text.size()), &code) != 0) code = 0;
    return code;
}

// Whether the environment's data set has its index member.
bool has_index(const RSKENV* environment) {
    // zxname builds the file name of the INDEX member in the environment's directory. A failure
    // there, or a stat that does not find the file, means no index.
    const std::string_view directory = directory_of(environment);
    const std::string_view name = name_of(environment);
    char file[4096];
    int length = 0;
    if (zxname(file, &length, name.data(), static_cast<int>(name.size()), "INDEX", directory.data(),
               static_cast<int>(directory.size())) != 0)
        return false;
    struct stat info {};
    return ::stat(std::string(file, static_cast<size_t>(length)).c_str(), &info) == 0;
}

// A record for a new entry, the free list refilled 20 at a time; null after 598/2797 ("Out of memory", once).
RSKREPINDEX* take_entry(RSKCON* con) {
    // rsk_take_free reports through asked the size it tried to obtain, and message 2797 quotes
    // that size.
    size_t asked = 0;
    RSKREPINDEX* entry =
        rsk_take_free(con->free_lists->report_index_entries, con->current_pool, kRskReportIndexChunk, &asked);
    // The flag on the control block lets only the first failure of a connection log the message.
    // Later failures return null silently.
    if (entry == nullptr && !con->no_memory_reported) {
        con->no_memory_reported = 1;
        xpmlog(598, 2797, static_cast<long>(asked), "add elements to a list");
    }
    return entry;
}

// The name of a row: its description without trailing blanks, or APPLNAME.APPLTYPE; at most 32.
std::string row_name(std::string_view description, std::string_view application, std::string_view type) {
    // Example: a blank description with application "RISK    " and type "RPT" gives "RISK.RPT".
    // The 84-character cut applies to that fallback name, and the final cut to the object name
    // capacity applies to both kinds.
    std::string name(trimmed(description));
    if (name.empty()) {
        name.assign(stripped(application));
        name.push_back('.');
        name.append(stripped(type));
        if (name.size() > static_cast<size_t>(kDescriptionWidth)) name.resize(kDescriptionWidth);
    }
    if (name.size() > static_cast<size_t>(kRskObjectNameCapacity)) name.resize(kRskObjectNameCapacity);
    return name;
}

// One row into the index: a new entry or the present one taken over. 0, or 1 without memory.
int index_row(RSKCON* con, RSKENV* environment, std::string_view description, std::string_view application,
              std::string_view type, std::string_view report_type) {
    // Without an index table the row is dropped and 0 is returned, so load_report keeps reading.
    RSKSYMTAB* table = index_table(con);
    if (table == nullptr) return 0;
    const std::string name = row_name(description, application, type);
    if (name.empty()) return 0;
    const RSKNAMEREC key = record_of(name);
    const bool current = environment == con->current_environment;
    // Rows are keyed by name, so a name already present from another environment or an earlier row
    // is reused. Its environment, application, type and code are overwritten, and the last row
    // read wins.
    auto* entry = static_cast<RSKREPINDEX*>(engine_rsksym(con, table, &key));
    if (entry == nullptr) {
        entry = take_entry(con);
        if (entry == nullptr) return 1;
        engine_rskname(con, &entry->name, name.data(), static_cast<int>(name.size()));
        entry->kind = 1;
        // Only a result of 2 from rsksymd is treated as failure. The record then goes back to the
        // free list before 1 is returned.
        if (engine_rsksymd(con, table, &entry->name.name, entry) == 2) {
            rsk_give_free(con->free_lists->report_index_entries, entry);
            return 1;
        }
        // The origin marks a new entry from the current environment as first current. An existing
        // entry that the current environment takes over is marked as redefined. Any row from
        // another environment gives the other-origin code.
        entry->origin = current ? RSKREPORT_FIRST_CURRENT : RSKREPORT_OTHER;
    } else {
        entry->origin = current ? RSKREPORT_REDEFINED : RSKREPORT_OTHER;
    }
    entry->environment = environment;
    const std::string_view app = stripped(application);
    // The application is cleared first, so a row with a blank application does not keep the name
    // of the row it took over.
    entry->application = RSKOBJNAME{};
    if (!app.empty()) engine_rskname(con, &entry->application, app.data(), static_cast<int>(app.size()));
    // The type field is blank-padded and cut to its size. Unlike the application, it is copied
    // without stripping.
    std::memset(entry->application_type, ' ', sizeof entry->application_type);
    std::memcpy(entry->application_type, type.data(), std::min(type.size(), sizeof entry->application_type));
    // A row without REPTYPE passes an empty text, which gives code 0.
    entry->type_code = type_code_of(con, report_type);
    return 0;
}

// Collects every entry of the index table.
template <typename Visit>
void for_each_entry(RSKSYMTAB* table, Visit visit) {
    // Walks each bucket chain of the table and skips symbols that carry no object.
    for (int32_t b = 0; b < table->bucket_count; ++b)
        for (RSKSYMBOL* symbol = table->buckets[b]; symbol != nullptr; symbol = symbol->next_in_bucket)
            if (symbol->object != nullptr) visit(static_cast<RSKREPINDEX*>(symbol->object));
}

// Loads every object of a kind (reports, web reports) and gives it the code of its type text.
template <typename Record>
int type_objects(RSKCON* con, int table_index) {
    if (con->current_tables == nullptr) return 0;
    RSKSYMTAB* table = &con->current_tables->tables[table_index];
    if (table->buckets == nullptr) return 0;
    int rc = 0;
    for (int32_t b = 0; b < table->bucket_count; ++b)
        for (RSKSYMBOL* symbol = table->buckets[b]; symbol != nullptr; symbol = symbol->next_in_bucket) {
            auto* header = static_cast<RSKCATOBJ*>(symbol->object);
            if (header == nullptr) continue;
            // rssofiq returns the object's record, or null. A null record marks the result as 1
            // but does not stop the remaining objects.
            auto* record = static_cast<Record*>(rssofiq(con, header, 0));
            if (record == nullptr) {
                rc = 1;
                continue;
            }
            // Reports take their code from the type text, web reports from the category text.
            if constexpr (std::is_same_v<Record, RSKREPORT>)
                record->type_code = type_code_of(con, text_of(record->type));
            else
                record->type_code = type_code_of(con, text_of(record->category));
        }
    return rc;
}

}  // namespace

int load_report(RSKCON* con, RSKENV* environment) {
    // An environment without an INDEX member contributes nothing and is not an error.
    if (environment == nullptr || !has_index(environment)) return 0;
    qor_open_request request{};
    // The libref is blank-padded and cut to the request field. The member name is cut to its
    // buffer, with the length set to match.
    std::memset(request.libref, ' ', sizeof request.libref);
    const std::string_view libref = libref_of(environment);
    std::memcpy(request.libref, libref.data(), std::min(libref.size(), sizeof request.libref));
    const std::string_view name = name_of(environment);
    request.member.length = static_cast<int16_t>(std::min<size_t>(name.size(), sizeof request.member.text));
    std::memcpy(request.member.text, name.data(), static_cast<size_t>(request.member.length));
    std::memset(request.member_type, ' ', sizeof request.member_type);
    request.mode = QOR_OPEN_INPUT;
    qor_dataset* dataset = nullptr;
    // A failed open is logged through xprrlog, but the environment counts as loaded (0).
    int rc = xoopen(&dataset, &request);
    if (rc != 0) {
        xprrlog(2, rc);
        return 0;
    }
    int application = 0, type = 0, description = 0, report_type = 0;
    // A data set lacking any of the three main columns is closed and skipped with 0.
    if (xvfind(dataset, "APPLNAME", 8, &application, 0) != 0 || xvfind(dataset, "APPLTYPE", 8, &type, 0) != 0 ||
        xvfind(dataset, "DESCRIPT", 8, &description, 0) != 0) {
        xoclose(dataset, 0);
        return 0;   // no report rows in this environment
    }
    // REPTYPE is optional. Its index is left at 0 when absent, and the read below is guarded by
    // report_type > 0.
    if (xvfind(dataset, "REPTYPE", 7, &report_type, 0) != 0) report_type = 0;
    int result = 0;
    qor_obs_request next{};
    next.dataset = dataset;
    for (;;) {
        rc = xoget(&next, QOR_GET_NEXT);
        if (rc == QOR_DS_END_OF_DATA) break;
        // A read error other than end of data is logged and ends the loop, while the result stays
        // 0.
        if (rc != 0) {
            xprrlog(2, rc);
            break;
        }
        char application_text[kApplicationWidth], type_text[kApplicationWidth];
        char description_text[kDescriptionWidth], report_text[kTypeWidth];
        int application_length = 0, type_length = 0, description_length = 0, report_length = 0;
        xvget1c(dataset, application, application_text, kApplicationWidth, &application_length);
        xvget1c(dataset, type, type_text, kApplicationWidth, &type_length);
        xvget1c(dataset, description, description_text, kDescriptionWidth, &description_length);
        // Without REPTYPE, report_length stays 0, so the report type view passed on is empty.
        if (report_type > 0) xvget1c(dataset, report_type, report_text, kTypeWidth, &report_length);
        // Only index_row's out-of-memory failure makes the environment fail. Reading stops there,
        // and the rows indexed so far remain.
        if (index_row(con, environment, std::string_view(description_text, static_cast<size_t>(description_length)),
                      std::string_view(application_text, static_cast<size_t>(application_length)),
                      std::string_view(type_text, static_cast<size_t>(type_length)),
                      std::string_view(report_text, static_cast<size_t>(report_length))) != 0) {
            result = 1;
            break;
        }
    }
    xoclose(dataset, 0);
    return result;
}

// Looks a name up in the report index. A null connection or name, or an absent index table, gives
// null.
void* rssrpt(RSKCON* con, const RSKNAMEREC* name) {
    RSKSYMTAB* table = con != nullptr && name != nullptr ? index_table(con) : nullptr;
    return table != nullptr ? engine_rsksym(con, table, name) : nullptr;
}

// Rebuilds the report type codes. The engine's rskgtyc routine is called on the type list first.
// Then each environment of the chain is loaded in chain order, and a failure sets rc without
// skipping the others. Finally the report and web-report objects get their codes.
int rssrptl(RSKCON* con) {
    if (RSKTYPELIST* types = type_table(con)) engine_call<EngineSlot::rskgtyc>(con, types);
    int rc = 0;
    RSKENV* chain[kRssChainLimit];
    const int count = rss_environment_chain(con, chain, kRssChainLimit);
    for (int i = 0; i < count; ++i)
        if (load_report(con, chain[i]) != 0) rc = 1;
    if (type_objects<RSKREPORT>(con, RSKTAB_REPORTS) != 0) rc = 1;
    if (type_objects<RSKWEBREP>(con, RSKTAB_WEBREPORTS) != 0) rc = 1;
    return rc;
}

// Returns every entry record to the free list before calling rsktblc on the table. It always
// returns 0, including when there is no index table.
int rssrptc(RSKCON* con) {
    RSKSYMTAB* table = index_table(con);
    if (table == nullptr) return 0;
    for_each_entry(table, [&](RSKREPINDEX* entry) { rsk_give_free(con->free_lists->report_index_entries, entry); });
    engine_call<EngineSlot::rsktblc>(con, table, 0);
    return 0;
}
