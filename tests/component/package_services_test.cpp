// GetPackageList and GetEntriesInPackage over package entries of all three types stored in an
// environment's catalog: names by type and all at once, with descriptions, the functions of a
// package grouped by kind (case ignored, quotes taken off labels, TYPES ascending), refusals.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "component/services/list_xml.h"
#include "component/services/service_call.h"
#include "component/services/service_table.h"
#include "tests/component/service_calls.h"
#include "host/files.h"
#include "host/save_support.h"
#include "host/lists.h"
#include "runtime/core/print_internal.h"
#include "runtime/storage/libraries.h"

namespace {

// One item of a package's FUNCS: the function name, its group (its kind) and its label.
struct Function {
    const char* name;
    const char* group;
    const char* label;
};

class PackageServices : public ServiceEnvironmentTest {
protected:
    // Writes one package entry of each of the three types into the catalog, then opens the
    // environment.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(make_environment("svc_packages", "pkgenv", "PKGLIB"));
        store("MATHFN.DOZO32", "math functions",
              {{"cbrt", "pricing", "\"cube root\""}, {"hypot", "", "hypotenuse"}, {"feed", "Input", "a feed"}});
        store("MOREFN.RISK31", "", {{"shift", "TRANS", "shift a curve"}});
        store("DECLS.FUNDCL", "declarations", {});
        ASSERT_EQ(status_of(call("OpenEnvironment", {run_ + "/pkgenv"})), 0) << text_;
    }
    // A package entry of the environment's catalog with its FUNCS.
    void store(const std::string& member, const std::string& description, const std::vector<Function>& functions) {
        // Builds FUNCS as one sublist per function, named by the function and holding FNCNAME,
        // FNCGROUP and LABEL. It is written as PKGLIB.PKGENV.<member> with the description.
        qor_list* entry = nullptr;
        ASSERT_NE(slnewl(&entry, nullptr, 84), 0u);
        qor_list* funcs = nullptr;
        ASSERT_NE(slnewl(&funcs, nullptr, 84), 0u);
        for (const Function& f : functions) {
            qor_list* one = nullptr;
            ASSERT_NE(slnewl(&one, nullptr, 84), 0u);
            slinsc(one, f.name, QOR_SL_APPEND, "FNCNAME");
            slinsc(one, f.group, QOR_SL_APPEND, "FNCGROUP");
            slinsc(one, f.label, QOR_SL_APPEND, "LABEL");
            slinsl(funcs, slid(one), QOR_SL_APPEND, f.name);
        }
        slinsl(entry, slid(funcs), QOR_SL_APPEND, "FUNCS");
        ASSERT_EQ(slofile(entry, "PKGLIB.PKGENV." + member, 'W', description), 0) << member;
        sldel(entry, 1);
    }
};

TEST_F(PackageServices, PackagesOfOneTypeAreNamedByTheirEntries) {
    // The type is matched regardless of case. An empty second argument gives names only.
    ASSERT_EQ(status_of(call("GetPackageList", {"dozo32", ""})), 0) << text_;
    EXPECT_FALSE(has("MOREFN")) << text_;
    // The name is the entry a client can read.
    qor_list* reply = nullptr;
    slnewl(&reply, nullptr, 84);
    ASSERT_TRUE(svc_read_document(reply, text_, nullptr));
    qor_list* names = nullptr;
    std::string_view entry;
    ASSERT_EQ(slitml(reply, 3, &names), 0);
    ASSERT_EQ(slcnt(names), 1);
    ASSERT_EQ(slni(names, 1, &entry), 0);
    EXPECT_TRUE(entry.ends_with(".pkgenv.MATHFN.DOZO32")) << entry;
    qor_list* stored = nullptr;
    slnewl(&stored, nullptr, 84);
    EXPECT_EQ(slofile(stored, entry, 'R'), 0) << entry;
    EXPECT_EQ(slsrchn(stored, "FUNCS"), 1);
    sldel(stored, 1);
    sldel(reply, 1);
    ASSERT_EQ(status_of(call("GetPackageList", {"DOZO32", "F"})), 0) << text_;
    // With "F", the name is padded to 19 columns and followed by the description. For example,
    // MATHFN (6 characters) takes 13 spaces.
    EXPECT_TRUE(has("<S n=\"MATHFN\"><![CDATA[MATHFN             math functions]]>")) << text_;
}

