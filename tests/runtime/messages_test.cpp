// Tests of numbered messages: texts from the shipped tables with their arguments, the message-id
// test mode, a missing entry, malformed table files and the buffer form.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "host/print.h"
#include "runtime/core/print_internal.h"

namespace {

// Reads the whole file into a string; a file that cannot be opened gives an empty string.
std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each test writes its log and listing to files named after the process and the test. TearDown
// turns message-id mode off, detaches and removes both files, unsets QOR_MESSAGES and resets the
// tables, so a table directory set by one test does not carry over to the next.
class Messages : public ::testing::Test {
protected:
    void SetUp() override {
        base = ::testing::TempDir() + "/qor_msg_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_EQ(qor_print_set_log_file((base + ".log").c_str()), 0);
        ASSERT_EQ(qor_print_set_print_file((base + ".lst").c_str()), 0);
    }
    void TearDown() override {
        qor_print_set_msgids(false);
        qor_print_set_log_file(nullptr);
        qor_print_set_print_file(nullptr);
        std::remove((base + ".log").c_str());
        std::remove((base + ".lst").c_str());
        unsetenv("QOR_MESSAGES");
        // The reset follows the unset so that the next lookup reads the tables again instead of
        // keeping those of a directory a test configured.
        qor_message_tables_reset();
    }
    // xpoflsh(0) comes before the read so that buffered output is already in the files.
    std::string log() { xpoflsh(0); return read_file(base + ".log"); }
    std::string listing() { xpoflsh(0); return read_file(base + ".lst"); }
    std::string base;
};

TEST_F(Messages, ShippedTextsTakeTheirArguments) {
    // The arguments follow the directives of each text: a text given as length and characters,
    // such as 2, "X1", fills a %*s. xpmlog writes to the log and xpmout to the listing.
    xpmlog(598, 2797, 4400L, "symbol structure");
    xpmlog(166, 33, 2, "X1", 2, "Y3");
    xpmlog(598, 502, -1, "Statement parsing", 0.25);
    xpmout(598, 1456, 3, "a-b", 6, "member");
    EXPECT_EQ(log(),
              "ERROR: Out of memory: 4400 bytes could not be allocated for the symbol structure.\n"
              "ERROR: The name range X1 - Y3 is not valid: the names differ before their numbers.\n"
              "NOTE: Statement parsing took 0.25 seconds.\n");
    EXPECT_EQ(listing(),
              "ERROR: a-b is not a valid member name: use 1 to 32 letters, digits or underscores.\n");
}

// The messages the statements and the instruments file raise, with the arguments their callers
// pass: the texts name what failed.
TEST_F(Messages, RaisedTextsNameWhatFailed) {
    xpmlog(670, 1017, 4, "PROD");
    xpmlog(598, 7724, 5, "RATES");
    xpmlog(598, 1313, 6, "LARGEX");
    // A message with no arguments takes only its table and number.
    xpmlog(672, 1010);
    EXPECT_EQ(log(),
              "ERROR: The environment PROD could not be saved or its reports could not be written: check its "
              "location.\n"
              "ERROR: Out of memory: the data set RATES of the counterparty container could not be selected.\n"
              "ERROR: The filter LARGEX is not defined or has no condition: the instruments are not filtered.\n"
              "ERROR: Out of memory: no method record could be created.\n");
}

TEST_F(Messages, MessageIdModePrefixesTableAndNumber) {
    // In message-id mode, every line, including the report of a missing entry, starts with
    // "table/number".
    qor_print_set_msgids(true);
    xpmlog(423, 301, 2, 5);
    xpmlog(598, 9999);
    char buffer[64];
    // 46 is the number of characters stored: 9 for "670/1013 ", 7 for "ERROR: " and 30 for the
    // text. It fits the 64-byte buffer.
    EXPECT_EQ(xpmstr(buffer, sizeof buffer, 670, 1013), 46);
    EXPECT_STREQ(buffer, "670/1013 ERROR: The environment name is empty.");
    EXPECT_EQ(log(),
              "423/301 NOTE: The covariance matrix repair took 2 minutes and 5 seconds.\n"
              "598/9999 Message 598/9999 is not in the message tables.\n");
}

TEST_F(Messages, MissingEntriesAndTablesSayWhichMessage) {
    // The arguments of a missing entry are not used.
    xpmlog(598, 9999, 1, "never read");
    // An unknown table and a negative table number give the same report as a missing entry.
    xpmlog(4242, 1);
    xpmlog(-3, 1);
    EXPECT_EQ(log(),
              "Message 598/9999 is not in the message tables.\n"
              "Message 4242/1 is not in the message tables.\n"
              "Message -3/1 is not in the message tables.\n");
}

TEST_F(Messages, ContinuedMessageJoinsTheLineStream) {
    // The line started by xps continues with the message text, and xpsout appends to that same
    // line before it ends, so the listing gets a single line.
    xps("%+2t");
    xpm(598, 96, 5, "RATES");
    xpsout(" (%i)", 3);
    EXPECT_EQ(listing(), "      RATES (3)\n");
}

TEST_F(Messages, BufferFormIsCutToItsSize) {
    char buffer[12];
    // The 12-byte buffer holds 11 characters and the NUL, and the return value counts only the
    // stored characters. A size of 0 stores nothing and returns 0.
    EXPECT_EQ(xpmstr(buffer, sizeof buffer, 598, 1455, 4, "MYLB"), 11);
    EXPECT_STREQ(buffer, "ERROR: Libr");
    EXPECT_EQ(xpmstr(buffer, 0, 598, 1455, 4, "MYLB"), 0);
}

// A table line is a number, a tab and the text. Comment lines, blank lines, lines without a
// leading number, lines without a tab and numbers too large are skipped.
TEST_F(Messages, TablesComeFromTheConfiguredDirectoryAndBadLinesAreSkipped) {
    std::string dir = base + "_tables";
    ASSERT_EQ(system(("mkdir -p '" + dir + "'").c_str()), 0);
    {
        std::ofstream t(dir + "/598.msg");
        t << "# comment\n\n"
          << "not a number\tignored\n"
          << "12 no tab here\n"
          << "7\tSeven %*s.\r\n"          // a file saved with CR LF still reads
          << "8\t%3zEight %i%n  second line\n"
          << "99999999\ttoo large\n";
    }
    setenv("QOR_MESSAGES", dir.c_str(), 1);
    // The tables must be reset after setenv so that they are read again from the new directory.
    qor_message_tables_reset();
    EXPECT_EQ(qor_message_directory(), dir);
    xpmlog(598, 7, 3, "abc");
    xpmlog(598, 8, 42);
    // Once a directory is configured, its 598.msg replaces the shipped one, so an entry that
    // exists only in the shipped table is reported as missing.
    xpmlog(598, 2797, 1L, "x");   // not in this directory's table
    EXPECT_EQ(log(),
              "Seven abc.\n"
              "NOTE: Eight 42\n  second line\n"
              "Message 598/2797 is not in the message tables.\n");
    std::remove((dir + "/598.msg").c_str());
    std::remove(dir.c_str());
}

TEST(MessageTables, EveryShippedTextFormatsWithoutUnknownDirectives) {
    const int tables[] = {598, 670, 672, 673, 166, 421, 423, 129, 150, 167, 235};
    for (int table : tables) {
        std::ifstream in(std::string(QOR_SOURCE_DIR) + "/runtime/messages/" + std::to_string(table) + ".msg");
        ASSERT_TRUE(in.good()) << table;
        std::string line;
        int entries = 0;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') continue;
            size_t tab = line.find('\t');
            ASSERT_NE(tab, std::string::npos) << line;
            // atoi reads the leading entry number and stops at the tab.
            int number = std::atoi(line.c_str());
            ASSERT_NE(qor_message_text(table, number), nullptr) << table << "/" << number;
            // Every directive must be one the formatter knows: an unknown one would show as written.
            std::string text = line.substr(tab + 1);
            // The search runs over each % in the text; a "%%" is consumed as a single directive by
            // the step at the end of the loop.
            for (size_t p = text.find('%'); p != std::string::npos; p = text.find('%', p + 1)) {
                // The directive grammar of docs/runtime-printing.md: flags, width, precision, the
                // l/ll size and one conversion letter.
                static const std::regex directive(R"(^%(%|[-+]?(\d+|\*)?(\.(\d+|\*))?(l|ll)?[idxXocgfepsbuvqtnmwz]))");
                std::smatch m;
                const std::string rest = text.substr(p);
                const bool known = std::regex_search(rest, m, directive) &&
                                   (m.str().back() != 'z' || m.str() == "%1z" || m.str() == "%2z" || m.str() == "%3z");
                EXPECT_TRUE(known) << table << "/" << number << ": " << text;
                // For "%%", p moves past the second %, so that character is not taken as the start
                // of a new directive.
                if (rest.rfind("%%", 0) == 0) ++p;
            }
            ++entries;
        }
        // A table file with no entries fails.
        EXPECT_GT(entries, 0) << table;
    }
}

// Every entry of every table file must say what happened: a text that only names its own number
// ("Host message 88.", "... message 1017: name %*s.") tells the user nothing.
TEST(MessageTables, NoTextIsOnlyItsOwnNumber) {
    // Matches the word "message" followed by a number and then a period, a colon or the end of the
    // line, in any case.
    static const std::regex placeholder(R"(\bmessage [0-9]+([.:]|$))", std::regex::icase);
    int files = 0;
    for (const auto& file : std::filesystem::directory_iterator(std::string(QOR_SOURCE_DIR) + "/runtime/messages")) {
        if (file.path().extension() != ".msg") continue;
        ++files;
        std::ifstream in(file.path());
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') continue;
            EXPECT_FALSE(std::regex_search(line, placeholder)) << file.path().filename().string() << ": " << line;
        }
    }
    // The directory must hold more than 10 table files, so a wrong path cannot pass with nothing
    // read.
    EXPECT_GT(files, 10);
}

}  // namespace
