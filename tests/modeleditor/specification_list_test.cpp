// Specification lists: the skeleton of a new specification, round trips through the catalog,
// damaged and missing entries, and the staged save that writes a model's entries together.
#include <sys/wait.h>

#include <fstream>

#include "host/catalog.h"
#include "modeleditor/interval_lists.h"
#include "modeleditor/list_helpers.h"
#include "modeleditor/specification_list.h"
#include "modeleditor/staged_save.h"
#include "tests/modeleditor/model_fixture.h"

class SpecificationList : public ModelEntryTest {
protected:
    static qor_list* new_list() {
        qor_list* list = nullptr;
        slnewl(&list, nullptr, 84);
        return list;
    }
    static std::string encoded(const qor_list* list) {
        std::string bytes;
        qor_list_encode(list, &bytes);
        return bytes;
    }
    // A specification as a fit leaves it: the skeleton, two parameters, a role and a covariance.
    static qor_list* fitted_specification() {
        qor_list* top = new_list();
        model_spec_lists parts;
        EXPECT_EQ(mdlesmk(top, QOR_SL_APPEND, &parts), 0);
        slsnd(parts.parameters, "A", 0.25);
        slsnd(parts.parameters, "B", 0.5);
        slsnc(parts.data_options, "DATA=", "WORK.HIST");
        qor_list* endo = new_list();
        slinsc(endo, "R", QOR_SL_APPEND, "");
        slinsl(parts.modspec, slid(endo), QOR_SL_APPEND, "ENDO");
        sldel(endo, 0);
        slsnc(parts.modspec, "MODELFILE", "MTEST.MENV.RATES.MODEL");
        return top;
    }
};

TEST_F(SpecificationList, ANewSkeletonNamesTheIntervalWeekday) {
    qor_list* top = new_list();
    model_spec_lists parts;
    ASSERT_EQ(mdlesmk(top, QOR_SL_APPEND, &parts), 0);
    std::string_view text;
    EXPECT_EQ(slgnc(parts.interval, "INTERVAL", &text), 0);
    EXPECT_EQ(text, "WEEKDAY");
    EXPECT_EQ(slgnc(parts.interval, "TIMEUNIT", &text), 0);
    EXPECT_EQ(text, "D");
    model_interval interval;
    EXPECT_EQ(zvqlint(parts.interval, &interval, nullptr), 0);
    EXPECT_EQ(interval.spec.code, INTERVAL_WEEKDAY);
    // Asked again, the same sublists are found, none made twice.
    const std::string before = encoded(top);
    model_spec_lists again;
    ASSERT_EQ(mdlesmk(top, QOR_SL_APPEND, &again), 0);
    EXPECT_EQ(again.interval, parts.interval);
    EXPECT_EQ(encoded(top), before);
    sldel(top, 0);
}

TEST_F(SpecificationList, ReadsBackWhatWasWrittenAndRefusesBadEntries) {
    qor_list* written = fitted_specification();
    qor_catalog* open = nullptr;
    ASSERT_EQ(xlopen("MTEST", "MENV", QOR_CO_UPDATE, &open), 0);
    ASSERT_EQ(write_spec(open, "RATES", "MODPARMS", written, "Short rate"), 0);
    qor_list* read = new_list();
    std::string description;
    EXPECT_EQ(read_spec(open, "RATES", "MODPARMS", read, &description), 0);
    EXPECT_EQ(encoded(read), encoded(written));
    EXPECT_EQ(description, "Short rate");
    // Missing, damaged and empty entries: each code, and the list left as it was.
    EXPECT_EQ(read_spec(open, "NOSUCH", "MODPARMS", read, nullptr), kMdleNoSpecification);
    xlclose(open, 0);
    const std::string whole = get("MENV", "RATES", "MODPARMS");
    put("MENV", "CUT", "MODPARMS", whole.substr(0, whole.size() / 2));
    qor_list* empty = new_list();
    ASSERT_EQ(slofile(empty, "MTEST.MENV.EMPTY.MODSPEC", 'W'), 0);
    ASSERT_EQ(xlopen("MTEST", "MENV", QOR_CO_INPUT, &open), 0);
    EXPECT_EQ(read_spec(open, "CUT", "MODPARMS", read, nullptr), kMdleListUnreadable);
    EXPECT_EQ(read_spec(open, "EMPTY", "MODSPEC", read, nullptr), kMdleListUnreadable);
    EXPECT_EQ(encoded(read), encoded(written));
    xlclose(open, 0);
    // mdlerds hands out the first sublist, and only of the list types.
    qor_list* first = new_list();
    std::string message;
    EXPECT_EQ(mdlerds("MTEST", "MENV", "RATES", "MODPARMS", first, nullptr, &message), 0);
    qor_list* modspec = nullptr;
    ASSERT_EQ(slgnl(written, "MODSPEC", &modspec), 0);
    EXPECT_EQ(encoded(first), encoded(modspec));
    EXPECT_EQ(mdlerds("MTEST", "MENV", "RATES", "MODEL", first, nullptr, &message), kMdleBadName);
    EXPECT_EQ(mdlerds("MTEST", "MENV", "NOSUCH", "MODSPEC", first, nullptr, &message), kMdleEntryUnopened);
    EXPECT_NE(message.find("specification entry"), std::string::npos) << message;
    for (qor_list* list : {written, read, empty, first}) sldel(list, 0);
}