TEST_F(PackageServices, AllGivesOneListPerTypeInOrder) {
    ASSERT_EQ(status_of(call("GetPackageList", {"All", "F"})), 0) << text_;
    // "All" gives one sublist per type, in the order DOZO32, RISK31, FUNDCL. A package with no
    // description (MOREFN) is just its name.
    const size_t dozo = text_.find("<L n=\"DOZO32\">"), risk = text_.find("<L n=\"RISK31\">"),
                 fundcl = text_.find("<L n=\"FUNDCL\">");
    ASSERT_NE(dozo, std::string::npos) << text_;
    ASSERT_NE(risk, std::string::npos) << text_;
    ASSERT_NE(fundcl, std::string::npos) << text_;
    EXPECT_LT(dozo, risk);
    EXPECT_LT(risk, fundcl);
    EXPECT_TRUE(has("<S n=\"MOREFN\"><![CDATA[MOREFN]]>")) << text_;
    EXPECT_TRUE(has("<S n=\"DECLS\"><![CDATA[DECLS              declarations]]>")) << text_;
}

TEST_F(PackageServices, FunctionsAreGroupedByKind) {
    // The package name is matched regardless of case, and groups are upper-cased. TYPES is
    // ascending: INPUT, PRICING, then _UNSPECIFIED_, since '_' sorts after the capital letters.
    ASSERT_EQ(status_of(call("GetEntriesInPackage", {"mathfn", "DOZO32"})), 0) << text_;
    EXPECT_TRUE(has("<L n=\"PRICING\">\n      <S n=\"cbrt\"><![CDATA[cube root]]></S>")) << text_;
    EXPECT_TRUE(has("<L n=\"_UNSPECIFIED_\">\n      <S n=\"hypot\"><![CDATA[hypotenuse]]></S>")) << text_;
    EXPECT_TRUE(has("<L n=\"INPUT\">\n      <S n=\"feed\"><![CDATA[a feed]]></S>")) << text_;
    EXPECT_TRUE(has("<L n=\"TYPES\">\n      <S><![CDATA[INPUT]]></S>\n      <S><![CDATA[PRICING]]></S>\n"
                    "      <S><![CDATA[_UNSPECIFIED_]]></S>\n    </L>"))
        << text_;
    ASSERT_EQ(status_of(call("GetEntriesInPackage", {"MOREFN", "risk31"})), 0) << text_;
    EXPECT_TRUE(has("<L n=\"TRANS\">")) << text_;
}

TEST_F(PackageServices, RefusalsSayWhy) {
    struct Case {
        const char* method;
        const char* first;
        const char* second;
        const char* message;
    };
    // Refused cases: an unknown type, an unknown package, a package looked for under another type,
    // and ALL, which GetEntriesInPackage does not take as a type.
    const Case cases[] = {
        {"GetPackageList", "OTHER", "", "Error: in creating packages list."},
        {"GetEntriesInPackage", "nosuch", "DOZO32", "ERROR: Package nosuch cannot be found."},
        // A package is looked for among the packages of the type given.
        {"GetEntriesInPackage", "mathfn", "RISK31", "ERROR: Package mathfn cannot be found."},
        {"GetEntriesInPackage", "mathfn", "ALL", "ERROR: Package mathfn cannot be found."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(status_of(call(c.method, {c.first, c.second})), 1) << text_;
        EXPECT_TRUE(has(c.message)) << c.method << " " << c.first << "\n" << text_;
    }
}

}  // namespace
