// Calling a component service from a test through the generic caller, and reading the status of
// its reply document.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "component/services/list_xml.h"
#include "component/services/service_table.h"
#include "host/lists.h"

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
