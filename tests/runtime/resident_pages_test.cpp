// Giving back the pages of the libraries' read-only segments: the mapped pages of the host
// library's code go, the code still runs, and a page changed in memory keeps its change.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "host/kernel.h"
#include "runtime/core/resident_pages.h"

namespace {

// The host library's segments: its code (the one holding `code_in`), and the last whole page of
// one of its read-only data segments (not the page of the program headers the loader reads).
struct HostSegments {
    uintptr_t code_start = 0, code_end = 0;
    uintptr_t constant_page = 0;
};

HostSegments host_segments(const void* code_in) {
    HostSegments found;
    struct Search {
        const void* code;
        HostSegments* out;
    } search{code_in, &found};
    dl_iterate_phdr(
        [](struct dl_phdr_info* info, size_t, void* data) {
            auto& s = *static_cast<Search*>(data);
            const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
            const uintptr_t code = reinterpret_cast<uintptr_t>(s.code);
            const uintptr_t headers = reinterpret_cast<uintptr_t>(info->dlpi_phdr) / page * page;
            HostSegments here;
            for (int k = 0; k < info->dlpi_phnum; ++k) {
                const ElfW(Phdr)& seg = info->dlpi_phdr[k];
                if (seg.p_type != PT_LOAD || (seg.p_flags & PF_W)) continue;
                const uintptr_t from = info->dlpi_addr + seg.p_vaddr, to = from + seg.p_filesz;
                const uintptr_t last = to / page * page - page;
                if ((seg.p_flags & PF_X) && code >= from && code < to) {
                    here.code_start = from;
                    here.code_end = to;
                } else if (!(seg.p_flags & PF_X) && last >= from && last != headers) {
                    here.constant_page = last;
                }
            }
            if (here.code_start == 0) return 0;   // another object
            *s.out = here;
            return 1;
        },
        &search);
    return found;
}

// Resident kilobytes of the mappings that overlap [start, end), from /proc/self/smaps.
long resident_kib(uintptr_t start, uintptr_t end) {
    std::ifstream smaps("/proc/self/smaps");
    long kib = 0;
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        uintptr_t a = 0, b = 0;
        // A mapping's line ("start-end perms offset dev ..."), not a field ("Rss:  12 kB").
        if (line.find(':') > line.find(' ') && std::sscanf(line.c_str(), "%lx-%lx", &a, &b) == 2) {
            inside = a < end && b > start;
            continue;
        }
        long value = 0;
        if (inside && std::sscanf(line.c_str(), "Rss: %ld kB", &value) == 1) kib += value;
    }
    return kib;
}

}  // namespace

TEST(ResidentPages, CodePagesGoAndComeBack) {
    qor_pidb* const pidb = qor_global_pidb();
    const HostSegments host = host_segments(reinterpret_cast<const void*>(&qor_global_pidb));
    ASSERT_NE(host.code_start, 0u);
    // The host library's code is in use: some of it is mapped.
    const long before = resident_kib(host.code_start, host.code_end);
    ASSERT_GT(before, 0);
    EXPECT_GT(qor::runtime::release_clean_code_pages(), 0u);
    const long after = resident_kib(host.code_start, host.code_end);
    EXPECT_LT(after, before);
    // The code runs again from the file: a library call still gives its answer.
    EXPECT_EQ(qor_global_pidb(), pidb);
}

TEST(ResidentPages, ChangedPageKeepsItsContents) {
    const HostSegments host = host_segments(reinterpret_cast<const void*>(&qor_global_pidb));
    ASSERT_NE(host.constant_page, 0u);
    // As a debugger writes a breakpoint: the page made writable, changed, made read-only again.
    auto* page = reinterpret_cast<unsigned char*>(host.constant_page);
    const unsigned char original = page[7];
    ASSERT_EQ(mprotect(page, 1, PROT_READ | PROT_WRITE), 0);
    page[7] = static_cast<unsigned char>(original ^ 0x5a);
    ASSERT_EQ(mprotect(page, 1, PROT_READ), 0);
    qor::runtime::release_clean_code_pages();
    EXPECT_EQ(page[7], static_cast<unsigned char>(original ^ 0x5a));
    ASSERT_EQ(mprotect(page, 1, PROT_READ | PROT_WRITE), 0);
    page[7] = original;
    ASSERT_EQ(mprotect(page, 1, PROT_READ), 0);
}
