// The model state of one operation: built for a new model and for a stored one, the request
// list's packets cut to their sizes, data sets resolved, and the lists written back whole.
#include <fstream>

#include "modeleditor/editor_save.h"
#include "modeleditor/model_state.h"
#include "modeleditor/specification_list.h"
#include "tests/modeleditor/model_fixture.h"

class ModelState : public ModelEntryTest {
protected:
    static qor_list* new_list() {
        qor_list* list = nullptr;
        slnewl(&list, nullptr, 84);
        return list;
    }
    static model_request request_for(const char* name, const char* type) {
        model_request request;
        request.mode = 'F';
        request.libref = "mtest";
        request.catalog = "menv";
        request.name = name;
        request.type = type;
        request.description = "Short rate";
        return request;
    }
};

TEST_F(ModelState, ANewModelGetsTheSkeletonAndItsNames) {
    model_control control;
    model_state state;
    qor_list* request_list = new_list();
    qor_list* packets = new_list();
    slinsc(packets, std::string(300, 'p'), QOR_SL_APPEND, "");
    slinsl(request_list, slid(packets), QOR_SL_APPEND, "PACKETS");
    sldel(packets, 0);
    slsnc(request_list, "CURRENT", std::string(100, 'c'));
    slsnc(request_list, "KIND", std::string(40, 'k'));
    ASSERT_EQ(mdleint(nullptr, &control, request_for("rates", "MODSPEC"), request_list, &state), 0);
    EXPECT_EQ(state.entries[kStateSpecification].name, "MTEST.MENV.RATES.MODSPEC");
    EXPECT_EQ(state.entries[kStateModel].name, "MTEST.MENV.RATES.MODEL");
    for (const model_state::entry& entry : state.entries) EXPECT_FALSE(entry.exists) << entry.type;
    EXPECT_EQ(state.interval, "WEEKDAY");
    EXPECT_EQ(state.residual, "RATES_MENV");
    EXPECT_TRUE(state.residual_missing);
    ASSERT_EQ(state.packets.size(), 1u);
    EXPECT_EQ(state.packets[0].size(), 200u);
    EXPECT_EQ(state.current.size(), 84u);
    EXPECT_EQ(state.kind.size(), 32u);
    std::string_view text;
    EXPECT_EQ(slgnc(state.parts.modspec, "MODELFILE", &text), 0);
    EXPECT_EQ(text, "MTEST.MENV.RATES.MODEL");
    EXPECT_EQ(slgnc(state.parts.data_options, "RESID_DATA", &text), 0);
    EXPECT_EQ(text, "MTEST.RATES_MENV");
    // Written back: the specification is stored and reads back as the state holds it.
    slsnd(state.parts.parameters, "A", 0.25);
    EXPECT_EQ(mdlewrs(&control, &state), 0);
    EXPECT_TRUE(state.entries[kStateSpecification].exists);
    std::string held;
    qor_list_encode(state.specification, &held);
    mdlerst(&state);
    sldel(request_list, 0);
    qor_list* stored = new_list();
    ASSERT_EQ(slofile(stored, "MTEST.MENV.RATES.MODSPEC", 'R'), 0);
    std::string read;
    qor_list_encode(stored, &read);
    EXPECT_EQ(read, held);
    sldel(stored, 0);
}

TEST_F(ModelState, AStoredModelsDataSetsAreResolved) {
    std::ofstream(directory_ + "/hist.qor7bdat") << "x";
    std::ofstream(directory_ + "/rates_menv.qor7bdat") << "x";
    qor_list* top = new_list();
    model_spec_lists parts;
    ASSERT_EQ(mdlesmk(top, QOR_SL_APPEND, &parts), 0);
    slsnc(parts.data_options, "DATA=", "mtest.hist");
    slsnc(parts.data_options, "SDATA=", "mtest.nosuch");
    slsnc(parts.data_options, "OUT=", "mtest.hist");
    ASSERT_EQ(slofile(top, "MTEST.MENV.RATES.MODPARMS", 'W', "Fitted"), 0);
    sldel(top, 0);
    model_control control;
    model_state state;
    ASSERT_EQ(mdleint(nullptr, &control, request_for("RATES", "MODPARMS"), nullptr, &state), 0);
    EXPECT_TRUE(state.entries[kStateSpecification].exists);
    EXPECT_EQ(state.data[0].unresolved, 0);
    EXPECT_EQ(state.data[1].unresolved, 1);
    EXPECT_EQ(state.data[2].unresolved, 0);
    EXPECT_EQ(state.data[3].unresolved, 1);   // OUTS= not given
    EXPECT_FALSE(state.residual_missing);
    mdlerst(&state);
    // A library that is not assigned: no catalog, an empty state and the reason in the buffer.
    model_request nowhere = request_for("RATES", "MODPARMS");
    nowhere.libref = "NOLIB";
    EXPECT_EQ(mdleint(nullptr, &control, nowhere, nullptr, &state), 0);
    EXPECT_EQ(state.catalog, nullptr);
    EXPECT_NE(std::string(control.message).find("NOLIB"), std::string::npos) << control.message;
    mdlerst(&state);
}

// The editor's save writes source, program, specification and output together; a text that
// still needs a check takes the older program away; the saved model's item joins the option list.
TEST_F(ModelState, TheEditorSaveWritesTheModelWhole) {
    model_control control;
    model_state state;
    ASSERT_EQ(mdleint(nullptr, &control, request_for("RATES", "MODPARMS"), nullptr, &state), 0);
    const std::vector<std::string> lines = {"r = a + b*lag(r);"};
    qor_list* program = new_list();
    slsnc(program, "KIND", "L");
    qor_list* options = new_list();
    slsnd(state.output, "PARMEST", 1);
    state.needs_check = false;
    state.interval.clear();
    model_save_input input;
    input.source_lines = &lines;
    input.has_compiler = true;
    input.compiled = program;
    input.option_list = options;
    ASSERT_EQ(mdle_save(&control, &state, input), 0) << control.message;
    EXPECT_EQ(present("MENV", "RATES"), "MODEL MODPARMS MODOUT SOURCE");
    EXPECT_EQ(get("MENV", "RATES", "SOURCE"), "r = a + b*lag(r);\n");
    std::string_view text;
    EXPECT_EQ(slgnc(options, "RATES", &text), 0);
    EXPECT_EQ(text, "Short rate");
    EXPECT_EQ(slgnc(state.parts.interval, "INTERVAL", &text), 0);
    EXPECT_EQ(text, "WEEKDAY");
    EXPECT_EQ(state.mode, 'E');
    // The text changed and was not checked again: saving removes the older program.
    state.needs_check = true;
    ASSERT_EQ(mdle_save(&control, &state, input), 0) << control.message;
    EXPECT_EQ(present("MENV", "RATES"), "MODPARMS MODOUT SOURCE");
    EXPECT_FALSE(state.entries[kStateModel].exists);
    // An interval that does not parse: nothing is written, the message says why.
    const std::string before = get("MENV", "RATES", "MODPARMS");
    state.interval = "FORTNIGHTLY";
    EXPECT_EQ(mdle_save(&control, &state, input), -1);
    EXPECT_NE(std::string(control.message).find("could not be saved"), std::string::npos) << control.message;
    EXPECT_EQ(get("MENV", "RATES", "MODPARMS"), before);
    EXPECT_FALSE(state.collected[0].empty());
    mdlerst(&state);
    sldel(program, 0);
    sldel(options, 0);
}
