// The model editor driven by statements: its command words, the statement reader, and sessions
// whose saves, cancels and refusals are seen in the catalog and the editor's option list.
#include "modeleditor/editor_commands.h"
#include "modeleditor/editor_dialogs.h"
#include "modeleditor/editor_session.h"
#include "modeleditor/editor_statements.h"
#include "modeleditor/specification_list.h"
#include "tests/modeleditor/model_fixture.h"
#include "tests/support/scratch.h"

TEST(EditorCommands, EveryWordItsCodeAndFrame) {
    struct Case {
        const char* word;
        int code;
        const char* frame;
    };
    const Case cases[] = {
        {"MODSAVE", 9901, "MODSAVE "}, {"modsave", 9901, "MODSAVE "}, {"  VarDef  ", 9903, "VARSEDIT"},
        {"MODOPEN", 9902, "MODOPEN "}, {"FITOPTS", 9904, "FITSPEC "}, {"SOLVEOPTS", 9905, "SOLVEOPT"},
        {"FIT", 9906, "        "},     {"SOLVE", 9907, "        "},   {"PARMEST", 9908, "MODPEST "},
        {"RESIDERR", 9909, "MODPEST "}, {"PARMCOV", 9910, "MODPEST "}, {"TESTS", 9911, "MODPEST "},
        {"ESTIMATE", 9912, "MODPEST "}, {"RESPLOT", 9913, "MODPEST "}, {"MODDATA", 9914, "        "},
        {"OUTDATA", 9915, "        "},  {"VARMAP", 9916, "VARMAP  "},  {"DATATABL", 9917, "        "},
        {"DATAPLOT", 9918, "        "}, {"MODEQN", 9919, "EQUATION"},  {"MODHELP", 9920, "RISKHELP"},
    };
    for (const Case& c : cases) {
        std::string frame;
        EXPECT_EQ(mdlecmd(c.word, &frame), c.code) << c.word;
        EXPECT_EQ(frame, c.frame) << c.word;
    }
    // Compared whole: a prefix, a longer word and a word not in the table are none of them.
    for (const char* word : {"MOD", "MODSAVES", "FITX", "LIST", "", "MODSAVExxxxxxxxxxxxxxxxxxxx"})
        EXPECT_EQ(mdlecmd(word, nullptr), -1) << word;
    // The window's commands by word in a statement-driven session; other words go to the text editor.
    EXPECT_EQ(editor_event_code("check"), 6020);
    EXPECT_EQ(editor_event_code("End"), 3001);
    EXPECT_EQ(editor_event_code("CANCEL"), 3030);
    EXPECT_EQ(editor_event_code("CLOSE"), 3029);
    EXPECT_EQ(editor_event_code("SAVE"), 3008);
    EXPECT_EQ(editor_event_code("INCLUDE"), 3007);
    EXPECT_EQ(editor_event_code("FILE"), 4005);
    EXPECT_EQ(editor_event_code("TOP"), -1);
}

