// The per-frame widget build from the editor's state: what GatherWidgetFrame takes from the
// preview's reports, the widget tool bar and the property editor's requests for each case, the
// build those inputs give, a frame without widget buffers, and the node sphere's mesh.
#include <math.h>
#include <string.h>

#include <vector>

#include "app/composition.h"
#include "editor.h"
#include "paths/path_context.h"
#include "viewport/widget_update.h"
#include "preview/preview_instances.h"
#include "editor/history_fixture.h"
#include "render/widget_pass.h"
#include "support/editor/effect_builder.h"
#include "support/editor/widget_writers.h"

using namespace vyr_editor;

namespace {

// The fixture holds one effect with one emitter, both selected, placed so that mixed-up sources
// show: the handle is at x 0.5, the effect at x 1 and the camera at z 6. A value of 1.5 would mean
// that the handle and the effect's place had been added together.
class WidgetFrameOnEditor : public test_kit::HistoryTest {
protected:
    void SetUp() override {
        test_kit::HistoryTest::SetUp();
        effect = test_kit::RichEffect(library, "Fire", 1);
        SettleLibrary();
        emitter = effect->children.data[0];
        // With this flag set the handle counts as zero, and the 0.5 below would not reach the
        // gathered frame.
        emitter->common.state_flags &= ~VYR_STATE_EMITTER_HANDLE_AUTO_CENTER;
        emitter->emitter_handle_x = 0.5f;
        vyr__get_shared_emitter_properties(emitter)->emission_type = vyr_emission_point; // one arrow with its cone
        Select(effect);
        Select(emitter);
        editor->preview.camera.position = {0, 1, 6};
        editor->preview.effect_position = {1, 0, 0};
        editor->preview.preview_visible = true;
        editor->preview.canvas.show_gizmo = true;
    }
    // Builds the gathered frame into buffers as large as the preview's.
    widget_geometry_counts_t Build(const WidgetFrameScratch& scratch) {
        // The vectors are sized before the contexts take their pointers, because assign may move
        // the storage. The sizes are divided by the element size here, while the contexts are
        // given the same limits in bytes. Refilling on each call keeps one case's geometry out of
        // the next.
        lines.assign(kWidgetLineBufferBytes / sizeof(widget_line_instance_t), {});
        vertices.assign(kWidgetVertexBufferBytes / sizeof(widget_vertex_t), {});
        indices.assign(kWidgetIndexBufferBytes / sizeof(uint32_t), 0);
        nodes.assign(kWidgetNodeBufferBytes / sizeof(widget_node_instance_t), {});
        widget_line_context_t l = MakeWidgetLineContext(lines.data(), kWidgetLineBufferBytes);
        widget_draw_context_t d = MakeWidgetDrawContext(vertices.data(), kWidgetVertexBufferBytes, indices.data(), kWidgetIndexBufferBytes);
        widget_mesh_context_t n = MakeWidgetMeshContext(nodes.data(), kWidgetNodeBufferBytes);
        return BuildWidgetGeometry(scratch.input, l, d, n);
    }
    vyr_effect_descriptor_s* effect = nullptr;
    vyr_effect_descriptor_s* emitter = nullptr;
    std::vector<widget_line_instance_t> lines;
    std::vector<widget_vertex_t> vertices;
    std::vector<uint32_t> indices;
    std::vector<widget_node_instance_t> nodes;
};

TEST_F(WidgetFrameOnEditor, GathersEachRequestOfTheFrameAndNothingElse) {
    vyr__get_particle_emitter_properties(emitter)->force_count = 0; // the rich effect's own forces go
    // This is now the emitter's one force, so index 0 names it and index 1 is already past the
    // end.
    vyr_force_s* force = vyr__add_emitter_force(emitter, vyr_force_attract);
    ASSERT_NE(force, nullptr);
    force->radius = 1.0f;
    force->strength = 2.0f;
    // The fields up to mode are the inputs; the last four are what the gathered frame must hold.
    struct Case {
        const char* name;
        bool preview_visible, show_gizmo, draw_outlines, emission_request, area_request;
        int32_t force_index;
        PreviewMode mode;
        bool drawn, force_given, emission_given, area_shown;
    };
    // The first case turns on the requests and still expects nothing, as a preview that is not
    // drawn overrides them. The sprite-data case repeats the emission request of the case before
    // it and differs just in the mode. The area shows for either of two reasons, its hovered row
    // or the outlines switch.
    const Case cases[] = {
        {"preview not drawn", false, true, true, true, true, 0, PreviewMode_Live, false, false, false, false},
        {"nothing asked", true, true, false, false, false, kNoForce, PreviewMode_Live, true, false, false, false},
        {"the force row hovered", true, true, false, false, false, 0, PreviewMode_Live, true, true, false, false},
        {"a force slot past the forces", true, true, false, false, false, 1, PreviewMode_Live, true, false, false, false},
        {"the emission rows hovered", true, false, false, true, false, kNoForce, PreviewMode_Live, true, false, true, false},
        {"the emission rows in sprite-data playback", true, false, false, true, false, kNoForce, PreviewMode_SpriteData, true, false, false, false},
        {"the area row hovered", true, false, false, false, true, kNoForce, PreviewMode_Live, true, false, false, true},
        {"outlines on", true, false, true, false, false, kNoForce, PreviewMode_Live, true, false, false, true},
    };
    // Each case writes every switch it depends on, also those that are off, so the cases do not
    // inherit from one another and can be reordered.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Preview& preview = editor->preview;
        preview.preview_visible = c.preview_visible;
        preview.canvas.show_gizmo = c.show_gizmo;
        preview.canvas.draw_outlines = c.draw_outlines;
        preview.preview_mode = c.mode;
        editor->gizmos.hints.show_emission_direction_widget = c.emission_request;
        editor->gizmos.hints.show_emitter_area_widget = c.area_request;
        editor->gizmos.hints.active_force_index = c.force_index;
        // A new scratch per case, so that a force or emission gathered for an earlier case cannot
        // be mistaken for this one's. It has to live until Build has read its input.
        WidgetFrameScratch scratch;
        GatherWidgetFrame(WidgetUpdateContextOf(editor.get()), &scratch);
        const widget_frame_input_t& in = scratch.input;
        EXPECT_EQ(in.preview_drawn, c.drawn);
        EXPECT_EQ(in.force != nullptr, c.force_given);
        EXPECT_EQ(in.emission != nullptr, c.emission_given);
        EXPECT_EQ(in.show_area || in.draw_outlines, c.area_shown);
        // The checks after this block assume a drawn preview. Here the build must still accept the
        // input and give no lines.
        if (!c.drawn) {
            EXPECT_FALSE(in.effect_edited);
            EXPECT_EQ(Build(scratch).line_count, 0u);
            continue;
        }
        EXPECT_TRUE(in.effect_edited && in.emitter_edited);
        EXPECT_EQ(in.show_emitter_gizmo, c.show_gizmo);
        // These three values come from different places, set apart in SetUp: the emitter's handle,
        // the preview's effect position and the camera.
        EXPECT_FLOAT_EQ(in.emitter_handle.x, 0.5f);
        EXPECT_FLOAT_EQ(in.effect_position.x, 1.0f);
        EXPECT_FLOAT_EQ(in.camera_position.z, 6.0f);
        if (in.force) {
            EXPECT_EQ(in.force->force, force);
            // The stage has not run, so the position falls back to the preview's effect place: x
            // is 1, without the handle's 0.5, and the scale is 1.
            EXPECT_FLOAT_EQ(in.force->emitter_position.x, 1.0f) << "the effect's place, where the stage applies an emitter-space force";
            EXPECT_FLOAT_EQ(in.force->scale, 1.0f);
        }
        if (in.emission) {
            // The handle and the effect's place stay separate, 0.5 and 1, so that the handle can
            // still be turned and scaled with the effect.
            EXPECT_FLOAT_EQ(in.emission->local_offset.x, 0.5f);
            EXPECT_FLOAT_EQ(in.emission->position.x, 1.0f);
        }
        // What was gathered draws: the gizmo's and the emission arrow's triangles, the force's lines.
        const widget_geometry_counts_t counts = Build(scratch);
        // The last two cases ask for the area alone and expect no triangles at all, so the area
        // must not add to the index count.
        EXPECT_EQ(counts.index_count > 0, c.show_gizmo || c.emission_given || c.force_given) << counts.index_count;
        if (c.force_given) {
            EXPECT_GT(counts.line_count, 0u);
        }
    }
}