TEST_F(SpecificationList, IntervalsWithAndWithoutSeasons) {
    qor_list* list = new_list();
    model_interval month, seasonal;
    ASSERT_EQ(zintstr("MONTH", -1, &month.spec), 0);
    ASSERT_EQ(zintstr("DTHOUR", -1, &seasonal.spec), 0);
    seasonal.seasons = 24;
    std::memcpy(seasonal.format, "DATETIME", 8);
    seasonal.width = 19;
    // Only a seasonal interval: no INTERVAL item.
    ASSERT_EQ(zintvql(nullptr, &seasonal, list), 0);
    EXPECT_EQ(slsrchn(list, "INTERVAL"), 0);
    std::string_view text;
    EXPECT_EQ(slgnc(list, "IDFORMAT", &text), 0);
    EXPECT_EQ(text, "DATETIME19.");
    EXPECT_EQ(slgnc(list, "SINTERVAL", &text), 0);
    EXPECT_EQ(text, "DTHOUR");
    model_interval interval, read_seasonal;
    EXPECT_EQ(zvqlint(list, &interval, nullptr), -1);   // no INTERVAL to read
    ASSERT_EQ(zintvql(&month, nullptr, list), 0);
    ASSERT_EQ(zvqlint(list, &interval, &read_seasonal), 0);
    EXPECT_EQ(interval.spec.code, INTERVAL_MONTH);
    EXPECT_EQ(read_seasonal.seasons, 24);
    EXPECT_EQ(read_seasonal.spec.kind, INTERVAL_KIND_SECONDS);
    EXPECT_EQ(slgnc(list, "TIMEUNIT", &text), 0);
    EXPECT_EQ(text, "D");
    EXPECT_EQ(zintvql(nullptr, nullptr, list), -1);
    EXPECT_EQ(zvqlint(nullptr, &interval, nullptr), -1);
    sldel(list, 0);
}

// An editor save writes SOURCE, MODEL and the lists together: a process killed after any one of
// them finds the earlier model whole; a save that ends writes the new one whole.
TEST_F(SpecificationList, AStagedSaveIsWholeOrNotAtAll) {
    auto stage_version = [](model_save_stage* stage, const std::string& version) {
        mdle_stage_begin(stage, "MTEST", "MENV", "RATES");
        mdle_stage_source(stage, {"r = a + b*lag(r);", "* version " + version}, version);
        qor_list* list = nullptr;
        slnewl(&list, nullptr, 84);
        slsnc(list, "VERSION", version);
        for (const char* type : {"MODEL", "MODPARMS", "MODOUT"}) EXPECT_EQ(mdle_stage_list(stage, type, list, version), 0);
        sldel(list, 0);
    };
    model_save_stage first;
    stage_version(&first, "1");
    ASSERT_EQ(mdle_commit(first), 0);
    const std::string source_one = get("MENV", "RATES", "SOURCE");
    EXPECT_EQ(source_one, "r = a + b*lag(r);\n* version 1\n");
    for (int nth = 1; nth <= 4; ++nth) {
        const pid_t pid = fork();
        if (pid == 0) {
            model_save_stage second;
            stage_version(&second, "2");
            qor_set_crash_point("model-save-entry", nth);
            mdle_commit(second);
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << nth;
        EXPECT_EQ(get("MENV", "RATES", "SOURCE"), source_one) << nth;
        EXPECT_EQ(get("MENV", "RATES", "MODOUT"), get("MENV", "RATES", "MODEL")) << nth;
    }
    // A save that stages the removal of MODEL (its source no longer checks) and ends.
    model_save_stage third;
    stage_version(&third, "3");
    mdle_stage_remove(&third, "MODEL");
    ASSERT_EQ(mdle_commit(third), 0);
    EXPECT_EQ(present("MENV", "RATES"), "MODPARMS MODOUT SOURCE");
    EXPECT_NE(get("MENV", "RATES", "SOURCE").find("version 3"), std::string::npos);
}

// A specification encoded by hand from the stored form's description (the fuzzer's seed) reads
// as the skeleton says: the parameters and interval where the readers look for them.
TEST_F(SpecificationList, ASpecificationWrittenFromTheFormatDescriptionReads) {
    std::ifstream in(std::string(QOR_SOURCE_DIR) + "/tests/fuzz/corpus/fuzz_model_entries/specification",
                     std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_FALSE(bytes.empty());
    put("MENV", "RATES", "MODPARMS", bytes);
    qor_list* first = new_list();
    ASSERT_EQ(mdlerds("MTEST", "MENV", "RATES", "MODPARMS", first, nullptr, nullptr), 0);
    qor_list* estimates = nullptr;
    qor_list* parameters = nullptr;
    qor_list* interval = nullptr;
    ASSERT_EQ(slgnl(first, "ESTIMATES", &estimates), 0);
    ASSERT_EQ(slgnl(estimates, "PARM", &parameters), 0);
    ASSERT_EQ(slgnl(estimates, "INTERVAL", &interval), 0);
    double values[2] = {};
    EXPECT_EQ(zgetnum(parameters, 2, values), 2);
    EXPECT_EQ(values[0], 0.5);
    EXPECT_EQ(values[1], 0.25);
    model_interval weekday, hours;
    ASSERT_EQ(zvqlint(interval, &weekday, &hours), 0);
    EXPECT_EQ(weekday.spec.code, INTERVAL_WEEKDAY);
    EXPECT_EQ(hours.seasons, 24);
    sldel(first, 0);
}