TEST(EditorStatements, TextBlocksOptionsAndLists) {
    const std::string text =
        "proc mdle model=rates lib=m cat=e;\n"
        "text;\n"
        "   r = a + b*lag(r);   /* the rate; kept */\n"
        "   eq.s = log(s) - mu;\n"
        "endtext;\n"
        "/* a comment; with a semicolon */ vardef endo=(r s) parm=(a 0, b 0.5);\n"
        "modeqn 'y = ''q'';' REPLACE rc=1;\n"
        "run;\n";
    std::vector<EditorStatement> statements;
    std::string why;
    ASSERT_TRUE(read_editor_statements(text, 10, &statements, &why)) << why;
    ASSERT_EQ(statements.size(), 5u);
    EXPECT_EQ(statements[0].keyword, "PROC");
    EXPECT_EQ(statements[0].option("MODEL")->value, "rates");
    EXPECT_EQ(statements[1].keyword, "TEXT");
    ASSERT_EQ(statements[1].text_lines.size(), 2u);
    EXPECT_EQ(statements[1].text_lines[0], "r = a + b*lag(r);   /* the rate; kept */");
    EXPECT_EQ(statements[1].text_lines[1], "eq.s = log(s) - mu;");
    EXPECT_EQ(statements[2].keyword, "VARDEF");
    EXPECT_EQ(statements[2].line, 15);
    EXPECT_EQ(statements[2].option("ENDO")->values, (std::vector<std::string>{"r", "s"}));
    EXPECT_EQ(statements[2].option("PARM")->values, (std::vector<std::string>{"a", "0", "b", "0.5"}));
    EXPECT_EQ(statements[3].operands, (std::vector<std::string>{"y = 'q';", "REPLACE"}));
    EXPECT_EQ(statements[3].option("RC")->value, "1");
    EXPECT_EQ(statements[4].keyword, "RUN");

    struct Bad {
        const char* text;
        const char* why;
    };
    const Bad bad[] = {
        {"text; y = 1;", "has no ENDTEXT"},
        {"modeqn 'y = 1;", "no ';'"},
        {"vardef endo=(r s;", "not closed"},
        {"vardef endo=;", "has no value"},
        {"fit", "no ';'"},
    };
    for (const Bad& b : bad) {
        statements.clear();
        EXPECT_FALSE(read_editor_statements(b.text, 1, &statements, &why)) << b.text;
        EXPECT_NE(why.find(b.why), std::string::npos) << b.text << ": " << why;
    }
    EXPECT_TRUE(editor_statement_complete("check;"));
    EXPECT_FALSE(editor_statement_complete("text; y = 1;\n"));
    EXPECT_TRUE(editor_statement_complete("text; y = 1;\nendtext;"));
}

class EditorSession : public ModelEntryTest {
protected:
    void SetUp() override {
        ModelEntryTest::SetUp();
        log_.open("mdle_session_log_");
    }
    // Everything logged since the test began.
    std::string log() const { return log_.log(); }
    ScratchArea log_;
    // Runs a session on model `name` of MTEST.ENV with the statements of `text`; its code.
    int run(const std::string& name, const std::string& text, const char* type = "MODSPEC", char mode = 'E') {
        editor_input input;
        std::string why;
        EXPECT_TRUE(read_editor_statements(text, 1, &input.statements, &why)) << why;
        model_request request;
        request.mode = mode;
        request.libref = "MTEST";
        request.catalog = "ENV";
        request.name = name;
        request.type = type;
        model_control control;
        if (options_ == nullptr) slnewl(&options_, nullptr, 84);
        return mdledp(&request, &control, nullptr, options_, nullptr, &input);
    }
    void TearDown() override {
        if (options_ != nullptr) sldel(options_, 0);
        options_ = nullptr;
        log_.close();
        ModelEntryTest::TearDown();
    }
    // The names of the option list's items after the session.
    std::vector<std::string> saved() const {
        std::vector<std::string> names;
        for (int i = 1; i <= slcnt(options_); ++i) {
            std::string_view name;
            slni(options_, i, &name);
            names.emplace_back(name);
        }
        return names;
    }
    qor_list* options_ = nullptr;
};

TEST_F(EditorSession, DefineSaveEndLeavesTheSavedModelInTheOptionList) {
    EXPECT_EQ(run("VM", "text; v = k*w; endtext; vardef endo=(v) exog=(w) parm=(k 1); modsave desc='kw'; end;"), 0);
    EXPECT_EQ(saved(), (std::vector<std::string>{"VM"}));
    EXPECT_EQ(present("ENV", "VM"), "MODEL MODSPEC SOURCE");
    EXPECT_EQ(get("ENV", "VM", "SOURCE"), "v = k*w;\n");
    // A save under another name (the save frame's NAME=) saves there and names that model; the
    // settings a session starts with are read and cleared first.
    slsnc(options_, "TASK_ID", "0");
    slsnc(options_, "ENVNAME", "ENV");
    EXPECT_EQ(run("VM", "text; u = 2*v; endtext; modsave name=vm2; end;"), 0);
    EXPECT_EQ(saved(), (std::vector<std::string>{"VM2"}));
    EXPECT_EQ(get("ENV", "VM2", "SOURCE"), "v = k*w;\nu = 2*v;\n");
    EXPECT_EQ(get("ENV", "VM", "SOURCE"), "v = k*w;\n");
}

