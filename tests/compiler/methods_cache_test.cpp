// The persistent cache's entries: what is written is read back whole; an entry that is damaged,
// cut short, lengthened or written for another key is never taken; writers racing on one key
// leave one whole entry, and readers meanwhile see a whole entry or none; past its limit the
// cache loses its least recently used entries; only the user's own directory and entries are
// trusted.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "runtime/compiler/methods_cache.h"

using qor::cmp::cache_entry_path;
using qor::cmp::read_cache_entry;
using qor::cmp::write_cache_entry;

namespace {

// A directory of the test's own under /tmp, removed when the test ends.
struct ScratchCache {
    std::string top;
    ScratchCache() {
        char name[] = "/tmp/qor_methods_cache_XXXXXX";
        EXPECT_NE(::mkdtemp(name), nullptr);
        top = name;
    }
    ~ScratchCache() { std::filesystem::remove_all(top); }
    std::string directory() const { return top + "/nested/cache"; }   // made by the first write
};

std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
void write_file(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}
std::vector<std::string> files_in(const std::string& directory) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(directory.c_str())) {
        while (dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') names.emplace_back(e->d_name);
        ::closedir(d);
    }
    return names;
}

}  // namespace

TEST(MethodsCache, EntryReadsBackWhole) {
    ScratchCache scratch;
    const std::string dir = scratch.directory();
    std::string payload("object\0code", 11);
    ASSERT_TRUE(write_cache_entry(dir, "k1", payload));
    std::string got;
    ASSERT_TRUE(read_cache_entry(dir, "k1", &got));
    EXPECT_EQ(got, payload);
    EXPECT_FALSE(read_cache_entry(dir, "k2", &got)) << "no entry";
    EXPECT_FALSE(write_cache_entry(dir, "../k3", payload)) << "a key is a plain name, never a path";
    EXPECT_FALSE(write_cache_entry("", "k4", payload)) << "no directory: no cache";
}

TEST(MethodsCache, UnsoundEntriesAreNeverTakenAndAreReplaced) {
    ScratchCache scratch;
    const std::string dir = scratch.directory();
    const std::string payload(4096, 'x');
    ASSERT_TRUE(write_cache_entry(dir, "other", std::string(4096, 'y')));
    const std::string other = file_text(cache_entry_path(dir, "other"));
    struct Damage {
        const char* name;
        std::function<std::string(std::string)> apply;
    };
    const std::vector<Damage> damages = {
        {"a payload byte flipped", [](std::string t) { t[t.size() - 100] ^= 0x10; return t; }},
        {"a header byte flipped", [](std::string t) { t[3] ^= 1; return t; }},
        {"cut short", [](std::string t) { return t.substr(0, t.size() / 2); }},
        {"cut inside the header", [](std::string t) { return t.substr(0, 10); }},
        {"a byte after it", [](std::string t) { return t + "z"; }},
        {"empty", [](std::string) { return std::string(); }},
        {"another key's entry", [&](std::string) { return other; }},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        ASSERT_TRUE(write_cache_entry(dir, "key", payload));
        const std::string path = cache_entry_path(dir, "key");
        write_file(path, d.apply(file_text(path)));
        std::string got = "untouched";
        EXPECT_FALSE(read_cache_entry(dir, "key", &got));
        EXPECT_EQ(got, "untouched");
        ASSERT_TRUE(write_cache_entry(dir, "key", payload)) << "the next compile's entry replaces it";
        ASSERT_TRUE(read_cache_entry(dir, "key", &got));
        EXPECT_EQ(got, payload);
    }
}

