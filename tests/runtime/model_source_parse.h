// The stepper tests' model sources: lines of model statements parsed as the model editor hands
// them over, each line checked as it goes in.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/compiler.h"
#include "host/model.h"

namespace {

qor_model_source* parse(const std::vector<std::string>& lines) {
    qor_model_source* source = nullptr;
    EXPECT_EQ(modintl(&source), 0);
    for (const std::string& line : lines) EXPECT_LE(modprsl(source, line.c_str(), -1), 0) << line;
    EXPECT_EQ(modprsl(source, CMP_END_MARKER, -1), QOR_MODPARSE_COMPLETE);
    return source;
}

}  // namespace
