// The editor run for real through the scenario driver (in this process, on lavapipe under an Xvfb
// display of the suite's own, real X events in, screenshots out), with the validation layer on and
// no validation message allowed:
// - started in an empty working folder it writes config.cfg in its config folder (nothing in the
//   working folder, which ends holding the run's user folders alone), opens its window titled
//   "Vyrelight Particle Editor Alpha 38", and after some frames a close request sent as the window
//   manager sends it (WM_DELETE_WINDOW) stores the window geometry and "try_autorecover=0", returns
//   exit code 0 and prints the memory budget line and "Successful shutdown of Vyrelight.", with no
//   error about the last library a first run has never had;
// - with a fixed window, a screenshot of each shipped window layout ("Modern", "Classic": the menu
//   bar, the tool bar, the host area with the layout's panes and the status bar, in the Lato font)
//   matches its reference beside this file within a tolerance; the tool bar, whose buttons are icons,
//   matches it almost exactly, and every icon the editor's sources name (each private-use character
//   their texts write) has a glyph of its own in the font (none is drawn as the font's "?");
// - at the interface scales 1.0 and 1.5 kept in the settings, a screenshot of the window matches its
//   reference, the menu bar half as tall again at 150%;
// - a library path given as the argument is opened at start-up;
// - a first run opens the shipped sample library with its fire playing in the Preview window: the
//   screenshot matches its reference outside the canvas, and the canvas shows the fire's particles
//   (not an empty or black preview);
// - a right-button look over the preview's canvas (real X button events) hides and captures the
//   cursor until the button is up;
// - with a library's particle emitter selected and three of its sections opened, a screenshot of
//   the Properties window matches its reference, tests/editor/app/gpu/properties_emitter.ppm;
// - with a graph of that emitter opened whose middle node is curved, a screenshot of the Graphs
//   window (toolbar, plot, curve, nodes, handles and loop line) matches its reference,
//   tests/editor/app/gpu/graph_window_curved.ppm;
// - with the sample library open, a screenshot of the Shapes window (its buttons and the samples'
//   shapes drawn from their images) matches its reference, tests/editor/app/gpu/shapes_window_samples.ppm;
// - with bloom on, the fire played for many frames through a resize of the window (the preview's
//   targets and its bloom chains made again at the new size) raises no validation message, with
//   the bloom passes in the editor's own frame graph before and after the resize;
// - with the particles hidden, the preview's "Background Color" changed while the frame graph stays
//   the one in the cache shows in the canvas above the ground;
// - left alone, the editor comes to rest and draws no frame for a second; a pointer moving over its
//   window (a real X event) has it draw a few frames, and then it rests again; a notification posted
//   by another thread wakes it.
//
// - with the sample library's fire edited, its particles hidden, its first emitter given a path,
//   an attract force and an offset handle, the outlines on and the emission and force rows asking
//   for their widgets, the Preview window's canvas shows the emitter's move gizmo, its emission
//   cone, its path and the force's spheres over the ground: tests/editor/app/gpu/preview_widgets.ppm;
// - with a fountain recorded for a sprite sheet, the Export window's canvas shows the recorded frame
//   it is stopped at through the sheet camera: tests/editor/app/gpu/export_window_fountain.ppm;
// - with the Preview and Export windows both showing, each shows its own picture (the preview its
//   ground under its own camera, the Export window the recorded frame), each through its own bloom
//   and tone mapping: tests/editor/app/gpu/preview_and_export_windows.ppm.
// Tests that need the same editor share one run, each test's part of the story after the last: the
// first run with the sample library open (the first run's screenshot, the Shapes window, the
// viewport widgets, the look, the background colour, the bloom through a resize), the shipped
// layouts at scale 1, a small library given as the argument (its Library and Properties windows), a
// colour over life of three stops (its gradient editor and a stop's colour picker), the Export
// window's two frames, and the editor left to rest.
// The references, tests/editor/app/gpu/editor_layout_<name>.ppm, editor_scale_150.ppm, editor_first_run_samples.ppm,
// editor_first_start.ppm (with docs/images/editor_first_start.png), properties_emitter.ppm, graph_window_curved.ppm, shapes_window_samples.ppm, preview_widgets.ppm, export_window_fountain.ppm
// and preview_and_export_windows.ppm are regenerated on purpose with
//   VESK_UPDATE_REFERENCE_IMAGES=1 build/release/tests/editor/editor_gpu_tests --gtest_filter='EditorWindow.*'
// (review the pictures before committing them).
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>
#include <stb/stb_image_write.h>

#include "app/composition.h"
#include "editor.h"
#include "app/program.h"
#include "graph/frame_graph.h"
#include "preview/preview.h"
#include "export/sheet_canvas.h"
#include "export/sprite_export.h"
#include "interface/icons.h"
#include "panes/dock_host.h"
#include "panes/pane_tree.h"
#include "support/editor/display_suite.h"
#include "support/editor/editor_fixture.h"
#include "support/editor/scenario.h"
#include "support/editor/user_folders.h"
#include "support/vesk/reference_image.h"
#include "support/vyr/library_builder.h"

namespace {

using test_kit::read_text_file;
using test_kit::temporary_folder;
using test_kit::user_config_path;
using test_kit::user_data_path;
using test_kit::user_state_path;
using test_kit::WriteFile;

constexpr const char* kReferenceFolder = VYR_EDITOR_TEST_SOURCE_DIR "/app/gpu/";
constexpr int kReferenceTolerance = 8;      // per channel
constexpr size_t kReferenceAllowance = 1000; // pixels that may differ more (the frame counter's digits)
constexpr size_t kWindowAllowance = 200;     // pixels of a single window's picture that may differ more
constexpr int kFramesBeforeClose = 12;       // the first layout is applied and the font atlas up by then
constexpr int kLayoutFrames = 10;            // a layout asked for is applied and drawn by then
constexpr int kOpenFrames = 400;             // a library opens within this
constexpr uint32_t kShotWidth = 960;
constexpr uint32_t kShotHeight = 540;
constexpr float kToolBarHeight = 37.0f;     // at interface scale 1
constexpr size_t kToolBarAllowance = 20;    // tool bar pixels that may differ more than the tolerance
constexpr int kFramesWithSamples = 90;      // the sample library is open and its fire has been playing a while by then
constexpr int kNoticesClearedFrames = 4;    // before the shot
constexpr int kParticleDifference = 24;     // a canvas pixel this far from the background shows particles
constexpr uint32_t kStatusBarRows = 40;     // the status bar at the window's foot
constexpr int kWindowShotFrames = 6;        // an opened section or a focused window is drawn by then

// The settings of a fixed window at the screen's corner without the first start's About window,
// help window and library load.
std::string fixed_window_settings(int width, int height, const std::string& more = std::string()) {
    return scenario_settings(width, height, false, more);
}

// The settings of a first run (the sample library opens, and is the last library for the next start)
// in a fixed 960 x 540 window, without the About and help windows over the preview.
constexpr const char* kFirstRunSettings = "first_run=1\nshow_about_at_start=0\nwindow_maximised=0\nwindow_width=960\n"
                                          "window_height=540\nwindow_x=0\nwindow_y=0\nsync_refresh_rate=0\nshow_help_window=0\n";

// The value of `key` in settings text; "(missing)" when the key is not there.
std::string setting(const std::string& text, const std::string& key) {
    const std::string start = key + "=";
    size_t at = text.rfind("\n" + start);
    at = text.compare(0, start.size(), start) == 0 && at == std::string::npos ? 0 : (at == std::string::npos ? at : at + 1);
    if (at == std::string::npos) return "(missing)";
    const size_t end = text.find('\n', at);
    return text.substr(at + start.size(), end == std::string::npos ? std::string::npos : end - at - start.size());
}

// Saves the library `build` fills as the package `name` in the folder; its path, empty on failure.
// The particle library ends afterwards: the editor starts it afresh.
template <typename Build>
std::string save_library(const temporary_folder& folder, const char* name, Build build) {
    if (!vyr_InitialiseVyrelightMemory(16 << 20, nullptr)) return std::string();
    vyr_library_s* library = vyr_CreateLibrary();
    std::string path = folder.at(name);
    if (library) build(library);
    if (!library || !vyr_SaveEffectLibraryPackage(library, path.c_str(), nullptr)) path.clear();
    if (library) vyr_FreeLibrary(library);
    vyr__release_context_memory(false);
    return path;
}

// The screen now, as the story sees it (the window's pixels).
test_kit::screenshot shoot(scenario* s) {
    test_kit::screenshot shot;
    EXPECT_TRUE(scenario_shoot(s, &shot));
    return shot;
}

// The part of a shot at `rect`, compared with the reference `name` beside this file within
// `allowance`; the picture.
scenario_picture expect_as_reference(const test_kit::screenshot& shot, const ImRect& rect, const char* name, size_t allowance) {
    const scenario_picture picture = scenario_crop(shot, rect);
    if (picture.width < 100 || picture.height < 100) {
        ADD_FAILURE() << name << ": the window is not inside the screenshot";
        return scenario_picture();
    }
    EXPECT_LE(scenario_pixels_off_reference(picture, std::string(kReferenceFolder) + name, kReferenceTolerance, allowance), allowance);
    return picture;
}

// The rows of a picture whose pixel in `column` differs from the row above's: a window whose rows
// show bars, headers or texts, not one flat colour.
size_t rows_changing(const scenario_picture& picture, uint32_t column) {
    size_t rows = 0;
    for (uint32_t y = 1; y < picture.height && column < picture.width; ++y)
        rows += picture.pixels[y * picture.width + column] != picture.pixels[(y - 1) * picture.width + column];
    return rows;
}

// A window's part of a shot as its reference (within kWindowAllowance), with rows drawn in it: more
// than 20 rows whose pixel in `column` differs from the row above's.
void expect_rows_as_reference(const test_kit::screenshot& shot, const ImRect& rect, const char* name, uint32_t column) {
    const scenario_picture picture = expect_as_reference(shot, rect, name, kWindowAllowance);
    ASSERT_FALSE(picture.pixels.empty());
    EXPECT_GT(rows_changing(picture, column), 20u) << name;
}

// The picture with the pixels whose middles lie in `rect` made black.
void blank(scenario_picture* picture, const ImRect& rect) {
    for (uint32_t y = 0; y < picture->height; ++y)
        for (uint32_t x = 0; x < picture->width; ++x)
            if (rect.Contains(ImVec2((float)x + 0.5f, (float)y + 0.5f))) picture->pixels[(size_t)y * picture->width + x] = 0xFF000000u;
}

// The Preview window's canvas in whole pixels.
ImRect whole_pixels(const ImRect& rect) {
    return ImRect(floorf(rect.Min.x), floorf(rect.Min.y), floorf(rect.Min.x) + floorf(rect.GetWidth()), floorf(rect.Min.y) + floorf(rect.GetHeight()));
}

// An error the editor raised in any frame of a run, and its message.
struct ErrorSeen {
    bool shown = false;
    std::string message;
};

// Notes the first error the editor raises from now on.
void watch_errors(scenario* s, ErrorSeen* seen) {
    scenario_on_frame(s, [seen] {
        if (!vyr_editor::editor.ui.error_modal_requested.load() || seen->shown) return;
        seen->shown = true;
        seen->message = vyr_editor::editor.ui.error_message;
    });
}

// Takes the notifications away (the first run's notice names the run's own folder, and it would
// cover the windows a screenshot shows); on the main thread.
void clear_notices() {
    vyr_editor::Notifications* notifications = &vyr_editor::editor.notifications;
    std::lock_guard<std::mutex> lock(notifications->notifications_lock);
    for (vyr_editor::Notification& notice : notifications->notifications) notice.message.Free();
    notifications->notifications.clear();
}

// Lets the frames run until `frame` with the notices taken away a few frames before it.
void frames_to_clean_shot(scenario* s, int frame) {
    scenario_frames(s, frame - kNoticesClearedFrames - scenario_frame_count(s) - 1);
    scenario_on_main(s, clear_notices);
    scenario_frames(s, kNoticesClearedFrames);
}

// Every icon the editor names: the private-use characters (U+E000 to U+F8FF) that its sources write as
// UTF-8 escapes ("\xEF\x94\xBE"), in the icon table's header and wherever else a text holds one.
std::vector<uint32_t> icons_named_in_sources() {
    static std::vector<uint32_t> found;
    if (!found.empty()) return found;
    const std::regex escape(R"(\\x([0-9A-Fa-f]{2})\\x([0-9A-Fa-f]{2})\\x([0-9A-Fa-f]{2}))");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(VYR_EDITOR_TEST_SOURCE_DIR "/../../editor/src")) {
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
        const std::string text = read_text_file(entry.path().string());
        for (std::sregex_iterator m(text.begin(), text.end(), escape), end; m != end; ++m) {
            const uint32_t b0 = (uint32_t)std::stoul((*m)[1], nullptr, 16), b1 = (uint32_t)std::stoul((*m)[2], nullptr, 16),
                           b2 = (uint32_t)std::stoul((*m)[3], nullptr, 16);
            if ((b0 & 0xF0) != 0xE0 || (b1 & 0xC0) != 0x80 || (b2 & 0xC0) != 0x80) continue;
            const uint32_t code_point = (b0 & 0x0F) << 12 | (b1 & 0x3F) << 6 | (b2 & 0x3F);
            if (code_point >= 0xE000 && code_point <= 0xF8FF && std::find(found.begin(), found.end(), code_point) == found.end())
                found.push_back(code_point);
        }
    }
    return found;
}

