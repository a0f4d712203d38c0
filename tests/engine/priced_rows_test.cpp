// The post-processing of a plain priced row (a value and its second value, unweighted), which a
// block does over the states its compiled loop priced in one pass: bit for bit what the general
// post-processing of one state does, for every sign and flip of the position and every kind of
// value a method leaves (negative zero, missing values, values past the price limit).
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "engine/run/priced_values.h"
#include "host/missing.h"

namespace {

uint64_t bits_of(double x) {
    uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

TEST(PricedRows, PlainRowsGetTheBitsOfTheGeneralPostProcessing) {
    const double values[] = {0.0, -0.0, 1.5, -2.25, 1e-310, -1e-310, 7.5e22, -1.9e23, 2e23, -2e23,
                             qor::missing(), qor::make_missing(3), 123456.789};
    const double scales[] = {1.0, 3.0, -2.0, 0.5, 0.0};
    RSKRUNBLOCK run{};
    for (int second_column : {0, 1})
        for (double scale : scales)
            for (int short_flip : {0, 1})
                for (int sign : {1, -1})
                    for (int keep_negative : {0, 1}) {
                        RSKPRICEDRULE rule{};
                        rule.scale = scale;
                        rule.sign = sign;
                        rule.short_flip = static_cast<uint8_t>(short_flip);
                        rule.keep_negative = static_cast<uint8_t>(keep_negative);
                        rule.weights_count = 1;
                        rule.second_column = second_column;
                        rule.element_column = 2;
                        rule.raw_column = -1;
                        ASSERT_TRUE(rskex_plain_rule(rule));
                        for (double v : values) {
                            // A second value left from an earlier position, which both must overwrite.
                            double general[2] = {v, -7.0}, plain[2] = {v, -7.0};
                            rskex_process_value(&run, rule, general, general + second_column, general + 2, 0, false,
                                                1.0, nullptr);
                            rskex_process_plain(rule, plain);
                            SCOPED_TRACE(testing::Message() << "value " << v << " scale " << scale << " short "
                                                            << short_flip << " sign " << sign << " keep negative "
                                                            << keep_negative << " second column " << second_column);
                            EXPECT_EQ(bits_of(plain[0]), bits_of(general[0]));
                            EXPECT_EQ(bits_of(plain[1]), bits_of(general[1]));
                        }
                    }
}

}  // namespace
