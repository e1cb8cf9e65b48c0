// The name tables: what combos list (key order), what the path toolbar lists (insertion order),
// and the easing preview curves.
#include <math.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "interface/name_tables.h"
#include "support/editor/editor_fixture.h"

namespace {

using test_kit::EditorTest;

// Names as a combo lists them: the sorted pairs, ascending key.
std::vector<std::string> InKeyOrder(const vyr_storage_map_t<const char*>& table) {
    std::vector<std::string> names;
    // The map holds the keys in sorted order, and the index in a pair leads back to its row in
    // data, which stays in insertion order.
    for (const vyr_key_index_pair_s& pair : table.map) names.push_back(table.data[pair.index]);
    return names;
}

// Names as the path toolbar lists them: the values, insertion order.
std::vector<std::string> InInsertionOrder(const vyr_storage_map_t<const char*>& table) {
    std::vector<std::string> names;
    // Copying into std::string makes the later vector comparisons compare text rather than
    // pointers.
    for (const char* name : table.data) names.push_back(name);
    return names;
}

// GoogleTest builds a new fixture for each test, so the tables are filled again before every one
// and a test may rebuild them without affecting the next.
class NameTables : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        InitNameTables(&editor->names);
        InitEasingCurves(&editor->names);
    }
};

TEST_F(NameTables, CombosListRowsInKeyOrder) {
    // This table tells the two orders apart: "Align to Vector" was inserted third but has the
    // highest key, so it comes last here and third in the insertion order below.
    EXPECT_EQ(InKeyOrder(editor->names.billboarding_names),
              (std::vector<std::string>{"Align to Camera", "Free Align", "Align to Camera and Vector", "Align to Vector"}));
    EXPECT_EQ(InInsertionOrder(editor->names.billboarding_names),
              (std::vector<std::string>{"Align to Camera", "Free Align", "Align to Vector", "Align to Camera and Vector"}));
    EXPECT_EQ(InKeyOrder(editor->names.easing_names),
              (std::vector<std::string>{"Constant", "In Cubic", "Out Cubic", "In Out Cubic", "Linear", "Smooth Step", "Out In Cubic"}));
    EXPECT_EQ(InKeyOrder(editor->names.emission_type_names),
              (std::vector<std::string>{"Point", "Area", "Line", "Ellipse", "Cylinder", "Icosphere", "Path", "Other Emitter",
                                        "Spawn on Ribbon", "Disc", "User"}));
    // Keys are not positions in this list: "specify pitch" is seventh here, yet LookupsByValue
    // finds it under 0x40 and finds no row under 0.
    EXPECT_EQ(InKeyOrder(editor->names.angle_setting_names),
              (std::vector<std::string>{"align roll", "random roll", "specify roll", "align with emission", "random pitch",
                                        "random yaw", "specify pitch", "specify yaw"}));
    // Four names, but the keys do not run from 0 to 3: LookupsByValue expects no row under 2.
    EXPECT_EQ(InKeyOrder(editor->names.ribbon_emission_type_names), (std::vector<std::string>{"Point", "Area", "Ellipse", "Cylinder"}));
}

TEST_F(NameTables, PathToolbarListsTheFifteenPresetPaths) {
    std::vector<std::string> names = InInsertionOrder(editor->names.preset_path_names);
    // Stops the test on a wrong count, since front(), names[9] and back() would read outside a
    // list that is too short.
    ASSERT_EQ(names.size(), 15u);
    EXPECT_EQ(names.front(), "Vertical Line");
    EXPECT_EQ(names[9], "Whispy Loop");
    EXPECT_EQ(names.back(), "Meander");
}

TEST_F(NameTables, LookupsByValue) {
    struct Case {
        const vyr_storage_map_t<const char*>* table;
        uint64_t key;
        const char* name; // null: the table has no row
    } cases[] = {
        {&editor->names.view_mode_names, 0, nullptr},
        {&editor->names.view_mode_names, 3, nullptr},
        {&editor->names.view_mode_names, 4, "2D Flat"},
        {&editor->names.angle_setting_names, 0, nullptr},
        {&editor->names.angle_setting_names, 0x40, "specify pitch"},
        {&editor->names.emission_direction_names, 5, "Path Gradient"},
        {&editor->names.noise_algorithm_names, 3, "Curl"},
        {&editor->names.end_behaviour_names, 2, "Let Free"},
        {&editor->names.path_extrusion_names, 1, "Linear Extrusion"},
        {&editor->names.ribbon_orientation_names, 2, "Frenet Serret Frame"},
        {&editor->names.sprite_data_interpolation_names, 1, "GPU Interpolation"},
        {&editor->names.ribbon_emission_type_names, 2, nullptr},
    };
    for (const Case& c : cases) {
        // GetIndex turns a key into a position in data, or 0xFFFFFFFF when the key has no row.
        uint32_t index = c.table->GetIndex(c.key);
        if (!c.name) {
            EXPECT_EQ(index, 0xFFFFFFFFu) << c.key;
        } else {
            // Has to be an ASSERT: the missing-row value used as an index on the next line would
            // read far outside data.
            ASSERT_NE(index, 0xFFFFFFFFu) << c.name;
            EXPECT_STREQ(c.table->data[index], c.name);
        }
    }
    // These three are indexed directly, without GetIndex, so the position of an entry is itself
    // what is checked.
    EXPECT_STREQ(editor->names.vector_align_names[3], "Vector is Path Gradient");
    EXPECT_STREQ(vyr_editor::export_options[1], "Animation Strip");
    EXPECT_STREQ(vyr_editor::export_color_options[2], "Grey Scale");
}

