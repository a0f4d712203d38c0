// A model's entries and residual data set travel with its environment: into the working copy
// (under the working copy's residual name), back with a save, into the backup, and to the
// target of a save as.
#include "tests/engine/environment_fixture.h"

namespace {

using namespace envtest;

class EnvironmentModels : public EnvironmentTest {
protected:
    // The model RATES in an environment's catalog: its specification and source.
    static void write_model(const RSKENV* env, const std::string& version) {
        qor_catalog* catalog = nullptr;
        ASSERT_EQ(xlopen(libref_of_env(env), name_of_env(env), QOR_CO_UPDATE, &catalog), 0);
        write_entry(catalog, "RATES", "MODPARMS", {{"VERSION", version}});
        write_entry(catalog, "RATES", "SOURCE", {{"VERSION", version}});
        xlclose(catalog, 0);
    }
    static bool has_model(const RSKENV* env) {
        qor_catalog* catalog = nullptr;
        if (xlopen(libref_of_env(env), name_of_env(env), QOR_CO_INPUT, &catalog) != 0) return false;
        const bool found = xlmfind(catalog, "RATES", "MODPARMS") == 0 && xlmfind(catalog, "RATES", "SOURCE") == 0;
        xlclose(catalog, 0);
        return found;
    }
    static std::string text_of(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return in ? std::string(std::istreambuf_iterator<char>(in), {}) : "<none>";
    }
};

TEST_F(EnvironmentModels, ResidualsFollowTheWorkingCopySaveBackupAndSaveAs) {
    ASSERT_NE(start(false), nullptr);
    ASSERT_EQ(choose(path("e1"), true), 0) << log();
    write_model(con_ptr_->current_environment, "A");
    std::ofstream(root_ / "rates_e1.qor7bdat", std::ios::binary) << "residuals A";

    ASSERT_NE(start(true, true), nullptr);
    ASSERT_EQ(choose(path("e1"), false), 0) << log();
    RSKENV* working = con_ptr_->current_environment;
    ASSERT_EQ(name_of_env(working), "_e10");
    const fs::path work(std::string(working->path.buffer, working->path.name.length));
    EXPECT_TRUE(has_model(working));
    EXPECT_EQ(text_of(work / "rates__e10.qor7bdat"), "residuals A");

    // A new fit in the working copy: saved, the residuals come along; the backup keeps A's.
    write_model(working, "B");
    std::ofstream(work / "rates__e10.qor7bdat", std::ios::binary) << "residuals B";
    con_ptr_->environment_changed = 1;
    ASSERT_EQ(save(), 0) << log();
    EXPECT_EQ(text_of(root_ / "rates_e1.qor7bdat"), "residuals B");
    EXPECT_EQ(text_of(root_ / "e1._backupdir_" / "rates_e1.qor7bdat"), "residuals A");

    ASSERT_EQ(save_as(path("e2")), 0) << log();
    EXPECT_EQ(text_of(root_ / "rates_e2.qor7bdat"), "residuals B");
    stop();
}

}  // namespace