// The handle's x is still 0.5 here, so the zeros below show that the flag overrides it and not
// that it was empty.
TEST_F(WidgetFrameOnEditor, AnAutoCentredEmitterShowsNoGizmoAndEmitsFromTheEffect) {
    emitter->common.state_flags |= VYR_STATE_EMITTER_HANDLE_AUTO_CENTER;
    editor->gizmos.hints.show_emission_direction_widget = true;
    WidgetFrameScratch scratch;
    GatherWidgetFrame(WidgetUpdateContextOf(editor.get()), &scratch);
    ASSERT_NE(scratch.input.emission, nullptr);
    EXPECT_TRUE(scratch.input.handle_auto_center);
    EXPECT_FLOAT_EQ(scratch.input.emitter_frame.local_position.x, 0.0f);
    EXPECT_FLOAT_EQ(scratch.input.emission->local_offset.x, 0.0f);
    // The arrow draws triangles of its own, so its request goes off before the gizmo is judged by
    // the index count. The show_gizmo switch is still on from SetUp, which leaves the flag as the
    // reason for the zero. The same scratch is gathered into again, so the earlier emission has to
    // be dropped from it.
    editor->gizmos.hints.show_emission_direction_widget = false;
    GatherWidgetFrame(WidgetUpdateContextOf(editor.get()), &scratch);
    EXPECT_EQ(Build(scratch).index_count, 0u) << "no gizmo on an auto-centred emitter";
}

