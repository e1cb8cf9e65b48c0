// Selection into the preview stage and change processing on a real stage: selecting an effect or an
// emitter runs it, each change tier restarts or refreshes what its tier names (seen on the stage's
// running effect and emitters) when the frame's end drains the edit queue, every processed edit marks
// the library unsaved at once, and the interface never writes a record while the stage's update
// thread runs it.
#include <string>

#include "editor.h"
#include "preview/preview_instances.h"
#include "editor/history_fixture.h"
#include "support/editor/checked_mode.h"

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
        FillContextTables(); // the compute nodes laid out, as an opened library has them
        editor->app.update_rate.update_interval_ms = 1000.0f / 60.0f;
    }
    void Run(int ticks) {
        for (int i = 0; i < ticks; i++) UpdatePreviewStage(&editor->preview, editor->app.update_rate.update_interval_ms);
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
    ASSERT_TRUE(SetCurrentEffect(EditContextOf(editor.get()), effect));
    DrainEditQueue(PreviewListenerContextOf(editor.get())); // the frame's end shows the selection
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
    ASSERT_TRUE(SetCurrentEffect(EditContextOf(editor.get()), effect));
    DrainEditQueue(PreviewListenerContextOf(editor.get())); // the frame's end shows the selection
    EXPECT_EQ(GetEmitterData(&editor->history, effect)->revisions.size, 1u);
    EXPECT_EQ(editor->preview.effect_position.x, 9.0f) << "the same effect is not placed again";
    EXPECT_LT(Slot()->running_time, 1.0);
    (void)placed;

    // An emitter: its root effect runs and the emitter is the edited one; only it plays when asked.
    editor->preview.only_play_selected_emitter = true;
    SetCurrentEmitter(EditContextOf(editor.get()), emitter, effect);
    DrainEditQueue(PreviewListenerContextOf(editor.get())); // the frame's end shows the selection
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
    EXPECT_FALSE(SetCurrentEffect(EditContextOf(editor.get()), stray));
    EXPECT_EQ(editor->selection.edited_effect, effect);
}

// Each tier on a running preview: a restart begins the effect again (its running time starts over),
// a refresh copies the new settings into the running emitter and leaves its time alone.
TEST_F(PreviewTest, EachChangeTierRestartsOrRefreshesTheRunningEffect) {
    SetCurrentEmitter(EditContextOf(editor.get()), emitter, effect);
    DrainEditQueue(PreviewListenerContextOf(editor.get())); // the selection's restart, at its frame's end
    const struct Row {
        const char* what;
        vyr_change_tier tier;
        bool single;
        bool paused;
        bool restarts;
        int32_t redraw;
    } rows[] = {
        {"tier 0: refresh", vyr_change_tier_refresh, false, false, false, -1},
        {"tier 1: refresh, redraw count 0 while running", vyr_change_tier_refresh_and_redraw, false, false, false, 0},
        {"tier 1: refresh, redraw count 3 while paused", vyr_change_tier_refresh_and_redraw, false, true, false, 3},
        {"tier 2: refresh", (vyr_change_tier)2, false, false, false, -1},
        {"tier 3: restart", vyr_change_tier_restart, false, false, true, -1},
        {"tier 4: refresh", vyr_change_tier_restart_when_single, false, false, false, -1},
        {"tier 4, single shot: restart", vyr_change_tier_restart_when_single, true, false, true, -1},
        {"tier 4, paused: restart", vyr_change_tier_restart_when_single, false, true, true, -1},
    };
    EditContext door = EditContextOf(editor.get());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        RestartEffect(PreviewListenerContextOf(editor.get()), 0.0f);
        Run(20);
        const double time_before = Slot()->running_time;
        ASSERT_GT(time_before, 100.0);
        if (row.single) emitter->common.state_flags |= VYR_STATE_SINGLE;
        else emitter->common.state_flags &= ~VYR_STATE_SINGLE;
        editor->preview.paused = row.paused;
        editor->preview.refresh_frames = -1;
        library->unsaved_changes = 0;
        emitter->common.angle_offset += 0.25f; // the edit the running emitter must see
        EXPECT_TRUE(ProcessChange(door, row.tier, vyr_change_trigger_always, nullptr));
        vyr_CompleteStageWork(stage);
        EXPECT_GE(Slot()->running_time, time_before) << "the edit waits in the queue for the frame's end";
        DrainEditQueue(PreviewListenerContextOf(editor.get()));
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
    MakeDirty(&editor->document, &editor->history);
    EXPECT_STREQ(editor->history.library_tab_label.c_str(), "fire.vyr###effect_library_tab");
}

