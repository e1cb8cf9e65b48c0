// The gradient editor through the GUI test driver, over an emitter's colour over life: a stop
// added, dragged, recoloured and removed, each one revision that undo takes back; the first stop
// neither moves nor goes; the interpolation mode re-plots the ramp without a revision; copy, paste,
// reset, flip, every preset gradient and every swatch; and the colour-ramp row sampled at several
// times equal to the interpolation of the stops.
#include <math.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "app/composition.h"
#include "colours/colour_context.h"
#include "colours/colours.h"
#include "editor/history_fixture.h"
#include "interface/icons.h"
#include "interface/widgets.h"
#include "support/editor/door_release.h"
#include "support/editor/editor_gui_fixture.h"

namespace {

using namespace vyr_editor;

constexpr const char* kGradientWindow = "Gradient##test";

std::string Label(const char* icon, const char* suffix) {
    return std::string(icon) + suffix;
}

std::string SwatchLabel(uint32_t index) {
    char label[24];
    snprintf(label, sizeof(label), "##%u", vyr_color_palette[index]);
    return label;
}

struct Stop {
    float time;
    float rgb[3];
};

class GradientEditorTest : public test_kit::HistoryTestOn<test_kit::EditorGuiTest> {
protected:
    void SetUp() override {
        HistoryTestOn::SetUp();
        effect = test_kit::RichEffect(library, "Fire", 2);
        emitter = effect->children.data[0];
        ReIndexRootParent(&editor->history, library);
        SetGraphTypeToIndexes(&editor->graph_tables);
        FillContextTables();
        // Red at the start, blue at the end.
        SetStops({{0.0f, {1, 0, 0}}, {1.0f, {0, 0, 1}}});
        vyr__update_all_library_graphs(library);
        UpdateDataColors(&editor->history, effect);
        SetCurrentEffect(EditContextOf(editor.get()), effect);
        RevertChanges(EditContextOf(editor.get()), effect, 0);
        library->unsaved_changes = 0;
        CreatePresetGadients(&editor->colours);
        draw = [this] {
            ImGui::SetNextWindowPos(ImVec2(20, 20));
            ImGui::SetNextWindowSize(ImVec2(640, 120));
            ImGui::Begin(kGradientWindow);
            ColourContext context = ColourContextOf(editor.get());
            const uint32_t action = DrawParticleColorGradient(context, emitter);
            if (action) actions.push_back(action);
            ImGui::End();
        };
        Step(2);
    }
    vyr_graph_s* Graph(uint32_t channel) { return vyr__get_effect_graph_by_index(emitter, vyr_emitter_graph_overtime_red + channel); }
    void SetStops(const std::vector<Stop>& stops) {
        for (uint32_t c = 0; c < 3; ++c) {
            vyr__reset_graph(Graph(c), stops[0].rgb[c], kColorGraphPreset, true, 0.0f);
            for (size_t k = 1; k < stops.size(); ++k) vyr__add_graph_node_values(Graph(c), stops[k].time, stops[k].rgb[c], 0, 0, 0, 0, 0);
        }
    }
    std::vector<Stop> Stops() {
        std::vector<Stop> stops;
        for (uint32_t k = 0; k < vyr__graph_node_count(Graph(0)); ++k) {
            Stop stop = {vyr__graph_node(Graph(0), k)->frame, {}};
            for (uint32_t c = 0; c < 3; ++c) {
                EXPECT_EQ(vyr__graph_node(Graph(c), k)->frame, stop.time) << "channel " << c << " stop " << k;
                stop.rgb[c] = vyr__graph_node(Graph(c), k)->value;
            }
            stops.push_back(stop);
        }
        return stops;
    }
    uint32_t Revisions() { return GetEmitterData(&editor->history, effect)->revisions.size; }
    std::string LastText() {
        EmitterData* data = GetEmitterData(&editor->history, effect);
        return data->revisions.data[data->revisions.size - 1].description.text;
    }
    // The bar's place: its left end, top and width.
    void Bar(float* x0, float* y0, float* w) {
        gui_driver_item item;
        ASSERT_TRUE(gui_driver_find(driver, {kGradientWindow, "color_invis_button"}, &item)) << gui_driver_last_error(driver);
        *x0 = item.rect.Min.x + 2.0f;
        *y0 = item.rect.Min.y + 2.0f;
        *w = item.rect.GetWidth() - 4.0f;
    }
    ImVec2 At(float t) {
        float x0 = 0, y0 = 0, w = 0;
        Bar(&x0, &y0, &w);
        return ImVec2(x0 + w * t, y0 + 15.0f);
    }
    void RightClickAt(float t) {
        gui_driver_queue_mouse_move(driver, At(t), 2);
        gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Right, true);
        gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Right, false);
        gui_driver_run_queued(driver);
        Step(2);
    }
    void ClickLabel(const std::string& label) {
        ASSERT_TRUE(gui_driver_click(driver, {nullptr, label.c_str()})) << label << ": " << gui_driver_last_error(driver);
        Step(2);
    }
    void DragStop(float from, float to) {
        gui_driver_queue_mouse_move(driver, At(from), 2);
        gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Left, true);
        for (int i = 1; i <= 4; ++i) gui_driver_queue_mouse_move(driver, At(from + (to - from) * i / 4.0f));
        gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Left, false, 2);
        gui_driver_run_queued(driver);
        Step(2);
    }
    // One pixel of the emitter's colour-ramp row.
    vyr_rgb_s RampPixel(uint32_t x) {
        const vyr_graph_list_s* list = vyr__get_library_graph_list(library, emitter->common.graph_list);
        const vyr_bitmap_s* bitmap = vyr_GetColorRampBitmap(library, (list->color_ramp_location >> 16) & 0x7FFF);
        const uint16_t* texel = (const uint16_t*)((const uint8_t*)bitmap->pixels + bitmap->stride * (list->color_ramp_location & 0xFFFF)) + x * 4;
        return {vyr__half_to_float(texel[0]), vyr__half_to_float(texel[1]), vyr__half_to_float(texel[2])};
    }
    vyr_effect_descriptor_s* effect = nullptr;
    vyr_effect_descriptor_s* emitter = nullptr;
    std::vector<uint32_t> actions;
};

