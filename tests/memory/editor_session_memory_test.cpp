// A model editor session (text, roles, fit options, an equation, a data selection, save, end) while the n-th allocation of the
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
                                       "fitopts method=ols; modeqn 'z = 2*y;'; moddata data=work.nosuch; save; end;",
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

TEST_F(EditorSessionMemory, DialogsOfATaskAnswerCleanly) {
    // A task's save dialog (RISKSAVE), a message dialog and the open dialog (RISKOPEN), each
    // with its parameter list, while the n-th allocation fails.
    editor_input input;
    std::string why;
    ASSERT_TRUE(read_editor_statements("text; y = c*x; endtext; modsave name=m2 desc='a copy'; reply 2; "
                                       "text; z = 1; endtext; modopen name=m; cancel;",
                                       1, &input.statements, &why));
    const size_t lists_before = qor_list_live_count();
    long n = 1;
    for (; n < 50000; ++n) {
        model_request request;
        request.libref = "EMEM";
        request.catalog = "OUTSIDE";
        request.name = "M";
        model_control control;
        qor_list* options = nullptr;
        const qor_list_id options_id = slnewl(&options, nullptr, 84);
        ASSERT_NE(options_id, 0u);
        slsni(options, "TASK_ID", 1);
        slsnc(options, "LIBNAME", "EMEM");
        slsnc(options, "ENVNAME", "ENV");
        const size_t log_at = scratch.log().size();
        qor_pool_fail_nth(n);
        try {
            mdledp(&request, &control, nullptr, options, nullptr, &input);
        } catch (...) {
            qor_pool_fail_nth(0);
            FAIL() << "an exception escaped at allocation " << n;
        }
        const bool reached = qor_pool_fail_nth(0) == 0;
        slfree(options_id, 0);
        EXPECT_EQ(qor_list_live_count(), lists_before) << "allocation " << n << scratch.log().substr(log_at);
        if (!reached) break;
        if (::testing::Test::HasFailure()) break;
    }
    // Run through: the copy is in the task's environment.
    EXPECT_EQ(present(), "");
    qor_catalog* open = nullptr;
    ASSERT_EQ(xlopen("EMEM", "ENV", QOR_CO_INPUT, &open), 0);
    EXPECT_EQ(xlmfind(open, "M2", "SOURCE"), 0);
    xlclose(open, 0);
    EXPECT_GT(n, 100);
}

}  // namespace
