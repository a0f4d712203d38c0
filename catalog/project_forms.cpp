// The list form of projects (kind 30): the writer appends every item of the project in stored
// order; the reader defines the project again item by item through the engine's project routines.
#include <cctype>
#include <cstring>
#include <string_view>

#include "catalog/analysis_form_items.h"
#include "catalog/catalog_settings.h"
#include "catalog/definition_forms.h"
#include "engine/tables/engine_table.h"
#include "engine/tables/projects_records.h"
#include "host/missing.h"
#include "host/print.h"

namespace {

constexpr int32_t kDefaultMaxCashFlows = 10000;

// A name is used when it has a length; some items also refuse a leading blank.
bool usable(std::string_view text) { return !text.empty(); }
bool usable_unblank(std::string_view text) { return !text.empty() && text.front() != ' '; }

// Wraps the text in a name record and hands it to the engine's rskprja routine with the item code.
// Any nonzero engine result becomes 1, so callers only see 0 or 1.
int set_item(RSKCON* con, RSKPROJECT* project, int item, std::string_view text) {
    RSKNAMEREC name = rss_name_record(text);
    return engine_routine<EngineSlot::rskprja>()(con, project, item, &name, 0) != 0 ? 1 : 0;
}

// Each unnamed character item of the sublist is added with the item code; a sublist item that
// is not text, or an item the engine refuses, ends the reading with 1.
int add_each(RSKCON* con, RSKPROJECT* project, qor_list_id names, int item) {
    // Positions are counted from 1 up to the item count, so an empty sublist adds nothing and
    // returns 0.
    const int count = slcnt(slistp(names));
    for (int position = 1; position <= count; ++position) {
        RSOCHAR name{};
        if (rsoitmc(names, position, &name) != 0) return 1;
        const std::string_view text(name.text != nullptr ? name.text : "", name.length);
        // An empty name is skipped without error. Only a nonempty name the engine refuses stops
        // the loop.
        if (usable(text) && set_item(con, project, item, text) != 0) return 1;
    }
    return 0;
}

// When rsogetl fails for the named sublist, the whole reading ends with 1 and no item of that
// sublist is added.
int add_required_names(RSKCON* con, RSKPROJECT* project, qor_list_id list, const char* name, int item) {
    qor_list_id names = 0;
    if (rsogetl(list, name, -1, &names) != 0) return 1;
    return add_each(con, project, names, item);
}

// An absent item is a success that leaves the project as it is. A present item must still be a
// sublist, as in add_required_names.
int add_optional_names(RSKCON* con, RSKPROJECT* project, qor_list_id list, const char* name, int item) {
    if (!rss_has_item(list, name)) return 0;
    return add_required_names(con, project, list, name, item);
}

// When rsogetc fails this returns 1 and leaves *text as it was. A null text pointer gives an empty
// view.
int required_text(qor_list_id list, const char* name, std::string_view* text) {
    RSOCHAR value{};
    if (rsogetc(list, name, -1, &value) != 0) return 1;
    *text = std::string_view(value.text != nullptr ? value.text : "", value.length);
    return 0;
}

// rss_flag_of turns the stored number into the one-byte flag. When rsogetd fails, the flag is left
// unchanged and 1 is returned.
int required_flag(qor_list_id list, const char* name, uint8_t* flag) {
    double value = qor::missing();
    if (rsogetd(list, name, -1, &value) != 0) return 1;
    *flag = static_cast<uint8_t>(rss_flag_of(value));
    return 0;
}

// A first byte of NUL means no numeraire and gives an empty view. Otherwise exactly three bytes
// are taken from the field.
std::string_view numeraire_of(const RSKPROJECT* project) {
    return project->numeraire[0] != '\0' ? std::string_view(project->numeraire, 3) : std::string_view();
}

// The project's output library reference, always 8 characters.
std::string_view library_of(const RSKPROJECT* project, char (&padded)[8]) {
    // Each NUL byte becomes a blank, so a stored "WORK" followed by four NULs is written as "WORK
    // ". The view points into the caller's buffer, which must outlive its use.
    for (size_t i = 0; i < sizeof padded; ++i)
        padded[i] = project->output_library[i] != '\0' ? project->output_library[i] : ' ';
    return std::string_view(padded, sizeof padded);
}

// An empty name or one starting with NUL is written as an empty CFBUCKET. The reader skips that
// value because it is not usable_unblank.
std::string_view bucket_of(const RSKPROJECT* project) {
    const std::string_view text = rss_name_text(project->cf_bucket);
    return text.empty() || text.front() == '\0' ? std::string_view() : text;
}

// The items from the transaction file to the output path: steps 2 to 8 of the load.
int read_names(RSKCON* con, RSKPROJECT* project, qor_list_id list) {
    // Items are fetched by name, so their order in the list does not matter. What matters is the
    // order of the engine calls made here, which stop at the first failure and keep every item
    // already set on the project.
    std::string_view text;
    if (required_text(list, "TRANSFILE", &text) != 0) return 1;
    if (usable(text)) {
        RSKNAMEREC name = rss_name_record(text);
        // A null result from rsktdf means the engine knows no such transaction file. Warning
        // 598/3030 names the file and the project, and the item is still set on the next step.
        if (engine_routine<EngineSlot::rsktdf>()(con, &name) == nullptr) {
            const std::string_view project_name = rss_name_text(project->name);
            xpmlog(598, 3030, static_cast<int>(text.size()), text.data(), static_cast<int>(project_name.size()),
                   project_name.data());
        }
        if (set_item(con, project, RSKPRJ_INSTRUMENT_DATA, text) != 0) return 1;
    }
    // The || chain stops at the first sublist that fails. Only the three method lists may be
    // absent from the list.
    if (add_required_names(con, project, list, "FILTERS", RSKPRJ_FILTER) != 0 ||
        add_required_names(con, project, list, "INPUTDATA", RSKPRJ_INPUT_DATA) != 0 ||
        add_required_names(con, project, list, "PRSLIST", RSKPRJ_PRICING_SET) != 0 ||
        add_optional_names(con, project, list, "PRMLIST", RSKPRJ_PROJECT_METHOD) != 0 ||
        add_optional_names(con, project, list, "PVMLIST", RSKPRJ_POST_VALUATION) != 0 ||
        add_optional_names(con, project, list, "PPMLIST", RSKPRJ_POST_PRICING) != 0 ||
        add_required_names(con, project, list, "ANALYSIS", RSKPRJ_ANALYSIS) != 0)
        return 1;
    // STATISTICS is read here, before MODELS and REPORTS, although the writer puts it after
    // ANALYSIS. Reading by name makes the position harmless.
    if (required_text(list, "STATISTICS", &text) != 0) return 1;
    if (usable(text) && set_item(con, project, RSKPRJ_STATISTICS, text) != 0) return 1;
    if (add_required_names(con, project, list, "MODELS", RSKPRJ_MODEL) != 0 ||
        add_required_names(con, project, list, "REPORTS", RSKPRJ_REPORT) != 0)
        return 1;
    if (required_text(list, "OUT", &text) != 0) return 1;
    // Unlike the earlier names, OUT and OUTPATH are skipped when they start with a blank as well
    // as when empty.
    if (usable_unblank(text) && set_item(con, project, RSKPRJ_OUTPUT, text) != 0) return 1;
    if (required_text(list, "OUTPATH", &text) != 0) return 1;
    if (usable_unblank(text) && set_item(con, project, RSKPRJ_OUTPUT_PATH, text) != 0) return 1;
    return 0;
}

// Output library, numeraire, cross-classification and netting: steps 9 to 12.
int read_settings(RSKCON* con, RSKPROJECT* project, qor_list_id list) {
    // This name is only used in warning 598/3032 about the cross-classification.
    const std::string_view project_name = rss_name_text(project->name);
    // OUTLIB is optional. When absent, no output library item is set at all.
    if (rss_has_item(list, "OUTLIB")) {
        std::string_view text;
        if (required_text(list, "OUTLIB", &text) != 0) return 1;
        const std::string_view blanks = "        ";
        // An empty or blank-led text becomes eight blanks, and a longer one is cut to eight
        // characters, e.g. "RESULTSLIB" gives "RESULTSL". A shorter one is passed as it is.
        const std::string_view library = text.empty() || text.front() == ' ' ? blanks : text.substr(0, 8);
        if (set_item(con, project, RSKPRJ_OUTPUT_LIBRARY, library) != 0) return 1;
    }
    std::string_view text;
    if (required_text(list, "NUMERAIRE", &text) != 0) return 1;
    // The engine's project item refuses a code that is no currency, naming it.
    if (usable_unblank(text) && set_item(con, project, RSKPRJ_NUMERAIRE, text) != 0) return 1;
    if (required_text(list, "CROSSCLASS", &text) != 0) return 1;
    if (usable(text)) {
        RSKNAMEREC name = rss_name_record(text);
        // As with TRANSFILE, a cross-classification that rskccs does not find only logs 598/3032,
        // and the item is set anyway.
        if (engine_routine<EngineSlot::rskccs>()(con, &name) == nullptr)
            xpmlog(598, 3032, static_cast<int>(text.size()), text.data(), static_cast<int>(project_name.size()),
                   project_name.data());
        if (set_item(con, project, RSKPRJ_CROSS_CLASS, text) != 0) return 1;
    }
    uint8_t netting = 0;
    if (required_flag(list, "NETSET", &netting) != 0) return 1;
    // A nonzero NETSET sets the netting item with an empty name. A zero flag makes no engine call,
    // so it does not clear a netting set made earlier.
    if (netting != 0 && set_item(con, project, RSKPRJ_NETSET, {}) != 0) return 1;
    // NETTYPE goes straight into the project field with no engine call. The result of reading it
    // is the result of the whole step.
    return required_flag(list, "NETTYPE", &project->nettype);
}

// Dates, cash-flow settings and options: steps 13 to 19.
int read_cash_flows(RSKCON* con, RSKPROJECT* project, qor_list_id list) {
    // These numbers, like DFLTDATE and CFBUCKETSTART below, are written into the fields directly
    // rather than through rskprja.
    project->default_date = rss_optional_number(list, "DFLTDATE");
    project->cf_distribution = rss_optional_number(list, "CFDIST");
    if (required_flag(list, "ALTYPE", &project->altype) != 0) return 1;
    const double largest = rss_optional_number(list, "CFMAXSIZE");
    // A missing CFMAXSIZE gives 10000. Otherwise the cast truncates toward zero, so 2500.7 becomes
    // 2500.
    project->cf_max_size = qor::is_missing(largest) ? kDefaultMaxCashFlows : static_cast<int32_t>(largest);
    // CFBUCKET is optional, and an empty or blank-led value sets nothing.
    if (rss_has_item(list, "CFBUCKET")) {
        std::string_view text;
        if (required_text(list, "CFBUCKET", &text) != 0) return 1;
        if (usable_unblank(text) && set_item(con, project, RSKPRJ_CF_BUCKET, text) != 0) return 1;
    }
    if (required_flag(list, "CFBUCKETBY", &project->cf_bucket_by) != 0 ||
        required_flag(list, "CFBUCKETTYPE", &project->cf_bucket_relative) != 0)
        return 1;
    project->cf_bucket_start = rss_optional_number(list, "CFBUCKETSTART");
    qor_list_id options = 0;
    // OPTIONS must be a sublist. rssopts then fills project->options from it, and its nonzero
    // result becomes 1.
    if (rsogetl(list, "OPTIONS", -1, &options) != 0) return 1;
    return rssopts(con, options, &project->options) != 0 ? 1 : 0;
}

}  // namespace

