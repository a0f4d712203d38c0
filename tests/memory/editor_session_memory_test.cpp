// A model editor session (text, roles, fit options, save, end) while the n-th allocation of the
// process fails, for every n until it runs through: never a crash or an escaped exception, no
// list left alive, and a session that could not save leaves the catalog without a half-saved
// model.
#include <gtest/gtest.h>

#include <string>

#include "host/catalog.h"
#include "host/files.h"
#include "host/lists.h"
#include "host/pool.h"
#include "modeleditor/editor_session.h"
#include "tests/support/scratch.h"

namespace {

class EditorSessionMemory : public ::testing::Test {
protected:
    void SetUp() override {
        scratch.open("qor_editor_memory_");
        ASSERT_EQ(xhlasn2("EMEM", scratch.dir.c_str(), -1, nullptr), 0);
    }
    void TearDown() override {
        qor_pool_fail_nth(0);
        xhldas2("EMEM");
        scratch.close();
    }
    // The entries of model M present, in the set's order.
    static std::string present() {
        qor_catalog* open = nullptr;
        if (xlopen("EMEM", "ENV", QOR_CO_INPUT, &open) != 0) return "";
        std::string out;
        for (const char* type : {"MODEL", "MODPARMS", "MODSPEC", "MODOUT", "SOURCE"})
            if (xlmfind(open, "M", type) == 0) out += (out.empty() ? "" : " ") + std::string(type);
        xlclose(open, 0);
        return out;
    }
    ScratchArea scratch;
};

TEST_F(EditorSessionMemory, EveryAllocationFailingIsAnsweredCleanly) {
    editor_input input;
    std::string why;
    ASSERT_TRUE(read_editor_statements("text; y = c + d*x; endtext; vardef endo=(y) exog=(x) parm=(c 0 d 1); "
                                       "fitopts method=ols; save; end;",
                                       1, &input.statements, &why));
    const size_t lists_before = qor_list_live_count();
    long n = 1;
    for (; n < 50000; ++n) {
        model_request request;
        request.libref = "EMEM";
        request.catalog = "ENV";
        request.name = "M";
        model_control control;
        qor_pool_fail_nth(n);
        int rc = 0;
        try {
            rc = mdledp(&request, &control, nullptr, nullptr, nullptr, &input);
        } catch (...) {
            qor_pool_fail_nth(0);
            FAIL() << "an exception escaped at allocation " << n;
        }
        const bool reached = qor_pool_fail_nth(0) == 0;
        EXPECT_EQ(qor_list_live_count(), lists_before) << "allocation " << n;
        const std::string entries = present();
        // Saved whole or not at all.
        EXPECT_TRUE(entries.empty() || entries == "MODEL MODSPEC SOURCE") << "allocation " << n << ": " << entries;
        if (!reached) {
            EXPECT_EQ(rc, 0) << scratch.log();
            EXPECT_EQ(entries, "MODEL MODSPEC SOURCE");
            break;
        }
        if (!entries.empty()) {
            // A later allocation failing must meet the model as it is not: start again from nothing.
            qor_catalog* open = nullptr;
            ASSERT_EQ(xlopen("EMEM", "ENV", QOR_CO_UPDATE, &open), 0);
            for (const char* type : {"MODEL", "MODSPEC", "SOURCE"}) xlmdele(open, "M", type);
            xlclose(open, 0);
        }
        if (::testing::Test::HasFailure()) break;
    }
    EXPECT_GT(n, 100) << "the session ran without allocating";
}

}  // namespace
