// Giving back the pages of code and constants a finished phase brought in.
//
// Every page of a library that the process touches stays mapped, and counts in its resident
// size, until it exits: a compile leaves up to 8 MiB of LLVM's code, and the constants it read,
// mapped, which the rest of the run never uses again. A page of a read-only segment that holds
// the file's bytes unchanged can be unmapped at any time: the next use maps it again from the
// page cache (a minor fault), with the same bytes. A page that differs from the file (relocated
// data, a breakpoint a debugger wrote) would lose its contents, so only read-only segments are
// considered, and in them only the pages the kernel reports as the file's own.
#include "runtime/core/resident_pages.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace {

// /proc/self/pagemap: one 64-bit word per page of the address space.
constexpr uint64_t kPagePresent = 1ULL << 63;
constexpr uint64_t kPageOfFile = 1ULL << 61;   // the page cache's page (else a private copy)

// One walk over the read-only segments, unmapping the pages that hold the file's bytes.
struct Walk {
    int pagemap = -1;
    uintptr_t page = 4096;
    size_t released = 0;
};

// A run of pages to unmap: from its first page of the file's to the end of its last one, over
// pages not mapped between them (unmapping those changes nothing), never over a private copy.
struct Run {
    uintptr_t first = 0, end = 0;   // first == 0: no run
    size_t own = 0;                 // bytes of the file's pages in it
};

// Unmaps the run, in one call: each call interrupts every processor the process's threads ran
// on (a shootdown of their address translations), which costs about half a millisecond on a
// busy virtual machine. A call per stretch of present pages made 170 calls after a compile;
// a run of less than 64 KiB of the file's pages is not worth one.
constexpr size_t kLeastRun = 64 * 1024;
void unmap_run(Walk& w, Run& run) {
    if (run.first != 0 && run.own >= kLeastRun &&
        madvise(reinterpret_cast<void*>(run.first), run.end - run.first, MADV_DONTNEED) == 0)
        w.released += run.own;
    run = Run{};
}

// The pages of [start, end) that are mapped and hold the file's bytes, unmapped run by run.
void walk_range(Walk& w, uintptr_t start, uintptr_t end) {
    constexpr size_t kWords = 512;
    uint64_t words[kWords];
    uintptr_t at = start;
    Run run;
    while (at < end) {
        const size_t left = (end - at) / w.page;
        const size_t pages = left < kWords ? left : kWords;
        const off_t offset = static_cast<off_t>(at / w.page * sizeof(uint64_t));
        const ssize_t got = pread(w.pagemap, words, pages * sizeof(uint64_t), offset);
        if (got <= 0) break;
        const size_t read = static_cast<size_t>(got) / sizeof(uint64_t);
        for (size_t i = 0; i < read; ++i, at += w.page) {
            if (!(words[i] & kPagePresent)) continue;
            if (words[i] & kPageOfFile) {
                if (run.first == 0) run.first = at;
                run.end = at + w.page;
                run.own += w.page;
            } else {
                unmap_run(w, run);   // a private copy stays
            }
        }
        if (read < pages) break;
    }
    unmap_run(w, run);
}

// For each loaded object: its read-only loaded segments. Called by dl_iterate_phdr, which
// holds the dynamic loader's lock, so that no library is loaded or unloaded (and no address
// range reused) between reading a page's state and unmapping it.
int walk_object(struct dl_phdr_info* info, size_t, void* data) {
    Walk& w = *static_cast<Walk*>(data);
    // Only libraries loaded from a file: not the kernel's vDSO, nor the program (small).
    if (info->dlpi_name == nullptr || info->dlpi_name[0] != '/') return 0;
    // A library whose code is patched at load (text relocations) is left as it is.
    for (int k = 0; k < info->dlpi_phnum; ++k) {
        const ElfW(Phdr)& seg = info->dlpi_phdr[k];
        if (seg.p_type != PT_DYNAMIC) continue;
        for (const ElfW(Dyn)* d = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + seg.p_vaddr);
             d->d_tag != DT_NULL; ++d)
            if (d->d_tag == DT_TEXTREL || (d->d_tag == DT_FLAGS && (d->d_un.d_val & DF_TEXTREL))) return 0;
    }
    for (int k = 0; k < info->dlpi_phnum; ++k) {
        const ElfW(Phdr)& seg = info->dlpi_phdr[k];
        if (seg.p_type != PT_LOAD || (seg.p_flags & PF_W) || seg.p_memsz == 0) continue;
        // Whole pages of the segment only: a page it shares with a neighbour is kept.
        const uintptr_t from = info->dlpi_addr + seg.p_vaddr;
        const uintptr_t start = (from + w.page - 1) / w.page * w.page;
        const uintptr_t end = (from + seg.p_filesz) / w.page * w.page;
        if (end > start) walk_range(w, start, end);
    }
    return 0;
}

}  // namespace

namespace qor::runtime {

size_t release_clean_code_pages() {
    Walk w;
    w.page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    w.pagemap = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (w.pagemap < 0) return 0;   // no /proc to tell the file's pages: nothing unmapped, nothing lost
    dl_iterate_phdr(&walk_object, &w);
    close(w.pagemap);
    return w.released;
}

}  // namespace qor::runtime

namespace {

// Runs before every other constructor of the host library, when the loader has just relocated it:
// reading its 2.6 MB of relocation records (LLVM's tables of pointers) mapped them, and nothing
// reads them again. Given back before the static constructors map the code they run, they no
// longer add to the process's peak: an empty step peaked at 12.5 MiB, 9.1 MiB with them given
// back here, for fewer processor milliseconds (the later release in main finds less to unmap).
__attribute__((constructor(101))) void release_after_relocation() { qor::runtime::release_clean_code_pages(); }

}  // namespace
