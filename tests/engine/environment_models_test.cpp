// A model's entries and residual data set travel with its environment: into the working copy
// (under the working copy's residual name), back with a save, into the backup, and to the
// target of a save as; a save killed at any of its crash points leaves the model's estimates and
// residuals of one version.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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
    // The VERSION item of an environment's RATES.MODPARMS, or "<none>".
    static std::string model_version(const std::string& directory, const std::string& name) {
        qor_list* list = nullptr;
        slnewl(&list, nullptr, 84);
        std::string version = "<none>";
        if (xhlasn2("MCHECK", directory.c_str(), -1, nullptr) == 0 &&
            slofile(list, "MCHECK." + name + ".RATES.MODPARMS", 'R') == 0) {
            std::string_view text;
            if (slgnc(list, "VERSION", &text) == 0) version = std::string(text);
        }
        xhldas2("MCHECK");
        sldel(list, 0);
        return version;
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

TEST_F(EnvironmentModels, ASaveKilledAnywhereKeepsEstimatesAndResidualsOfOneVersion) {
    const char* const points[] = {QOR_CRASH_STAGING, QOR_CRASH_AFTER_STAGING, QOR_CRASH_BEFORE_COMMIT,
                                  QOR_CRASH_AFTER_COMMIT, QOR_CRASH_BETWEEN_RENAMES, "switching"};
    for (const char* point : points) {
        fs::remove_all(root_ / "e1._backupdir_");
        ASSERT_NE(start(false), nullptr);
        ASSERT_EQ(choose(path("e1"), true), 0) << log();
        write_model(con_ptr_->current_environment, "A");
        std::ofstream(root_ / "rates_e1.qor7bdat", std::ios::binary) << "residuals A";
        stop();
        const pid_t pid = fork();
        if (pid == 0) {
            con_ptr_ = nullptr;
            step_ = nullptr;
            if (start(true, true) == nullptr || choose(path("e1"), false) != 0) _exit(2);
            RSKENV* working = con_ptr_->current_environment;
            write_model(working, "B");
            const fs::path work(std::string(working->path.buffer, working->path.name.length));
            std::ofstream(work / "rates__e10.qor7bdat", std::ios::binary) << "residuals B";
            con_ptr_->environment_changed = 1;
            qor_set_crash_point(point, 1);
            _exit(save() == 0 ? 0 : 3);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        remove_working_copies();
        EXPECT_TRUE(WIFSIGNALED(status)) << point << ": the save ran through";
        // Opened again, as a new process would: an interrupted save is finished or taken back.
        ASSERT_NE(start(false), nullptr);
        ASSERT_EQ(choose(path("e1"), false), 0) << point << log();
        stop();
        const std::string version = model_version(root_.string(), "e1");
        EXPECT_TRUE(version == "A" || version == "B") << point << ": " << version;
        EXPECT_EQ(text_of(root_ / "rates_e1.qor7bdat"), "residuals " + version) << point;
    }
}

}  // namespace