TEST_F(NameTables, EasingCurvesRunFromZeroTowardsOne) {
    struct Case {
        uint32_t easing;
        uint32_t points;
        // Linear steps by 1/64, so its 64th point stops at 63/64 = 0.984375; the others step by
        // 1/63 and reach exactly 1.
        double last_x;
        double y_at_quarter; // y at x = 16/63 (16/64 for linear)
    } cases[] = {
        {vyr_easing_linear, 64, 0.984375, 0.25},
        {vyr_easing_smoothstep, 64, 1.0, pow(16.0 / 63, 2) * (3 - 2 * 16.0 / 63)},
        {vyr_easing_out_in, 64, 1.0, (16.0 / 63) * (2 - 2 * 16.0 / 63)},
        {vyr_easing_in_cubic, 64, 1.0, pow(16.0 / 63, 3)},
        {vyr_easing_out_cubic, 64, 1.0, 1 - pow(1 - 16.0 / 63, 3)},
        {vyr_easing_in_out_cubic, 64, 1.0, 4 * pow(16.0 / 63, 3)},
    };
    // The six curves in cases plus the constant one, which has only two points and is checked
    // separately below.
    ASSERT_EQ(editor->names.easing_curves.size(), 7u);
    for (const Case& c : cases) {
        uint32_t index = editor->names.easing_curves.GetIndex(c.easing);
        ASSERT_NE(index, 0xFFFFFFFFu);
        const vyr_vector_t<vyr_editor::PlotPoint>& curve = editor->names.easing_curves.data[index];
        // Guards the reads of point 16 and of the last point.
        ASSERT_EQ(curve.size, c.points) << c.easing;
        EXPECT_EQ(curve[0].x, 0.0);
        EXPECT_EQ(curve[c.points - 1].x, c.last_x) << c.easing;
        // Allows a few units of rounding, because the expected value may be worked out in a
        // different order of operations.
        EXPECT_DOUBLE_EQ(curve[16].y, c.y_at_quarter) << c.easing;
    }
    const vyr_vector_t<vyr_editor::PlotPoint>& constant = editor->names.easing_curves.data[editor->names.easing_curves.GetIndex(vyr_easing_constant)];
    ASSERT_EQ(constant.size, 2u);
    EXPECT_EQ(constant[1].x, 1.0);
    EXPECT_EQ(constant[1].y, 0.5);
    // Curves that meet at the middle are continuous there, and every curve ends at 1.
    EXPECT_DOUBLE_EQ(vyr_editor::EasingCurveValue(vyr_easing_out_in, 0.5), 0.5);
    // The first-half formula gives 4 * 0.5^3 = 0.5 at the middle.
    EXPECT_DOUBLE_EQ(vyr_editor::EasingCurveValue(vyr_easing_in_out_cubic, 0.5), 0.5);
    // The first-half formula x * (2 - 2x) would give 0 here, so this shows that the second half
    // uses its own.
    EXPECT_DOUBLE_EQ(vyr_editor::EasingCurveValue(vyr_easing_out_in, 1.0), 1.0);
    // Building the curves again reuses their memory rather than leaking it.
    InitEasingCurves(&editor->names);
    // Still seven: a rebuild replaces the rows under their keys and appends none.
    EXPECT_EQ(editor->names.easing_curves.size(), 7u);
}

TEST(ForceNames, KindsAndSpacesHaveTheirWordsAndUnknownOnesAFallback) {
    EXPECT_STREQ(vyr_editor::ForceTypeToString(vyr_force_noise), "Noise");
    // A kind without a word of its own gets the general one.
    EXPECT_STREQ(vyr_editor::ForceTypeToString(5), "Force");
    EXPECT_STREQ(vyr_editor::ForceSpaceToString(vyr_force_space_emitter), "Emitter");
    EXPECT_STREQ(vyr_editor::ForceSpaceToString(0), "World");
    // Same word as for 0, so the text alone cannot tell an unknown space from that one.
    EXPECT_STREQ(vyr_editor::ForceSpaceToString(3), "World");
}

} // namespace