TEST_F(WidgetFrameOnEditor, AFrameWithoutWidgetBuffersDrawsNothing) {
    // The request, the visible preview and the gizmo switch give this frame something to draw, so
    // the zero counts come from the absent buffers and not from an empty frame.
    editor->gizmos.hints.show_emission_direction_widget = true;
    UpdateWidgetGeometry(WidgetUpdateContextOf(editor.get()), editor->app.context); // no device: the buffers were never made
    const WidgetBuffers& widgets = editor->preview.render.widgets;
    EXPECT_EQ(widgets.counts[widgets.frame].line_count, 0u);
    EXPECT_EQ(widgets.counts[widgets.frame].index_count, 0u);
}

// The preview stage takes the effect on its first tick: the edited emitter then runs there.
void RunPreviewStage(Editor* editor) {
    // One tick of a sixtieth of a second, about 16.67 ms. The stage's work is completed before
    // returning, so that callers can read the emitter's state straight away.
    UpdatePreviewStage(&editor->preview, 1000.0f / 60.0f);
    vyr_CompleteStageWork(editor->preview.preview_stage);
}

// The preview stage takes the effect, which is then moved to (0, 3, -2), scaled by 2 and turned a
// quarter turn about y in the stage.
void MoveScaleAndTurnThePreviewEffect(Editor* editor) {
    // The effect needs to be in the stage before preview_effect is a handle that the calls below
    // can use. Callers tick the stage again afterwards, so that the emitter takes on the new
    // placement.
    RunPreviewStage(editor);
    vyr_stage_s* stage = editor->preview.preview_stage;
    const uint32_t effect_handle = editor->preview.preview_effect;
    vyr_SetEffectPosition(stage, effect_handle, 0.0f, 3.0f, -2.0f);
    vyr_SetEffectOverallScale(stage, effect_handle, 2.0f);
    // A quaternion holds half the angle: for a quarter turn of 90 degrees that is 45 degrees, or
    // 0.25 times pi, so y and w are both about 0.707.
    const float quarter_turn_about_y[4] = {0.0f, sinf(0.25f * 3.14159265f), 0.0f, cosf(0.25f * 3.14159265f)}; // x, y, z, w
    vyr_SetEffectRotation(stage, effect_handle, quarter_turn_about_y);
}

