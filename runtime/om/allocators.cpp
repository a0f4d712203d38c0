// The object model's counting allocators: each counts the blocks it hands out and its requests,
// and can be told to fail one request, so tests can check every failure path gives back all.
#include <cstdlib>
#include <cstring>

#include "host/om.h"

namespace {

void* counting_allocate(qor_om_allocator* self, size_t size, uint32_t flags) {
    long request = self->requests.fetch_add(1) + 1;
    long fail_at = self->fail_at.load();
    if (fail_at != 0 && request == fail_at) return nullptr;
    void* block = std::malloc(size == 0 ? 1 : size);
    if (!block) return nullptr;
    if ((flags & 2u) != 0) std::memset(block, 0, size);
    self->live_blocks.fetch_add(1);
    return block;
}

int counting_release(qor_om_allocator* self, void* block, size_t, uint32_t) {
    if (!block) return 0;
    std::free(block);
    self->live_blocks.fetch_sub(1);
    return 0;
}

}  // namespace

void qor_om_allocator_init(qor_om_allocator* allocator) {
    allocator->allocate = counting_allocate;
    allocator->release = counting_release;
    allocator->live_blocks = 0;
    allocator->requests = 0;
    allocator->fail_at = 0;
}

void qor_om_allocator_fail_nth(qor_om_allocator* allocator, long n) {
    allocator->fail_at = n == 0 ? 0 : allocator->requests.load() + n;
}
