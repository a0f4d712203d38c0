// The ordered tree walk: an explicit stack of the left spine, grown by doubling from the
// caller's pool, so that a tree of any depth is walked whole.
#include "component/graphics/ordered_tree_walk.h"

#include <cstring>

#include "common/memory/pool_memory.h"

namespace {

constexpr size_t kFirstStackSlots = 64;

// Room for one more node on the stack; false when the pool refused.
bool ensure_room(ztreord_walk* walk) {
    if (walk->depth < walk->capacity) return true;
    size_t slots = walk->capacity == 0 ? kFirstStackSlots : walk->capacity * 2;
    auto* grown = static_cast<qor_avl_node**>(
        vmalcp_handler(walk->pool, slots * sizeof(qor_avl_node*), QOR_ALLOC_PLAIN));
    if (grown == nullptr) return false;
    if (walk->depth > 0) std::memcpy(grown, walk->stack, walk->depth * sizeof(qor_avl_node*));
    if (walk->stack != nullptr)
        vmfree_handler(walk->pool, walk->stack, walk->capacity * sizeof(qor_avl_node*),
                       QOR_FREE_SIZED);
    walk->stack = grown;
    walk->capacity = slots;
    return true;
}

// Pushes node and its chain of left children; false when the stack could not grow.
bool push_left_spine(ztreord_walk* walk, qor_avl_node* node) {
    for (; node != nullptr; node = node->left) {
        if (!ensure_room(walk)) return false;
        walk->stack[walk->depth++] = node;
    }
    return true;
}

}  // namespace

void ztreofx(ztreord_walk* walk) {
    if (walk == nullptr) return;
    if (walk->stack != nullptr)
        vmfree_handler(walk->pool, walk->stack, walk->capacity * sizeof(qor_avl_node*),
                       QOR_FREE_SIZED);
    walk->stack = nullptr;
    walk->depth = 0;
    walk->capacity = 0;
    walk->started = false;
}

qor_avl_node* ztreord(ztreord_walk* walk, qor_pool* pool, qor_avl_node* root) {
    if (walk == nullptr || root == nullptr) return nullptr;
    if (!walk->started) {
        walk->pool = pool;
        walk->failed = false;
        walk->depth = 0;
        walk->started = true;
        if (!push_left_spine(walk, root)) {
            walk->failed = true;
            ztreofx(walk);
            return nullptr;
        }
    }
    if (walk->depth == 0) {
        ztreofx(walk);
        return nullptr;
    }
    // The top node is the next in order; its right subtree comes before the nodes below it.
    qor_avl_node* next = walk->stack[--walk->depth];
    if (!push_left_spine(walk, next->right)) {
        walk->failed = true;
        ztreofx(walk);
        return nullptr;
    }
    return next;
}