// Writes the project as a list of named items. The trailing parameters are unused. Each step runs
// only while rc is 0, so after a failure the list holds the items up to that point and 1 is
// returned.
int rssprjg(RSKCON* con, void* object, qor_list_id list, RSKLISTWS*, int, int) {
    const auto* project = static_cast<const RSKPROJECT*>(object);
    if (con == nullptr || project == nullptr || list == 0) return 1;
    // This buffer backs the view returned by library_of at OUTLIB, so it has to live until that
    // put.
    char library[8];
    qor_list_id options = 0;
    int rc = rss_put_text(list, "OBJTYPE", "PROJECT");
    if (rc == 0) rc = rss_put_text(list, "NAME", rss_name_text(project->name));
    if (rc == 0) rc = rss_put_text(list, "TRANSFILE", rss_name_text(project->instrument_data));
    if (rc == 0) rc = rss_put_names(con, list, "FILTERS", project->filters.head, false);
    if (rc == 0) rc = rss_put_names(con, list, "INPUTDATA", project->input_data.head, false);
    if (rc == 0) rc = rss_put_names(con, list, "PRSLIST", project->pricing_sets.head, false);
    if (rc == 0) rc = rss_put_names(con, list, "PRMLIST", project->project_methods.head, false);
    if (rc == 0) rc = rss_put_names(con, list, "PVMLIST", project->post_valuation.head, false);
    if (rc == 0) rc = rss_put_names(con, list, "PPMLIST", project->post_pricing.head, false);
    if (rc == 0) rc = rss_put_names(con, list, "ANALYSIS", project->analyses.head, false);
    if (rc == 0) rc = rss_put_text(list, "STATISTICS", rss_name_text(project->statistics));
    if (rc == 0) rc = rss_put_text(list, "OUT", rss_name_text(project->output));
    if (rc == 0) rc = rss_put_text(list, "OUTPATH", rss_name_text(project->output_path.name));
    if (rc == 0) rc = rss_put_text(list, "OUTLIB", library_of(project, library));
    if (rc == 0) {
        // The options go into a separate new list, which is then inserted as OPTIONS. That list is
        // freed after the attempt, whether or not rssoptg or rsoinsl succeeded.
        options = rss_new_list(rss_list_workspace(con), "OPTIONS");
        rc = options == 0 ? 1 : rssoptg(con, options, &project->options);
        if (rc == 0) rc = rsoinsl(list, options, "OPTIONS", -1);
        rss_free_list(options);
    }
    if (rc == 0) rc = rss_put_text(list, "NUMERAIRE", numeraire_of(project));
    if (rc == 0) rc = rss_put_text(list, "CROSSCLASS", rss_name_text(project->cross_class));
    // Flags are written as 0 or 1 whatever byte value the project field holds.
    if (rc == 0) rc = rss_put_number(list, "NETSET", project->netset != 0 ? 1 : 0);
    if (rc == 0) rc = rss_put_number(list, "NETTYPE", project->nettype != 0 ? 1 : 0);
    if (rc == 0) rc = rss_put_names(con, list, "MODELS", project->models.head, false);
    if (rc == 0) rc = rss_put_names(con, list, "REPORTS", project->reports.head, false);
    if (rc == 0) rc = rss_put_number(list, "DFLTDATE", project->default_date);
    if (rc == 0) rc = rss_put_number(list, "ALTYPE", project->altype != 0 ? 1 : 0);
    if (rc == 0) rc = rss_put_number(list, "CFDIST", project->cf_distribution);
    // The value is written even when it is the 10000 default given on reading.
    if (rc == 0) rc = rss_put_number(list, "CFMAXSIZE", project->cf_max_size);
    if (rc == 0) rc = rss_put_number(list, "CFBUCKETBY", project->cf_bucket_by != 0 ? 1 : 0);
    if (rc == 0) rc = rss_put_text(list, "CFBUCKET", bucket_of(project));
    if (rc == 0) rc = rss_put_number(list, "CFBUCKETTYPE", project->cf_bucket_relative != 0 ? 1 : 0);
    if (rc == 0) rc = rss_put_number(list, "CFBUCKETSTART", project->cf_bucket_start);
    return rc != 0 ? 1 : 0;
}