// The emitter's gizmo passes its parts straight through, while the path overlay has three gizmos
// and must be given the parts of the one that the transform mode selects.
TEST_F(WidgetFrameOnEditor, TakesTheGizmosHoveredAndDraggedPartsAndTheHoveredNode) {
    RunPreviewStage(editor.get());
    ASSERT_GT(vyr_GetEffectCount(editor->preview.preview_stage), 0u);
    // The overlay's input exists just when a path is being edited, so the emitter's path is made
    // current first and the next line confirms it.
    SetCurrentPathAttributes(&editor->selection, emitter->common.path, emitter->common.second_path);
    ASSERT_NE(GetCurrentEditingPath(PathToolContextOf(editor.get())), nullptr);
    editor->preview.canvas.draw_outlines = true;
    const vesk_widget_part_index none = vesk_widget_part_none, x = vesk_widget_part_x, y = vesk_widget_part_y, z = vesk_widget_part_z;
    struct Case {
        const char* name;
        vesk_widget_part_index emitter_hovered, emitter_active;
        int32_t transform_mode;
        vesk_widget_part_index translate_hovered, rotate_hovered, rotate_active, scale_active;
        int32_t hovered_node;
        vesk_widget_part_index path_hovered, path_active; // what the path overlay is given
    };
    // The gizmos not in use are given parts too, to catch a wrong choice. In the rotate case
    // translate hovers z and rotate hovers y with x active, so y and x are expected. In the scale
    // case scale hovers nothing and has x active, so the z and y of the others must not appear.
    const Case cases[] = {
        {"nothing under the mouse", none, none, path_transform_translate, none, none, none, none, -1, none, none},
        {"the emitter gizmo's x arrow hovered", x, none, path_transform_translate, none, none, none, none, -1, none, none},
        {"the emitter gizmo's y arrow dragged", y, y, path_transform_translate, none, none, none, none, -1, none, none},
        {"a path node hovered", none, none, path_transform_translate, none, none, none, none, 3, none, none},
        {"the translation arrow hovered", none, none, path_transform_translate, z, y, y, x, -1, z, none},
        {"a rotation ring dragged", none, none, path_transform_rotate, z, y, x, none, -1, y, x},
        {"the scale gizmo in scale mode", none, none, path_transform_scale, z, y, y, x, -1, none, x},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Gizmos& gizmos = editor->gizmos;
        PathTools& tools = editor->path_tools;
        gizmos.emitter_gizmo.hovered = c.emitter_hovered, gizmos.emitter_gizmo.active = c.emitter_active;
        PathViewport& v = tools.path_viewport;
        v.transform_mode = c.transform_mode;
        // The translate gizmo's active part and the scale gizmo's hovered part stay none
        // throughout, which is why the table has no columns for them.
        v.translate.hovered = c.translate_hovered, v.translate.active = none;
        v.rotate.hovered = c.rotate_hovered, v.rotate.active = c.rotate_active;
        v.scale.hovered = none, v.scale.active = c.scale_active;
        v.picking.hovered_node = c.hovered_node;
        WidgetFrameScratch scratch;
        GatherWidgetFrame(WidgetUpdateContextOf(editor.get()), &scratch);
        EXPECT_EQ(scratch.input.gizmo_hovered, c.emitter_hovered);
        EXPECT_EQ(scratch.input.gizmo_active, c.emitter_active);
        // The lines below read through this pointer, so a missing overlay has to end the test
        // here.
        ASSERT_NE(scratch.input.path, nullptr);
        EXPECT_EQ(scratch.input.path->transform_mode, c.transform_mode);
        EXPECT_EQ(scratch.input.path->gizmo_hovered, c.path_hovered);
        EXPECT_EQ(scratch.input.path->gizmo_active, c.path_active);
        EXPECT_EQ(scratch.input.path->hovered_node, c.hovered_node);
    }
}

