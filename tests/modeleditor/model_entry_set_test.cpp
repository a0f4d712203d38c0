// Whole-model operations on model entry sets: existence, copy, delete and rename, their codes,
// that each changes the set whole, and the residual data set's name.
#include <sys/wait.h>

#include "catalog/model_entry_set.h"
#include "tests/modeleditor/model_fixture.h"

class ModelEntrySet : public ModelEntryTest {
protected:
    // A model with the given entries, each holding "<type> of <name>".
    static void make(const std::string& catalog, const std::string& name, const std::vector<std::string>& types) {
        for (const std::string& type : types) put(catalog, name, type, type + " of " + name);
    }
};

// The cases of the whole-model operations, each on a fresh library.
TEST_F(ModelEntrySet, OperationsAndTheirCodes) {
    struct Case {
        const char* label;
        std::vector<std::string> source;   // entries of A in catalog C
        std::vector<std::string> target;   // entries of B in catalog C
        char operation;                    // 'c' copy A->B, 'r' copy with replace, 'd' delete A, 'n' rename A->B
        int expected;
        const char* a_after;
        const char* b_after;
    };
    const Case cases[] = {
        {"copy onto a name with only SOURCE, no replace", {"MODSPEC"}, {"SOURCE"}, 'c', -6, "MODSPEC", "SOURCE"},
        {"copy of MODSPEC and SOURCE", {"MODSPEC", "SOURCE"}, {}, 'c', 0, "MODSPEC SOURCE", "MODSPEC SOURCE"},
        {"copy of a model with no entry", {}, {}, 'c', -3, "", ""},
        {"replace removes the target's stale entries", {"MODPARMS", "SOURCE"}, {"MODEL", "MODPARMS", "MODOUT"},
         'r', 0, "MODPARMS SOURCE", "MODPARMS SOURCE"},
        {"delete three of five", {"MODEL", "MODSPEC", "SOURCE"}, {"MODSPEC"}, 'd', 0, "", "MODSPEC"},
        {"delete of a model with no entry", {}, {"SOURCE"}, 'd', -3, "", "SOURCE"},
        {"rename onto a name with an entry", {"MODEL", "SOURCE"}, {"MODOUT"}, 'n', -4, "MODEL SOURCE", "MODOUT"},
        {"rename", {"MODEL", "MODPARMS", "SOURCE"}, {}, 'n', 0, "", "MODEL MODPARMS SOURCE"},
        {"rename of a model with no entry", {}, {}, 'n', -3, "", ""},
    };
    int round = 0;
    for (const Case& c : cases) {
        const std::string catalog = "C" + std::to_string(++round);
        make(catalog, "A", c.source);
        make(catalog, "B", c.target);
        int rc = 0;
        switch (c.operation) {
        case 'c': rc = mdledup(false, "MTEST", catalog, "A", "MTEST", catalog, "B"); break;
        case 'r': rc = mdledup(true, "mtest", catalog, "a", "MTEST", catalog, "B"); break;
        case 'd': rc = mdledel("MTEST", catalog, "A"); break;
        case 'n': rc = mdlernm("MTEST", catalog, "A", "B"); break;
        }
        EXPECT_EQ(rc, c.expected) << c.label;
        EXPECT_EQ(present(catalog, "A"), c.a_after) << c.label;
        EXPECT_EQ(present(catalog, "B"), c.b_after) << c.label;
    }
    // What a copy writes is the source's content.
    EXPECT_EQ(get("C4", "B", "MODPARMS"), "MODPARMS of A");
    EXPECT_EQ(get("C8", "B", "MODEL"), "MODEL of A");
}

TEST_F(ModelEntrySet, CopyBetweenCatalogsAndLibraries) {
    make("SRC", "RATES", {"MODEL", "MODPARMS", "MODOUT", "SOURCE"});
    EXPECT_EQ(mdledup(false, "MTEST", "SRC", "RATES", "MTEST", "DST", "RATES"), 0);
    EXPECT_EQ(present("DST", "RATES"), "MODEL MODPARMS MODOUT SOURCE");
    EXPECT_EQ(mdledup(false, "MTEST", "SRC", "RATES", "MTEST", "DST", "RATES"), -6);
    EXPECT_EQ(mdledup(false, "NOLIB", "SRC", "RATES", "MTEST", "DST", "OTHER"), -1);
    EXPECT_EQ(mdledup(false, "MTEST", "SRC", "RATES", "NOLIB", "DST", "OTHER"), -4);
    EXPECT_EQ(mdledup(false, "MTEST", "SRC", "RATES", "MTEST", "DST", "1BAD"), kMdleBadName);
    EXPECT_EQ(mdledup(false, "MTEST", "NOCAT", "RATES", "MTEST", "DST", "OTHER"), -3);
}

TEST_F(ModelEntrySet, ExistenceMasks) {
    make("C", "M", {"MODEL", "MODSPEC"});
    make("C", "S", {"SOURCE", "MODPARMS"});
    EXPECT_EQ(mdlevld("MTEST", "C", "M", "MODSPEC"), 5);
    EXPECT_EQ(mdlevld("MTEST", "C", "M", "MODPARMS"), 1);
    EXPECT_EQ(mdlevld("MTEST", "C", "S", "MODPARMS"), 6);
    EXPECT_EQ(mdlevld("MTEST", "C", "NONE", "MODSPEC"), 0);
    EXPECT_EQ(mdlevld("MTEST", "NOCAT", "M", "MODSPEC"), 0);
    EXPECT_EQ(mdlevld("NOLIB", "C", "M", "MODSPEC"), -1);
    EXPECT_EQ(mdlevld("MTEST", "C", "", "MODSPEC"), kMdleBadName);
    EXPECT_EQ(mdlexst("MTEST", "C", "S"), 1);
    EXPECT_EQ(mdlexst("MTEST", "C", "NONE"), 0);
    // Looking and deleting nothing never creates the catalog.
    EXPECT_EQ(mdledel("MTEST", "NOCAT", "M"), -3);
    EXPECT_NE(xdfxst2("MTEST", "NOCAT", -1, "CATALOG"), 0);
}

// A process killed just before a copy commits leaves the target as it was: the old model whole.
TEST_F(ModelEntrySet, ACopyKilledBeforeItsCommitLeavesTheTargetWhole) {
    make("C", "NEW", {"MODPARMS", "SOURCE"});
    make("C", "OLD", {"MODEL", "MODPARMS", "MODOUT"});
    const pid_t pid = fork();
    if (pid == 0) {
        qor_set_crash_point(QOR_CRASH_BEFORE_COMMIT, 1);
        mdledup(true, "MTEST", "C", "NEW", "MTEST", "C", "OLD");
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the crash point was not reached";
    EXPECT_EQ(present("C", "OLD"), "MODEL MODPARMS MODOUT");
    EXPECT_EQ(get("C", "OLD", "MODPARMS"), "MODPARMS of OLD");
}

TEST_F(ModelEntrySet, ResidualDataSetNames) {
    EXPECT_EQ(outres_name("menv", "rates"), "RATES_MENV");
    EXPECT_EQ(outres_name("ENVIRONMENT_WITH_A_LONG_NAME", "RATES"), "RATES_ENVIRONMENT_WITH_A_LONG_NA");
    const std::string thirty(30, 'M'), thirty_one(31, 'M');
    EXPECT_EQ(outres_name("E", thirty), thirty + "_E");
    EXPECT_EQ(outres_name("E", thirty_one), thirty_one);
    EXPECT_EQ(outres_name("E", std::string(32, 'M')), std::string(32, 'M'));
}