TEST_F(GradientEditorTest, StopAddedDraggedRecolouredAndRemovedEachOneRevision) {
    float x0, y0, w;
    Bar(&x0, &y0, &w);
    const float pixel = 1.0f / w;
    const uint32_t start = Revisions();

    RightClickAt(0.5f);
    ClickLabel(Label(kIconAddStop, "##overtime"));
    std::vector<Stop> stops = Stops();
    ASSERT_EQ(stops.size(), 3u);
    EXPECT_NEAR(stops[1].time, 0.5f, pixel);
    EXPECT_EQ(stops[1].rgb[0] + stops[1].rgb[1] + stops[1].rgb[2], 3.0f);
    EXPECT_EQ(Revisions(), start + 1);
    EXPECT_EQ(LastText(), "Color stop was added.###");
    EXPECT_EQ(library->unsaved_changes, 1);

    DragStop(stops[1].time, 0.25f);
    stops = Stops();
    ASSERT_EQ(stops.size(), 3u);
    EXPECT_NEAR(stops[1].time, 0.25f, 2 * pixel);
    EXPECT_EQ(stops[1].rgb[0], 1.0f); // the white stop moved, not another
    EXPECT_EQ(Revisions(), start + 2);
    EXPECT_EQ(LastText(), "Color stop was moved.###");

    RightClickAt(stops[1].time);
    ClickLabel(SwatchLabel(1)); // FFF03C
    stops = Stops();
    // Committed as the library text holds it (six decimals): what undo, redo and a reload give back.
    const ImVec4 swatch = ImGui::ColorConvertU32ToFloat4(vyr_color_palette[1]);
    EXPECT_FLOAT_EQ(swatch.y, 0xF0 / 255.0f);
    EXPECT_EQ(stops[1].rgb[1], vyr__text_float(swatch.y));
    EXPECT_EQ(stops[1].rgb[2], vyr__text_float(swatch.z));
    EXPECT_EQ(Revisions(), start + 3);
    EXPECT_EQ(LastText(), "Color was picked from palette.###");

    RightClickAt(stops[1].time);
    ClickLabel(Label(kIconFailed, "##DeleteColorOvertime"));
    EXPECT_EQ(Stops().size(), 2u);
    EXPECT_EQ(Revisions(), start + 4);
    EXPECT_EQ(LastText(), "Color stop was deleted.###");
    EXPECT_EQ(actions, (std::vector<uint32_t>{GradientAction_Added, GradientAction_Moved, GradientAction_Picked, GradientAction_Deleted}));

    // Each edit is one undo step; the editor keeps drawing over the replaced nodes.
    ASSERT_TRUE(Undo(EditContextOf(editor.get()), effect));
    Step(2);
    stops = Stops();
    ASSERT_EQ(stops.size(), 3u);
    EXPECT_NEAR(stops[1].rgb[1], 0xF0 / 255.0f, 1e-5f); // revisions keep six decimals
    ASSERT_TRUE(Undo(EditContextOf(editor.get()), effect));
    Step(2);
    EXPECT_EQ(Stops()[1].rgb[1], 1.0f);
    ASSERT_TRUE(Undo(EditContextOf(editor.get()), effect));
    Step(2);
    EXPECT_NEAR(Stops()[1].time, 0.5f, pixel);
    ASSERT_TRUE(Undo(EditContextOf(editor.get()), effect));
    Step(2);
    ASSERT_EQ(Stops().size(), 2u);
    EXPECT_EQ(Stops()[1].rgb[2], 1.0f);
}

