// A model copied under new names: the renaming of names in source text, mdlemap, a stored
// program's lines, and the stored results shown by command word.
#include "modeleditor/editor_session.h"
#include "modeleditor/model_copy_renamed.h"
#include "modeleditor/specification_list.h"
#include "modeleditor/stored_results.h"
#include "tests/modeleditor/model_fixture.h"

// Renaming matches names without regard to case and only as whole names: x1 and x_1 keep their x.
// Text inside comments, even across lines, and inside quoted labels stays as written. The equation
// name eq.x keeps its x, while the X and lag(x) after it become Y.
TEST(RenameSourceNames, WholeNamesOutsideCommentsLabelsAndEquationNames) {
    const model_renames x_to_y = {{"X", "Y"}};
    struct Case {
        std::vector<std::string> in, out;
    };
    const std::string long_name(32, 'Z');
    std::string many, many_renamed;
    // The line is x followed by 399 copies of +x, 799 characters. Renamed, it becomes 32 + 399*33
    // = 13199 characters, which must come back as one line, not split or cut.
    for (int i = 0; i < 400; ++i) {
        many += i == 0 ? "x" : "+x";
        many_renamed += i == 0 ? long_name : "+" + long_name;
    }
    const Case cases[] = {
        {{"y = a + b*x + x1;  /* x here */"}, {"y = a + b*Y + x1;  /* x here */"}},
        {{"eq.x = X - lag(x);"}, {"eq.x = Y - lag(Y);"}},
        {{"test 'x is here' x = 0;"}, {"test 'x is here' Y = 0;"}},
        {{"/* a comment that names x", "   and goes on: x */ q = x;"}, {"/* a comment that names x", "   and goes on: x */ q = Y;"}},
        {{"x_1 = 2.5e3*x;"}, {"x_1 = 2.5e3*Y;"}},
    };
    for (const Case& c : cases) EXPECT_EQ(rename_source_names(c.in, x_to_y), c.out) << c.in[0];
    // New names longer than the old ones make a longer line, whole.
    EXPECT_EQ(rename_source_names({many}, {{"X", long_name}}), std::vector<std::string>{many_renamed});
}

class ModelCopyRenamed : public ModelEntryTest {
protected:
    // Each OLD/NEW pair becomes a new list, inserted into the outer list by id as an unnamed item;
    // the caller deletes the outer list.
    static qor_list* renames(std::initializer_list<std::pair<const char*, const char*>> pairs) {
        qor_list* list = nullptr;
        slnewl(&list, nullptr, 84);
        for (const auto& [old_name, new_name] : pairs) {
            qor_list* pair = nullptr;
            const qor_list_id id = slnewl(&pair, nullptr, 84);
            slsnc(pair, "OLD", old_name);
            slsnc(pair, "NEW", new_name);
            slinsl(list, id, QOR_SL_APPEND, "");
        }
        return list;
    }
    static model_request request(const char* name) {
        model_request r;
        r.libref = "MTEST";
        r.catalog = "ENV";
        r.name = name;
        return r;
    }
    static int session(const char* name, const char* text) {
        editor_input input;
        std::string why;
        EXPECT_TRUE(read_editor_statements(text, 1, &input.statements, &why)) << why;
        model_request r = request(name);
        model_control control;
        return mdledp(&r, &control, nullptr, nullptr, nullptr, &input);
    }
};

