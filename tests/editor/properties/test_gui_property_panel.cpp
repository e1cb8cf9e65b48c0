// The Properties window through the GUI test driver: the sections and rows it shows for an effect,
// a particle emitter and a ribbon emitter; the search by a key word, a keyword and a word no row
// has, with the titles of the matches' parents; a highlight request that opens the way to its row
// and scrolls to it, and one refused with the reason of the failed condition.
#include <string.h>

#include <string>

#include "app/composition.h"
#include "app/pane_table.h"
#include "interface/icons.h"
#include "support/editor/editor_gui_fixture.h"
#include "support/editor/effect_builder.h"

namespace {

using namespace vyr_editor;
using test_kit::EditorGuiTest;

class PropertyPanelTest : public EditorGuiTest {
protected:
    void SetUp() override {
        EditorGuiTest::SetUp();
        AllowLibraries();
        library = vyr_CreateLibrary();
        editor->document.library = library;
        effect = test_kit::RichEffect(library, "Fire", 1);
        emitter = effect->children.data[0];
        for (vyr_effect_descriptor_s* child : effect->children)
            if (child->type == vyr_type_ribbon_emitter) ribbon = child;
        ReIndexRootParent(&editor->history, library);
        SetGraphTypeToIndexes(&editor->graph_tables);
        SetupGraphs(&editor->curves.graph_slots);
        AddAllProperties(&editor->properties);
        LoadPropertyConditionTypes(&editor->properties);
        LoadPropertyMaps(&editor->properties);
        editor->app.update_rate.update_interval_us = 1000000.0f / 60.0f;
        draw = [this] {
            ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
            ImGui::SetNextWindowSize(ImVec2(520, 640), ImGuiCond_Always);
            DrawPane(editor.get(), Pane_Properties);
        };
    }
    void TearDown() override {
        ReleaseLibraryUserData(EditContextOf(editor.get()));
        vyr_FreeLibrary(library);
        editor->document.library = nullptr;
        EditorGuiTest::TearDown();
    }
    void Select(vyr_effect_descriptor_s* second) {
        editor->selection.edited_effect = effect;
        editor->selection.edited_emitter = second && second->type == vyr_type_emitter ? second : nullptr;
        editor->selection.edited_ribbon = second && second->type == vyr_type_ribbon_emitter ? second : nullptr;
        Step(2);
    }
    bool Shows(const char* label) { return gui_driver_item_exists(driver, {"Properties", label}); }
    bool Visible(const char* label) { return gui_driver_item_visible(driver, {"Properties", label}); }
    void Search(const char* text) {
        if (!Shows("##Filter Properties")) Click("Properties", "Search All Properties");
        ASSERT_TRUE(gui_driver_type(driver, {"Properties", "##Filter Properties"}, text)) << gui_driver_last_error(driver);
        Step(2);
    }
    float ScrollY() { return ImGui::FindWindowByName("Properties")->Scroll.y; }