// Processes compiling the same program at once write the same key: each writes its own file and
// renames it into place, so the entry is always one writer's whole payload.
TEST(MethodsCache, ConcurrentWritersLeaveOneWholeEntry) {
    ScratchCache scratch;
    const std::string dir = scratch.directory();
    constexpr int kWriters = 6, kWrites = 30;
    std::vector<std::string> payloads;
    for (int w = 0; w < kWriters; ++w) payloads.push_back(std::string(200000 + 1000 * w, static_cast<char>('a' + w)));
    const std::set<std::string> whole(payloads.begin(), payloads.end());
    std::atomic<bool> writing{true};
    std::atomic<int> torn{0}, seen{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 2; ++r)
        readers.emplace_back([&] {
            while (writing.load()) {
                std::string got;
                if (!read_cache_entry(dir, "shared", &got)) continue;
                ++seen;
                if (!whole.count(got)) ++torn;
            }
        });
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([&, w] {
            for (int i = 0; i < kWrites; ++i) EXPECT_TRUE(write_cache_entry(dir, "shared", payloads[w]));
        });
    for (std::thread& t : writers) t.join();
    writing = false;
    for (std::thread& t : readers) t.join();
    EXPECT_EQ(torn.load(), 0);
    std::string last;
    ASSERT_TRUE(read_cache_entry(dir, "shared", &last));
    EXPECT_TRUE(whole.count(last));
    EXPECT_EQ(files_in(dir), std::vector<std::string>{"shared.qmc"}) << "no temporary file is left behind";
    (void)seen;
}