// The frame is gathered twice: before the stage runs, when the emitter's place comes from the
// preview's effect position, and after, when it must come from the running instance.
TEST_F(WidgetFrameOnEditor, PlacesTheEmitterWhereThePreviewStageRunsIt) {
    editor->preview.canvas.draw_outlines = true;
    WidgetFrameScratch scratch;
    GatherWidgetFrame(WidgetUpdateContextOf(editor.get()), &scratch);
    EXPECT_FALSE(scratch.input.emitter_live) << "no running instance before the stage ticks";
    EXPECT_FLOAT_EQ(scratch.input.emitter_frame.base.x, 1.0f);

    MoveScaleAndTurnThePreviewEffect(editor.get());
    // One more tick after the move, so that the emitter's state is worked out from the effect's
    // new place, scale and turn.
    RunPreviewStage(editor.get());
    const vyr_particle_emitter_state_s* state = GetPreviewEmitter(&editor->preview, emitter);
    ASSERT_NE(state, nullptr);
    editor->gizmos.hints.show_emission_direction_widget = true;
    GatherWidgetFrame(WidgetUpdateContextOf(editor.get()), &scratch);
    const widget_emitter_frame_t& f = scratch.input.emitter_frame;
    ASSERT_TRUE(scratch.input.emitter_live);
    EXPECT_FLOAT_EQ(f.scale, 2.0f);
    // A turn about y leaves heights alone, so y can be checked against the plain 3 the effect was
    // moved to. The turn mixes x and z, so those are compared with the emitter's own state.
    EXPECT_NEAR(f.base.y, 3.0f, 1e-4f) << "the stage moved the effect, not the preview's effect place";
    EXPECT_FLOAT_EQ(f.base.x, state->world_position.x);
    EXPECT_FLOAT_EQ(f.base.z, state->world_position.z);
    EXPECT_FLOAT_EQ(f.local_position.x, 0.5f) << "the handle, kept apart from the world position";
    EXPECT_FLOAT_EQ(f.rotation.w, state->rotation.w);
    EXPECT_FLOAT_EQ(f.rotation.y, state->rotation.y);
    // Keeps the two comparisons above from passing on a pair of unturned rotations. The expected
    // size is about 0.707, and the absolute value is taken because a quaternion and its negative
    // are the same rotation.
    EXPECT_GT(fabsf(f.rotation.y), 0.5f) << "the effect's quarter turn reaches the emitter";
    ASSERT_NE(scratch.input.emission, nullptr);
    EXPECT_FLOAT_EQ(scratch.input.emission->position.y, f.base.y);
    EXPECT_FLOAT_EQ(scratch.input.emission->scale, 2.0f);
    EXPECT_GT(Build(scratch).index_count, 0u);
}

// Replaces the emitter's graph of `type` by a line from `from` at 0 ms to `to` at 1000 ms, brought
// into the preview as the graph editor does.
void AnimateEmitterGraph(Editor* editor, vyr_effect_descriptor_s* emitter, uint32_t type, float from, float to) {
    // The same graph type can sit at a different index for another type of emitter, so the index
    // is looked up from the emitter's type.
    vyr_graph_s* graph = vyr__get_effect_graph_by_index(emitter, vyr__graph_list_index_of_type(emitter->type, type));
    ASSERT_NE(graph, nullptr);
    // Clearing to one node sets the start of the line, and the second node sets its end. From 1 to
    // 3, for example, the graph reads 2 at 500 ms. The update follows when both nodes are in
    // place, so the preview does not take a half-made line.
    vyr__clear_graph_to_one(graph, from);
    ASSERT_NE(vyr__add_graph_node_values(graph, 1000.0f, to, 0, 0, 0, 0, 0), nullptr);
    HandleGraphUpdate(PreviewListenerContextOf(editor), graph);
}