TEST_F(PreviewTest, AnEmptyStageIgnoresTheTierButTheLibraryIsStillMarked) {
    library->unsaved_changes = 0;
    EditContext door = EditContextOf(editor.get());
    EXPECT_TRUE(ProcessChange(door, vyr_change_tier_restart, vyr_change_trigger_always, nullptr));
    EXPECT_EQ(vyr_GetEffectCount(stage), 0u);
    EXPECT_EQ(library->unsaved_changes, 1);
    EXPECT_FALSE(ProcessChange(door, vyr_change_tier_restart, (vyr_change_trigger)7, nullptr));
}

// A noise force that turns on changes the control profile in a way running particles cannot
// follow: the refresh asks for a restart; a plain settings change does not.
TEST_F(PreviewTest, RefreshAsksForARestartOnlyWhenTheProfileCannotBeFollowed) {
    SetCurrentEmitter(EditContextOf(editor.get()), emitter, effect);
    DrainEditQueue(PreviewListenerContextOf(editor.get())); // the frame's end shows the selection
    Run(5);
    EXPECT_FALSE(vyr_RefreshRunningEmitters(stage, emitter));
    vyr_force_s* noise = vyr__add_emitter_force(emitter, vyr_force_noise);
    ASSERT_NE(noise, nullptr);
    noise->noise_algorithm = 2; // simplex
    EXPECT_TRUE(vyr_RefreshRunningEmitters(stage, emitter));
    EXPECT_FALSE(vyr_RefreshRunningEmitters(stage, emitter)) << "the running emitter took the new profile";
}

// The stage's update thread ticks while the interface frame is built: the frame waits for it before
// it writes a descriptor record the ticks read (ThreadSanitizer reports any overlap).
TEST_F(PreviewTest, TheInterfaceNeverWritesARecordWhileTheStageRunsIt) {
    vyrCurrentContext->requested_worker_count = 2;
    vyr_ResumeVyrelight();
    SetCurrentEmitter(EditContextOf(editor.get()), emitter, effect);
    DrainEditQueue(PreviewListenerContextOf(editor.get())); // the frame's end shows the selection
    EditContext door = EditContextOf(editor.get());
    for (int frame = 0; frame < 60; frame++) {
        UpdatePreviewStage(&editor->preview, editor->app.update_rate.update_interval_ms); // the update thread takes it
        WaitForPreviewStage(&editor->preview);                                   // the interface frame begins
        // A curve drag writes a node of a graph the ticks sample for every particle, and rebuilds the
        // graph's sampling cache; a row writes the emitter's angle.
        vyr_graph_s* width = vyr__get_effect_graph_by_index(emitter, vyr_emitter_graph_overtime_width);
        vyr__graph_node(width, 1)->value = 0.5f + 0.01f * (float)(frame % 7);
        vyr__update_lerp_graph(width);
        emitter->common.angle_offset += 0.01f;
        ProcessChange(door, (vyr_change_tier)(frame % 5), vyr_change_trigger_always, width); // the drag names its graph
        DrainEditQueue(PreviewListenerContextOf(editor.get())); // the frame's end
    }
    vyr_CompleteStageWork(stage);
    EXPECT_EQ(vyr_GetEffectCount(stage), 1u);
    vyr_SuspendVyrelight();
}