TEST_F(ModelCopyRenamed, CopiesTextAndSpecificationUnderNewNames) {
    ASSERT_EQ(session("VM", "text; v = k*w + w1; /* w */ endtext; vardef endo=(v) exog=(w w1) parm=(k 1.5); save; end;"), 0);
    model_control control;
    // The v/V pair differs only in case, so it renames nothing and the source keeps v. w1 is a
    // different whole name, so it stays unchanged.
    qor_list* map = renames({{"w", "wide_name_of_thirty_two_letters_"}, {"K", "kappa"}, {"v", "V"}});
    // Copies MTEST.ENV.VM to MTEST.OTHER.VM3 as a MODSPEC specification described as "renamed".
    // The message buffer explains any failure.
    ASSERT_EQ(mdlemap(&control, request("VM"), "MTEST", "OTHER", "VM3", "MODSPEC", "renamed", map), 0) << control.message;
    // Each new name is written in upper case wherever the old one stood. The w inside the comment
    // is left alone.
    EXPECT_EQ(get("OTHER", "VM3", "SOURCE"), "v = KAPPA*WIDE_NAME_OF_THIRTY_TWO_LETTERS_ + w1; /* w */\n");
    qor_catalog* open = nullptr;
    ASSERT_EQ(xlopen("MTEST", "OTHER", QOR_CO_INPUT, &open), 0);
    qor_list* spec = nullptr;
    slnewl(&spec, nullptr, 84);
    ASSERT_EQ(read_spec(open, "VM3", "MODSPEC", spec, nullptr), 0);
    xlclose(open, 0);
    model_spec_lists parts;
    ASSERT_EQ(mdlesmk(spec, 1, &parts), 0);
    qor_list* exog = nullptr;
    ASSERT_EQ(slgnl(parts.modspec, "EXOG", &exog), 0);
    std::string first, second;
    slstrng(exog, 1, &first);
    slstrng(exog, 2, &second);
    EXPECT_EQ(first, "WIDE_NAME_OF_THIRTY_TWO_LETTERS_");
    EXPECT_EQ(second, "W1");
    double kappa = 0;
    EXPECT_EQ(slgnd(parts.parameters, "KAPPA", &kappa), 0);
    EXPECT_EQ(kappa, 1.5);
    std::string_view modelfile;
    slgnc(parts.modspec, "MODELFILE", &modelfile);
    // The copied specification points at the program under its new catalog and name.
    EXPECT_EQ(modelfile, "MTEST.OTHER.VM3.MODEL");
    sldel(spec, 0);

    // A rename item that is no OLD/NEW pair is refused; so is a rename that breaks the source.
    qor_list* bad = nullptr;
    slnewl(&bad, nullptr, 84);
    slsnc(bad, "OLD", "W");
    // bad holds an OLD item directly rather than a sublist holding an OLD/NEW pair.
    EXPECT_EQ(mdlemap(&control, request("VM"), "MTEST", "OTHER", "VM4", "MODSPEC", "", bad), kMdleBadName);
    qor_list* breaking = renames({{"w", "a b"}});
    // A new name with a blank in it leaves source that no longer compiles.
    EXPECT_EQ(mdlemap(&control, request("VM"), "MTEST", "OTHER", "VM4", "MODSPEC", "", breaking), kMdleCompileFailed);
    // Neither refused copy wrote any entry under VM4.
    EXPECT_EQ(present("OTHER", "VM4"), "");
    sldel(map, 0);
    sldel(bad, 0);
    sldel(breaking, 0);
}

TEST_F(ModelCopyRenamed, StoredProgramLinesAndStoredResults) {
    ASSERT_EQ(session("VM", "text; v = k*w; endtext; vardef endo=(v) exog=(w) parm=(k 1); save; end;"), 0);
    model_control control;
    qor_list* lines = nullptr;
    slnewl(&lines, nullptr, 84);
    model_request program = request("VM");
    program.type = "MODEL";
    // Reads the stored program's text as lines: only the statement between text and endtext.
    ASSERT_EQ(mdlem2l(program, &control, lines), 0);
    ASSERT_EQ(slcnt(lines), 1);
    std::string line;
    slstrng(lines, 1, &line);
    EXPECT_EQ(line, "v = k*w;");
    EXPECT_EQ(mdlem2l(request("NONE"), &control, lines), -1);
    sldel(lines, 0);

    // Showing stored results works on an existing model and returns -3 for one with no entries.
    EXPECT_EQ(mdledrs(&control, "MTEST", "ENV", "VM"), 0);
    EXPECT_EQ(mdledrs(&control, "MTEST", "ENV", "NONE"), -3);
    EXPECT_EQ(mdleddc(&control, "MTEST", "ENV", "VM", "LIST", ""), -5);       // not an editor word
    EXPECT_EQ(mdleddc(&control, "MTEST", "ENV", "VM", "PARMEST", ""), -3);    // never fitted
}
