// The gradient's edits through the edit door: a stop added is one revision, marks the library
// unsaved and is shown once; colours moved off a ramp row another emitter shares restart the running
// effect at the frame's end, once; colours over life set anew (by the gradient bar or the curve
// editor) start the hue rows' colour copies again, through undo and redo too.
#include "app/composition.h"
#include "colours/colours.h"
#include "curves/curve_context.h"
#include "curves/curves.h"
#include "editor.h"
#include "editor/history_fixture.h"

namespace {

using namespace vyr_editor;

using GradientEdits = test_kit::EditorEmitterTest;

// A gradient stop added on the colour bar is one revision, marks the library unsaved and is shown once.
TEST_F(GradientEdits, AGradientStopEditMarksUnsavedAndQueuesOneEvent) {
    vyr_graph_s* red = vyr__get_effect_graph_by_index(emitter, vyr_emitter_graph_overtime_red);
    vyr_graph_s* green = vyr__get_effect_graph_by_index(emitter, vyr_emitter_graph_overtime_red + 1);
    vyr_graph_s* blue = vyr__get_effect_graph_by_index(emitter, vyr_emitter_graph_overtime_red + 2);
    const uint32_t stops = vyr__graph_node_count(red);
    const uint32_t start = Revisions();
    library->unsaved_changes = 0;
    WaitForPreviewStage(&editor->preview);
    const float rgb[3] = {0.25f, 0.5f, 0.75f};
    AddGradientStop(red, green, blue, 0.37f, rgb);
    EditContext door = EditContextOf(editor.get());
    RecordGradientAction(door, emitter, GradientAction_Added);
    EXPECT_EQ(vyr__graph_node_count(red), stops + 1);
    EXPECT_EQ(Revisions(), start + 1);
    EXPECT_EQ(library->unsaved_changes, 1);
    EXPECT_EQ(editor->edits.events.size, 1u);
    DrainEditQueue(PreviewListenerContextOf(editor.get()));
}

// A gradient edit that moves an emitter's colours off a ramp row another emitter shares leaves the
// running effect reading the old row: the refresh queues a restart for the frame's end, once, and an
// edit of the emitter's own row after it queues none.
TEST_F(GradientEdits, AGradientLeavingASharedRampRowQueuesARestart) {
    vyr_effect_descriptor_s* other = effect->children.data[1];
    for (uint32_t c = 0; c < 3; c++)
        vyr__copy_graph(vyr__get_effect_graph_by_index(emitter, vyr_emitter_graph_overtime_red + c),
                        vyr__get_effect_graph_by_index(other, vyr_emitter_graph_overtime_red + c), false);
    vyr__update_all_library_graphs(library);
    const vyr_graph_list_s* list = vyr__get_library_graph_list(library, emitter->common.graph_list);
    ASSERT_EQ(list->color_ramp_location, vyr__get_library_graph_list(library, other->common.graph_list)->color_ramp_location);
    DrainEditQueue(PreviewListenerContextOf(editor.get()));

    EditContext door = EditContextOf(editor.get());
    vyr_graph_s* red = vyr__get_effect_graph_by_index(emitter, vyr_emitter_graph_overtime_red);
    for (const float value : {0.125f, 0.625f}) {
        SCOPED_TRACE(value);
        const bool shared = (list->color_ramp_location & VYR_COLOR_RAMP_PRIVATE) == 0;
        WaitForPreviewStage(&editor->preview);
        vyr__graph_node(red, 0)->value = value;
        RefreshGradient(door, &editor->preview.render, emitter);
        EXPECT_NE(list->color_ramp_location & VYR_COLOR_RAMP_PRIVATE, 0u);
        ASSERT_EQ(editor->edits.events.size, shared ? 1u : 0u);
        if (shared) {
            EXPECT_EQ(editor->edits.events.data[0].show, EditShow_Restart);
            EXPECT_EQ(editor->edits.events.data[0].restart_ms, 0.0f);
        }
        DrainEditQueue(PreviewListenerContextOf(editor.get()));
    }
}

// The hue rows re-tint the colour copies the records keep: a finished edit that sets the colours
// over life anew, by the gradient bar or by the curve editor on a colour graph, starts the copies and
// the effect's hue offset again from the edited colours.
TEST_F(GradientEdits, AColourOverLifeEditStartsTheHueRowsCopiesAgain) {
    for (const bool curve_editor : {false, true}) {
        SCOPED_TRACE(curve_editor ? "curve editor" : "gradient bar");
        EmitterData* data = GetEmitterData(&editor->history, emitter);
        EmitterData* root = GetRootEmitterData(&editor->history, emitter);
        ASSERT_NE(data, nullptr);
        ASSERT_NE(root, nullptr);
        root->hue = 30.0f;
        vyr_graph_s* red = vyr__get_effect_graph_by_index(emitter, vyr_emitter_graph_overtime_red);
        const uint32_t start = Revisions();
        const float value = curve_editor ? 0.125f : 0.375f;
        if (curve_editor) {
            ASSERT_TRUE(SetCurrentGraph(&editor->curves, &editor->graph_tables, emitter, vyr_graph_overtime_red, 0, false));
            OpenGraph* slot = editor->curves.current_graph;
            ASSERT_NE(slot, nullptr);
            ASSERT_EQ(ShownGraph(&editor->curves, library), red);
            const uint32_t id = vyr__graph_node(red, 0)->id;
            CurveContext curves = CurveContextOf(editor.get());
            MoveGraphNode(curves, slot, red, id, 0.0f, value);
            EndGraphDrag(curves, slot, red, id, Changes_NodeChanged);
        } else {
            WaitForPreviewStage(&editor->preview);
            const float rgb[3] = {value, value, value};
            SetGradientStopColor(red, vyr__get_effect_graph_by_index(emitter, vyr_emitter_graph_overtime_red + 1),
                                 vyr__get_effect_graph_by_index(emitter, vyr_emitter_graph_overtime_red + 2), 0, rgb);
            EditContext door = EditContextOf(editor.get());
            RecordGradientAction(door, emitter, GradientAction_Picked);
        }
        ASSERT_EQ(Revisions(), start + 1);
        red = vyr__get_effect_graph_by_index(emitter, vyr_emitter_graph_overtime_red);
        data = GetEmitterData(&editor->history, emitter);
        ASSERT_EQ(vyr__graph_node(red, 0)->value, value);
        EXPECT_EQ(vyr__graph_node(&data->color_copies[0], 0)->value, value) << "the copies follow the edit";
        EXPECT_EQ(GetRootEmitterData(&editor->history, emitter)->hue, 0.0f);
        // Undo and redo give the same copies back.
        ASSERT_TRUE(Undo(EditContextOf(editor.get()), effect));
        ASSERT_TRUE(Redo(EditContextOf(editor.get()), effect));
        data = GetEmitterData(&editor->history, emitter);
        EXPECT_EQ(vyr__graph_node(&data->color_copies[0], 0)->value, value) << "after undo and redo";
        UnSetCurrentGraph(&editor->curves);
        DrainEditQueue(PreviewListenerContextOf(editor.get()));
    }
}

} // namespace