// What a shot of the whole window showed besides its pixels.
struct WindowShot {
    test_kit::screenshot shot;
    ImRect canvas;                 // the Preview window's canvas
    std::string edited_effect;     // the effect edited
    bool preview_playing = false;  // the preview counted as playing
    float tool_bar_top = 0.0f;     // where the tool bar was
    std::vector<std::string> icons_without_glyph; // drawn as the font's fallback "?"
};

// Shoots the window and notes what it showed then.
void shoot_window(scenario* s, WindowShot* out) {
    const vyr_editor::Preview& preview = vyr_editor::editor.preview;
    out->canvas = scenario_preview_canvas(s);
    if (vyr_editor::editor.selection.edited_effect) out->edited_effect = vyr_editor::editor.selection.edited_effect->name.text;
    out->preview_playing = vyr_editor::PreviewPlaying(preview);
    out->tool_bar_top = vyr_editor::editor.ui.menu_bar_height;
    const ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
    for (uint32_t code_point : icons_named_in_sources()) {
        const ImFontGlyph* glyph = const_cast<ImFont*>(font)->FindGlyphNoFallback((ImWchar)code_point);
        char hex[16];
        snprintf(hex, sizeof hex, "%04X", code_point);
        if (!glyph || glyph == font->FallbackGlyph) out->icons_without_glyph.push_back(hex);
    }
    out->shot = shoot(s);
}

// The names of the passes of the graph the editor's frame draws with.
std::vector<std::string> frame_graph_pass_names() {
    std::vector<std::string> names;
    vesk_frame_graph_t* graph = vyr_editor::MainFrameGraph(&vyr_editor::editor);
    for (uint32_t g = 0; graph && g < vesk_GetFrameGraphFinalPassCount(graph); ++g) {
        const vesk_pass_group_t* group = vesk_GetFrameGraphFinalPass(graph, g);
        for (uint32_t p = 0; group && p < vesk__vec_count(group->pass_nodes); ++p) {
            if (const char* name = group->pass_nodes[p]->name) names.push_back(name);
        }
    }
    return names;
}

bool frame_graph_has(const char* pass) {
    const std::vector<std::string> names = frame_graph_pass_names();
    return std::find(names.begin(), names.end(), pass) != names.end();
}

// No particles: the preview's instance source gives none, so a shot of the canvas does not move.
void no_particles(void*, const void** instances, uint32_t* count) {
    *instances = nullptr;
    *count = 0;
}

// Makes the library's first effect the edited one and its first emitter the edited emitter, as a
// click in the library tree does, and brings the Properties window forward; on the main thread.
void select_first_emitter() {
    vyr_editor::Editor& editor = vyr_editor::editor;
    vyr_library_s* library = editor.document.library;
    vyr_editor::SetCurrentEffect(EditContextOf(&editor), library->effects.data[0]);
    editor.selection.edited_emitter = library->effects.data[0]->children.data[0];
    vyr_editor::FocusPaneWindow(&editor.panes, "Properties");
}

// Waits for the library given as the argument: open, with a first effect holding an emitter.
bool wait_for_library(scenario* s) {
    return scenario_until(s, kOpenFrames, [] {
        const vyr_editor::Editor& editor = vyr_editor::editor;
        const vyr_library_s* library = editor.document.library;
        return library && library->has_file && library->effects.size && library->effects.data[0]->children.size && !editor.jobs.file_op_pending &&
               editor.jobs.request_code.load() == vyr_editor::vyrRequest_None;
    }, "the library given as the argument");
}

// Marks a section of the Properties window open, as a click on its header would, and with
// `group` the tree node of that name inside it; on the main thread.
void open_property_section(uint32_t section, const char* group = nullptr) {
    ImGuiWindow* window = ImGui::FindWindowByName("Properties");
    if (!window || section >= vyr_editor::editor.properties.sections.size) return;
    const int id = (int)section;
    const ImGuiID scope = ImHashData(&id, sizeof id, window->ID);
    window->StateStorage.SetInt(ImHashStr(vyr_editor::editor.properties.sections.data[section].name.c_str(), 0, scope), 1);
    if (group) window->StateStorage.SetInt(ImHashStr(group, 0, scope), 1);
}

// Runs the whole editor under a story; the run must end cleanly with the validation layer silent.
class EditorWindow : public test_kit::DisplaySuite {
protected:
    // Plays the story with the settings in the folder, the library (when given) opened as the program's argument.
    static scenario_result Play(const temporary_folder& folder, const std::string& settings, const std::function<void(scenario*)>& story,
                                const std::string& library = std::string()) {
        scenario_desc desc = Desc(folder);
        desc.library = library;
        return scenario_play(desc, settings, story);
    }
    static scenario_desc Desc(const temporary_folder& folder) {
        scenario_desc desc;
        desc.folder = folder.path;
        desc.display = display->name;
        return desc;
    }
};

// A run shared by the tests of its parts: played by the first test that asks.
struct SharedRun {
    bool played = false;
    scenario_result result;
    std::string settings; // what the close stored
};

// What a shared run needs in its folder, made there before it starts: the library to give as the
// program's argument (empty: none).
using RunFolder = std::function<std::string(const temporary_folder& folder)>;

// Plays a shared run's story unless it was played: in a folder of its own with the settings (and
// what `prepare` makes there); with `rests`, the editor rests when nothing moves.
void play_once(SharedRun* run, const std::string& display, const std::string& settings, const RunFolder& prepare,
               const std::function<void(scenario*)>& story, bool rests = false) {
    if (run->played) return;
    run->played = true;
    temporary_folder folder;
    scenario_desc desc;
    desc.folder = folder.path;
    desc.display = display;
    desc.rests = rests;
    if (prepare) {
        desc.library = prepare(folder);
        EXPECT_FALSE(desc.library.empty()) << "the run's library was not made";
    }
    run->result = scenario_play(desc, settings, story);
    run->settings = read_text_file(user_config_path(folder, "config.cfg"));
}

TEST_F(EditorWindow, FirstStartWritesSettingsAndACloseRequestShutsDownInOrder) {
    temporary_folder folder;
    ErrorSeen error;
    std::string title;
    bool gpu_road_after_first_frame = false;
    const scenario_result result = scenario_run(Desc(folder), [&](scenario* s) {
        gpu_road_after_first_frame = vyr_editor::editor.preview.gpu_particles_tried; // the first frame is drawn
        watch_errors(s, &error);
        scenario_frames(s, kFramesBeforeClose - 1);
        title = scenario_window_title(s);
    });
    scenario_expect_clean(result);
    const std::string& console = result.console;
    EXPECT_LT(result.frames, kFramesBeforeClose + scenario_desc().close_frames);
    EXPECT_EQ(title, "Vyrelight Particle Editor Alpha 38");
    EXPECT_NE(console.find("GPU Memory Budget after startup: "), std::string::npos) << console;
    EXPECT_NE(console.find("MB\n"), std::string::npos) << console;
    // The start-up's phases and its length are printed with the first frame, and what start-up left
    // for after that frame (the GPU particle road) is begun once it is drawn.
    EXPECT_NE(console.find("Start-up phases (wall/CPU s): settings "), std::string::npos) << console;
    EXPECT_NE(console.find("First frame drawn "), std::string::npos) << console;
    EXPECT_NE(console.find("Second frame drawn "), std::string::npos) << console; // the first to answer input
    EXPECT_TRUE(gpu_road_after_first_frame);
    EXPECT_NE(console.find("Successful shutdown of Vyrelight."), std::string::npos) << console;
    // Every renderer object went with its owner, the views of the last frames' bloom levels too.
    EXPECT_EQ(console.find("There are still used memory blocks"), std::string::npos) << console;
    EXPECT_NE(console.find("Successful shutdown of Vesk Device."), std::string::npos) << console;
    // The default last library of a first run does not exist: no error, no open of it.
    EXPECT_FALSE(error.shown) << error.message;

    const std::string settings = read_text_file(user_config_path(folder, "config.cfg"));
    ASSERT_FALSE(settings.empty()) << "config.cfg was not written";
    EXPECT_EQ(setting(settings, "try_autorecover"), "0");
    EXPECT_EQ(setting(settings, "first_run"), "0");
    EXPECT_NE(setting(settings, "max_threads"), "(missing)");
    // No window manager here: the default window, maximised, keeps its place at the screen's corner,
    // fitted to the screen.
    EXPECT_EQ(setting(settings, "window_width"), "1920");
    EXPECT_EQ(setting(settings, "window_height"), "1080");
    EXPECT_EQ(setting(settings, "window_x"), "0");
    EXPECT_EQ(setting(settings, "window_y"), "0");
    // The first start asked for the first shipped layout, which wrote the GUI's settings file.
    EXPECT_NE(read_text_file(user_config_path(folder, "imgui.ini")).find("[Panes][Layout]"), std::string::npos);
    // The renderer's log of this run is there for the next run to rotate.
    EXPECT_TRUE(std::filesystem::exists(user_state_path(folder, "vesk_log.txt")));
    // Nothing of the editor's is in the working folder: only the user folders the run pointed into it.
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder.path)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "config" || name == "state" || name == "data") << name;
    }
}

