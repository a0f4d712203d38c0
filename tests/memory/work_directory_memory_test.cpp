// The WORK directory made while the n-th allocation of the process fails, for every n until it
// is made: an allocation failing leaves no directory behind. One that did was made again by the
// next call, whose look for stale directories then allocated once more per directory left, so
// the failure moved on with every attempt and a run out of memory filled the temporary directory.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include "host/pool.h"
#include "runtime/storage/libraries.h"
#include "tests/support/scratch.h"

namespace {

int work_directories_of_this_process(const std::filesystem::path& root) {
    const std::string prefix = "qorwork_" + std::to_string(::getpid()) + "_";
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(root))
        if (entry.path().filename().string().rfind(prefix, 0) == 0) ++count;
    return count;
}

TEST(WorkDirectoryMemory, AnAllocationFailingLeavesNoDirectoryBehind) {
    ScratchArea scratch;
    scratch.open("qor_work_memory_");
    // Entries whose names allocate as the look for stale directories reads them.
    for (int i = 0; i < 8; ++i) std::filesystem::create_directory(scratch.dir / ("an-entry-with-a-long-name-" + std::to_string(i)));
    const char* saved = std::getenv("TMPDIR");
    const std::string saved_value = saved != nullptr ? saved : "";
    ::setenv("TMPDIR", scratch.dir.c_str(), 1);
    bool made = false;
    for (long n = 1; n < 1000 && !made; ++n) {
        qor::runtime::remove_work_library();   // made by an earlier call: made again here
        qor_pool_fail_nth(n);
        try {
            qor::runtime::library_directory("WORK");
        } catch (const std::bad_alloc&) {
        }
        made = qor_pool_fail_nth(0) != 0;   // the failure did not come: the call ran through
        EXPECT_LE(work_directories_of_this_process(scratch.dir), 1) << "allocation " << n;
    }
    EXPECT_TRUE(made);
    qor::runtime::remove_work_library();
    EXPECT_EQ(work_directories_of_this_process(scratch.dir), 0);
    if (saved != nullptr) ::setenv("TMPDIR", saved_value.c_str(), 1);
    else ::unsetenv("TMPDIR");
}

}  // namespace
