// Helpers of the analysis and project list forms: appending items and name lists, and reading
// optional items with their defaults.
#include "catalog/analysis_form_items.h"

#include <cctype>

#include "catalog/catalog_objects.h"
#include "catalog/form_items.h"
#include "engine/tables/name_records.h"
#include "host/lists.h"
#include "host/missing.h"

// The texts and items of these forms are those of the other list forms.
std::string_view rss_name_text(const RSKNAMEREC& name) { return form_items::text_of(name); }

// Same text conversion as the RSKNAMEREC form, for an object name; both forward to the shared
// list-form helpers, so these forms read and write names exactly like the other list forms.
std::string_view rss_name_text(const RSKOBJNAME& name) { return form_items::text_of(name); }

RSKNAMEREC rss_name_record(std::string_view text) { return form_items::record_of(text); }

int rss_put_text(qor_list_id list, const char* name, std::string_view text) {
    return form_items::put_text(list, name, text);
}

int rss_put_number(qor_list_id list, const char* name, double value) {
    return form_items::put_number(list, name, value);
}

// Builds a sublist with one unnamed character item per cell, in chain order, then inserts it under
// `name`. The loop stops at the first failed insert, and the sublist is then not attached. With
// `only_when_any` an empty chain writes nothing and returns 0; otherwise an empty sublist is
// attached. Returns 1 when no sublist can be made.
int rss_put_names(RSKCON* con, qor_list_id list, const char* name, const RSKNAMECELL* head, bool only_when_any) {
    if (only_when_any && head == nullptr) return 0;
    qor_list_id names = rss_new_list(rss_list_workspace(con), name);
    if (names == 0) return 1;
    int rc = 0;
    for (const RSKNAMECELL* cell = head; rc == 0 && cell != nullptr; cell = cell->next) {
        const std::string_view text = rss_name_text(cell->name);
        RSOCHAR value{text.size(), text.size(), text.data()};
        rc = rsoinsc(names, &value, "", 0);
    }
    if (rc == 0) rc = rsoinsl(list, names, name, -1);
    rss_free_list(names);   // the list holds it now
    return rc;
}

// Absent, unreadable and stored-empty items all give an empty view, so callers cannot tell them
// apart.
std::string_view rss_optional_text(qor_list_id list, const char* name) {
    std::string_view text;
    if (slgnc(slistp(list), name, &text) != 0) return {};
    return text;
}

// Missing both when the item is absent and when it cannot be read as a number.
double rss_optional_number(qor_list_id list, const char* name) {
    double value = qor::missing();
    if (slgnd(slistp(list), name, &value) != 0) return qor::missing();
    return value;
}

// Missing counts as off, and any other non-zero value as on: 0.5 and -1 both give 1.
int rss_flag_of(double value) { return !qor::is_missing(value) && value != 0 ? 1 : 0; }

bool rss_has_item(qor_list_id list, const char* name) { return slsrchn(slistp(list), name) > 0; }

// Case-insensitive prefix test: "CUMULATIVE" matches the word "CUMULATI", but "CUM" does not. An
// empty word matches any text.
bool rss_word_is(std::string_view text, std::string_view word) {
    if (text.size() < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) != std::toupper(static_cast<unsigned char>(word[i])))
            return false;
    return true;
}