// Where the cache lives: the variable first ("off" or empty: nowhere), then the user's cache
// directory; a relative XDG_CACHE_HOME or HOME is not taken.
TEST(MethodsCache, DirectoryFollowsTheEnvironment) {
    struct Saved {
        std::string name;
        bool set;
        std::string value;
    };
    std::vector<Saved> saved;
    for (const char* name : {"QOR_METHODS_CACHE", "XDG_CACHE_HOME", "HOME"}) {
        const char* v = std::getenv(name);
        saved.push_back({name, v != nullptr, v ? v : ""});
    }
    struct Case {
        const char *cache, *xdg, *home, *expected;
    };
    const Case cases[] = {
        {"/tmp/c", "/x", "/h", "/tmp/c"},
        {"off", "/x", "/h", ""},
        {"", "/x", "/h", ""},
        {nullptr, "/x", "/h", "/x/qor/methods"},
        {nullptr, nullptr, "/h", "/h/.cache/qor/methods"},
        {nullptr, "relative", "/h", "/h/.cache/qor/methods"},
        {nullptr, nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        const char* values[] = {c.cache, c.xdg, c.home};
        for (size_t i = 0; i < saved.size(); ++i) {
            if (values[i]) ::setenv(saved[i].name.c_str(), values[i], 1);
            else ::unsetenv(saved[i].name.c_str());
        }
        EXPECT_EQ(qor::cmp::methods_cache_directory(), c.expected)
            << (c.cache ? c.cache : "-") << " " << (c.xdg ? c.xdg : "-") << " " << (c.home ? c.home : "-");
    }
    for (const Saved& s : saved) {
        if (s.set) ::setenv(s.name.c_str(), s.value.c_str(), 1);
        else ::unsetenv(s.name.c_str());
    }
}

TEST(MethodsCache, UnwritableDirectoryIsNoError) {
    ScratchCache scratch;
    const std::string file = scratch.top + "/plain_file";
    std::ofstream(file) << "x";
    EXPECT_FALSE(write_cache_entry(file + "/cache", "k", "payload")) << "a directory under a file";
    std::string got;
    EXPECT_FALSE(read_cache_entry(file + "/cache", "k", &got));
}

// The cache is bounded: past the limit the entries used least recently go first (loading one
// makes it recent), never one this process has loaded or written, and a writer's temporary file
// left for an hour goes whatever the size; files that are no entries are left alone, whatever
// their names.
TEST(MethodsCache, PruningRemovesTheLeastRecentlyUsedPastTheLimit) {
    ScratchCache scratch;
    const std::string dir = scratch.directory();
    const std::string elsewhere = scratch.top + "/elsewhere";
    const std::string payload(4000, 'p');
    ASSERT_TRUE(write_cache_entry(dir, "own", payload));
    // entries this process has not used: written in another directory, copied in
    for (const char* key : {"a", "b", "c", "d"}) {
        ASSERT_TRUE(write_cache_entry(elsewhere, key, payload));
        std::filesystem::copy_file(cache_entry_path(elsewhere, key), cache_entry_path(dir, key));
    }
    const time_t now = std::time(nullptr);
    auto set_age = [&](const std::string& path, time_t seconds) {
        const timespec times[2] = {{now - seconds, 0}, {now - seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
    };
    const uint64_t size = std::filesystem::file_size(cache_entry_path(dir, "a"));
    // writers' temporary files are entries not yet renamed
    std::filesystem::copy_file(cache_entry_path(elsewhere, "a"), cache_entry_path(dir, "stale") + ".tmp.1.1");
    std::filesystem::copy_file(cache_entry_path(elsewhere, "b"), cache_entry_path(dir, "fresh") + ".tmp.2.1");
    write_file(dir + "/notes.txt", std::string(100000, 'n'));
    // named like entries, but not the cache's: never counted nor removed
    write_file(dir + "/foreign.qmc", std::string(100000, 'f'));
    write_file(dir + "/foreign.qmc.tmp.3.1", std::string(100, 'f'));
    set_age(dir + "/foreign.qmc.tmp.3.1", 2 * 3600);
    const time_t day = 86400;
    set_age(cache_entry_path(dir, "own"), 9 * day);   // this process's: kept, however old
    set_age(cache_entry_path(dir, "a"), 4 * day);
    set_age(cache_entry_path(dir, "b"), 3 * day);
    set_age(cache_entry_path(dir, "c"), 2 * day);
    set_age(cache_entry_path(dir, "d"), 1 * day);
    set_age(cache_entry_path(dir, "stale") + ".tmp.1.1", 2 * 3600);
    std::string got;
    ASSERT_TRUE(read_cache_entry(dir, "b", &got));   // loaded: the most recent now
    EXPECT_GE(std::filesystem::last_write_time(cache_entry_path(dir, "b")),
              std::filesystem::last_write_time(cache_entry_path(dir, "fresh") + ".tmp.2.1"));
    auto names = [&] {
        std::vector<std::string> n = files_in(dir);
        return std::set<std::string>(n.begin(), n.end());
    };

    qor::cmp::prune_cache(dir, 100 * size);   // under the limit: only the abandoned temporary file goes
    const std::set<std::string> others = {"notes.txt", "foreign.qmc", "foreign.qmc.tmp.3.1"};
    auto with_others = [&](std::set<std::string> entries) {
        entries.insert(others.begin(), others.end());
        return entries;
    };
    EXPECT_EQ(names(), with_others({"a.qmc", "b.qmc", "c.qmc", "d.qmc", "own.qmc", "fresh.qmc.tmp.2.1"}));
    // six files of `size` counted (the fresh temporary one with them): down to four, the two least
    // recently used of those this process has not used go
    qor::cmp::prune_cache(dir, 4 * size + 16);
    EXPECT_EQ(names(), with_others({"b.qmc", "d.qmc", "own.qmc", "fresh.qmc.tmp.2.1"}));
    EXPECT_TRUE(read_cache_entry(dir, "own", &got));
    EXPECT_EQ(got, payload);
    qor::cmp::prune_cache(dir, 0);   // whatever the limit, this process's entries stay
    EXPECT_EQ(names(), with_others({"b.qmc", "own.qmc", "fresh.qmc.tmp.2.1"}));
}

// The cache runs what it holds as the process's own code: a directory that another user owns or
// that others may write in is not used at all, and an entry that is not a regular file of the
// user's that no one else may write is neither read nor waited on; a file larger than the whole
// cache is not read.
TEST(MethodsCache, OnlyTheUsersOwnDirectoryAndEntriesAreTrusted) {
    ScratchCache scratch;
    const std::string payload(4000, 'p');
    const std::string sound = scratch.top + "/sound";
    ASSERT_TRUE(write_cache_entry(sound, "key", payload));
    const char* before = std::getenv("QOR_METHODS_CACHE");
    const std::string saved = before ? before : "";

    // directories: each holds a sound entry for "key"
    struct Directory {
        const char* name;
        mode_t mode;
        bool another_owner;
    };
    const uid_t nobody = 65534;
    for (const Directory& d : {Directory{"open to all", 01777, false}, Directory{"group-writable", 0770, false},
                               Directory{"another user's", 0755, true}}) {
        SCOPED_TRACE(d.name);
        const std::string dir = scratch.top + "/" + std::to_string(d.mode) + (d.another_owner ? "-other" : "");
        ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
        std::filesystem::copy_file(cache_entry_path(sound, "key"), cache_entry_path(dir, "key"));
        ASSERT_EQ(::chmod(dir.c_str(), d.mode), 0);
        if (d.another_owner && ::chown(dir.c_str(), nobody, nobody) != 0) {
            ADD_FAILURE() << "this test gives a directory to another user: run it as root";
            continue;
        }
        std::string got = "untouched";
        EXPECT_FALSE(read_cache_entry(dir, "key", &got));
        EXPECT_EQ(got, "untouched");
        EXPECT_FALSE(write_cache_entry(dir, "new", payload));
        EXPECT_FALSE(std::filesystem::exists(cache_entry_path(dir, "new")));
        ::setenv("QOR_METHODS_CACHE", dir.c_str(), 1);
        EXPECT_EQ(qor::cmp::methods_cache_directory(), "") << "the tier compiles as with no cache";
        ::chmod(dir.c_str(), 0700);
    }
    ::setenv("QOR_METHODS_CACHE", sound.c_str(), 1);
    EXPECT_EQ(qor::cmp::methods_cache_directory(), sound);
    ::setenv("QOR_METHODS_CACHE", (scratch.top + "/not/made/yet").c_str(), 1);
    EXPECT_EQ(qor::cmp::methods_cache_directory(), scratch.top + "/not/made/yet") << "made private by its first write";
    if (before) ::setenv("QOR_METHODS_CACHE", saved.c_str(), 1);
    else ::unsetenv("QOR_METHODS_CACHE");

    // entries in the user's own directory
    const std::string dir = scratch.directory();
    const std::string path = cache_entry_path(dir, "key");
    struct Entry {
        const char* name;
        std::function<void()> plant;
    };
    const std::vector<Entry> entries = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        {"a link to a sound entry", [&] { ASSERT_EQ(::symlink(cache_entry_path(sound, "key").c_str(), path.c_str()), 0); }},
        {"a link to /dev/zero", [&] { ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0); }},
        {"another user's", [&] {
             std::filesystem::copy_file(cache_entry_path(sound, "key"), path);
             ASSERT_EQ(::chown(path.c_str(), nobody, nobody), 0);
         }},
        {"writable by others", [&] {
             std::filesystem::copy_file(cache_entry_path(sound, "key"), path);
             ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
         }},
        {"larger than the whole cache", [&] {
             std::filesystem::copy_file(cache_entry_path(sound, "key"), path);
             ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(qor::cmp::kMethodsCacheLimit) + 1), 0);
         }},
    };
    ASSERT_TRUE(write_cache_entry(dir, "other", payload));   // makes the directory
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.name);
        std::filesystem::remove(path);
        e.plant();
        std::string got = "untouched";
        EXPECT_FALSE(read_cache_entry(dir, "key", &got));
        EXPECT_EQ(got, "untouched");
        ASSERT_TRUE(write_cache_entry(dir, "key", payload)) << "the compile's entry takes its place";
        ASSERT_TRUE(read_cache_entry(dir, "key", &got));
        EXPECT_EQ(got, payload);
    }
}