// A stop dragged past its neighbours keeps its colour in all three graphs and one drag is one revision.
// A stop dragged along the bar is handed to the edit door once a frame while it moves, the door waiting
// for the preview stage once for each (nothing is written or derived before it), and once when let
// go: one entry, one wait, one mark and one revision.
TEST_F(GradientEditorTest, AReleasedStopDragEntersTheDoorOnce) {
    const uint32_t revisions = Revisions();
    const EditDoorCounts start = editor->edits.counts;
    gui_driver_queue_mouse_move(driver, At(1.0f), 2);
    gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Left, true);
    for (int i = 1; i <= 4; ++i) gui_driver_queue_mouse_move(driver, At(1.0f - 0.1f * (float)i));
    gui_driver_run_queued(driver);
    const EditDoorCounts held = editor->edits.counts;
    EXPECT_GT(held.door_entries, start.door_entries) << "the drag's steps";
    EXPECT_EQ(held.stage_waits - start.stage_waits, held.door_entries - start.door_entries) << "one wait an entry";
    EXPECT_EQ(held.marks - start.marks, held.door_entries - start.door_entries);
    EXPECT_NEAR(Stops()[1].time, 0.6f, 0.01f);

    const EditDoorCounts released = test_kit::ReleaseEntersTheDoorOnce(driver, &editor->edits).released;
    EXPECT_EQ(Revisions(), revisions + 1) << "one revision";
    EXPECT_EQ(LastText().rfind("Color stop was moved.", 0), 0u) << LastText();
    Step(2);
    EXPECT_EQ(editor->edits.counts.door_entries, released.door_entries) << "nothing after the release";
}

TEST_F(GradientEditorTest, DragPastNeighboursReordersAllThreeGraphs) {
    SetStops({{0.0f, {1, 0, 0}}, {0.2f, {0, 1, 0}}, {0.4f, {0, 0, 1}}, {0.6f, {1, 1, 0}}, {1.0f, {0, 0, 0}}});
    Step(2);
    const uint32_t start = Revisions();
    DragStop(0.2f, 0.8f);
    const std::vector<Stop> stops = Stops();
    ASSERT_EQ(stops.size(), 5u);
    EXPECT_NEAR(stops[3].time, 0.8f, 0.01f);
    EXPECT_EQ(stops[3].rgb[1], 1.0f); // the green stop, now fourth
    EXPECT_EQ(stops[3].rgb[0], 0.0f);
    EXPECT_EQ(stops[1].rgb[2], 1.0f); // blue moved down one
    EXPECT_EQ(Revisions(), start + 1);
    EXPECT_EQ(actions, (std::vector<uint32_t>{GradientAction_Moved}));
}

