// The undoable drag and checkbox widgets through the GUI test driver: a drag over many frames is one
// revision, written when it is let go, and undo brings the state's hash back; a drag back to its
// start records nothing but still counts as an edit; each checkbox click is one revision.
#include <string>

#include "editor/history_fixture.h"
#include "support/editor/editor_gui_fixture.h"

namespace {

using namespace vyr_editor;

// The fixture draws three property widgets for an effect and its first emitter in every frame, and
// the tests work them with the mouse. Press, Move and Release split a drag into parts, so a test
// can look at the value, the history and the unsaved state while the button is still down. Edits
// of the emitter land in the effect's history too, which is why the helpers read revisions from
// the effect alone.
constexpr const char* kRowsWindow = "Properties##widgets";

class UndoableWidgetTest : public test_kit::HistoryTestOn<test_kit::EditorGuiTest> {
protected:
    void SetUp() override {
        HistoryTestOn::SetUp();
        effect = test_kit::RichEffect(library, "Fire", 2);
        emitter = effect->children.data[0];
        ReIndexRootParent(&editor->history, library);
        SetGraphTypeToIndexes(&editor->graph_tables);
        FillContextTables();
        SetCurrentEffect(EditContextOf(editor.get()), effect);
        // Undo and redo are checked by state hash, so the starting state must already be in the
        // form that restoring a revision produces. Otherwise a hash could differ for reasons
        // unrelated to the edit.
        RevertChanges(EditContextOf(editor.get()), effect, 0); // revision 0 as undo gives it back
        // Cleared after the setup work, so the tests can expect exactly 1 after their own edit.
        library->unsaved_changes = 0;
        draw = [this] {
            ImGui::SetNextWindowPos(ImVec2(20, 20));
            ImGui::SetNextWindowSize(ImVec2(500, 300));
            ImGui::Begin(kRowsWindow);
            EditContext context = EditContextOf(editor.get());
            // A widget returns true in the frame where it records a revision, so `recorded` counts
            // recordings and not frames in which the value changed.
            recorded += DragFloatProperty(context, effect, "warmup_time", "Warm-up##warmup", &effect->warmup_time, 1.0f, 0.0f,
                                          10000.0f, "%.3f", "Warm-up") ? 1 : 0;
            recorded += DragUIntProperty(context, emitter, "spawn_amount", "Amount##amount",
                                         &vyr__get_shared_emitter_properties(emitter)->spawn_amount, 1.0f, 0, 1000, "") ? 1 : 0;
            recorded += CheckboxFlagProperty(context, emitter, "relative_position", "Relative##relative", &emitter->common.state_flags,
                                             VYR_STATE_RELATIVE_POSITION, "relative position") ? 1 : 0;
            ImGui::End();
        };
        // The widgets have to be drawn before the driver can find them by label.
        Step(2);
    }
    uint32_t Revisions() { return GetEmitterData(&editor->history, effect)->revisions.size; }
    // The newest revision by position, which after an undo is not the current one. The history
    // must not be empty, since size - 1 would wrap around. The reference points into the revision
    // array, so use it before further edits.
    const vyr_effect_change_t& Last() {
        EmitterData* data = GetEmitterData(&editor->history, effect);
        return data->revisions.data[data->revisions.size - 1];
    }
    // Presses on a widget, moves the mouse by `dx` over `frames` frames, and keeps the button down.
    void Press(const char* label, float dx, int frames) {
        // A label that is not found ends only this helper, not the test. On success the button
        // stays down until Release.
        gui_driver_item item;
        ASSERT_TRUE(gui_driver_find(driver, {kRowsWindow, label}, &item)) << gui_driver_last_error(driver);
        start = item.hit_rect.GetCenter();
        gui_driver_queue_mouse_move(driver, start);
        gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Left, true);
        Move(dx, frames);
    }
    // `dx` is relative to where the mouse is now: `at` adds up across calls and is not reset by
    // Press. Two calls with 60 pixels over 15 frames move 4 pixels a frame and end 120 pixels from
    // the start.
    void Move(float dx, int frames) {
        for (int i = 1; i <= frames; ++i) {
            at += dx / (float)frames;
            gui_driver_queue_mouse_move(driver, ImVec2(start.x + at, start.y));
        }
        gui_driver_run_queued(driver);
    }
    void Release() {
        gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Left, false);
        // The widget learns of the release only when a frame is drawn, and the revision is written
        // then. The extra frames make sure this is done before a test looks.
        gui_driver_queue_wait(driver, 2);
        gui_driver_run_queued(driver);
    }
    vyr_effect_descriptor_s* effect = nullptr;
    vyr_effect_descriptor_s* emitter = nullptr;
    uint32_t recorded = 0;
    ImVec2 start = {};
    float at = 0.0f;
};

