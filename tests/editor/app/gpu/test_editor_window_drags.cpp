// Rows of the Properties window dragged through the editor's real window (the scenario driver: real
// X events in, screenshots out), with the pointer moved as a test tool or a remote desktop moves it
// (to positions, not by motions) and a few pixels each frame:
// - Stretch, Size Overtime and Base Size move by their row's speed (0.01, 0.01 and 0.001) for every
//   pixel the pointer travelled, at 1, 3 and 10 pixels a frame, and back: the drag never jumps to the
//   top of its range;
// - a drag that reaches the window's edge goes on: a pointer moved to positions comes back where it
//   was after the editor put it back and is counted from there, and a pointer moved by motions (as a
//   mouse moves it, never waiting for the editor's put-back) goes on from where it was put back, past
//   the window's edge.
// - a drag by motions that ends where the pointer was last put back by GLFW itself (where a
//   right-button look over the preview began: GLFW puts the pointer back there when the look ends,
//   and it reports no motion that lands exactly there afterwards) counts every pixel, the last
//   step's included;
// - the emitter's Hue slider dragged, then Ctrl+Z and Ctrl+Shift+Z (real key events): undo shows the
//   slider at 0 and the gradient as it was, redo the slider at the hue it was let go at and the
//   gradient bar and the slider drawn as they were after the drag.
// The editor runs once for all of it and exits cleanly with the validation layer silent.
#include <gtest/gtest.h>

#include <math.h>

#include <algorithm>

#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "editor.h"
#include "app/program.h"
#include "panes/dock_host.h"
#include "properties/row_widgets.h"
#include "support/editor/display_suite.h"
#include "support/editor/editor_fixture.h"
#include "support/editor/scenario.h"
#include "support/temporary_folder.h"
#include "support/vyr/library_builder.h"

