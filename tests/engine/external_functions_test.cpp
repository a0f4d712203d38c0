// Reading external function definitions: a catalog named twice is read once, an entry of the older
// format (no VERSION) loads no module and binds no function, a DEMO entry gives its modules and no
// function, and the generated C declares the C library as it is (atan2 of two arguments, min and
// max defined, the pool's address as one hexadecimal literal).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>
#include <string>

#include "engine/compiler/external_functions.h"
#include "host/missing.h"
#include "host/lists.h"
#include "tests/engine/environment_fixture.h"

namespace {

using namespace envtest;

// A definition entry written as the procedure writes it, without or with VERSION.
void write_definition_entry(const char* name, bool version, int demo) {
    qor_list* top = nullptr;
    const qor_list_id id = slnewl(&top, nullptr, 0);
    ASSERT_NE(id, 0u);
    if (version) slinsc(top, "1", QOR_SL_APPEND, "VERSION");
    qor_list* libs = nullptr;
    const qor_list_id libs_id = slnewl(&libs, nullptr, 0);
    slinsc(libs, "libm.so.6", QOR_SL_APPEND, "");
    slinsl(top, libs_id, QOR_SL_APPEND, "INCLIBS");
    slfree(libs_id, 0);
    if (demo) slsni(top, "DEMO", demo);
    qor_list* funcs = nullptr;
    const qor_list_id funcs_id = slnewl(&funcs, nullptr, 0);
    const char* names[] = {"cbrt", "twice"};
    for (const char* fname : names) {
        qor_list* f = nullptr;
        const qor_list_id f_id = slnewl(&f, nullptr, 0);
        slinsc(f, fname, QOR_SL_APPEND, "FNCNAME");
        qor_list* args = nullptr;
        const qor_list_id args_id = slnewl(&args, nullptr, 0);
        qor_list* arg = nullptr;
        const qor_list_id arg_id = slnewl(&arg, nullptr, 0);
        slinsi(arg, 2, QOR_SL_APPEND, "ARGCODE");
        slinsc(arg, "a", QOR_SL_APPEND, "ARGNAME");
        slinsl(args, arg_id, QOR_SL_APPEND, "ARG");
        slfree(arg_id, 0);
        slinsl(f, args_id, QOR_SL_APPEND, "ARGS");
        slfree(args_id, 0);
        if (std::strcmp(fname, "twice") == 0) {
            qor_list* src = nullptr;
            const qor_list_id src_id = slnewl(&src, nullptr, 0);
            slinsc(src, "double twice(double a) { return 2 * a; }", QOR_SL_APPEND, "");
            slinsl(f, src_id, QOR_SL_APPEND, "EXTERNCSRC");
            slfree(src_id, 0);
        }
        slinsl(funcs, f_id, QOR_SL_APPEND, "FUNC");
        slfree(f_id, 0);
    }
    slinsl(top, funcs_id, QOR_SL_APPEND, "FUNCS");
    slfree(funcs_id, 0);
    ASSERT_EQ(slfile(top, std::string("WORK.MODELS.") + name, 'W', "EFNC"), 0);
    slfree(id, 0);
}

class ExternalFunctionDefinitions : public EnvironmentTest {};

TEST_F(ExternalFunctionDefinitions, EntriesByFormat) {
    ASSERT_NE(start(false), nullptr);
    struct Case {
        const char* entry;
        bool version;
        int demo;
        int modules;        // modules loaded
        int functions;      // function records read
        int bound;          // functions with a wrapper
    };
    const Case cases[] = {
        {"CURRENT", true, 0, 1, 2, 2},
        {"OLDER", false, 0, 0, 2, 0},
        {"DEMO", true, 1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        // One entry in WORK.MODELS at a time.
        for (const char* other : {"CURRENT", "OLDER", "DEMO"}) {
            qor_catalog* catalog = nullptr;
            if (xlopen("WORK", "MODELS", QOR_CO_UPDATE, &catalog) == 0) {
                xlmdele(catalog, other, "EFNC");
                xlclose(catalog, 0);
            }
        }
        write_definition_entry(c.entry, c.version, c.demo);
        const size_t logged = log().size();
        // The catalog named three ways is read once.
        const char* names[] = {"MODELS", "WORK.MODELS", "work . models"};
        EFNHANDLE* handle = nullptr;
        ASSERT_EQ(efnclib(names, 3, nullptr, &handle), 0) << log().substr(logged);
        EXPECT_EQ(handle->control.entries_read, 1);
        int loaded = 0, functions = 0, bound = 0;
        for (int i = 0; i < handle->control.module_count; ++i) loaded += handle->control.modules[i] != nullptr;
        for (const EFNFUNC* f = handle->control.functions; f != nullptr; f = f->link) {
            ++functions;
            bound += f->wrapper != nullptr;
        }
        EXPECT_EQ(loaded, c.modules);
        EXPECT_EQ(functions, c.functions);
        EXPECT_EQ(bound, c.bound);
        if (!c.version) {
            EXPECT_NE(log().substr(logged).find("older format"), std::string::npos) << log().substr(logged);
        }
        efnclbf(&handle);
        EXPECT_EQ(handle, nullptr);
    }
}

TEST_F(ExternalFunctionDefinitions, GeneratedDeclarationsAreThoseOfTheCLibrary) {
    ASSERT_NE(start(false), nullptr);
    EFNCONTROL control{};
    control.pool = reinterpret_cast<qor_pool*>(static_cast<uintptr_t>(0x1234abcd));
    std::string text;
    ASSERT_EQ(efn_unit_text(&control, &text), 0);
    EXPECT_NE(text.find("double atan2(double, double);"), std::string::npos);
    EXPECT_NE(text.find("static int min(int a, int b)"), std::string::npos);
    EXPECT_NE(text.find("static int max(int a, int b)"), std::string::npos);
    EXPECT_NE(text.find("(char*)(uintptr_t)0x1234abcdu"), std::string::npos) << text;
    EXPECT_EQ(text.find("0x0x"), std::string::npos);
}

// A function without source of its own is bound to the body another function's SOURCE block
// defines for it: only a definition counts, never a call, a prototype or a longer name.
TEST_F(ExternalFunctionDefinitions, ADefinitionInAnotherFunctionsSourceIsFound) {
    struct Case {
        const char* source;
        bool defined;
    };
    const Case cases[] = {
        {"double exsq(double a) {\n  return a * a;\n}", true},
        {"double exsq (double a)\n{ return a; }", true},
        {"double exlen(char *s) { return exsq(2.0); }", false},          // a call
        {"double exsq(double a);", false},                               // a prototype
        {"double exsq2(double a) { return a; }", false},                 // a longer name
        {"double my_exsq(double a) { return a; }", false},
        {"double exsq(double (*f)(double), double a) { return f(a); }", true},
    };
    for (const Case& c : cases) {
        char line[128];
        std::snprintf(line, sizeof line, "%s", c.source);
        char* lines[] = {line};
        EFNFUNC owner{};
        std::snprintf(owner.name, sizeof owner.name, "exlen");
        owner.has_version = 1;
        owner.source = lines;
        owner.source_count = 1;
        EFNCONTROL control{};
        control.functions = &owner;
        EXPECT_EQ(efn_defined_in_source(&control, "exsq"), c.defined) << c.source;
    }
}

}  // namespace

namespace {

// The offsets of a structure described by its members only, from a unit of its own, against the
// layout this compiler gives the same C structures (the platform's ABI, which the C compiler shares).
struct DoubleIntDouble { double elem0; int elem1; double elem2; };
struct CharShortLong { char elem0; short elem1; long elem2; };
struct UnsignedPair { unsigned int elem0; unsigned int elem1; };

TEST_F(ExternalFunctionDefinitions, OffsetsOfAStructureGivenByItsMembers) {
    ASSERT_NE(start(false), nullptr);
    EFNCONTROL control{};
    struct Case {
        const char* name;
        std::vector<int> codes;
        std::vector<int> modifiers;
        long size;
        std::vector<long> offsets;
    };
    const Case cases[] = {
        {"did", {EFN_DOUBLE, EFN_INT, EFN_DOUBLE}, {0, 0, 0}, static_cast<long>(sizeof(DoubleIntDouble)),
         {static_cast<long>(offsetof(DoubleIntDouble, elem0)), static_cast<long>(offsetof(DoubleIntDouble, elem1)),
          static_cast<long>(offsetof(DoubleIntDouble, elem2))}},
        {"csl", {EFN_CHAR, EFN_SHORT, EFN_LONG}, {0, 0, 0}, static_cast<long>(sizeof(CharShortLong)),
         {static_cast<long>(offsetof(CharShortLong, elem0)), static_cast<long>(offsetof(CharShortLong, elem1)),
          static_cast<long>(offsetof(CharShortLong, elem2))}},
        {"upair", {EFN_INT, EFN_INT}, {EFN_UNSIGNED, EFN_UNSIGNED}, static_cast<long>(sizeof(UnsignedPair)),
         {static_cast<long>(offsetof(UnsignedPair, elem0)), static_cast<long>(offsetof(UnsignedPair, elem1))}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        efn_stroffset_fn offsets_of =
            efn_extrcstrf(&control, c.name, static_cast<int>(c.codes.size()), c.codes.data(), c.modifiers.data());
        ASSERT_NE(offsets_of, nullptr) << log();
        long size = -1;
        std::vector<long> offsets(c.codes.size(), -1);
        offsets_of(1, &size, offsets.data());
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(offsets, c.offsets);
    }
    const int one[] = {EFN_DOUBLE};
    const int structure[] = {EFN_STRUCT};
    EXPECT_EQ(efn_extrcstrf(&control, "bad name", 1, one, nullptr), nullptr);   // not a C name
    EXPECT_EQ(efn_extrcstrf(&control, "nested", 1, structure, nullptr), nullptr);
    EXPECT_EQ(efn_extrcstrf(&control, "none", 0, one, nullptr), nullptr);
    efnterm(&control);
    EXPECT_EQ(control.offsets_generator, nullptr);
}

}  // namespace

namespace {

// An integer array of a declared extent: each element converted as an int argument is (a missing
// or fractional-range value not called), the function's writes given back as numbers.
TEST_F(ExternalFunctionDefinitions, IntegerArraysAreConvertedAndWrittenBack) {
    ASSERT_NE(start(false), nullptr);
    qor_list* top = nullptr;
    const qor_list_id id = slnewl(&top, nullptr, 0);
    slinsc(top, "1", QOR_SL_APPEND, "VERSION");
    qor_list* funcs = nullptr;
    const qor_list_id funcs_id = slnewl(&funcs, nullptr, 0);
    qor_list* f = nullptr;
    const qor_list_id f_id = slnewl(&f, nullptr, 0);
    slinsc(f, "isum", QOR_SL_APPEND, "FNCNAME");
    slinsi(f, EFN_INT, QOR_SL_APPEND, "RETCODE");
    qor_list* args = nullptr;
    const qor_list_id args_id = slnewl(&args, nullptr, 0);
    qor_list* arg = nullptr;
    const qor_list_id arg_id = slnewl(&arg, nullptr, 0);
    slinsi(arg, EFN_INT, QOR_SL_APPEND, "ARGCODE");
    slinsc(arg, "v", QOR_SL_APPEND, "ARGNAME");
    slinsi(arg, 3, QOR_SL_APPEND, "DIM1");
    slinsl(args, arg_id, QOR_SL_APPEND, "ARG");
    slfree(arg_id, 0);
    slinsl(f, args_id, QOR_SL_APPEND, "ARGS");
    slfree(args_id, 0);
    qor_list* src = nullptr;
    const qor_list_id src_id = slnewl(&src, nullptr, 0);
    slinsc(src, "int isum(int v[3]) { v[0] = v[0] * 2; return v[0] + v[1] + v[2]; }", QOR_SL_APPEND, "");
    slinsl(f, src_id, QOR_SL_APPEND, "EXTERNCSRC");
    slfree(src_id, 0);
    slinsl(funcs, f_id, QOR_SL_APPEND, "FUNC");
    slfree(f_id, 0);
    slinsl(top, funcs_id, QOR_SL_APPEND, "FUNCS");
    slfree(funcs_id, 0);
    ASSERT_EQ(slfile(top, "WORK.MODELS.INTARRAY", 'W', "EFNC"), 0);
    slfree(id, 0);

    const char* names[] = {"MODELS"};
    EFNHANDLE* handle = nullptr;
    ASSERT_EQ(efnclib(names, 1, nullptr, &handle), 0) << log();
    const EFNFUNC* isum = handle->control.functions;
    ASSERT_NE(isum, nullptr);
    ASSERT_NE(isum->wrapper, nullptr) << log();
    const auto wrapper = reinterpret_cast<efn_wrapper_fn>(isum->wrapper);
    struct Case {
        double in[3];
        int called;            // the wrapper's answer: 0 called, 1 not
        double result;
        double first_after;    // v[0] given back
    } cases[] = {
        {{1, 2, 3}, 0, 7, 2},
        {{-4, 0, 10}, 0, 2, -8},
        {{qor::missing(), 2, 3}, 1, 0, 0},     // a missing element: not called
        {{1e12, 2, 3}, 1, 0, 0},               // beyond an int: not called
    };
    for (Case& c : cases) {
        double buffer[3] = {c.in[0], c.in[1], c.in[2]};
        void* slots[] = {buffer};
        double result = -1;
        EXPECT_EQ(wrapper(slots, &result), c.called);
        if (c.called != 0) continue;
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(buffer[0], c.first_after);
        EXPECT_EQ(buffer[1], c.in[1]);
        EXPECT_EQ(buffer[2], c.in[2]);
    }
    efnclbf(&handle);
}

}  // namespace