// Reads a project list back. The extra parameters other than out and header are unused. The
// project must have a NAME, under which rskprjd defines a new catalog object with the given
// header.
int rssprjs(RSKCON* con, qor_list_id list, RSKLISTWS*, int, int, RSKCATOBJ** out, RSKCATOBJ* header) {
    if (con == nullptr || list == 0) return 1;
    RSOCHAR name{};
    if (rsogetc(list, "NAME", -1, &name) != 0) return 1;
    RSKNAMEREC project_name = rss_name_record(std::string_view(name.text != nullptr ? name.text : "", name.length));
    RSKCATOBJ* defined = nullptr;
    // A failing rskprjd, or one that leaves no object or no project record, ends the reading
    // before any item is read.
    if (engine_routine<EngineSlot::rskprjd>()(con, &defined, &project_name, nullptr, header) != 0 ||
        defined == nullptr || defined->object == nullptr)
        return 1;
    // *out is set before the items are read, so the caller still receives the defined object when
    // a later step returns 1.
    if (out != nullptr) *out = defined;
    auto* project = static_cast<RSKPROJECT*>(defined->object);
    // Names, then settings, then cash flows are applied in this order. The first failing stage
    // stops the rest, and items already applied stay on the project.
    if (read_names(con, project, list) != 0 || read_settings(con, project, list) != 0 ||
        read_cash_flows(con, project, list) != 0)
        return 1;
    return 0;
}
