// The History window through the GUI test driver, over an effect with three committed edits and
// the preview stage on the CPU: the revisions listed by their descriptions; a click on a revision
// moving the effect to it (its state hash as committed) and marking it current, a click on an
// undone one redoing up to it; the revision saved last marked; the three row buttons (preview
// without changing the effect, a new effect from a revision, selecting what a revision changed);
// Delete History; the two messages shown when there is nothing to list.
#include <math.h>

#include <string>
#include <vector>

#include "app/composition.h"
#include "app/interface_frame.h"
#include "app/pane_table.h"
#include "editor/history_fixture.h"
#include "history/history_tab_context.h"
#include "preview/preview_camera.h"
#include "interface/icons.h"
#include "interface/labels.h"
#include "support/editor/editor_gui_fixture.h"

namespace {

using namespace vyr_editor;

constexpr const char* kHistoryWindow = "History";

class HistoryTabTest : public test_kit::HistoryTestOn<test_kit::EditorGuiTest> {
protected:
    void SetUp() override {
        HistoryTestOn::SetUp();
        RegisterSettings();
        effect = test_kit::RichEffect(library, "Fire", 2);
        SettleLibrary();
        ASSERT_TRUE(SetCurrentEffect(EditContextOf(editor.get()), effect));
        editor->selection.selected_tree_node = effect;
        RevertChanges(EditContextOf(editor.get()), effect, 0);
        hashes.push_back(HashEffectState(effect));
        emitter = effect->children.data[0];
        for (float warmup : {100.0f, 200.0f}) {
            effect->warmup_time = warmup;
            ASSERT_TRUE(RecordPropertyChange(EditContextOf(editor.get()), effect, "warmup_time", "Warm-up", "", VYR_NONE));
            hashes.push_back(HashEffectState(effect));
        }
        vyr__get_shared_emitter_properties(emitter)->spawn_amount = 7;
        ASSERT_TRUE(RecordPropertyChange(EditContextOf(editor.get()), emitter, "spawn_amount", "", "", VYR_NONE));
        hashes.push_back(HashEffectState(effect));
        draw = [this] {
            ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
            ImGui::SetNextWindowSize(ImVec2(700, 400), ImGuiCond_Always);
            DrawPane(editor.get(), Pane_History);
        };
        Step(2);
    }
    EmitterData* Data() { return GetEmitterData(&editor->history, effect); }
    std::string Description(uint32_t i) { return Data()->revisions.data[i].description.c_str(); }
    // The visible text of revision i's button.
    std::string Row(uint32_t i) {
        std::string text = Description(i);
        return text.substr(0, text.size() - 3);
    }
    std::string RowLabel(uint32_t i) { return MakeLabel(Description(i).c_str(), i, "snapshot"); }
    void ClickRevision(uint32_t i) {
        Click(kHistoryWindow, RowLabel(i).c_str());
        Step(2);
    }
    uint32_t Current() {
        uint32_t marked = 0, index = VYR_NONE;
        for (uint32_t i = 0; i < Data()->revisions.size; ++i)
            if (Data()->revisions.data[i].current) ++marked, index = i;
        EXPECT_EQ(marked, 1u) << "one revision is current";
        EXPECT_EQ((int32_t)index, Data()->current_revision);
        return index;
    }
    vyr_effect_descriptor_s* effect = nullptr;
    vyr_effect_descriptor_s* emitter = nullptr;
    std::vector<uint64_t> hashes; // the effect's state after each revision
};

TEST_F(HistoryTabTest, ListsTheRevisionsByTheirDescriptions) {
    ASSERT_EQ(Data()->revisions.size, 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(gui_driver_text_shown(driver, kHistoryWindow, Row(i).c_str())) << Row(i);
        EXPECT_TRUE(gui_driver_item_exists(driver, {kHistoryWindow, RowLabel(i).c_str()}));
    }
    EXPECT_EQ(Row(0), "Fire: Initial revision.");
    EXPECT_EQ(Current(), 3u);
}

TEST_F(HistoryTabTest, AClickRestoresThatRevisionAndMarksItCurrent) {
    for (uint32_t target : {1u, 0u, 2u, 3u, 1u}) {
        SCOPED_TRACE(target);
        ClickRevision(target);
        EXPECT_EQ(Current(), target);
        EXPECT_EQ(HashEffectState(effect), hashes[target]);
        EXPECT_EQ(Data()->revisions.size, 4u) << "moving through the history drops nothing";
    }
    EXPECT_EQ(effect->warmup_time, 100.0f);
    EXPECT_NE(vyr__get_shared_emitter_properties(emitter)->spawn_amount, 7u);
}

TEST_F(HistoryTabTest, TheRevisionSavedLastIsMarked) {
    EXPECT_FALSE(gui_driver_text_shown(driver, kHistoryWindow, "(saved)")) << "nothing saved in this session";
    ClickRevision(2);
    MarkEffectVersionsSaved(&editor->history, library);
    Step(2);
    EXPECT_TRUE(gui_driver_text_shown(driver, kHistoryWindow, (Row(2) + "  (saved)").c_str()));
    ClickRevision(3);
    EXPECT_TRUE(gui_driver_text_shown(driver, kHistoryWindow, (Row(2) + "  (saved)").c_str())) << "the mark stays with the saved revision";
    EXPECT_FALSE(gui_driver_text_shown(driver, kHistoryWindow, (Row(3) + "  (saved)").c_str()));
}

TEST_F(HistoryTabTest, PreviewShowsARevisionWithoutChangingTheEffect) {
    Click(kHistoryWindow, MakeLabel(kIconPreviewRevision, 1, "##").c_str());
    Step(2);
    EXPECT_EQ(Current(), 3u);
    EXPECT_EQ(HashEffectState(effect), hashes[3]);
    vyr_effect_descriptor_s* snapshot = editor->history.history_snapshot;
    ASSERT_NE(snapshot, nullptr);
    EXPECT_EQ(snapshot->warmup_time, 100.0f) << "the copy is at revision 1";
    EXPECT_EQ(std::string(editor->preview.now_playing_text.c_str()), Row(1));
    EXPECT_TRUE(editor->history_tab.snapshot_previewed);
    EXPECT_EQ(library->effects.size, 1u) << "the copy is not in the tree";
    // A second preview replaces the first copy (the allocator's count at the end finds a leak).
    Click(kHistoryWindow, MakeLabel(kIconPreviewRevision, 0, "##").c_str());
    Step(2);
    EXPECT_NE(editor->history.history_snapshot, nullptr);
}

// The status bar names what plays: the selected effect, a previewed revision, then the effect again
// when it is selected anew or restarted.
TEST_F(HistoryTabTest, TheStatusBarNamesWhatPlays) {
    draw = [this] { DrawStatusBar(editor.get()); };
    auto playing = [this](const std::string& name) {
        Step(2);
        return gui_driver_text_shown(driver, "Status", ("Now Playing: " + name).c_str());
    };
    EXPECT_TRUE(playing("Fire"));
    HistoryTabContext rows = HistoryTabContextOf(editor.get());
    PreviewRevision(rows, effect, 1);
    DrainEditQueue(PreviewListenerContextOf(editor.get())); // the frame's end plays the revision's copy
    EXPECT_TRUE(playing(Row(1)));
    ASSERT_TRUE(SetCurrentEffect(EditContextOf(editor.get()), effect));
    EXPECT_TRUE(playing("Fire"));
    editor->preview.now_playing_text = vyr_str_t<512>("");
    RestartEffect(PreviewListenerContextOf(editor.get()), 0.0f);
    EXPECT_TRUE(playing("Fire"));
}

TEST_F(HistoryTabTest, APreviewedRevisionIsPlacedOnTheFloorInView) {
    // The preview camera takes the effect's own settings: 10 above the floor, looking nearly straight down.
    vyr_preview_camera_settings_s* settings = vyr__effect_camera_settings(effect);
    ASSERT_NE(settings, nullptr);
    settings->camera.floor_height = -2.0f;
    settings->preview_effect_z_offset = 20.0f;
    settings->camera.position_x = 3.0f;
    settings->camera.position_y = 8.0f;
    settings->camera.position_z = 1.0f;
    settings->camera.pitch = -1.5f;
    settings->camera.yaw = 0.0f;
    HistoryTabContext rows = HistoryTabContextOf(editor.get());
    PreviewRevision(rows, effect, 1);
    DrainEditQueue(PreviewListenerContextOf(editor.get())); // the frame's end plays the revision's copy
    const vyr_vec3_t at = editor->preview.effect_position;
    EXPECT_FLOAT_EQ(at.y, -2.0f) << "on the floor";
    EXPECT_LT(fabsf(at.x - 3.0f) + fabsf(at.z - 1.0f), 1.0f) << "below the camera";
    // Looking up, the floor is never met: the effect is at the reach along the view.
    settings->camera.pitch = 0.5f;
    PreviewRevision(rows, effect, 1);
    DrainEditQueue(PreviewListenerContextOf(editor.get())); // the frame's end plays the revision's copy
    const vyr_vec3_t up = editor->preview.effect_position;
    EXPECT_GT(up.y, 8.0f);
    EXPECT_NEAR(sqrtf((up.x - 3.0f) * (up.x - 3.0f) + (up.y - 8.0f) * (up.y - 8.0f) + (up.z - 1.0f) * (up.z - 1.0f)), 20.0f, 1e-3f);
}

TEST_F(HistoryTabTest, NewEffectFromARevisionIsAddedUnderAFreeName) {
    library->unsaved_changes = 0;
    Click(kHistoryWindow, MakeLabel(kIconNewFromRevision, 1, "##").c_str());
    Step(2);
    ASSERT_EQ(library->effects.size, 2u);
    vyr_effect_descriptor_s* added = library->effects.data[1];
    EXPECT_STREQ(added->name.c_str(), "Fire.1");
    EXPECT_EQ(added->warmup_time, 100.0f);
    EXPECT_EQ(editor->selection.edited_effect, added);
    EXPECT_TRUE(library->unsaved_changes);
    EXPECT_EQ(GetEmitterData(&editor->history, effect)->current_revision, 3) << "the source keeps its revision";
    EXPECT_EQ(HashEffectState(effect), hashes[3]);
}

TEST_F(HistoryTabTest, SelectPicksWhatTheRevisionChanged) {
    editor->selection.selected_tree_node = effect;
    Click(kHistoryWindow, MakeLabel(kIconSelectChanged, 3, "##").c_str());
    Step(2);
    EXPECT_EQ(editor->selection.edited_emitter, emitter);
    EXPECT_EQ(Current(), 3u) << "nothing is undone";
    Click(kHistoryWindow, MakeLabel(kIconSelectChanged, 1, "##").c_str());
    Step(2);
    EXPECT_EQ(editor->selection.selected_tree_node, effect);
    EXPECT_EQ(editor->selection.edited_emitter, nullptr);
}

TEST_F(HistoryTabTest, DeleteHistoryKeepsTheFirstRevisionAndMessagesShowWhenNothingIsListed) {
    Click(kHistoryWindow, "Delete History");
    Step(2);
    EXPECT_EQ(Data()->revisions.size, 1u);
    EXPECT_EQ(Current(), 0u);
    EXPECT_FALSE(gui_driver_item_exists(driver, {kHistoryWindow, RowLabel(1).c_str()}));

    UnSetCurrentEffect(EditContextOf(editor.get()));
    Step(2);
    EXPECT_TRUE(gui_driver_text_shown(driver, kHistoryWindow, "Select an emitter in the effects list"));
    ASSERT_TRUE(SetCurrentEffect(EditContextOf(editor.get()), effect));
    Data()->revisions.size = 0; // as an effect without a history yet shows it
    Step(2);
    EXPECT_TRUE(gui_driver_text_shown(driver, kHistoryWindow, "No changes made to this effect in this session yet."));
    Data()->revisions.size = 1;
}

} // namespace
