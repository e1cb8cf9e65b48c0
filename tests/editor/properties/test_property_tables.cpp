// The Properties panel's tables: the sections, groups and rows in their order and number, no key,
// keyword, name or icon cut by its fixed buffer, the name index and its lookups, and for every
// graph row a graph of its type on a fresh descriptor of the row's kind.
#include <string.h>

#include <string>

#include "app/composition.h"
#include "editor/history_fixture.h"

namespace {

using namespace vyr_editor;
using test_kit::HistoryTest;

// Checks the row tables that AddAllProperties builds for the Properties panel: sections hold
// groups, groups hold rows, and the name index leads from a key to the row's place. SetUp builds
// them anew for each test, while the aliases are loaded only by the test that looks them up.
// Counts, names and positions are written out as numbers here, so adding, moving or removing a row
// means updating several of these tests together.
class PropertyTablesTest : public HistoryTest {
protected:
    // The graph tables are filled here because the graph row test hands them to
    // FindDescriptorGraph; the rows themselves come from AddAllProperties.
    void SetUp() override {
        HistoryTest::SetUp();
        SetGraphTypeToIndexes(&editor->graph_tables);
        AddAllProperties(&editor->properties);
    }
    Properties& P() { return editor->properties; }
};

TEST_F(PropertyTablesTest, TheTablesHoldSeventeenSectionsThirtySevenGroupsAndTwoHundredFortyRows) {
    // The order is part of what is checked. Path Settings and Spawn Options each occur twice, once
    // for emitters and once for ribbons, so a name alone does not identify a section; its index or
    // its target has to.
    static const struct {
        const char* name;
        // 1 is an effect, 2 an emitter and 4 a ribbon, as GetSectionIntendedTargetType maps them.
        uint32_t target;
    } kSections[] = {{"Effect Properties", 1},
                     {"Effect Attributes Overtime", 1},
                     {"Emitter Emission Type", 2},
                     {"Path Settings", 2},
                     {"Particle Rotation and Alignment", 2},
                     {"Emitter Options", 2},
                     {"Spawn Options", 2},
                     {"Particle Image", 2},
                     {"Emitter Attributes Overtime", 2},
                     {"Forces", 2},
                     {"Particle Behaviour Overtime", 2},
                     {"Path Settings", 4},
                     {"Ribbon Options", 4},
                     {"Spawn Options", 4},
                     {"Ribbon Image", 4},
                     {"Ribbon Attributes Overtime", 4},
                     {"Ribbon Behaviour", 4}};
    // This stops the test on a mismatch, because the loop below uses the section number to index
    // kSections and would read past its end if there were more sections.
    ASSERT_EQ(P().sections.size, 17u);
    uint32_t groups = 0, rows[3] = {}, indexed[3] = {};
    for (uint32_t s = 0; s < P().sections.size; s++) {
        const vyr_property_section_t& section = P().sections.data[s];
        EXPECT_STREQ(section.name.c_str(), kSections[s].name) << s;
        EXPECT_EQ(section.target, kSections[s].target) << s;
        EXPECT_EQ(section.copy, &CopyEffectSection);
        // The sections lie in three runs: 0 and 1 for the effect, 2 to 10 for emitters and 11 to
        // 16 for ribbons, that is 2 + 9 + 6 = 17. A section inserted in the middle moves these
        // bounds.
        const uint32_t table = s < 2 ? 0 : s < 11 ? 1 : 2;
        for (const vyr_property_group_t& group : section.groups) {
            groups++;
            // A group carries the number of its section, so reordering sections without
            // renumbering their groups fails here.
            EXPECT_EQ(group.section_index, s);
            for (const vyr_property_t& row : group.rows) {
                rows[table]++;
                // The flag counts as 0 or 1, giving the number of indexed rows beside the number
                // of all rows.
                indexed[table] += row.indexed;
            }
        }
    }
    EXPECT_EQ(groups, 37u);
    EXPECT_EQ(rows[0], 27u);
    EXPECT_EQ(rows[1], 125u);
    EXPECT_EQ(rows[2], 88u);
    EXPECT_EQ(indexed[0], 27u);
    EXPECT_EQ(indexed[1], 117u);
    EXPECT_EQ(indexed[2], 84u);
    // The index holds the indexed rows of all three tables: 27 + 117 + 84 = 228. The other 12 of
    // the 240 rows, 8 for emitters and 4 for ribbons, are the sub-panel markers.
    EXPECT_EQ(P().property_index_map.size(), 228u);
}

TEST_F(PropertyTablesTest, NoKeyKeywordNameOrIconIsCutByItsBuffer) {
    // A cut text fills its buffer to the last character.
    for (const vyr_property_section_t& section : P().sections) {
        // A text of exactly 63 characters cannot be told from one that was cut there, so the full
        // length counts as a failure too.
        EXPECT_LT(section.name.characters(), 63u);
        EXPECT_GT(section.icon.characters(), 0u);
        EXPECT_LT(section.icon.characters(), 15u);
        for (const vyr_property_group_t& group : section.groups) {
            EXPECT_LT(group.name.characters(), 63u);
            const std::string name = group.name.c_str();
            // The suffix is ten characters long and stands last, so a name that lost its end loses
            // the suffix as well. A name shorter than ten characters would make substr throw,
            // since the start position wraps around.
            EXPECT_EQ(name.substr(name.size() - 10), "##treenode") << name;
            for (const vyr_property_t& row : group.rows) {
                EXPECT_GT(row.key.characters(), 0u);
                EXPECT_LT(row.key.characters(), 63u) << row.key.c_str();
                EXPECT_LT(row.keywords.characters(), 255u) << row.key.c_str();
                vyr_hasher_s hasher;
                // The hash is computed again from the stored key, without its terminator and with
                // seed 0. CreateProperty has to hash the same bytes, or comparisons of a row's
                // hash with that of an index entry would fail.
                EXPECT_EQ(row.key_hash, vyr_Hash(&hasher, row.key.c_str(), strlen(row.key.c_str()), 0)) << row.key.c_str();
                EXPECT_NE(row.draw, nullptr);
                EXPECT_NE(row.condition, nullptr);
                EXPECT_LT(row.condition_type, (uint32_t)ConditionType_Count);
            }
        }
    }
    // The longest keywords of the tables survive whole.
    const vyr_property_t* longest = FindPropertyRow(&editor->properties, "spawn_distance_max_rate");
    ASSERT_NE(longest, nullptr);
    // At 77 characters this text is longer than the 63 a key may reach, so it would be cut if
    // keywords were given a buffer of the key's size. Comparing the whole text shows that its end
    // is still there.
    EXPECT_STREQ(longest->keywords.c_str(), "spawn distance max rate limit cap over distance travelled trail emission rate");
}

TEST_F(PropertyTablesTest, TheNameIndexFindsEachRowAtItsPlace) {
    static const struct {
        const char* key;
        bool found;
        // The group value packs two numbers: the section times 65536 plus the group's number
        // within it. So 65536 + 2 is group 2 of section 1, and 10 * 65536 + 6 is group 6 of
        // section 10.
        uint32_t section, group, row;
    } kLookups[] = {
        {"r_base_amount", true, 16, 16 * 65536, 0},
        {"effect_offset", true, 0, 0, 0},
        {"open_path_graphs", false, 0, 0, 0},
        {"close_path_Extrusion", false, 0, 0, 0},
        {"r_open_path_graphs", false, 0, 0, 0},
        {"User Spawn Locations", true, 0, 0, 4},
        {"global_emitter_depth", true, 1, 65536 + 2, 13},
        {"emission_type", true, 2, 2 * 65536, 0},
        {"path_separator", true, 2, 2 * 65536 + 1, 1},
        {"path_reverse_direction", true, 3, 3 * 65536, 1},
        {"emitter_forces", true, 9, 9 * 65536, 0},
        {"overtime_curved_alpha", true, 10, 10 * 65536 + 6, 11},
        {"r_path_offset", true, 11, 11 * 65536, 2},
        {"r_overlength_morph_bias", true, 16, 16 * 65536 + 6, 6},
        {"no_such_property", false, 0, 0, 0},
    };
    for (const auto& lookup : kLookups) {
        const uint32_t index = P().property_index_map.GetIndex(lookup.key);
        // A wrong result ends the test here, before VYR_NONE could be used as an index into the
        // entries.
        ASSERT_EQ(index != VYR_NONE, lookup.found) << lookup.key;
        if (!lookup.found) continue;
        const PropertyIndexEntry& entry = P().property_index_map.data.data[index];
        EXPECT_EQ(entry.section, lookup.section) << lookup.key;
        EXPECT_EQ(entry.group, lookup.group) << lookup.key;
        EXPECT_EQ(entry.row, lookup.row) << lookup.key;
        const vyr_property_t* row = FindPropertyRow(&editor->properties, lookup.key);
        ASSERT_NE(row, nullptr);
        EXPECT_STREQ(row->key.c_str(), lookup.key);
        // The row keeps only the low 16 bits of the packed value: for r_overlength_morph_bias, 16
        // * 65536 + 6 becomes 6.
        EXPECT_EQ(row->group_index, lookup.group & 0xFFFFu);
        EXPECT_EQ(entry.key_hash, row->key_hash);
    }
    // The sub-panel markers stay in their group, out of the index.
    const vyr_property_t& opener = P().sections.data[3].groups.data[0].rows.data[0];
    // Markers still take up a row number. This one is row 0 of its group, which is why
    // path_reverse_direction is looked up at row 1 above.
    EXPECT_STREQ(opener.key.c_str(), "open_path_graphs");
    EXPECT_FALSE(opener.indexed);
    EXPECT_EQ(opener.target, (uint32_t)PropertyTarget_Layout);
}

TEST_F(PropertyTablesTest, ASubPropertyNameFindsTheRowThatEditsIt) {
    // SetUp does not make this call, and the expectations on sub-property names below rest on it.
    LoadPropertyMaps(&editor->properties);
    static const struct {
        const char* name;
        const char* row; // null: no row
    } kNames[] = {
        {"base_width", "base_size"},          {"base_height", "base_size"},         {"variation_height", "variation_size"},
        {"overtime_height", "overtime_size"}, {"base_life", "base_lifetime"},       {"base_pitch_spin", "base_spin"},
        {"variation_yaw_spin", "variation_spin"}, {"overtime_roll_spin", "overtime_spin"}, {"overtime_green", "overtime_color"},
        {"overtime_blue", "overtime_color"},  {"global_height", "global_particle_size"}, {"global_yaw_spin", "global_spin"},
        // Row keys keep their own rows; the related keys no row has stay unknown.
        {"base_size", "base_size"},           {"property_emitter_height", "property_emitter_height"},
        {"ribbon_generator_type", nullptr},   {"noise_algorithm", nullptr},         {"no_such_property", nullptr},
    };
    // Each name goes through both lookups, the one for the row and the one for the index entry.
    // They have to agree: both find the same row, or both return null.
    for (const auto& name : kNames) {
        const vyr_property_t* found = FindPropertyRow(&editor->properties, name.name);
        const PropertyIndexEntry* entry = FindPropertyIndex(&P(), name.name);
        if (!name.row) {
            EXPECT_EQ(found, nullptr) << name.name;
            EXPECT_EQ(entry, nullptr) << name.name;
            continue;
        }
        ASSERT_NE(found, nullptr) << name.name;
        EXPECT_STREQ(found->key.c_str(), name.row) << name.name;
        ASSERT_NE(entry, nullptr) << name.name;
        EXPECT_EQ(entry->key_hash, found->key_hash) << "a highlight of the name flashes the row";
    }
    // The aliases sit beside the name index, which still holds the row keys alone; none is a row key.
    EXPECT_EQ(P().property_index_map.size(), 228u);
    EXPECT_EQ(P().property_alias_map.size(), 24u);
    // A name that was both an alias and a row key could lead to two different rows, so each alias
    // must be absent from the name index.
    for (const vyr_key_index_pair_s& pair : P().property_alias_map.map) EXPECT_EQ(P().property_index_map.GetIndex(pair.key), VYR_NONE);
    // A null name is answered with null, like an unknown one.
    EXPECT_EQ(FindPropertyIndex(&P(), nullptr), nullptr);
}

TEST_F(PropertyTablesTest, TheGroupsDrawnFlatAreTheEmissionOffsetAndPathGroups) {
    for (const vyr_property_section_t& section : P().sections) {
        for (const vyr_property_group_t& group : section.groups) {
            const std::string name = group.name.c_str();
            // Groups are told apart by their full name, suffix included, so every group with one
            // of these three names must be flat, whichever section it is in, and every other group
            // must be a tree node.
            const bool flat = name == "Emission Type##treenode" || name == "Emitter Offset##treenode" || name == "Path Settings##treenode";
            EXPECT_EQ(group.tree_node, !flat) << name;
        }
    }
}

TEST_F(PropertyTablesTest, EveryGraphRowNamesAGraphOfAFreshDescriptorOfItsKind) {
    vyr_effect_descriptor_s* effect = test_kit::NewEffect(library, "Fresh");
    vyr_effect_descriptor_s* emitter = test_kit::NewPointEmitter(effect, "E", 10.0f);
    const vyr_str_t<64> ribbon_name("R");
    vyr__add_new_ribbon_to_effect(effect, &ribbon_name);
    // The ribbon is taken as the effect's last child, and the type check after it guards against
    // picking up the emitter instead.
    vyr_effect_descriptor_s* ribbon = effect->children.data[effect->children.size - 1];
    ASSERT_EQ(ribbon->type, (uint32_t)vyr_type_ribbon_emitter);
    uint32_t graph_rows = 0;
    for (uint32_t s = 0; s < P().sections.size; s++) {
        const vyr_property_section_t& section = P().sections.data[s];
        // The section's target chooses the descriptor for all of its rows; whatever is neither
        // effect nor emitter is tried on the ribbon.
        vyr_effect_descriptor_s* kind = section.target == PropertyTarget_Effect ? effect : section.target == PropertyTarget_Emitter ? emitter : ribbon;
        for (const vyr_property_group_t& group : section.groups) {
            for (const vyr_property_t& row : group.rows) {
                if (row.graph_type == vyr_graph_none) continue;
                graph_rows++;
                const vyr_graph_s* graph = FindDescriptorGraph(&editor->graph_tables, kind, row.graph_type);
                ASSERT_NE(graph, nullptr) << row.key.c_str();
                // Finding some graph is not enough: a lookup that landed on a neighbouring graph
                // would return a valid pointer, and only its type shows the mistake.
                EXPECT_EQ(graph->type, row.graph_type) << row.key.c_str();
            }
        }
    }
    // Rows without a graph are skipped above, so the loop would pass without checking anything if
    // the graph types were lost. This lower bound rules that out.
    EXPECT_GT(graph_rows, 100u);
}

TEST_F(PropertyTablesTest, TheIntendedDescriptorOfASectionFollowsItsTarget) {
    // Targets 1, 2 and 4 have a type of their own; 8 and 0 are no section's target and fall back
    // to the effect type.
    static const uint32_t kCases[][2] = {{1, vyr_type_effect}, {2, vyr_type_emitter}, {4, vyr_type_ribbon_emitter}, {8, vyr_type_effect}, {0, vyr_type_effect}};
    for (const auto& c : kCases) EXPECT_EQ(GetSectionIntendedTargetType(c[0]), c[1]) << c[0];
}

TEST_F(PropertyTablesTest, ARowIsBuiltWithItsKeyHashedAndItsFlagsClear) {
    const vyr_property_t row = CreateProperty("path_offset", PropertyTarget_Path, vyr_graph_none, "path offset", &DrawPropertyValue,
                                              &IsPathCondition, ConditionType_Path, nullptr, false);
    // The length counts the terminator: the 11 characters of the key give 12. Code that needs the
    // number of characters has to take one off, or use characters().
    EXPECT_EQ(row.key.length, strlen("path_offset") + 1);
    EXPECT_EQ(row.keywords.length, strlen("path offset") + 1);
    EXPECT_FALSE(row.indexed);
    EXPECT_FALSE(row.matches_search);
    EXPECT_FALSE(row.drawn_as_search_result);
    EXPECT_EQ(row.group_index, 0u);
    const vyr_property_t empty = CreateProperty("", PropertyTarget_Layout, vyr_graph_none, "", &PropertySeparator, &AlwaysTrueCondition,
                                                ConditionType_None, nullptr, true);
    vyr_hasher_s hasher;
    EXPECT_EQ(empty.key_hash, vyr_Hash(&hasher, "", 0, 0)); // zero bytes hashed
    // An empty key still holds its terminator, so its length is 1 and not 0.
    EXPECT_EQ(empty.key.length, 1u);
    // Every row of the three tables but the sub-panel markers is indexed.
    for (const vyr_property_section_t& section : P().sections)
        for (const vyr_property_group_t& group : section.groups)
            for (const vyr_property_t& row : group.rows) {
                const std::string key = row.key.c_str();
                // The search looks anywhere in the key, because the ribbon markers put r_ in
                // front, as in r_open_path_graphs.
                const bool marker = key.find("open_path_") != std::string::npos || key.find("close_path_") != std::string::npos;
                // The comparison works both ways: an indexed marker fails, and so does an ordinary
                // row left out of the index, which a lookup by key could not find.
                EXPECT_EQ(row.indexed, !marker) << key;
            }
}

} // namespace