TEST_F(UndoableWidgetTest, ADragOverThirtyFramesIsOneRevision) {
    const uint32_t before = Revisions();
    const uint64_t hash = HashEffectState(effect);
    const float warmup = effect->warmup_time;
    Press("Warm-up##warmup", 60.0f, 15);
    EXPECT_NE(effect->warmup_time, warmup); // the value follows the drag
    // Recording on every changed frame would already show here, halfway through the drag.
    EXPECT_EQ(Revisions(), before);          // nothing recorded while the button is down
    EXPECT_EQ(library->unsaved_changes, 1u); // but the library differs from its file from the first step on
    Move(60.0f, 15);
    Release();
    ASSERT_EQ(Revisions(), before + 1);
    EXPECT_EQ(recorded, 1u);
    // Still 1 after some thirty moves and the recorded revision: the steps of one drag do not add
    // up.
    EXPECT_EQ(library->unsaved_changes, 1u);
    char expected[160];
    // The description uses %f with six decimals although the widget shows three. In ImGui the part
    // from ### on is an id and is not displayed.
    snprintf(expected, sizeof expected, "Fire (effect): Warm-up changed to %f.###", (double)effect->warmup_time);
    EXPECT_STREQ(Last().description.c_str(), expected);

    ASSERT_TRUE(Undo(EditContextOf(editor.get()), effect));
    EXPECT_EQ(HashEffectState(effect), hash);
    EXPECT_EQ(effect->warmup_time, warmup);
    ASSERT_TRUE(Redo(EditContextOf(editor.get()), effect));
    // Redo is compared with the hash stored in the revision, not with one taken by the test, so it
    // also checks what was recorded.
    EXPECT_EQ(HashEffectState(effect), Last().state_hash);
}

TEST_F(UndoableWidgetTest, AnUnsignedDragIsOneRevisionToo) {
    const uint32_t before = Revisions();
    const uint32_t amount = vyr__get_shared_emitter_properties(emitter)->spawn_amount;
    Press("Amount##amount", 40.0f, 30);
    Release();
    ASSERT_EQ(Revisions(), before + 1);
    EXPECT_GT(vyr__get_shared_emitter_properties(emitter)->spawn_amount, amount);
    // strnlen bounds the copy by the buffer's size, so it works whether or not the text ends in a
    // zero.
    const std::string lines(Last().lines.data, strnlen(Last().lines.data, Last().lines.size));
    EXPECT_EQ(lines.rfind("spawn_amount=", 0), 0u) << lines;
    ASSERT_TRUE(Undo(EditContextOf(editor.get()), effect));
    EXPECT_EQ(vyr__get_shared_emitter_properties(emitter)->spawn_amount, amount);
}

TEST_F(UndoableWidgetTest, ADragBackToItsStartRecordsNothing) {
    const uint32_t before = Revisions();
    const float warmup = effect->warmup_time;
    Press("Warm-up##warmup", 50.0f, 10);
    EXPECT_NE(effect->warmup_time, warmup);
    // 50 pixels in 10 moves are 5 a move, which floats hold exactly, so `at` returns to 0 and the
    // mouse to the pixel it pressed. That is why the value can be compared for equality below.
    Move(-50.0f, 10);
    Release();
    EXPECT_EQ(effect->warmup_time, warmup);
    EXPECT_EQ(Revisions(), before);
    EXPECT_EQ(recorded, 0u);
    EXPECT_EQ(library->unsaved_changes, 1u); // change processing ran before the comparison
}

TEST_F(UndoableWidgetTest, EachCheckboxClickIsOneRevision) {
    const uint32_t before = Revisions();
    const uint32_t flags = emitter->common.state_flags;
    Click(kRowsWindow, "Relative##relative");
    Step(2);
    ASSERT_EQ(Revisions(), before + 1);
    EXPECT_NE(emitter->common.state_flags & VYR_STATE_RELATIVE_POSITION, flags & VYR_STATE_RELATIVE_POSITION);
    // `flags` was taken before the click, so a flag that was set then must be reported as toggled
    // off, and the other way round.
    EXPECT_STREQ(Last().description.c_str(), (flags & VYR_STATE_RELATIVE_POSITION) ? "E0 (particle emitter): relative position toggled off.###"
                                                                                  : "E0 (particle emitter): relative position toggled on.###");
    Click(kRowsWindow, "Relative##relative");
    Step(2);
    // The second click restores the starting value and is recorded all the same, unlike a drag
    // that returns to its start within one press.
    EXPECT_EQ(Revisions(), before + 2);
    EXPECT_EQ(emitter->common.state_flags & VYR_STATE_RELATIVE_POSITION, flags & VYR_STATE_RELATIVE_POSITION);
    EXPECT_EQ(recorded, 2u);
    // One undo takes back only the second click, so the flag again differs from its starting
    // value.
    ASSERT_TRUE(Undo(EditContextOf(editor.get()), effect));
    EXPECT_NE(emitter->common.state_flags & VYR_STATE_RELATIVE_POSITION, flags & VYR_STATE_RELATIVE_POSITION);
}

} // namespace