TEST_F(EditorSession, CancelsAndDiscardsChangeNothing) {
    // A cancelled save frame keeps the names and saves nothing; CANCEL and a discarding END too.
    EXPECT_EQ(run("C1", "text; y = 1; endtext; canceldialog; modsave name=other; cancel;"), 0);
    EXPECT_EQ(run("C1", "text; y = 1; endtext; reply 2; end;"), 0);
    EXPECT_EQ(present("ENV", "C1"), "");
    EXPECT_EQ(present("ENV", "OTHER"), "");
    EXPECT_TRUE(saved().empty());
    // Closing with unsaved changes and answering Cancel keeps the session open: the END after it saves.
    EXPECT_EQ(run("C1", "text; y = 1; endtext; reply 3; close; end;"), 0);
    EXPECT_EQ(present("ENV", "C1"), "MODEL MODSPEC SOURCE");
}

TEST_F(EditorSession, ASourceThatDoesNotCheckIsSavedWithoutItsProgram) {
    EXPECT_EQ(run("P", "text; y = c*x; endtext; save; end;"), 0);
    EXPECT_EQ(present("ENV", "P"), "MODEL MODSPEC SOURCE");
    // The text no longer checks: answered Yes (go on), the source is saved and the old program
    // removed, so that no program of an older text pairs with it; answered No, nothing is saved.
    EXPECT_NE(run("P", "text; z = +; endtext; reply 2; save; cancel;"), 0);
    EXPECT_EQ(get("ENV", "P", "SOURCE"), "y = c*x;\n");
    EXPECT_NE(run("P", "text; z = +; endtext; reply 1; save; cancel;"), 0);
    EXPECT_EQ(present("ENV", "P"), "MODSPEC SOURCE");
    EXPECT_EQ(get("ENV", "P", "SOURCE"), "y = c*x;\nz = +;\n");
}

TEST_F(EditorSession, BrowsingChangesNothing) {
    EXPECT_EQ(run("B", "text; y = c*x; endtext; save; end;"), 0);
    const std::string before = get("ENV", "B", "SOURCE");
    EXPECT_EQ(run("B", "text; z = 1; endtext; clear; delete 1; modeqn 'q = 1;'; save; modsave name=b2; end;",
                  "MODSPEC", 'B'),
              0);
    EXPECT_EQ(get("ENV", "B", "SOURCE"), before);
    EXPECT_EQ(present("ENV", "B2"), "");
}

TEST_F(EditorSession, DamagedEntriesAreReportedWhenLoaded) {
    // Without SOURCE the text comes from the stored program; a program that cannot be read
    // leaves the editor empty, so a check finds no text.
    EXPECT_EQ(run("P", "text; y = c*x; endtext; save; end;"), 0);
    qor_catalog* open = nullptr;
    ASSERT_EQ(xlopen("MTEST", "ENV", QOR_CO_UPDATE, &open), 0);
    ASSERT_EQ(xlmdele(open, "P", "SOURCE"), 0);
    xlclose(open, 0);
    EXPECT_EQ(run("P", "list; check; cancel;"), 0) << log();
    EXPECT_NE(log().find("    1 y = c*x;"), std::string::npos) << log();
    put("ENV", "P", "MODEL", "not a list");
    EXPECT_EQ(run("P", "check; cancel;"), kMdleSourceErrors);
    EXPECT_NE(log().find("The compiled model (its MODEL entry) could not be stored or read."), std::string::npos);
    EXPECT_NE(log().find("The model has no source text to check."), std::string::npos);
    // A damaged specification: the session starts on a new skeleton and says why.
    put("ENV", "Q", "MODPARMS", "not a list");
    put("ENV", "Q", "SOURCE", "y = c*x;\n");
    EXPECT_EQ(run("Q", "check; cancel;", "MODPARMS"), 0);
    EXPECT_NE(log().find("The specification entry of the model could not be read."), std::string::npos) << log();
}