namespace {

using test_kit::temporary_folder;

constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 1000;
constexpr int kOpenFrames = 600;     // the library given as the argument is open by then
constexpr float kPressApart = 8.0f;  // between the presses of one row's drags: more than a double click's distance
constexpr int kEdgeStep = 25;        // pixels a frame of the drag to the window's edge, to positions
constexpr int kMotionStep = 8;       // and of the drag by motions: no more than the edge's margin, so the pointer stops in it
constexpr int kNoteFrames = 8;       // an undo or a redo is drawn by then

// One drag to make and what it did.
struct Drag {
    const char* label;   // the row's drag
    uint32_t graph_type; // the graph whose first value it edits
    float speed;         // the row's, value units a pixel
    int pixels;          // how far the pointer goes, along x
    int per_frame;       // how far each frame
    bool by_motion;      // moved by relative motions (a mouse) rather than to positions
    int back = 0;        // then back the other way this far
    float before = NAN, after = NAN;
    bool past_edge = false; // it reaches the window's edge, where the editor puts the pointer back
    int put_backs = 0;   // times the editor put the pointer back
};

// A library of one effect with one emitter whose sizes are uniform and whose colour is orange (a
// colour a hue turns), saved in the folder.
std::string save_drag_library(const temporary_folder& folder) {
    if (!vyr_InitialiseVyrelightMemory(16 << 20, nullptr)) return std::string();
    vyr_library_s* library = vyr_CreateLibrary();
    std::string path = folder.at("Drags.vyr");
    if (library) {
        vyr_effect_descriptor_s* emitter = test_kit::NewPointEmitter(test_kit::NewEffect(library, "Drags"), "Puffs", 20.0f);
        emitter->common.property_flags |= VYR_PROPERTY_BASE_UNIFORM_SIZE | VYR_PROPERTY_LIFETIME_UNIFORM_SIZE;
        const float orange[3] = {1.0f, 0.5f, 0.125f};
        for (uint32_t c = 0; c < 3; c++) {
            vyr_graph_s* graph = vyr__get_effect_graph_by_index(emitter, vyr_emitter_graph_overtime_red + c);
            vyr__reset_graph(graph, orange[c], graph->preset, true, 0.0f);
        }
    }
    if (!library || !vyr_SaveEffectLibraryPackage(library, path.c_str(), nullptr)) path.clear();
    if (library) vyr_FreeLibrary(library);
    vyr__release_context_memory(false);
    return path;
}

float first_value(vyr_effect_descriptor_s* emitter, uint32_t type) {
    vyr_graph_s* graph = vyr_editor::FindDescriptorGraph(&vyr_editor::editor.graph_tables, emitter, type);
    return graph ? *vyr__link_graph_first_value(graph) : NAN;
}

bool left_button_down() { return GImGui->IO.MouseDown[ImGuiMouseButton_Left]; }

// Interface ticks that began with the pointer just put back by the editor (the tick takes the jump
// as no motion, so a frame of several ticks hides it from the frame's end).
int put_back_ticks = 0;

// Counts them from now on (on the main thread; the hook goes with the interface's context).
void count_put_backs() {
    ImGuiContextHook hook;
    hook.Type = ImGuiContextHookType_NewFramePre;
    hook.Callback = [](ImGuiContext*, ImGuiContextHook*) { put_back_ticks += vyr_editor::editor.preview.canvas.cursor_lock.drag_put_back ? 1 : 0; };
    ImGui::AddContextHook(ImGui::GetCurrentContext(), &hook);
}

// One drag: the pointer to `from`, the button down, the moves, the button up; the row's value before
// and after.
void make_drag(scenario* s, vyr_effect_descriptor_s* emitter, ImVec2 from, Drag* drag) {
    scenario_move(s, from);
    const int put_backs_before = put_back_ticks;
    drag->before = first_value(emitter, drag->graph_type);
    scenario_button_event(s, scenario_left, true);
    ASSERT_TRUE(scenario_until(s, 10, left_button_down, "the press"));
    int moved = 0;
    for (const int target : {drag->pixels, drag->pixels + drag->back}) {
        while (moved != target) {
            const int step = abs(target - moved) < drag->per_frame ? target - moved : (target < moved ? -drag->per_frame : drag->per_frame);
            moved += step;
            if (drag->by_motion) scenario_move_by(s, ImVec2((float)step, 0.0f));
            else scenario_move(s, ImVec2(from.x + (float)moved, from.y));
        }
    }
    scenario_frames(s, 2);
    scenario_button_event(s, scenario_left, false);
    ASSERT_TRUE(scenario_until(s, 10, [] { return !left_button_down(); }, "the release"));
    drag->after = first_value(emitter, drag->graph_type);
    drag->put_backs = put_back_ticks - put_backs_before;
}

// The hue, the colour and the screen as they are after an edit, an undo or a redo.
struct HueState {
    float hue = NAN;
    float red = NAN;
    test_kit::screenshot shot;
    ImRect bar;
};

void note_hue(scenario* s, vyr_effect_descriptor_s* emitter, HueState* state) {
    scenario_frames(s, kNoteFrames);
    vyr_editor::EmitterData* data = vyr_editor::GetEmitterData(&vyr_editor::editor.history, emitter);
    state->hue = data ? data->hue : NAN;
    state->red = first_value(emitter, vyr_graph_overtime_red);
    state->bar = vyr_editor::editor.colours.last_bar;
    EXPECT_TRUE(scenario_shoot(s, &state->shot));
}

class EditorWindowDrags : public test_kit::DisplaySuite {};

TEST_F(EditorWindowDrags, ARowMovesByItsSpeedForEveryPixelThePointerTravelled) {
    temporary_folder folder;
    const std::string library = save_drag_library(folder);
    ASSERT_FALSE(library.empty());

    struct Row {
        const char* label;
        uint32_t graph_type;
        float speed;
    };
    const Row rows[] = {{"Stretch##overtime", vyr_graph_overtime_stretch, 0.01f},
                        {"Size Overtime##overtime", vyr_graph_overtime_width, 0.01f},
                        {"Base Size##base", vyr_graph_base_width, 0.001f}};
    // Each row at 1, 3 and 10 pixels a frame, and back a pixel a frame: a few pixels at 1 pixel a
    // frame show the speed of every pixel as well as many do.
    std::vector<Drag> drags;
    for (const Row& row : rows) {
        drags.push_back({row.label, row.graph_type, row.speed, 10, 1, false});
        for (int per_frame : {3, 10}) drags.push_back({row.label, row.graph_type, row.speed, 30, per_frame, false});
        drags.push_back({row.label, row.graph_type, row.speed, -6, 1, false});
    }
    // Past the window's right edge: to positions (3 pixels short of the edge, where the editor puts
    // the pointer back, then 20 back from there), then by motions past the edge.
    const size_t to_edge = drags.size();
    drags.push_back({"Stretch##overtime", vyr_graph_overtime_stretch, 0.01f, 0, kEdgeStep, false, -20, NAN, NAN, true});
    drags.push_back({"Stretch##overtime", vyr_graph_overtime_stretch, 0.01f, 0, kMotionStep, true, 0, NAN, NAN, true});
    const size_t hue_drag = drags.size();
    drags.push_back({"Hue##Emitter", vyr_graph_none, 0.0f, -10, 2, false});
    // By motions to where a look over the preview began, and where the pointer ended.
    Drag looked_to = {"Stretch##overtime", vyr_graph_overtime_stretch, 0.01f, 0, kMotionStep, true};
    ImVec2 looked_to_start, looked_to_end;
    HueState dragged, undone, redone;
    ImRect slider;

    scenario_desc desc;
    desc.folder = folder.path;
    desc.display = display->name;
    desc.library = library;
    scenario_play(desc, scenario_settings(kWindowWidth, kWindowHeight, false), [&](scenario* s) {
        vyr_editor::Editor& editor = vyr_editor::editor;
        ASSERT_TRUE(scenario_until(s, kOpenFrames, [&] {
            vyr_library_s* opened = editor.document.library;
            return opened && opened->effects.size && opened->effects.data[0]->children.size;
        }, "the library"));
        vyr_effect_descriptor_s* effect = editor.document.library->effects.data[0];
        vyr_effect_descriptor_s* emitter = effect->children.data[0];
        scenario_on_main(s, [&] {
            vyr_editor::SetCurrentEffect(vyr_editor::EditContextOf(&editor), effect); // as a click in the library tree does
            vyr_editor::SetCurrentEmitter(vyr_editor::EditContextOf(&editor), emitter, effect);
            vyr_editor::FocusPaneWindow(&editor.panes, "Properties");
            count_put_backs();
        });
        ASSERT_TRUE(scenario_click(s, {"Properties", "Particle Behaviour Overtime"})) << scenario_last_error(s) << scenario_labels(s, "Properties");
        ASSERT_TRUE(scenario_click(s, {"Properties", "Particle Size"})) << scenario_last_error(s);

        // Each row's drags, each pressed a little right of the last.
        scenario_item item;
        for (size_t i = 0; i < to_edge; i++) {
            ASSERT_TRUE(scenario_wait_item(s, {"Properties", drags[i].label}, &item)) << scenario_last_error(s);
            const ImVec2 from(floorf(item.hit_rect.Min.x) + 10.0f + kPressApart * (float)(i % 4), floorf(item.hit_rect.GetCenter().y));
            make_drag(s, emitter, from, &drags[i]);
        }
        ASSERT_TRUE(scenario_wait_item(s, {"Properties", "Stretch##overtime"}, &item)) << scenario_last_error(s);
        const ImVec2 from(floorf(item.hit_rect.Min.x) + 10.0f, floorf(item.hit_rect.GetCenter().y));
        drags[to_edge].pixels = kWindowWidth - 3 - (int)from.x;
        make_drag(s, emitter, from, &drags[to_edge]);
        drags[to_edge + 1].pixels = kWindowWidth - (int)from.x + 200;
        make_drag(s, emitter, ImVec2(from.x + kPressApart, from.y), &drags[to_edge + 1]);

        // A look over the preview from a point of its canvas: when the look ends GLFW puts the
        // pointer back there, and takes a later motion that lands exactly there for its own. Stretch
        // is then dragged by motions (left and up or down) to end on that point.
        ASSERT_TRUE(scenario_wait_item(s, {"Properties", "Stretch##overtime"}, &item)) << scenario_last_error(s);
        const ImVec2 start(floorf(item.hit_rect.Min.x) + 10.0f + 3.0f * kPressApart, floorf(item.hit_rect.GetCenter().y));
        const ImVec2 look = ImFloor(scenario_preview_canvas(s).GetCenter());
        scenario_move(s, look);
        scenario_button_event(s, scenario_right, true);
        for (int step = 0; step < 4; ++step) scenario_move_by(s, ImVec2(6.0f, 3.0f));
        scenario_button_event(s, scenario_right, false);
        scenario_frames(s, 4);
        scenario_move(s, start);
        looked_to.before = first_value(emitter, looked_to.graph_type);
        scenario_button_event(s, scenario_left, true);
        ASSERT_TRUE(scenario_until(s, 10, left_button_down, "the press"));
        const ImVec2 way(look.x - start.x, look.y - start.y);
        const int steps = (int)ceilf(std::max(fabsf(way.x), fabsf(way.y)) / (float)kMotionStep);
        ImVec2 done(0.0f, 0.0f);
        for (int k = 1; k <= steps; ++k) {
            const ImVec2 to(roundf(way.x * (float)k / (float)steps), roundf(way.y * (float)k / (float)steps));
            scenario_move_by(s, ImVec2(to.x - done.x, to.y - done.y));
            done = to;
        }
        scenario_frames(s, 2);
        looked_to_end = GImGui->IO.MousePos;
        scenario_button_event(s, scenario_left, false);
        ASSERT_TRUE(scenario_until(s, 10, [] { return !left_button_down(); }, "the release"));
        looked_to.after = first_value(emitter, looked_to.graph_type);
        looked_to.pixels = (int)way.x;
        looked_to_start = look;

        // The Hue slider dragged, the bar and the slider shot; undone, shot; redone, shot. The size
        // group closed first, so the colour group shows without scrolling.
        ASSERT_TRUE(scenario_click(s, {"Properties", "Particle Size"})) << scenario_last_error(s);
        ASSERT_TRUE(scenario_click(s, {"Properties", "Color and Blending"})) << scenario_last_error(s);
        ASSERT_TRUE(scenario_wait_item(s, {"Properties", "Hue##Emitter"}, &item)) << scenario_last_error(s) << scenario_labels(s, "Properties");
        slider = item.rect;
        make_drag(s, emitter, ImFloor(item.hit_rect.GetCenter()), &drags[hue_drag]);
        scenario_move(s, ImVec2(kWindowWidth / 2, kWindowHeight / 3)); // over the preview, no tooltip
        note_hue(s, emitter, &dragged);
        scenario_key(s, "ctrl+z");
        note_hue(s, emitter, &undone);
        scenario_key(s, "ctrl+shift+z");
        note_hue(s, emitter, &redone);
        // Closed as the window's close button closes it; the question about the edits answered No.
        scenario_close(s);
        ASSERT_TRUE(scenario_click(s, {nullptr, "No##confirmno"})) << scenario_last_error(s);
    });

    // The hue: undo to none, redo to the hue it was let go at, drawn as it was.
    EXPECT_GT(dragged.hue, 0.0f);
    EXPECT_LT(dragged.hue, 360.0f) << "a hue that turns the colours";
    EXPECT_EQ(undone.hue, 0.0f);
    EXPECT_EQ(redone.hue, dragged.hue) << "redo gives the slider its hue back";
    EXPECT_NE(undone.red, dragged.red);
    EXPECT_EQ(redone.red, dragged.red);
    // The gradient bar and the slider, pixel for pixel.
    for (const ImRect& rect : {dragged.bar, slider}) {
        ASSERT_GT(rect.GetWidth(), 6.0f);
        size_t differing = 0, differing_undone = 0;
        for (uint32_t y = (uint32_t)rect.Min.y + 3; y + 3 < (uint32_t)rect.Max.y && y < redone.shot.height; y++) {
            for (uint32_t x = (uint32_t)rect.Min.x + 3; x + 3 < (uint32_t)rect.Max.x && x < redone.shot.width; x++) {
                differing += redone.shot.at(x, y) != dragged.shot.at(x, y);
                differing_undone += undone.shot.at(x, y) != dragged.shot.at(x, y);
            }
        }
        EXPECT_EQ(differing, 0u) << "drawn after redo as after the drag";
        EXPECT_GT(differing_undone, 0u) << "drawn otherwise after undo";
    }
    // The drag to where the look began ends there, its last step counted too.
    EXPECT_EQ(looked_to_end.x, looked_to_start.x);
    EXPECT_EQ(looked_to_end.y, looked_to_start.y);
    drags.push_back(looked_to);
    for (const Drag& drag : drags) {
        if (drag.graph_type == vyr_graph_none) continue;
        SCOPED_TRACE(std::string(drag.label) + ", " + std::to_string(drag.pixels) + " px at " + std::to_string(drag.per_frame) + " px a frame" +
                     (drag.by_motion ? " by motions" : " to positions"));
        ASSERT_FALSE(isnan(drag.after)) << "the drag was not made";
        if (drag.past_edge) {
            EXPECT_GE(drag.put_backs, 1) << "the pointer was never put back at the window's edge";
        }
        // The row moves in its format's steps: within half a step of speed times pixels.
        EXPECT_NEAR(drag.after, drag.before + drag.speed * (float)(drag.pixels + drag.back), 0.5f * drag.speed + 1e-4f);
    }
}

} // namespace
