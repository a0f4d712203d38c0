// A scratch library MTEST for the model entry tests, and helpers that write and look at the
// entries of a model entry set directly through the catalog services.
#pragma once
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/catalog.h"
#include "host/files.h"
#include "host/lists.h"
#include "host/save_support.h"

class ModelEntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        directory_ = ::testing::TempDir() + "/mdle_" + std::to_string(::getpid()) + "_" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ::mkdir(directory_.c_str(), 0700);
        ASSERT_EQ(xhlasn2("MTEST", directory_.c_str(), -1, nullptr), 0);
        live_lists_ = qor_list_live_count();
    }
    void TearDown() override {
        EXPECT_EQ(qor_list_live_count(), live_lists_) << "a list was left alive";
        xhldas2("MTEST");
        qor_remove_tree(directory_);
    }
    // Writes an entry of the given type holding `text` as its bytes.
    static void put(const std::string& catalog, const std::string& name, const std::string& type,
                    const std::string& text) {
        qor_catalog* open = nullptr;
        ASSERT_EQ(xlopen("MTEST", catalog, QOR_CO_UPDATE, &open), 0);
        qor_entry* entry = nullptr;
        ASSERT_EQ(xlmopen(open, name, type, QOR_CO_OUTPUT, &entry), 0);
        ASSERT_EQ(xcwrite(entry, text.data(), text.size()), 0);
        ASSERT_EQ(xlmclos(entry, 0), 0);
        xlclose(open, 0);
    }
    // The bytes of an entry, or "<none>".
    static std::string get(const std::string& catalog, const std::string& name, const std::string& type) {
        qor_catalog* open = nullptr;
        if (xlopen("MTEST", catalog, QOR_CO_INPUT, &open) != 0) return "<none>";
        qor_entry* entry = nullptr;
        std::string out = "<none>";
        if (xlmopen(open, name, type, QOR_CO_INPUT, &entry) == 0) {
            out.clear();
            char buffer[4096];
            size_t got = 0;
            int rc = 0;
            do {
                rc = xcread(entry, buffer, sizeof buffer, &got);
                out.append(buffer, got);
            } while (rc == 0 && got == sizeof buffer);
            xlmclos(entry, 0);
        }
        xlclose(open, 0);
        return out;
    }
    // The types of the set present under a name, in the set's order, joined by blanks.
    static std::string present(const std::string& catalog, const std::string& name) {
        std::string out;
        for (const char* type : {"MODEL", "MODPARMS", "MODSPEC", "MODOUT", "SOURCE"})
            if (get(catalog, name, type) != "<none>") out += (out.empty() ? "" : " ") + std::string(type);
        return out;
    }
    std::string directory_;
    size_t live_lists_ = 0;
};