TEST_F(EditorSession, SaveAndOpenDialogsCutTheirNamesAndKeepThemWhenNotAccepted) {
    // Names come back cut at their widths (a model name at 32 characters).
    const std::string long_name(40, 'L');
    EXPECT_EQ(run("A", "text; y = c*x; endtext; modsave name=" + long_name + "; end;"), 0);
    EXPECT_EQ(saved(), (std::vector<std::string>{std::string(32, 'L')}));
    EXPECT_EQ(present("ENV", std::string(32, 'L')), "MODEL MODSPEC SOURCE");
    // A dialog that answers 0 (or is cancelled) leaves the names: nothing is saved anywhere.
    EXPECT_EQ(run("B", "text; y = c*x; endtext; modsave name=other rc=0; modsave name=other2 cat=else rc=-1; cancel;"), 0);
    EXPECT_EQ(present("ENV", "B") + present("ENV", "OTHER") + present("ELSE", "OTHER2"), "");
    // An open dialog accepted without a name opens the model it started from, and one that names
    // nothing is cancelled.
    EXPECT_EQ(run(std::string(32, 'L'), "reply 2; modopen rc=1; list; reply 2; modopen; cancel;"), 0);
    EXPECT_NE(log().find("    1 y = c*x;"), std::string::npos) << log();
    EXPECT_NE(log().find("The request was cancelled; nothing was changed."), std::string::npos);
}

TEST_F(EditorSession, ATaskSavesIntoItsEnvironmentAndOpensFromIt) {
    // The task's environment is MTEST.TASK (its names given blank-padded and in lower case); the
    // model is in MTEST.ENV. A plain SAVE asks for names, which start as the environment's.
    auto task = [&] {
        if (options_ == nullptr) slnewl(&options_, nullptr, 84);
        slsni(options_, "TASK_ID", 7);
        slsnc(options_, "LIBNAME", "mtest  ");
        slsnc(options_, "ENVNAME", " task ");
    };
    EXPECT_EQ(run("P", "text; y = c*x; endtext; save; end;"), 0);
    task();
    EXPECT_EQ(run("P", "text; z = 2*y; endtext; save; end;"), 0);
    EXPECT_EQ(present("TASK", "P"), "MODEL MODSPEC SOURCE");
    EXPECT_EQ(get("TASK", "P", "SOURCE"), "y = c*x;\nz = 2*y;\n");
    EXPECT_EQ(get("ENV", "P", "SOURCE"), "y = c*x;\n");   // the model outside is as it was
    // The save dialog's names still rule: another name in the environment.
    task();
    EXPECT_EQ(run("P", "text; q = 1; endtext; save name=p3; end;"), 0);
    EXPECT_EQ(saved(), (std::vector<std::string>{"P3"}));
    EXPECT_EQ(get("TASK", "P3", "SOURCE"), "y = c*x;\nq = 1;\n");
    // The open dialog starts from the environment: P there, not the P outside (the session's
    // own changes discarded on the way, or closing would save a copy there first).
    task();
    EXPECT_EQ(run("P", "reply 2; modopen name=p; list; cancel;"), 0);
    EXPECT_NE(log().find("    2 z = 2*y;"), std::string::npos) << log();
    // Without a task the same statements save where the model is.
    EXPECT_EQ(run("P", "text; w = 3; endtext; save; end;"), 0);
    EXPECT_EQ(get("ENV", "P", "SOURCE"), "y = c*x;\nw = 3;\n");
}

TEST_F(EditorSession, MessageDialogsTakeTheNextReplyOrTheFirstButton) {
    editor_dialogs dialogs;
    dialogs.replies = {3, 9};
    // Buttons of message 4 (Yes, No, Cancel): the reply 3 is Cancel; an error window says so.
    EXPECT_EQ(mdledl2(&dialogs, "Go on?", 'E', 4, 101), 3);
    // A reply that names no button (9 of Yes, No) is the first button; with no reply left too.
    EXPECT_EQ(mdledl2(&dialogs, "", 'W', 3, 102), 1);
    EXPECT_EQ(mdledl3(&dialogs, 3802, 'W', 7, 101), 1);
    EXPECT_TRUE(dialogs.replies.empty());
    const std::string logged = log();
    EXPECT_NE(logged.find("Go on?\n"), std::string::npos) << logged;
    EXPECT_NE(logged.find("Model Editor: Check (error): answered Cancel."), std::string::npos) << logged;
    EXPECT_NE(logged.find("Model Editor: Unsaved Changes: answered Yes."), std::string::npos) << logged;
    EXPECT_NE(logged.find("Save a copy there?"), std::string::npos) << logged;
}

