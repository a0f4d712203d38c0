// What every analysis statement shares: the analysis it defines, the perturbation type of a code
// word, and the names it adds to the category lists.
#include <cmath>
#include <cstring>

#include "engine/tables/analysis_record.h"
#include "host/missing.h"
#include "procedure/analysis_statements.h"
#include "procedure/run_definitions.h"
#include "procedure/zozu_dispatch.h"

namespace zozu {

RSKANALYSIS* get_analysis(RSKCON* con, const statement_node* node, RSKCATOBJ** object) {
    const OperandText name = operand_text(node, kFieldName);
    const RSKNAMEREC key = name_record(name);
    const CatalogArgument label(node);
    *object = nullptr;
    if (name.length == 0) {
        // The statement's first word was read as one of its keywords (or there was none): say
        // which statement lacks its name rather than refuse an analysis of no name.
        int statement_length = static_cast<int>(sizeof node->name);
        while (statement_length > 0 && node->name[statement_length - 1] == ' ') --statement_length;
        xpslog("%1zThe %*s statement names no analysis: write the analysis's name first.", statement_length,
               node->name);
        return nullptr;
    }
    // A nonzero engine code or a null object both count as failure, and *object is reset to null
    // before returning.
    if (engine_call<EngineSlot::rskanld>(1, con, object, &key, label.get(), static_cast<RSKCATOBJ*>(nullptr)) != 0 ||
        *object == nullptr) {
        report_define_failed("analysis", name);
        *object = nullptr;
        return nullptr;
    }
    // An analysis keeps LABEL= as its catalog entry's description, and no DESC=.
    report_description_without_effect(node, "analysis", name);
    return static_cast<RSKANALYSIS*>((*object)->object);
}

double statement_date(const statement_node* node, int field) {
    constexpr double kSecondsPerDay = 86400;
    // Host dates count days, date-times seconds: a value this large can only be a date-time.
    constexpr double kDateTimeThreshold = 10000000;
    // A field of 0 or less means the statement has no such option.
    if (field <= 0) return qor::make_missing();
    double value = operand_number(node, field, qor::make_missing());
    if (!qor::is_missing(value) && std::fabs(value) >= kDateTimeThreshold) value = std::floor(value / kSecondsPerDay);
    return value;
}

int get_perturb_type(double code, int default_type) {
    // NaN is checked as well as the host's missing value; both, and 0, give `default_type`.
    if (qor::is_missing(code) || std::isnan(code) || code == 0) return default_type;
    // The grammar numbers the words in the order it reads them; the registry's codes differ.
    if (code == 1) return kPerturbAbsolute;
    if (code == 2) return kPerturbRelative;
    if (code == 3) return kPerturbValue;
    if (code == 4) return kPerturbStd;
    // Only the log's insert is clamped: 7.5 shows as 7, and a value outside int range shows as -1.
    const int shown = code > -2147483647.0 && code < 2147483647.0 ? static_cast<int>(code) : -1;
    xpmlog(670, 1088, shown);
    return kPerturbAbsolute;
}

int setAnalysisCategories(RSKCON* con, RSKANALYSIS* analysis, const char* names, int length, int list) {
    int result = 0;
    const char* p = names;
    // A negative length is read as an empty list.
    const char* end = names + (length > 0 ? length : 0);
    while (p < end) {
        // Each name runs to its NUL or to the end; with "AB\0\0CD" (6 bytes), AB is added, the
        // empty name between the two NULs is skipped, then CD is added and p moves past the end.
        const int n = static_cast<int>(strnlen(p, static_cast<size_t>(end - p)));
        if (n > 0) {
            const RSKNAMEREC name = name_record(p, n);
            const int rc = engine_call<EngineSlot::rsasimb>(1, con, analysis, &name, static_cast<int32_t>(list));
            // A failing name does not stop the rest; the largest code of all is returned.
            if (rc > result) result = rc;
        }
        p += n + 1;
    }
    return result;
}

int add_category_list(RSKCON* con, RSKANALYSIS* analysis, const statement_node* node, int field, int list) {
    const operand_field* f = field > 0 ? qor_operand(node, field) : nullptr;
    // Only a name list the statement actually gives, with a value, is added; any other form
    // returns 0.
    if (f == nullptr || !f->given || f->kind != QOR_OPERAND_NAMES || f->value == nullptr) return 0;
    return setAnalysisCategories(con, analysis, static_cast<const char*>(f->value), f->used, list);
}

void report_without_effect(const statement_node* node, int field, const char* option, const OperandText& name) {
    const operand_field* f = field > 0 ? qor_operand(node, field) : nullptr;
    if (f == nullptr || !f->given) return;
    // %*s takes the name's length, since the text is not terminated at it.
    xpslog("%2zThe option %s of analysis %*s has no effect and is ignored.", option, name.length, name.text);
}

void report_flag_without_effect(const statement_node* node, int bit, const char* option, const OperandText& name) {
    if (!qor_option_bit(node, bit)) return;
    xpslog("%2zThe option %s of analysis %*s has no effect and is ignored.", option, name.length, name.text);
}

void report_without_effect_because(const statement_node* node, int field, const char* option, const OperandText& name,
                                   const char* reason) {
    const operand_field* f = field > 0 ? qor_operand(node, field) : nullptr;
    if (f == nullptr || !f->given) return;
    report_word_without_effect_because(option, name, reason);
}

void report_word_without_effect_because(const char* option, const OperandText& name, const char* reason) {
    xpslog("%2zThe option %s of analysis %*s has no effect: %s.", option, name.length, name.text, reason);
}

RSKANALYSIS* start_grid_analysis(RSKCON* con, statement_node* node, bool surface, int date_field,
                                 RSKCATOBJ** object, OperandText* name) {
    // The rights code is stored on the connection before the analysis is defined.
    con->default_rights = static_cast<uint32_t>(get_security_access(con, node));
    RSKANALYSIS* analysis = get_analysis(con, node, object);
    if (analysis == nullptr) return nullptr;
    *name = operand_text(node, kFieldName);
    // The kind chosen by `surface` is set on the analysis; its failure logs 670/1037 and gives
    // null.
    const int rc = surface ? engine_call<EngineSlot::rsaplsa>(1, con, analysis)
                           : engine_call<EngineSlot::rsaplca>(1, con, analysis);
    if (rc != 0) {
        xpmlog(670, 1037, name->length, name->text);
        return nullptr;
    }
    // The evaluation date is set only after the kind succeeds; it stays missing when the field is
    // not given.
    analysis->evaluation_date = statement_date(node, date_field);
    return analysis;
}

}  // namespace zozu
