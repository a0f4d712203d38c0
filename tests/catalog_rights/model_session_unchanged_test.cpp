// A model editor session that changes nothing saves nothing: a fitted model stored as MODPARMS
// and a specification stored as MODSPEC, opened again and shown (PRINT, PARMEST) and ended, leave
// the catalog's bytes as they were; END says 421/3182 and the step ends with code 0.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/catalog_rights/qor_step_fixture.h"

namespace {

class ModelSessionUnchanged : public QorStepTest {
protected:
    // Runs a whole program in the run directory; the exit status, the log in log_.
    int run_program(const std::string& text) {
        std::ofstream(run_ + "/model.qor") << "options generic;\nlibname alice 'data/scratch';\n" << text;
        const std::string command = "cd '" + run_ + "' && env -u RISKSAMP -u SEARCH_PATH QORUSER='" + run_ +
                                    "/qoruser' '" + QOR_BIN_DIR + "/qor' --msgids --log '" + run_ +
                                    "/log' --print '" + run_ + "/print' model.qor > /dev/null 2>&1";
        const int status = std::system(command.c_str());
        log_ = text_of(run_ + "/log");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string catalog_bytes() const { return text_of(run_ + "/data/scratch/models.qor7bcat"); }
};

TEST_F(ModelSessionUnchanged, ShowingAndEndingAStoredModelWritesNothing) {
    ASSERT_EQ(run_program("data alice.obs; do x = 1 to 20; y = 2 + 3*x + mod(x, 3); output; end; run;\n"
                          "proc mdle lib=alice cat=models model=reg;\n text;\n y = a + b*x;\n endtext;\n check;\n"
                          " vardef endo=(y) exog=(x) parm=(a 0 b 0);\n moddata data=alice.obs;\n"
                          " fitopts method=ols;\n fit;\n modsave type=modparms;\n end;\nrun;\n"
                          "proc mdle lib=alice cat=models model=spec;\n text;\n y = c + d*x;\n endtext;\n"
                          " check;\n vardef endo=(y) exog=(x) parm=(c 0 d 0);\n modsave type=modspec;\n end;\nrun;\n"),
              0)
        << log_;
    const struct {
        const char* what;
        const char* program;
    } sessions[] = {
        {"fitted model, END", "proc mdle lib=alice cat=models model=reg type=modparms;\n end;\nrun;\n"},
        {"fitted model, PRINT and END", "proc mdle lib=alice cat=models model=reg type=modparms;\n print;\n end;\nrun;\n"},
        {"fitted model, PARMEST and END",
         "proc mdle lib=alice cat=models model=reg type=modparms;\n parmest;\n end;\nrun;\n"},
        {"specification, PRINT and END", "proc mdle lib=alice cat=models model=spec type=modspec;\n print;\n end;\nrun;\n"},
        {"specification, END", "proc mdle lib=alice cat=models model=spec type=modspec;\n end;\nrun;\n"},
    };
    for (const auto& session : sessions) {
        SCOPED_TRACE(session.what);
        const std::string before = catalog_bytes();
        ASSERT_FALSE(before.empty());
        EXPECT_EQ(run_program(session.program), 0) << log_;
        EXPECT_TRUE(logged("421/3182")) << log_;
        EXPECT_FALSE(logged("ERROR")) << log_;
        EXPECT_FALSE(logged("421/3117")) << log_;   // the model source was saved
        EXPECT_FALSE(logged("The session saved")) << log_;
        EXPECT_TRUE(catalog_bytes() == before) << log_;
    }
}

}  // namespace