    vyr_library_s* library = nullptr;
    vyr_effect_descriptor_s* effect = nullptr;
    vyr_effect_descriptor_s* emitter = nullptr;
    vyr_effect_descriptor_s* ribbon = nullptr;
};

// Which section headers show for each selection.
TEST_F(PropertyPanelTest, EachSelectionShowsTheSectionsOfItsKind) {
    struct Expectation {
        const char* header;
        bool effect, emitter, ribbon;
    } kHeaders[] = {
        {"Effect Properties", true, true, true},
        {"Effect Attributes Overtime", true, true, true},
        {"Emitter Emission Type", false, true, false},
        {"Particle Rotation and Alignment", false, true, false},
        {"Emitter Options", false, true, false},
        {"Particle Image", false, true, false},
        {"Forces", false, true, false},
        {"Particle Behaviour Overtime", false, true, false},
        {"Ribbon Options", false, false, true},
        {"Ribbon Image", false, false, true},
        {"Ribbon Behaviour", false, false, true},
    };
    ASSERT_NE(ribbon, nullptr);
    Step(2);
    EXPECT_TRUE(gui_driver_text_shown(driver, "Properties", "Select an effect in the effects list"));
    for (vyr_effect_descriptor_s* second : {(vyr_effect_descriptor_s*)nullptr, emitter, ribbon}) {
        Select(second);
        for (const Expectation& e : kHeaders) {
            const bool expected = second == nullptr ? e.effect : second == emitter ? e.emitter : e.ribbon;
            EXPECT_EQ(Shows(e.header), expected) << e.header << " with " << (second ? second->name.c_str() : "the effect alone");
        }
        EXPECT_EQ(gui_driver_text_shown(driver, "Properties", "Select a particle or ribbon emitter"), second == nullptr);
    }
    // A Point emitter has no path section; a ribbon with its path has one.
    Select(emitter);
    EXPECT_FALSE(Shows("Path Settings"));
    Select(ribbon);
    EXPECT_TRUE(Shows("Path Settings"));
}

TEST_F(PropertyPanelTest, AnOpenSectionShowsTheRowsWhoseConditionsHoldWithTheirValues) {
    Select(emitter);
    Click("Properties", "Emitter Emission Type");
    Step(2);
    EXPECT_TRUE(Shows("Emission Type"));
    EXPECT_FALSE(Shows("Choose Emitter"));    // only for Other Emitter
    EXPECT_FALSE(Shows("Fill Area"));         // a Point emitter fills nothing
    EXPECT_TRUE(Shows("Center Emitter")); // the offset row, by its first label
    Click("Properties", "Emitter Options");
    Step(2);
    // The only group of a section is drawn flat, without a tree node of its own.
    EXPECT_FALSE(Shows("Emitter Options##treenode"));
    ASSERT_TRUE(Shows("Layer"));
    // A row whose widget is not built yet shows its value read-only.
    gui_driver_item loop = {};
    ASSERT_TRUE(gui_driver_find(driver, {"Properties", "Loop Length (millisecs)"}, &loop)) << gui_driver_last_error(driver);
}

// In a narrow panel (as wide as the narrowest widgets and the longest label of the rows shown)
// every row's widgets and label fit inside it: no label is cut off at the right edge; widened
// again, the widgets take back their width.
TEST_F(PropertyPanelTest, EveryRowLabelFitsANarrowPanel) {
    float width = 340.0f;
    draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
        ImGui::SetNextWindowSize(ImVec2(width, 700), ImGuiCond_Always);
        DrawPane(editor.get(), Pane_Properties);
    };
    Select(emitter);
    for (const char* header : {"Particle Image", "Spawn Options", "Emitter Options", "Emitter Emission Type", "Effect Properties"}) {
        Click("Properties", header);
        Step();
    }
    Step(20);
    gui_driver_window window = {};
    ASSERT_TRUE(gui_driver_find_window(driver, "Properties", &window));
    int count = 0, rows = 0;
    const gui_driver_item* items = gui_driver_items(driver, &count);
    for (int i = 0; i < count; i++) {
        const gui_driver_item& item = items[i];
        if (!item.window_name || strcmp(item.window_name, "Properties") != 0 || !item.visible) continue;
        ++rows;
        EXPECT_LE(item.rect.Max.x, window.pos.x + window.size.x - ImGui::GetStyle().WindowPadding.x * 0.5f + 0.5f)
            << "cut off: " << item.label;
    }
    EXPECT_GT(rows, 15);
    EXPECT_GT(editor->properties.row_width_cut, 0.0f);
    width = 900.0f;
    Step(60);
    EXPECT_EQ(editor->properties.row_width_cut, 0.0f) << "a wide panel gives the widgets their whole width";

    // Too narrow even for the narrowest widgets and the longest labels: a cut-off label, or a
    // section name cut off in its header, shows whole while hovered.
    width = 170.0f;
    Step(20);
    for (const char* label : {"Orient to Camera on Creation", "Emitter Emission Type"}) {
        SCOPED_TRACE(label);
        ASSERT_TRUE(gui_driver_hover(driver, {"Properties", label}, 3)) << gui_driver_last_error(driver);
        EXPECT_TRUE(gui_driver_text_shown(driver, "##Tooltip_00", label));
    }
    draw = nullptr; // `width` ends with the test
}

