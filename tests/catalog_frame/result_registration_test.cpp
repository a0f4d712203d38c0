// Registration of result databases from the catalog's side: the FIRST argument of the first and
// later registrations of a procedure step and of a component instance, an output library without
// databases, and an output whose directory is already registered (under its name or another).
#include <filesystem>
#include <string>
#include <vector>

#include "catalog/information_maps.h"
#include "catalog/result_registration.h"
#include "engine/tables/catalog_table.h"
#include "engine/tables/engine_options_records.h"
#include "engine/tables/run_block.h"
#include "host/options.h"
#include "host/registry.h"
#include "tests/catalog_frame/frame_fixture.h"

namespace {

class ResultRegistration : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        ASSERT_EQ(xoptcst("METAREPOSITORY", directory_.c_str(), -1), 0);
        // The command list lives for the process: made before the live lists are counted.
        commands_ = qor::runtime::global_list(76);
        ASSERT_NE(commands_, nullptr);
        slclear(commands_);
        live_lists_ = qor_list_live_count();
        con_.registration_started = 0;
        con_.client_kind = 0;
        con_.debug_detail = 1;   // the argument list is printed before each program runs
    }
    void TearDown() override {
        slclear(commands_);
        xoptcst("METAREPOSITORY", "", 0);
        FrameTest::TearDown();
    }
    // An output whose directory is <scratch>/<name>, made; its library not assigned yet.
    RSKOUTOBJ* output(const char* name) {
        auto& o = outputs_.emplace_back();
        std::memset(&o, 0, sizeof o);
        const std::string path = directory_ + "/" + name;
        std::filesystem::create_directories(path);
        std::memcpy(o.path_buffer, path.data(), path.size());
        o.path = o.path_buffer;
        o.path_length = static_cast<int16_t>(path.size());
        std::memset(o.libref, ' ', sizeof o.libref);
        std::memcpy(o.name.buffer, name, std::strlen(name));
        o.name.name = RSKNAMEREC{32, static_cast<uint16_t>(std::strlen(name)), o.name.buffer};
        return &o;
    }
    std::string registry() const { return directory_ + "/registry.qor7breg"; }
    qor_list* commands_ = nullptr;
    std::vector<RSKOUTOBJ> outputs_ = std::vector<RSKOUTOBJ>();

    ResultRegistration() { outputs_.reserve(8); }
};

// FIRST is 1 on the first registration of a procedure step (the command list gets "_CMDLIST_"),
// 2 on the first of a component instance (nothing appended), 0 on every later one; a call without
// an output registers nothing and answers 0.
TEST_F(ResultRegistration, FirstOfAStepOrAComponentThenLater) {
    struct Case {
        uint32_t client_kind;
        int calls;
        const char* firsts;      // the FIRST of each call, as the printed argument lists show
        int commands;            // "_CMDLIST_" items appended
    };
    const Case cases[] = {{0, 1, "1", 1}, {0, 3, "100", 1}, {1, 1, "2", 0}, {1, 2, "20", 0}};
    for (const Case& c : cases) {
        slclear(commands_);
        con_.registration_started = 0;
        con_.client_kind = c.client_kind;
        const size_t logged = log().size();
        for (int i = 0; i < c.calls; ++i) EXPECT_EQ(rssrmbs(&con_, nullptr), 0) << log();
        std::string firsts, text = log().substr(logged);
        for (size_t at = text.find("FIRST"); at != std::string::npos; at = text.find("FIRST", at + 1)) {
            const size_t digit = text.find_first_of("0123456789", at);
            firsts += text[digit];
        }
        EXPECT_EQ(firsts, c.firsts) << "client kind " << c.client_kind << ", " << c.calls << " calls:\n" << text;
        EXPECT_EQ(slcnt(commands_), c.commands);
        if (c.commands > 0) {
            EXPECT_EQ(slsrchn(commands_, "_CMDLIST_"), 1);
        }
        EXPECT_EQ(con_.registration_started, 1);
    }
    // Nothing was registered: no registry was made.
    EXPECT_FALSE(std::filesystem::exists(registry()));
}