// A gradient whose channels set the colour at times of their own (as the sample Flames does: red at 0
// and 1, green also at 0.5, blue also at 0.4) has a stop at each of those times: a right click on
// the bar at 0.4 and at 0.5 finds a stop there (its popup offers to delete it), and a stop picked blue
// at 0.4 is blue there in every channel. The emitter's hue turns the colours and leaves the stops
// where they were, four, in every channel.
TEST_F(GradientEditorTest, EveryTimeAChannelSetsTheColourAtIsAStop) {
    const float keys[3][3][2] = {{{0.0f, 1.0f}, {1.0f, 0.8f}, {-1, 0}}, {{0.0f, 0.85f}, {0.5f, 0.35f}, {1.0f, 0.1f}},
                                 {{0.0f, 0.3f}, {0.4f, 0.05f}, {1.0f, 0.0f}}};
    for (uint32_t c = 0; c < 3; ++c) {
        vyr__reset_graph(Graph(c), keys[c][0][1], kColorGraphPreset, true, 0.0f);
        for (uint32_t k = 1; k < 3 && keys[c][k][0] >= 0.0f; ++k) vyr__add_graph_node_values(Graph(c), keys[c][k][0], keys[c][k][1], 0, 0, 0, 0, 0);
    }
    vyr__update_all_library_graphs(library);
    UpdateDataColors(&editor->history, effect);
    QueueGpu(EditContextOf(editor.get()), EditGpu_ColorRamps | EditGpu_Properties); // the rebuilt ramps, as a load takes them
    Step(2);
    const vyr_graph_s* graphs[3] = {Graph(0), Graph(1), Graph(2)};
    vyr_vector_t<float> times = {};
    GetGradientTimes(graphs, &times);
    EXPECT_EQ(times.size, 4u);
    times.free();
    const std::string remove = Label(kIconFailed, "##DeleteColorOvertime");
    for (float t : {0.4f, 0.5f}) {
        SCOPED_TRACE(t);
        RightClickAt(t);
        EXPECT_TRUE(gui_driver_item_exists(driver, {nullptr, remove.c_str()})) << "a stop to delete";
        gui_driver_queue_mouse_move(driver, ImVec2(900.0f, 600.0f), 2);
        gui_driver_queue_click(driver);
        gui_driver_run_queued(driver);
        Step(2);
    }
    const float blue[3] = {0.0f, 0.3f, 1.0f};
    SetGradientStopColor(Graph(0), Graph(1), Graph(2), 1, blue);
    for (uint32_t c = 0; c < 3; ++c) EXPECT_EQ(GradientChannelValue(Graph(c), 0.4f), blue[c]) << "channel " << c;

    EmitterData* data = GetEmitterData(&editor->history, emitter);
    UpdateDataColors(&editor->history, emitter);
    vyr_graph_list_s* list = vyr__get_library_graph_list(library, emitter->common.graph_list);
    AdjustColors(data, list, 201.8f, 1.0f);
    GetGradientTimes(graphs, &times);
    ASSERT_EQ(times.size, 4u) << "the hue adds no stop";
    EXPECT_EQ(times.data[1], 0.4f);
    EXPECT_EQ(times.data[2], 0.5f);
    times.free();
}

TEST_F(GradientEditorTest, FirstStopNeitherMovesNorGoes) {
    const uint32_t start = Revisions();
    DragStop(0.0f, 0.3f);
    EXPECT_EQ(Stops()[0].time, 0.0f);
    RightClickAt(0.0f);
    EXPECT_TRUE(gui_driver_item_exists(driver, {nullptr, Label(kIconResetGradient, "##ResetColorOvertime").c_str()}));
    EXPECT_FALSE(gui_driver_item_exists(driver, {nullptr, Label(kIconFailed, "##DeleteColorOvertime").c_str()}));
    EXPECT_EQ(Revisions(), start);
    EXPECT_TRUE(actions.empty());
}

