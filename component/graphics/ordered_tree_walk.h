// Ordered walk of a common search tree (common/containers/avl_tree.h): one node per call in key
// order, without recursion. The walk keeps its state in a record of the caller's, so the tree
// itself is never touched and may be as deep as it likes: the stack grows as needed.
#pragma once
#include <cstddef>

#include "common/containers/avl_tree.h"
#include "host/pool.h"

// One walk under way. Zero it (or call ztreofx) before the first ztreord call.
struct ztreord_walk {
    qor_pool* pool;            // where the stack is taken from
    qor_avl_node** stack;      // nodes whose right subtree is still to be walked
    size_t depth;              // slots in use
    size_t capacity;           // slots taken
    bool started;              // the walk has begun (the root has been pushed)
    bool failed;               // the stack could not grow: the walk ended early
};

// The next node of the walk in key order; null at the end of the walk, for a null root, or when
// the stack could not grow (then walk->failed is set). The call that gives null ends the walk
// and frees its stack, so that the next call starts a new walk from the smallest key.
qor_avl_node* ztreord(ztreord_walk* walk, qor_pool* pool, qor_avl_node* root);

// Ends a walk under way and frees its stack; nothing when none is under way.
void ztreofx(ztreord_walk* walk);
