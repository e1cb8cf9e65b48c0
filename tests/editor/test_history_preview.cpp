// Selection into the preview stage and change processing on a real stage: selecting an effect or an
// emitter runs it, each change tier restarts or refreshes what its tier names (seen on the stage's
// running effect and emitters), every processed edit marks the library unsaved, and the interface
// never writes a record while the stage's update thread runs it.
#include <string>

#include "editor.h"
#include "history_fixture.h"

namespace {

using namespace vyr_editor;
using test_kit::HistoryTest;

class PreviewTest : public HistoryTest {
protected:
    void SetUp() override {
        HistoryTest::SetUp();
        stage = MakePreviewStage();
        effect = test_kit::RichEffect(library, "Fire", 2);
        emitter = effect->children.data[0];
        ReIndexRootParent(&editor->history, library);
        editor->app.update_interval_ms = 1000.0f / 60.0f;
    }
    void Run(int ticks) {
        for (int i = 0; i < ticks; i++) UpdatePreviewStage(&editor->preview, editor->app.update_interval_ms);
        vyr_CompleteStageWork(stage);
    }
    vyr_effect_state_s* Slot() { return &stage->effect_states.data[EffectSlot(editor->preview.preview_effect)]; }
    // The running particle emitter of `descriptor`, or null.
    vyr_particle_emitter_state_s* Running(const vyr_effect_descriptor_s* descriptor) {
        for (vyr_particle_emitter_state_s& state : stage->particle_emitter_states) {
            if (state.descriptor == descriptor && state.common.emitter_properties == descriptor->common.emitter_properties) return &state;
        }
        return nullptr;
    }
    vyr_stage_s* stage = nullptr;
    vyr_effect_descriptor_s* effect = nullptr;
    vyr_effect_descriptor_s* emitter = nullptr;
};

TEST_F(PreviewTest, SelectingAnEffectOrAnEmitterRunsItInThePreviewStage) {
    ASSERT_TRUE(SetCurrentEffect(editor.get(), effect));
    EXPECT_EQ(vyr_GetEffectCount(stage), 1u);
    EXPECT_EQ(Slot()->descriptor, effect);
    EXPECT_EQ(editor->preview.preview_library, library);
    EXPECT_STREQ(editor->selection.edited_effect_name.c_str(), "Fire");
    EXPECT_EQ(GetEmitterData(&editor->history, effect)->revisions.size, 1u) << "the initial revision";
    Run(30);
    EXPECT_GT(vyr_GetParticleCount(stage), 0u);
    const vyr_vec3_t placed = editor->preview.effect_position;

    // Again: no second initial revision, the effect restarts where it was placed.
    editor->preview.effect_position = {9.0f, 9.0f, 9.0f};
    ASSERT_TRUE(SetCurrentEffect(editor.get(), effect));
    EXPECT_EQ(GetEmitterData(&editor->history, effect)->revisions.size, 1u);
    EXPECT_EQ(editor->preview.effect_position.x, 9.0f) << "the same effect is not placed again";
    EXPECT_LT(Slot()->running_time, 1.0);
    (void)placed;

    // An emitter: its root effect runs and the emitter is the edited one; only it plays when asked.
    editor->preview.only_play_selected_emitter = true;
    SetCurrentEmitter(editor.get(), emitter, effect);
    EXPECT_EQ(editor->selection.edited_emitter, emitter);
    EXPECT_EQ(editor->selection.edited_ribbon, nullptr);
    EXPECT_EQ(editor->selection.edited_effect, effect);
    EXPECT_EQ(editor->selection.edited_emitter_data, GetEmitterData(&editor->history, emitter));
    EXPECT_EQ(vyr_GetEffectCount(stage), 1u);
    EXPECT_TRUE(emitter->common.state_flags & VYR_STATE_ENABLED);
    EXPECT_FALSE(effect->children.data[1]->common.state_flags & VYR_STATE_ENABLED);
    EXPECT_EQ(editor->selection.current_path[0], VYR_NONE) << "a Point emitter has no editable path";

    // A descriptor without a record is refused and changes nothing.
    vyr_effect_descriptor_s* stray = test_kit::NewEffect(library, "Stray");
    EXPECT_FALSE(SetCurrentEffect(editor.get(), stray));
    EXPECT_EQ(editor->selection.edited_effect, effect);
}

// Each tier on a running preview: a restart begins the effect again (its running time starts over),
// a refresh copies the new settings into the running emitter and leaves its time alone.
TEST_F(PreviewTest, EachChangeTierRestartsOrRefreshesTheRunningEffect) {
    SetCurrentEmitter(editor.get(), emitter, effect);
    const struct Row {
        const char* what;
        vyr_change_tier tier;
        bool single;
        bool paused;
        bool restarts;
        int32_t redraw;
    } rows[] = {
        {"tier 0: refresh", 0, false, false, false, -1},
        {"tier 1: refresh, redraw count 0 while running", 1, false, false, false, 0},
        {"tier 1: refresh, redraw count 3 while paused", 1, false, true, false, 3},
        {"tier 2: refresh", 2, false, false, false, -1},
        {"tier 3: restart", 3, false, false, true, -1},
        {"tier 4: refresh", 4, false, false, false, -1},
        {"tier 4, single shot: restart", 4, true, false, true, -1},
        {"tier 4, paused: restart", 4, false, true, true, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        RestartEffect(editor.get(), 0.0f);
        Run(20);
        const double time_before = Slot()->running_time;
        ASSERT_GT(time_before, 100.0);
        if (row.single) emitter->common.state_flags |= VYR_STATE_SINGLE;
        else emitter->common.state_flags &= ~VYR_STATE_SINGLE;
        editor->preview.paused = row.paused;
        editor->preview.refresh_frames = -1;
        library->unsaved_changes = 0;
        emitter->common.angle_offset += 0.25f; // the edit the running emitter must see
        EXPECT_TRUE(ProcessChange(editor.get(), row.tier, vyr_change_trigger_always, nullptr));
        vyr_CompleteStageWork(stage);
        EXPECT_EQ(Slot()->running_time < time_before, row.restarts);
        if (!row.restarts) {
            vyr_particle_emitter_state_s* running = Running(emitter);
            ASSERT_NE(running, nullptr);
            EXPECT_EQ(running->common.angle_offset, emitter->common.angle_offset);
        }
        if (row.redraw >= 0) {
            EXPECT_EQ(editor->preview.refresh_frames, row.redraw);
        }
        EXPECT_EQ(library->unsaved_changes, 1) << "every processed edit marks the library";
    }
    EXPECT_STREQ(editor->history.library_tab_label.c_str(), "Unsaved Effect Library###effect_library_tab");
    library->has_file = 1;
    library->name = vyr_str_t<256>("fire.vyr");
    MakeDirty(editor.get());
    EXPECT_STREQ(editor->history.library_tab_label.c_str(), "fire.vyr###effect_library_tab");
}

TEST_F(PreviewTest, AnEmptyStageIgnoresTheTierButTheLibraryIsStillMarked) {
    library->unsaved_changes = 0;
    EXPECT_TRUE(ProcessChange(editor.get(), 3, vyr_change_trigger_always, nullptr));
    EXPECT_EQ(vyr_GetEffectCount(stage), 0u);
    EXPECT_EQ(library->unsaved_changes, 1);
    EXPECT_FALSE(ProcessChange(editor.get(), 3, (vyr_change_trigger)7, nullptr));
}

// A noise force that turns on changes the control profile in a way running particles cannot
// follow: the refresh asks for a restart; a plain settings change does not.
TEST_F(PreviewTest, RefreshAsksForARestartOnlyWhenTheProfileCannotBeFollowed) {
    SetCurrentEmitter(editor.get(), emitter, effect);
    Run(5);
    EXPECT_FALSE(RefreshLiveEmitter(stage, emitter));
    vyr_force_s* noise = vyr__add_emitter_force(emitter, vyr_force_noise);
    ASSERT_NE(noise, nullptr);
    noise->noise_algorithm = 2; // simplex
    EXPECT_TRUE(RefreshLiveEmitter(stage, emitter));
    EXPECT_FALSE(RefreshLiveEmitter(stage, emitter)) << "the running emitter took the new profile";
}

// The stage's update thread ticks while the interface frame is built: the frame waits for it before
// it writes a descriptor record the ticks read (ThreadSanitizer reports any overlap).
TEST_F(PreviewTest, TheInterfaceNeverWritesARecordWhileTheStageRunsIt) {
    vyrCurrentContext->requested_worker_count = 2;
    vyr_ResumeVyrelight();
    SetCurrentEmitter(editor.get(), emitter, effect);
    for (int frame = 0; frame < 60; frame++) {
        UpdatePreviewStage(&editor->preview, editor->app.update_interval_ms); // the update thread takes it
        WaitForPreviewStage(editor.get());                                   // the interface frame begins
        // A curve drag writes a node of a graph the ticks sample for every particle, and rebuilds the
        // graph's sampling cache; a row writes the emitter's angle.
        vyr_graph_s* width = vyr__get_effect_graph_by_index(emitter, vyr_emitter_graph_overtime_width);
        vyr__graph_node(width, 1)->value = 0.5f + 0.01f * (float)(frame % 7);
        vyr__update_lerp_graph(width);
        emitter->common.angle_offset += 0.01f;
        ProcessChange(editor.get(), frame % 5, vyr_change_trigger_always, nullptr);
    }
    vyr_CompleteStageWork(stage);
    EXPECT_EQ(vyr_GetEffectCount(stage), 1u);
    vyr_SuspendVyrelight();
}

} // namespace
