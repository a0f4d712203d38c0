// The HIERARCHY statements of a cube: one per ordering of each hierarchy's runs of crossed members
// (permutations in lexicographic order of positions, combined with those of the runs after), named by
// the cube's name format, and at most kCubeMostOrderings of them with a note when the cap cuts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/output/cube_definitions_internal.h"

namespace {

struct Hierarchy {
    std::vector<std::string> members;
    std::vector<bool> crossed;
};

std::vector<std::string> hierarchies(const std::vector<Hierarchy>& given, int name_format = 1) {
    CubeDefinition cube;
    cube.base_name = "p_0";
    cube.name_format = name_format;
    for (const Hierarchy& h : given) {
        cube.hierarchy_members.push_back(h.members);
        cube.hierarchy_crossed.push_back(h.crossed);
    }
    CubeStep step;
    print_hierarchies(cube, &step);
    EXPECT_EQ(cube.hierarchy_names.size(), step.size());
    return step;
}

}  // namespace

TEST(CubeHierarchies, OrderingsOfCrossedRunsInOrder) {
    struct Case {
        const char* what;
        std::vector<Hierarchy> given;
        std::vector<std::string> want;
    };
    const std::vector<Case> cases = {
        {"a single level is followed by '_'",
         {{{"desk"}, {false}}},
         {"HIERARCHY desk_ LEVELS=( top desk );"}},
        {"one statement per hierarchy, in order",
         {{{"region"}, {false}}, {{"desk"}, {false}}},
         {"HIERARCHY region_ LEVELS=( top region );", "HIERARCHY desk_ LEVELS=( top desk );"}},
        {"a member without the cross mark starts a new run",
         {{{"region", "desk", "trader"}, {false, true, false}}},
         {"HIERARCHY region_desk_trader LEVELS=( top region desk trader );",
          "HIERARCHY desk_region_trader LEVELS=( top desk region trader );"}},
        {"a run of three: 3! orderings, lexicographic by position",
         {{{"a", "b", "c"}, {false, true, true}}},
         {"HIERARCHY a_b_c LEVELS=( top a b c );", "HIERARCHY a_c_b LEVELS=( top a c b );",
          "HIERARCHY b_a_c LEVELS=( top b a c );", "HIERARCHY b_c_a LEVELS=( top b c a );",
          "HIERARCHY c_a_b LEVELS=( top c a b );", "HIERARCHY c_b_a LEVELS=( top c b a );"}},
        {"two runs combine: each ordering of the first with each of the second",
         {{{"a", "b", "c", "d"}, {false, true, false, true}}},
         {"HIERARCHY a_b_c_d LEVELS=( top a b c d );", "HIERARCHY a_b_d_c LEVELS=( top a b d c );",
          "HIERARCHY b_a_c_d LEVELS=( top b a c d );", "HIERARCHY b_a_d_c LEVELS=( top b a d c );"}},
    };
    for (const Case& c : cases) EXPECT_EQ(hierarchies(c.given), c.want) << c.what;
}

TEST(CubeHierarchies, LongNamesNumberTheHierarchies) {
    const std::vector<Hierarchy> given = {{{"obligorcountryregion", "obligorlegalentity"}, {false, true}}};
    // Format 2: a running number, the first and the last level.
    EXPECT_EQ(hierarchies(given, 2),
              (std::vector<std::string>{
                  "HIERARCHY h1_obligorcountryregion_obligorlegalentity LEVELS=( top obligorcountryregion "
                  "obligorlegalentity );",
                  "HIERARCHY h2_obligorlegalentity_obligorcountryregion LEVELS=( top obligorlegalentity "
                  "obligorcountryregion );"}));
    // Format 3 cuts both names to 13 characters.
    EXPECT_EQ(hierarchies(given, 3).back(),
              "HIERARCHY h2_obligorlegale_obligorcountr LEVELS=( top obligorlegalentity obligorcountryregion );");
}

TEST(CubeHierarchies, OrderingsAreCapped) {
    // Eight crossed members have 40320 orderings: the cube writes the first kCubeMostOrderings.
    Hierarchy wide;
    for (char c = 'a'; c <= 'h'; ++c) {
        wide.members.push_back(std::string(1, c));
        wide.crossed.push_back(c != 'a');
    }
    const std::vector<std::string> written = hierarchies({wide, {{"desk"}, {false}}});
    ASSERT_EQ(written.size(), static_cast<size_t>(kCubeMostOrderings) + 1);
    EXPECT_EQ(written.front(), "HIERARCHY a_b_c_d_e_f_g_h LEVELS=( top a b c d e f g h );");
    EXPECT_EQ(written[1], "HIERARCHY a_b_c_d_e_f_h_g LEVELS=( top a b c d e f h g );");
    // A hierarchy after the cap keeps its written order, so that its levels stay in the cube.
    EXPECT_EQ(written.back(), "HIERARCHY desk_ LEVELS=( top desk );");
}