// A right click at the far left adds at 0.001, never at 0.
TEST_F(GradientEditorTest, StopAddedAtTheLeftEdgeStaysRightOfTheFirst) {
    // Left of the bar, above the first stop's marker: the bar's button takes the click, no stop does.
    float x0, y0, w;
    Bar(&x0, &y0, &w);
    gui_driver_queue_mouse_move(driver, ImVec2(x0 - 1.5f, y0 - 1.5f), 2);
    gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Right, true);
    gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Right, false);
    gui_driver_run_queued(driver);
    Step(2);
    ClickLabel(Label(kIconAddStop, "##overtime"));
    ASSERT_EQ(Stops().size(), 3u);
    EXPECT_EQ(Stops()[0].time, 0.0f);
    EXPECT_FLOAT_EQ(Stops()[1].time, 0.001f);
}

// The interpolation mode re-plots the ramp and reaches the preview but is no revision.
TEST_F(GradientEditorTest, InterpolationModeReplotsWithoutARevision) {
    const uint32_t start = Revisions();
    const vyr_rgb_s middle = RampPixel(128);
    EXPECT_NEAR(middle.r, 0.5f, 0.01f);
    EXPECT_NEAR(middle.b, 0.5f, 0.01f);
    RightClickAt(1.0f);
    ClickLabel("##color_interp_mode");
    ClickLabel("HSL");
    const vyr_graph_list_s* list = vyr__get_library_graph_list(library, emitter->common.graph_list);
    EXPECT_EQ(list->color_interpolation_mode, (uint32_t)vyr_color_hsl);
    const vyr_rgb_s hsl = RampPixel(128); // red to blue through magenta: both channels stay high
    EXPECT_GT(hsl.r, 0.9f);
    EXPECT_GT(hsl.b, 0.9f);
    EXPECT_EQ(Revisions(), start);
    EXPECT_TRUE(actions.empty());
}

// Copy records nothing; paste, inactive until something was copied, brings the copy back as one
// revision; reset and flip are one revision each.
TEST_F(GradientEditorTest, CopyResetPasteAndFlip) {
    const std::string copy = Label(kIconCopy, "##copygradient0");
    const std::string paste = Label(kIconPaste, "##pastegradient0");
    const uint32_t start = Revisions();
    RightClickAt(0.5f);
    EXPECT_TRUE(gui_driver_item_disabled(driver, {nullptr, paste.c_str()}));
    ClickLabel(copy);
    EXPECT_EQ(Revisions(), start);

    RightClickAt(0.5f);
    EXPECT_FALSE(gui_driver_item_disabled(driver, {nullptr, paste.c_str()}));
    EXPECT_FALSE(gui_driver_item_disabled(driver, {nullptr, Label(kIconFlipGradient, "##flipcolor").c_str()}));
    ClickLabel(Label(kIconFlipGradient, "##flipcolor"));
    EXPECT_EQ(Stops()[0].rgb[2], 1.0f);
    EXPECT_EQ(LastText(), "Gradient was flipped.###");

    RightClickAt(0.5f);
    ClickLabel(Label(kIconResetGradient, "##ResetColorOvertime"));
    ASSERT_EQ(Stops().size(), 1u);
    EXPECT_EQ(Stops()[0].rgb[0] + Stops()[0].rgb[1] + Stops()[0].rgb[2], 3.0f);
    EXPECT_EQ(LastText(), "Gradient was reset.###");

    RightClickAt(0.5f);
    EXPECT_TRUE(gui_driver_item_disabled(driver, {nullptr, Label(kIconFlipGradient, "##flipcolor").c_str()})); // one stop
    ClickLabel(paste);
    ASSERT_EQ(Stops().size(), 2u);
    EXPECT_EQ(Stops()[0].rgb[0], 1.0f);
    EXPECT_EQ(Stops()[1].rgb[2], 1.0f);
    EXPECT_EQ(LastText(), "Color ramp was pasted.###");
    EXPECT_EQ(Revisions(), start + 3);
    EXPECT_EQ(actions, (std::vector<uint32_t>{GradientAction_Flipped, GradientAction_Reset, GradientAction_Pasted}));
}