// Checks the same inputs before and after the stage runs. Before, they are the graphs' first
// values at the effect's place; after, they must match the running emitter's age, rotation and
// scale.
TEST_F(WidgetFrameOnEditor, ForcesAreaAndArcFollowTheRunningInstanceOfATurnedScaledAnimatedEmitter) {
    vyr__get_shared_emitter_properties(emitter)->emission_type = vyr_emission_cylinder;
    // The three graphs run over the same second, so the expected values at t seconds are 1 + 2t
    // for the width, 0.5 + 2t for the arc size and 10 + 40t for the pitch.
    AnimateEmitterGraph(editor.get(), emitter, vyr_graph_property_emitter_width, 1.0f, 3.0f);
    AnimateEmitterGraph(editor.get(), emitter, vyr_graph_property_arc_size, 0.5f, 2.5f);
    AnimateEmitterGraph(editor.get(), emitter, vyr_graph_property_emission_pitch, 10.0f, 50.0f);
    vyr__get_particle_emitter_properties(emitter)->force_count = 0;
    vyr_force_s* force = vyr__add_emitter_force(emitter, vyr_force_attract);
    ASSERT_NE(force, nullptr);
    // In the emitter's space the origin turns and scales with the emitter. It lies off the centre,
    // at x 1, so that a turn left out would move the sphere to another place.
    force->space = vyr_force_space_emitter;
    force->origin = {1.0f, 0.0f, 0.0f};
    force->radius = 0.5f;
    force->strength = 0.0f; // only the sphere of reach
    vyr__update_all_library_graphs(library);
    editor->preview.canvas.draw_outlines = true;
    editor->gizmos.hints.active_force_index = 0;
    editor->gizmos.hints.show_emission_direction_widget = true;
    WidgetFrameScratch scratch;
    // Gathered before the first tick, so there is no running instance to read an age or a place
    // from.
    GatherWidgetFrame(WidgetUpdateContextOf(editor.get()), &scratch);
    ASSERT_FALSE(scratch.input.emitter_live);
    ASSERT_NE(scratch.input.emission, nullptr);
    EXPECT_FLOAT_EQ(scratch.input.emission->pitch, 10.0f) << "before the stage runs, the pitch graph's first value";
    EXPECT_FLOAT_EQ(scratch.input.area.x, 1.0f) << "before the stage runs, the width graph's first value";
    EXPECT_FLOAT_EQ(scratch.input.arc_size, 0.5f) << "and the arc size graph's";
    ASSERT_NE(scratch.input.force, nullptr);
    EXPECT_FLOAT_EQ(scratch.input.force->emitter_position.x, 1.0f) << "at the effect's place";

    MoveScaleAndTurnThePreviewEffect(editor.get());
    // With the tick made by the move this is 31 ticks, about 517 ms. That is well past the first
    // values and short of the 1000 ms where the lines end, which the two age checks below hold it
    // to.
    for (int tick = 0; tick < 30; tick++) RunPreviewStage(editor.get());
    // Read after the last tick, so that the age, size and place in it belong to the moment that is
    // gathered next.
    const vyr_particle_emitter_state_s* state = GetPreviewEmitter(&editor->preview, emitter);
    ASSERT_NE(state, nullptr);
    ASSERT_GT(state->age, 300.0) << "the graphs have moved on from their first values";
    ASSERT_LT(state->age, 1000.0);

    GatherWidgetFrame(WidgetUpdateContextOf(editor.get()), &scratch);
    const widget_frame_input_t& in = scratch.input;
    ASSERT_TRUE(in.emitter_live);
    // The area and arc of this moment of the emitter's life, not the graphs' first values.
    // The stage sizes the area at the start of its tick, one tick (2 x 1/60 of growth) before the age it ends on.
    const float t = (float)state->age / 1000.0f, one_tick = 2.0f / 60.0f;
    EXPECT_FLOAT_EQ(in.area.x, state->emitter_size[0]);
    // The band runs from one tick behind the line up to the line itself, with 0.001 to spare at
    // both ends. One tick of growth is 2/60, about 0.033, so at t = 0.5 a width from about 1.967
    // to 2 passes.
    EXPECT_NEAR(in.area.x, 1.0f + 2.0f * t - 0.5f * one_tick, 0.5f * one_tick + 1e-3f);
    // The arc size and the pitch are compared at the age itself, without the tick of delay: at t =
    // 0.5 they are 1.5 and 30.
    EXPECT_NEAR(in.arc_size, 0.5f + 2.0f * t, 1e-3f);
    ASSERT_NE(in.emission, nullptr);
    EXPECT_NEAR(in.emission->pitch, 10.0f + 40.0f * t, 1e-2f) << "the emission direction of this moment";

    // The force in the emitter's space stands where the stage applies it: the running emitter's
    // world position plus its origin turned by the emitter's world rotation and scaled by the effect.
    ASSERT_NE(in.force, nullptr);
    const widget_force_input_t& f = *in.force;
    EXPECT_FLOAT_EQ(f.scale, 2.0f);
    EXPECT_FLOAT_EQ(f.age_ms, (float)state->age);
    EXPECT_FLOAT_EQ(f.emitter_rotation.y, state->rotation.y);
    EXPECT_GT(fabsf(f.emitter_rotation.y), 0.5f) << "the effect's quarter turn reaches the emitter";
    // The origin's x of 1 times the effect's scale of 2 gives the 2 here, which the quarter turn
    // then carries onto the z axis.
    const vyr_vec3_t turned = vyr__rotate_vector_quaternion(state->rotation, {2.0f, 0.0f, 0.0f});
    const vyr_vec3_t centre = vyr__add_vec3(state->world_position, turned);
    EXPECT_LT(fabsf(turned.x), 0.1f) << "a quarter turn about y takes +x to the z axis";
    // The force's widget is pushed into writers of its own, so that no gizmo, area or emission
    // line enters the average and the reach measured below.
    test_kit::widget_writers w;
    PushForceWidget(w.lines, w.draw, f, in.camera_position);
    ASSERT_GT(w.lines.count, 0u);
    double sum[3] = {0, 0, 0};
    float reach = 0.0f;
    // The lines of a sphere lie evenly around its centre, so the mean of their end points is that
    // centre. The reach is the greatest distance from the expected centre to a line's start.
    for (uint32_t i = 0; i < w.lines.count; i++) {
        const widget_line_instance_t& line = w.line_memory[i];
        for (int k = 0; k < 3; k++) sum[k] += line.start[k] + line.end[k];
        const vyr_vec3_t off = {line.start[0] - centre.x, line.start[1] - centre.y, line.start[2] - centre.z};
        reach = fmaxf(reach, vyr__length_vec3(off));
    }
    // Each line added its start and its end to the sum, hence twice the line count.
    EXPECT_NEAR(sum[0] / (2.0 * w.lines.count), centre.x, 1e-3);
    EXPECT_NEAR(sum[1] / (2.0 * w.lines.count), centre.y, 1e-3);
    EXPECT_NEAR(sum[2] / (2.0 * w.lines.count), centre.z, 1e-3);
    // The force's radius of 0.5 times the effect's scale of 2.
    EXPECT_NEAR(reach, 1.0f, 1e-3f) << "the radius scaled with the effect";
}

