// The host's editor window services: the text editor's writes, reads, positions, commands and
// browse refusals, its copies in from a catalog entry and a file, the window record, and the
// print file an object passes through; the editor's help program.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/catalog.h"
#include "host/editor_window.h"
#include "host/lists.h"
#include "host/print.h"
#include "host/registry.h"
#include "runtime/core/print_internal.h"
#include "runtime/storage/libraries.h"

namespace fs = std::filesystem;

namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class EditorWindow : public ::testing::Test {
protected:
    void SetUp() override {
        base_ = fs::temp_directory_path() / ("qor_edwin_" + std::to_string(getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(base_);
        fs::create_directories(base_);
        ASSERT_EQ(qor_print_set_log_file((base_ + "/log").c_str()), 0);
        ASSERT_EQ(qor_print_set_print_file((base_ + "/lst").c_str()), 0);
        xpselec(0, 0);
        ASSERT_EQ(xneopen(1024, QOR_XNE_OPEN_EDIT, &text_), 0);
    }
    void TearDown() override {
        xnequit(text_);
        xpselec(0, 0);
        qor_print_set_log_file(nullptr);
        qor_print_set_print_file(nullptr);
        fs::remove_all(base_);
    }
    std::string log() {
        xpoflsh(0);
        return read_file(base_ + "/log");
    }
    std::string listing() {
        xpoflsh(0);
        return read_file(base_ + "/lst");
    }
    std::vector<std::string> lines() {
        std::vector<std::string> all;
        EXPECT_EQ(xneseek(text_, QOR_XNE_SEEK_FIRST), 0);
        for (std::string line; xneread(text_, &line) == 0;) all.push_back(line);
        return all;
    }
    std::string base_;
    qor_text_editor* text_ = nullptr;
};

using Lines = std::vector<std::string>;

TEST_F(EditorWindow, WritesGoAfterTheCurrentLineAndCommandsMoveAndDelete) {
    EXPECT_EQ(xnewrit(text_, {"a", "b", "c"}), 0);
    EXPECT_EQ(xnemodf(text_), 1);
    EXPECT_EQ(xnemodf(text_), 0);   // the mark is taken once
    xnepcmd(text_, "TOP", {});
    xnewrit(text_, {"first"});
    xnewrit(text_, {"second"});    // after the line just written, not at the top again
    EXPECT_EQ(lines(), (Lines{"first", "second", "a", "b", "c"}));
    // DELETE n m leaves the position where the lines were: a write goes in there.
    xnepcmd(text_, "DELETE", {"2", "3"});
    xnewrit(text_, {"x"});
    EXPECT_EQ(lines(), (Lines{"first", "x", "b", "c"}));
    xnepcmd(text_, "BOTTOM", {});
    xnewrit(text_, {"z"});
    EXPECT_EQ(lines(), (Lines{"first", "x", "b", "c", "z"}));
    // Bad ranges change nothing and say which lines there are.
    xnemodf(text_);
    for (const Lines& operands : {Lines{}, Lines{"0"}, Lines{"3", "2"}, Lines{"5", "6"}, Lines{"abc"}})
        xnepcmd(text_, "DELETE", operands);
    EXPECT_EQ(xnemodf(text_), 0);
    EXPECT_EQ(xnecnt(text_), 5);
    EXPECT_NE(log().find("DELETE needs line numbers from 1 to 5, the first not after the last."), std::string::npos);
    xnepcmd(text_, "LIST", {});
    xnepcmd(text_, "FROBNICATE", {});
    EXPECT_NE(log().find("    5 z\n"), std::string::npos) << log();
    EXPECT_NE(log().find("The text editor has no command FROBNICATE."), std::string::npos);
    // A replacement empties the text and writes from the top; it is a change.
    EXPECT_EQ(xneseek(text_, QOR_XNE_SEEK_REPLACE), 0);
    EXPECT_EQ(xnemodf(text_), 1);
    xnewrit(text_, {"only"});
    EXPECT_EQ(lines(), (Lines{"only"}));
    EXPECT_EQ(xneseek(text_, 7), 1);
}

TEST_F(EditorWindow, LinesLongerThanTheWidthAreRefusedNeverCut) {
    qor_text_editor* narrow = nullptr;
    ASSERT_EQ(xneopen(4, QOR_XNE_OPEN_EDIT, &narrow), 0);
    ASSERT_EQ(xnewrit(narrow, {"ab", "abcd"}), 0);
    // A line one character too long, from each way in, changes nothing and is named with its length.
    EXPECT_EQ(xnewrit(narrow, {"xy", "abcde"}), QOR_XNE_TOO_LONG);
    const std::string file = base_ + "/long.txt";
    std::ofstream(file) << "ok\nlong!\n";
    EXPECT_EQ(xnerwio(narrow, file), QOR_XNE_TOO_LONG);
    std::string line;
    xneseek(narrow, QOR_XNE_SEEK_FIRST);
    ASSERT_EQ(xneread(narrow, &line), 0);
    EXPECT_EQ(line, "ab");
    ASSERT_EQ(xneread(narrow, &line), 0);
    EXPECT_EQ(line, "abcd");
    EXPECT_EQ(xneread(narrow, &line), QOR_XNE_END);
    xnequit(narrow);
    const std::string said = log();
    EXPECT_NE(said.find("Line 2 of the lines written is 5 characters long; a line of the text holds at most 4"),
              std::string::npos)
        << said;
    // The width of a model's text takes 1,024 characters, not one more.
    EXPECT_EQ(xnewrit(text_, {std::string(1024, 'a')}), 0);
    EXPECT_EQ(xnewrit(text_, {std::string(1025, 'a')}), QOR_XNE_TOO_LONG);
    EXPECT_EQ(xnecnt(text_), 1);
}

TEST_F(EditorWindow, BrowsingRefusesEveryChangeButCopiesIn) {
    qor_text_editor* browsed = nullptr;
    ASSERT_EQ(xneopen(1024, QOR_XNE_OPEN_BROWSE, &browsed), 0);
    const std::string file = base_ + "/lines.txt";
    std::ofstream(file) << "p = 1;\r\nq = 2;\n";
    EXPECT_EQ(xnewrit(browsed, {"y = 1;"}), QOR_XNE_REFUSED);
    EXPECT_EQ(xnerwio(browsed, file), QOR_XNE_REFUSED);
    xnepcmd(browsed, "CLEAR", {});
    xnepcmd(browsed, "DELETE", {"1"});
    EXPECT_EQ(xnecnt(browsed), 0);
    EXPECT_EQ(xnemodf(browsed), 0);
    const std::string logged = log();
    EXPECT_NE(logged.find("open for browsing only: TEXT was not done."), std::string::npos) << logged;
    EXPECT_NE(logged.find("open for browsing only: CLEAR was not done."), std::string::npos);
    EXPECT_NE(logged.find("open for browsing only: DELETE was not done."), std::string::npos);
    // Editing again, the file comes in without its carriage returns; a missing file changes nothing.
    xnebrws(browsed, 0);
    EXPECT_EQ(xnerwio(browsed, file), 0);
    EXPECT_EQ(xnerwio(browsed, base_ + "/nosuch.txt"), 1);
    // A directory or a pipe is no file of lines: refused, not read as nothing or waited on
    // for ever (no one writes into this pipe).
    EXPECT_EQ(xnerwio(browsed, base_), 1);
    const std::string pipe = base_ + "/pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(xnerwio(browsed, pipe), 1);
    EXPECT_EQ(xnecnt(browsed), 2);
    xnequit(browsed);
}

TEST_F(EditorWindow, AnEntryIsCopiedInLineByLine) {
    ASSERT_EQ(qor::runtime::assign_library("edwin", base_, ""), 0);
    qor_catalog* catalog = nullptr;
    ASSERT_EQ(xlopen("EDWIN", "MODELS", QOR_CO_UPDATE, &catalog), 0);
    qor_entry* entry = nullptr;
    ASSERT_EQ(xlmopen(catalog, "RATES", "SOURCE", QOR_CO_OUTPUT, &entry), 0);
    const std::string bytes = "r = a + b*lag(r);\n\neq.s = s - mu;";   // an empty line; no new-line at the end
    ASSERT_EQ(xcwrite(entry, bytes.data(), bytes.size()), 0);
    ASSERT_EQ(xlmclos(entry, 0), 0);
    xnewrit(text_, {"before"});
    xnemodf(text_);
    EXPECT_EQ(xnecopy(text_, catalog, "RATES", "SOURCE"), 0);
    EXPECT_EQ(xnemodf(text_), 1);
    EXPECT_EQ(lines(), (Lines{"before", "r = a + b*lag(r);", "", "eq.s = s - mu;"}));
    EXPECT_EQ(xnecopy(text_, catalog, "NOSUCH", "SOURCE"), 1);
    EXPECT_EQ(xnecopy(text_, nullptr, "RATES", "SOURCE"), 1);
    EXPECT_EQ(xnecnt(text_), 4);
    xlclose(catalog, 0);
    qor::runtime::clear_library("edwin");
}

TEST_F(EditorWindow, TheWindowRecordAndThePrintFile) {
    qor_window* window = nullptr;
    EXPECT_EQ(yurgwnd("QORHELP", "", "BLDMOD", "CBT", &window), 1);
    ASSERT_EQ(yurgwnd("QORHELP", "MODEL", "BLDMOD", "CBT", &window), 0);
    EXPECT_EQ(std::string(window->library, 8), "QORHELP ");
    EXPECT_EQ(std::string(window->help_library, 8), "CBT     ");
    EXPECT_EQ(xugtpan(window, 99, 99), 0);
    EXPECT_EQ(xugtpan(window, 0, 99), 1);
    EXPECT_EQ(window->panels, 1);
    EXPECT_EQ(xnewini(window, text_), 0);
    EXPECT_EQ(window->editor, text_);
    yurldky(window, "BUILD");
    EXPECT_EQ(window->keys, "BUILD");
    // A window not on a terminal has no typed lines.
    std::string line;
    EXPECT_EQ(fmio(window, 2, "> ", &line), 1);
    xufrwnd(window);

    // The print file takes the object alone and gives the destinations back.
    xpselec(0, QOR_DEST_LOG);
    qor_print_file file;
    fypopen(&file);
    fypputi(&file, "Model A.B.C");
    fypputi(&file, "  100% of it");
    fyppute(&file);
    fypclos(&file);
    xpsout("after");
    EXPECT_EQ(listing(), "Model A.B.C\n  100% of it\n\n");
    EXPECT_NE(log().find("after"), std::string::npos);
    EXPECT_EQ(file.lines, 3);
}

}  // namespace

TEST_F(EditorWindow, TheFileChooserTakesOnlyReadableFilesOfTheKindsOffered) {
    std::ofstream(base_ + "/model.txt") << "y = 1;\n";
    std::ofstream(base_ + "/model.qor") << "y = 2;\n";
    fs::create_directories(base_ + "/folder.txt");
    const std::vector<std::string> text_only{"*.txt"};
    const std::vector<std::string> any{"*.txt", "*.qor", "*"};
    struct Case {
        std::string answer;
        const std::vector<std::string>* filters;
        int expected;
        const char* logged;   // what the log must say, when anything
    } cases[] = {
        {base_ + "/model.txt", &text_only, 0, nullptr},
        {base_ + "/model.qor", &any, 0, nullptr},
        {base_ + "/model.qor", &text_only, 1, "is not one of the kinds offered (*.txt)"},
        {base_ + "/folder.txt", &any, 1, "is not a file that can be read"},
        {base_ + "/nosuch.txt", &any, 1, "is not a file that can be read"},
        {"", &any, 1, nullptr},   // nothing chosen, and no terminal to ask
    };
    qor_window* window = nullptr;
    ASSERT_EQ(yurgwnd("QORHELP", "MODEL", "EDITOR", "QORHELP", &window), 0);
    xplogl(1024);   // long paths stay on one line
    for (const Case& c : cases) {
        std::string path = c.answer;
        EXPECT_EQ(wuxopsl(window, *c.filters, &path), c.expected) << c.answer;
        EXPECT_EQ(path, c.answer);
        if (c.logged != nullptr) {
            EXPECT_NE(log().find(c.logged), std::string::npos) << c.answer << "\n" << log();
        }
    }
    xplogl(132);
    xufrwnd(window);
}

TEST(CommandOperands, AnEntryNameIsSplitIntoLevelsTheCatalogTakes) {
    struct Case {
        const char* operand;
        std::vector<std::string> levels;   // empty: refused
    } cases[] = {
        {"mlib.menv.rates.source", {"MLIB", "MENV", "RATES", "SOURCE"}},
        {"menv.rates.source", {"MENV", "RATES", "SOURCE"}},
        {"rates", {"RATES"}},
        {"toolonglib.menv.rates.source", {}},        // a library reference has at most 8 characters
        {"toolonglib.rates.source", {"TOOLONGLIB", "RATES", "SOURCE"}},   // here it is a catalog
        {"a..b.c", {}},
        {"a.b.c.d.e", {}},
        {"1lib.menv.rates.source", {}},
        {"mlib.menv.ra tes.source", {}},
        {"", {}},
        {"m.", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> levels{"left over"};
        EXPECT_EQ(fmcmprs(c.operand, &levels), static_cast<int>(c.levels.size())) << c.operand;
        EXPECT_EQ(levels, c.levels) << c.operand;
    }
}

TEST_F(EditorWindow, TheHelpProgramWritesTheTopicsHelpAndAnswersZero) {
    qor_list* arguments = nullptr;
    const qor_list_id id = slnewl(&arguments, nullptr, 84);
    ASSERT_NE(id, 0u);
    slinsc(arguments, "FIT", QOR_SL_APPEND, "TOPIC");
    slinsd(arguments, 7.0, QOR_SL_APPEND, "RC");
    EXPECT_EQ(afxvql("QORHELP ", "RISKUI", "RISKHELP", "VQL     ", arguments), 0);
    double rc = -1;
    slgnd(arguments, "RC", &rc);
    EXPECT_EQ(rc, 0.0);
    EXPECT_NE(log().find("Model editor statements on FIT: TEXT;"), std::string::npos) << log();
    // Another catalog or entry is no program of the host: the list is left alone.
    slsnd(arguments, "RC", 7.0);
    EXPECT_EQ(afxvql("QORHELP ", "RISKUI", "NOSUCH", "VQL     ", arguments), QOR_REG_NO_PROGRAM);
    EXPECT_EQ(afxvql("QORHELP ", "OTHER", "RISKHELP", "VQL     ", arguments), QOR_REG_NO_PROGRAM);
    slgnd(arguments, "RC", &rc);
    EXPECT_EQ(rc, 7.0);
    slfree(id, 0);
}