// The running instance of a descriptor: found by its property slot while the stage runs its effect;
// null with an empty stage and for a descriptor no running instance uses.
TEST_F(PreviewTest, ARunningInstanceIsFoundByItsPropertySlot) {
    vyr_effect_descriptor_s* ribbon = effect->children.data[2];
    ASSERT_EQ(ribbon->type, (uint32_t)vyr_type_ribbon_emitter);
    vyr_effect_descriptor_s* idle = test_kit::RichEffect(library, "Idle", 1); // never in the preview
    ReIndexRootParent(&editor->history, library);
    const struct Row {
        const char* what;
        vyr_effect_descriptor_s* descriptor;
        bool running;
        bool found;
    } rows[] = {
        {"emitter, empty stage", emitter, false, false},
        {"ribbon, empty stage", ribbon, false, false},
        {"emitter of the running effect", emitter, true, true},
        {"ribbon of the running effect", ribbon, true, true},
        {"emitter no instance uses", idle->children.data[0], true, false},
        {"ribbon no instance uses", idle->children.data[1], true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.running && vyr_GetEffectCount(stage) == 0) {
            ASSERT_TRUE(SetCurrentEffect(EditContextOf(editor.get()), effect));
            DrainEditQueue(PreviewListenerContextOf(editor.get())); // the frame's end shows the selection
            Run(10);
        }
        const bool is_ribbon = row.descriptor->type == vyr_type_ribbon_emitter;
        if (is_ribbon) {
            const vyr_ribbon_emitter_state_s* found = GetPreviewRibbon(&editor->preview, row.descriptor);
            EXPECT_EQ(found != nullptr, row.found);
            if (found) {
                EXPECT_EQ(found->common.emitter_properties, row.descriptor->common.emitter_properties);
            }
        } else {
            const vyr_particle_emitter_state_s* found = GetPreviewEmitter(&editor->preview, row.descriptor);
            EXPECT_EQ(found != nullptr, row.found);
            if (found) {
                EXPECT_EQ(found, Running(row.descriptor));
            }
        }
        EXPECT_EQ(stage->ribbon_buckets.walk_position, 0u) << "the next walk of the buckets begins at the first";
    }
}

// A lookup of a ribbon leaves the stage's bucket walk where it was, so the renderer's next walk sees
// every bucket.
TEST_F(PreviewTest, ARibbonLookupLeavesTheBucketWalkAtItsStart) {
    vyr_effect_descriptor_s* ribbon = effect->children.data[2];
    ASSERT_TRUE(SetCurrentEffect(EditContextOf(editor.get()), effect));
    DrainEditQueue(PreviewListenerContextOf(editor.get())); // the frame's end shows the selection
    Run(10);
    ASSERT_GT(stage->ribbon_buckets.data.size, 0u);
    stage->ribbon_buckets.walk_position = 0;
    ASSERT_NE(GetPreviewRibbon(&editor->preview, ribbon), nullptr);
    EXPECT_EQ(stage->ribbon_buckets.walk_position, 0u);
    uint32_t walked = 0;
    vyr_ribbon_dispatch_s step = {};
    while (vyr__next_ribbon_bucket(stage, &step)) walked++;
    EXPECT_EQ(walked, stage->ribbon_buckets.data.size);
}

