// IMPORT into an environment that already holds objects and variables of the same names, with
// other definitions: the source's replace them (its variable prints as in the source, its
// analysis perturbs as in the source). A name the source lacks fails the statement (598/3850,
// step code 1) without losing the names imported beside it, which AUTOSAVE saves at once; a
// built-in variable named (_date_) is noted (598/3851) and counts as imported.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/catalog_rights/qor_step_fixture.h"

namespace {

class ImportSameNames : public QorStepTest {
protected:
    // The print file's block of one variable: from its numbered line to the next one or the end
    // of the listing.
    std::string variable_block(const std::string& name) const {
        const size_t at = print_.find(" " + name + "  Kind:");
        if (at == std::string::npos) return {};
        const size_t end = std::min(print_.find("598/2021", at + 1), print_.find("\n\n", at));
        return print_.substr(at, end == std::string::npos ? std::string::npos : end - at);
    }
};

TEST_F(ImportSameNames, SourceDefinitionsReplaceAndGoodNamesPersist) {
    ASSERT_EQ(run("environment new=enva 'data/scratch';\n"
                  "   declare rfvars=(zr1) num ir currency=EUR maturity=2 mlevel=2 label='source rate';\n"
                  "   scenario sens zr1 = 0.02 abs;\n   scenario shift_up zr1 = 0.01 abs;\n   environment save;"),
              0)
        << log_;
    ASSERT_EQ(run("environment open=enva 'data/scratch';\n   print riskfactors;"), 0) << log_;
    const std::string source_zr1 = variable_block("zr1");
    ASSERT_NE(source_zr1.find("EUR"), std::string::npos) << print_;
    ASSERT_EQ(run("environment new=target 'data/scratch' autosave;\n"
                  "   declare rfvars=(zr1) num ir currency=USD maturity=1 mlevel=1 label='target rate';\n"
                  "   scenario shift_up zr1 = 0.5 abs;"),
              0)
        << log_;

    EXPECT_EQ(run("environment open=target 'data/scratch';\n   path 'data/scratch';\n"
                  "   import fromenv=enva analysis=(sens nosuch shift_up) variables=(_date_ zr1);"),
              1)
        << log_;
    EXPECT_TRUE(logged("598/3850 ERROR: The analysis nosuch")) << log_;
    EXPECT_TRUE(logged("598/3851 NOTE: The variable _date_")) << log_;
    EXPECT_FALSE(logged("variable _date_ is not in")) << log_;
    EXPECT_TRUE(logged("670/1067")) << log_;

    // A fresh process finds what was imported, as the source defines it.
    ASSERT_EQ(run("environment open=target 'data/scratch';\n   print riskfactors analysis=(sens shift_up);"), 0)
        << log_;
    EXPECT_EQ(variable_block("zr1"), source_zr1) << print_;
    EXPECT_NE(print_.find("Analysis sens"), std::string::npos) << print_;
    const size_t shift_up = print_.find("Analysis shift_up");
    ASSERT_NE(shift_up, std::string::npos) << print_;
    EXPECT_NE(print_.find("zr1: 0.01 (Absolute)", shift_up), std::string::npos) << print_;
    EXPECT_EQ(print_.find("zr1: 0.5 "), std::string::npos) << print_;
}

}  // namespace
