// Calling a component service from a test through the generic caller, and reading the status of
// its reply document.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "component/services/list_xml.h"
#include "component/services/service_table.h"
#include "host/files.h"
#include "host/lists.h"
#include "host/save_support.h"
#include "runtime/core/print_internal.h"
#include "runtime/storage/libraries.h"

// The reply of `method` called with `arguments` in `context` (the call itself must answer 0).
inline std::string service_reply(RSKSVCCTX* context, const char* method, const std::vector<std::string>& arguments) {
    std::vector<const char*> texts;
    for (const std::string& a : arguments) texts.push_back(a.c_str());
    const char* reply = nullptr;
    uint32_t length = 0;
    EXPECT_EQ(rskuvq_call(context, method, static_cast<int>(texts.size()), texts.data(), &reply, &length), 0)
        << method;
    return std::string(reply ? reply : "", length);
}

// The status item of a reply document; -1 when the text is no reply document.
inline double reply_status(const std::string& text) {
    qor_list* list = nullptr;
    slnewl(&list, nullptr, 84);
    double status = -1;
    if (svc_read_document(list, text, nullptr)) slgnd(list, "status", &status);
    sldel(list, 1);
    return status;
}

// A test of services over a new environment saved in a directory of its own, called through one
// service context; the environment's directory is assigned a libref so that the test can store
// entries in its catalog before the services open it.
class ServiceEnvironmentTest : public ::testing::Test {
protected:
    // Makes and saves `environment` in a directory named after `prefix` and assigns it `libref`.
    void make_environment(const char* prefix, const char* environment, const char* libref) {
        qor_print_set_log_file("/dev/null");
        qor::runtime::library_directory("WORK");
        run_ = ::testing::TempDir() + "/" + prefix + "_" + std::to_string(::getpid());
        qor_remove_tree(run_);
        ::mkdir(run_.c_str(), 0700);
        context_ = rskuvq_init();
        ASSERT_NE(context_, nullptr);
        ASSERT_EQ(status_of(call("NewEnvironment", {"<L xmlns:xsi='x'><S n='NAME'>" + run_ + "/" + environment +
                                                    "</S></L>"})),
                  0)
            << text_;
        ASSERT_EQ(status_of(call("SaveEnvironmentAs", {""})), 0) << text_;
        libref_ = libref;
        ASSERT_EQ(xhlasn2(libref, run_.c_str(), -1, nullptr), 0);
    }
    void TearDown() override {
        rskuvq_term(context_);
        if (!libref_.empty()) xhldas2(libref_.c_str());
        qor_remove_tree(run_);
    }
    const std::string& call(const char* method, const std::vector<std::string>& arguments) {
        text_ = service_reply(context_, method, arguments);
        return text_;
    }
    static double status_of(const std::string& text) { return reply_status(text); }
    bool has(const std::string& piece) const { return text_.find(piece) != std::string::npos; }
    std::string run_;
    std::string text_;
    std::string libref_;
    RSKSVCCTX* context_ = nullptr;
};