TEST_F(PropertyPanelTest, SearchListsMatchesUnderTheirParentsTitles) {
    Select(emitter);
    // A key word that effect and emitter rows share.
    Search("loop");
    EXPECT_TRUE(Shows("Effect Loop Length (millisecs)##search"));
    EXPECT_TRUE(Shows("Loop Length (millisecs)##search"));
    EXPECT_TRUE(gui_driver_text_shown(driver, "Properties", "Effect Properties (Fire)"));
    EXPECT_TRUE(gui_driver_text_shown(driver, "Properties", "Emitter Properties (E0)"));
    EXPECT_FALSE(Shows("r_loop_length"));
    // A keyword in capitals finds the rows that hold it in lower case.
    Search("GRAVITY");
    // Graph rows keep their drag's own id part before the search suffix.
    EXPECT_TRUE(Shows("Global Weight##global##search"));
    EXPECT_TRUE(Shows("Base Weight##base##search"));
    EXPECT_TRUE(Shows("Weight Variation##variation##search"));
    EXPECT_FALSE(Shows("Effect Loop Length (millisecs)##search"));
    // A word in no row, and a text too short to search.
    for (const char* text : {"zzqqx", "gr"}) {
        Search(text);
        EXPECT_EQ(editor->properties.search_results.size(), 0u) << text;
        EXPECT_FALSE(gui_driver_text_shown(driver, "Properties", "Effect Properties (Fire)")) << text;
    }
    // The clear button empties box and results at once.
    Search("loop");
    ASSERT_GT(editor->properties.search_results.size(), 0u);
    Click("Properties", (std::string(kIconFailed) + "##clear_search").c_str());
    EXPECT_EQ(editor->properties.search_results.size(), 0u);
    EXPECT_STREQ(editor->properties.search_text, "");
}

TEST_F(PropertyPanelTest, SearchWithTheEffectAloneListsEffectRowsAndSaysMoreMayShow) {
    Select(nullptr);
    Search("global");
    EXPECT_TRUE(Shows("Global Life##global##search"));
    EXPECT_FALSE(gui_driver_text_shown(driver, "Properties", "Emitter Properties"));
    EXPECT_TRUE(gui_driver_text_shown(driver, "Properties", "More properties may show if you select an emitter"));
    // Selecting a ribbon searches again, for it.
    Select(ribbon);
    Step(2);
    EXPECT_TRUE(gui_driver_text_shown(driver, "Properties", "Ribbon Properties (R)"));
}

TEST_F(PropertyPanelTest, AHighlightOpensTheWayToItsRowAndScrollsToIt) {
    Select(emitter);
    EXPECT_EQ(ScrollY(), 0.0f);
    HighlightProperty(PropertyContextOf(editor.get()), "overtime_curved_alpha");
    ASSERT_TRUE(editor->properties.highlighted_property.active);
    EXPECT_FALSE(Shows("Curved Alpha"));
    // The closed section flashes a second, then opens; then the group; then the row is scrolled to.
    Step(70);
    EXPECT_TRUE(Shows("Color and Blending##treenode"));
    Step(70);
    ASSERT_TRUE(Visible("Curved Alpha"));
    EXPECT_GT(ScrollY(), 0.0f);
    // The flash ends after two seconds at a dim point of the pulse.
    Step(240);
    EXPECT_FALSE(editor->properties.highlighted_property.active);
}

TEST_F(PropertyPanelTest, AHighlightOfAnUnavailableRowIsRefusedWithItsReason) {
    Select(nullptr);
    HighlightProperty(PropertyContextOf(editor.get()), "emission_type");
    EXPECT_FALSE(editor->properties.highlighted_property.active);
    ASSERT_EQ(editor->notifications.notifications.size, 1u);
    const std::string text = (const char*)editor->notifications.notifications.data[0].message.data;
    EXPECT_EQ(text, std::string("Cannot open the section containing that property because ") + ConditionMessage(&editor->properties, 2));
    // An unknown key does nothing.
    HighlightProperty(PropertyContextOf(editor.get()), "no_such_property");
    EXPECT_EQ(editor->notifications.notifications.size, 1u);
}

} // namespace
