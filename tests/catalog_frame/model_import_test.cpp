// IMPORT of models and DELETE of a model: the whole entry set moves (a model of the same name in
// the target is replaced whole, stale entries included) with its residual data set, a model the
// source lacks is reported, and a deleted model leaves no entry behind. Also a model's data set
// resolved through the environment by its path.
#include <fstream>

#include "catalog/catalog_objects.h"
#include "catalog/environment.h"
#include "modeleditor/data_set_names.h"
#include "catalog/model_entry_set.h"
#include "tests/catalog_frame/frame_fixture.h"

class ModelImport : public FrameTest {
protected:
    void put(const std::string& catalog, const std::string& name, const std::string& type) {
        qor_catalog* open = nullptr;
        ASSERT_EQ(xlopen("FTEST", catalog, QOR_CO_UPDATE, &open), 0);
        qor_entry* entry = nullptr;
        ASSERT_EQ(xlmopen(open, name, type, QOR_CO_OUTPUT, &entry), 0);
        const std::string text = type + " of " + catalog;
        ASSERT_EQ(xcwrite(entry, text.data(), text.size()), 0);
        ASSERT_EQ(xlmclos(entry, 0), 0);
        xlclose(open, 0);
    }
    std::string residual(const std::string& member) {
        std::ifstream in(directory_ + "/" + member + ".qor7bdat", std::ios::binary);
        return in ? std::string(std::istreambuf_iterator<char>(in), {}) : "<none>";
    }
};

TEST_F(ModelImport, ModelsMoveWholeWithTheirResiduals) {
    for (const char* type : {"MODEL", "MODPARMS", "SOURCE"}) put("ENV0", "RATES", type);
    put("ENV1", "RATES", "MODOUT");   // of an earlier fit in the target: must not stay
    put("ENV1", "RATES", "MODSPEC");
    std::ofstream(directory_ + "/rates_env0.qor7bdat", std::ios::binary) << "residuals of ENV0";
    con_.import_source = &parent_;
    EXPECT_EQ(rssimpm(&con_, RSKKIND_MODPARMS, "RATES", 5), 0) << log();
    EXPECT_EQ(mdlevld("FTEST", "ENV1", "RATES", "MODPARMS"), 7);
    EXPECT_EQ(mdlevld("FTEST", "ENV1", "RATES", "MODSPEC"), 3);   // MODSPEC gone with the old model
    EXPECT_EQ(mdledup(false, "FTEST", "ENV0", "RATES", "FTEST", "ENV1", "RATES"), -6);
    EXPECT_EQ(residual("rates_env1"), "residuals of ENV0");

    // A model the source lacks: 598/3850, code 1; the others of the statement still come.
    EXPECT_EQ(rssimpm(&con_, RSKKIND_MODPARMS, "NOSUCH", 6), 1);
    EXPECT_NE(log().find("NOSUCH is not in the environment ENV0"), std::string::npos) << log();

    // ALL: every model of the source, those with only a MODSPEC as well.
    put("ENV0", "SPEC", "MODSPEC");
    EXPECT_EQ(rssimpm(&con_, RSKKIND_MODPARMS, nullptr, 0), 0) << log();
    EXPECT_EQ(mdlevld("FTEST", "ENV1", "SPEC", "MODSPEC"), 4);
    con_.import_source = nullptr;
}

TEST_F(ModelImport, DeletingAModelRemovesEveryEntry) {
    auto tbla = engine_routine<EngineSlot::rsktbla>();
    for (int table : {RSKTAB_MODELS, RSKTAB_MODELSPECS})
        ASSERT_EQ(tbla(&con_, &tables_.tables[table], 53, nullptr, con_.current_pool, con_.free_lists,
                       RSKSYM_ALPHABETICAL), 0);
    for (const char* type : {"MODEL", "MODOUT", "SOURCE"}) put("ENV1", "RATES", type);
    put("ENV1", "KEPT", "SOURCE");
    // The specifications are lists, as the rights check reads them.
    qor_list* specification = new_list();
    slsnc(specification, "MODELFILE", "FTEST.ENV1.RATES.MODEL");
    store(specification, "ENV1", "RATES", "MODPARMS", "Short rate");
    store(specification, "ENV1", "RATES", "MODSPEC", "Short rate");
    store(specification, "ENV1", "OTHER", "MODPARMS", "Other");
    sldel(specification, 0);
    ASSERT_EQ(rssoflo(&con_, &current_), 0) << log();
    RSKCATOBJ* header = find(RSKTAB_MODELS, "RATES");
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(rssofif(&con_, header), 0) << log();
    EXPECT_EQ(mdlexst("FTEST", "ENV1", "RATES"), 0);
    EXPECT_EQ(find(RSKTAB_MODELS, "RATES"), nullptr);
    EXPECT_EQ(find(RSKTAB_MODELSPECS, "RATES"), nullptr);   // its specification went with the set
    EXPECT_EQ(mdlevld("FTEST", "ENV1", "OTHER", "MODPARMS"), 4);
    EXPECT_EQ(mdlevld("FTEST", "ENV1", "KEPT", "MODPARMS"), 2);
}

// A model's data set found through the environment: by the path given with it, rewritten as the
// library and member it resolved to.
TEST_F(ModelImport, DataSetsResolveThroughTheirPath) {
    const std::string elsewhere = directory_ + "/data";
    ::mkdir(elsewhere.c_str(), 0700);
    std::ofstream(elsewhere + "/hist.qor7bdat") << "x";
    std::string name = "hist";
    model_dataset_ref ref;
    ASSERT_EQ(mdledat(&con_, true, &name, elsewhere, &ref), 1) << log();
    EXPECT_EQ(ref.member, "hist");
    const std::string libref(ref.libref, 8);
    EXPECT_EQ(name, libref.substr(0, libref.find(' ')) + ".hist");
    EXPECT_EQ(xdfxst2(ref.libref, "hist", 4, "DATA"), 0);
    // Without the path, and not in WORK, it is not found for input.
    name = "nosuch";
    EXPECT_EQ(mdledat(&con_, true, &name, elsewhere, &ref), -1);
    EXPECT_EQ(name, "nosuch");
}