// Asks for a shipped layout (on the main thread), lets it be drawn and shoots the window.
void shoot_layout(scenario* s, const char* layout, WindowShot* out) {
    scenario_on_main(s, [layout] { vyr_editor::editor.window_layouts.pending_layout = vyr_str_t<64>(layout); });
    scenario_frames(s, kLayoutFrames);
    shoot_window(s, out);
}

// The shipped layouts at interface scale 1, one after the other in a fixed 960 x 540 window, shot
// by the layouts' test and the scales' test.
struct LayoutsRun : SharedRun {
    WindowShot modern, classic;
};

const LayoutsRun& LayoutsAtScaleOne(const std::string& display) {
    static LayoutsRun run;
    play_once(&run, display, fixed_window_settings(kShotWidth, kShotHeight, "dpi_factor=" + std::to_string(1.0f) + "\n"), nullptr, [&](scenario* s) {
        shoot_layout(s, "Modern", &run.modern);
        shoot_layout(s, "Classic", &run.classic);
    });
    return run;
}

// A fixed window without the first start's About window, help window and library load: the main
// window as the designer sees it, in each shipped layout.
TEST_F(EditorWindow, ScreenshotOfEachShippedLayoutShowsTheBarsAndTheHostAreaAsItsReference) {
    const LayoutsRun& run = LayoutsAtScaleOne(display->name);
    scenario_expect_clean(run.result);
    // The stored y of 0 put the window at the screen's top, where the close found it.
    EXPECT_EQ(setting(run.settings, "window_y"), "0");
    EXPECT_EQ(setting(run.settings, "window_width"), "960");
    EXPECT_EQ(setting(run.settings, "window_maximised"), "0");
    for (const char* layout : {"Modern", "Classic"}) {
        SCOPED_TRACE(layout);
        const WindowShot& shot = strcmp(layout, "Modern") == 0 ? run.modern : run.classic;
        ASSERT_GE(shot.shot.width, kShotWidth);
        ASSERT_GE(shot.shot.height, kShotHeight);
        const scenario_picture picture = scenario_crop(shot.shot, ImRect(0.0f, 0.0f, kShotWidth, kShotHeight));
        const std::vector<uint32_t>& pixels = picture.pixels;
        const std::string reference_file = std::string(kReferenceFolder) + "editor_layout_" + layout + ".ppm";
        const std::vector<uint32_t> reference = test_kit::reference_pixels(reference_file, pixels, kShotWidth, kShotHeight);
        ASSERT_EQ(reference.size(), pixels.size()) << "no usable reference at " << reference_file;
        EXPECT_LE(test_kit::pixels_off_kept(reference_file, pixels, reference, kShotWidth, kShotHeight, kReferenceTolerance, kReferenceAllowance), kReferenceAllowance);
        // The tool bar's buttons are icons: its rows match the reference's almost exactly.
        const size_t top = (size_t)shot.tool_bar_top * kShotWidth;
        const size_t end = top + (size_t)kToolBarHeight * kShotWidth;
        ASSERT_LE(end, pixels.size());
        const std::vector<uint32_t> bar(pixels.begin() + top, pixels.begin() + end);
        const std::vector<uint32_t> reference_bar(reference.begin() + top, reference.begin() + end);
        EXPECT_LE(test_kit::pixels_off(bar, reference_bar, kReferenceTolerance), kToolBarAllowance);
        EXPECT_GT(icons_named_in_sources().size(), 60u) << "the icons named in the editor's sources";
        std::string missing;
        for (const std::string& code_point : shot.icons_without_glyph) missing += " U+" + code_point;
        EXPECT_TRUE(shot.icons_without_glyph.empty()) << "icons drawn as \"?\":" << missing;
        // The window's rows are not all one colour: the bars and the panes' tab strips show.
        EXPECT_GT(rows_changing(picture, 200), 8u);
    }
}

// The interface scale kept in the settings ("dpi_factor") draws the whole window at that scale: the
// menu bar, the tool bar, the tabs and the status bar grow with it, text and icons included. Each
// scale's screenshot matches its reference: at 1.0 the "Modern" layout's own, editor_layout_Modern.ppm
// (the layouts' run), at 1.5 editor_scale_150.ppm.
TEST_F(EditorWindow, ScreenshotAtEachInterfaceScaleMatchesItsReference) {
    const LayoutsRun& at_one = LayoutsAtScaleOne(display->name);
    scenario_expect_clean(at_one.result);
    temporary_folder folder;
    WindowShot at_one_and_half;
    const scenario_result result = Play(folder, fixed_window_settings(kShotWidth, kShotHeight, "dpi_factor=" + std::to_string(1.5f) + "\n"),
                                        [&](scenario* s) { shoot_layout(s, "Modern", &at_one_and_half); });
    const std::string settings[2] = {at_one.settings, read_text_file(user_config_path(folder, "config.cfg"))};
    const std::string* consoles[2] = {&at_one.result.console, &result.console};
    const WindowShot* shots[2] = {&at_one.modern, &at_one_and_half};
    const char* const references[2] = {"editor_layout_Modern.ppm", "editor_scale_150.ppm"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i == 0 ? "100%" : "150%");
        EXPECT_TRUE(shots[i]->icons_without_glyph.empty());
        EXPECT_EQ(consoles[i]->find("is missing from the resource package"), std::string::npos) << *consoles[i];
        EXPECT_EQ(setting(settings[i], "dpi_factor").substr(0, 3), i == 0 ? "1.0" : "1.5");
        ASSERT_GE(shots[i]->shot.width, kShotWidth);
        ASSERT_GE(shots[i]->shot.height, kShotHeight);
        expect_as_reference(shots[i]->shot, ImRect(0.0f, 0.0f, kShotWidth, kShotHeight), references[i], kReferenceAllowance);
    }
    // The menu bar is one line of text and its padding: half as tall again at 150%.
    EXPECT_NEAR(at_one_and_half.tool_bar_top, 1.5f * at_one.modern.tool_bar_top, 2.0f);
}

// ---- The first run with the sample library ----------------------------------------------------------

// What the parts of the shared first run saw.
struct SamplesRun : SharedRun {
    ErrorSeen error;                         // in the whole run
    WindowShot first_run;                    // the window shot once the fire has played a while
    test_kit::screenshot shapes;             // the Shapes window's shot
    ImRect shapes_rect;
    bool shapes_arrived = false;
    WindowShot widgets;                      // the viewport widgets' shot
    bool widgets_drawn = false;              // the frame's widget buffers held lines and triangles
    int cursor_mode_looking = 0;             // the main window's GLFW cursor mode during the look
    int cursor_mode_after = 0;               // and after it
    bool looked = false;                     // the camera look was on while the button was held
    WindowShot background;                   // the preview's background colour changed under a graph kept in the cache
    bool preview_shown = false;              // the preview showed then
    vesk_frame_graph_t* graph_before = nullptr; // the frame's graph when the background colour was changed
    vesk_frame_graph_t* graph_after = nullptr;  // and when the shot was taken
    float background_before[4] = {};         // the background colour the run had before the change
    bool bloom_before_resize = false;        // the bloom passes were in the frame's graph before the resize
    bool bloom_after_resize = false;         // and after it
    ImVec2 canvas_before_resize, canvas_after_resize; // the Preview window's canvas size then
};

constexpr int kWidgetsFrames = 10;        // the widgets asked for have been drawn a while by then
constexpr int kLookFrames = 10;           // the look is on, and off again, by then
constexpr int kBackgroundFrames = 8;      // the changed colour is drawn by then (the graph kept)
constexpr int kBloomFrames = 40;          // frames played through the resize
constexpr float kChangedBackground[4] = {0.8f, 0.3f, 0.1f, 1.0f};

// Gives the fire's first emitter what the viewport draws widgets for, hides the particles; on the
// main thread.
void give_widgets() {
    vyr_editor::Editor& editor = vyr_editor::editor;
    vyr_editor::Preview& preview = editor.preview;
    vyr_effect_descriptor_s* effect = editor.selection.edited_effect;
    ASSERT_TRUE(effect && effect->children.size) << "the fire is edited";
    vyr_effect_descriptor_s* emitter = effect->children.data[0];
    vyr_editor::WaitForPreviewStage(&editor.preview);
    vyr_editor::SetCurrentEmitter(EditContextOf(&editor), emitter, effect);
    vyr_editor::DrainEditQueue(PreviewListenerContextOf(&editor)); // the selection's restart, as its frame's end shows it
    preview.render.instance_source = no_particles;
    emitter->common.state_flags &= ~VYR_STATE_EMITTER_HANDLE_AUTO_CENTER;
    emitter->emitter_handle_x = -0.6f, emitter->emitter_handle_y = 0.4f, emitter->emitter_handle_z = 0.0f;
    vyr__get_shared_emitter_properties(emitter)->emission_type = vyr_emission_point;
    vyr_particle_emitter_properties_s* particle = vyr__get_particle_emitter_properties(emitter);
    ASSERT_NE(particle, nullptr);
    particle->force_count = 0;
    vyr_force_s* force = vyr__add_emitter_force(emitter, vyr_force_attract);
    ASSERT_NE(force, nullptr);
    force->strength = -1.0f, force->radius = 0.5f, force->origin = {0.8f, 1.0f, 0.0f};
    vyr__create_emitter_path_attributes(emitter);
    vyr_emitter_path_s* path = vyr__get_path(emitter);
    ASSERT_NE(path, nullptr);
    vyr_editor::InitialisePath(path, 0, vyr_editor::vyr_path_preset_spiral);
    vyr__build_path_nodes(path);
    vyr_editor::SetCurrentPathAttributes(&editor.selection, emitter->common.path, VYR_NONE);
    preview.canvas.draw_outlines = true;
    preview.canvas.show_gizmo = true;
}

