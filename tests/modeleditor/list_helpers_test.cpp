// The model editor's list helpers: numbers by position, copies without excluded items, renames;
// and data set names resolved without an environment.
#include <fstream>

#include "host/missing.h"
#include "modeleditor/data_set_names.h"
#include "modeleditor/list_helpers.h"
#include "tests/modeleditor/model_fixture.h"

class ListHelpers : public ModelEntryTest {
protected:
    static qor_list* new_list() {
        qor_list* list = nullptr;
        slnewl(&list, nullptr, 84);
        return list;
    }
    static qor_list* pair(const char* old_name, const char* new_name) {
        qor_list* p = new_list();
        slsnc(p, "OLD", old_name);
        slsnc(p, "NEW", new_name);
        return p;
    }
};

TEST_F(ListHelpers, NumbersByPosition) {
    qor_list* list = new_list();
    slinsd(list, 1.5, QOR_SL_APPEND, "A");
    slinsc(list, "text", QOR_SL_APPEND, "T");
    slinsd(list, 2.5, QOR_SL_APPEND, "B");
    double values[4] = {};
    // Fewer numbers than asked: the count read, missing values in the rest.
    EXPECT_EQ(zgetnum(list, 4, values), 2);
    EXPECT_EQ(values[0], 1.5);
    EXPECT_EQ(values[1], 2.5);
    EXPECT_TRUE(qor::is_missing(values[2]) && qor::is_missing(values[3]));
    EXPECT_EQ(zgetnum(list, 0, values), 0);
    const int32_t ints[2] = {7, -3};
    EXPECT_EQ(zslseti(list, 2, ints, 2), 0);
    int32_t back[2] = {};
    EXPECT_EQ(zslgeti(list, 2, back, 2), 0);
    EXPECT_EQ(back[0], 7);
    EXPECT_EQ(back[1], -3);
    EXPECT_EQ(zslgeti(list, 3, back, 2), -1);   // beyond the end
    const double doubles[2] = {0.25, 4};
    EXPECT_EQ(zslsetd(list, 3, doubles, 2), -1);
    sldel(list, 0);
}

TEST_F(ListHelpers, CopiesWithoutExcludedItemsAndRenames) {
    qor_list* list = new_list();
    for (const char* name : {"A", "B", "C", "B"}) slinsc(list, name, QOR_SL_APPEND, name);
    qor_list* exclude = new_list();
    slinsd(exclude, 0, QOR_SL_APPEND, "b");
    qor_list* copy = nullptr;
    EXPECT_EQ(slcmplc(list, exclude, &copy), 2);
    ASSERT_NE(copy, nullptr);
    std::string_view name;
    slni(copy, 2, &name);
    EXPECT_EQ(name, "C");
    sldel(copy, 0);
    slinsd(exclude, 0, QOR_SL_APPEND, "A");
    slinsd(exclude, 0, QOR_SL_APPEND, "C");
    EXPECT_EQ(slcmplc(list, exclude, &copy), 0);   // nothing remains: no copy
    EXPECT_EQ(copy, nullptr);

    // Renames: a pair differing only in case and a pair with an empty name rename nothing.
    qor_list* renames = new_list();
    for (qor_list* p : {pair("b", "X"), pair("A", "a"), pair("C", "")}) {
        slinsl(renames, slid(p), QOR_SL_APPEND, "");
        sldel(p, 0);
    }
    EXPECT_EQ(zslsrch(renames, list), 1);
    std::string names;
    for (int i = 1; i <= slcnt(list); ++i) {
        slni(list, i, &name);
        std::string_view value;
        slitmc(list, i, &value);
        names += std::string(name) + "=" + std::string(value) + " ";
    }
    EXPECT_EQ(names, "A=A X=B C=C X=B ");
    for (qor_list* l : {list, exclude, renames}) sldel(l, 0);
}

// Data set names without an environment: as written or not at all.
TEST_F(ListHelpers, DataSetNamesWithoutAnEnvironment) {
    std::ofstream(directory_ + "/hist.qor7bdat") << "x";
    struct Case {
        const char* name;
        int expected;
        const char* libref;
        const char* member;
    };
    const Case cases[] = {
        {"MTEST.HIST", 0, "MTEST   ", "HIST"},
        {"mtest.hist.data", 0, "MTEST   ", "hist"},
        {"NOTINWORK", -1, "WORK    ", "NOTINWORK"},
        {"", -1, "        ", ""},
        {"a..b", -1, "        ", ""},
    };
    for (const Case& c : cases) {
        std::string name = c.name;
        model_dataset_ref ref;
        EXPECT_EQ(mdledat(nullptr, true, &name, "", &ref), c.expected) << c.name;
        EXPECT_EQ(std::string(ref.libref, 8), c.libref) << c.name;
        EXPECT_EQ(ref.member, c.member) << c.name;
        EXPECT_EQ(name, c.name);   // unchanged unless resolved through the environment
    }
}
