// CASHFLOW: a cash-flow analysis: traditional, Macaulay or modified durations, partial durations
// over listed risk factors, or the cash flows of the states of a named analysis, in buckets.
#include <strings.h>

#include "engine/tables/analysis_record.h"
#include "host/missing.h"
#include "host/print.h"
#include "procedure/analysis_statements.h"
#include "procedure/operand_reading.h"
#include "procedure/run_definitions.h"
#include "procedure/zozu_dispatch.h"

namespace zozu {

namespace {

constexpr int kDurationField = 4, kAnalysisField = 5, kBaseDateField = 6, kEvaluationDateField = 7,
              kBucketTypeField = 8;
constexpr int kAllBucketsBit = 2;
// Words of the DURATION choice, by their grammar code.
// (TRAD 2, CF 6 and NONE 8 keep the defaults.)
enum : int { kPartial = 1, kMacaulay = 3, kModified = 4, kSimple = 5, kCumulative = 7 };
// Methods of the cash-flow analysis.
enum : int32_t { kMethodTraditional = 0, kMethodEffective = 2, kMethodPartial = 3, kMethodNamed = 99 };
const char kObjectWord[] = "cash flow analysis";

bool is_word(const OperandText& text, const char* word) {
    const int length = text_length(word);
    return text.length == length && strncasecmp(text.text, word, static_cast<size_t>(length)) == 0;
}

}  // namespace

int cashflow_stmt(RSKCON* con, statement_node* node) {
    con->default_rights = static_cast<uint32_t>(get_security_access(con, node));
    // `CASHFLOW cf;` reads cf as the word CF of DURATION=, and the statement then has no name:
    // name the word that was taken.
    if (operand_text(node, kFieldName).length == 0 && given_field(node, kDurationField) != nullptr) {
        static const char* const kDurationWords[] = {"PARTIALDUR", "TRAD", "MAC", "MOD", "SIMPLE", "CF", "CUM", "NONE"};
        const double taken = operand_number(node, kDurationField, 0);
        const int index = qor::is_missing(taken) ? 0 : static_cast<int>(taken);
        if (index >= 1 && index <= 8) {
            xpslog("%1zThe CASHFLOW statement names no analysis: %s is read as its word DURATION=%s, not as a "
                   "name. Write the analysis's name first: CASHFLOW name %s;",
                   kDurationWords[index - 1], kDurationWords[index - 1], kDurationWords[index - 1]);
            return 1;
        }
    }
    RSKCATOBJ* object = nullptr;
    RSKANALYSIS* analysis = get_analysis(con, node, &object);
    if (analysis == nullptr) return 1;
    const OperandText name = operand_text(node, kFieldName);

    const double word = operand_number(node, kDurationField, 0);
    const int code = qor::is_missing(word) ? 0 : static_cast<int>(word);
    const int32_t duration = code == kMacaulay ? 1 : code == kModified ? 2 : 0;
    int32_t buckets = code == kSimple ? 1 : code == kCumulative ? 2 : 0;
    if (qor_option_bit(node, kAllBucketsBit)) buckets = 3;
    // BUCKETTYPE= names the bucket amounts by the words the stored definition keeps; written, it
    // decides over the DURATION= words.
    if (given_field(node, kBucketTypeField) != nullptr) {
        const OperandText type = operand_text(node, kBucketTypeField);
        if (is_word(type, "NONE")) buckets = 0;
        else if (is_word(type, "SIMPLE")) buckets = 1;
        else if (is_word(type, "CUMULATIVE") || is_word(type, "CUM")) buckets = 2;
        else if (is_word(type, "ALL")) buckets = 3;
        else {
            xpslog("ERROR: BUCKETTYPE=%*s of the cash flow analysis %*s is not a bucket type: write NONE, SIMPLE, "
                   "CUMULATIVE or ALL.",
                   type.length, type.text, name.length, name.text);
            return report_define_failed(kObjectWord, name);
        }
    }

    NameCursor names(node, kAnalysisField);
    OperandText first{"", 0};
    names.next(&first);
    int32_t method = kMethodTraditional;
    if (code == kPartial) method = kMethodPartial;
    else if (is_word(first, "EFFECTDUR")) method = kMethodEffective;
    else if (first.length > 0 && !is_word(first, "TRADITIONAL")) method = kMethodNamed;
    if (method == kMethodEffective) {
        // Effective durations are not computed: a user's request refused, not an internal fault.
        xpslog("ERROR: The cash flow analysis %*s asks for effective durations (ANALYSIS=(EFFECTDUR)): effective "
               "duration approximation is not done yet. Ask for DURATION=MAC or DURATION=MOD, or PARTIALDUR over "
               "the rate factors.",
               name.length, name.text);
        return report_define_failed(kObjectWord, name);
    }
    // A cash-flow analysis borrows the states of one scenario or simulation: a second name is
    // refused, not dropped.
    if (method == kMethodNamed) {
        OperandText second{"", 0};
        bool more = false;
        while (!more && names.next(&second)) more = second.length > 0;
        if (more) {
            xpslog("ERROR: The cash flow analysis %*s names more than one analysis in ANALYSIS= (%*s and %*s): it "
                   "borrows the states of one scenario or simulation. Define one cash flow analysis per analysis.",
                   name.length, name.text, first.length, first.text, second.length, second.text);
            return report_define_failed(kObjectWord, name);
        }
    }
    const RSKNAMEREC source = name_record(first);
    const double evaluation = operand_number(node, kEvaluationDateField, qor::make_missing());
    if (engine_call<EngineSlot::rsacfla>(1, con, analysis, method, buckets, duration,
                                         method == kMethodNamed ? &source : static_cast<const RSKNAMEREC*>(nullptr),
                                         evaluation, qor::make_missing()) != 0)
        return report_define_failed(kObjectWord, name);
    analysis->kind = RSKANL_CASHFLOW;
    // Cash flows are dated from the run's base date; the analysis keeps none of its own.
    report_without_effect(node, kBaseDateField, "BASEDATE=", name);
    // Only states are dated (a named analysis's and the partial durations' shifts): the base case
    // is valued at the run's date.
    if (method != kMethodNamed && method != kMethodPartial)
        report_without_effect(node, kEvaluationDateField, "EVALDATE=", name);

    // Partial durations are taken with respect to the listed risk factors.
    int result = 0;
    if (method == kMethodPartial) {
        NameCursor factors(node, kAnalysisField);
        for (OperandText factor; factors.next(&factor);) {
            if (factor.length == 0) continue;
            const RSKNAMEREC key = name_record(factor);
            if (engine_call<EngineSlot::rskvf>(static_cast<RSKVARIABLE*>(nullptr), con, &key) == nullptr) {
                xpmlog(670, 3521, factor.length, factor.text, name.length, name.text);
                result = 1;
                continue;
            }
            const int rc = engine_call<EngineSlot::rsafaca>(1, con, analysis, &key);
            if (rc > 0) {
                xpmlog(670, 3523, factor.length, factor.text, name.length, name.text);
                result = 1;
            }
        }
    }
    // Partial durations with a factor left out are not stored, and a run that names them refuses
    // them (598/4787) rather than take the durations of the other factors only.
    if (result != 0) {
        analysis->kind = 0;
        return result;
    }
    return store_definition(con, object, kObjectWord, name, 1081);
}

}  // namespace zozu