// The first run's story: the window shot once the fire has played a while; the Shapes window
// brought forward and shot; the viewport widgets given and shot; a right-button look; the
// background colour changed and shot; the fire played on through a resize.
void samples_story(scenario* s, SamplesRun* run) {
    vyr_editor::Editor& editor = vyr_editor::editor;
    vyr_editor::Preview& preview = editor.preview;
    watch_errors(s, &run->error);
    frames_to_clean_shot(s, kFramesWithSamples);
    shoot_window(s, &run->first_run);

    // The Shapes window, once the sample library's shapes are in.
    run->shapes_arrived = scenario_until(s, kOpenFrames, [&] {
        return editor.shapes.library_shapes.size() >= 4 && editor.jobs.request_code.load() == vyr_editor::vyrRequest_None;
    }, "the sample library's shapes");
    scenario_on_main(s, [] {
        vyr_editor::FocusPaneWindow(&vyr_editor::editor.panes, "Shapes");
        clear_notices();
    });
    scenario_frames(s, kWindowShotFrames);
    run->shapes_rect = scenario_window_rect(s, "Shapes");
    run->shapes = shoot(s);

    // The viewport widgets, with what the property rows ask of the viewport while the designer works
    // on them asked in every frame.
    scenario_on_main(s, give_widgets);
    scenario_on_interface(s, [] {
        vyr_editor::editor.gizmos.hints.show_emission_direction_widget = true;
        vyr_editor::editor.gizmos.hints.active_force_index = 0;
    });
    scenario_frames(s, kWidgetsFrames);
    const vyr_editor::WidgetBuffers& widgets = preview.render.widgets;
    run->widgets_drawn = widgets.counts[widgets.frame].index_count > 0 && widgets.counts[widgets.frame].line_count > 0;
    shoot_window(s, &run->widgets);
    scenario_on_interface(s, nullptr);
    scenario_on_main(s, [] { vyr_editor::editor.preview.render.instance_source = nullptr; }); // the particles again

    // The look: the pointer over the canvas, the right button held a while, then released.
    GLFWwindow* window = (GLFWwindow*)vesk_Window(editor.app.context);
    scenario_move(s, ImFloor(scenario_preview_canvas(s).GetCenter()));
    scenario_button_event(s, scenario_right, true);
    scenario_frames(s, kLookFrames);
    run->cursor_mode_looking = glfwGetInputMode(window, GLFW_CURSOR);
    run->looked = preview.canvas.camera_look;
    scenario_button_event(s, scenario_right, false);
    scenario_frames(s, kLookFrames);
    run->cursor_mode_after = glfwGetInputMode(window, GLFW_CURSOR);

    // The background colour changed under the graph in the cache, the particles hidden; then the
    // colour and the particles put back.
    scenario_on_main(s, [] { vyr_editor::editor.preview.render.instance_source = no_particles; });
    scenario_frames(s, kWindowShotFrames);
    scenario_on_main(s, [&] {
        run->graph_before = vyr_editor::MainFrameGraph(&editor);
        memcpy(run->background_before, preview.canvas.background_color, sizeof(run->background_before));
        memcpy(preview.canvas.background_color, kChangedBackground, sizeof(kChangedBackground));
    });
    scenario_frames(s, kBackgroundFrames);
    run->graph_after = vyr_editor::MainFrameGraph(&editor);
    run->preview_shown = preview.preview_visible;
    shoot_window(s, &run->background);
    scenario_on_main(s, [&] {
        memcpy(preview.canvas.background_color, run->background_before, sizeof(run->background_before));
        preview.render.instance_source = nullptr;
    });

    // The fire with bloom through a resize of the window.
    scenario_frames(s, kWindowShotFrames);
    run->bloom_before_resize = frame_graph_has("Downsampler Pass");
    run->canvas_before_resize = scenario_preview_canvas(s).GetSize();
    scenario_resize(s, 720, 420);
    scenario_frames(s, kBloomFrames);
    run->bloom_after_resize = frame_graph_has("Downsampler Pass");
    run->canvas_after_resize = scenario_preview_canvas(s).GetSize();
}

const SamplesRun& SamplesFirstRun(const std::string& display) {
    static SamplesRun run;
    play_once(&run, display, kFirstRunSettings, nullptr, [&](scenario* s) { samples_story(s, &run); });
    return run;
}

// A first run (no recent library) opens the shipped sample library with its first effect, the fire,
// playing in the Preview window: the screenshot outside the canvas and the status bar (whose particle
// counters and frame rate change) matches its reference, and inside the canvas the
// fire's particles cover a good part of it in fire colours over the background.
TEST_F(EditorWindow, AFirstRunOpensTheSampleLibraryWithItsFirePlayingInThePreview) {
    const SamplesRun& samples = SamplesFirstRun(display->name);
    scenario_expect_clean(samples.result);
    const WindowShot& run = samples.first_run;
    EXPECT_FALSE(samples.error.shown) << samples.error.message;
    EXPECT_EQ(run.edited_effect, "Fire");
    EXPECT_TRUE(run.preview_playing);
    ASSERT_GE(run.shot.width, kShotWidth);
    ASSERT_GE(run.shot.height, kShotHeight);

    // The canvas in the screenshot.
    const ImRect canvas = whole_pixels(run.canvas);
    const uint32_t left = (uint32_t)canvas.Min.x, top = (uint32_t)canvas.Min.y;
    const uint32_t width = (uint32_t)canvas.GetWidth(), height = (uint32_t)canvas.GetHeight();
    ASSERT_GT(width, 100u);
    ASSERT_GT(height, 100u);
    ASSERT_LE(left + width, kShotWidth);
    ASSERT_LE(top + height, kShotHeight);
    const float* background = vyr_editor::kDefaultBackgroundColor;
    const uint32_t background_rgb = (uint32_t)(background[0] * 255.0f + 0.5f) << 16 | (uint32_t)(background[1] * 255.0f + 0.5f) << 8 |
                                    (uint32_t)(background[2] * 255.0f + 0.5f);
    size_t particle_pixels = 0, fire_pixels = 0, black_pixels = 0;
    for (uint32_t y = top; y < top + height; ++y) {
        for (uint32_t x = left; x < left + width; ++x) {
            const uint32_t rgb = run.shot.at(x, y);
            const int r = rgb >> 16 & 0xFF, g = rgb >> 8 & 0xFF, b = rgb & 0xFF;
            if (test_kit::rgb_difference(rgb, background_rgb) > kParticleDifference) particle_pixels++;
            if (r > 150 && r >= g && g > b) fire_pixels++;
            if (r + g + b < 8) black_pixels++;
        }
    }
    const size_t area = (size_t)width * height;
    EXPECT_GT(particle_pixels, area / 50) << "of " << area;  // not an empty preview
    EXPECT_GT(fire_pixels, area / 100) << "of " << area;     // the fire's colours
    EXPECT_LT(black_pixels, area / 10) << "of " << area;     // not a black preview

    // Outside the canvas and the status bar (its particle counters and frame rate change) the window
    // is as its reference shows it.
    scenario_picture picture = scenario_crop(run.shot, ImRect(0.0f, 0.0f, kShotWidth, kShotHeight));
    blank(&picture, canvas);
    blank(&picture, ImRect(0.0f, (float)(kShotHeight - kStatusBarRows), kShotWidth, kShotHeight));
    EXPECT_LE(scenario_pixels_off_reference(picture, std::string(kReferenceFolder) + "editor_first_run_samples.ppm", kReferenceTolerance, kReferenceAllowance),
              kReferenceAllowance);
}

// The Shapes window of the sample library: "Load", the options button and the four shapes (the
// default shape and the samples' three PNG shapes) drawn from their images, the edited emitter's
// shape marked.
TEST_F(EditorWindow, TheShapesWindowOfTheSampleLibraryLooksAsItsReference) {
    const SamplesRun& samples = SamplesFirstRun(display->name);
    scenario_expect_clean(samples.result);
    ASSERT_TRUE(samples.shapes_arrived) << "the sample library's shapes never arrived";
    const scenario_picture picture = expect_as_reference(samples.shapes, samples.shapes_rect, "shapes_window_samples.ppm", kWindowAllowance);
    // The shapes are drawn from their images: more than the window's few flat colours.
    std::vector<uint32_t> colours(picture.pixels);
    std::sort(colours.begin(), colours.end());
    EXPECT_GT(std::unique(colours.begin(), colours.end()) - colours.begin(), 50);
}

// The cursor lock for real: a right-button look over the preview's canvas hides and captures the
// main window's cursor, and releasing the button gives it back.
TEST_F(EditorWindow, ARightButtonLookOverThePreviewCapturesTheCursorUntilTheButtonIsUp) {
    const SamplesRun& samples = SamplesFirstRun(display->name);
    scenario_expect_clean(samples.result);
    EXPECT_TRUE(samples.looked);
    EXPECT_EQ(samples.cursor_mode_looking, GLFW_CURSOR_DISABLED);
    EXPECT_EQ(samples.cursor_mode_after, GLFW_CURSOR_NORMAL);
    // (Turning by the motion is tested through the GUI driver: under Xvfb a captured cursor moves by
    // raw motion events, which a warped pointer does not make.)
}

// Bloom in the editor's own frames: each frame's compute passes reach, through the bindless arrays,
// the bloom chains of the other frame in flight as well as their own, and a resize makes every
// target again; over many frames and the resize the validation layer (synchronisation checks on)
// reports nothing.
TEST_F(EditorWindow, BloomOverManyFramesAndAResizeRaisesNoValidationMessage) {
    const SamplesRun& samples = SamplesFirstRun(display->name);
    scenario_expect_clean(samples.result);
    EXPECT_TRUE(samples.bloom_before_resize);
    EXPECT_TRUE(samples.bloom_after_resize);
    EXPECT_GT(samples.canvas_before_resize.x, 100.0f);
    EXPECT_LT(samples.canvas_after_resize.x, samples.canvas_before_resize.x);
    EXPECT_LT(samples.canvas_after_resize.y, samples.canvas_before_resize.y);
}

// The preview's "Background Color" changed while the frame graph stays the one in the cache: the
// canvas's top rows, above the ground, show the new colour.
TEST_F(EditorWindow, AChangedBackgroundColourReachesTheCachedGraphsClear) {
    const SamplesRun& samples = SamplesFirstRun(display->name);
    scenario_expect_clean(samples.result);
    const WindowShot& run = samples.background;
    EXPECT_TRUE(samples.preview_shown) << "the preview showed";
    ASSERT_NE(samples.graph_before, nullptr);
    EXPECT_EQ(samples.graph_after, samples.graph_before) << "the change kept the graph in the cache";
    const ImRect canvas = whole_pixels(run.canvas);
    const uint32_t left = (uint32_t)canvas.Min.x, top = (uint32_t)canvas.Min.y;
    const uint32_t width = (uint32_t)canvas.GetWidth(), height = (uint32_t)canvas.GetHeight();
    ASSERT_GT(width, 100u);
    ASSERT_GT(height, 100u);
    ASSERT_LE(left + width, run.shot.width);
    ASSERT_LE(top + height, run.shot.height);
    auto rgb_of = [](const float* c) {
        return (uint32_t)(c[0] * 255.0f + 0.5f) << 16 | (uint32_t)(c[1] * 255.0f + 0.5f) << 8 | (uint32_t)(c[2] * 255.0f + 0.5f);
    };
    const uint32_t changed = rgb_of(kChangedBackground), before = rgb_of(samples.background_before);
    size_t as_changed = 0, as_before = 0, band = 0;
    for (uint32_t y = top + 2; y < top + 12; ++y) {
        for (uint32_t x = left + width / 4; x < left + width * 3 / 4; ++x, ++band) {
            as_changed += test_kit::rgb_difference(run.shot.at(x, y), changed) <= kReferenceTolerance;
            as_before += test_kit::rgb_difference(run.shot.at(x, y), before) <= kReferenceTolerance;
        }
    }
    EXPECT_GT(as_changed, band * 9 / 10) << "of " << band << " pixels, " << as_before << " keep the colour before";
}