// Every preset replaces the stops by its own (times and colours) as one revision that undo takes back.
TEST_F(GradientEditorTest, EveryPresetGradientAppliesAndUndoes) {
    const uint32_t start = Revisions();
    for (uint32_t i = 0; i < kPresetGradientCount; ++i) {
        RightClickAt(0.5f);
        ClickLabel(Label(kIconPresetGradients, "##opengradientspopup"));
        char label[32];
        snprintf(label, sizeof(label), "preset_gradient##%u", i);
        ClickLabel(label);
        const PresetGradient& preset = editor->colours.preset_gradients[i];
        const std::vector<Stop> stops = Stops();
        ASSERT_EQ(stops.size(), vyr__graph_node_count(&preset.graphs[0])) << i;
        for (uint32_t k = 0; k < stops.size(); ++k) {
            EXPECT_EQ(stops[k].time, vyr__graph_node(&preset.graphs[0], k)->frame);
            for (uint32_t c = 0; c < 3; ++c) EXPECT_NEAR(stops[k].rgb[c], vyr__graph_node(&preset.graphs[c], k)->value, 1e-5f) << i;
        }
        EXPECT_EQ(Revisions(), start + 1) << i;
        EXPECT_EQ(LastText(), "Preset gradient was applied.###");
        ASSERT_TRUE(Undo(EditContextOf(editor.get()), effect));
        Step(2);
        ASSERT_EQ(Stops().size(), 2u);
        EXPECT_EQ(Stops()[0].rgb[0], 1.0f);
    }
}

TEST_F(GradientEditorTest, ThePresetSlidersKeepTheCursorVisibleWhileDragged) {
    RightClickAt(0.5f);
    ClickLabel(Label(kIconPresetGradients, "##opengradientspopup"));
    for (const char* name : {"Hue", "Brightness", "Saturation", "Contrast"}) {
        gui_driver_item slider;
        ASSERT_TRUE(gui_driver_find(driver, {nullptr, name}, &slider)) << gui_driver_last_error(driver);
        gui_driver_queue_mouse_move(driver, slider.hit_rect.GetCenter(), 2);
        gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Left, true);
        gui_driver_queue_mouse_move(driver, ImVec2(slider.hit_rect.GetCenter().x + 10.0f, slider.hit_rect.GetCenter().y), 2);
        gui_driver_run_queued(driver);
        EXPECT_EQ(ImGui::CursorVisibleItemId(), slider.id) << name;
        gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Left, false);
        gui_driver_run_queued(driver);
    }
}

// Every swatch of the swatch popup adds a stop of its colour where the popup opened, as one revision.
TEST_F(GradientEditorTest, EverySwatchAddsAStopAndUndoes) {
    const uint32_t start = Revisions();
    for (uint32_t i = 0; i < kColorPaletteSize; ++i) {
        RightClickAt(0.5f);
        ClickLabel(Label(kIconSwatches, "##openswatchespopup"));
        ClickLabel(SwatchLabel(i));
        const std::vector<Stop> stops = Stops();
        ASSERT_EQ(stops.size(), 3u) << i;
        const ImVec4 expected = ImGui::ColorConvertU32ToFloat4(vyr_color_palette[i]);
        EXPECT_EQ(stops[1].rgb[0], vyr__text_float(expected.x)) << i;
        EXPECT_EQ(stops[1].rgb[1], vyr__text_float(expected.y)) << i;
        EXPECT_EQ(stops[1].rgb[2], vyr__text_float(expected.z)) << i;
        EXPECT_EQ(LastText(), "Color stop was added.###");
        ASSERT_TRUE(Undo(EditContextOf(editor.get()), effect));
        Step(2);
        ASSERT_EQ(Stops().size(), 2u);
        EXPECT_EQ(Revisions(), start + 1);
    }
}

