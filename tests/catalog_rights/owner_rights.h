// Giving a stored environment another owner: the security of its INHERIT entry rewritten with the
// owner "alice" and a rights code, as a catalog made by someone else carries it.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "catalog/access_rights.h"
#include "host/lists.h"

// `inherit_entry` names the entry in full, "LIBREF.ENVIRONMENT.INHERIT.ZUDO12".
inline void give_entry_to_alice(const char* inherit_entry, uint32_t code) {
    qor_list* list = nullptr;
    ASSERT_NE(slnewl(&list, nullptr, 84), 0u);
    ASSERT_EQ(slofile(list, inherit_entry, 'R'), 0);
    RSKSEC alice{};
    std::memset(alice.owner, ' ', 32);
    std::memset(alice.group, ' ', 32);
    std::memcpy(alice.owner, "alice", 5);
    alice.owner_length = 5;
    alice.rights = code;
    ASSERT_EQ(rsssecg(nullptr, &alice, slid(list)), 0);
    ASSERT_EQ(slofile(list, inherit_entry, 'W'), 0);
    sldel(list, 0);
}
