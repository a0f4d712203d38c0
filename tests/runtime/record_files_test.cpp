// Record files behind a file reference: records written and read back line by line, records
// longer than allowed, a failed or discarded write that leaves the old file as it was, and what is
// not a regular file neither read nor replaced.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "host/files.h"
#include "tests/support/scratch.h"

namespace fs = std::filesystem;

namespace {

class RecordFiles : public ::testing::Test {
protected:
    void SetUp() override {
        scratch.open("qor_rec_");
        xplogl(1024);   // long paths stay on one line
        dir = scratch.dir;
        path = (dir / "list.txt").string();
        std::memset(fileref, ' ', 8);
        ASSERT_EQ(xxrasgn(fileref, path.c_str(), -1, "DISK"), 0);
    }
    void TearDown() override {
        xxrdasg(fileref);
        scratch.close();
    }
    static qor_record_open block(int mode, int length = 16) { return {mode, 1, length, {0, 0, 0, 0}}; }
    std::string contents() const {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    int write_all(std::initializer_list<std::string> records, int discard = 0) {
        qor_record_open b = block(QOR_RECORD_WRITE);
        qor_record_file* file = nullptr;
        int rc = xxfopen(fileref, &b, &file);
        if (rc != 0) return rc;
        for (const std::string& r : records) {
            rc = xxfwrit(file, r.data(), static_cast<int>(r.size()));
            if (rc != 0) break;
        }
        const int closed = xxfclos(file, discard);
        return rc != 0 ? rc : closed;
    }

    ScratchArea scratch;
    fs::path dir;
    std::string path;
    char fileref[8];
};

TEST_F(RecordFiles, RecordsAreLinesWrittenWholeAndReadBackInOrder) {
    ASSERT_EQ(write_all({"REGION DESK", "", "TRADER"}), 0);
    EXPECT_EQ(contents(), "REGION DESK\n\nTRADER\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);   // no staging file left

    qor_record_open b = block(QOR_RECORD_READ);
    qor_record_file* file = nullptr;
    ASSERT_EQ(xxfopen(fileref, &b, &file), 0);
    char buffer[16];
    int length = -1;
    ASSERT_EQ(xxfread(file, buffer, sizeof buffer, &length), 0);
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(length)), "REGION DESK");
    ASSERT_EQ(xxfread(file, buffer, sizeof buffer, &length), 0);
    EXPECT_EQ(length, 0);
    // A buffer too small for the record: the record is passed over.
    EXPECT_EQ(xxfread(file, buffer, 3, &length), QOR_RECORD_TOO_LONG);
    EXPECT_EQ(length, 6);
    EXPECT_EQ(xxfread(file, buffer, sizeof buffer, &length), QOR_FILE_END);
    EXPECT_EQ(xxfwrit(file, "x", 1), 86);   // opened for reading
    EXPECT_EQ(xxfclos(file, 0), 0);
}

TEST_F(RecordFiles, AFailedOrDiscardedWriteKeepsTheOldFile) {
    ASSERT_EQ(write_all({"OLD"}), 0);
    // A record longer than the record length is refused; what was written before it stays.
    EXPECT_EQ(write_all({"NEW", std::string(17, 'x')}), QOR_RECORD_TOO_LONG);
    EXPECT_EQ(contents(), "NEW\n");
    EXPECT_EQ(write_all({"NEWER"}, 1), 0);
    EXPECT_EQ(contents(), "NEW\n");

    qor_record_open b = block(QOR_RECORD_WRITE);
    qor_record_file* file = nullptr;
    ASSERT_EQ(xxfopen(fileref, &b, &file), 0);
    EXPECT_EQ(xxfwrit(file, std::string(17, 'x').data(), 17), QOR_RECORD_TOO_LONG);
    EXPECT_EQ(xxfclos(file, 1), 0);
    EXPECT_EQ(contents(), "NEW\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(RecordFiles, BadOpensSayWhy) {
    qor_record_open read = block(QOR_RECORD_READ);
    qor_record_file* file = nullptr;
    EXPECT_EQ(xxfopen(fileref, &read, &file), QOR_FILE_NOT_FOUND);
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(xxfopen("NOSUCH  ", &read, &file), QOR_LIB_NOT_ASSIGNED);
    qor_record_open bad = block(4115);
    EXPECT_EQ(xxfopen(fileref, &bad, &file), 86);
    qor_record_open zero = block(QOR_RECORD_WRITE, 0);
    EXPECT_EQ(xxfopen(fileref, &zero, &file), 86);
    // A directory that does not exist cannot take the staging file.
    char other[8];
    std::memset(other, ' ', 8);
    const std::string missing = (dir / "no" / "list.txt").string();
    ASSERT_EQ(xxrasgn(other, missing.c_str(), -1, "DISK"), 0);
    qor_record_open write = block(QOR_RECORD_WRITE);
    EXPECT_EQ(xxfopen(other, &write, &file), QOR_FILE_FAILED);
    xxrdasg(other);
}

TEST_F(RecordFiles, WhatIsNotARegularFileIsNeitherReadNorReplaced) {
    // A FIFO opened for reading waits for a writer: should the open wait, a writer comes after
    // five seconds, so that the case fails rather than hangs.
    struct Case {
        const char* kind;
        bool (*make)(const std::string&);
    };
    const Case cases[] = {
        {"a FIFO", [](const std::string& p) { return ::mkfifo(p.c_str(), 0600) == 0; }},
        {"a directory", [](const std::string& p) { return fs::create_directory(p); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        fs::remove_all(path);
        ASSERT_TRUE(c.make(path));
        std::atomic<bool> opened{false}, had_to_unblock{false};
        std::thread unblocker([&] {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!opened && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            while (!opened && std::string(c.kind) == "a FIFO") {
                const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);   // fails while no reader
                if (fd >= 0) {
                    had_to_unblock = true;
                    ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        qor_record_open read = block(QOR_RECORD_READ);
        qor_record_file* file = nullptr;
        const int rc = xxfopen(fileref, &read, &file);
        opened = true;
        unblocker.join();
        EXPECT_FALSE(had_to_unblock);
        EXPECT_EQ(rc, QOR_FILE_FAILED);
        EXPECT_EQ(file, nullptr);
        if (file != nullptr) xxfclos(file, 0);
        EXPECT_NE(scratch.log().find("The record file " + path + " is " + c.kind +
                                     ", not a regular file: it is not read."), std::string::npos)
            << scratch.log();

        // Written records are not renamed over it: it stays what it was, no staging file behind.
        EXPECT_EQ(write_all({"NEW"}), QOR_FILE_FAILED);
        EXPECT_NE(scratch.log().find("The record file: " + path + " is " + c.kind +
                                     ", not a regular file: only a regular file is written or replaced."),
                  std::string::npos) << scratch.log();
        struct stat info;
        ASSERT_EQ(::lstat(path.c_str(), &info), 0);
        EXPECT_FALSE(S_ISREG(info.st_mode));
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    }
    // A link to a regular file is read through.
    fs::remove_all(path);
    {
        std::ofstream(dir / "target.txt") << "LINKED\n";
    }
    fs::create_symlink(dir / "target.txt", path);
    qor_record_open read = block(QOR_RECORD_READ);
    qor_record_file* file = nullptr;
    ASSERT_EQ(xxfopen(fileref, &read, &file), 0);
    char buffer[16];
    int length = 0;
    ASSERT_EQ(xxfread(file, buffer, sizeof buffer, &length), 0);
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(length)), "LINKED");
    EXPECT_EQ(xxfclos(file, 0), 0);
}

}  // namespace
