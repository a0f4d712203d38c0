// An engine with a result library for tests that write result data sets: a fresh directory
// assigned to a libref, an output object over it, and a run pool borrowed when the run has none.
#pragma once
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/tables/output_records.h"
#include "host/files.h"
#include "tests/engine/variables_fixture.h"

class ResultLibraryEngine : public VariableEngine {
protected:
    // Makes the directory `name` under the test's directory and assigns it to `libref` (at most
    // 8 characters): the output object's library.
    void open_result_library(const std::string& name, const std::string& libref) {
        libref_ = libref;
        dir_ = std::filesystem::path(test_path(name.c_str()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        const std::string path = dir_.string();
        ASSERT_EQ(xhlasn2(libref_.c_str(), path.c_str(), static_cast<int>(path.size()), "DISK"), 0);
        object_ = std::make_unique<RSKOUTOBJ>();
        std::memset(object_->libref, ' ', sizeof object_->libref);
        std::memcpy(object_->libref, libref_.data(), libref_.size());
        object_->path = object_->path_buffer;
        std::memcpy(object_->path_buffer, path.data(), path.size());
        object_->path_length = static_cast<int16_t>(path.size());
        if (con->run_pool == nullptr) {
            con->run_pool = con->general_pool;
            borrowed_pool_ = true;
        }
    }
    // After the test's data sets are closed: the pool given back, the library and its directory gone.
    void close_result_library() {
        if (borrowed_pool_) con->run_pool = nullptr;
        borrowed_pool_ = false;
        xhldas2(libref_.c_str());
        std::filesystem::remove_all(dir_);
    }

    std::filesystem::path dir_;
    std::unique_ptr<RSKOUTOBJ> object_;
    bool borrowed_pool_ = false;
    std::string libref_;
};
