// The cube records of an output object: added one by one (the array grows past the expected
// count, names kept), dropped with the object's files, and out of memory on the array reported
// as 598/2797 "cube output information" with the cube left unrecorded and the next one recorded.
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/output/output_object.h"
#include "tests/engine/engine_fixture.h"

namespace {

class CubeRecordsTest : public EngineTest {
protected:
    static RSKOUTCUBE cube(const char* name, const char* kind) {
        RSKOUTCUBE record{};
        std::snprintf(record.name.buffer, sizeof record.name.buffer, "%s", name);
        record.name.name.text = record.name.buffer;
        record.name.name.length = static_cast<uint16_t>(std::strlen(name));
        std::snprintf(record.kind, sizeof record.kind, "%s", kind);
        std::snprintf(record.url, sizeof record.url, "/r/olap/%s.qor7bcube", name);
        return record;
    }
    RSKOUTOBJ output_{};
};

TEST_F(CubeRecordsTest, RecordsGrowPastTheExpectedCountAndKeepTheirNames) {
    const char* names[] = {"p_0", "p_1", "p_2"};
    const char* kinds[] = {"BASECASE", "SCENARIO", "SIMULATION"};
    for (int i = 0; i < 3; ++i) {
        const RSKOUTCUBE record = cube(names[i], kinds[i]);
        ASSERT_EQ(rskout_add_cube(&con_, &output_, &record, 2), 0);
    }
    ASSERT_EQ(output_.cube_count, 3);
    for (int i = 0; i < 3; ++i) {
        const RSKOUTCUBE& got = output_.cubes[i];
        // The name points into the record's own buffer wherever the array moved.
        EXPECT_EQ(got.name.name.text, got.name.buffer);
        EXPECT_EQ(std::string(got.name.name.text, got.name.name.length), names[i]);
        EXPECT_STREQ(got.kind, kinds[i]);
    }
    rskout_drop_cubes(&con_, &output_);
    EXPECT_EQ(output_.cubes, nullptr);
    EXPECT_EQ(output_.cube_count, 0);
}

TEST_F(CubeRecordsTest, OutOfMemoryLeavesTheCubeUnrecordedWithItsMessage) {
    const RSKOUTCUBE first = cube("p_0", "BASECASE");
    qor_pool_fail_nth(1);
    EXPECT_EQ(rskout_add_cube(&con_, &output_, &first, 2), 1);
    qor_pool_fail_nth(0);
    EXPECT_EQ(output_.cube_count, 0);
    EXPECT_EQ(output_.cubes, nullptr);
    const std::string text = log();
    EXPECT_NE(text.find("598/2797"), std::string::npos) << text;
    EXPECT_NE(text.find("cube output information"), std::string::npos) << text;
    EXPECT_EQ(rskout_add_cube(&con_, &output_, &first, 2), 0);
    EXPECT_EQ(output_.cube_count, 1);
    rskout_drop_cubes(&con_, &output_);
}

}  // namespace
