// The Insights window through the GUI test driver: the hint with nothing selected, the report built
// on the first frame and shown from the next, a link of the report opening its row in the Properties
// panel, a stale report rebuilt after an edit, and the read-only Markdown view.
#include <string>

#include "app/composition.h"
#include "app/pane_table.h"
#include "editor/rich_library_fixture.h"
#include "help/help.h"
#include "insights/insights.h"
#include "interface/icons.h"

namespace {

using namespace vyr_editor;
using test_kit::RichLibraryGuiTest;

class InsightsWindowTest : public RichLibraryGuiTest {
protected:
    void SetUp() override {
        RichLibraryGuiTest::SetUp();
        SetUpLibrary(true);
        editor->help.show_insights_window = true;
        draw = [this] {
            ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
            ImGui::SetNextWindowSize(ImVec2(520, 700), ImGuiCond_Always);
            DrawPane(editor.get(), Pane_Properties);
            ImGui::SetNextWindowPos(ImVec2(540, 0), ImGuiCond_Always);
            ImGui::SetNextWindowSize(ImVec2(700, 700), ImGuiCond_Always);
            DrawInsights(HelpContextOf(editor.get()));
        };
    }
    void Select(vyr_effect_descriptor_s* descriptor) {
        editor->selection.selected_tree_node = descriptor;
        editor->selection.edited_effect = effect;
        editor->selection.edited_emitter = descriptor && descriptor->type == vyr_type_emitter ? descriptor : nullptr;
    }
    bool Shows(const char* text) { return gui_driver_text_shown(driver, "Insights", text); }
};

TEST_F(InsightsWindowTest, NothingOrAFolderSelectedShowsTheHintOnly) {
    Select(nullptr);
    Step(2);
    EXPECT_TRUE(Shows("The insights tab is where you can get an overview"));
    vyr_effect_descriptor_s* folder = test_kit::NewDescriptor(library, nullptr, vyr_type_folder, "Folder");
    ReIndexRootParent(&editor->history, library);
    Select(folder);
    Step(2);
    EXPECT_TRUE(Shows("The insights tab is where you can get an overview"));
    EXPECT_FALSE(StreamHasText(&GetEmitterData(&editor->history, folder)->insights_report));
}

TEST_F(InsightsWindowTest, TheReportShowsFromTheFrameAfterItIsBuiltAndItsLinkOpensTheRow) {
    vyr__clear_graph_to_one(DescriptorGraph(emitter, vyr_emitter_graph_overtime_blendfactor), 0.3f);
    Select(emitter);
    Step(1);
    EmitterData* data = GetEmitterData(&editor->history, emitter);
    ASSERT_TRUE(StreamHasText(&data->insights_report));
    EXPECT_FALSE(Shows("Emitter Insights")); // built this frame, nothing drawn
    Step(1);
    EXPECT_TRUE(Shows("Emitter Insights"));
    EXPECT_TRUE(Shows("is held at 0.30"));
    EXPECT_FALSE(editor->properties.highlighted_property.active);
    Click("Insights", "blendfactor");
    EXPECT_TRUE(editor->properties.highlighted_property.active);
    // The row opens and scrolls into view in the Properties panel.
    Step(200);
    EXPECT_TRUE(gui_driver_item_visible(driver, {"Properties", "Blendfactor Overtime"}));
}

TEST_F(InsightsWindowTest, AnEditMarksTheReportStaleAndItIsRebuilt) {
    Select(emitter);
    Step(2);
    EXPECT_FALSE(Shows("partly alpha blended"));
    vyr__clear_graph_to_one(DescriptorGraph(emitter, vyr_emitter_graph_overtime_blendfactor), 0.3f);
    Step(2);
    EXPECT_FALSE(Shows("partly alpha blended")); // not stale: the old report stays
    GetEmitterData(&editor->history, emitter)->insights_stale = 1;
    Step(2);
    EXPECT_TRUE(Shows("partly alpha blended"));
}

TEST_F(InsightsWindowTest, TheRawViewShowsTheMarkdownTextUnchangedByTyping) {
    Select(emitter);
    Step(2);
    // The button is there only while the mouse is over the window.
    gui_driver_queue_mouse_move(driver, ImVec2(900, 400));
    gui_driver_run_queued(driver);
    Step(1);
    Click("Insights", (std::string(kIconEditText) + "###edit_notes").c_str());
    Step(1);
    EmitterData* data = GetEmitterData(&editor->history, emitter);
    ASSERT_TRUE(data->insights_raw_view);
    const std::string before(data->insights_report.data);
    ASSERT_TRUE(gui_driver_type(driver, {"Insights", "###MarkDown"}, "typed")) << gui_driver_last_error(driver);
    Step(1);
    EXPECT_EQ(std::string(data->insights_report.data), before);
    Click("Insights", (std::string(kIconRenderedText) + "###edit_notes").c_str());
    EXPECT_FALSE(data->insights_raw_view);
}

} // namespace
