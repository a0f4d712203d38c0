// Reading a position source into an instrument (transaction) file (CreateSetTfileInfo), with the
// counts of the read in the reply. DeleteTfile, which removes one, is among the delete services.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "component/services/engine_access.h"
#include "component/services/list_xml.h"
#include "component/services/service_call.h"
#include "component/services/service_table.h"
#include "engine/tables/catalog_table.h"
#include "engine/tables/engine_table.h"
#include "engine/tables/instrument_files_records.h"
#include "engine/tables/run_block.h"
#include "host/missing.h"
#include "host/print.h"

namespace {

// Caps how many filter names are passed to the read: once 64 names are kept, any later ones are
// not looked at, even if they exist.
constexpr int kMostFilters = 64;

// Any entry that `stat` can see counts, whether a file or a directory; a `stat` failure for any
// reason reads as "does not exist".
bool path_exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// Gives the `int` width that the `%*s` conversions in the messages need.
int length_of(const std::string& text) { return static_cast<int>(text.size()); }

}  // namespace

// The unnamed `int32_t` argument is ignored.
const char* rskuvq_CreateSetTfileInfo(RSKSVCCTX* context, int32_t, const char* filterXML, const char* inputXML,
                                      uint32_t* length) {
    return svc_run(context, length, [&](RSKSVCCTX* c) -> qor_list* {
        // The filter document is read into a list of its own, then the request into the result.
        qor_list* filter_list = svc_new_list(c);
        if (!filter_list) return nullptr;
        // A missing or unreadable filter document fails before the request is read, so `c->result`
        // is never filled in that case.
        if (!filterXML || !svc_read_document(filter_list, filterXML, nullptr)) {
            svc_fail(c, "Invalid filter XML");
            return nullptr;
        }
        if (!svc_read_request(c, inputXML)) return nullptr;
        RSKCON* con = c->control;
        const std::string name(svc_text(c->result, "NAME"));
        const std::string path(svc_text(c->result, "PATH"));
        const std::string source_name(svc_text(c->result, "POSNAME"));
        if (name.empty()) {
            svc_fail(c, "%1zError in input.");
            return nullptr;
        }
        if (path.empty()) {
            svc_fail(c, "%1zPath needs to be specified for the transaction file.");
            return nullptr;
        }
        // The checks run in a fixed order: name, path, path on disk, source name, source. The
        // first one that fails decides the message.
        if (!path_exists(path)) {
            svc_fail(c, "%1zpath %*s does not exist.", length_of(path), path.data());
            return nullptr;
        }
        if (source_name.empty()) {
            svc_fail(c, "%1ztsource needs to be specified for the transaction file.");
            return nullptr;
        }
        const RSKNAMEREC source_key = svc_name_record(source_name);
        RSKCATOBJ* source = engine_routine<EngineSlot::rskpos>()(con, &source_key);
        // The source must both resolve by name and yield an object from the catalog routine;
        // either failure gives the same message.
        if (!source || !catalog_routine<CatalogSlot::rssofiq>()(con, source, 0)) {
            svc_fail(c, "%1zCan't find tsource  %*s.", length_of(source_name), source_name.data());
            return nullptr;
        }
        // Filters that exist are applied; a missing one is logged and left out.
        std::vector<std::string> filter_names;
        // List positions are 1-based (`1..slcnt`). Items that are not character values, or are
        // empty, are skipped without a log entry. For example, with 70 existing filters only the
        // first 64 are applied.
        for (int at = 1; at <= slcnt(filter_list) && static_cast<int>(filter_names.size()) < kMostFilters; ++at) {
            std::string_view filter;
            if (slitmc(filter_list, at, &filter) != 0 || filter.empty()) continue;
            const std::string text(filter);
            const RSKNAMEREC key = svc_name_record(text);
            if (!engine_routine<EngineSlot::rskwhr>()(con, &key)) {
                xpslog("%1zFilter %*s not found.", length_of(text), text.data());
                continue;
            }
            filter_names.push_back(text);
        }
        // Name records are built only after every name is kept. An empty set is passed as a null
        // pointer with a count of 0.
        std::vector<RSKNAMEREC> filters;
        for (const std::string& f : filter_names) filters.push_back(svc_name_record(f));
        const RSKNAMEREC output = svc_name_record(name), path_key = svc_name_record(path);
        // Eight blanks plus the terminator: a blank libref for the read.
        const char libref[9] = "        ";
        const int read = engine_routine<EngineSlot::rskread>()(con, source, &output, &path_key,
                                                               filters.empty() ? nullptr : filters.data(),
                                                               static_cast<int>(filters.size()), libref);
        // The return code of the read picks the message: -1 and -2 have their own messages, and
        // any other nonzero code gets the general one.
        if (read == -1) {
            svc_fail(c, "%1zNo position in portfolio %*s.", length_of(name), name.data());
            return nullptr;
        }
        if (read == -2) {
            svc_fail(c, "%1zError in read in position data sets, possibly incomplete portfolio %*s.", length_of(name),
                     name.data());
            return nullptr;
        }
        if (read != 0) {
            svc_fail(c, "%1zError in read position data sets %*s for %*s.", length_of(source_name),
                     source_name.data(), length_of(name), name.data());
            return nullptr;
        }
        // The counts of the read: instruments written (N) and data sets read (NFILES); the
        // records read and accepted are not kept after the read, and go missing.
        RSKCATOBJ* file_object = engine_routine<EngineSlot::rsktdf>()(con, &output);
        const auto* file = file_object ? static_cast<const RSKTFILE*>(file_object->object) : nullptr;
        qor_list* results = svc_new_list(c);
        qor_list* out = svc_new_list(c);
        // TOTAL and NSELECT are always missing. NFILES is missing when there is no run block. Any
        // failed insert fails the whole reply, and the counts are nested under RESULTS.
        if (!results || !out || slinsd(results, file ? file->count1 : qor::missing(), QOR_SL_APPEND, "N") != 0 ||
            slinsd(results, qor::missing(), QOR_SL_APPEND, "TOTAL") != 0 ||
            slinsd(results, con->run_block ? con->run_block->read_datasets : qor::missing(), QOR_SL_APPEND,
                   "NFILES") != 0 ||
            slinsd(results, qor::missing(), QOR_SL_APPEND, "NSELECT") != 0 ||
            slinsl(out, slid(results), QOR_SL_APPEND, "RESULTS") != 0) {
            svc_fail(c, "%1zError in creating new slist");
            return nullptr;
        }
        return out;
    });
}
