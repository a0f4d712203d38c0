// Blanks of a covariance or correlation matrix: the missing elements and standard deviations that
// a data set left blank are named, so a value at risk that cannot be formed says why. A blank is
// never taken as 0 (an element) or 1 (a standard deviation).
#include "engine/analyses/shared/matrix_gaps.h"

#include "common/numeric/zisub.h"
#include "engine/tables/variable_record.h"
#include "host/missing.h"
#include "host/print.h"

namespace {

constexpr int64_t kNamedLines = 10;   // blanks named before their count is given

}  // namespace

int64_t rsa_matrix_gaps(const double* packed, const double* volatilities, int32_t n, RSKVARIABLE* const* factors,
                        const RSKNAMEREC* market, const RSKNAMEREC* analysis) {
    const int md_length = market != nullptr ? market->length : 0;
    const char* md_text = market != nullptr ? market->text : "";
    const int a_length = analysis != nullptr ? analysis->length : 0;
    const char* a_text = analysis != nullptr ? analysis->text : "";
    int64_t elements = 0;
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j <= i; ++j) {
            if (!qor::is_missing(packed[zisub(i, j)])) continue;
            if (++elements > kNamedLines) continue;
            const RSKNAMEREC& a = factors[j]->name.name;
            const RSKNAMEREC& b = factors[i]->name.name;
            xpmlog(598, 2434, a.length, a.text, b.length, b.text, md_length, md_text, a_length, a_text);
        }
    if (elements > kNamedLines) xpmlog(598, 2435, static_cast<int>(elements), a_length, a_text);
    int64_t deviations = 0;
    for (int32_t i = 0; i < n && volatilities != nullptr; ++i) {
        if (!qor::is_missing(volatilities[i])) continue;
        if (++deviations > kNamedLines) continue;
        const RSKNAMEREC& f = factors[i]->name.name;
        xpmlog(598, 2436, f.length, f.text, md_length, md_text, a_length, a_text);
    }
    if (deviations > kNamedLines) xpmlog(598, 2437, static_cast<int>(deviations), a_length, a_text);
    return elements + deviations;
}
