// The SHOCKS rows of a random stream: one row per deviate of a draw, numbered from 1, carrying the
// scaled deviate, read back through the host's data set reader.
#include <filesystem>
#include <memory>
#include <string>

#include "common/distributions/normal.h"
#include "engine/analyses/simulation/random_streams.h"
#include "engine/output/output_object.h"
#include "engine/output/result_datasets.h"
#include "engine/tables/run_block.h"
#include "host/dataset.h"
#include "host/files.h"
#include "tests/engine/result_library_fixture.h"
#include "tests/engine/variables_fixture.h"

namespace {

class ShocksRows : public ResultLibraryEngine {
protected:
    // Each test starts from an empty row buffer, so no values left by an earlier test can reach
    // the rows written here.
    void SetUp() override {
        ResultLibraryEngine::SetUp();
        open_result_library("shocks", "SHKTEST");
        rskres_run(con)->row = RSKROWVALUES{};
    }
    void TearDown() override {
        // Only what a failed assertion left open is released: the definition first, then the data
        // set, each only if its pointer is still set.
        RSKRESDS& d = rskres_run(con)->descriptors[RSKRES_SHOCKS];
        if (d.definition != nullptr) xvputt(d.definition);
        if (d.dataset != nullptr) xoclose(d.dataset, 0);
        // The results block is zeroed only after the handles inside it have been released, because
        // zeroing first would lose the pointers.
        std::memset(static_cast<void*>(rskres_run(con)), 0, sizeof(RSKRUNRESULTS));
        close_result_library();
        ResultLibraryEngine::TearDown();
    }

};

TEST_F(ShocksRows, OneDrawOfDimensionTwelveWritesTwelveNumberedRows) {
    RSKRESDS* d = nullptr;
    // rskputd opens the SHOCKS result set and hands back its descriptor; the draws below write
    // their rows through it.
    ASSERT_EQ(rskputd(con, &d, object_.get(), RSKRES_SHOCKS), 0) << log();
    ASSERT_NE(d, nullptr);
    constexpr int32_t kDimension = 12;
    RSKRANSTREAM stream;
    ASSERT_EQ(rsarani(con, RSKRAN_LECUYER, kDimension, 31, &stream, con->general_pool), 0);
    double first[kDimension], zeros[kDimension];
    // Each draw of a dimension-12 stream writes 12 rows; first keeps the scaled deviates the first
    // 12 rows must carry.
    ASSERT_EQ(rsaranv(con, first, kDimension, &stream, 2.0), 0);
    ASSERT_EQ(rsaranv(con, zeros, kDimension, &stream, 0.0), 0);   // scale 0: zeros, rows still written
    EXPECT_EQ(d->rows, 2 * kDimension);
    // The member name is length-counted text, so it is copied into a zeroed buffer to get a
    // terminated string for strlen below.
    char member[40] = {};
    std::memcpy(member, d->member.name.text, d->member.name.length);
    // The pointers are cleared after closing so that TearDown does not release them a second time.
    xvputt(d->definition);
    d->definition = nullptr;
    ASSERT_EQ(xoclose(d->dataset, 0), 0);
    d->dataset = nullptr;
    d->open = 0;

    qor_open_request request{};
    // The libref is blank-padded to its full 8 characters.
    std::memcpy(request.libref, "SHKTEST ", 8);
    request.member.length = static_cast<int16_t>(std::strlen(member));
    std::memcpy(request.member.text, member, std::strlen(member));
    request.mode = QOR_OPEN_INPUT;
    qor_dataset* ds = nullptr;
    ASSERT_EQ(xoopen(&ds, &request), 0) << member;
    int i_number = 0, z_number = 0;
    ASSERT_EQ(xvfind(ds, "_I_", -1, &i_number, 0), 0);
    ASSERT_EQ(xvfind(ds, "_Z_", -1, &z_number, 0), 0);
    qor_obs_request reader{};
    reader.dataset = ds;
    // _I_ restarts at 1 for each draw. Row 0 gives _I_ 1 with first[0], row 11 gives _I_ 12, and
    // row 12 gives _I_ 1 again with _Z_ 0.
    for (int row = 0; row < 2 * kDimension; ++row) {
        ASSERT_EQ(xoget(&reader, QOR_GET_NEXT), 0);
        double i = 0, z = 0;
        xvget1f(ds, i_number, &i);
        xvget1f(ds, z_number, &z);
        EXPECT_EQ(i, row % kDimension + 1);
        EXPECT_EQ(z, row < kDimension ? first[row] : 0.0);
    }
    // After 24 rows the reader must report end of data, so neither draw wrote any extra rows.
    EXPECT_EQ(xoget(&reader, QOR_GET_NEXT), QOR_DS_END_OF_DATA);
    xoclose(ds, 0);
}

}  // namespace