TEST_F(PreviewTest, TheUserSpawnLocationFollowsThePreviewEffect) {
    const Selection& selection = editor->selection;
    UpdatePreviewSpawnLocations(&editor->preview, &editor->selection);
    EXPECT_EQ(selection.preview_spawn_location, VYR_INVALID_SPAWN_LOCATION_HANDLE) << "nothing runs";
    effect->effect_flags |= VYR_EFFECT_USER_SPAWN_LOCATIONS;
    ASSERT_TRUE(SetCurrentEffect(EditContextOf(editor.get()), effect));
    DrainEditQueue(PreviewListenerContextOf(editor.get())); // the frame's end shows the selection
    UpdatePreviewSpawnLocations(&editor->preview, &editor->selection);
    const uint64_t first = selection.preview_spawn_location;
    EXPECT_TRUE(vyr__spawn_location_handle_valid(stage, first));
    EXPECT_EQ(selection.preview_spawn_effect, editor->preview.preview_effect);
    Run(3);
    UpdatePreviewSpawnLocations(&editor->preview, &editor->selection);
    EXPECT_EQ(selection.preview_spawn_location, first) << "moved, not made again";

    RestartEffect(PreviewListenerContextOf(editor.get()), 0.0f);
    UpdatePreviewSpawnLocations(&editor->preview, &editor->selection);
    EXPECT_NE(selection.preview_spawn_location, first);
    EXPECT_TRUE(vyr__spawn_location_handle_valid(stage, selection.preview_spawn_location));
    EXPECT_EQ(selection.preview_spawn_effect, editor->preview.preview_effect);

    effect->effect_flags &= ~VYR_EFFECT_USER_SPAWN_LOCATIONS;
    RestartEffect(PreviewListenerContextOf(editor.get()), 0.0f);
    UpdatePreviewSpawnLocations(&editor->preview, &editor->selection);
    EXPECT_EQ(selection.preview_spawn_location, VYR_INVALID_SPAWN_LOCATION_HANDLE);
    EXPECT_EQ(selection.preview_spawn_effect, VYR_INVALID_EFFECT_HANDLE);
}

// Every road by which the preview's effect restarts or goes away forgets the GPU instances drawn so
// far (none drawn or carried into the next frame, the count 0), keeping the buffers a frame in
// flight may still read.
TEST_F(PreviewTest, RestartsAndClearsForgetTheGPUInstances) {
    Preview& preview = editor->preview;
    ASSERT_TRUE(SetCurrentEffect(EditContextOf(editor.get()), effect));
    DrainEditQueue(PreviewListenerContextOf(editor.get())); // the frame's end shows the selection
    const struct {
        const char* name;
        void (*clear)(Editor*);
    } roads[] = {
        {"restart", [](Editor* e) { RestartEffect(PreviewListenerContextOf(e), 0.0f); }},
        {"unset, at the frame's end",
         [](Editor* e) {
             UnSetCurrentEffect(EditContextOf(e));
             DrainEditQueue(PreviewListenerContextOf(e));
         }},
        {"clear request",
         [](Editor* e) {
             ASSERT_TRUE(PostRequest(&e->jobs, vyrRequest_ClearPreviewStage));
             ProcessRequests(e);
         }},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        GPUParticles& gpu = preview.gpu_particles;
        gpu.drawn_slot = 1;
        gpu.instances[0].count = 5;
        gpu.instances[1].count = 9;
        preview.gpu_particle_count = 9;
        road.clear(editor.get());
        EXPECT_GE(gpu.drawn_slot, kGPUInstanceFrames);
        EXPECT_EQ(gpu.instances[0].count, 0u);
        EXPECT_EQ(gpu.instances[1].count, 0u);
        EXPECT_EQ(preview.gpu_particle_count, 0u);
    }
}

