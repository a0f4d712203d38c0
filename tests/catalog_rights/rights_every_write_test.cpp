// Every path that writes an environment's catalog asks for the write right, through qor as the
// guest: environments that a test gave to "alice" with rights that let others read but not write
// are changed by each path in turn (an explicit save, the save at the end of the step, the save
// before another environment is chosen, with ENVCOPY on and off, and the model editor's save).
// Each is refused with 598/3801, the step ends non-zero, and the catalogs' bytes stay as they were.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

#include "catalog/access_rights.h"
#include "tests/catalog_rights/owner_rights.h"
#include "tests/catalog_rights/qor_step_fixture.h"

namespace {

constexpr uint32_t kReadByAll = kRightsActive | 0x1C4;

// One path: the statements of a step that change `sec` or `auto` and reach the catalog.
struct WritePath {
    const char* what;
    const char* program;   // a whole program, run in the run directory
};

// `sec` stores a counterparty type and no AUTOSAVE; `auto` the same with AUTOSAVE.
const WritePath kPaths[] = {
    {"ENVCOPY off, a counterparty type saved",
     "proc zozu;\n setoptions noenvcopy;\n environment open=sec 'data/scratch';\n"
     " cpty Corp2 method=cscore label='guest type';\n environment save;\nrun;\n"},
    {"ENVCOPY on, a counterparty type saved",
     "proc zozu;\n environment open=sec 'data/scratch';\n"
     " cpty Corp2 method=cscore label='guest type';\n environment save;\nrun;\n"},
    {"ENVCOPY off, a mitigation type saved",
     "proc zozu;\n setoptions noenvcopy;\n environment open=sec 'data/scratch';\n"
     " mit Csa2 method=collat;\n environment save;\nrun;\n"},
    {"ENVCOPY off, a variable saved",
     "proc zozu;\n setoptions noenvcopy;\n environment open=sec 'data/scratch';\n"
     " declare instvars=(guestvar) num var;\n environment save;\nrun;\n"},
    {"ENVCOPY off, a variable alone, no save",
     "proc zozu;\n setoptions noenvcopy;\n environment open=sec 'data/scratch';\n"
     " declare rfvars=(guestfac) num var;\nrun;\n"},
    {"ENVCOPY off, a scenario and the new variable it names, no save",
     "proc zozu;\n setoptions noenvcopy;\n environment open=sec 'data/scratch';\n"
     " declare rfvars=(guestfac) num var;\n scenario guestscen guestfac = 0.1 abs;\nrun;\n"},
    {"ENVCOPY off, AUTOSAVE at the end of the step",
     "proc zozu;\n setoptions noenvcopy;\n environment open=auto 'data/scratch';\n"
     " cpty Corp2 method=cscore label='guest type';\nrun;\n"},
    {"ENVCOPY on, AUTOSAVE at the end of the step",
     "proc zozu;\n environment open=auto 'data/scratch';\n cpty Corp2 method=cscore label='guest type';\nrun;\n"},
    {"ENVCOPY off, AUTOSAVE before another environment is chosen",
     "proc zozu;\n setoptions noenvcopy;\n environment open=auto 'data/scratch';\n"
     " cpty Corp2 method=cscore label='guest type';\n environment open=other 'data/scratch';\nrun;\n"},
    {"ENVCOPY on, AUTOSAVE before another environment is chosen",
     "proc zozu;\n environment open=auto 'data/scratch';\n"
     " cpty Corp2 method=cscore label='guest type';\n environment open=other 'data/scratch';\nrun;\n"},
    {"the model editor's save into the environment",
     "libname alice 'data/scratch';\nproc mdle lib=alice env=sec model=gm;\n text;\n y = a + b*x;\n endtext;\n check;\n"
     " vardef endo=(y) exog=(x) parm=(a 0 b 0);\n modsave type=modspec;\n end;\nrun;\n"},
    {"the model editor's save of a fit into the environment",
     "data work.obs; do x = 1 to 20; y = 2 + 3*x + mod(x, 3); output; end; run;\n"
     "libname alice 'data/scratch';\nproc mdle lib=alice env=sec model=gm;\n text;\n y = a + b*x;\n endtext;\n check;\n"
     " vardef endo=(y) exog=(x) parm=(a 0 b 0);\n moddata data=work.obs;\n fitopts method=ols;\n fit;\n"
     " modsave type=modparms;\n end;\nrun;\n"},
};

class RightsEveryWrite : public QorStepTest {
protected:
    void SetUp() override {
        QorStepTest::SetUp();
        // Made by qor as the guest (no rights yet), then handed to alice.
        const char* objects =
            "declare cptyvars=(rating) num var mitvars=(amount) num var;\n"
            "   method cscore kind=score; _pd_ = rating; _lgd_ = 0.5; endmethod;\n"
            "   method collat kind=mitigation; _adjexposure_ = _exposure_ - amount; endmethod;\n"
            "   cpty Corp method=cscore;\n   mit Csa method=collat;\n";
        ASSERT_EQ(run(std::string("environment new=sec 'data/scratch';\n   ") + objects + "   environment save;"), 0)
            << log_;
        ASSERT_EQ(run(std::string("environment new=auto 'data/scratch' autosave;\n   ") + objects), 0) << log_;
        ASSERT_EQ(run("environment new=other 'data/scratch';\n   environment save;"), 0) << log_;
        give_entry_to_alice("ALICE.SEC.INHERIT.ZUDO12", kReadByAll);
        give_entry_to_alice("ALICE.AUTO.INHERIT.ZUDO12", kReadByAll);
    }
    // Runs a whole program (not only ZOZU statements) as run() does.
    int run_program(const std::string& text) {
        return run_text("options generic;\n" + text);
    }
    int run_text(const std::string& text) {
        const std::string program = run_ + "/whole.qor";
        std::ofstream(program) << text;
        const std::string command = "cd '" + run_ + "' && env -u RISKSAMP -u SEARCH_PATH QORUSER='" + run_ +
                                    "/qoruser' '" + QOR_BIN_DIR + "/qor' --msgids --log '" + run_ +
                                    "/log' --print '" + run_ + "/print' whole.qor > /dev/null 2>&1";
        const int status = std::system(command.c_str());
        log_ = text_of(run_ + "/log");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string catalog_bytes(const char* name) const { return text_of(run_ + "/data/scratch/" + name + ".qor7bcat"); }
    // Each path starts from the environments as the set-up left them.
    void keep_catalogs() {
        for (const char* name : {"sec", "auto"}) kept_[name] = catalog_bytes(name);
    }
    void restore_catalogs() {
        for (const auto& [name, bytes] : kept_) {
            const std::string file = run_ + "/data/scratch/" + name + ".qor7bcat";
            std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
        }
    }
    std::map<std::string, std::string> kept_;
};

TEST_F(RightsEveryWrite, EveryWriteWithoutTheRightIsRefusedAndWritesNothing) {
    keep_catalogs();
    for (const WritePath& path : kPaths) {
        SCOPED_TRACE(path.what);
        restore_catalogs();
        const std::string sec = catalog_bytes("sec"), autosaved = catalog_bytes("auto");
        ASSERT_FALSE(sec.empty());
        EXPECT_NE(run_program(path.program), 0) << log_;
        EXPECT_TRUE(logged("598/3801")) << log_;
        EXPECT_FALSE(logged("The session saved the model")) << log_;
        EXPECT_TRUE(catalog_bytes("sec") == sec) << log_;
        EXPECT_TRUE(catalog_bytes("auto") == autosaved) << log_;
    }
}

// The same paths as the environments' owner would take them (rights that let others write):
// each writes, so the refusals above come from the rights and not from the paths.
TEST_F(RightsEveryWrite, WithTheWriteRightEveryPathWrites) {
    give_entry_to_alice("ALICE.SEC.INHERIT.ZUDO12", kRightsActive | 0x1C6);
    give_entry_to_alice("ALICE.AUTO.INHERIT.ZUDO12", kRightsActive | 0x1C6);
    keep_catalogs();
    for (const WritePath& path : kPaths) {
        SCOPED_TRACE(path.what);
        restore_catalogs();
        const std::string sec = catalog_bytes("sec"), autosaved = catalog_bytes("auto");
        EXPECT_EQ(run_program(path.program), 0) << log_;
        EXPECT_FALSE(logged("598/3801")) << log_;
        EXPECT_TRUE(catalog_bytes("sec") != sec || catalog_bytes("auto") != autosaved) << log_;
    }
}

}  // namespace

namespace {

// Without a change there is nothing to write: opening the environments the guest may only read,
// with ENVCOPY on and off and AUTOSAVE stored, and choosing another, is no failure and asks for
// no right.
TEST_F(RightsEveryWrite, NothingChangedNothingRefused) {
    for (const char* envcopy : {"", " setoptions noenvcopy;\n"}) {
        SCOPED_TRACE(envcopy);
        const std::string sec = catalog_bytes("sec"), autosaved = catalog_bytes("auto");
        EXPECT_EQ(run_program(std::string("proc zozu;\n") + envcopy +
                              " environment open=auto 'data/scratch';\n print variables;\n"
                              " environment open=sec 'data/scratch';\n environment open=other 'data/scratch';\nrun;\n"),
                  0)
            << log_;
        EXPECT_FALSE(logged("598/3801")) << log_;
        EXPECT_TRUE(catalog_bytes("sec") == sec) << log_;
        EXPECT_TRUE(catalog_bytes("auto") == autosaved) << log_;
    }
}

}  // namespace