// An output library without databases runs no program: 0, the step's first registration still
// to come, and no registry made.
TEST_F(ResultRegistration, LibraryWithoutDatabasesRunsNothing) {
    RSKOUTOBJ* res = output("nodbs");
    std::filesystem::create_directories(directory_ + "/nodbs");
    EXPECT_EQ(rssrmbs(&con_, res), 0) << log();
    EXPECT_EQ(con_.registration_started, 0);
    EXPECT_EQ(log().find("FIRST"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(registry()));
}

// An output whose directory is registered under its library's name is left alone; one
// registered under another name takes the library's name; one not registered is registered.
TEST_F(ResultRegistration, OutputLibraryRegisteredUnderItsNameOrAnother) {
    RSKOUTOBJ* mine = output("mine");
    RSKOUTOBJ* theirs = output("theirs");
    RSKOUTOBJ* fresh = output("fresh");
    ASSERT_EQ(qor::runtime::registry_create("MINE", directory_ + "/mine", "kept as it is"), 0);
    ASSERT_EQ(qor::runtime::registry_create("OLDNAME", directory_ + "/theirs", "renamed"), 0);
    qor::runtime::Registration before;
    ASSERT_EQ(qor::runtime::registry_find("MINE", &before), 0);

    EXPECT_EQ(rssrmbr(&con_, mine), 0) << log();
    EXPECT_EQ(rssrmbr(&con_, theirs), 0) << log();
    EXPECT_EQ(rssrmbr(&con_, fresh), 0) << log();

    std::vector<qor::runtime::Registration> all;
    std::vector<qor::runtime::RegisteredDatabase> databases;
    ASSERT_EQ(qor::runtime::registry_list(&all, &databases), 0);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].name, "FRESH");
    EXPECT_EQ(all[0].path, directory_ + "/fresh");
    EXPECT_EQ(all[0].description, "Repository");
    EXPECT_EQ(all[1].name, "MINE");
    EXPECT_EQ(all[1].description, "kept as it is");
    EXPECT_EQ(all[1].modified, before.modified);
    EXPECT_EQ(all[2].name, "THEIRS");
    EXPECT_EQ(all[2].path, directory_ + "/theirs");
    EXPECT_EQ(all[2].description, "renamed");

    // The registered-directory check finds each by its directory; an unregistered one is 0.
    char name[60];
    EXPECT_EQ(checkRegisteredDirectory(&con_, mine->path, mine->path_length, name), 1);
    EXPECT_EQ(std::string(name, 4), "MINE");
    std::filesystem::create_directories(directory_ + "/other");
    const std::string other = directory_ + "/other";
    EXPECT_EQ(checkRegisteredDirectory(&con_, other.data(), static_cast<int>(other.size()), name), 0);

    // Deleting the output's repository, then moving: nothing left to follow, 0.
    EXPECT_EQ(rssrmbd(&con_, theirs), 0);
    EXPECT_EQ(qor::runtime::registry_find("THEIRS", &before), QOR_REG_NOT_FOUND);
    EXPECT_EQ(rssrmbm(&con_, theirs), 0);
}

// A damaged registry is reported and refused by every routine, and left as it was.
TEST_F(ResultRegistration, DamagedRegistryRefusedAndKept) {
    const std::string garbage = "not a registry at all, just text\n";
    {
        FILE* f = std::fopen(registry().c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(garbage.data(), 1, garbage.size(), f);
        std::fclose(f);
    }
    RSKOUTOBJ* res = output("res");
    char name[60];
    EXPECT_EQ(rssrmbr(&con_, res), 1);
    EXPECT_EQ(checkRegisteredDirectory(&con_, res->path, res->path_length, name), -1);
    EXPECT_EQ(deleteReposRegister(&con_, "RES", 3), 1);
    EXPECT_EQ(rssrmbc(&con_, "_ALL_", 5), 0);   // the saver goes on
    EXPECT_NE(log().find("The registry file is damaged"), std::string::npos) << log();
    EXPECT_EQ(std::filesystem::file_size(registry()), garbage.size());
}

}  // namespace

namespace {

void set_name(RSKNAMEREC* name, char* buffer, const char* text) {
    std::memcpy(buffer, text, std::strlen(text));
    *name = RSKNAMEREC{32, static_cast<uint16_t>(std::strlen(text)), buffer};
}

// The publication block of a map: the cube name and index in the first three settings, the
// project's settings or their defaults (an unset folder publishes "LOV Tree"), the host options
// verbatim, no line feed after the last line; the map recorded in the registry as published.
TEST_F(ResultRegistration, PublicationBlockAndRecordedMap) {
    RSKOPTREC options;
    std::memset(&options, 0, sizeof options);
    set_name(&options.cube_name.name, options.cube_name.buffer, "DESKCUBE");
    set_name(&options.olap_host.name, options.olap_host.buffer, "hostA");
    RSKOPTREC* saved = con_.current_options;
    RSKRUNBLOCK* saved_run = con_.run_block;
    con_.current_options = &options;
    con_.run_block = nullptr;
    xoptcst("METASERVER", "meta.example", -1);
    xoptcst("METAPORT", "8561", -1);
    char block[2048], map_name[64];
    EXPECT_EQ(create_im_publish_info(&con_, block, sizeof block, map_name, sizeof map_name, 3), 0);
    con_.current_options = saved;
    con_.run_block = saved_run;
    xoptcst("METASERVER", "", 0);
    xoptcst("METAPORT", "", 0);
    EXPECT_STREQ(map_name, "DESKCUBE_3");
    const std::string want = "OLAP_IM_NAME=DESKCUBE_3\nOLAP_CUBE=DESKCUBE_3\nOLAP_IM_DESCRIPTION=DESKCUBE_3\n"
                             "OLAP_HOST=hostA\nOLAP_SCHEMA=QORMain - Olap Schema\nOLAP_IM_FOLDER=LOV Tree\n"
                             "VTQ_HOST=meta.example\nVTQ_REPOSITORY=" + directory_ + "\nVTQ_DOMAIN=DefaultAuth\n"
                             "VTQ_PORT=8561\nVTQ_USER=";
    EXPECT_EQ(std::string(block), want);

    EXPECT_EQ(create_information_map(&con_, map_name, block), 0) << log();
    std::vector<qor::runtime::PublishedMap> maps;
    ASSERT_EQ(qor::runtime::registry_maps(&maps), 0);
    ASSERT_EQ(maps.size(), 1u);
    EXPECT_EQ(maps[0].name, "DESKCUBE_3");
    EXPECT_EQ(maps[0].cube, "DESKCUBE_3");
    EXPECT_EQ(maps[0].folder, "LOV Tree");
    EXPECT_EQ(maps[0].block, want);
}

}  // namespace
