// The kit's C code generator session (compile, bind, find, failures), its module loader modes and
// the dotted-name splitter znamdiv.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "host/kit.h"

namespace {

// The host function that the generated unit reaches through its square pointer; the test binds its
// address before compiling.
double host_square(double x) { return x * x; }

TEST(KitCodegen, CompilesBindsAndFinds) {
    qor_codegen* session = nullptr;
    ASSERT_EQ(qor_codegen_open(nullptr, &session), 0);
    // The unit declares square as a pointer variable rather than a function, so bind has a place
    // to store the host address; twice_square(3.0) then gives 2 * 9 = 18.
    const char text[] =
        "double (*square)(double);\n"
        "double twice_square(double x) { return 2 * square(x); }\n";
    ASSERT_EQ(qor_codegen_add(session, text, std::strlen(text)), 0);
    ASSERT_EQ(qor_codegen_bind(session, "square", reinterpret_cast<void*>(&host_square)), 0);
    char why[256] = {};
    // On failure the compiler's reason is written into why, and the assertion prints it.
    ASSERT_EQ(qor_codegen_compile(session, "UNIT", why, sizeof why), 0) << why;
    auto f = reinterpret_cast<double (*)(double)>(qor_codegen_find(session, "twice_square"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f(3.0), 18.0);
    // A name the unit does not define finds nothing, even after a successful compile.
    EXPECT_EQ(qor_codegen_find(session, "no_such_function"), nullptr);
    qor_codegen_close(session);
}

TEST(KitCodegen, FailuresSayWhy) {
    struct Case {
        const char* text;
        const char* bind;          // a name bound that the unit must declare
        const char* compiler;      // QOR_CC, null: the default
        int want;
        const char* reason_part;
    };
    const Case cases[] = {
        {"double f(double x) { return x + ; }\n", nullptr, nullptr, QOR_CODEGEN_FAILED, "error"},
        {"double f(double x) { return x; }\n", "undeclared", nullptr, QOR_CODEGEN_FAILED, "undeclared"},
        {"double f(double x) { return x; }\n", nullptr, "/nonexistent/qor-cc", QOR_CODEGEN_NO_COMPILER, "qor-cc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The override of QOR_CC lasts one case: it is unset at the end of each iteration, so
        // later cases use the default compiler again.
        if (c.compiler != nullptr) setenv("QOR_CC", c.compiler, 1);
        qor_codegen* session = nullptr;
        ASSERT_EQ(qor_codegen_open(nullptr, &session), 0);
        qor_codegen_add(session, c.text, std::strlen(c.text));
        // Binding a name that the unit never declares makes the compile fail, and the reason names
        // that symbol.
        if (c.bind != nullptr) qor_codegen_bind(session, c.bind, nullptr);
        char why[512] = {};
        EXPECT_EQ(qor_codegen_compile(session, "BAD", why, sizeof why), c.want);
        EXPECT_NE(std::strstr(why, c.reason_part), nullptr) << why;
        // The compiler's line names the source by its base name, never the WORK directory.
        EXPECT_EQ(std::strchr(why, '/') != nullptr && c.compiler == nullptr, false) << why;
        // A failed compile leaves nothing to find, not even f, which the source defines.
        EXPECT_EQ(qor_codegen_find(session, "f"), nullptr);
        qor_codegen_close(session);
        unsetenv("QOR_CC");
    }
}

TEST(KitModules, LoadModes) {
    void* module = nullptr;
    char why[256] = {};
    // Mode 1: a base name through the system search.
    ASSERT_EQ(qor_kit_module_load("libm.so.6", 1, &module, why, sizeof why), 0) << why;
    auto cube_root = reinterpret_cast<double (*)(double)>(qor_kit_module_entry(module, "cbrt"));
    ASSERT_NE(cube_root, nullptr);
    EXPECT_EQ(cube_root(-8.0), -2.0);
    EXPECT_EQ(qor_kit_module_entry(module, "no_such_entry"), nullptr);
    qor_kit_module_release(module);
    // A null module finds nothing (never the process's global scope).
    EXPECT_EQ(qor_kit_module_entry(nullptr, "cbrt"), nullptr);
    struct Case {
        const char* name;
        int mode;
    };
    // Each case is refused: a missing absolute path, a name with a directory under mode 1, an
    // unknown name, and an empty name.
    const Case failing[] = {{"/nonexistent/dir/libm.so.6", 2}, {"dir/libm.so.6", 1}, {"qor_no_such_module", 0}, {"", 1}};
    for (const Case& c : failing) {
        SCOPED_TRACE(c.name);
        // The handle is preset to a non-null value, so the following check shows that a failed
        // load writes null.
        module = reinterpret_cast<void*>(1);
        EXPECT_NE(qor_kit_module_load(c.name, c.mode, &module, why, sizeof why), 0);
        EXPECT_EQ(module, nullptr);
    }
}

TEST(Znamdiv, SplitsUpToThreeParts) {
    struct Case {
        const char* name;
        int parts;
        const char* last;
    };
    // Spaces around a part are trimmed. Four parts, an empty part or an empty name give 0.
    const Case cases[] = {{"lib.cat.entry", 3, "entry"}, {"lib.cat", 2, "cat"}, {" cat ", 1, "cat"},
                          {"a . b", 2, "b"},            {"a.b.c.d", 0, ""},   {"a..b", 0, ""},
                          {"", 0, ""},                  {".a", 0, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const char* parts[3] = {};
        int lengths[3] = {};
        // Names are passed NUL-terminated, with a length of -1.
        const int n = znamdiv(c.name, -1, parts, lengths);
        EXPECT_EQ(n, c.parts);
        if (n > 0) {
            // Parts point into the name with a length and are not terminated, so the string is
            // built from the pointer and the length.
            EXPECT_EQ(std::string(parts[n - 1], static_cast<size_t>(lengths[n - 1])), c.last);
        }
    }
}

}  // namespace
