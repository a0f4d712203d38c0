// Steps of ZOZU statements run through qor as the guest in a directory of their own, with a
// library ALICE over data/scratch, where the environments that a test hands to "alice" live.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "host/catalog.h"
#include "host/files.h"
#include "host/save_support.h"

class QorStepTest : public ::testing::Test {
protected:
    void SetUp() override {
        run_ = ::testing::TempDir() + "/rights_qor_" + std::to_string(::getpid());
        qor_remove_tree(run_);
        ::mkdir(run_.c_str(), 0700);
        ::mkdir((run_ + "/data").c_str(), 0700);
        ::mkdir((run_ + "/data/scratch").c_str(), 0700);
        ASSERT_EQ(xhlasn2("ALICE", (run_ + "/data/scratch").c_str(), -1, nullptr), 0);
    }
    void TearDown() override {
        xhldas2("ALICE");
        qor_remove_tree(run_);
    }
    // Runs one step of ZOZU statements in the run directory; the exit status, the log in log_,
    // the print file in print_.
    int run(const std::string& statements) {
        const std::string program = run_ + "/step.qor";
        std::ofstream(program) << "options generic;\nproc zozu;\n   " << statements << "\nrun;\n";
        const std::string command = "cd '" + run_ + "' && env -u RISKSAMP -u SEARCH_PATH QORUSER='" + run_ +
                                    "/qoruser' '" + QOR_BIN_DIR + "/qor' --msgids --log '" + run_ +
                                    "/log' --print '" + run_ + "/print' step.qor > /dev/null 2>&1";
        int status = std::system(command.c_str());
        log_ = text_of(run_ + "/log");
        print_ = text_of(run_ + "/print");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // The change stamp of environment `name`'s catalog in library ALICE; -1 when it cannot be read.
    static int64_t stamp(const char* name) {
        qor_catalog* catalog = nullptr;
        int64_t value = -1;
        if (xlopen("ALICE", name, QOR_CO_INPUT, &catalog) != 0) return -1;
        qor_catalog_stamp(catalog, &value);
        xlclose(catalog, 0);
        return value;
    }
    static std::string text_of(const std::string& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    bool logged(const std::string& piece) const { return log_.find(piece) != std::string::npos; }
    std::string run_;
    std::string log_;
    std::string print_;
};