// The viewport widgets in the running preview: the emitter's gizmo, its emission cone, its path and
// a force drawn over the ground in the Preview window's canvas, as its reference shows them.
TEST_F(EditorWindow, ThePreviewShowsTheEmittersGizmoConePathAndForceAsItsReference) {
    const SamplesRun& samples = SamplesFirstRun(display->name);
    scenario_expect_clean(samples.result);
    const WindowShot& run = samples.widgets;
    EXPECT_TRUE(samples.widgets_drawn) << "the frame's widget buffers hold lines and triangles";
    ASSERT_GE(run.shot.height, kShotHeight);
    const ImRect canvas = whole_pixels(run.canvas);
    ASSERT_GT(canvas.GetWidth(), 100.0f);
    ASSERT_GT(canvas.GetHeight(), 100.0f);
    ASSERT_LE(canvas.Max.x, (float)run.shot.width);
    ASSERT_LE(canvas.Max.y, (float)run.shot.height);
    const scenario_picture picture = expect_as_reference(run.shot, canvas, "preview_widgets.ppm", kWindowAllowance);
    size_t gizmo_red = 0, path_blue = 0, force_teal = 0;
    for (uint32_t p : picture.pixels) {
        const int r = p & 0xFF, g = p >> 8 & 0xFF, b = p >> 16 & 0xFF; // the pixels are 0xAABBGGRR
        gizmo_red += r > 190 && g < 90 && b < 90;              // the gizmo's X arrow
        path_blue += b > 170 && g > 120 && r < 140 && b > g;   // the path line
        force_teal += g > 150 && b > 120 && r < 110 && g > b;  // the force's spheres
    }
    EXPECT_GT(gizmo_red, 20u);
    EXPECT_GT(path_blue, 20u);
    EXPECT_GT(force_teal, 20u);
}

// ---- Start-up windows ---------------------------------------------------------------------------

constexpr uint32_t kFirstStartWidth = 1280;  // the first start's picture, also the README's
constexpr uint32_t kFirstStartHeight = 720;
constexpr const char* kFirstStartPicture = VYR_EDITOR_TEST_SOURCE_DIR "/../../docs/images/editor_first_start.png";

void append_png_bytes(void* context, void* data, int size) { ((std::string*)context)->append((const char*)data, (size_t)size); }

// The active windows named `name` in the last interface frame; empty when it was not drawn.
ImRect active_window(const char* name) {
    ImGuiWindow* window = ImGui::FindWindowByName(name);
    return window && window->Active ? window->Rect() : ImRect();
}

// A new user's first start as it is: the sample library's fire playing, the About window and the
// Help window shown at start. Both leave the preview in view: the About window sits over the Graphs
// area below it, the Help window over the Properties area beside it. The screenshot outside the
// canvas and the status bar matches its reference, tests/editor/app/gpu/editor_first_start.ppm; regenerating it also writes the whole
// picture to docs/images/editor_first_start.png, the README's picture of the editor.
TEST_F(EditorWindow, TheFirstStartShowsAboutAndHelpBesideThePlayingSamples) {
    temporary_folder folder;
    WindowShot run;
    ImRect about_rect, help_rect;
    Play(folder, "first_run=1\nwindow_maximised=0\nwindow_width=" + std::to_string(kFirstStartWidth) + "\nwindow_height=" +
                     std::to_string(kFirstStartHeight) + "\nwindow_x=0\nwindow_y=0\nsync_refresh_rate=0\n",
         [&](scenario* s) {
             frames_to_clean_shot(s, kFramesWithSamples);
             about_rect = active_window("About Vyrelight");
             help_rect = active_window("Help");
             shoot_window(s, &run);
         });
    EXPECT_EQ(run.edited_effect, "Fire");
    EXPECT_TRUE(run.preview_playing);
    const ImRect canvas = run.canvas;
    ASSERT_GT(canvas.GetWidth(), 200.0f);
    ASSERT_GT(canvas.GetHeight(), 150.0f);
    EXPECT_GT(about_rect.GetArea(), 0.0f) << "the About window is shown";
    EXPECT_GT(help_rect.GetArea(), 0.0f) << "the Help window is shown";
    EXPECT_FALSE(about_rect.Overlaps(canvas));
    EXPECT_FALSE(help_rect.Overlaps(canvas));
    ASSERT_GE(run.shot.width, kFirstStartWidth);
    ASSERT_GE(run.shot.height, kFirstStartHeight);

    size_t fire_pixels = 0;
    for (uint32_t y = (uint32_t)canvas.Min.y; y < (uint32_t)canvas.Max.y; ++y) {
        for (uint32_t x = (uint32_t)canvas.Min.x; x < (uint32_t)canvas.Max.x; ++x) {
            const uint32_t rgb = run.shot.at(x, y);
            const int r = rgb >> 16 & 0xFF, g = rgb >> 8 & 0xFF, b = rgb & 0xFF;
            if (r > 150 && r >= g && g > b) fire_pixels++;
        }
    }
    EXPECT_GT(fire_pixels, (size_t)canvas.GetArea() / 100) << "the fire shows in the preview";

    const scenario_picture whole = scenario_crop(run.shot, ImRect(0.0f, 0.0f, kFirstStartWidth, kFirstStartHeight));
    scenario_picture compared = whole;
    blank(&compared, canvas);
    blank(&compared, ImRect(0.0f, (float)(kFirstStartHeight - kStatusBarRows), kFirstStartWidth, kFirstStartHeight));
    EXPECT_LE(scenario_pixels_off_reference(compared, std::string(kReferenceFolder) + "editor_first_start.ppm", kReferenceTolerance, kReferenceAllowance),
              kReferenceAllowance);
    const char* update = getenv(test_kit::kUpdateReferenceVariable);
    if (update && strcmp(update, "1") == 0) {
        std::string png;
        ASSERT_TRUE(stbi_write_png_to_func(append_png_bytes, &png, (int)kFirstStartWidth, (int)kFirstStartHeight, 4, whole.pixels.data(),
                                           (int)kFirstStartWidth * 4));
        std::filesystem::create_directories(std::filesystem::path(kFirstStartPicture).parent_path());
        WriteFile(kFirstStartPicture, png);
    }
}

// With the Help window open on its first page (the introduction, its lists, links and headings drawn
// as Markdown) and the About window shown at start, a screenshot of the window matches its reference,
// tests/editor/app/gpu/help_and_about.ppm.
TEST_F(EditorWindow, ScreenshotOfTheHelpAndAboutWindowsMatchesItsReference) {
    temporary_folder folder;
    test_kit::screenshot shot;
    Play(folder, "first_run=0\nload_last_file=0\nshow_about_at_start=1\nwindow_maximised=0\nwindow_width=960\n"
                 "window_height=540\nwindow_x=0\nwindow_y=0\nsync_refresh_rate=0\nshow_help_window=1\n",
         [&](scenario* s) {
             scenario_frames(s, 1);
             scenario_on_main(s, [] { vyr_editor::OpenHelpLink(&vyr_editor::editor.help, "help_introduction"); });
             scenario_frames(s, kFramesBeforeClose - scenario_frame_count(s));
             shot = shoot(s);
         });
    ASSERT_GE(shot.width, kShotWidth);
    ASSERT_GE(shot.height, kShotHeight);
    expect_as_reference(shot, ImRect(0.0f, 0.0f, kShotWidth, kShotHeight), "help_and_about.ppm", kReferenceAllowance);
}

// The edit a first run saves to the samples: the first effect's warm-up time.
constexpr float kEditedWarmup = 0.25f;

// Waits for the library the start opens; its path (empty, and a failure, when none opened).
std::string wait_for_opened_library(scenario* s) {
    std::string path;
    EXPECT_TRUE(scenario_until(s, kOpenFrames, [&] {
        const vyr_editor::Editor& editor = vyr_editor::editor;
        const vyr_library_s* library = editor.document.library;
        if (!library || !library->has_file || !library->effects.size || editor.jobs.file_op_pending || editor.jobs.request_code.load() != 0)
            return false;
        path = std::string(library->file_path.data, library->file_path.size).c_str(); // without a closing NUL
        return true;
    }, "the library the start opens"));
    return path;
}

// The sample library a first run edits is the user's own copy in the data folder, not the build's
// (which a rebuild replaces): the first start says where it is, File > Save writes the edit there
// and leaves the build's copy as shipped; after a rebuild puts a new copy of the build's samples in
// place, the next start opens the user's copy with the edit in it.
TEST_F(EditorWindow, AFirstRunEditsTheUsersCopyOfTheSamplesWhichARebuildLeavesAlone) {
    temporary_folder folder;
    // The build's copy, found in the working folder before the one beside the program.
    const std::string shipped = folder.at("samples/Sample Effects");
    std::filesystem::create_directories(folder.at("samples"));
    std::filesystem::copy(VYR_SAMPLES_FOLDER "/Sample Effects", shipped, std::filesystem::copy_options::recursive);
    const std::string shipped_text = read_text_file(shipped + "/effects.txt");
    const std::string users_copy = user_data_path(folder, "Sample Effects");

    // Once the first run's samples are open, their first effect gets a warm-up time and the library
    // is saved as File > Save does.
    std::string opened;
    bool edit_saved = false;
    const scenario_result first = Play(folder, kFirstRunSettings, [&](scenario* s) {
        opened = wait_for_opened_library(s);
        vyr_editor::Editor& editor = vyr_editor::editor;
        scenario_on_main(s, [&] {
            editor.document.library->effects.data[0]->warmup_time = kEditedWarmup;
            editor.document.library->unsaved_changes = true;
            vyr_editor::MenuSave(vyr_editor::LibraryFilesContextOf(&editor));
        });
        edit_saved = scenario_until(s, kOpenFrames, [&] { return !editor.jobs.file_op_pending && !editor.document.library->unsaved_changes; }, "the save");
    });
    EXPECT_TRUE(edit_saved);
    EXPECT_EQ(std::filesystem::path(opened).lexically_normal(), std::filesystem::path(users_copy).lexically_normal());
    EXPECT_NE(first.console.find("Sample library: " + users_copy), std::string::npos) << first.console;
    EXPECT_NE(read_text_file(users_copy + "/effects.txt").find("warmup_time=0.250000"), std::string::npos);
    EXPECT_EQ(read_text_file(shipped + "/effects.txt"), shipped_text);

    // A rebuild: the build's samples replaced by a new copy.
    std::filesystem::remove_all(shipped);
    std::filesystem::copy(VYR_SAMPLES_FOLDER "/Sample Effects", shipped, std::filesystem::copy_options::recursive);

    opened.clear();
    Play(folder, read_text_file(user_config_path(folder, "config.cfg")), [&](scenario* s) { opened = wait_for_opened_library(s); });
    EXPECT_EQ(std::filesystem::path(opened).lexically_normal(), std::filesystem::path(users_copy).lexically_normal());
    EXPECT_NE(read_text_file(users_copy + "/effects.txt").find("warmup_time=0.250000"), std::string::npos);
}