TEST_F(WidgetFrameOnEditor, SpriteDataPlaybackShowsTheBoxOfThePlayingRecordingsFrame) {
    editor->preview.canvas.show_gizmo = false; // only the box draws lines
    // A recording of two frames held as the animation manager keeps it, one instance playing it
    // at (10, 0, 0), a quarter of the way through its first frame's length.
    vyr_frame_meta_s frames[2];
    // The zero fill leaves the y and z corners at 0, so the box has an extent along x alone and
    // just x is checked at the end.
    memset(frames, 0, sizeof(frames));
    frames[0].min_corner[0] = -1.0f, frames[0].max_corner[0] = 1.0f;
    frames[1].min_corner[0] = -3.0f, frames[1].max_corner[0] = 5.0f;
    vyr_sprite_data_metrics_s record;
    memset((void*)&record, 0, sizeof(record));
    // The lists point at arrays on this function's stack. They are for reading, and must not be
    // grown or freed through the manager.
    record.frames = {2, 2, 0, frames};
    vyr_animation_instance_s instance;
    memset(&instance, 0, sizeof(instance));
    instance.position[0] = 10.0f;
    instance.frame_count = 2;
    // Two frames over 100 ms make 50 ms a frame, so 12.5 ms is a quarter of the way through the
    // first.
    instance.animation_length = 100.0f;
    instance.current_time = 12.5f;
    uint32_t playing_index = 0;
    vyr_animation_manager_s manager;
    memset((void*)&manager, 0, sizeof(manager));
    // Set after the zero fill, which would otherwise wipe it.
    manager.tag = VYR_ANIMATION_MANAGER_TAG;
    manager.instances = {1, 1, 0, &instance};
    manager.sprite_data.data = {1, 1, 0, &record};
    struct Case {
        const char* name;
        PreviewMode mode;
        bool draw_outlines, playing;
        uint32_t recorded_frames;
        bool box_given, box_drawn;
    };
    // Being given a box and drawing it differ in one case: an empty recording that is playing
    // still hands its box over, and the build then has no frame to draw it from. The other cases
    // without a drawn box never gather one.
    const Case cases[] = {
        {"playback with outlines", PreviewMode_SpriteData, true, true, 2, true, true},
        {"an empty recording", PreviewMode_SpriteData, true, true, 0, true, false},
        {"nothing playing", PreviewMode_SpriteData, true, false, 2, false, false},
        {"outlines off", PreviewMode_SpriteData, false, true, 2, false, false},
        {"the live preview", PreviewMode_Live, true, true, 2, false, false},
    };
    editor->sprite_export.manager = &manager;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        editor->preview.preview_mode = c.mode;
        editor->preview.canvas.draw_outlines = c.draw_outlines;
        // Index 0 names the manager's one instance. With nothing playing the list has size 0,
        // although its entry is still there behind it.
        manager.active_instances[0] = {c.playing ? 1u : 0u, 1, 0, &playing_index};
        // Just the size changes; the two frame records stay in memory, so an empty recording is
        // told by its count and not by a null pointer.
        record.frames.size = c.recorded_frames;
        WidgetFrameScratch scratch;
        GatherWidgetFrame(WidgetUpdateContextOf(editor.get()), &scratch);
        EXPECT_EQ(scratch.input.sprite_box != nullptr, c.box_given);
        EXPECT_EQ(Build(scratch).line_count > 0, c.box_drawn);
        if (!c.box_drawn) continue;
        vesk_vec3 minimum, maximum;
        // The corners before placing: the minimum goes from -1 towards -3 and is -1.5 after a
        // quarter, the maximum from 1 towards 5 and is 2. The instance at x 10 moves them to 8.5
        // and 12.
        ASSERT_TRUE(SpriteDataBox(*scratch.input.sprite_box, &minimum, &maximum));
        // A quarter of the way from frame 0 towards frame 1 (read across the frame records), placed at the instance.
        EXPECT_FLOAT_EQ(minimum.x, 10.0f - 1.5f);
        EXPECT_FLOAT_EQ(maximum.x, 10.0f + 2.0f);
    }
    // The manager and its arrays end with this function, while the editor lives on into the
    // fixture's teardown and must not be left pointing at them.
    editor->sprite_export.manager = nullptr; // the test's own records
}

