// The tool bar and the status bar drawn through the GUI test driver: the status items of each
// documented state, the playing and paused items over a real preview stage running a small effect
// (with the single-step button), the tool bar's disabled buttons, the new-library button's two
// paths, and where both bars sit.
#include <string>
#include <vector>

#include "app/interface_frame.h"
#include "interface/icons.h"
#include "support/editor/editor_gui_fixture.h"
#include "support/editor/effect_builder.h"

namespace {

using test_kit::EditorGuiTest;
using test_kit::kDisplayHeight;
using test_kit::kDisplayWidth;

using vyr_editor::kIconCopy;
using vyr_editor::kIconCut;
using vyr_editor::kIconMoveDown;
using vyr_editor::kIconMoveUp;
using vyr_editor::kIconNew;
using vyr_editor::kIconOpen;
using vyr_editor::kIconPaste;

// The base fixture runs `draw` for the frames a test steps through, so a test changes editor state
// first, steps, and then asks the driver what those frames showed.
class BarTest : public EditorGuiTest {
protected:
    void SetUp() override {
        EditorGuiTest::SetUp();
        // The main menu is not drawn here, so its height is set by hand; the layout test at the
        // end expects the tool bar's top at this same 19.
        editor->ui.menu_bar_height = 19.0f;
        // The flag is cleared before the bars are drawn and read after them, so a frame adds at
        // most one to `commands`. Without the reset, one press would be counted again on the
        // following frames.
        draw = [this] {
            editor->library_pane.menu_command_done = false;
            DrawMenuBar(editor.get());
            DrawStatusBar(editor.get());
            if (editor->library_pane.menu_command_done) ++commands;
        };
    }
    // Looks in the "Status" window alone, so the same words drawn elsewhere would not satisfy a
    // check.
    bool Shown(const char* text) { return gui_driver_text_shown(driver, "Status", text); }
    int commands = 0;
};

TEST_F(BarTest, StatusItemsForEachState) {
    struct Case {
        const char* state;
        int32_t autoplay;
        bool trail;
        int32_t hint;
        bool file_op;
        int32_t mode;
        bool paused;
        std::vector<const char*> shown;
        std::vector<const char*> hidden;
    };
    // The autoplay number selects the wording: 5 gives "Every 5 seconds", 0 gives "Disabled" and
    // -1 gives "When Effect Ends". The file operation and sprite-sheet rows are paused as well, to
    // show that either one suppresses "PAUSED".
    const Case cases[] = {
        {"live", 5, false, 0, false, 0, false, {"Autoplay Effect: Every 5 seconds", "FPS: 60"}, {"PAUSED", "Trail Mode", "Now Playing"}},
        {"autoplay off", 0, false, 0, false, 0, false, {"Autoplay Effect: Disabled", "FPS: 60"}, {"PAUSED"}},
        {"autoplay when ends", -1, false, 0, false, 0, false, {"Autoplay Effect: When Effect Ends"}, {}},
        {"trail with hint", 0, true, 3, false, 0, false, {"Trail Mode Active (Timeout: 3)", "FPS: 60"}, {}},
        {"trail", 0, true, 0, false, 0, false, {"Trail Mode Active"}, {"Timeout"}},
        {"file operation", 0, false, 0, true, 0, true, {"Autoplay Effect: Disabled", "FPS: 60"}, {"PAUSED", "Now Playing"}},
        {"sprite-sheet mode", 0, false, 0, false, vyr_editor::PreviewMode_SpriteSheet, true, {"FPS: 60"}, {"PAUSED", "Now Playing"}},
        {"paused, nothing playing", 0, false, 0, false, 0, true, {"PAUSED"}, {"FPS", "millisecs", "Now Playing"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        // All rows share one editor, so each field a row depends on is assigned again here; a
        // value left from the row before would otherwise decide the result.
        editor->preview.autoplay_effect = c.autoplay;
        editor->preview.preview_trail_mode = c.trail;
        editor->preview.trail_mode_hint_seconds = c.hint;
        editor->jobs.file_op_pending = c.file_op;
        editor->preview.preview_mode = (vyr_editor::PreviewMode)c.mode;
        editor->preview.paused = c.paused;
        editor->app.fps = 60;
        Step(2);
        for (const char* text : c.shown) EXPECT_TRUE(Shown(text)) << text;
        for (const char* text : c.hidden) EXPECT_FALSE(Shown(text)) << text;
        // Holds for the paused rows too: no effect is playing in this test, so there is nothing to
        // step.
        EXPECT_FALSE(gui_driver_item_exists(driver, {"Status", "Next Frame (N)"}));
    }
}

TEST_F(BarTest, DisabledButtonsCannotBePressed) {
    const char* buttons[] = {kIconCopy, kIconCut, kIconPaste, kIconMoveUp, kIconMoveDown};
    Step(2);
    for (const char* button : buttons) {
        EXPECT_TRUE(gui_driver_item_disabled(driver, {"MenuBar", button}));
        // Clicks although the button is disabled; the total of 0 checked after the loop shows that
        // none of the five clicks ran a command.
        Click("MenuBar", button);
        Step();
    }
    EXPECT_EQ(commands, 0);

    // The four flags are raised together, so this part shows that the buttons become enabled, not
    // which flag governs which button.
    editor->library_pane.edit_has_selection = true;
    editor->library_pane.edit_can_paste = true;
    editor->library_pane.edit_can_move_up = true;
    editor->library_pane.edit_can_move_down = true;
    Step(2);
    for (const char* button : buttons) {
        SCOPED_TRACE(button);
        EXPECT_FALSE(gui_driver_item_disabled(driver, {"MenuBar", button}));
        // Comparing with the count just before the click proves one command per press and lets the
        // trace name the button that failed.
        int before = commands;
        Click("MenuBar", button);
        EXPECT_EQ(commands, before + 1);
    }
    Click("MenuBar", kIconOpen);
    // Five edit buttons and then Open, with one command counted for each, make 6.
    EXPECT_EQ(commands, 6);
}

TEST_F(BarTest, NewLibraryAsksFirstOnlyWithUnsavedChanges) {
    vyr_library_s record = {};  // only the flag the button reads
    vyr_library_s* library = &record;
    editor->document.library = library;
    Step(2);
    // The counter starts at 7 so that its reset to 0 on the direct path below can be seen;
    // starting from 0 would prove nothing.
    library->unsaved_changes = 1;
    editor->jobs.request_counter = 7;
    Click("MenuBar", kIconNew);
    EXPECT_TRUE(editor->ui.confirm_save_requested);
    EXPECT_EQ(editor->ui.confirm_save_action, 1);
    EXPECT_EQ(editor->ui.confirm_save_message,
              "There are unsaved changes, do you want to save them before creating a new library?");
    // While the question is open no request may be queued, or the library would be replaced before
    // the user answers.
    EXPECT_EQ(editor->jobs.request_code.load(), 0u);

    // The first click's request is withdrawn by hand, so finding it set after the second click
    // could only mean that the button asked again.
    editor->ui.confirm_save_requested = false;
    library->unsaved_changes = 0;
    Click("MenuBar", kIconNew);
    EXPECT_FALSE(editor->ui.confirm_save_requested);
    EXPECT_EQ(editor->jobs.request_code.load(), 1u);
    EXPECT_EQ(editor->jobs.request_counter.load(), 0u);
    // `record` lives on this function's stack, so the editor must let go of it before the test
    // returns and the fixture is torn down.
    editor->document.library = nullptr;
}

TEST_F(BarTest, BarsSpanTheWidthUnderTheMenuAndOnTheBottomEdge) {
    // Both bars are 37 units high times the scale: 37 at scale 1 and 74 at scale 2, where the
    // status bar's top is 74 above the bottom edge. The tool bar's top stays at 19, since
    // `menu_bar_height` is taken as it is.
    for (float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        editor->ui.ui_scale = scale;
        Step(3);
        gui_driver_window tool = {}, status = {};
        ASSERT_TRUE(gui_driver_find_window(driver, "MenuBar", &tool));
        ASSERT_TRUE(gui_driver_find_window(driver, "Status", &status));
        EXPECT_FLOAT_EQ(tool.pos.y, 19.0f);
        EXPECT_FLOAT_EQ(tool.size.x, kDisplayWidth);
        EXPECT_FLOAT_EQ(tool.size.y, 37.0f * scale);
        EXPECT_FLOAT_EQ(status.pos.y, kDisplayHeight - 37.0f * scale);
        EXPECT_FLOAT_EQ(status.size.x, kDisplayWidth);
    }
}

// A preview stage running a small fountain effect (one emitter, 100 particles a second, each living
// a second), stepped on the calling thread by fixed 20 ms updates, the way the main loop updates
// the preview; the editor shows it as its preview effect "Sparks".
class PlayingBarTest : public BarTest {
protected:
    // A whole number of milliseconds, so a single update moves the truncated effect time by
    // exactly 20.
    static constexpr double kUpdateMs = 20.0;

    void SetUp() override {
        // The base set-up comes first because the lines below write into the editor it provides.
        BarTest::SetUp();
        ASSERT_TRUE(fountain.Make());
        library = fountain.library, effect_template = fountain.effect_template, stage = fountain.stage;
        handle = vyr_AddEffectTemplateToStage(stage, effect_template);
        ASSERT_NE(handle, VYR_INVALID_EFFECT_HANDLE);
        editor->preview.preview_stage = stage;
        editor->preview.preview_effect = handle;
        editor->preview.now_playing_text = "Sparks";
        // An arbitrary count set by hand; the bar is expected to print it as it stands, while the
        // CPU count comes from the stage.
        editor->preview.gpu_particle_count = 7;
        editor->app.fps = 60;
    }
    void TearDown() override {
        // The editor's pointer is cleared before the fountain frees the stage, so nothing that
        // runs during tear-down can reach a freed stage.
        editor->preview.preview_stage = nullptr;
        fountain.Free();
        BarTest::TearDown();
    }

    // One update of the preview, as the main loop runs it.
    void Update() {
        vyr_UpdateStage(stage, kUpdateMs);
        vyr_CompleteStageWork(stage);
    }
    // The effect's time as its state row keeps it, in whole milliseconds.
    int32_t EffectMs() const { return (int32_t)stage->effect_states.data[handle & 0xFFFFu].age; }
    // The format must take exactly one int32_t; a result longer than 63 characters would be cut
    // off by snprintf.
    std::string Text(const char* format, int32_t value) const {
        char text[64];
        snprintf(text, sizeof text, format, value);
        return text;
    }

    // Owns the library, template and stage; the pointers below are borrowed from it and end with
    // `Free()`.
    test_kit::FountainStage fountain;
    vyr_library_s* library = nullptr;
    vyr_effect_template_s* effect_template = nullptr;
    vyr_stage_s* stage = nullptr;
    uint32_t handle = VYR_INVALID_EFFECT_HANDLE;
};

TEST_F(PlayingBarTest, PlayingAndPausedItemsWhileAnEffectRuns) {
    // Five updates of 20 ms bring the effect to about 100 ms, long enough to have spawned
    // particles and too short for a one-second particle to have died.
    for (int i = 0; i < 5; i++) Update();
    ASSERT_GT(vyr_GetEffectCount(stage), 0u);
    const int32_t particles = (int32_t)vyr_GetParticleCount(stage);
    ASSERT_GT(particles, 0) << "the fountain spawned nothing";
    ASSERT_GT(EffectMs(), 0);
    // The expected texts can be built once, before the loop, because drawing frames does not
    // update the stage: the count and the time stay the same for all rows.
    const std::string cpu = Text("CPU Particles: %i", particles);
    const std::string time = Text(" - %i millisecs", EffectMs());

    struct Case {
        const char* state;
        bool file_op;
        int32_t mode;
        bool paused;
        bool playing;  // the playing group shows
        bool time;     // the paused time and the "Next Frame (N)" button show
        bool fps;
    };
    // Only the live, paused row has the time and the step button, and it is also the one without
    // FPS. The file operation row is paused too, yet shows neither the playing group nor "PAUSED".
    const Case cases[] = {
        {"live, running", false, 0, false, true, false, true},
        {"live, paused", false, 0, true, true, true, false},
        {"file operation", true, 0, true, false, false, true},
        {"playback mode", false, vyr_editor::PreviewMode_SpriteData, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        editor->jobs.file_op_pending = c.file_op;
        editor->preview.preview_mode = (vyr_editor::PreviewMode)c.mode;
        editor->preview.paused = c.paused;
        Step(2);
        EXPECT_EQ(Shown("Now Playing: Sparks"), c.playing);
        EXPECT_EQ(Shown(cpu.c_str()), c.playing) << cpu;
        EXPECT_EQ(Shown("GPU Particles: 7"), c.playing);
        EXPECT_EQ(Shown("Ribbons: 0"), c.playing);
        EXPECT_EQ(Shown("PAUSED"), c.paused && c.mode == 0 && !c.file_op);
        EXPECT_EQ(Shown(time.c_str()), c.time) << time;
        EXPECT_EQ(gui_driver_item_exists(driver, {"Status", "Next Frame (N)"}), c.time);
        EXPECT_EQ(Shown("FPS: 60"), c.fps);
    }
}

TEST_F(PlayingBarTest, NextFrameRequestsOneUpdateOfThePausedPreview) {
    // Three updates put the effect at about 60 ms, so the single step later should bring it to
    // about 80.
    for (int i = 0; i < 3; i++) Update();
    editor->preview.paused = true;
    Step(2);
    const int32_t before = EffectMs();
    EXPECT_TRUE(Shown(Text(" - %i millisecs", before).c_str()));

    // The click only raises a flag; the effect does not advance until `Update()` is called further
    // down.
    Click("Status", "Next Frame (N)");
    EXPECT_TRUE(editor->preview.step_requested);
    // Paused, the frames drawn meanwhile change nothing: the time stands until the step is taken.
    Step(3);
    EXPECT_EQ(EffectMs(), before);
    EXPECT_TRUE(Shown(Text(" - %i millisecs", before).c_str()));

    // The main loop takes the request with one update of the preview.
    editor->preview.step_requested = false;
    Update();
    Step(2);
    EXPECT_EQ(EffectMs(), before + (int32_t)kUpdateMs);
    EXPECT_TRUE(Shown(Text(" - %i millisecs", before + (int32_t)kUpdateMs).c_str()));
    // The count is read again after the step, so the bar must show the stage's present number and
    // not the one from before the click.
    EXPECT_TRUE(Shown(Text("CPU Particles: %i", (int32_t)vyr_GetParticleCount(stage)).c_str()));
    EXPECT_FALSE(editor->preview.step_requested);
}

} // namespace
