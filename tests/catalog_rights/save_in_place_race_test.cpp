// Saves of one environment changed in place (ENVCOPY off) by several processes at once: each adds
// its own counterparty type and variable and saves. No change is lost while its process ends
// with status 0: a process that ends 0 finds its type and variable in the environment. One whose
// save would have replaced another's is refused (598/3075 at the save's check, or 598/3087 when
// another writer came in between the check and its write) and ends non-zero, with nothing of it
// written after the refusal: its type is not stored, and its variable is stored exactly when its
// DECLARE was not refused (a declaration goes into an environment changed in place at once).
// Processes that open the environment meanwhile read every entry whole.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "host/lists.h"
#include "tests/catalog_rights/qor_step_fixture.h"

namespace {

constexpr int kSavers = 8;
constexpr int kReaders = 3;

class SaveInPlaceRace : public QorStepTest {
protected:
    void SetUp() override {
        QorStepTest::SetUp();
        ASSERT_EQ(run("environment new=desk 'data/scratch';\n"
                      "   declare cptyvars=(rating) num var;\n"
                      "   method cscore kind=score; _pd_ = rating; _lgd_ = 0.5; endmethod;\n"
                      "   cpty Corp method=cscore;\n   environment save;"),
                  0)
            << log_;
    }
    // Writes program `name`.qor in the run directory.
    void program(const std::string& name, const std::string& statements) {
        std::ofstream(run_ + "/" + name + ".qor") << "options generic;\nproc zozu;\n" << statements << "run;\n";
    }
    std::string log_of(const std::string& name) const { return text_of(run_ + "/" + name + ".log"); }
    // The stored counterparty container's document.
    std::string stored_container() const {
        qor_list* list = nullptr;
        if (slnewl(&list, nullptr, 84) == 0) return {};
        std::string value;
        std::string_view text;
        if (slofile(list, "ALICE.DESK.RSKCPTYCON.RISK26", 'R') == 0 && slgnc(list, "VALUE", &text) == 0)
            value.assign(text);
        sldel(list, 0);
        return value;
    }
};

TEST_F(SaveInPlaceRace, EveryChangeIsKeptOrRefusedAndNoneIsReadHalfWritten) {
    std::string command = "cd '" + run_ + "' && export QORUSER='" + run_ + "/qoruser' && unset RISKSAMP SEARCH_PATH; ";
    for (int i = 0; i < kSavers; ++i) {
        const std::string n = std::to_string(i);
        program("save" + n, " setoptions noenvcopy;\n environment open=desk 'data/scratch';\n declare instvars=(var" +
                                n + ") num var;\n cpty Type" + n + " method=cscore;\n environment save;\n");
    }
    for (int i = 0; i < kReaders; ++i)
        program("read" + std::to_string(i), " setoptions noenvcopy;\n environment open=desk 'data/scratch';\n"
                                            " print variables;\n");
    for (int i = 0; i < kSavers; ++i) {
        const std::string n = "save" + std::to_string(i);
        command += "( '" + std::string(QOR_BIN_DIR) + "/qor' --msgids --log " + n + ".log " + n + ".qor >/dev/null 2>&1; echo $? > " +
                   n + ".status ) & ";
    }
    for (int i = 0; i < kReaders; ++i) {
        const std::string n = "read" + std::to_string(i);
        command += "( '" + std::string(QOR_BIN_DIR) + "/qor' --msgids --log " + n + ".log " + n + ".qor >/dev/null 2>&1; echo $? > " +
                   n + ".status ) & ";
    }
    command += "wait";
    ASSERT_EQ(std::system(command.c_str()), 0);

    const std::string container = stored_container();
    ASSERT_NE(container.find("name=\"CORP\""), std::string::npos) << container;
    ASSERT_EQ(run("environment open=desk 'data/scratch';\n   print variables;"), 0) << log_;
    const std::string variables = print_;
    int kept = 0;
    for (int i = 0; i < kSavers; ++i) {
        const std::string n = std::to_string(i);
        SCOPED_TRACE("saver " + n);
        const std::string log = log_of("save" + n);
        const int status = std::stoi(text_of(run_ + "/save" + n + ".status"));
        const bool has_type = container.find("name=\"TYPE" + n + "\"") != std::string::npos;
        const bool has_variable = variables.find("var" + n) != std::string::npos;
        if (status == 0) {
            ++kept;
            EXPECT_TRUE(has_type) << log << container;
            EXPECT_TRUE(has_variable) << log << variables;
        } else {
            EXPECT_TRUE(log.find("598/3075") != std::string::npos || log.find("598/3087") != std::string::npos) << log;
            EXPECT_FALSE(has_type) << log << container;
            const bool declare_refused = log.find("come from the DECLARE statement") != std::string::npos;
            EXPECT_EQ(has_variable, !declare_refused) << log << variables;
        }
        EXPECT_EQ(log.find("cannot be read"), std::string::npos) << log;
    }
    EXPECT_GE(kept, 1);
    for (int i = 0; i < kReaders; ++i) {
        const std::string log = log_of("read" + std::to_string(i));
        EXPECT_EQ(log.find("cannot be read"), std::string::npos) << log;
        EXPECT_EQ(std::stoi(text_of(run_ + "/read" + std::to_string(i) + ".status")), 0) << log;
    }
}

}  // namespace
