// Copying an output's results into another environment's directory: every result file arrives
// whole and replaces the one there, the directory's hidden files and a writer's staging files stay
// behind, and a file that cannot be put in place is named while the others are still copied.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "catalog/environment.h"

namespace {

namespace fs = std::filesystem;

class OutputFilesCopy : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/output_copy_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        from_ = root_ + "/from";
        to_ = root_ + "/to";
        fs::create_directories(from_);
        fs::create_directories(to_);
    }
    void TearDown() override { fs::remove_all(root_); }

    static void write(const std::string& path, const std::string& text) {
        std::ofstream out(path, std::ios::binary);
        out << text;
    }
    static std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return in ? std::string(std::istreambuf_iterator<char>(in), {}) : "<none>";
    }
    std::vector<std::string> names_in(const std::string& directory) const {
        std::vector<std::string> names;
        for (const fs::directory_entry& each : fs::directory_iterator(directory))
            names.push_back(each.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string root_, from_, to_;
};

TEST_F(OutputFilesCopy, ResultsReplaceTheirPlacesAndLeftoversStayBehind) {
    write(from_ + "/instvals.qor7bdat", "new values");
    write(from_ + "/summary.qor7bdat", "summary");
    write(from_ + "/.lock", "held");
    write(from_ + "/summary.qor7bdat.41-0.qortmp", "half written");
    fs::create_directories(from_ + "/.staging");
    write(to_ + "/instvals.qor7bdat", "old values");
    write(to_ + "/kept.qor7bdat", "only here");

    std::vector<std::string> failed;
    EXPECT_EQ(copy_output_files(from_, to_, "The output RES", &failed), 0);
    EXPECT_TRUE(failed.empty());
    EXPECT_EQ(read(to_ + "/instvals.qor7bdat"), "new values");
    EXPECT_EQ(read(to_ + "/summary.qor7bdat"), "summary");
    EXPECT_EQ(read(to_ + "/kept.qor7bdat"), "only here");
    EXPECT_EQ(names_in(to_), (std::vector<std::string>{"instvals.qor7bdat", "kept.qor7bdat", "summary.qor7bdat"}));
    // The source is read, never changed.
    EXPECT_EQ(read(from_ + "/instvals.qor7bdat"), "new values");
}

TEST_F(OutputFilesCopy, AFileThatCannotBePlacedIsNamedAndTheOthersAreCopied) {
    write(from_ + "/a.qor7bdat", "a");
    write(from_ + "/b.qor7bdat", "b");
    write(from_ + "/c.qor7bdat", "c");
    // A directory where b must go: the staged copy cannot be renamed over it.
    fs::create_directories(to_ + "/b.qor7bdat/inside");

    std::vector<std::string> failed;
    EXPECT_EQ(copy_output_files(from_, to_, "The output RES", &failed), 1);
    EXPECT_EQ(failed, (std::vector<std::string>{from_ + "/b.qor7bdat"}));
    EXPECT_EQ(read(to_ + "/a.qor7bdat"), "a");
    EXPECT_EQ(read(to_ + "/c.qor7bdat"), "c");
    EXPECT_TRUE(fs::is_directory(to_ + "/b.qor7bdat/inside"));
    // No staging file is left behind by the failed copy.
    EXPECT_EQ(names_in(to_), (std::vector<std::string>{"a.qor7bdat", "b.qor7bdat", "c.qor7bdat"}));
}

// A catalog travels by its entries; one that cannot be read is named, the set is not taken for
// one another run replaced meanwhile, and the other files are copied.
TEST_F(OutputFilesCopy, ACatalogThatCannotBeReadIsNamedAndTheOthersAreCopied) {
    write(from_ + "/propers.qor7bcat", "not a catalog");
    write(from_ + "/scen.qor7bdat", "scen");

    std::vector<std::string> failed;
    EXPECT_EQ(copy_output_files(from_, to_, "The output RES", &failed), 1);
    EXPECT_EQ(failed, (std::vector<std::string>{from_ + "/propers.qor7bcat"}));
    EXPECT_EQ(read(to_ + "/scen.qor7bdat"), "scen");
    EXPECT_EQ(names_in(to_), (std::vector<std::string>{"scen.qor7bdat"}));
}

TEST_F(OutputFilesCopy, ADirectoryThatCannotBeListedIsNamed) {
    std::vector<std::string> failed;
    EXPECT_EQ(copy_output_files(root_ + "/absent", to_, "The output RES", &failed), 1);
    EXPECT_EQ(failed, (std::vector<std::string>{root_ + "/absent"}));
    EXPECT_TRUE(names_in(to_).empty());
}

}  // namespace