// ---- The editor left alone ------------------------------------------------------------------------------

constexpr double kQuietSeconds = 1.0;   // no frame for this long: the editor has come to rest
constexpr double kStartSeconds = 60.0;  // start-up and settling take at most this long
constexpr int kHandful = 2;             // frames a resting second may hold
constexpr double kWakeSeconds = 20.0;   // the first frame after a wake-up, on a loaded machine
constexpr int kMostAfterInput = 3 * vyr_editor::kSettleFrames;

// Whether the editor lists a notification (read from another thread).
bool notifications_listed() {
    vyr_editor::Notifications& notifications = vyr_editor::editor.notifications;
    std::lock_guard<std::mutex> lock(notifications.notifications_lock);
    return notifications.notifications.size != 0;
}

// The resting editor's tests share one run in an 800 by 600 window, the editor left alone from its
// start: it comes to rest, a pointer's motion and then a notification from another thread (the
// story's) wake it; then, resting again, it is woken by two quick taps of P. Each step waits for the
// frames it expects rather than for a fixed time: a loaded machine may take longer than any fixed
// time to draw them, and would leave them to the next step's count.
struct RestingRun : SharedRun {
    bool came_to_rest = false, rested_after_input = false;
    int resting_frames = -1, frames_after_input = -1, frames_after_settling = -1, frames_after_post = -1;
    bool paused_after_tap = false, paused_after_second_tap = true;
};

void resting_story(scenario* s, RestingRun* run) {
    run->came_to_rest = scenario_rest(s, kQuietSeconds, kStartSeconds);
    run->resting_frames = scenario_frames_within(s, 1.0);
    const int before_input = scenario_frame_count(s);
    scenario_move(s, ImVec2(200.0f, 150.0f));
    scenario_move(s, ImVec2(240.0f, 180.0f));
    run->rested_after_input = scenario_rest(s, kQuietSeconds, kStartSeconds);
    run->frames_after_input = scenario_frame_count(s) - before_input;
    run->frames_after_settling = scenario_frames_within(s, 1.0);
    const int before_post = scenario_frame_count(s);
    vyr_editor::AddNotification(&vyr_editor::editor.notifications, nullptr, "Woken", "%s", "by another thread");
    scenario_frames_past(s, before_post, kWakeSeconds);
    run->frames_after_post = scenario_frame_count(s) - before_post;
    // The taps, once the notification has gone and the editor rests again.
    for (int waited = 0; notifications_listed() && waited < 600; ++waited) scenario_frames_within(s, 0.1);
    scenario_rest(s, kQuietSeconds, kStartSeconds);
    for (bool* paused : {&run->paused_after_tap, &run->paused_after_second_tap}) {
        scenario_key_tap(s, "p");
        scenario_rest(s, kQuietSeconds, kStartSeconds); // the editor's own thread is done with the keys
        *paused = vyr_editor::editor.preview.paused;
    }
}

const RestingRun& RestingRuns(const std::string& display) {
    static RestingRun run;
    play_once(&run, display, fixed_window_settings(800, 600), nullptr, [&](scenario* s) { resting_story(s, &run); }, true);
    return run;
}

TEST_F(EditorWindow, LeftAloneItRestsAndAnInputHasItDrawAFewFramesAgain) {
    const RestingRun& runs = RestingRuns(display->name);
    scenario_expect_clean(runs.result);
    EXPECT_TRUE(runs.came_to_rest) << "the editor kept drawing: " << runs.result.frames << " frames";
    EXPECT_LE(runs.resting_frames, kHandful);
    EXPECT_GE(runs.frames_after_input, 1) << "the pointer's motion drew no frame";
    EXPECT_TRUE(runs.rested_after_input) << "the editor kept drawing after the input: " << runs.frames_after_input << " frames";
    EXPECT_LE(runs.frames_after_input, kMostAfterInput);
    EXPECT_LE(runs.frames_after_settling, kHandful);
    EXPECT_GE(runs.frames_after_post, 1) << "a notification from another thread did not wake the editor";
}

// A resting editor woken by a quick tap of P pauses the preview: the press reaches an interface
// frame although the key is up again before the editor looks at its keys; a second tap plays on.
TEST_F(EditorWindow, AQuickKeyTapReachesItsShortcut) {
    const RestingRun& runs = RestingRuns(display->name);
    scenario_expect_clean(runs.result);
    EXPECT_TRUE(runs.paused_after_tap) << "the tap of P was lost";
    EXPECT_FALSE(runs.paused_after_second_tap) << "the second tap of P was lost";
}

// ---- A small library given as the argument ---------------------------------------------------------------

// The small library's run: given as the program's argument in a 1280 by 800 window, its first
// emitter selected: the Properties window shot with three of its sections open, then the Library
// window with every effect's row open; the settings stored at the close.
struct SmallLibraryRun : SharedRun {
    std::string path;
    test_kit::screenshot properties, library;
    ImRect properties_rect, library_rect;
};

const SmallLibraryRun& SmallLibrary(const std::string& display) {
    static SmallLibraryRun run;
    const RunFolder small_library = [&](const temporary_folder& folder) {
        return run.path = save_library(folder, "Small.vyr", [](vyr_library_s* library) {
            vyr_effect_descriptor_s* fire = test_kit::NewEffect(library, "Fire");
            test_kit::NewPointEmitter(fire, "Sparks", 30.0f);
            test_kit::NewPointEmitter(fire, "Embers", 10.0f);
            const vyr_str_t<64> ribbon("Trail");
            vyr__add_new_ribbon_to_effect(fire, &ribbon);
            test_kit::NewPointEmitter(test_kit::NewEffect(library, "Smoke"), "Puffs", 5.0f);
            vyr_effect_descriptor_s* folder_a = test_kit::NewDescriptor(library, nullptr, vyr_type_folder, "Magic");
            vyr_effect_descriptor_s* glow = test_kit::NewDescriptor(library, folder_a, vyr_type_effect, "Glow");
            vyr__reset_effect_graphs(glow, true);
            vyr__reset_transform_graphs(glow, true);
            test_kit::NewPointEmitter(glow, "Motes", 8.0f);
        });
    };
    play_once(&run, display, fixed_window_settings(1280, 800), small_library, [&](scenario* s) {
        ASSERT_TRUE(wait_for_library(s));
        scenario_on_main(s, select_first_emitter);
        scenario_frames(s, 4);
        scenario_on_main(s, [] {
            for (uint32_t section : {2u, 5u, 6u}) open_property_section(section); // emission type, emitter options, spawn options
        });
        scenario_frames(s, kWindowShotFrames);
        run.properties_rect = scenario_window_rect(s, "Properties");
        run.properties = shoot(s);
        scenario_on_main(s, [] {
            vyr_editor::Editor& editor = vyr_editor::editor;
            editor.selection.selected_tree_node = editor.document.library->effects.data[0];
            for (vyr_effect_descriptor_s* root : editor.document.library->effects)
                if (vyr_editor::EmitterData* data = vyr_editor::GetEmitterData(&editor.history, root)) data->open_request = 1;
        });
        scenario_frames(s, kWindowShotFrames);
        run.library_rect = scenario_window_rect(s, "###effect_library_tab");
        run.library = shoot(s);
    });
    return run;
}

TEST_F(EditorWindow, ALibraryGivenAsTheArgumentIsOpenedAtStartUp) {
    const SmallLibraryRun& run = SmallLibrary(display->name);
    scenario_expect_clean(run.result);
    // The open went through the file operation, which makes the library the last opened file.
    EXPECT_EQ(setting(run.settings, "load_last_file_path"), run.path);
    EXPECT_EQ(setting(run.settings, "recent1"), run.path);
}

TEST_F(EditorWindow, ThePropertiesWindowOfAParticleEmitterLooksAsItsReference) {
    const SmallLibraryRun& run = SmallLibrary(display->name);
    scenario_expect_clean(run.result);
    // Something is drawn: the section headers and the rows' fields are not the background.
    expect_rows_as_reference(run.properties, run.properties_rect, "properties_emitter.ppm", 40);
}

TEST_F(EditorWindow, TheLibraryWindowOfASmallLibraryLooksAsItsReference) {
    const SmallLibraryRun& run = SmallLibrary(display->name);
    scenario_expect_clean(run.result);
    // Rows are drawn: the row texts and the selected row change the colour down the window.
    expect_rows_as_reference(run.library, run.library_rect, "library_window.ppm", 60);
}

// ---- A colour over life of three stops --------------------------------------------------------------------

// A library of one emitter whose colour over life is written as three stops: orange, magenta, blue.
std::string save_three_stop_library(const temporary_folder& folder) {
    return save_library(folder, "Colour.vyr", [](vyr_library_s* library) {
        vyr_effect_descriptor_s* emitter = test_kit::NewPointEmitter(test_kit::NewEffect(library, "Colour"), "Sparks", 30.0f);
        // Times of the colour graphs run over the particle's life.
        const float stops[3][4] = {{0.0f, 1.0f, 0.5f, 0.1f}, {0.5f, 0.9f, 0.1f, 0.8f}, {1.0f, 0.1f, 0.3f, 1.0f}};
        const uint32_t graphs[3] = {vyr_emitter_graph_overtime_red, vyr_emitter_graph_overtime_green, vyr_emitter_graph_overtime_blue};
        for (uint32_t c = 0; c < 3; c++) {
            vyr_graph_s* graph = vyr__get_effect_graph_by_index(emitter, graphs[c]);
            // Emptied without nodes, the graph takes all three stops; the first lands at time 0.
            vyr__reset_graph_nodes(graph, 0.0f, graph->preset, false);
            for (uint32_t k = 0; k < 3; k++) vyr__append_graph_node_values(graph, stops[k][0], stops[k][c + 1], 0, 0, 0, 0, 0);
            vyr__reindex_graph(graph);
        }
    });
}

// The shape preview beside the gradient bar plays the particle's life, a step each interface tick,
// and a frame runs as many ticks as its time holds (up to four on a loaded machine): held at its
// first step before every tick, so the shot shows one age however many ticks its frame ran; on the
// main thread.
void hold_shape_animation() {
    ImGuiContextHook hook;
    hook.Type = ImGuiContextHookType_NewFramePre;
    hook.Callback = [](ImGuiContext*, ImGuiContextHook*) { vyr_editor::editor.colours.shape_animation_ms = 0.0f; };
    ImGui::AddContextHook(ImGui::GetCurrentContext(), &hook);
}

constexpr int kPickerFrames = 12; // from the stop's click to the shot of its popup

// The three stops' run in a 1280 by 800 window: the emitter selected and its colour section open,
// the Properties window shot; then a right click on the first stop, the pointer leaving the popup
// alone, and the popup shot.
struct ColourRun : SharedRun {
    test_kit::screenshot properties, picker;
    ImRect properties_rect, gradient_bar, popup;
    bool shape_preview_ready = false; // the gradient editor named a shape for the shape preview at the shot
};