TEST(NodeSphereMesh, IsAClosedUnitSphereWithOutwardNormals) {
    std::vector<widget_mesh_vertex_t> vertices(kNodeSphereVertexCount);
    // Filled with a value no vertex has, so an index the builder left unwritten fails the range
    // check below. An unwritten vertex shows as well: it stays at zero and fails the radius check.
    std::vector<uint32_t> indices(kNodeSphereIndexCount, 0xFFFFFFFFu);
    BuildNodeSphereMesh(vertices.data(), indices.data());
    for (const widget_mesh_vertex_t& v : vertices) {
        const float r = sqrtf(v.position[0] * v.position[0] + v.position[1] * v.position[1] + v.position[2] * v.position[2]);
        EXPECT_NEAR(r, 1.0f, 1e-5f);
        // On a unit sphere the outward normal equals the position, so their dot product is 1; a
        // normal pointing inwards would give -1.
        EXPECT_NEAR(v.normal[0] * v.position[0] + v.normal[1] * v.position[1] + v.normal[2] * v.position[2], 1.0f, 1e-5f);
        EXPECT_EQ(v.colour, 0xffffffffu) << "the instance's colour shows unchanged";
    }
    // The vertices run from the top pole to the bottom one, so the first and the last are at y 1
    // and -1.
    EXPECT_FLOAT_EQ(vertices.front().position[1], 1.0f);
    EXPECT_FLOAT_EQ(vertices.back().position[1], -1.0f);
    for (uint32_t index : indices) ASSERT_LT(index, kNodeSphereVertexCount) << "every index names a written vertex";
    // Every triangle away from the poles has area; the winding is the same all round (the
    // triangle's normal points the same way as its corners' normals, or all the other way).
    int outward = 0, inward = 0;
    // The cross product of two edges is the triangle's own normal. The sum of its corners points
    // away from the sphere's centre, so the sign of their dot product tells which way the triangle
    // is wound. A triangle with two corners in the same place has no area, gives about 0 and is
    // counted on neither side.
    for (uint32_t t = 0; t < kNodeSphereIndexCount; t += 3) {
        const float* a = vertices[indices[t]].position;
        const float* b = vertices[indices[t + 1]].position;
        const float* c = vertices[indices[t + 2]].position;
        const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const float n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
        const float along = n[0] * (a[0] + b[0] + c[0]) + n[1] * (a[1] + b[1] + c[1]) + n[2] * (a[2] + b[2] + c[2]);
        if (along > 1e-6f) outward++;
        if (along < -1e-6f) inward++;
    }
    EXPECT_TRUE(outward == 0 || inward == 0) << outward << " against " << inward;
    // Keeps the winding check from passing with hardly any triangles counted. The allowance is one
    // triangle without area per segment at each of the two poles; the rest must have been counted.
    EXPECT_GE(outward + inward, (int)(kNodeSphereIndexCount / 3 - 2 * kNodeSphereSegments));
}

} // namespace
