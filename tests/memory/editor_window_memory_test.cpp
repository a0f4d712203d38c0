// The host's editor window services while the n-th allocation of the process fails, for every n
// until they run through: never an escaped exception, an answer of QOR_XNE_NO_MEMORY (or the
// failure said on the log), and a text that is either written whole or left as it was.
#include <gtest/gtest.h>

#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "host/editor_window.h"
#include "host/pool.h"
#include "tests/support/scratch.h"

namespace {

// Runs one service: an exception escaping it fails the test (and answers -1).
template <class Service>
int service(long n, Service call) {
    try {
        return call();
    } catch (...) {
        ADD_FAILURE() << "an exception escaped a service at allocation " << n;
        return -1;
    }
}

// The text's lines; the test's own vector may run out of memory too (std::bad_alloc from here
// is the test's, not the services').
std::vector<std::string> lines_of(long n, qor_text_editor* text) {
    std::vector<std::string> lines;
    service(n, [&] { return xneseek(text, QOR_XNE_SEEK_FIRST); });
    for (std::string line; service(n, [&] { return xneread(text, &line); }) == 0;) lines.push_back(line);
    return lines;
}

TEST(EditorWindowMemory, EveryAllocationFailingIsAnsweredCleanly) {
    ScratchArea scratch;
    scratch.open("qor_editor_window_memory_");
    const std::string file = (scratch.dir / "lines.txt").string();
    std::ofstream(file) << "from the file, line one, long enough not to fit a short string\nline two\n";
    const std::vector<std::string> before = {"first line of the text, long enough to allocate", "second"};
    const std::vector<std::string> written = {"a written line, long enough to need its own block",
                                              "another written line of some length"};
    long n = 1;
    for (; n < 10000; ++n) {
        qor_text_editor* text = nullptr;
        qor_window* window = nullptr;
        qor_pool_fail_nth(n);
        try {
            const int opened = service(n, [&] { return xneopen(1024, QOR_XNE_OPEN_EDIT, &text); });
            EXPECT_TRUE(opened == 0 || opened == QOR_XNE_NO_MEMORY) << n;
            if (opened == 0) {
                service(n, [&] { return xnewrit(text, before); });
                const int start = xnecnt(text);
                const int rc = service(n, [&] { return xnewrit(text, written); });
                // Written whole, or not at all.
                EXPECT_EQ(xnecnt(text), start + (rc == 0 ? static_cast<int>(written.size()) : 0)) << n;
                // A read that runs out of memory stops there; what it read is the text's.
                const std::vector<std::string> lines = lines_of(n, text);
                EXPECT_LE(lines.size(), static_cast<size_t>(xnecnt(text))) << n;
                service(n, [&] {
                    xnepcmd(text, "LIST", {});
                    return 0;
                });
                const int read = service(n, [&] { return xnerwio(text, file); });
                // (The stream's own buffer failing makes the file unreadable: 1.)
                EXPECT_TRUE(read == 0 || read == 1 || read == QOR_XNE_NO_MEMORY) << n;
                const int made = service(n, [&] { return yurgwnd("QORHELP", "MODEL", "BLDMOD", "CBT", &window); });
                EXPECT_TRUE(made == 0 || made == QOR_XNE_NO_MEMORY) << n;
                service(n, [&] {
                    yurldky(window, "BUILD, a key definition long enough to allocate");
                    return 0;
                });
                qor_print_file print;
                service(n, [&] { return fypopen(&print); });
                service(n, [&] { return fypputi(&print, "a printed line of the object, long enough to allocate"); });
                service(n, [&] { return fypclos(&print); });
            }
        } catch (const std::bad_alloc&) {
            // The test's own allocation failed: nothing of the services to check this time.
        }
        const bool reached = qor_pool_fail_nth(0) == 0;
        xufrwnd(window);
        xnequit(text);
        if (!reached || ::testing::Test::HasFailure()) break;
    }
    EXPECT_GT(n, 10) << "the services ran without allocating";
    scratch.close();
}

}  // namespace