const ColourRun& ColourStops(const std::string& display) {
    static ColourRun run;
    play_once(&run, display, fixed_window_settings(1280, 800), save_three_stop_library, [&](scenario* s) {
        ASSERT_TRUE(wait_for_library(s));
        scenario_on_main(s, [] {
            select_first_emitter();
            hold_shape_animation();
        });
        scenario_frames(s, 4);
        scenario_on_main(s, [] { open_property_section(10u, "Color and Blending##treenode"); }); // the colour-over-life gradient editor
        scenario_frames(s, kWindowShotFrames);
        run.properties_rect = scenario_window_rect(s, "Properties");
        run.gradient_bar = vyr_editor::editor.colours.last_bar;
        run.shape_preview_ready = vyr_editor::editor.preview.canvas.shape_preview.ready;
        run.properties = shoot(s);

        const ImRect bar = vyr_editor::editor.colours.last_bar;
        scenario_click_at(s, ImVec2(floorf(bar.Min.x) + 2.0f, floorf(bar.GetCenter().y)), scenario_right);
        scenario_move(s, ImVec2(4.0f, 790.0f));
        scenario_frames(s, kPickerFrames);
        const ImGuiContext& g = *GImGui;
        if (!g.OpenPopupStack.empty() && g.OpenPopupStack.back().Window) run.popup = g.OpenPopupStack.back().Window->Rect();
        run.picker = shoot(s);
    });
    return run;
}

TEST_F(EditorWindow, TheGradientEditorOfAnEmittersColourLooksAsItsReference) {
    const ColourRun& run = ColourStops(display->name);
    scenario_expect_clean(run.result);
    const scenario_picture picture = expect_as_reference(run.properties, run.properties_rect, "properties_colour_gradient.ppm", kWindowAllowance);
    ASSERT_FALSE(picture.pixels.empty());
    // The gradient bar shows the three stops' colours: some pixel is strongly orange, some magenta and
    // some blue.
    bool orange = false, magenta = false, blue = false;
    for (uint32_t p : picture.pixels) {
        const uint32_t r = p & 0xFF, g = p >> 8 & 0xFF, b = p >> 16 & 0xFF; // the pixels are 0xAABBGGRR
        orange = orange || (r > 220 && g > 90 && g < 160 && b < 60);
        magenta = magenta || (r > 180 && g < 80 && b > 150);
        blue = blue || (b > 200 && b > r + 100 && b > g + 100);
    }
    EXPECT_TRUE(orange) << "the first stop";
    EXPECT_TRUE(magenta);
    EXPECT_TRUE(blue);

    // Beside the bar the GPU draws the emitter's shape through the colour ramp: the bar's right end
    // with the box beside it has its own reference, and some pixels of the box are coloured, not the
    // panel's grey.
    EXPECT_TRUE(run.shape_preview_ready);
    const ImRect bar = run.gradient_bar;
    ASSERT_GT(bar.GetWidth(), 0.0f);
    constexpr float kLeft = 60.0f, kBox = 44.0f, kAbove = 33.0f; // the crop is at least 100 by 100
    const ImRect box(ImVec2(bar.Max.x - kLeft, bar.Min.y - kAbove), ImVec2(bar.Max.x + kBox, bar.Max.y + kAbove));
    // The crop allows what the whole window allows: under the sanitizers the box's soft edge came out
    // about 60 pixels off, while a missing or untinted shape is some 900.
    const scenario_picture crop = expect_as_reference(run.properties, box, "gradient_shape_preview.ppm", kWindowAllowance);
    ASSERT_FALSE(crop.pixels.empty());
    int most_colour = 0;
    for (uint32_t y = (uint32_t)kAbove; y < (uint32_t)(kAbove + bar.GetHeight()); ++y) {
        for (uint32_t x = (uint32_t)kLeft; x < crop.width; ++x) {
            const uint32_t p = crop.pixels[y * crop.width + x];
            const int r = p & 0xFF, g = p >> 8 & 0xFF, b = p >> 16 & 0xFF;
            most_colour = std::max(most_colour, std::max({r, g, b}) - std::min({r, g, b}));
        }
    }
    EXPECT_GT(most_colour, 60) << "the shape is tinted by the gradient";
}

// A right click on a stop opens its popup: the colour picker (hue wheel and triangle) on the stop's colour
// beside the palette.
TEST_F(EditorWindow, TheColourPickerOfAGradientStopLooksAsItsReference) {
    const ColourRun& run = ColourStops(display->name);
    scenario_expect_clean(run.result);
    const ImRect popup = run.popup;
    // The stop's popup is tall (the no-stop popup is one row of buttons) and inside the 1280 by 800 window.
    ASSERT_GT(popup.GetHeight(), 100.0f) << "the stop's popup did not open: " << popup.Min.x << ", " << popup.Min.y;
    EXPECT_TRUE(popup.Max.x <= 1280.0f && popup.Max.y <= 800.0f) << popup.Max.x << ", " << popup.Max.y;
    const scenario_picture picture = expect_as_reference(run.picker, popup, "gradient_stop_picker.ppm", kWindowAllowance);
    ASSERT_FALSE(picture.pixels.empty());
    // The wheel shows every hue, and the current-colour button the first stop's orange (1, 0.5, 0.1).
    bool red = false, green = false, blue = false, orange = false;
    for (uint32_t p : picture.pixels) {
        const int r = p & 0xFF, g = p >> 8 & 0xFF, b = p >> 16 & 0xFF; // the pixels are 0xAABBGGRR
        red = red || (r > 200 && g < 60 && b < 60);
        green = green || (g > 200 && r < 60 && b < 60);
        blue = blue || (b > 200 && r < 60 && g < 60);
        orange = orange || (std::abs(r - 255) < 8 && std::abs(g - 128) < 8 && std::abs(b - 26) < 8);
    }
    EXPECT_TRUE(red);
    EXPECT_TRUE(green);
    EXPECT_TRUE(blue);
    EXPECT_TRUE(orange);
}

TEST_F(EditorWindow, TheGraphsWindowWithACurvedGraphLooksAsItsReference) {
    temporary_folder folder;
    const std::string path = save_library(folder, "Curve.vyr", [](vyr_library_s* library) {
        vyr_effect_descriptor_s* emitter = test_kit::NewPointEmitter(test_kit::NewEffect(library, "Curve"), "Sparks", 30.0f);
        emitter->common.loop_length = 3000.0f;
        vyr_graph_s* graph = vyr__get_effect_graph_by_index(emitter, vyr_emitter_graph_base_amount);
        vyr__reset_graph_nodes(graph, 0.0f, graph->preset, false);
        vyr__append_graph_node_values(graph, 0.0f, 300.0f, 0, 0, 0, 0, 0);
        vyr__append_graph_node_values(graph, 1500.0f, 1800.0f, VYR_NODE_CURVED | VYR_NODE_CURVES_INITIALISED, 900.0f, 1800.0f, 2100.0f, 1800.0f);
        vyr__append_graph_node_values(graph, 3500.0f, 600.0f, 0, 0, 0, 0, 0);
        vyr__set_node_curve_frames(graph);
        vyr__reindex_graph(graph);
    });
    ASSERT_FALSE(path.empty());
    test_kit::screenshot shot;
    ImRect rect;
    bool graph_shown = false;
    Play(folder, fixed_window_settings(1280, 800), [&](scenario* s) {
        ASSERT_TRUE(wait_for_library(s));
        // The first emitter's base amount graph opened, as a click in the library tree and on the row's graph button do.
        scenario_on_main(s, [&] {
            vyr_editor::Editor& editor = vyr_editor::editor;
            vyr_effect_descriptor_s* effect = editor.document.library->effects.data[0];
            vyr_effect_descriptor_s* emitter = effect->children.data[0];
            vyr_editor::SetCurrentEffect(EditContextOf(&editor), effect);
            vyr_editor::SetCurrentEmitter(EditContextOf(&editor), emitter, effect);
            graph_shown = vyr_editor::SetCurrentGraph(&editor.curves, &editor.graph_tables, emitter, vyr_graph_base_amount,
                                                      vyr__get_effect_graph_index_by_type(emitter, vyr_graph_base_amount), false);
            vyr_editor::FocusPaneWindow(&editor.panes, "Graphs###graphs1");
        });
        scenario_frames(s, kWindowShotFrames);
        rect = scenario_window_rect(s, "###graphs1");
        shot = shoot(s);
    }, path);
    EXPECT_TRUE(graph_shown);
    const scenario_picture picture = expect_as_reference(shot, rect, "graph_window_curved.ppm", kWindowAllowance);
    ASSERT_FALSE(picture.pixels.empty()) << "the Graphs window was not on the screenshot";
    // The curve is drawn: pixels of the shown graph's red-pink curve colour.
    size_t curve_pixels = 0;
    for (uint32_t rgba : picture.pixels) curve_pixels += (rgba & 0xFF) > 200 && (rgba >> 8 & 0xFF) > 100 && (rgba >> 8 & 0xFF) < 190 && (rgba >> 16 & 0xFF) < 190;
    EXPECT_GT(curve_pixels, 200u);
}

// ---- The Export window -----------------------------------------------------------------------------------

constexpr uint32_t kExportFrameSide = 192;
constexpr uint32_t kExportShownFrame = 24; // the recorded frame the canvas shows, counted from 1
constexpr int kExportLitDifference = 40;   // a frame pixel this far from the frame's corner shows particles
constexpr int kRecordFrames = 400;         // a sheet is recorded and shown within this
constexpr int kDrawnFrames = 4;            // what a frame shows is on the screen by then

// The library the Export window runs record from: one fountain, saved as Fountain.vyr.
std::string save_fountain_library(const temporary_folder& folder) {
    return save_library(folder, "Fountain.vyr", [](vyr_library_s* library) {
        test_kit::Fountain(library, "Fountain", 1, 120.0f, 900.0f, 2.0f);
    });
}

// Makes the library's first effect the edited and exported one, with a sheet of 32 frames of `side`
// pixels (seed 7, the camera at (0, 1, 4) looking level) to record, stopped at frame 24; on the main thread.
bool export_library_effect(vyr_library_s* library, uint32_t side) {
    vyr_editor::Editor& editor = vyr_editor::editor;
    vyr_effect_descriptor_s* effect = library->effects.data[0];
    vyr_editor::SetCurrentEffect(EditContextOf(&editor), effect);
    editor.sprite_export.exported_effect = effect;
    vyr_sprite_sheet_settings_s* sheet = vyr_editor::SpriteSheetSettingsOf(effect);
    if (!sheet) return false;
    sheet->frames = 32;
    sheet->export_frame_count = 0;
    sheet->frame_width = sheet->frame_height = (float)side;
    sheet->seed = 7;
    sheet->camera.position_x = 0.0f, sheet->camera.position_y = 1.0f, sheet->camera.position_z = 4.0f;
    sheet->camera.pitch = 0.0f;
    sheet->animation_flags |= vyr_editor::kSpriteFlagNeedsRecording;
    sheet->current_frame = kExportShownFrame;
    sheet->current_time = (float)kExportShownFrame * vyr_editor::kSheetFrameMs;
    editor.sprite_export.sheet_playing = false;
    return true;
}

