// GetReportTypes, GetReportsByTypes and GetProperty over the report index of an environment:
// the report rows of its data set (APPLNAME, APPLTYPE, DESCRIPT, REPTYPE) become entries grouped
// by their report type, valued by the entry they run from; a row without a type goes under
// _UNSPECIFIED_ and TYPES then names _Unspecified_.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "component/services/list_xml.h"
#include "component/services/service_call.h"
#include "component/services/service_table.h"
#include "tests/component/service_calls.h"
#include "host/files.h"
#include "host/lists.h"
#include "host/save_support.h"
#include "runtime/core/print_internal.h"
#include "runtime/storage/libraries.h"
#include "tests/engine/dataset_writer.h"

namespace {

class ReportServices : public ServiceEnvironmentTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(make_environment("svc_reports", "repenv", "REPLIB"));
        // The environment's report rows, and the index member that says it has them.
        ASSERT_EQ(write_test_dataset("REPLIB", "repenv",
                                     {{"APPLNAME", true, 8}, {"APPLTYPE", true, 8}, {"DESCRIPT", true, 84},
                                      {"REPTYPE", true, 32}},
                                     {{"RISKAPP", "VAR", "Daily risk", "Risk"},
                                      {"RISKAPP", "PNL", "Daily P/L", "Profit"},
                                      {"OTHER", "X", "Loose ends", ""},
                                      {"RISKAPP", "VAR2", "Weekly risk", "risk"}}),
                  0);
        std::ofstream(run_ + "/repenv.qor7bndx") << "index";
        ASSERT_EQ(status_of(call("OpenEnvironment", {run_ + "/repenv"})), 0) << text_;
    }
};

TEST_F(ReportServices, ReportTypesAreListedAscendingEachOnce) {
    ASSERT_EQ(status_of(call("GetReportTypes", {})), 0) << text_;
    // "risk" is the type "Risk" again (types compare without regard to case).
    EXPECT_TRUE(has("<L>\n    <S><![CDATA[Profit]]></S>\n    <S><![CDATA[Risk]]></S>\n  </L>")) << text_;
}

TEST_F(ReportServices, IndexEntriesAreGroupedByType) {
    ASSERT_EQ(status_of(call("GetReportsByTypes", {})), 0) << text_;
    EXPECT_TRUE(has("<L n=\"Risk\">\n      <S n=\"Daily risk\"><![CDATA[REPLIB.RISKAPP.VAR]]></S>\n"
                    "      <S n=\"Weekly risk\"><![CDATA[REPLIB.RISKAPP.VAR2]]></S>\n    </L>"))
        << text_;
    EXPECT_TRUE(has("<L n=\"Profit\">\n      <S n=\"Daily P/L\"><![CDATA[REPLIB.RISKAPP.PNL]]></S>")) << text_;
    EXPECT_TRUE(has("<L n=\"_UNSPECIFIED_\">\n      <S n=\"Loose ends\"><![CDATA[REPLIB.OTHER.X]]></S>")) << text_;
    EXPECT_TRUE(has("<L n=\"TYPES\">\n      <S><![CDATA[Profit]]></S>\n      <S><![CDATA[Risk]]></S>\n"
                    "      <S><![CDATA[_Unspecified_]]></S>\n    </L>"))
        << text_;
}

TEST_F(ReportServices, AnIndexEntryHasProperties) {
    ASSERT_EQ(status_of(call("GetProperty", {"daily risk", "REPORT"})), 0) << text_;
    EXPECT_TRUE(has("<S n=\"NAME\"><![CDATA[Daily risk]]></S>")) << text_;
    EXPECT_TRUE(has("<S n=\"INHTYPE\"><![CDATA[New]]></S>")) << text_;
    EXPECT_EQ(status_of(call("GetProperty", {"Monthly risk", "report"})), 1) << text_;
}

}  // namespace
