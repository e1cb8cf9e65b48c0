// A designer's day with the whole editor, told as stories that go as a person goes: input events in
// through the window (pointer, keys, the file dialogs answered), the drawn picture out (the Preview
// window's canvas measured, the status bar's words as drawn, panes compared before and after).
// A story's parts share one run of the editor; each part's frames and time are printed.
//
// - on the samples: the README's tour, step by step, the preview checked after each step (Flames
//   selected, a property dragged, a curve's node dragged, a colour stop dragged and its picker
//   opened, undo and redo, a save, an exported sheet, the sprite data of the marked Fire); then,
//   back in the Preview by its tab after the export, the fire plays again and follows an edit and a
//   placement, with "Now Playing: Fire" in the status bar; then six edits across the panes (the
//   colour interpolation's combo, Base Size's row, its graph's node, a colour stop, a shape from the
//   shape list after an Escape earlier in the day, Base Spawn Rate's row) are each a revision, all
//   undone and all redone: the Properties panel, the Graphs window and the stopped preview stepped on
//   with Next Frame show after the undos what they showed before the edits, and after the redos what
//   they showed after them; the Properties panel's search, a word of the forces' settings bringing
//   up the Forces row and "size" listing Base Size once; the Ribbon Trail's path edited, its Transform section's four tool
//   buttons each drawn with an icon of its own; separate images exported and announced as such,
//   Ctrl+Shift+S asking for a folder, File > Export .vyr Package.. writing a package and saying where;
// - a first effect of one's own: File > New, a right click in the Library window, Add Effect >
//   Fire > Flames; the never-saved library's effect draws at once, and after each edit of its shape,
//   colour over life, size and emission rate; Save As and Open Library bring the edits back.
#include <gtest/gtest.h>
#include <string.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>

#include <stb/stb_image.h>

#include "app/program.h"
#include "editor.h"
#include "support/editor/display_suite.h"
#include "support/editor/sample_fire_scenario.h"
#include "support/editor/scenario.h"
#include "support/editor/user_folders.h"
#include "support/temporary_folder.h"
#include "support/vesk/xvfb_display.h"
#include "support/vesk/reference_image.h"