// The sheet's layer holds the recorded frame 24, drawn masked or not.
bool sheet_frame_shown(bool masked) {
    const vyr_editor::SpriteExport& sprite_export = vyr_editor::editor.sprite_export;
    return sprite_export.frame_instances > 0 && sprite_export.shown_frame == kExportShownFrame - 1 && sprite_export.magenta_mask == masked;
}

// One of the Export window's frames: recorded and shown, the window shot.
struct ExportShot {
    bool shown = false;         // the canvas's layer held the fountain's frame 24
    test_kit::screenshot shot;
    ImRect window, frame;       // the Export window and the recorded frame in it
    uint32_t drawn_slot = 0;    // the playback compute's slot that drew the frame
};

// Records the fountain's sheet with "Always Draw Masked" set or not, brings the Export window
// forward stopped at frame 24 and shoots it.
void export_frame(scenario* s, bool masked, ExportShot* out) {
    vyr_editor::Editor& editor = vyr_editor::editor;
    vyr_editor::SpriteExport& sprite_export = editor.sprite_export;
    scenario_on_main(s, [&] {
        vyr__add_data_value_bool(&editor.settings.config, vyr_editor::kMagentaMaskAlwaysSetting, masked);
        EXPECT_TRUE(export_library_effect(editor.document.library, kExportFrameSide));
        vyr_editor::FocusPaneWindow(&editor.panes, "Export");
    });
    out->shown = scenario_until(s, kRecordFrames, [&] { return sheet_frame_shown(masked); }, "the recorded frame 24");
    scenario_frames(s, kDrawnFrames);
    out->window = scenario_window_rect(s, "Export");
    const vyr_sprite_sheet_settings_s* sheet = vyr_editor::SpriteSheetSettingsOf(sprite_export.exported_effect);
    const vyr_editor::SheetCanvasPoint corner = vyr_editor::SheetFrameTopLeft(
        {sprite_export.canvas_position[0], sprite_export.canvas_position[1]}, {sprite_export.canvas_centre[0], sprite_export.canvas_centre[1]},
        sprite_export.sheet_zoom, sheet ? sheet->frame_width : 0.0f, sheet ? sheet->frame_height : 0.0f);
    out->frame = ImRect(corner.x, corner.y, corner.x + (float)kExportFrameSide, corner.y + (float)kExportFrameSide);
    out->drawn_slot = sprite_export.sheet_playback.drawn_slot;
    out->shown = out->shown && sheet_frame_shown(masked);
    out->shot = shoot(s);
}

// The Export window's tests share one run over the fountain's library in a 1280 by 800 window: the
// frame is recorded and shot as the settings' default draws it, then recorded again and shot masked.
struct ExportRun : SharedRun {
    ExportShot plain, masked;
};

const ExportRun& ExportRuns(const std::string& display) {
    static ExportRun run;
    play_once(&run, display, fixed_window_settings(1280, 800), save_fountain_library, [&](scenario* s) {
        ASSERT_TRUE(wait_for_library(s));
        export_frame(s, false, &run.plain);
        export_frame(s, true, &run.masked);
    });
    return run;
}

// The Export window with a recorded fountain: its canvas shows the recorded frame it is stopped at,
// played by the playback compute and drawn through the sheet camera into the frame's target and tone-mapped, centred in the canvas;
// the window matches its reference, tests/editor/app/gpu/export_window_fountain.ppm.
TEST_F(EditorWindow, TheExportWindowShowsTheRecordedFountainFrameAsItsReference) {
    const ExportRun& runs = ExportRuns(display->name);
    scenario_expect_clean(runs.result);
    const ExportShot& run = runs.plain;
    EXPECT_TRUE(run.shown) << "the canvas's layer held the fountain's frame 24";
    // The settings' default plays the frame with the playback compute (the mask draws through the CPU-fed rows).
    EXPECT_LT(run.drawn_slot, vyr_editor::kGPUInstanceFrames) << "the playback compute drew the frame";
    // Particles in the frame: pixels that differ from the frame's corner.
    const uint32_t left = (uint32_t)run.frame.Min.x, top = (uint32_t)run.frame.Min.y;
    ASSERT_LE(left + kExportFrameSide, run.shot.width);
    ASSERT_LE(top + kExportFrameSide, run.shot.height);
    const uint32_t corner = run.shot.at(left + 2, top + 2);
    size_t lit = 0;
    for (uint32_t y = top; y < top + kExportFrameSide; ++y) {
        for (uint32_t x = left; x < left + kExportFrameSide; ++x) {
            const uint32_t rgb = run.shot.at(x, y);
            int difference = 0;
            for (int shift : {0, 8, 16}) difference += abs((int)(rgb >> shift & 0xFF) - (int)(corner >> shift & 0xFF));
            lit += difference > kExportLitDifference;
        }
    }
    EXPECT_GT(lit, 50u) << "the fountain's particles show in the frame";
    EXPECT_FALSE(expect_as_reference(run.shot, run.window, "export_window_fountain.ppm", kWindowAllowance).pixels.empty());
}

// With "Always Draw Masked" the Export window's frame shows the particles' coverage in white over
// solid magenta (the floor and the background are not drawn behind it).
TEST_F(EditorWindow, TheExportWindowMasksTheFrameInMagentaWhenAskedTo) {
    const ExportRun& runs = ExportRuns(display->name);
    scenario_expect_clean(runs.result);
    const ExportShot& run = runs.masked;
    EXPECT_TRUE(run.shown) << "the masked frame 24 was drawn";
    const uint32_t left = (uint32_t)run.frame.Min.x, top = (uint32_t)run.frame.Min.y;
    ASSERT_LE(left + kExportFrameSide, run.shot.width);
    ASSERT_LE(top + kExportFrameSide, run.shot.height);
    size_t magenta = 0, covered = 0, other = 0;
    for (uint32_t y = top + 2; y < top + kExportFrameSide - 2; ++y) {
        for (uint32_t x = left + 2; x < left + kExportFrameSide - 2; ++x) {
            const uint32_t rgb = run.shot.at(x, y);
            const int r = (int)(rgb >> 16 & 0xFF), g = (int)(rgb >> 8 & 0xFF), b = (int)(rgb & 0xFF);
            if (r > 240 && b > 240 && g < 16) magenta++;
            else if (r > 240 && b > 240 && g > 128) covered++;
            else if (!(r > 240 && b > 240)) other++;
        }
    }
    const size_t inside = (size_t)(kExportFrameSide - 4) * (kExportFrameSide - 4);
    EXPECT_GT(magenta, inside / 2) << "the frame is magenta where nothing covers it";
    EXPECT_GT(covered, 50u) << "the fountain's particles show as their coverage";
    EXPECT_EQ(other, 0u) << "only magenta and the coverage over it";
}

constexpr int kBothWindowsReadyFrame = 30;
constexpr uint32_t kBothWindowsFrameSide = 128;

// The Preview and Export windows side by side: the frame graph has a bloom and tone-mapping chain
// for each (the tone mapping adding the bloom), the Export window shows the recorded frame and the Preview window its own picture (its
// ground under its own camera, not the sheet's picture); the whole window but the status bar's
// counters matches its reference, tests/editor/app/gpu/preview_and_export_windows.ppm.
TEST_F(EditorWindow, ThePreviewAndExportWindowsShowingTogetherEachShowTheirOwnPicture) {
    temporary_folder folder;
    const std::string path = save_fountain_library(folder);
    ASSERT_FALSE(path.empty());
    bool both_shown = false, frame_shown = false;
    std::vector<std::string> passes;
    test_kit::screenshot shot;
    Play(folder, fixed_window_settings(kShotWidth, kShotHeight), [&](scenario* s) {
        ASSERT_TRUE(wait_for_library(s));
        if (scenario_frame_count(s) < kBothWindowsReadyFrame) scenario_frames(s, kBothWindowsReadyFrame - scenario_frame_count(s));
        // The Export window moved into an area of its own beside the Preview window's, the fountain
        // recorded for a sheet stopped at frame 24, the preview's particles hidden (the preview then
        // shows its ground only, so the shot does not move).
        scenario_on_main(s, [] {
            vyr_editor::Editor& editor = vyr_editor::editor;
            ASSERT_TRUE(export_library_effect(editor.document.library, kBothWindowsFrameSide));
            editor.preview.render.instance_source = no_particles;
            vyr_editor::PaneTree* tree = &editor.panes.tree;
            const int32_t preview_window = vyr_editor::PaneFindWindow(tree, "Preview");
            ASSERT_NE(preview_window, vyr_editor::kPaneNone);
            const vyr_editor::PaneDropTarget beside = {tree->windows[preview_window].area, vyr_editor::PaneDrop_Right};
            EXPECT_TRUE(vyr_editor::PaneDockWindow(tree, "Export", beside));
            vyr_editor::FocusPaneWindow(&editor.panes, "Preview");
        });
        EXPECT_TRUE(scenario_until(s, kRecordFrames, [] { return sheet_frame_shown(false); }, "the recorded frame 24"));
        scenario_frames(s, kDrawnFrames);
        const vyr_editor::Preview& preview = vyr_editor::editor.preview;
        both_shown = preview.preview_visible && preview.animation_visible;
        frame_shown = sheet_frame_shown(false);
        passes = frame_graph_pass_names();
        shot = shoot(s);
    }, path);
    EXPECT_TRUE(both_shown) << "both windows showed in the shot's frame";
    EXPECT_TRUE(frame_shown) << "the sheet's layer held the fountain's frame 24";
    for (const char* pass : {"Upsampler Pass", "Sprite Sheet Upsampler Pass", "Sprite Sheet Tonemap Pass"}) {
        EXPECT_NE(std::find(passes.begin(), passes.end(), pass), passes.end()) << pass;
    }
    // The tone mapping adds each chain's bloom itself: the composites nobody reads are culled. The
    // preview's is drawn by the GUI pass straight into the window, with no pass of its own.
    for (const char* pass : {"Final Render", "Sprite Sheet Final Render", "Tonemap Pass"}) {
        EXPECT_EQ(std::find(passes.begin(), passes.end(), pass), passes.end()) << pass;
    }
    ASSERT_GE(shot.width, kShotWidth);
    ASSERT_GE(shot.height, kShotHeight);
    // The status bar's counters (its right half: particles, ribbons, frame rate) change with the
    // machine's speed and shift as their digits do; the effect's name before them stays.
    scenario_picture picture = scenario_crop(shot, ImRect(0.0f, 0.0f, kShotWidth, kShotHeight));
    blank(&picture, ImRect(kShotWidth / 2, (float)(kShotHeight - kStatusBarRows), kShotWidth, kShotHeight));
    EXPECT_LE(scenario_pixels_off_reference(picture, std::string(kReferenceFolder) + "preview_and_export_windows.ppm", kReferenceTolerance, kReferenceAllowance),
              kReferenceAllowance);
}

} // namespace