TEST_F(EditorSession, ASaveUnderNamesTheCatalogCannotTakeKeepsTheModelWhereItIs) {
    // Names that are no catalog names are refused before anything changes; a library that
    // cannot be opened leaves the model in its own catalog. Either way the session fails, and
    // a later save still saves the model where it was.
    EXPECT_EQ(run("K", "text; y = c*x; endtext; modsave name=''; modsave cat='1bad'; modsave lib=toolongname; "
                       "modsave lib=nolib; save; end;"),
              -1);
    EXPECT_EQ(present("ENV", "K"), "MODEL MODSPEC SOURCE");
    EXPECT_EQ(saved(), (std::vector<std::string>{"K"}));
    const std::string logged = log();
    EXPECT_NE(logged.find("The model cannot be saved as MTEST.ENV.: a library reference"), std::string::npos) << logged;
    EXPECT_NE(logged.find("The model cannot be saved as MTEST.1BAD.K:"), std::string::npos) << logged;
    // The dialog gives a library back cut at 8 characters: a library that is not assigned.
    EXPECT_NE(logged.find("The catalog TOOLONGN.ENV could not be opened."), std::string::npos) << logged;
    EXPECT_NE(logged.find("The catalog NOLIB.ENV could not be opened."), std::string::npos) << logged;
    // Opening names that are no catalog names opens nothing: the model open stays, and saves.
    EXPECT_EQ(run("K", "reply 2; modopen name=''; reply 2; modopen name='1bad'; text; z = 1; endtext; save; end;"), 0);
    EXPECT_NE(log().find("The model MTEST.ENV.1BAD cannot be opened:"), std::string::npos);
    EXPECT_EQ(get("ENV", "K", "SOURCE"), "y = c*x;\nz = 1;\n");
}

TEST_F(EditorSession, CancelledOrUnansweredDialogsLeaveTheSpecificationAsItWas) {
    // Each dialog cancelled before it is answered, and a data selection whose RC= accepts a data
    // set that does not exist: the saved specification holds none of what they were given.
    EXPECT_EQ(run("CX", "text; y = c + d*x; endtext; vardef endo=(y) parm=(c 0 d 1);"
                        "canceldialog; vardef exog=(x) parm=(c 5 d 6);"
                        "canceldialog; fitopts method=sur test='d = 1';"
                        "canceldialog; modeqn 'z = 1;';"
                        "moddata data=work.nosuch rc=1;"
                        "modsave; end;"),
              0);
    EXPECT_EQ(get("ENV", "CX", "SOURCE"), "y = c + d*x;\n");
    qor_catalog* open = nullptr;
    ASSERT_EQ(xlopen("MTEST", "ENV", QOR_CO_INPUT, &open), 0);
    qor_list* stored = nullptr;
    slnewl(&stored, nullptr, 84);
    ASSERT_EQ(read_spec(open, "CX", "MODSPEC", stored, nullptr), 0);
    xlclose(open, 0);
    qor_list* modspec = nullptr;
    qor_list* estimates = nullptr;
    qor_list* data_options = nullptr;
    qor_list* start_values = nullptr;
    ASSERT_EQ(slgnl(stored, "MODSPEC", &modspec), 0);
    ASSERT_EQ(slgnl(modspec, "ESTIMATES", &estimates), 0);
    ASSERT_EQ(slgnl(estimates, "DATA_OPTIONS", &data_options), 0);
    ASSERT_EQ(slgnl(estimates, "PARM", &start_values), 0);
    EXPECT_GT(slsrchn(modspec, "ENDO"), 0);
    EXPECT_EQ(slsrchn(modspec, "EXOG"), 0);
    EXPECT_EQ(slsrchn(estimates, "METHOD"), 0);
    EXPECT_EQ(slsrchn(estimates, "FITSTMTS"), 0);
    EXPECT_EQ(slsrchn(data_options, "DATA="), 0);
    double c = -1;
    EXPECT_EQ(slgnd(start_values, "C", &c), 0);
    EXPECT_EQ(c, 0.0);
    sldel(stored, 0);
    EXPECT_NE(log().find("The data set WORK.NOSUCH cannot be found."), std::string::npos);
}