namespace {

using test_kit::temporary_folder;
using test_kit::WriteFile;

constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 800;
constexpr int kTallWindowHeight = 960;  // room for two groups of Particle Behaviour Overtime open at once
constexpr int kStillSteps = 12;         // updates a still of the preview is stepped on from the effect's start
constexpr float kShapePreviewMargin = 8.0f; // around the shape preview beside the gradient bar
constexpr size_t kSteppedFire = 200;        // lit canvas pixels of the fire's first updates at the least
constexpr int kStartFrames = 240;       // the sample library is open and its fire playing by then
constexpr size_t kPlayingFire = 2000;   // lit canvas pixels of the fire playing (it lights ~10% of the canvas)
constexpr size_t kPlayingFlames = 500;  // and of the preset Flames alone, smaller
constexpr uint32_t kTenMinutesMs = 10 * 60 * 1000; // every notice's time is up after it

constexpr const char* kLibrary = "###effect_library_tab"; // the Library window, titled by its library
constexpr const char* kDockHost = "Vyrelight Docspace";     // the window holding the panes' tabs

// The fire plays in the Preview: its canvas is lit and the status bar names it.
void expect_fire_plays(scenario* s, const char* when) {
    SCOPED_TRACE(when);
    scenario_frames(s, 10);
    EXPECT_GT(test_kit::PreviewLitPixels(s), kPlayingFire);
    EXPECT_TRUE(scenario_text_shown(s, "Status", "Now Playing: Fire")) << scenario_texts(s, "Status");
}

// The descriptor's graph of that type.
vyr_graph_s* graph_of(vyr_effect_descriptor_s* descriptor, uint32_t type) {
    const vyr_graph_id_s id = {type, vyr_GraphListIndexOfType(descriptor->type, type), vyr_GetEffectGraphIndex(descriptor, type)};
    return vyr_GetGraph(descriptor->library, id);
}

// Selects an emitter as a person does in the Library window: its effect's row opened by its arrow,
// the emitter's row clicked. The emitter edited then; null (and a test failure) when a row never showed.
vyr_effect_descriptor_s* select_emitter(scenario* s, const char* effect, const char* emitter) {
    EXPECT_TRUE(scenario_open_row(s, {kLibrary, effect})) << scenario_last_error(s) << scenario_labels(s, kLibrary);
    if (!scenario_click(s, {kLibrary, emitter})) {
        ADD_FAILURE() << scenario_last_error(s) << scenario_labels(s, kLibrary);
        return nullptr;
    }
    return vyr_editor::editor.selection.edited_emitter;
}

// The first node's value of the descriptor's graph of that type.
float first_value(vyr_effect_descriptor_s* descriptor, uint32_t type) {
    vyr_graph_s* graph = graph_of(descriptor, type);
    return graph ? vyr_GetGraphFirstValue(graph) : -1.0f;
}

// The stops of the emitter's colour over life (its red graph's nodes).
uint32_t red_stops(vyr_effect_descriptor_s* emitter) {
    vyr_graph_s* graph = graph_of(emitter, vyr_graph_overtime_red);
    return graph ? vyr_GraphNodeCount(graph) : 0;
}

// Where the last stop of the emitter's colour over life sits on the gradient bar drawn last.
ImVec2 last_stop_pixel(vyr_effect_descriptor_s* emitter) {
    const ImRect bar = vyr_editor::editor.colours.last_bar;
    vyr_graph_s* red = graph_of(emitter, vyr_graph_overtime_red);
    const vyr_attribute_node_s* last = red ? vyr_GetGraphLastNode(red) : nullptr;
    const float frame = last ? last->frame : 1.0f;
    return ImVec2(floorf(bar.Min.x + frame * (bar.GetWidth() - 1.0f)), floorf(bar.GetCenter().y));
}

// The revision a root effect's state is at.
int32_t current_revision(vyr_effect_descriptor_s* effect) {
    const vyr_editor::EmitterData* data = vyr_editor::GetEmitterData(&vyr_editor::editor.history, effect);
    return data ? data->current_revision : -2;
}

// The Graphs window has fitted a plot of the open graph.
bool plot_ready() {
    const vyr_editor::Curves& curves = vyr_editor::editor.curves;
    return vyr_editor::ShownGraph(&curves, vyr_editor::editor.document.library) && curves.plot_rect[2] > curves.plot_rect[0] + 50.0f;
}

// The open graph's plot is drawn and has kept its place and limits since the last time this was asked
// (a graph just opened fits its limits over a few frames: a node's pixel is known once they rest).
bool plot_at_rest() {
    static float rect[4] = {};
    static double limits[4] = {};
    const vyr_editor::Curves& curves = vyr_editor::editor.curves;
    const bool same = memcmp(rect, curves.plot_rect, sizeof(rect)) == 0 && memcmp(limits, curves.plot_limits, sizeof(limits)) == 0;
    memcpy(rect, curves.plot_rect, sizeof(rect));
    memcpy(limits, curves.plot_limits, sizeof(limits));
    return plot_ready() && same;
}

// Where node `index` of the open graph is drawn.
ImVec2 node_pixel(uint32_t index) {
    const vyr_editor::Curves& curves = vyr_editor::editor.curves;
    const vyr_graph_s* graph = vyr_editor::ShownGraph(&curves, vyr_editor::editor.document.library);
    if (!graph || index >= vyr_GraphNodeCount(graph)) return ImVec2();
    const vyr_attribute_node_s* node = vyr_GraphNode(graph, index);
    const float* r = curves.plot_rect;
    const double* l = curves.plot_limits;
    const float x = r[0] + (float)((node->frame - l[0]) / (l[1] - l[0])) * (r[2] - r[0]);
    const float y = r[3] - (float)((node->value - l[2]) / (l[3] - l[2])) * (r[3] - r[1]);
    return ImVec2(floorf(x), floorf(y));
}

// The story's file dialogs were asked `count` times, and each took the answer queued for it.
void expect_dialogs_answered(scenario* s, size_t count) {
    const std::vector<std::string> asked = scenario_dialogs_asked(s);
    EXPECT_EQ(asked.size(), count);
    for (const std::string& title : asked) EXPECT_EQ(title.find("(cancelled)"), std::string::npos) << title;
}

// Pixels of a PNG file that are not wholly transparent; 0 when it does not load.
size_t png_lit_pixels(const std::string& path) {
    int width = 0, height = 0, channels = 0;
    unsigned char* pixels = stbi_load(path.c_str(), &width, &height, &channels, 4);
    if (!pixels) return 0;
    size_t lit = 0;
    for (size_t i = 0; i < (size_t)width * height; ++i) lit += pixels[i * 4 + 3] > 8;
    stbi_image_free(pixels);
    return lit;
}

class DesignerDay : public test_kit::DisplaySuite {
protected:
    // Runs the story in a fresh working folder; the editor starts as a first start does (the sample
    // library's copy open) when `first_run`, and must shut down cleanly with the validation layer silent.
    scenario_result Play(const temporary_folder& folder, bool first_run, int height, const std::function<void(scenario*)>& story) {
        return scenario_play(folder.path, display->name, scenario_settings(kWindowWidth, height, first_run), story);
    }
};

// The README's tour, from the first start with the samples' fire playing.
void readme_tour(scenario* s, const temporary_folder& folder) {
    vyr_editor::Editor& editor = vyr_editor::editor;
    ASSERT_TRUE(scenario_until(s, kStartFrames, [&] { return editor.selection.edited_effect != nullptr; }, "the samples' fire"));
    // The notice saying where the samples' copy is goes with its button.
    ASSERT_TRUE(scenario_until(s, 60, [&] { return scenario_text_shown(s, nullptr, "Your copy of the sample library"); }, "the samples' notice"));
    ASSERT_TRUE(scenario_click(s, {nullptr, "OK"})) << scenario_last_error(s);
    expect_fire_plays(s, "at the start");
    vyr_effect_descriptor_s* fire = editor.selection.edited_effect;

    // 1. Select an emitter: Fire opened by its arrow, its emitter Flames clicked.
    vyr_effect_descriptor_s* flames = select_emitter(s, "Fire", "Flames");
    ASSERT_NE(flames, nullptr);
    EXPECT_STREQ(flames->name.text, "Flames");
    EXPECT_TRUE(scenario_text_shown(s, "Properties", "Emitter Emission Type")) << scenario_texts(s, "Properties");
    expect_fire_plays(s, "with Flames selected");

    // 2. Change a property: Particle Behaviour Overtime > Particle Size, Base Size dragged.
    ASSERT_TRUE(scenario_click(s, {"Properties", "Particle Behaviour Overtime"})) << scenario_last_error(s);
    ASSERT_TRUE(scenario_click(s, {"Properties", "Particle Size"})) << scenario_last_error(s);
    const float size_before = first_value(flames, vyr_graph_base_width);
    const int32_t revision_before = current_revision(fire);
    ASSERT_TRUE(scenario_drag(s, {"Properties", "Base Size##base"}, ImVec2(10.0f, 0.0f), 2)) << scenario_last_error(s);
    scenario_frames(s, 3);
    EXPECT_GT(first_value(flames, vyr_graph_base_width), size_before);
    EXPECT_EQ(current_revision(fire), revision_before + 1);
    expect_fire_plays(s, "after Base Size was dragged");

    // 3. Edit a curve: the button beside Base Size opens its graph, whose first node is dragged up.
    ASSERT_TRUE(scenario_click(s, {"Properties", "###basewidth1"})) << scenario_last_error(s) << scenario_labels(s, "Properties");
    ASSERT_TRUE(scenario_until(s, 30, [&] { return plot_at_rest(); }, "the Base Size graph in the Graphs window"));
    const float node_before = first_value(flames, vyr_graph_base_width);
    const ImVec2 node = node_pixel(0);
    scenario_drag_at(s, node, ImVec2(node.x, node.y - 40.0f));
    scenario_frames(s, 3);
    EXPECT_GT(first_value(flames, vyr_graph_base_width), node_before)
        << "the node drawn at " << node.x << ", " << node.y << " in the plot " << editor.curves.plot_rect[0] << ", "
        << editor.curves.plot_rect[1] << " - " << editor.curves.plot_rect[2] << ", " << editor.curves.plot_rect[3];
    EXPECT_EQ(current_revision(fire), revision_before + 2);
    expect_fire_plays(s, "after the graph's node was dragged");

    // 4. Edit a gradient: Color and Blending's Color Overtime bar, its last stop dragged left, then
    // the stop's colour picker opened with a right click (and closed with Escape).
    ASSERT_TRUE(scenario_click(s, {"Properties", "Particle Size"})) << scenario_last_error(s);
    ASSERT_TRUE(scenario_click(s, {"Properties", "Color and Blending"})) << scenario_last_error(s);
    scenario_frames(s, 3);
    const ImRect bar = editor.colours.last_bar;
    ASSERT_GT(bar.GetWidth(), 50.0f);
    const uint32_t stops = red_stops(flames);
    const ImVec2 last_stop(bar.Max.x - 2.0f, bar.GetCenter().y);
    scenario_drag_at(s, last_stop, ImVec2(last_stop.x - 30.0f, last_stop.y));
    scenario_frames(s, 3);
    EXPECT_EQ(red_stops(flames), stops);
    EXPECT_EQ(current_revision(fire), revision_before + 3);
    scenario_click_at(s, ImVec2(last_stop.x - 30.0f, last_stop.y), scenario_right);
    EXPECT_TRUE(scenario_until(s, 20, [] { return GImGui->OpenPopupStack.Size > 0; }, "the stop's colour picker"));
    scenario_key(s, "Escape");
    expect_fire_plays(s, "after the colour stop was dragged");

    // 5. Undo and redo: Ctrl+Z takes the stop back, Ctrl+Shift+Z brings it again; the History
    // window lists the changes.
    scenario_key(s, "ctrl+z");
    scenario_frames(s, 2);
    EXPECT_EQ(current_revision(fire), revision_before + 2);
    scenario_key(s, "ctrl+shift+z");
    scenario_frames(s, 2);
    EXPECT_EQ(current_revision(fire), revision_before + 3);
    ASSERT_TRUE(scenario_click(s, {kDockHost, "History"})) << scenario_last_error(s) << scenario_labels(s, kDockHost);
    scenario_frames(s, 3);
    EXPECT_TRUE(scenario_text_shown(s, nullptr, "Flames")) << scenario_texts(s, nullptr);
    expect_fire_plays(s, "after undo and redo");

    // 6. Save: Ctrl+S writes the library where it was opened from, the samples' copy.
    const std::string library_folder = editor.document.library->file_path.data ? editor.document.library->file_path.data : "";
    ASSERT_TRUE(editor.document.library->unsaved_changes);
    scenario_key(s, "ctrl+s");
    EXPECT_TRUE(scenario_until(s, 120, [&] { return !editor.document.library->unsaved_changes && !editor.jobs.file_op_pending; }, "the save"));
    EXPECT_NE(library_folder.find("Vyrelight/Sample Effects"), std::string::npos) << library_folder;
    expect_fire_plays(s, "after the save");

    // 7. Export a sprite sheet: the Export tab records the effect; its Save button's Export
    // Animation writes the sheet where the dialog says.
    ASSERT_TRUE(scenario_click(s, {kDockHost, "Export"})) << scenario_last_error(s) << scenario_labels(s, kDockHost);
    ASSERT_TRUE(scenario_click(s, {"Export", "Save##save_animation"})) << scenario_last_error(s);
    const std::string sheet = folder.at("fire_sheet.png");
    scenario_answer_dialog(s, sheet);
    scenario_frame_clock(s); // from here a notice lasts as many frames on a loaded machine as on a fast one
    ASSERT_TRUE(scenario_click(s, {nullptr, "Export Animation"})) << scenario_last_error(s);
    EXPECT_TRUE(scenario_until(s, 60, [&] { return std::filesystem::exists(sheet); }, "the exported sheet"));
    EXPECT_GT(png_lit_pixels(sheet), 1000u);
    scenario_frames(s, 2);
    EXPECT_TRUE(scenario_until(s, 30, [&] { return scenario_text_shown(s, nullptr, "Sprite sheet has been exported."); }, "the export's notice"));

    // 8. Export sprite data: Fire marked with the checkbox Shift+E shows over the Library window,
    // then File > Export Sprite Data.
    ASSERT_TRUE(scenario_hover(s, {kLibrary, "Smoke"}));
    scenario_hold_key(s, "shift+e", true);
    const std::string mark = "###effect_export_checkbox" + std::to_string(fire->uid);
    EXPECT_TRUE(scenario_click(s, {kLibrary, mark.c_str()})) << scenario_last_error(s) << scenario_labels(s, kLibrary);
    scenario_hold_key(s, "shift+e", false);
    EXPECT_TRUE(fire->effect_flags & VYR_EFFECT_INCLUDE_IN_SPRITE_DATA_EXPORT);
    const std::string sprite_data = folder.at("fire.vyrsd");
    scenario_answer_dialog(s, sprite_data);
    ASSERT_TRUE(scenario_menu(s, {"File", "Export Sprite Data"})) << scenario_last_error(s);
    EXPECT_TRUE(scenario_until(s, 300, [&] { return std::filesystem::exists(sprite_data) && !editor.jobs.file_op_pending; }, "the sprite data"));
    EXPECT_GT(std::filesystem::exists(sprite_data) ? std::filesystem::file_size(sprite_data) : 0u, 1000u);
    expect_dialogs_answered(s, 2);

}

// After the sheet's export the designer goes back to the Preview and keeps editing: the preview plays
// the fire again and follows the edits, and the status bar names it.
void editing_after_the_export(scenario* s) {
    vyr_editor::Editor& editor = vyr_editor::editor;
    ASSERT_TRUE(scenario_click(s, {kDockHost, "Preview"})) << scenario_last_error(s);
    expect_fire_plays(s, "back in the Preview after the export");
    // Flames made smaller by a drag of Base Size; the preview shows it.
    vyr_effect_descriptor_s* flames = editor.selection.edited_emitter;
    ASSERT_NE(flames, nullptr);
    ASSERT_TRUE(scenario_click(s, {"Properties", "Particle Size"})) << scenario_last_error(s);
    const float size_before = first_value(flames, vyr_graph_base_width);
    ASSERT_TRUE(scenario_drag(s, {"Properties", "Base Size##base"}, ImVec2(-6.0f, 0.0f), 2)) << scenario_last_error(s);
    EXPECT_LT(first_value(flames, vyr_graph_base_width), size_before);
    expect_fire_plays(s, "after an edit in the Preview");
    // A click in the canvas places the fire there.
    const ImRect canvas = scenario_preview_canvas(s);
    const vyr_vec3_t before = editor.preview.effect_position;
    scenario_click_at(s, ImVec2(canvas.Min.x + canvas.GetWidth() * 0.3f, canvas.Min.y + canvas.GetHeight() * 0.7f));
    EXPECT_NE(editor.preview.effect_position.x, before.x);
    expect_fire_plays(s, "after the fire was placed");
}

// What the Properties panel, the Graphs window and the Preview's canvas show, to compare.
struct Still {
    scenario_picture panel, graphs, canvas;
};

// A still of the panes: the preview stopped (paused at its start, with its seed) and stepped on by
// kStillSteps updates (N, the next frame), so it shows what the effect's state draws then; the
// pointer is taken off the panes first.
Still take_still(scenario* s) {
    Still still;
    test_kit::screenshot shot;
    EXPECT_TRUE(test_kit::ShootStoppedPreview(s, kStillSteps, &shot));
    // The shape preview beside the gradient bar plays a particle's life on its own: it is left out.
    const ImRect panel = scenario_window_rect(s, "Properties"), bar = vyr_editor::editor.colours.last_bar;
    const ImRect shape_preview(bar.Max.x, bar.Min.y - kShapePreviewMargin, panel.Max.x, bar.Max.y + kShapePreviewMargin);
    for (uint32_t y = (uint32_t)std::max(0.0f, shape_preview.Min.y); y < (uint32_t)shape_preview.Max.y && y < shot.height; ++y)
        for (uint32_t x = (uint32_t)std::max(0.0f, shape_preview.Min.x); x < (uint32_t)shape_preview.Max.x && x < shot.width; ++x)
            shot.pixels[(size_t)y * shot.width + x] = 0;
    still.panel = scenario_crop(shot, panel);
    still.graphs = scenario_crop(shot, scenario_window_rect(s, "###graphs1"));
    still.canvas = scenario_crop(shot, scenario_preview_canvas(s));
    // Stepped on, the stopped preview shows the effect's first moments.
    EXPECT_TRUE(scenario_text_shown(s, "Status", "PAUSED")) << scenario_texts(s, "Status");
    EXPECT_GT(scenario_lit_pixels(shot, scenario_preview_canvas(s)), kSteppedFire) << "the stopped preview stepped on";
    return still;
}

// Pixels of two stills' panes that differ (by more than a rounding's worth in some channel).
size_t panel_changes(const Still& a, const Still& b) { return scenario_pixels_changed(a.panel, b.panel, 8); }
size_t graph_changes(const Still& a, const Still& b) { return scenario_pixels_changed(a.graphs, b.graphs, 8); }
size_t canvas_changes(const Still& a, const Still& b) { return scenario_pixels_changed(a.canvas, b.canvas, 8); }

// Six edits of Flames across the panes (a row's drag, a combo, a graph's node, a colour stop, a
// shape from the shape list, another row's drag), all undone with Ctrl+Z, all redone with
// Ctrl+Shift+Z: the Properties panel, the Graphs window and the stopped preview show after the undos
// what they showed before the edits, and after the redos what they showed after them.
void six_edits_undone_and_redone(scenario* s) {
    vyr_editor::Editor& editor = vyr_editor::editor;
    vyr_effect_descriptor_s* fire = editor.selection.edited_effect;
    vyr_effect_descriptor_s* flames = editor.selection.edited_emitter;
    ASSERT_TRUE(fire && flames);
    scenario_frame_clock(s, kTenMinutesMs); // the exports' notices are gone: none covers the panes in the first stills only
    ASSERT_TRUE(scenario_click(s, {"Preview", "Resimulate on edit"})) << scenario_last_error(s);
    ASSERT_TRUE(scenario_until(s, 5, [&] { return editor.preview.resimulate_on_edit; }, "the preview to re-simulate on edits"));
    ASSERT_TRUE(plot_ready()) << "Base Size's graph in the Graphs window";
    const Still before = take_still(s);
    const int32_t revision = current_revision(fire);

    // 1. The colour interpolation changed in its combo (Properties).
    ASSERT_TRUE(scenario_click(s, {"Properties", "Color Interpolation"})) << scenario_last_error(s);
    ASSERT_TRUE(scenario_click(s, {nullptr, "OKLCH"})) << scenario_last_error(s) << scenario_labels(s, nullptr);
    EXPECT_TRUE(scenario_until(s, 5, [&] { return current_revision(fire) == revision + 1; }, "the colour interpolation"));
    // 2. Base Size dragged (Properties).
    ASSERT_TRUE(scenario_drag(s, {"Properties", "Base Size##base"}, ImVec2(16.0f, 0.0f), 4)) << scenario_last_error(s);
    EXPECT_TRUE(scenario_until(s, 5, [&] { return current_revision(fire) == revision + 2; }, "Base Size"));
    // 3. The Base Size graph's node dragged down (Graphs).
    const ImVec2 node = node_pixel(0);
    scenario_drag_at(s, node, ImVec2(node.x, node.y + 25.0f));
    EXPECT_TRUE(scenario_until(s, 5, [&] { return current_revision(fire) == revision + 3; }, "the graph's node"));
    // 4. The colour's last stop dragged left (the gradient bar).
    const ImVec2 stop = last_stop_pixel(flames);
    scenario_drag_at(s, stop, ImVec2(stop.x - 30.0f, stop.y));
    EXPECT_TRUE(scenario_until(s, 5, [&] { return current_revision(fire) == revision + 4; }, "the colour stop"));
    // 5. Another shape from the shape list (Particle Image).
    ASSERT_TRUE(scenario_click(s, {"Properties", "Particle Image"})) << scenario_last_error(s);
    ASSERT_TRUE(scenario_click(s, {"Properties", "###changeimage"})) << scenario_last_error(s);
    ASSERT_TRUE(scenario_click(s, {nullptr, "smoke.png"})) << scenario_last_error(s) << scenario_labels(s, nullptr);
    EXPECT_TRUE(scenario_until(s, 5, [&] { return current_revision(fire) == revision + 5; }, "the shape"));
    ASSERT_TRUE(scenario_click(s, {"Properties", "Particle Image"})) << scenario_last_error(s);
    // 6. Spawn Rate's Base Spawn Rate dragged (Properties).
    ASSERT_TRUE(scenario_click(s, {"Properties", "Spawn Rate"})) << scenario_last_error(s);
    ASSERT_TRUE(scenario_drag(s, {"Properties", "Base Spawn Rate##base"}, ImVec2(16.0f, 0.0f), 4)) << scenario_last_error(s);
    ASSERT_TRUE(scenario_click(s, {"Properties", "Spawn Rate"})) << scenario_last_error(s);
    EXPECT_EQ(current_revision(fire), revision + 6);
    const Still edited = take_still(s);
    EXPECT_GT(panel_changes(before, edited), 100u);
    EXPECT_GT(graph_changes(before, edited), 100u);
    EXPECT_GT(canvas_changes(before, edited), 100u);

    for (int i = 0; i < 6; ++i) scenario_key(s, "ctrl+z");
    EXPECT_EQ(current_revision(fire), revision);
    const Still undone = take_still(s);
    EXPECT_EQ(panel_changes(before, undone), 0u);
    EXPECT_EQ(graph_changes(before, undone), 0u);
    EXPECT_EQ(canvas_changes(before, undone), 0u);

    for (int i = 0; i < 6; ++i) scenario_key(s, "ctrl+shift+z");
    EXPECT_EQ(current_revision(fire), revision + 6);
    const Still redone = take_still(s);
    EXPECT_EQ(panel_changes(edited, redone), 0u);
    EXPECT_EQ(graph_changes(edited, redone), 0u);
    EXPECT_EQ(canvas_changes(edited, redone), 0u);
}

// The README's Save As and the exports' notices: separate images chosen in the Export window's Save
// popup are announced as separate images, with their count and first and last files; Ctrl+Shift+S
// over the samples' copy, a folder library, asks for a folder and nothing else; File > Export .vyr
// Package.. asks for a package, writes it and says where, and the library stays where it is.
void exports_and_save_as(scenario* s, const temporary_folder& folder) {
    vyr_editor::Editor& editor = vyr_editor::editor;
    scenario_frame_clock(s, kTenMinutesMs); // the earlier notices are gone
    scenario_frames(s, 4);

    ASSERT_TRUE(scenario_click(s, {kDockHost, "Export"})) << scenario_last_error(s) << scenario_labels(s, kDockHost);
    ASSERT_TRUE(scenario_click(s, {"Export", "Save##save_animation"})) << scenario_last_error(s);
    ASSERT_TRUE(scenario_click(s, {nullptr, "Save As"})) << scenario_last_error(s) << scenario_labels(s, nullptr);
    ASSERT_TRUE(scenario_click(s, {nullptr, "Separate Images"})) << scenario_last_error(s) << scenario_labels(s, nullptr);
    const std::string frames = folder.at("fire_frame.png");
    scenario_answer_dialog(s, frames);
    ASSERT_TRUE(scenario_click(s, {nullptr, "Export Animation"})) << scenario_last_error(s);
    const std::string first = folder.at("fire_frame0000.png");
    EXPECT_TRUE(scenario_until(s, 120, [&] { return std::filesystem::exists(first); }, "the first frame's file"));
    const std::string written = " frames written as " + first + " to ";
    EXPECT_TRUE(scenario_until(s, 30, [&] {
        return scenario_text_shown(s, nullptr, "Separate images have been exported.") && scenario_text_shown(s, nullptr, written.c_str());
    }, "the export's notice")) << scenario_texts(s, nullptr);
    EXPECT_FALSE(scenario_text_shown(s, nullptr, "Sprite sheet has been exported."));

    // Save As over a folder library: a folder chooser, cancelled here.
    const std::string library = editor.document.library->file_path.data ? editor.document.library->file_path.data : "";
    const size_t asked = scenario_dialogs_asked(s).size(), folders = scenario_folder_dialogs_asked(s).size();
    scenario_key(s, "ctrl+shift+s");
    ASSERT_TRUE(scenario_until(s, 120, [&] { return scenario_dialogs_asked(s).size() > asked && !editor.jobs.file_op_pending; }, "Save As"));
    EXPECT_EQ(scenario_dialogs_asked(s).size(), asked + 1);
    EXPECT_EQ(scenario_folder_dialogs_asked(s).size(), folders + 1) << "Save As asked for a folder: " << scenario_dialogs_asked(s).back();

    // The package: File > Export .vyr Package.., its notice naming the file.
    const std::string package = folder.at("Sample Effects Copy.vyr");
    scenario_answer_dialog(s, package);
    ASSERT_TRUE(scenario_menu(s, {"File", "Export .vyr Package.."})) << scenario_last_error(s);
    EXPECT_TRUE(scenario_until(s, 300, [&] { return std::filesystem::exists(package) && !editor.jobs.file_op_pending; }, "the package"));
    EXPECT_EQ(scenario_folder_dialogs_asked(s).size(), folders + 1) << "the package's dialog asks for a file";
    EXPECT_TRUE(scenario_until(s, 30, [&] {
        return scenario_text_shown(s, nullptr, "Effect library package has been exported.") &&
               scenario_text_shown(s, nullptr, ("Written to " + package).c_str());
    }, "the package's notice")) << scenario_texts(s, nullptr);
    EXPECT_STREQ(editor.document.library->file_path.data, library.c_str()) << "the library stays where it is";
}

// The Properties panel's search for Flames: a word that only the settings of forces hold ("vortex")
// brings up the Forces row under the emitter's title; "size" lists Base Size once.
void property_search(scenario* s) {
    ASSERT_TRUE(scenario_click(s, {"Properties", "Search All Properties"})) << scenario_last_error(s);
    ASSERT_TRUE(scenario_click(s, {"Properties", "##Filter Properties"})) << scenario_last_error(s) << scenario_labels(s, "Properties");
    scenario_type(s, "vortex");
    scenario_frames(s, 2);
    EXPECT_TRUE(scenario_text_shown(s, "Properties", "Emitter Properties (Flames)")) << scenario_texts(s, "Properties");
    scenario_item item;
    EXPECT_TRUE(scenario_find(s, {"Properties", "##addforce"}, &item) && item.visible) << "the Forces row: " << scenario_last_error(s);
    ASSERT_TRUE(scenario_click(s, {"Properties", "##clear_search"})) << scenario_last_error(s);
    ASSERT_TRUE(scenario_click(s, {"Properties", "##Filter Properties"})) << scenario_last_error(s);
    scenario_type(s, "size");
    scenario_frames(s, 2);
    size_t listed = 0;
    for (const scenario_item& row : scenario_items(s, "Properties")) listed += row.label == "Base Size##base##search";
    EXPECT_EQ(listed, 1u) << "Base Size in the results";
    ASSERT_TRUE(scenario_click(s, {"Properties", "##clear_search"})) << scenario_last_error(s);
    ASSERT_TRUE(scenario_click(s, {"Properties", "Search All Properties"})) << scenario_last_error(s); // closed again
}

// The Ribbon Trail's path in the path edit mode: the Edit Path window, a range of its nodes typed in,
// its Transform section. Its four tool buttons (move, rotate, scale, pivot) each show an icon of their
// own: no two of them are drawn alike (a missing icon is the font's "?", the same for each).
void path_transform_tools(scenario* s) {
    ASSERT_TRUE(scenario_click(s, {kDockHost, "Preview"})) << scenario_last_error(s);
    ASSERT_TRUE(scenario_open_row(s, {kLibrary, "Ribbon Trail"})) << scenario_last_error(s) << scenario_labels(s, kLibrary);
    ASSERT_TRUE(scenario_click(s, {kLibrary, "Trail"})) << scenario_last_error(s) << scenario_labels(s, kLibrary);
    ASSERT_TRUE(scenario_until(s, 10, [] { return vyr_editor::editor.selection.edited_ribbon != nullptr; }, "the trail's ribbon emitter"));
    constexpr const char* kToolbar = "##PathToolbar";
    constexpr const char* kEditPath = "Edit Path##morph_path_selection";
    ASSERT_TRUE(scenario_click(s, {kToolbar, "##edit_path_node_0"})) << scenario_last_error(s) << scenario_labels(s, kToolbar);
    ASSERT_TRUE(scenario_click(s, {kToolbar, "##enable_path_editing"})) << scenario_last_error(s) << scenario_labels(s, kToolbar);
    // The node range typed into its fields: Ctrl held over a click opens a field.
    for (const auto& [field, value] : {std::pair<const char*, const char*>{"Start Node", "2"}, {"End Node", "6"}}) {
        scenario_item item;
        ASSERT_TRUE(scenario_wait_item(s, {kEditPath, field}, &item)) << scenario_last_error(s) << scenario_labels(s, kEditPath);
        scenario_hold_key(s, "Control_L", true);
        scenario_click_at(s, ImFloor(item.hit_rect.GetCenter()));
        scenario_hold_key(s, "Control_L", false);
        scenario_type(s, value);
        scenario_key(s, "Return");
    }
    ASSERT_TRUE(scenario_click(s, {kEditPath, "Transform"})) << scenario_last_error(s) << scenario_labels(s, kEditPath);
    scenario_move(s, ImVec2(10.0f, 10.0f)); // no button hovered
    scenario_frames(s, 3);
    const char* const buttons[] = {"##path_translate_mode", "##path_rotate_mode", "##path_scale_mode", "##center_pivot"};
    ImRect rects[4];
    for (int b = 0; b < 4; ++b) {
        scenario_item item;
        ASSERT_TRUE(scenario_wait_item(s, {kEditPath, buttons[b]}, &item)) << scenario_last_error(s) << scenario_labels(s, kEditPath);
        rects[b] = item.rect;
    }
    test_kit::screenshot shot;
    ASSERT_TRUE(scenario_shoot(s, &shot));
    for (int a = 0; a < 4; ++a) {
        for (int b = a + 1; b < 4; ++b) {
            const scenario_picture pa = scenario_crop(shot, rects[a]), pb = scenario_crop(shot, rects[b]);
            const bool alike = pa.width == pb.width && pa.height == pb.height && scenario_pixels_changed(pa, pb, 24) < 8;
            EXPECT_FALSE(alike) << buttons[a] << " and " << buttons[b] << " are drawn alike";
        }
    }
    ASSERT_TRUE(scenario_click(s, {kToolbar, "##edit_path_node_0"})) << scenario_last_error(s); // the edit mode left
}

// A part of a run: its checks traced by its name, its frames and time printed.
void play_part(scenario* s, const char* name, const std::function<void()>& part) {
    SCOPED_TRACE(name);
    const int frames = scenario_frame_count(s);
    const auto start = std::chrono::steady_clock::now();
    part();
    fprintf(stderr, "[ part     ] %s: %d frames in %.1f s\n", name, scenario_frame_count(s) - frames,
           std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

// A day on the samples: the README's tour, then editing in the Preview after the sheet's export,
// then six edits undone and redone, and the library saved at the end.
TEST_F(DesignerDay, TheTourThenEditingAfterTheExportThenSixEditsUndoneAndRedone) {
    temporary_folder folder;
    Play(folder, true, kTallWindowHeight, [&](scenario* s) {
        vyr_editor::Editor& editor = vyr_editor::editor;
        play_part(s, "the README's tour", [&] { readme_tour(s, folder); });
        play_part(s, "editing in the Preview after the export", [&] { editing_after_the_export(s); });
        play_part(s, "six edits undone and redone", [&] { six_edits_undone_and_redone(s); });
        play_part(s, "the property search", [&] { property_search(s); });
        play_part(s, "the path's Transform tools", [&] { path_transform_tools(s); });
        play_part(s, "the exports and Save As", [&] { exports_and_save_as(s, folder); });
        scenario_key(s, "ctrl+s");
        EXPECT_TRUE(scenario_until(s, 120, [&] { return !editor.document.library->unsaved_changes && !editor.jobs.file_op_pending; }, "the last save"));
    });
}

// A first effect of one's own: File > New, a right click in the Library window, Add Effect > Fire >
// Flames. The effect draws at once, a never-saved library's as any other's.
void first_effect_from_a_preset(scenario* s) {
    vyr_editor::Editor& editor = vyr_editor::editor;
    ASSERT_TRUE(scenario_menu(s, {"File", "New"})) << scenario_last_error(s);
    ASSERT_TRUE(scenario_until(s, 60, [&] { return editor.document.library && editor.document.library->effects.size == 0; }, "the new library"));
    const ImRect library = scenario_window_rect(s, kLibrary);
    ASSERT_GT(library.GetHeight(), 100.0f);
    scenario_click_at(s, ImVec2(library.GetCenter().x, library.Max.y - 60.0f), scenario_right);
    ASSERT_TRUE(scenario_menu(s, {"Add Effect", "Fire", "Flames"})) << scenario_last_error(s) << scenario_labels(s, nullptr);
    ASSERT_TRUE(scenario_until(s, 30, [&] { return editor.selection.edited_effect != nullptr; }, "the new effect"));
    EXPECT_STREQ(editor.selection.edited_effect->name.text, "New Effect");
    scenario_frames(s, 20);
    EXPECT_TRUE(scenario_text_shown(s, "Status", "Now Playing: New Effect")) << scenario_texts(s, "Status");
    EXPECT_GT(test_kit::PreviewLitPixels(s), kPlayingFlames) << "the new effect's particles are drawn";
}

// The first effect is drawn in the Preview.
void expect_drawn(scenario* s, const char* when) {
    SCOPED_TRACE(when);
    scenario_frames(s, 10);
    EXPECT_GT(test_kit::PreviewLitPixels(s), kPlayingFlames);
    EXPECT_TRUE(scenario_text_shown(s, "Status", "Now Playing: New Effect")) << scenario_texts(s, "Status");
}

// What the edits of the first effect's emitter left.
struct FirstEffect {
    uint64_t shape = 0;
    float size = 0.0f, rate = 0.0f, last_stop = 0.0f;
};

FirstEffect first_effect_of(vyr_effect_descriptor_s* emitter) {
    FirstEffect effect;
    if (const vyr_shared_emitter_properties_s* shared = vyr_GetSharedProperties(emitter)) effect.shape = shared->image_hash;
    effect.size = first_value(emitter, vyr_graph_base_width);
    effect.rate = first_value(emitter, vyr_graph_base_amount);
    vyr_graph_s* red = graph_of(emitter, vyr_graph_overtime_red);
    const vyr_attribute_node_s* last = red ? vyr_GetGraphLastNode(red) : nullptr;
    effect.last_stop = last ? last->frame : -1.0f;
    return effect;
}

// The first effect's emitter edited: its shape, its colour over life, its size and its emission
// rate, each through its row; the preview draws it after each.
void editing_the_first_effect(scenario* s, FirstEffect* edited) {
    vyr_editor::Editor& editor = vyr_editor::editor;
    vyr_effect_descriptor_s* flames = select_emitter(s, "New Effect", "Flames");
    ASSERT_NE(flames, nullptr);
    const FirstEffect before = first_effect_of(flames);

    // The shape: Particle Image's button lists the library's shapes, the preset's and the built-in one.
    ASSERT_TRUE(scenario_click(s, {"Properties", "Particle Image"})) << scenario_last_error(s);
    ASSERT_TRUE(scenario_click(s, {"Properties", "###changeimage"})) << scenario_last_error(s) << scenario_labels(s, "Properties");
    EXPECT_TRUE(scenario_click(s, {nullptr, "default_shape.png"})) << scenario_last_error(s) << scenario_labels(s, nullptr);
    scenario_frames(s, 3);
    EXPECT_NE(first_effect_of(flames).shape, before.shape);
    expect_drawn(s, "after the shape was chosen");
    ASSERT_TRUE(scenario_click(s, {"Properties", "Particle Image"})) << scenario_last_error(s);

    // The colour over life: the last stop of Color Overtime dragged left.
    ASSERT_TRUE(scenario_click(s, {"Properties", "Particle Behaviour Overtime"})) << scenario_last_error(s);
    ASSERT_TRUE(scenario_click(s, {"Properties", "Color and Blending"})) << scenario_last_error(s);
    scenario_frames(s, 2);
    const ImRect bar = editor.colours.last_bar;
    ASSERT_GT(bar.GetWidth(), 50.0f);
    scenario_drag_at(s, ImVec2(bar.Max.x - 2.0f, bar.GetCenter().y), ImVec2(bar.Max.x - 40.0f, bar.GetCenter().y));
    scenario_frames(s, 2);
    EXPECT_LT(first_effect_of(flames).last_stop, before.last_stop);
    expect_drawn(s, "after the colour over life was changed");
    ASSERT_TRUE(scenario_click(s, {"Properties", "Color and Blending"})) << scenario_last_error(s);

    // The size: Particle Size's Base Size dragged up.
    ASSERT_TRUE(scenario_click(s, {"Properties", "Particle Size"})) << scenario_last_error(s);
    ASSERT_TRUE(scenario_drag(s, {"Properties", "Base Size##base"}, ImVec2(10.0f, 0.0f), 2)) << scenario_last_error(s);
    EXPECT_GT(first_effect_of(flames).size, before.size);
    expect_drawn(s, "after the size was changed");
    ASSERT_TRUE(scenario_click(s, {"Properties", "Particle Size"})) << scenario_last_error(s);

    // The emission rate: Spawn Rate's amount dragged up.
    ASSERT_TRUE(scenario_click(s, {"Properties", "Spawn Rate"})) << scenario_last_error(s);
    ASSERT_TRUE(scenario_drag(s, {"Properties", "Base Spawn Rate##base"}, ImVec2(10.0f, 0.0f), 2)) << scenario_last_error(s);
    EXPECT_GT(first_effect_of(flames).rate, before.rate);
    expect_drawn(s, "after the emission rate was changed");
    *edited = first_effect_of(flames);
}

// Save As writes the never-saved library where the dialog says; a new library, then Open Library
// brings it back with the edits, and its effect draws.
void saved_and_reopened(scenario* s, const temporary_folder& folder, const FirstEffect& edited) {
    vyr_editor::Editor& editor = vyr_editor::editor;
    const std::string path = folder.at("first_effect.vyr");
    scenario_answer_dialog(s, path);
    scenario_key(s, "ctrl+shift+s");
    ASSERT_TRUE(scenario_until(s, 200, [&] { return !editor.jobs.file_op_pending && !editor.document.library->unsaved_changes; }, "the save"));
    ASSERT_TRUE(std::filesystem::exists(path));
    ASSERT_TRUE(scenario_menu(s, {"File", "New"})) << scenario_last_error(s);
    ASSERT_TRUE(scenario_until(s, 60, [&] { return editor.document.library && editor.document.library->effects.size == 0; }, "the new library"));
    scenario_answer_dialog(s, path);
    ASSERT_TRUE(scenario_menu(s, {"File", "Open Library"})) << scenario_last_error(s);
    ASSERT_TRUE(scenario_until(s, 200, [&] { return !editor.jobs.file_op_pending && editor.document.library && editor.document.library->effects.size == 1; },
                               "the library opened again"));
    vyr_effect_descriptor_s* flames = select_emitter(s, "New Effect", "Flames");
    ASSERT_NE(flames, nullptr);
    const FirstEffect reopened = first_effect_of(flames);
    EXPECT_EQ(reopened.shape, edited.shape);
    EXPECT_FLOAT_EQ(reopened.size, edited.size);
    EXPECT_FLOAT_EQ(reopened.rate, edited.rate);
    EXPECT_FLOAT_EQ(reopened.last_stop, edited.last_stop);
    expect_drawn(s, "reopened");
    expect_dialogs_answered(s, 2);
}

TEST_F(DesignerDay, AFirstEffectFromAPresetEditedSavedAndReopened) {
    temporary_folder folder;
    Play(folder, false, kWindowHeight, [&](scenario* s) {
        play_part(s, "a first effect from a preset", [&] { first_effect_from_a_preset(s); });
        FirstEffect edited;
        play_part(s, "editing the first effect", [&] { editing_the_first_effect(s, &edited); });
        play_part(s, "saved with Save As and reopened", [&] { saved_and_reopened(s, folder, edited); });
    });
}

} // namespace