// The camera settings in use: the edited effect's; with no effect edited the record at the camera
// settings index in the running effect's library, or the preview library's when nothing runs.
TEST_F(PreviewTest, TheCameraSettingsFallBackToTheSelectionIndex) {
    while (library->preview_camera_settings.size < 3) vyr__allocate_library_preview_camera_settings(library);
    vyr_library_s* other = vyr_CreateLibrary();
    vyr__allocate_library_preview_camera_settings(other);
    ASSERT_TRUE(SetCurrentEffect(EditContextOf(editor.get()), effect));
    DrainEditQueue(PreviewListenerContextOf(editor.get())); // the frame's end shows the selection
    const struct Row {
        const char* what;
        bool edited;
        bool running;
        uint32_t index;
        vyr_preview_camera_settings_s* expected;
    } rows[] = {
        {"the edited effect's", true, true, 2, &library->preview_camera_settings.data[effect->preview_camera_settings]},
        {"the running effect's library at the index", false, true, 2, &library->preview_camera_settings.data[2]},
        {"an index past the records", false, true, 9, nullptr},
        {"nothing runs: the preview library's", false, false, 0, &other->preview_camera_settings.data[0]},
        {"nothing runs, index past them", false, false, 1, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(SetCurrentEffect(EditContextOf(editor.get()), effect));
        DrainEditQueue(PreviewListenerContextOf(editor.get())); // the frame's end shows the selection
        if (!row.edited) UnsetAllDescriptors(&editor->selection);
        if (!row.running) vyr_ClearStage(stage, false);
        editor->preview.preview_library = other; // told apart from the running effect's library
        editor->selection.camera_settings_index = row.index;
        EXPECT_EQ(GetPreviewCameraSettings(&editor->preview, &editor->selection), row.expected);
    }
    vyr_FreeLibrary(other);
}

// Every GPU event of a frame reaches the GPU at the frame's end: a colour edit that takes the ramps
// and a row edit that takes the particle properties, handed in one after the other in either order,
// are both taken by the one drain, as a fresh upload of the library would take them.
TEST_F(PreviewTest, EveryGpuEventOfAFrameIsTakenToTheGpuAtItsEnd) {
    SetCurrentEmitter(EditContextOf(editor.get()), emitter, effect);
    EditContext door = EditContextOf(editor.get());
    // E0's colours on a ramp row of their own, and the preview holding the library as it stands.
    WaitForPreviewStage(&editor->preview);
    vyr_UpdateLibraryColorGraphs(library, emitter->common.graph_list);
    vyr_UpdateEmitterGPUProperties(emitter);
    QueueGpu(door, EditGpu_ColorRamps | EditGpu_Properties | EditGpu_ShapeImages);
    DrainEditQueue(PreviewListenerContextOf(editor.get()));
    const vyr_graph_list_s* list = vyr__get_library_graph_list(library, emitter->common.graph_list);
    vyr_graph_s* red = vyr__get_effect_graph_by_index(emitter, vyr_emitter_graph_overtime_red);
    float shade = 0.2f;
    for (const bool ramps_first : {true, false}) {
        SCOPED_TRACE(ramps_first ? "the ramps' event first" : "the properties' event first");
        const test_kit::CheckedModeCapture capture;
        auto colour = [&] {
            Edit edit = test_kit::FirstNodeEdit(emitter, red, shade += 0.1f, EditStep_Live);
            edit.derive = EditDerive_ColorList;
            edit.gpu = EditGpu_ColorRamps;
            ApplyEdit(door, edit);
        };
        auto handle = [&] {
            char text[32];
            snprintf(text, sizeof text, "%g", shade);
            Edit edit;
            edit.descriptor = emitter;
            edit.step = EditStep_Live;
            edit.key = "image_handle_x";
            edit.value = text;
            edit.gpu = EditGpu_Properties;
            ApplyEdit(door, edit);
        };
        if (ramps_first) {
            colour();
            handle();
        } else {
            handle();
            colour();
        }
        ASSERT_EQ(editor->edits.events.size, 2u) << "one event each";
        DrainEditQueue(PreviewListenerContextOf(editor.get()));
        EXPECT_TRUE(capture.messages.empty()) << capture.messages.front();
        // What the preview took: E0's ramp row and its particle-property row, as the library holds them.
        const PreviewGpuRows& rows = editor->preview.gpu_rows;
        const uint32_t index = (list->color_ramp_location >> 16) & 0x7FFFu, row = list->color_ramp_location & 0xFFFFu;
        const vyr_bitmap_s* bitmap = vyr_GetColorRampBitmap(library, index);
        const size_t ramp_at = (size_t)index * bitmap->size + (size_t)row * bitmap->stride;
        ASSERT_GE(rows.ramps.size(), ramp_at + bitmap->stride);
        EXPECT_EQ(memcmp(rows.ramps.data() + ramp_at, (const uint8_t*)bitmap->pixels + (size_t)row * bitmap->stride, bitmap->stride), 0)
            << "the colour edit's ramp row reached the GPU";
        const size_t property_at = (size_t)emitter->common.gpu_particle_properties * sizeof(vyr_gpu_particle_properties_s);
        ASSERT_GE(rows.properties.size(), property_at + sizeof(vyr_gpu_particle_properties_s));
        EXPECT_EQ(memcmp(rows.properties.data() + property_at, vyr_GetGPUParticleProperties(emitter), sizeof(vyr_gpu_particle_properties_s)), 0)
            << "the row edit's particle properties reached the GPU";
    }
}

// An edit reaches the preview at the frame's end, never in its middle: an effect's hue that moves a
// colour list off a ramp row another list shares restarts the effect once, at the drain; and a base
// life committed through the door takes the running emitter's maximum life along at the drain too.
TEST_F(PreviewTest, EditsReachThePreviewAtTheFramesDrainNotInTheirMiddle) {
    ASSERT_TRUE(test_kit::ShareRampRow(library, emitter, effect->children.data[1])); // E0 and E1 on one ramp row
    CreateInitialCommits(EditContextOf(editor.get()), library);
    SetCurrentEmitter(EditContextOf(editor.get()), emitter, effect);
    QueueGpu(EditContextOf(editor.get()), EditGpu_All);
    DrainEditQueue(PreviewListenerContextOf(editor.get()));
    Run(3);
    const EditContext door = EditContextOf(editor.get());

    // The effect's hue row let go: the door re-tints, a list leaves the shared row.
    const uint32_t restarts = editor->preview.listener_restarts;
    Edit hue;
    hue.descriptor = effect;
    hue.record = EditRecord_EffectHue;
    hue.hue = 120.0f;
    hue.hue_write = EditHueWrite{effect, 120.0f, 1.0f};
    WaitForPreviewStage(&editor->preview);
    ASSERT_TRUE(ApplyEdit(door, hue).applied);
    EXPECT_EQ(editor->preview.listener_restarts, restarts) << "nothing restarted in the middle of the edit";
    ASSERT_GT(editor->edits.events.size, 0u);
    EXPECT_EQ(editor->edits.events.data[editor->edits.events.size - 1].show, EditShow_Restart);
    DrainEditQueue(PreviewListenerContextOf(editor.get()));
    EXPECT_EQ(editor->preview.listener_restarts, restarts + 1) << "one restart, at the drain";
    Run(3);

    // A longer base life of the running emitter, committed.
    vyr_particle_emitter_state_s* running = Running(emitter);
    ASSERT_NE(running, nullptr);
    const float life = running->common.max_life;
    vyr_graph_s* base = vyr__get_effect_graph_by_index(emitter, vyr__graph_list_index_of_type(vyr_type_emitter, vyr_graph_base_life));
    Edit edit = test_kit::FirstNodeEdit(emitter, base, life + 700.0f);
    edit.record = EditRecord_Graph;
    edit.graph_change = {vyr_graph_base_life, Changes_NodeChanged, edit.graph_write.node, false, {}};
    WaitForPreviewStage(&editor->preview);
    ASSERT_TRUE(ApplyEdit(door, edit).recorded);
    EXPECT_GT(emitter->common.max_life, life + 600.0f) << "the document derives it at once";
    EXPECT_EQ(running->common.max_life, life) << "the running emitter is the preview's: it follows at the drain";
    DrainEditQueue(PreviewListenerContextOf(editor.get()));
    running = Running(emitter);
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(running->common.max_life, emitter->common.max_life);
}

} // namespace
