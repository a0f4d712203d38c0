// Catalog files and entry byte I/O: round trips, positions and the end of an entry, transactions
// at close, directories and member services, utility members, and catalog files that are bad.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/catalog.h"
#include "runtime/storage/catalog_internal.h"
#include "runtime/storage/libraries.h"

namespace fs = std::filesystem;

namespace {

// Fixture that gives each test an empty directory of its own, assigned as library "cattest". Its
// helpers reach entries of catalog "envcat" by name and type.
class Catalog : public ::testing::Test {
protected:
    // The pid and the test name both go into the path, so separate processes and separate tests do
    // not share a directory.
    std::string dir;
    void SetUp() override {
        dir = fs::temp_directory_path() / ("qor_cat_" + std::to_string(getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Removing the directory first clears leftovers of an earlier run with the same pid and
        // test name, so each test starts with no catalog files.
        fs::remove_all(dir);
        fs::create_directories(dir);
        // ASSERT here stops the test in SetUp if the assignment fails, before any helper touches
        // the library.
        ASSERT_EQ(qor::runtime::assign_library("cattest", dir, ""), 0);
    }
    void TearDown() override {
        // Teardown undoes SetUp in reverse: it clears the library, then removes its directory.
        qor::runtime::clear_library("cattest");
        fs::remove_all(dir);
    }
    // The libref is written as "CATTEST " in upper case with a trailing blank, while the library
    // was assigned as "cattest". Every open that succeeds therefore shows that libref case and
    // padding are tolerated.
    static qor_entry_request request(std::string_view name, std::string_view type, uint32_t mode,
                                     std::string_view catalog = "envcat") {
        qor_entry_request r;
        r.libref = "CATTEST ";
        r.catalog = catalog;
        r.name = name;
        r.type = type;
        r.mode = mode;
        return r;
    }
    // Writes the whole content as a new entry.
    static int put(std::string_view name, std::string_view type, const std::string& bytes,
                   std::string_view description = {}) {
        qor_entry_request r = request(name, type, QOR_CO_OUTPUT);
        r.description = description;
        qor_entry* e = nullptr;
        int code = xcopen(r, &e);
        if (code != 0) return code;
        code = xcwrite(e, bytes.data(), bytes.size());
        int closed = xcclose(e, 0);
        return code != 0 ? code : closed;
    }
    // Sizes the buffer from the entry's directory size, then trims it to the count actually read.
    // A failed open gives "<absent>", which stays distinct from an entry that exists with empty
    // content.
    static std::string get(std::string_view name, std::string_view type) {
        qor_entry* e = nullptr;
        if (xcopen(request(name, type, QOR_CO_INPUT), &e) != 0) return "<absent>";
        qor_member_info info;
        xlminfo(e, &info);
        std::string out(static_cast<size_t>(info.size), '\0');
        size_t got = 0;
        xcread(e, out.data(), out.size(), &got);
        xcclose(e, 0);
        return out.substr(0, got);
    }
};

// The data holds eight bytes, including an embedded NUL and a 0xFF. The explicit length keeps the
// NUL, so the round trip must be exact byte for byte, not text up to a terminator.
TEST_F(Catalog, EntryRoundTripAndReadsAtTheEnd) {
    std::string bytes("abc\0def\xff", 8);
    ASSERT_EQ(put("Rates", "risk13", bytes, "Variable Definitions List"), 0);
    EXPECT_TRUE(fs::exists(dir + "/envcat.qor7bcat"));
    qor_entry* e = nullptr;
    // The name and type are padded with blanks and in a different case than at the put, and the
    // open must still find RATES.RISK13.
    ASSERT_EQ(xcopen(request(" rates ", "RISK13  ", QOR_CO_INPUT), &e), 0);
    qor_member_info info;
    ASSERT_EQ(xlminfo(e, &info), 0);
    EXPECT_EQ(info.name, "RATES");
    EXPECT_EQ(info.type, "RISK13");
    EXPECT_EQ(info.description, "Variable Definitions List");
    EXPECT_EQ(info.size, 8);
    char buffer[16];
    // got starts at 99, so a read that left it untouched would show.
    size_t got = 99;
    // Offset 5 of "abc\0def\xff" is 'e', so a 3-byte read yields "ef\xff" and leaves the position
    // at 8, the entry's size.
    ASSERT_EQ(xcpoint(e, 5), 0);
    EXPECT_EQ(xcread(e, buffer, 3, &got), 0);
    EXPECT_EQ(std::string(buffer, got), "ef\xff");
    int64_t at = -1;
    EXPECT_EQ(xcnote(e, &at), 0);
    EXPECT_EQ(at, 8);
    EXPECT_EQ(xcread(e, buffer, 1, &got), static_cast<int>(QOR_C_END));   // exactly at the end
    EXPECT_EQ(got, 0u);
    // From offset 6 only 2 of the 8 bytes remain: a 10-byte request returns those 2 together with
    // QOR_C_END.
    ASSERT_EQ(xcpoint(e, 6), 0);
    EXPECT_EQ(xcread(e, buffer, 10, &got), static_cast<int>(QOR_C_END));  // fewer than asked
    EXPECT_EQ(got, 2u);
    EXPECT_EQ(xcread(e, buffer, 0, &got), 0);                             // nothing asked, nothing missing
    // Valid positions run from 0 to the size inclusive, here 0 to 8, so 9 and -1 are refused.
    EXPECT_EQ(xcpoint(e, 9), static_cast<int>(QOR_C_POSITION));
    EXPECT_EQ(xcpoint(e, -1), static_cast<int>(QOR_C_POSITION));
    EXPECT_EQ(xcwrite(e, "x", 1), static_cast<int>(QOR_C_READ_ONLY));
    EXPECT_EQ(xcclose(e, 0), 0);
    EXPECT_EQ(get("RATES", "RISK13"), bytes);
}

TEST_F(Catalog, UpdateOverwritesInsideAndExtendsAtTheEnd) {
    ASSERT_EQ(put("m", "SOURCE", "0123456789"), 0);
    qor_entry* e = nullptr;
    ASSERT_EQ(xcopen(request("M", "SOURCE", QOR_CO_UPDATE), &e), 0);
    // From offset 8 of the 10-byte entry, writing "abcd" overwrites "89" and extends by two bytes:
    // 10 becomes 12, giving "01234567abcd".
    ASSERT_EQ(xcpoint(e, 8), 0);
    ASSERT_EQ(xcwrite(e, "abcd", 4), 0);
    EXPECT_EQ(get("M", "SOURCE"), "0123456789");   // nothing is visible before the close
    ASSERT_EQ(xcclose(e, 0), 0);
    EXPECT_EQ(get("M", "SOURCE"), "01234567abcd");
    // Update of a missing entry creates it; output replaces the content.
    ASSERT_EQ(xcopen(request("NEW", "SOURCE", QOR_CO_UPDATE | QOR_CO_CREATE), &e), 0);
    // A created entry closed with no writes commits as empty, so get returns "" rather than
    // "<absent>".
    ASSERT_EQ(xcclose(e, 0), 0);
    EXPECT_EQ(get("NEW", "SOURCE"), "");
    // Output replaces the 12 bytes whole with "xy"; it does not overwrite from the start.
    ASSERT_EQ(put("M", "SOURCE", "xy"), 0);
    EXPECT_EQ(get("M", "SOURCE"), "xy");
}

TEST_F(Catalog, DiscardedCloseLeavesThePreviousEntry) {
    ASSERT_EQ(put("KEEP", "MODSPEC", "old content"), 0);
    qor_entry* e = nullptr;
    ASSERT_EQ(xcopen(request("KEEP", "MODSPEC", QOR_CO_OUTPUT), &e), 0);
    ASSERT_EQ(xcwrite(e, "half", 4), 0);
    // QOR_CC_DISCARD drops the four pending bytes, and the committed "old content" stays.
    ASSERT_EQ(xcclose(e, QOR_CC_DISCARD), 0);
    EXPECT_EQ(get("KEEP", "MODSPEC"), "old content");
}

TEST_F(Catalog, RequestsThatAreRefused) {
    // A non-null starting value, so the first refused open must be seen to set the out-pointer to
    // nullptr.
    qor_entry* e = reinterpret_cast<qor_entry*>(1);
    // 33 characters, which the case below expects xcopen to refuse with QOR_C_BAD_REQUEST.
    static const std::string too_long(33, 'A');
    // A missing entry, including a UTILITY member, gives QOR_C_NOT_FOUND. A name with a leading
    // digit, a dot or too many characters gives QOR_C_BAD_REQUEST. So do a long or empty type,
    // mode 5, and a catalog name holding a path.
    struct { qor_entry_request r; uint32_t code; } cases[] = {
        {request("ABSENT", "SLIST", QOR_CO_INPUT), QOR_C_NOT_FOUND},
        {request("1BAD", "SLIST", QOR_CO_OUTPUT), QOR_C_BAD_REQUEST},
        {request("A.B", "SLIST", QOR_CO_OUTPUT), QOR_C_BAD_REQUEST},
        {request(too_long, "SLIST", QOR_CO_OUTPUT), QOR_C_BAD_REQUEST},
        {request("OK", "TOOLONGTYPE", QOR_CO_OUTPUT), QOR_C_BAD_REQUEST},
        {request("OK", "", QOR_CO_OUTPUT), QOR_C_BAD_REQUEST},
        {request("OK", "SLIST", 5), QOR_C_BAD_REQUEST},
        {request("OK", "SLIST", QOR_CO_OUTPUT, "../escape"), QOR_C_BAD_REQUEST},
        {request("OK", "UTILITY", QOR_CO_INPUT), QOR_C_NOT_FOUND},
    };
    for (auto& c : cases) {
        // The name and type are printed so a failing case can be identified.
        EXPECT_EQ(static_cast<uint32_t>(xcopen(c.r, &e)), c.code) << c.r.name << " " << c.r.type;
        EXPECT_EQ(e, nullptr);
    }
    qor_entry_request unassigned = request("OK", "SLIST", QOR_CO_OUTPUT);
    unassigned.libref = "NOLIB";
    EXPECT_EQ(static_cast<uint32_t>(xcopen(unassigned, &e)), QOR_C_NO_LIBRARY);
    // Null handles are answered with QOR_C_NULL.
    EXPECT_EQ(static_cast<uint32_t>(xcpoint(nullptr, 0)), QOR_C_NULL);
    EXPECT_EQ(static_cast<uint32_t>(xcclose(nullptr, 0)), QOR_C_NULL);
}

TEST_F(Catalog, DirectoryCopyRenameDelete) {
    // BETA is written before ALPHA, so the ordering in the directory listings comes from sorting,
    // not from insertion order.
    ASSERT_EQ(put("BETA", "RISK13", "b", "second"), 0);
    ASSERT_EQ(put("ALPHA", "RISK13", "aa", "first"), 0);
    ASSERT_EQ(put("ALPHA", "SLIST", "s"), 0);
    qor_catalog* cat = nullptr;
    ASSERT_EQ(xlopen("cattest", "ENVCAT", QOR_CO_UPDATE, &cat), 0);
    // Lists a type's entries as NAME.TYPE:size, reading until xldread stops. One more read must
    // still report QOR_C_END.
    auto names = [&](std::string_view type) {
        qor_member_dir* d = nullptr;
        std::vector<std::string> out;
        EXPECT_EQ(xldopen(cat, type, &d), 0);
        qor_member_info info;
        while (xldread(d, &info) == 0) out.push_back(info.name + "." + info.type + ":" + std::to_string(info.size));
        EXPECT_EQ(xldread(d, &info), static_cast<int>(QOR_C_END));
        xldclos(d);
        return out;
    };
    // A type of all blanks, like the empty type used later, lists every type; results come sorted
    // by name, then type.
    EXPECT_EQ(names("        "), (std::vector<std::string>{"ALPHA.RISK13:2", "ALPHA.SLIST:1", "BETA.RISK13:1"}));
    EXPECT_EQ(names("risk13"), (std::vector<std::string>{"ALPHA.RISK13:2", "BETA.RISK13:1"}));

    EXPECT_EQ(xlmfind(cat, "alpha", "SLIST"), 0);
    EXPECT_EQ(static_cast<uint32_t>(xlmfind(cat, "GAMMA", "SLIST")), QOR_C_NOT_FOUND);
    // A copy onto an existing entry without QOR_LM_REPLACE returns QOR_C_EXISTS and leaves BETA's
    // "b" alone.
    EXPECT_EQ(static_cast<uint32_t>(xlmcopy(cat, "ALPHA", "RISK13", cat, "BETA", 0)), QOR_C_EXISTS);
    EXPECT_EQ(get("BETA", "RISK13"), "b");
    EXPECT_EQ(xlmcopy(cat, "ALPHA", "RISK13", cat, "BETA", QOR_LM_REPLACE), 0);
    EXPECT_EQ(get("BETA", "RISK13"), "aa");
    EXPECT_EQ(static_cast<uint32_t>(xlmcopy(cat, "NONE", "RISK13", cat, "X", 0)), QOR_C_NOT_FOUND);

    qor_catalog* other = nullptr;
    ASSERT_EQ(xlopen("cattest", "other", QOR_CO_UPDATE, &other), 0);
    // A copy between two catalogs of the same library; "other" did not exist and came into being
    // with the update open.
    EXPECT_EQ(xlmcopy(cat, "ALPHA", "SLIST", other, "ALPHA", 0), 0);
    EXPECT_EQ(xlmfind(other, "ALPHA", "SLIST"), 0);

    EXPECT_EQ(static_cast<uint32_t>(xlmrenm(cat, "ALPHA", "RISK13", "BETA")), QOR_C_EXISTS);
    EXPECT_EQ(xlmrenm(cat, "ALPHA", "RISK13", "GAMMA"), 0);
    EXPECT_EQ(get("GAMMA", "RISK13"), "aa");
    // After the rename to GAMMA, ALPHA.RISK13 no longer exists.
    EXPECT_EQ(static_cast<uint32_t>(xlmrenm(cat, "ALPHA", "RISK13", "DELTA")), QOR_C_NOT_FOUND);
    EXPECT_EQ(xlmdele(cat, "GAMMA", "RISK13"), 0);
    EXPECT_EQ(static_cast<uint32_t>(xlmdele(cat, "GAMMA", "RISK13")), QOR_C_NOT_FOUND);
    // What remains is ALPHA.SLIST and BETA.RISK13, which now holds the two bytes copied from
    // ALPHA.
    EXPECT_EQ(names(""), (std::vector<std::string>{"ALPHA.SLIST:1", "BETA.RISK13:2"}));

    // Text records through xlmopen; a catalog opened for input refuses writes.
    qor_entry* e = nullptr;
    ASSERT_EQ(xlmopen(cat, "PROG", "SOURCE", QOR_CO_OUTPUT, &e, "source text"), 0);
    // Each xlmwrit record is stored with a newline after it, as the get below shows.
    EXPECT_EQ(xlmwrit(e, " x = 1;"), 0);
    EXPECT_EQ(xlmwrit(e, " y = 2;"), 0);
    EXPECT_EQ(xlmclos(e, 0), 0);
    EXPECT_EQ(get("PROG", "SOURCE"), " x = 1;\n y = 2;\n");
    qor_catalog* input = nullptr;
    // A second handle on the same catalog in input mode, while cat stays open for update.
    ASSERT_EQ(xlopen("cattest", "envcat", QOR_CO_INPUT, &input), 0);
    EXPECT_EQ(static_cast<uint32_t>(xlmopen(input, "PROG", "SOURCE", QOR_CO_UPDATE, &e)), QOR_C_READ_ONLY);
    EXPECT_EQ(static_cast<uint32_t>(xlmdele(input, "PROG", "SOURCE")), QOR_C_READ_ONLY);
    xlclose(input, 0);
    // An input open does not create a catalog that is missing, and the out-pointer stays null.
    EXPECT_EQ(static_cast<uint32_t>(xlopen("cattest", "nocat", QOR_CO_INPUT, &input)), QOR_C_NOT_FOUND);
    EXPECT_EQ(input, nullptr);
    xlclose(other, 0);
    xlclose(cat, 0);
}

TEST_F(Catalog, TimesKeepCreationAndFractionsOfASecond) {
    ASSERT_EQ(put("T", "SLIST", "1"), 0);
    // The 20 ms sleep between two writes of T: the second keeps the creation time, so modified
    // minus created is about 0.02 s. That gap only shows if times keep fractions of a second.
    usleep(20000);
    ASSERT_EQ(put("T", "SLIST", "2"), 0);
    qor_catalog* cat = nullptr;
    ASSERT_EQ(xlopen("cattest", "envcat", QOR_CO_INPUT, &cat), 0);
    qor_member_dir* d = nullptr;
    ASSERT_EQ(xldopen(cat, "SLIST", &d), 0);
    qor_member_info info;
    ASSERT_EQ(xldread(d, &info), 0);
    double gap = info.modified - info.created;
    EXPECT_GT(gap, 0.015);
    EXPECT_LT(gap, 5.0);
    // A host date-time: seconds since 1960, so today is well past 1.9e9.
    EXPECT_GT(info.created, 1.9e9);
    xldclos(d);
    xlclose(cat, 0);
}

TEST_F(Catalog, TemporaryEntriesVanishAtClose) {
    // Temporary entries belong to WORK; its file count is compared before, during and after.
    std::string work = qor::runtime::library_directory("WORK");
    auto files_in_work = [&] { return std::distance(fs::directory_iterator(work), fs::directory_iterator()); };
    auto before = files_in_work();
    for (std::string_view type : {"UTILITY ", "SLIST"}) {
        qor_entry_request r;
        // No libref, catalog or name is set, so the mode alone asks for a temporary entry.
        r.type = type;
        r.mode = 0x82000008;   // temporary update stream, no name
        qor_entry* e = nullptr;
        ASSERT_EQ(xcopen(r, &e), 0) << type;
        std::vector<char> block(3000, 'q');
        ASSERT_EQ(xcwrite(e, block.data(), block.size()), 0);
        // Back to offset 0 after 3000 bytes: a 4000-byte read returns the 3000 with QOR_C_END.
        ASSERT_EQ(xcpoint(e, 0), 0);
        std::vector<char> back(4000);
        size_t got = 0;
        EXPECT_EQ(xcread(e, back.data(), back.size(), &got), static_cast<int>(QOR_C_END));
        EXPECT_EQ(got, 3000u);
        EXPECT_EQ(files_in_work(), before);
        EXPECT_EQ(xcclose(e, 1), 0);
    }
    EXPECT_EQ(files_in_work(), before);
}

TEST_F(Catalog, UtilityMembersAreFilesWithSixtyFourBitOffsets) {
    // The PUTILITY member STAGE is a file of its own, stage.qor7bput, in the library directory,
    // not a row in a catalog file.
    std::string path = dir + "/stage.qor7bput";
    {
        std::ofstream out(path, std::ios::binary);
        out << "0123456789";
    }
    // A sparse 5 GB member: its size is the file's real length, beyond 32 bits.
    const int64_t big = 5LL << 30;
    // Extending the 10-byte file to 5 << 30 = 5368709120 bytes adds the length without writing
    // data.
    fs::resize_file(path, static_cast<uintmax_t>(big));
    qor_entry* e = nullptr;
    ASSERT_EQ(xcopen(request("STAGE", "PUTILITY", QOR_CO_UPDATE | QOR_CO_STREAM), &e), 0);
    qor_member_info info;
    ASSERT_EQ(xlminfo(e, &info), 0);
    EXPECT_EQ(info.size, big);
    char head[4];
    // A null count pointer is accepted when all four bytes are read.
    ASSERT_EQ(xcread(e, head, 4, nullptr), 0);
    EXPECT_EQ(std::string(head, 4), "0123");
    // From big - 2, writing 4 bytes overwrites the last two and adds two, so the file grows to big
    // + 2 and an 8-byte read from there gives only "tail".
    ASSERT_EQ(xcpoint(e, big - 2), 0);
    ASSERT_EQ(xcwrite(e, "tail", 4), 0);
    ASSERT_EQ(xcpoint(e, big - 2), 0);
    char tail[8];
    size_t got = 0;
    EXPECT_EQ(xcread(e, tail, 8, &got), static_cast<int>(QOR_C_END));
    EXPECT_EQ(std::string(tail, got), "tail");
    EXPECT_EQ(xcclose(e, 0), 0);
    EXPECT_EQ(static_cast<int64_t>(fs::file_size(path)), big + 2);

    // Output writes a staging file: a discarded close leaves the member as it was.
    fs::resize_file(path, 10);
    ASSERT_EQ(xcopen(request("STAGE", "PUTILITY", QOR_CO_OUTPUT), &e), 0);
    ASSERT_EQ(xcwrite(e, "new", 3), 0);
    // While output is open the member file keeps its 10 bytes; the writes are held elsewhere until
    // the close.
    EXPECT_EQ(fs::file_size(path), 10u);
    ASSERT_EQ(xcclose(e, QOR_CC_DISCARD), 0);
    EXPECT_EQ(fs::file_size(path), 10u);
    ASSERT_EQ(xcopen(request("STAGE", "PUTILITY", QOR_CO_OUTPUT), &e), 0);
    ASSERT_EQ(xcwrite(e, "new", 3), 0);
    ASSERT_EQ(xcclose(e, 0), 0);
    EXPECT_EQ(fs::file_size(path), 3u);
    // Only stage.qor7bput is left in the directory.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);   // no staging left
}

// Utility members are read and written through an in-memory window: a random mix of writes,
// positionings and reads (records across window boundaries, reads of what was just written,
// writes over what was read ahead) must behave as a plain byte array, with exact positions.
TEST_F(Catalog, UtilityMemberWindowKeepsPositionsExact) {
    // model mirrors the entry as a plain string; position is where the handle should stand after
    // each step.
    std::string model;
    int64_t position = 0;
    qor_entry* e = nullptr;
    ASSERT_EQ(xcopen(request("WINDOW", "PUTILITY", QOR_CO_OUTPUT | QOR_CO_STREAM), &e), 0);
    uint32_t seed = 12345;
    // A linear congruential generator with a fixed seed, so each run performs the same 3000 steps;
    // the low 8 bits are shifted away before the modulo.
    auto next = [&seed](uint32_t bound) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % bound;
    };
    for (int step = 0; step < 3000; ++step) {
        // op 0 to 4 writes, 5 and 6 reposition, and 7 to 9 read; op 9 reads up to 90000 bytes.
        const uint32_t op = next(10);
        if (op < 5) {
            // A record of a few bytes to a few hundred, now and then one larger than the window.
            const size_t length = next(20) == 0 ? 70000 + next(5000) : 1 + next(500);
            std::string bytes(length, '\0');
            for (char& c : bytes) c = static_cast<char>('a' + next(26));
            ASSERT_EQ(xcwrite(e, bytes.data(), length), 0);
            // A write past the end grows the model first, as the entry grows.
            if (model.size() < static_cast<size_t>(position) + length) model.resize(static_cast<size_t>(position) + length);
            model.replace(static_cast<size_t>(position), length, bytes);
            position += static_cast<int64_t>(length);
        } else if (op < 7) {
            // Any position from 0 to the size inclusive, the range xcpoint accepts.
            position = model.empty() ? 0 : static_cast<int64_t>(next(static_cast<uint32_t>(model.size() + 1)));
            ASSERT_EQ(xcpoint(e, position), 0);
        } else {
            const size_t length = 1 + next(op == 9 ? 90000 : 600);
            std::string got(length, '\0');
            size_t n = 0;
            const int rc = xcread(e, got.data(), length, &n);
            // The expected count is what remains from position, capped by the request. For
            // example, size 100, position 90 and a request of 30 give 10 bytes and QOR_C_END.
            const size_t expect = std::min(length, model.size() - static_cast<size_t>(position));
            ASSERT_EQ(n, expect) << "step " << step;
            EXPECT_EQ(rc, expect == length ? 0 : static_cast<int>(QOR_C_END));
            ASSERT_EQ(got.substr(0, n), model.substr(static_cast<size_t>(position), n)) << "step " << step;
            position += static_cast<int64_t>(n);
        }
        // After every step the noted position must equal the model's.
        int64_t noted = -1;
        ASSERT_EQ(xcnote(e, &noted), 0);
        ASSERT_EQ(noted, position) << "step " << step;
    }
    EXPECT_EQ(xcpoint(e, static_cast<int64_t>(model.size()) + 1), static_cast<int>(QOR_C_POSITION));
    ASSERT_EQ(xcflush(e), 0);
    ASSERT_EQ(xcclose(e, 0), 0);
    EXPECT_EQ(get("WINDOW", "PUTILITY"), model);
}

// Catalog files that cannot be used say why and give a distinct code; nothing crashes.
TEST_F(Catalog, BadCatalogFilesSayWhy) {
    // A 20000-byte entry makes the good file larger than 4096 bytes, as checked below.
    ASSERT_EQ(put("ONE", "SLIST", std::string(20000, 'x')), 0);
    std::string good_path = dir + "/envcat.qor7bcat";
    std::string good;
    {
        std::ifstream in(good_path, std::ios::binary);
        good.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(good.size(), 4096u);
    auto write_file = [&](const std::string& name, const std::string& bytes) {
        // Each bad file gets the catalog extension, so xlopen finds it by catalog name.
        std::ofstream out(dir + "/" + name + ".qor7bcat", std::ios::binary | std::ios::trunc);
        out << bytes;
    };
    // Another application's database.
    {
        sqlite3* db = nullptr;
        sqlite3_open((dir + "/foreign.qor7bcat").c_str(), &db);
        sqlite3_exec(db, "CREATE TABLE t(x)", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    write_file("text", "this is not a database, just some text that is long enough to matter");
    write_file("empty", "");
    write_file("header", good.substr(0, 100));
    // Half of the good file.
    std::string torn = good.substr(0, good.size() / 2);
    write_file("torn", torn);
    std::string scrambled = good;
    // Flipping every seventh byte from offset 100 keeps the same first 100 bytes as the "header"
    // file and alters the rest.
    for (size_t i = 100; i < scrambled.size(); i += 7) scrambled[i] = static_cast<char>(scrambled[i] ^ 0x5A);
    write_file("scrambled", scrambled);
    // A directory under a catalog's file name.
    fs::create_directories(dir + "/folder.qor7bcat");

    // Each case lists the codes it accepts and a text the error must hold. An empty text always
    // matches, since find of "" returns 0.
    struct { const char* name; std::vector<uint32_t> codes; const char* says; } cases[] = {
        {"foreign", {QOR_C_NOT_CATALOG}, "not a catalog"},
        {"text", {QOR_C_NOT_CATALOG}, "not a database"},
        {"empty", {QOR_C_NOT_CATALOG}, "empty"},
        {"header", {QOR_C_DAMAGED, QOR_C_NOT_CATALOG}, ""},
        {"torn", {QOR_C_DAMAGED}, "damaged"},
        {"scrambled", {QOR_C_DAMAGED, QOR_C_NOT_CATALOG}, ""},
        {"folder", {QOR_C_NOT_CATALOG}, "not a regular file"},
    };
    for (auto& c : cases) {
        qor_catalog* cat = nullptr;
        int code = xlopen("cattest", c.name, QOR_CO_INPUT, &cat);
        // When the open succeeds, the test goes on to list the catalog and open ONE.SLIST, keeping
        // the first failing step's code.
        if (code == 0) {
            // Some damage only shows when the entries are read.
            qor_member_dir* d = nullptr;
            code = xldopen(cat, "", &d);
            qor_entry* e = nullptr;
            if (code == 0) code = xlmopen(cat, "ONE", "SLIST", QOR_CO_INPUT, &e);
            if (e) xcclose(e, 0);
            xldclos(d);
            xlclose(cat, 0);
        }
        EXPECT_NE(std::find(c.codes.begin(), c.codes.end(), static_cast<uint32_t>(code)), c.codes.end())
            << c.name << " gave " << std::hex << code << ": " << qor_catalog_error_text();
        EXPECT_NE(std::string(qor_catalog_error_text()).find(c.says), std::string::npos) << c.name;
        // The error text must also name the catalog.
        EXPECT_NE(std::string(qor_catalog_error_text()).find(c.name), std::string::npos) << c.name;
    }
}

TEST_F(Catalog, ALockHeldByAnotherConnectionIsReported) {
    ASSERT_EQ(put("ONE", "SLIST", "x"), 0);
    sqlite3* db = nullptr;
    // A foreign connection takes the write lock with BEGIN IMMEDIATE.
    ASSERT_EQ(sqlite3_open((dir + "/envcat.qor7bcat").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    // A 50 ms busy timeout lets the blocked commit give up quickly; the previous value is restored
    // at the end.
    int previous = qor::runtime::set_catalog_busy_timeout(50);
    // Readers are not blocked by a writer...
    EXPECT_EQ(get("ONE", "SLIST"), "x");
    // ...but a second writer is, and is told so at commit.
    qor_entry* e = nullptr;
    // The open and the write succeed; the lock only matters at the close, where the commit
    // happens.
    ASSERT_EQ(xcopen(request("ONE", "SLIST", QOR_CO_OUTPUT), &e), 0);
    xcwrite(e, "y", 1);
    EXPECT_EQ(static_cast<uint32_t>(xcclose(e, 0)), QOR_C_LOCKED);
    EXPECT_NE(std::string(qor_catalog_error_text()).find("locked"), std::string::npos);
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    // Closing the same handle again after the rollback commits "y", so a failed commit left the
    // entry open.
    EXPECT_EQ(xcclose(e, 0), 0);   // the handle stayed open: the retry commits
    EXPECT_EQ(get("ONE", "SLIST"), "y");
    qor::runtime::set_catalog_busy_timeout(previous);
    sqlite3_close(db);
}

// Another process halted while it holds the log index's write lock over an index it has not
// finished building (its header cleared here) keeps every reader out: SQLite gives up after its
// hundred tries, and the open says the file is locked, as for any other lock.
TEST_F(Catalog, AnIndexHeldHalfBuiltByAnotherProcessIsALock) {
    ASSERT_EQ(put("ONE", "SLIST", "x"), 0);
    const std::string file = dir + "/envcat.qor7bcat";
    // The pipe lets the child report whether it took the lock and cleared the header before the
    // parent tries to open.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        // A read makes the index; the open connection keeps it from being made anew.
        sqlite3_exec(db, "SELECT count(*) FROM entries", nullptr, nullptr, nullptr);
        const int index = ::open((file + "-shm").c_str(), O_RDWR);
        struct flock writer = {};
        writer.l_type = F_WRLCK;
        writer.l_whence = SEEK_SET;
        writer.l_start = 120;   // the log's write lock
        writer.l_len = 1;
        const char cleared[96] = {};   // both copies of the index header
        // The result is 'y' only if the file opened, the lock was taken and all 96 bytes were
        // written.
        const char held = index >= 0 && fcntl(index, F_SETLK, &writer) == 0 &&
                                  pwrite(index, cleared, sizeof cleared, 0) == static_cast<ssize_t>(sizeof cleared)
                              ? 'y'
                              : 'n';
        // _exit leaves the forked copy without running atexit handlers or static destructors.
        if (write(ready[1], &held, 1) != 1) _exit(1);
        // The child keeps the lock until the parent kills it.
        pause();
        _exit(0);
    }
    ASSERT_GT(holder, 0);
    // With the write end closed in the parent, the read returns 0 if the child exits without
    // writing.
    close(ready[1]);
    char held = 'n';
    const bool told = read(ready[0], &held, 1) == 1;
    close(ready[0]);
    qor_entry* e = nullptr;
    // The open is tried only when the child reported success; otherwise the code is -1 and the
    // held assertion shows the cause.
    const int code = told && held == 'y' ? xcopen(request("ONE", "SLIST", QOR_CO_INPUT), &e) : -1;
    const std::string said = qor_catalog_error_text();
    // The child is killed and reaped before any assertion, so a failed ASSERT cannot leave it
    // paused.
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    ASSERT_EQ(held, 'y');
    EXPECT_EQ(static_cast<uint32_t>(code), QOR_C_LOCKED) << said;
    EXPECT_NE(said.find("the file is locked by another process"), std::string::npos) << said;
    EXPECT_EQ(get("ONE", "SLIST"), "x");   // once the holder is gone the index is built anew
}

}  // namespace