// After edits the ramp row holds the stops' linear interpolation at every sampled time.
TEST_F(GradientEditorTest, RampRowEqualsTheInterpolationOfTheStops) {
    RightClickAt(0.5f);
    ClickLabel(Label(kIconAddStop, "##overtime"));
    const std::vector<Stop> stops = Stops();
    ASSERT_EQ(stops.size(), 3u);
    for (uint32_t x : {0u, 32u, 64u, 100u, 128u, 160u, 200u, 254u, 255u}) {
        const float t = x == 255 ? 1.0f : x / 256.0f;
        uint32_t k = 0;
        while (k + 2 < stops.size() && stops[k + 1].time <= t) ++k;
        const float f = ImClamp((t - stops[k].time) / (stops[k + 1].time - stops[k].time), 0.0f, 1.0f);
        const vyr_rgb_s got = RampPixel(x);
        const float got_rgb[3] = {got.r, got.g, got.b};
        for (uint32_t c = 0; c < 3; ++c) {
            const float expected = stops[k].rgb[c] + (stops[k + 1].rgb[c] - stops[k].rgb[c]) * f;
            EXPECT_NEAR(got_rgb[c], expected, 2e-3f) << "pixel " << x << " channel " << c;
        }
    }
}

// A click in the picker's triangle recolours the selected stop, one revision when the click ends.
TEST_F(GradientEditorTest, PickerEditIsOneRevision) {
    const uint32_t start = Revisions();
    RightClickAt(1.0f);
    ClickLabel("hsv");
    const std::vector<Stop> stops = Stops();
    EXPECT_NE(stops[1].rgb[0] + stops[1].rgb[1], 0.0f); // no longer pure blue
    EXPECT_EQ(stops[0].rgb[0], 1.0f);                    // the other stop untouched
    EXPECT_EQ(Revisions(), start + 1);
    EXPECT_EQ(LastText(), "Color was adjusted.###");
    EXPECT_EQ(actions, (std::vector<uint32_t>{GradientAction_Adjusted}));
}

// The picker: a change of the interpolation mode alone returns false and changes no colour.
TEST_F(GradientEditorTest, PickerModeChangeIsNoColourChange) {
    float color[3] = {0.2f, 0.4f, 0.6f};
    uint32_t mode = vyr_color_linear_srgb;
    bool changed = false;
    draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(20, 20));
        ImGui::SetNextWindowSize(ImVec2(400, 500));
        ImGui::Begin("Picker##test");
        changed |= ImGui::vyr_ColorPicker3("##picker", color, ImGuiColorEditFlags_PickerHueWheel | ImGuiColorEditFlags_NoSidePreview, &mode);
        ImGui::End();
    };
    Step(2);
    ClickLabel("##color_interp_mode");
    ClickLabel("OKLCH");
    EXPECT_EQ(mode, (uint32_t)vyr_color_oklch);
    EXPECT_FALSE(changed);
    EXPECT_EQ(color[0], 0.2f);
    Step(1);
    EXPECT_TRUE(gui_driver_item_exists(driver, {nullptr, "##oklch_chroma"}));
    EXPECT_TRUE(gui_driver_text_shown(driver, nullptr, "Chroma: "));
    // Dragging the chroma slider to its left end leaves a grey of the same lightness.
    gui_driver_item slider;
    ASSERT_TRUE(gui_driver_find(driver, {nullptr, "##oklch_chroma"}, &slider));
    float L0, a0, b0;
    ImGui::ColorConvertRGBtoOKLCH(color[0], color[1], color[2], L0, a0, b0);
    gui_driver_queue_mouse_move(driver, slider.hit_rect.GetCenter(), 2);
    gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Left, true);
    gui_driver_queue_mouse_move(driver, ImVec2(slider.hit_rect.Min.x - 50.0f, slider.hit_rect.GetCenter().y), 2);
    gui_driver_run_queued(driver);
    EXPECT_EQ(ImGui::CursorVisibleItemId(), slider.id) << "the cursor stays visible while the chroma is dragged";
    gui_driver_queue_mouse_button(driver, ImGuiMouseButton_Left, false);
    gui_driver_run_queued(driver);
    EXPECT_TRUE(changed);
    float L, a, b;
    ImGui::ColorConvertRGBtoOKLCH(color[0], color[1], color[2], L, a, b);
    EXPECT_NEAR(L, L0, 2e-3f);
    EXPECT_NEAR(sqrtf(a * a + b * b), 0.0f, 2e-3f);
}

} // namespace
