// The editor run for real, in this process, on lavapipe under an Xvfb display of the test's own,
// with the validation layer on and no validation message allowed:
// - started in an empty working folder it writes config.cfg in its config folder (nothing in the
//   working folder, which ends holding the run's user folders alone), opens its window titled
//   "Vyrelight Particle Editor Alpha 38", and after some frames a close request sent as the window
//   manager sends it (WM_DELETE_WINDOW) stores the window geometry and "try_autorecover=0", returns
//   exit code 0 and prints the memory budget line and "Successful shutdown of Vyrelight.", with no
//   error about the last library a first run has never had;
// - with a fixed window, a screenshot of each shipped window layout ("Modern", "Classic": the menu
//   bar, the tool bar, the host area with the layout's panes and the status bar, in the Lato font)
//   matches its reference beside this file within a tolerance; the tool bar, whose buttons are icons,
//   matches it almost exactly, and every icon of the interface has a glyph of its own in the font
//   (none is drawn as the font's "?");
// - at the interface scales 1.0 and 1.5 kept in the settings, a screenshot of the window matches its
//   reference, the menu bar half as tall again at 150%;
// - a library path given as the argument is opened at start-up;
// - a first run opens the shipped sample library with its fire playing in the Preview window: the
//   screenshot matches its reference outside the canvas, and the canvas shows the fire's particles
//   (not an empty or black preview);
// - a right-button look over the preview's canvas (real X button events) hides and captures the
//   cursor until the button is up;
// - with that library's particle emitter selected and three of its sections opened, a screenshot of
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
// The tests that need only a first run with the sample library open (the first run's screenshot, the
// Shapes window, the viewport widgets, the look, the background colour, the bloom through a resize)
// share one run of the editor, each test's part after the last (see SamplesRun).
// The references, tests/editor/app/gpu/editor_layout_<name>.ppm, editor_scale_150.ppm, editor_first_run_samples.ppm,
// editor_first_start.ppm (with docs/images/editor_first_start.png), properties_emitter.ppm, graph_window_curved.ppm, shapes_window_samples.ppm, preview_widgets.ppm, export_window_fountain.ppm
// and preview_and_export_windows.ppm are regenerated on purpose with
//   VESK_UPDATE_REFERENCE_IMAGES=1 build/release/tests/editor/editor_gpu_tests --gtest_filter='EditorWindow.*'
// (review the pictures before committing them).
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>
#include <stb/stb_image_write.h>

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
#include "support/editor/user_folders.h"
#include "support/vesk/test_device.h"
#include "support/vesk/reference_image.h"
#include "support/vesk/screenshot.h"
#include "support/vesk/watchdog.h"
#include "support/vesk/xvfb_display.h"
#include "support/vyr/library_builder.h"

namespace {

using test_kit::read_text_file;
using test_kit::temporary_folder;
using test_kit::user_config_path;
using test_kit::user_data_path;
using test_kit::user_state_path;
using test_kit::WriteFile;

constexpr const char* kReferenceFolder = VYR_EDITOR_TEST_SOURCE_DIR "/app/gpu/";
constexpr int kLayoutRequestFrame = 2;  // after the first layout went in on its own
constexpr int kReferenceTolerance = 8;      // per channel
constexpr size_t kReferenceAllowance = 1000; // pixels that may differ more (the frame counter's digits)
constexpr int kFramesBeforeClose = 12;   // the first layout is applied and the font atlas up by then
constexpr int kFramesToClose = 400;         // the close must have taken effect by then
constexpr uint32_t kShotWidth = 960;
constexpr uint32_t kShotHeight = 540;
constexpr float kToolBarHeight = 37.0f;     // at interface scale 1
constexpr size_t kToolBarAllowance = 20;    // tool bar pixels that may differ more than the tolerance
constexpr int kFramesWithSamples = 90;      // the sample library is open and its fire has been playing a while by then
constexpr int kParticleDifference = 24;     // a canvas pixel this far from the background shows particles
constexpr size_t kSamplesReferenceAllowance = 1000;
constexpr uint32_t kStatusBarRows = 40;     // the status bar at the window's foot

// What the frame hook sees and does.
struct EditorRun {
    std::string display;
    int frames = 0;
    bool close_sent = false;
    std::string title;
    bool take_shot = false;
    std::string layout;                  // a window layout to ask for, empty for none
    test_kit::screenshot shot;
    uint32_t validation_messages = 0;
    bool validation_on = false;
    bool error_shown = false;            // the error modal was asked for in some frame
    std::string error_message;
    float tool_bar_top = 0.0f;           // where the tool bar was when the screenshot was taken
    std::vector<std::string> icons_without_glyph; // drawn as the font's fallback "?"
    std::string log_path;
    bool rests = false;                  // the editor may rest; the hook only counts frames then
    bool properties_shot = false;        // select the opened library's emitter and shoot the Properties window
    bool graph_shot = false;             // open the emitter's base amount graph and shoot the Graphs window
    bool library_shot = false;           // with properties_shot: open the first effect's row and shoot the Library window instead
    bool colour_shot = false;            // with properties_shot: open the colour section (its gradient editor) instead of the three others
    bool picker_shot = false;            // with colour_shot: right-click the first stop and shoot its popup with the colour picker
    int shot_frame = 0;                  // when the Properties window is shot; 0 until the emitter is selected
    ImRect properties_rect;              // where the Properties window was when it was shot
    ImRect gradient_bar;                 // with colour_shot: where the gradient bar was then
    bool shape_preview_ready = false;    // the gradient editor named a shape for the shape preview then
    std::atomic<int> drawn{0};           // frames drawn, for the watching thread
    int close_frame = kFramesBeforeClose; // the frame that takes the screenshot and asks to close
    float canvas[4] = {};                // the Preview window's canvas when the screenshot was taken: x, y, width, height
    std::string edited_effect;           // the effect edited then
    bool preview_playing = false;        // the preview counted as playing then
    void (*script)(EditorRun* run) = nullptr; // called on every frame before the shot and the close
    void (*interface_script)(EditorRun* run) = nullptr; // called in every frame after its interface, before its widgets are built
    int cursor_mode_looking = 0;         // the main window's GLFW cursor mode during the look
    int cursor_mode_after = 0;           // and after it
    bool looked = false;                 // the camera look was on while the button was held
    bool bloom_before_resize = false;    // the bloom passes were in the frame's graph before the resize
    bool bloom_after_resize = false;     // and after it
    float canvas_before_resize[2] = {};  // the Preview window's canvas size then
    float canvas_after_resize[2] = {};
    ImRect about_rect;                   // the About and Help windows when the screenshot was taken (empty when not shown)
    ImRect help_rect;
    bool gpu_road_after_first_frame = false; // the preview's GPU particle road was begun once the first frame was drawn
    vesk_frame_graph_t* graph_before = nullptr; // the frame's graph when the background colour was changed
    vesk_frame_graph_t* graph_after = nullptr;  // and when the shot was taken
    float background_before[4] = {};     // the background colour the run had before the change
};

// Sends the close request a window manager sends: a WM_PROTOCOLS client message naming
// WM_DELETE_WINDOW. Also reads the window's title as X has it.
void send_close_request(EditorRun* run) {
    Display* display = XOpenDisplay(run->display.c_str());
    ASSERT_NE(display, nullptr);
    Window window = (Window)(uintptr_t)vyr_editor::editor.app.window_data.native_window;
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) {
        run->title = name;
        XFree(name);
    }
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    XCloseDisplay(display);
}

// Marks a section of the Properties window open, as a click on its header would, and with
// `group` the tree node of that name inside it.
void open_property_section(uint32_t section, const char* group = nullptr) {
    ImGuiWindow* window = ImGui::FindWindowByName("Properties");
    if (!window || section >= vyr_editor::editor.properties.sections.size) return;
    const int id = (int)section;
    const ImGuiID scope = ImHashData(&id, sizeof id, window->ID);
    window->StateStorage.SetInt(ImHashStr(vyr_editor::editor.properties.sections.data[section].name.c_str(), 0, scope), 1);
    if (group) window->StateStorage.SetInt(ImHashStr(group, 0, scope), 1);
}

void send_button(const std::string& display_name, unsigned int button, bool press, int x, int y);

constexpr int kPickerFrames = 40; // from the emitter's selection to the shot of a stop's popup

// Opens the context popup of the gradient bar's first stop as a user does, `step` frames after the
// emitter was selected: the pointer rests on the stop's marker, the right button is clicked, and the
// pointer leaves the popup alone.
void open_stop_popup(EditorRun* run, int step) {
    const ImRect bar = vyr_editor::editor.colours.last_bar;
    const int x = (int)bar.Min.x + 2, y = (int)((bar.Min.y + bar.Max.y) * 0.5f);
    if (step == 15) {
        Display* display = XOpenDisplay(run->display.c_str());
        ASSERT_NE(display, nullptr);
        const Window native = (Window)(uintptr_t)vyr_editor::editor.app.window_data.native_window;
        XSetInputFocus(display, native, RevertToParent, CurrentTime); // no window manager gives it the focus
        XWarpPointer(display, None, native, 0, 0, 0, 0, x, y);
        XFlush(display);
        XCloseDisplay(display);
    }
    if (step == 20) send_button(run->display, Button3, true, x, y);
    if (step == 23) send_button(run->display, Button3, false, x, y);
    if (step == 27) {
        Display* display = XOpenDisplay(run->display.c_str());
        ASSERT_NE(display, nullptr);
        XWarpPointer(display, None, (Window)(uintptr_t)vyr_editor::editor.app.window_data.native_window, 0, 0, 0, 0, 4, 790);
        XFlush(display);
        XCloseDisplay(display);
    }
}

// The shape preview beside the gradient bar plays the particle's life, a step each interface tick,
// and a frame runs as many ticks as its time holds (up to four on a loaded machine): held at its
// first step before every tick, so the shot shows one age however many ticks its frame ran.
void hold_shape_animation() {
    ImGuiContextHook hook;
    hook.Type = ImGuiContextHookType_NewFramePre;
    hook.Callback = [](ImGuiContext*, ImGuiContextHook*) { vyr_editor::editor.colours.shape_animation_ms = 0.0f; };
    ImGui::AddContextHook(ImGui::GetCurrentContext(), &hook);
}

// Selects the first emitter of the opened library, opens three of its sections and shoots the window.
void on_properties_frame(EditorRun* run) {
    vyr_editor::Editor& editor = vyr_editor::editor;
    if (run->shot_frame == 0) {
        vyr_library_s* library = editor.document.library;
        if (library && library->effects.size && library->effects.data[0]->children.size) {
            vyr_editor::SetCurrentEffect(EditContextOf(&editor), library->effects.data[0]); // as a click in the library tree does
            editor.selection.edited_emitter = library->effects.data[0]->children.data[0];
            vyr_editor::FocusPaneWindow(&editor.panes, "Properties");
            if (run->library_shot) editor.selection.selected_tree_node = library->effects.data[0];
            run->shot_frame = run->frames + (run->picker_shot ? kPickerFrames : 10);
            if (run->colour_shot) hold_shape_animation();
        } else if (run->frames == kFramesToClose) {
            ADD_FAILURE() << "the library given as the argument never opened";
            SetCloseFlag(&editor.app, true);
        }
        return;
    }
    if (run->picker_shot) open_stop_popup(run, run->frames - (run->shot_frame - kPickerFrames));
    if (run->frames == run->shot_frame - 6 && run->library_shot) {
        for (vyr_effect_descriptor_s* root : editor.document.library->effects)
            if (vyr_editor::EmitterData* data = vyr_editor::GetEmitterData(&editor.history, root)) data->open_request = 1;
    } else if (run->frames == run->shot_frame - (run->picker_shot ? kPickerFrames - 4 : 6) && run->colour_shot) {
        open_property_section(10u, "Color and Blending##treenode"); // the colour-over-life gradient editor
    } else if (run->frames == run->shot_frame - 6 && !run->colour_shot) {
        for (uint32_t section : {2u, 5u, 6u}) open_property_section(section); // emission type, emitter options, spawn options
    }
    if (run->frames == run->shot_frame) {
        const char* shot_window = run->library_shot ? "###effect_library_tab" : "Properties";
        if (ImGuiWindow* window = ImGui::FindWindowByName(shot_window)) run->properties_rect = window->Rect();
        run->gradient_bar = editor.colours.last_bar;
        run->shape_preview_ready = editor.preview.canvas.shape_preview.ready;
        if (run->picker_shot) {
            const ImGuiContext& g = *GImGui;
            run->properties_rect = ImRect();
            if (!g.OpenPopupStack.empty() && g.OpenPopupStack.back().Window) run->properties_rect = g.OpenPopupStack.back().Window->Rect();
        }
        vesk_WaitForIdleDevice(editor.app.device);
        EXPECT_TRUE(test_kit::take_screenshot(run->display, std::string(testing::TempDir()) + "vyr_properties.xwd", &run->shot));
        send_close_request(run);
        run->close_sent = true;
    }
    if (run->frames == run->shot_frame + kFramesToClose) {
        ADD_FAILURE() << "the editor did not close after the close request";
        SetCloseFlag(&editor.app, true);
    }
}

// Opens the first emitter's base amount graph of the opened library and shoots the Graphs window.
void on_graph_frame(EditorRun* run) {
    vyr_editor::Editor& editor = vyr_editor::editor;
    if (run->shot_frame == 0) {
        vyr_library_s* library = editor.document.library;
        if (library && library->effects.size && library->effects.data[0]->children.size) {
            vyr_effect_descriptor_s* effect = library->effects.data[0];
            vyr_effect_descriptor_s* emitter = effect->children.data[0];
            vyr_editor::SetCurrentEffect(EditContextOf(&editor), effect); // as a click in the library tree does
            vyr_editor::SetCurrentEmitter(EditContextOf(&editor), emitter, effect);
            EXPECT_TRUE(vyr_editor::SetCurrentGraph(&editor.curves, &editor.properties, emitter, vyr_graph_base_amount,
                                                    vyr__get_effect_graph_index_by_type(emitter, vyr_graph_base_amount), false));
            vyr_editor::FocusPaneWindow(&editor.panes, "Graphs###graphs1");
            run->shot_frame = run->frames + 10;
        } else if (run->frames == kFramesToClose) {
            ADD_FAILURE() << "the library given as the argument never opened";
            SetCloseFlag(&editor.app, true);
        }
        return;
    }
    if (run->frames == run->shot_frame) {
        if (ImGuiWindow* window = ImGui::FindWindowByName("###graphs1")) run->properties_rect = window->Rect();
        vesk_WaitForIdleDevice(editor.app.device);
        EXPECT_TRUE(test_kit::take_screenshot(run->display, std::string(testing::TempDir()) + "vyr_graphs.xwd", &run->shot));
        send_close_request(run);
        run->close_sent = true;
    }
    if (run->frames == run->shot_frame + kFramesToClose) {
        ADD_FAILURE() << "the editor did not close after the close request";
        SetCloseFlag(&editor.app, true);
    }
}

// Shoots the whole screen and notes what the window showed then: the Preview window's canvas, the
// edited effect, whether the preview played, where the tool bar was and the icons without a glyph.
void shoot_window(EditorRun* run) {
    const vyr_editor::Preview& preview = vyr_editor::editor.preview;
    run->canvas[0] = preview.canvas.canvas_position[0], run->canvas[1] = preview.canvas.canvas_position[1];
    run->canvas[2] = preview.canvas.preview_size[0], run->canvas[3] = preview.canvas.preview_size[1];
    if (vyr_editor::editor.selection.edited_effect) run->edited_effect = vyr_editor::editor.selection.edited_effect->name.text;
    run->preview_playing = vyr_editor::PreviewPlaying(preview);
    run->tool_bar_top = vyr_editor::editor.ui.menu_bar_height;
    const ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
    for (const vyr_editor::IconGlyph& icon : vyr_editor::kIconGlyphs) {
        unsigned int code_point = 0;
        ImTextCharFromUtf8(&code_point, icon.icon, nullptr);
        const ImFontGlyph* glyph = font->FindGlyphNoFallback((ImWchar)code_point);
        if (!glyph || glyph == font->FallbackGlyph) run->icons_without_glyph.push_back(std::to_string(code_point));
    }
    vesk_WaitForIdleDevice(vyr_editor::editor.app.device);
    EXPECT_TRUE(test_kit::take_screenshot(run->display, std::string(testing::TempDir()) + "vyr_editor.xwd", &run->shot));
}

void on_frame(void* user) {
    EditorRun* run = (EditorRun*)user;
    run->frames += 1;
    run->drawn.fetch_add(1);
    if (run->frames == 1) run->gpu_road_after_first_frame = vyr_editor::editor.preview.gpu_particles_tried;
    if (run->rests) return;
    if (run->script) run->script(run);
    if (run->properties_shot) return on_properties_frame(run);
    if (run->graph_shot) return on_graph_frame(run);
    if (vyr_editor::editor.ui.error_modal_requested.load() && !run->error_shown) {
        run->error_shown = true;
        run->error_message = vyr_editor::editor.ui.error_message;
    }
    if (run->frames == kLayoutRequestFrame && !run->layout.empty())
        vyr_editor::editor.window_layouts.pending_layout = vyr_str_t<64>(run->layout.c_str());
    if (run->frames == run->close_frame) {
        if (run->take_shot) shoot_window(run);
        send_close_request(run);
        run->close_sent = true;
    }
    if (run->frames == run->close_frame + kFramesToClose) {
        ADD_FAILURE() << "the editor did not close after the close request";
        SetCloseFlag(&vyr_editor::editor.app, true);
    }
}

void before_shutdown(void* user) {
    EditorRun* run = (EditorRun*)user;
    vesk_device_t* device = vyr_editor::editor.app.device;
    run->validation_messages = vesk_GetValidationErrorCount(device);
    run->validation_on = (device->flags & vesk_device_flag_validation) != 0;
}

// Runs the editor in `folder` until the hook closes it; returns its exit code and what it printed.
int run_editor(const temporary_folder& folder, EditorRun* run, std::string* console, const char* library_argument = nullptr) {
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.path);
    std::string program = "vyr_editor";
    std::string argument = library_argument ? library_argument : "";
    char* argv[] = {program.data(), argument.data(), nullptr};
    vyr_editor::EditorLaunch launch;
    launch.argc = library_argument ? 2 : 1;
    launch.argv = argv;
    launch.device_flags = vesk_device_flag_memory_budget | vesk_device_flag_validation |
                          vesk_device_flag_synchronization_validation | vesk_device_flag_log_to_memory;
    launch.executable_folder = std::filesystem::path(VYR_RESOURCE_PACKAGE_FILE).parent_path().string() + "/";
    launch.frame_hook = on_frame;
    launch.interface_hook = [](void* user) {
        EditorRun* run = (EditorRun*)user;
        if (run->interface_script) run->interface_script(run);
    };
    launch.keep_drawing = !run->rests; // the hook counts frames as its clock
    launch.before_shutdown = before_shutdown;
    launch.frame_hook_user = run;
    // The user's folders (settings, log, the first run's copy of the sample library) are the run's own.
    test_kit::user_folders folders(folder);
    testing::internal::CaptureStdout();
    const int code = vyr_editor::RunEditor(launch);
    *console = testing::internal::GetCapturedStdout();
    std::filesystem::current_path(previous);
    run->log_path = folders.state("vesk_log.txt");
    return code;
}

// The value of `key` in settings text; "(missing)" when the key is not there.
std::string setting(const std::string& text, const std::string& key) {
    const std::string start = key + "=";
    size_t at = text.rfind("\n" + start);
    at = text.compare(0, start.size(), start) == 0 && at == std::string::npos ? 0 : (at == std::string::npos ? at : at + 1);
    if (at == std::string::npos) return "(missing)";
    const size_t end = text.find('\n', at);
    return text.substr(at + start.size(), end == std::string::npos ? std::string::npos : end - at - start.size());
}

// Settings of a fixed window at the screen's corner without the first start's About window, help
// window and library load.
void write_fixed_window_settings(const temporary_folder& folder, int width, int height, const std::string& more = std::string()) {
    WriteFile(user_config_path(folder, "config.cfg"), "first_run=0\nload_last_file=0\nshow_about_at_start=0\nwindow_maximised=0\nwindow_width=" +
                                         std::to_string(width) + "\nwindow_height=" + std::to_string(height) +
                                         "\nwindow_x=0\nwindow_y=0\nsync_refresh_rate=0\nshow_help_window=0\n" + more);
}

// Settings of a first run (the sample library opens) in a fixed window, without the About and help
// windows over the preview.
void write_first_run_settings(const temporary_folder& folder) {
    WriteFile(user_config_path(folder, "config.cfg"), "first_run=1\nshow_about_at_start=0\nwindow_maximised=0\nwindow_width=960\n"
                                       "window_height=540\nwindow_x=0\nwindow_y=0\nsync_refresh_rate=0\nshow_help_window=0\n");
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

// The editor's window in a screenshot (it sits at y = 5) as RGBA pixels, kShotWidth x kShotHeight.
std::vector<uint32_t> window_pixels(const test_kit::screenshot& shot) {
    std::vector<uint32_t> pixels;
    for (uint32_t y = 0; y < kShotHeight; ++y) {
        for (uint32_t x = 0; x < kShotWidth; ++x) {
            const uint32_t rgb = shot.at(x, y + 5);
            pixels.push_back((rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16 | 0xFF000000u);
        }
    }
    return pixels;
}

std::string save_three_stop_library(const temporary_folder& folder);

// One part of a run of the editor shared by several tests: from the frame after `start` on, until
// the next part starts, the part's scripts run on its own EditorRun, which counts the frames from
// its start.
struct RunPart {
    EditorRun* run;
    int start;
};

std::vector<RunPart> run_parts; // the parts of the shared run going on, in order

// The part the frame `frame` belongs to, its count of frames set from the whole run's `counted`.
EditorRun* part_of_frame(int frame, int counted) {
    for (size_t i = run_parts.size(); i-- > 0;) {
        if (frame > run_parts[i].start) {
            run_parts[i].run->frames = counted - run_parts[i].start;
            return run_parts[i].run;
        }
    }
    return nullptr;
}

void parts_script(EditorRun* whole) {
    EditorRun* part = part_of_frame(whole->frames, whole->frames);
    if (part && part->script) part->script(part);
}

void parts_interface_script(EditorRun* whole) {
    // The interface of the frame the frame hook counts next, before it is counted.
    EditorRun* part = part_of_frame(whole->frames + 1, whole->frames);
    if (part && part->interface_script) part->interface_script(part);
}

// A run shared by several tests: each test's part plays in turn in the same editor, and each test
// checks its part's results and the whole run's clean exit.
struct SharedRun {
    bool ran = false;
    int code = -1;
    std::string console;
    EditorRun whole; // the run itself: the frames, the validation layer, an error shown
};

// Runs the editor in `folder` once for all of `parts`, each in turn; it is closed at `close_frame`.
void run_shared(SharedRun* shared, const temporary_folder& folder, std::vector<RunPart> parts, int close_frame,
                const char* library_argument = nullptr) {
    shared->ran = true;
    for (const RunPart& part : parts) part.run->display = shared->whole.display;
    shared->whole.script = parts_script;
    shared->whole.interface_script = parts_interface_script;
    shared->whole.close_frame = close_frame;
    run_parts = std::move(parts);
    shared->code = run_editor(folder, &shared->whole, &shared->console, library_argument);
    run_parts.clear();
}

// The tests that need only a started editor with the sample library open share one first run.
struct SamplesRun : SharedRun {
    EditorRun first_run;  // the window shot once the fire has played a while
    EditorRun shapes;     // the Shapes window's shot
    EditorRun widgets;    // the viewport widgets' shot
    EditorRun look;       // the right-button look
    EditorRun background; // the preview's background colour changed under a graph kept in the cache
    EditorRun bloom;      // the fire with bloom through a resize of the window
};

struct ExportRun;
struct RestingRun;

class EditorWindow : public test_kit::DisplaySuite {
protected:
    // The shared first run with the sample library (see SamplesRun), run by the first test that asks.
    static const SamplesRun& SamplesFirstRun();
    // The shared run of the Export window over a recorded fountain (see ExportRun).
    static const ExportRun& ExportRuns();
    // The shared run of the editor left alone to rest (see RestingRun).
    static const RestingRun& RestingRuns();
    // The checks of every test's share of a shared run: the editor exited cleanly with the
    // validation layer on and silent.
    static void ExpectSharedRunClean(const SharedRun& shared) {
        EXPECT_TRUE(shared.ran);
        EXPECT_EQ(shared.code, vyr_editor::kExitOk) << shared.console;
        EXPECT_TRUE(shared.whole.validation_on);
        EXPECT_EQ(shared.whole.validation_messages, 0u) << read_text_file(shared.whole.log_path);
    }
    // A run of the editor in a 1280 by 800 window opening the library at `path`, the run's flags
    // choosing the window it shoots: the editor exits cleanly with the validation layer silent.
    void RunWindowShot(temporary_folder& folder, const std::string& path, EditorRun* run) {
        write_fixed_window_settings(folder, 1280, 800);
        run->display = display->name;
        std::string console;
        EXPECT_EQ(run_editor(folder, run, &console, path.c_str()), vyr_editor::kExitOk) << console;
        EXPECT_EQ(run->validation_messages, 0u) << read_text_file(run->log_path);
    }
    // The run of RunWindowShot over a library of one emitter with a three-stop colour over life, its
    // colour section open; with `picker` the shot is of the first stop's popup.
    void RunColourShot(EditorRun* run, bool picker) {
        temporary_folder folder;
        const std::string path = save_three_stop_library(folder);
        ASSERT_FALSE(path.empty());
        run->properties_shot = true;
        run->colour_shot = true;
        run->picker_shot = picker;
        RunWindowShot(folder, path, run);
    }
};

TEST_F(EditorWindow, FirstStartWritesSettingsAndACloseRequestShutsDownInOrder) {
    test_kit::watchdog guard(120, "the editor's first start and close");
    temporary_folder folder;
    EditorRun run;
    run.display = display->name;
    std::string console;
    const int code = run_editor(folder, &run, &console);
    EXPECT_EQ(code, vyr_editor::kExitOk) << console;
    EXPECT_TRUE(run.close_sent);
    EXPECT_LT(run.frames, kFramesBeforeClose + kFramesToClose);
    EXPECT_EQ(run.title, "Vyrelight Particle Editor Alpha 38");
    EXPECT_TRUE(run.validation_on);
    EXPECT_EQ(run.validation_messages, 0u) << read_text_file(run.log_path);
    EXPECT_NE(console.find("GPU Memory Budget after startup: "), std::string::npos) << console;
    EXPECT_NE(console.find("MB\n"), std::string::npos) << console;
    // The start-up's phases and its length are printed with the first frame, and the time of the next
    // one, the first to answer input; what start-up left for after the first frame (the GPU particle
    // road) is begun once it is drawn.
    EXPECT_NE(console.find("Start-up phases (wall/CPU s): settings "), std::string::npos) << console;
    EXPECT_NE(console.find("First frame drawn "), std::string::npos) << console;
    EXPECT_NE(console.find("Second frame drawn "), std::string::npos) << console;
    EXPECT_TRUE(run.gpu_road_after_first_frame);
    EXPECT_NE(console.find("Successful shutdown of Vyrelight."), std::string::npos) << console;
    // Every renderer object went with its owner, the views of the last frames' bloom levels too.
    EXPECT_EQ(console.find("There are still used memory blocks"), std::string::npos) << console;
    EXPECT_NE(console.find("Successful shutdown of Vesk Device."), std::string::npos) << console;
    // The default last library of a first run does not exist: no error, no open of it.
    EXPECT_FALSE(run.error_shown) << run.error_message;

    const std::string settings = read_text_file(user_config_path(folder, "config.cfg"));
    ASSERT_FALSE(settings.empty()) << "config.cfg was not written";
    EXPECT_EQ(setting(settings, "try_autorecover"), "0");
    EXPECT_EQ(setting(settings, "first_run"), "0");
    EXPECT_NE(setting(settings, "max_threads"), "(missing)");
    // No window manager here: the default window, maximised, keeps its place at the screen's corner,
    // fitted to the screen below the lowest top edge (5 pixels down, so 5 pixels less tall).
    EXPECT_EQ(setting(settings, "window_width"), "1920");
    EXPECT_EQ(setting(settings, "window_height"), "1075");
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

// A fixed window without the first start's About window, help window and library load: the main
// window as the designer sees it, in each shipped layout.
TEST_F(EditorWindow, ScreenshotOfEachShippedLayoutShowsTheBarsAndTheHostAreaAsItsReference) {
    for (const char* layout : {"Modern", "Classic"}) {
        SCOPED_TRACE(layout);
        test_kit::watchdog guard(120, "the editor's screenshot run");
        temporary_folder folder;
        write_fixed_window_settings(folder, 960, 540);
        EditorRun run;
        run.display = display->name;
        run.take_shot = true;
        run.layout = layout;
        std::string console;
        EXPECT_EQ(run_editor(folder, &run, &console), vyr_editor::kExitOk) << console;
        EXPECT_TRUE(run.validation_on);
        EXPECT_EQ(run.validation_messages, 0u) << read_text_file(run.log_path);
        // The stored y of 0 put the window at 5, where the close found it.
        const std::string settings = read_text_file(user_config_path(folder, "config.cfg"));
        EXPECT_EQ(setting(settings, "window_y"), "5");
        EXPECT_EQ(setting(settings, "window_width"), "960");
        EXPECT_EQ(setting(settings, "window_maximised"), "0");
        ASSERT_GE(run.shot.width, kShotWidth);
        ASSERT_GE(run.shot.height, 5 + kShotHeight);
        const std::vector<uint32_t> pixels = window_pixels(run.shot);
        const std::string reference_file = std::string(kReferenceFolder) + "editor_layout_" + layout + ".ppm";
        const std::vector<uint32_t> reference = test_kit::reference_pixels(reference_file, pixels, kShotWidth, kShotHeight);
        ASSERT_EQ(reference.size(), pixels.size()) << "no usable reference at " << reference_file;
        EXPECT_LE(test_kit::pixels_off_kept(reference_file, pixels, reference, kShotWidth, kShotHeight, kReferenceTolerance, kReferenceAllowance), kReferenceAllowance);
        // The tool bar's buttons are icons: its rows match the reference's almost exactly.
        const size_t top = (size_t)run.tool_bar_top * kShotWidth;
        const size_t end = top + (size_t)kToolBarHeight * kShotWidth;
        ASSERT_LE(end, pixels.size());
        const std::vector<uint32_t> bar(pixels.begin() + top, pixels.begin() + end);
        const std::vector<uint32_t> reference_bar(reference.begin() + top, reference.begin() + end);
        EXPECT_LE(test_kit::pixels_off(bar, reference_bar, kReferenceTolerance), kToolBarAllowance);
        EXPECT_TRUE(run.icons_without_glyph.empty()) << "icons drawn as \"?\": " << run.icons_without_glyph.size();
        // The window's rows are not all one colour: the bars and the panes' tab strips show.
        size_t distinct_rows = 0;
        for (uint32_t y = 1; y < kShotHeight; ++y) distinct_rows += pixels[y * kShotWidth + 200] != pixels[(y - 1) * kShotWidth + 200];
        EXPECT_GT(distinct_rows, 8u);
    }
}

// The interface scale kept in the settings ("dpi_factor") draws the whole window at that scale: the
// menu bar, the tool bar, the tabs and the status bar grow with it, text and icons included. Each
// scale's screenshot matches its reference: at 1.0 the "Modern" layout's own, editor_layout_Modern.ppm,
// at 1.5 editor_scale_150.ppm.
TEST_F(EditorWindow, ScreenshotAtEachInterfaceScaleMatchesItsReference) {
    float menu_bar_heights[2] = {};
    const float scales[2] = {1.0f, 1.5f};
    const char* const references[2] = {"editor_layout_Modern.ppm", "editor_scale_150.ppm"};
    for (int i = 0; i < 2; ++i) {
        const int percent = (int)(scales[i] * 100.0f + 0.5f);
        SCOPED_TRACE(percent);
        test_kit::watchdog guard(120, "the editor's screenshot run at a scale");
        temporary_folder folder;
        write_fixed_window_settings(folder, 960, 540, "dpi_factor=" + std::to_string(scales[i]) + "\n");
        EditorRun run;
        run.display = display->name;
        run.take_shot = true;
        run.layout = "Modern";
        std::string console;
        EXPECT_EQ(run_editor(folder, &run, &console), vyr_editor::kExitOk) << console;
        EXPECT_EQ(run.validation_messages, 0u) << read_text_file(run.log_path);
        EXPECT_TRUE(run.icons_without_glyph.empty());
        EXPECT_EQ(console.find("is missing from the resource package"), std::string::npos) << console;
        menu_bar_heights[i] = run.tool_bar_top;
        EXPECT_EQ(setting(read_text_file(user_config_path(folder, "config.cfg")), "dpi_factor").substr(0, 3), i == 0 ? "1.0" : "1.5");
        ASSERT_GE(run.shot.width, kShotWidth);
        ASSERT_GE(run.shot.height, 5 + kShotHeight);
        const std::vector<uint32_t> pixels = window_pixels(run.shot);
        const std::string reference_file = std::string(kReferenceFolder) + references[i];
        const std::vector<uint32_t> reference = test_kit::reference_pixels(reference_file, pixels, kShotWidth, kShotHeight);
        ASSERT_EQ(reference.size(), pixels.size()) << "no usable reference at " << reference_file;
        EXPECT_LE(test_kit::pixels_off_kept(reference_file, pixels, reference, kShotWidth, kShotHeight, kReferenceTolerance, kReferenceAllowance), kReferenceAllowance);
    }
    // The menu bar is one line of text and its padding: half as tall again at 150%.
    EXPECT_NEAR(menu_bar_heights[1], 1.5f * menu_bar_heights[0], 2.0f);
}

constexpr int kNoticesClearedFrames = 4; // before the shot

// Takes the notifications away (the first run's notice names the run's own folder, and it would
// cover the windows a screenshot shows).
void clear_notices() {
    vyr_editor::Notifications* notifications = &vyr_editor::editor.notifications;
    std::lock_guard<std::mutex> lock(notifications->notifications_lock);
    for (vyr_editor::Notification& notice : notifications->notifications) notice.message.Free();
    notifications->notifications.clear();
}

// A few frames before the shot the notifications are cleared; at the shot the start-up windows'
// rectangles are read.
void record_start_windows(EditorRun* run) {
    if (run->frames == run->close_frame - kNoticesClearedFrames) clear_notices();
    if (run->frames != run->close_frame) return;
    for (ImGuiWindow* window : GImGui->Windows) {
        if (!window->Active) continue;
        if (strcmp(window->Name, "About Vyrelight") == 0) run->about_rect = window->Rect();
        if (strcmp(window->Name, "Help") == 0) run->help_rect = window->Rect();
    }
}

// A first run (no recent library) opens the shipped sample library with its first effect, the fire,
// playing in the Preview window: the screenshot outside the canvas and the status bar (whose particle
// counters and frame rate change) matches its reference, and inside the canvas the
// fire's particles cover a good part of it in fire colours over the background.
TEST_F(EditorWindow, AFirstRunOpensTheSampleLibraryWithItsFirePlayingInThePreview) {
    const SamplesRun& samples = SamplesFirstRun();
    ExpectSharedRunClean(samples);
    const EditorRun& run = samples.first_run;
    EXPECT_FALSE(samples.whole.error_shown) << samples.whole.error_message;
    EXPECT_EQ(run.edited_effect, "Fire");
    EXPECT_TRUE(run.preview_playing);
    ASSERT_GE(run.shot.width, kShotWidth);
    ASSERT_GE(run.shot.height, 5 + kShotHeight);

    // The canvas in the screenshot (the window sits at y = 5).
    const uint32_t left = (uint32_t)run.canvas[0], top = (uint32_t)run.canvas[1] + 5;
    const uint32_t width = (uint32_t)run.canvas[2], height = (uint32_t)run.canvas[3];
    ASSERT_GT(width, 100u);
    ASSERT_GT(height, 100u);
    ASSERT_LE(left + width, kShotWidth);
    ASSERT_LE(top + height, 5 + kShotHeight);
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

    // Outside the canvas the window is as its reference shows it.
    std::vector<uint32_t> pixels;
    for (uint32_t y = 0; y < kShotHeight; ++y) {
        for (uint32_t x = 0; x < kShotWidth; ++x) {
            const bool in_canvas = x >= left && x < left + width && y + 5 >= top && y + 5 < top + height;
            const bool status_bar = y >= kShotHeight - kStatusBarRows; // its particle counters and frame rate change
            const uint32_t rgb = in_canvas || status_bar ? 0 : run.shot.at(x, y + 5);
            pixels.push_back((rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16 | 0xFF000000u);
        }
    }
    const std::string reference_file = std::string(kReferenceFolder) + "editor_first_run_samples.ppm";
    const std::vector<uint32_t> reference = test_kit::reference_pixels(reference_file, pixels, kShotWidth, kShotHeight);
    ASSERT_EQ(reference.size(), pixels.size()) << "no usable reference at " << reference_file;
    EXPECT_LE(test_kit::pixels_off_kept(reference_file, pixels, reference, kShotWidth, kShotHeight, kReferenceTolerance, kSamplesReferenceAllowance), kSamplesReferenceAllowance);
}

constexpr uint32_t kFirstStartWidth = 1280;  // the first start's picture, also the README's
constexpr uint32_t kFirstStartHeight = 720;
constexpr const char* kFirstStartPicture = VYR_EDITOR_TEST_SOURCE_DIR "/../../docs/images/editor_first_start.png";

void append_png_bytes(void* context, void* data, int size) { ((std::string*)context)->append((const char*)data, (size_t)size); }

// A new user's first start as it is: the sample library's fire playing, the About window and the
// Help window shown at start. Both leave the preview in view: the About window sits over the Graphs
// area below it, the Help window over the Properties area beside it. The screenshot outside the
// canvas and the status bar matches its reference, tests/editor/app/gpu/editor_first_start.ppm; regenerating it also writes the whole
// picture to docs/images/editor_first_start.png, the README's picture of the editor.
TEST_F(EditorWindow, TheFirstStartShowsAboutAndHelpBesideThePlayingSamples) {
    test_kit::watchdog guard(180, "the editor's first start with About and Help");
    temporary_folder folder;
    WriteFile(user_config_path(folder, "config.cfg"), "first_run=1\nwindow_maximised=0\nwindow_width=" + std::to_string(kFirstStartWidth) +
                                       "\nwindow_height=" + std::to_string(kFirstStartHeight) + "\nwindow_x=0\nwindow_y=0\nsync_refresh_rate=0\n");
    EditorRun run;
    run.display = display->name;
    run.take_shot = true;
    run.close_frame = kFramesWithSamples;
    run.script = record_start_windows;
    std::string console;
    EXPECT_EQ(run_editor(folder, &run, &console), vyr_editor::kExitOk) << console;
    EXPECT_EQ(run.validation_messages, 0u) << read_text_file(run.log_path);
    EXPECT_EQ(run.edited_effect, "Fire");
    EXPECT_TRUE(run.preview_playing);
    const ImRect canvas(run.canvas[0], run.canvas[1], run.canvas[0] + run.canvas[2], run.canvas[1] + run.canvas[3]);
    ASSERT_GT(canvas.GetWidth(), 200.0f);
    ASSERT_GT(canvas.GetHeight(), 150.0f);
    EXPECT_GT(run.about_rect.GetArea(), 0.0f) << "the About window is shown";
    EXPECT_GT(run.help_rect.GetArea(), 0.0f) << "the Help window is shown";
    EXPECT_FALSE(run.about_rect.Overlaps(canvas));
    EXPECT_FALSE(run.help_rect.Overlaps(canvas));
    ASSERT_GE(run.shot.width, kFirstStartWidth);
    ASSERT_GE(run.shot.height, 5 + kFirstStartHeight);

    size_t fire_pixels = 0;
    for (uint32_t y = (uint32_t)canvas.Min.y; y < (uint32_t)canvas.Max.y; ++y) {
        for (uint32_t x = (uint32_t)canvas.Min.x; x < (uint32_t)canvas.Max.x; ++x) {
            const uint32_t rgb = run.shot.at(x, y + 5);
            const int r = rgb >> 16 & 0xFF, g = rgb >> 8 & 0xFF, b = rgb & 0xFF;
            if (r > 150 && r >= g && g > b) fire_pixels++;
        }
    }
    EXPECT_GT(fire_pixels, (size_t)canvas.GetArea() / 100) << "the fire shows in the preview";

    std::vector<uint32_t> whole, compared;
    for (uint32_t y = 0; y < kFirstStartHeight; ++y) {
        for (uint32_t x = 0; x < kFirstStartWidth; ++x) {
            const uint32_t rgb = run.shot.at(x, y + 5);
            const ImVec2 point((float)x + 0.5f, (float)y + 0.5f);
            const bool masked = canvas.Contains(point) || y >= kFirstStartHeight - kStatusBarRows;
            const uint32_t rgba = (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16 | 0xFF000000u;
            whole.push_back(rgba);
            compared.push_back(masked ? 0xFF000000u : rgba);
        }
    }
    const std::string reference_file = std::string(kReferenceFolder) + "editor_first_start.ppm";
    const std::vector<uint32_t> reference = test_kit::reference_pixels(reference_file, compared, kFirstStartWidth, kFirstStartHeight);
    ASSERT_EQ(reference.size(), compared.size()) << "no usable reference at " << reference_file;
    EXPECT_LE(test_kit::pixels_off_kept(reference_file, compared, reference, kFirstStartWidth, kFirstStartHeight, kReferenceTolerance, kReferenceAllowance), kReferenceAllowance);
    const char* update = getenv(test_kit::kUpdateReferenceVariable);
    if (update && strcmp(update, "1") == 0) {
        std::string png;
        ASSERT_TRUE(stbi_write_png_to_func(append_png_bytes, &png, (int)kFirstStartWidth, (int)kFirstStartHeight, 4, whole.data(),
                                           (int)kFirstStartWidth * 4));
        std::filesystem::create_directories(std::filesystem::path(kFirstStartPicture).parent_path());
        WriteFile(kFirstStartPicture, png);
    }
}

// The library opened by the run of saved_edit_script, and whether its edit was saved.
std::string opened_library;
bool edit_saved = false;
constexpr float kEditedWarmup = 0.25f; // the edit: the first effect's warm-up time

// Once the first run's samples are open, gives their first effect a warm-up time and saves the
// library as File > Save does; closes once the save is through.
void saved_edit_script(EditorRun* run) {
    vyr_editor::Editor& editor = vyr_editor::editor;
    vyr_library_s* library = editor.document.library;
    if (!library || !library->has_file || !library->effects.size || editor.jobs.file_op_pending || editor.jobs.request_code.load() != 0) return;
    if (opened_library.empty()) {
        opened_library = std::string(library->file_path.data, library->file_path.size);
        opened_library = opened_library.c_str(); // without a closing NUL
        library->effects.data[0]->warmup_time = kEditedWarmup;
        library->unsaved_changes = true;
        vyr_editor::MenuSave(vyr_editor::LibraryFilesContextOf(&editor));
    } else if (!edit_saved && !library->unsaved_changes) {
        edit_saved = true;
        run->close_frame = run->frames + 1;
    }
}

// The run of the editor that only reads which library the start opened, then closes.
void opened_library_script(EditorRun* run) {
    vyr_library_s* library = vyr_editor::editor.document.library;
    if (!library || !library->has_file || vyr_editor::editor.jobs.file_op_pending || !opened_library.empty()) return;
    opened_library = std::string(library->file_path.data, library->file_path.size).c_str();
    run->close_frame = run->frames + 1;
}

// The sample library a first run edits is the user's own copy in the data folder, not the build's
// (which a rebuild replaces): the first start says where it is, File > Save writes the edit there
// and leaves the build's copy as shipped; after a rebuild puts a new copy of the build's samples in
// place, the next start opens the user's copy with the edit in it.
TEST_F(EditorWindow, AFirstRunEditsTheUsersCopyOfTheSamplesWhichARebuildLeavesAlone) {
    test_kit::watchdog guard(240, "the first run's saved sample edit and the next start");
    temporary_folder folder;
    write_first_run_settings(folder);
    // The build's copy, found in the working folder before the one beside the program.
    const std::string shipped = folder.at("samples/Sample Effects");
    std::filesystem::create_directories(folder.at("samples"));
    std::filesystem::copy(VYR_SAMPLES_FOLDER "/Sample Effects", shipped, std::filesystem::copy_options::recursive);
    const std::string shipped_text = read_text_file(shipped + "/effects.txt");
    const std::string users_copy = user_data_path(folder, "Sample Effects");

    EditorRun first;
    first.display = display->name;
    first.script = saved_edit_script;
    first.close_frame = kFramesToClose;
    opened_library.clear();
    edit_saved = false;
    std::string console;
    EXPECT_EQ(run_editor(folder, &first, &console), vyr_editor::kExitOk) << console;
    EXPECT_EQ(first.validation_messages, 0u) << read_text_file(first.log_path);
    EXPECT_TRUE(edit_saved);
    EXPECT_EQ(std::filesystem::path(opened_library).lexically_normal(), std::filesystem::path(users_copy).lexically_normal());
    EXPECT_NE(console.find("Sample library: " + users_copy), std::string::npos) << console;
    EXPECT_NE(read_text_file(users_copy + "/effects.txt").find("warmup_time=0.250000"), std::string::npos);
    EXPECT_EQ(read_text_file(shipped + "/effects.txt"), shipped_text);

    // A rebuild: the build's samples replaced by a new copy.
    std::filesystem::remove_all(shipped);
    std::filesystem::copy(VYR_SAMPLES_FOLDER "/Sample Effects", shipped, std::filesystem::copy_options::recursive);

    EditorRun next;
    next.display = display->name;
    next.script = opened_library_script;
    next.close_frame = kFramesToClose;
    opened_library.clear();
    EXPECT_EQ(run_editor(folder, &next, &console), vyr_editor::kExitOk) << console;
    EXPECT_EQ(std::filesystem::path(opened_library).lexically_normal(), std::filesystem::path(users_copy).lexically_normal());
    EXPECT_NE(read_text_file(users_copy + "/effects.txt").find("warmup_time=0.250000"), std::string::npos);
}

// A pointer button pressed or released over the editor's window at (x, y), sent as the X server
// sends it.
void send_button(const std::string& display_name, unsigned int button, bool press, int x, int y) {
    Display* display = XOpenDisplay(display_name.c_str());
    ASSERT_NE(display, nullptr);
    Window window = (Window)(uintptr_t)vyr_editor::editor.app.window_data.native_window;
    XWarpPointer(display, None, window, 0, 0, 0, 0, x, y);
    XEvent event = {};
    event.xbutton.type = press ? ButtonPress : ButtonRelease;
    event.xbutton.display = display;
    event.xbutton.window = window;
    event.xbutton.root = DefaultRootWindow(display);
    event.xbutton.x = x, event.xbutton.y = y;
    event.xbutton.button = button;
    event.xbutton.same_screen = True;
    event.xbutton.time = CurrentTime;
    XSendEvent(display, window, True, press ? ButtonPressMask : ButtonReleaseMask, &event);
    XFlush(display);
    XCloseDisplay(display);
}

// The look: the pointer goes over the canvas, the right button is held a while, then released;
// the main window's cursor mode is read during the look and after it.
void look_script(EditorRun* run) {
    constexpr int kPress = 40, kRead = 60, kRelease = 65, kReadAfter = 80;
    vyr_editor::Preview& preview = vyr_editor::editor.preview;
    GLFWwindow* window = (GLFWwindow*)vesk_Window(vyr_editor::editor.app.context);
    const int x = (int)(preview.canvas.canvas_position[0] + preview.canvas.preview_size[0] * 0.5f);
    const int y = (int)(preview.canvas.canvas_position[1] + preview.canvas.preview_size[1] * 0.5f);
    if (run->frames == kPress - 10) {
        // Without a window manager nothing gives the window the focus, and the GUI reads the
        // pointer of a focused window only.
        Display* display = XOpenDisplay(run->display.c_str());
        const Window native = (Window)(uintptr_t)vyr_editor::editor.app.window_data.native_window;
        XSetInputFocus(display, native, RevertToParent, CurrentTime);
        XWarpPointer(display, None, native, 0, 0, 0, 0, x, y);
        XFlush(display);
        XCloseDisplay(display);
    }
    if (run->frames == kPress) send_button(run->display, Button3, true, x, y);
    if (run->frames == kRead) {
        run->cursor_mode_looking = glfwGetInputMode(window, GLFW_CURSOR);
        run->looked = preview.canvas.camera_look;
    }
    if (run->frames == kRelease) send_button(run->display, Button3, false, x, y);
    if (run->frames == kReadAfter) {
        run->cursor_mode_after = glfwGetInputMode(window, GLFW_CURSOR);
    }
}

// The cursor lock for real: a right-button look over the preview's canvas hides and captures the
// main window's cursor, and releasing the button gives it back.
TEST_F(EditorWindow, ARightButtonLookOverThePreviewCapturesTheCursorUntilTheButtonIsUp) {
    const SamplesRun& samples = SamplesFirstRun();
    ExpectSharedRunClean(samples);
    const EditorRun& run = samples.look;
    EXPECT_TRUE(run.looked);
    EXPECT_EQ(run.cursor_mode_looking, GLFW_CURSOR_DISABLED);
    EXPECT_EQ(run.cursor_mode_after, GLFW_CURSOR_NORMAL);
    // (Turning by the motion is tested through the GUI driver: under Xvfb a captured cursor moves by
    // raw motion events, which a warped pointer does not make.)
}

// True when the graph the editor's frame draws with holds the bloom chain's passes.
bool frame_graph_blooms() {
    vesk_frame_graph_t* graph = vyr_editor::MainFrameGraph(&vyr_editor::editor);
    if (!graph) return false;
    for (uint32_t g = 0; g < vesk_GetFrameGraphFinalPassCount(graph); ++g) {
        const vesk_pass_group_t* group = vesk_GetFrameGraphFinalPass(graph, g);
        for (uint32_t p = 0; group && p < vesk__vec_count(group->pass_nodes); ++p) {
            const char* name = group->pass_nodes[p]->name;
            if (name && std::string(name) == "Downsampler Pass") return true;
        }
    }
    return false;
}

// The fire plays with bloom; at frame 35 the window is made smaller, the preview's canvas with it,
// and the fire plays on to frame 90 (every target of both frames in flight made again many times over).
void resize_script(EditorRun* run) {
    constexpr int kBefore = 30, kResize = 35, kAfter = 80;
    const vyr_editor::Preview& preview = vyr_editor::editor.preview;
    if (run->frames == kBefore) {
        run->bloom_before_resize = frame_graph_blooms();
        run->canvas_before_resize[0] = preview.canvas.preview_size[0], run->canvas_before_resize[1] = preview.canvas.preview_size[1];
    }
    if (run->frames == kResize) glfwSetWindowSize((GLFWwindow*)vesk_Window(vyr_editor::editor.app.context), 720, 420);
    if (run->frames == kAfter) {
        run->bloom_after_resize = frame_graph_blooms();
        run->canvas_after_resize[0] = preview.canvas.preview_size[0], run->canvas_after_resize[1] = preview.canvas.preview_size[1];
    }
}

// Bloom in the editor's own frames: each frame's compute passes reach, through the bindless arrays,
// the bloom chains of the other frame in flight as well as their own, and a resize makes every
// target again; over many frames and the resize the validation layer (synchronisation checks on)
// reports nothing.
TEST_F(EditorWindow, BloomOverManyFramesAndAResizeRaisesNoValidationMessage) {
    const SamplesRun& samples = SamplesFirstRun();
    ExpectSharedRunClean(samples);
    const EditorRun& run = samples.bloom;
    EXPECT_TRUE(run.bloom_before_resize);
    EXPECT_TRUE(run.bloom_after_resize);
    EXPECT_GT(run.canvas_before_resize[0], 100.0f);
    EXPECT_LT(run.canvas_after_resize[0], run.canvas_before_resize[0]);
    EXPECT_LT(run.canvas_after_resize[1], run.canvas_before_resize[1]);
}

// Moves the pointer over the editor's window: real motion events, as a user's hand makes them.
void move_pointer(const std::string& display_name) {
    Display* display = XOpenDisplay(display_name.c_str());
    ASSERT_NE(display, nullptr);
    Window window = (Window)(uintptr_t)vyr_editor::editor.app.window_data.native_window;
    XWarpPointer(display, None, window, 0, 0, 0, 0, 200, 150);
    XFlush(display);
    XWarpPointer(display, None, window, 0, 0, 0, 0, 240, 180);
    XFlush(display);
    XCloseDisplay(display);
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Waits until no frame has been drawn for `quiet` seconds, for at most `limit` seconds; whether the
// editor came to rest.
bool wait_for_rest(EditorRun* run, double quiet, double limit) {
    const auto start = std::chrono::steady_clock::now();
    int last = run->drawn.load();
    auto last_change = start;
    while (seconds_since(start) < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (run->drawn.load() != last) {
            last = run->drawn.load();
            last_change = std::chrono::steady_clock::now();
        }
        if (seconds_since(last_change) >= quiet) return true;
    }
    return false;
}

// Waits until more than `count` frames have been drawn, for at most `limit` seconds.
void wait_for_frames_past(EditorRun* run, int count, double limit) {
    const auto start = std::chrono::steady_clock::now();
    while (run->drawn.load() <= count && seconds_since(start) < limit) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// Frames drawn over `seconds`.
int frames_over(EditorRun* run, double seconds) {
    const int before = run->drawn.load();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    return run->drawn.load() - before;
}

// A key pressed and released at once over the editor's window (both events reach the editor
// between two of its frames, as a quick tap does), sent as the X server sends them.
void send_key_tap(const std::string& display_name, KeySym symbol) {
    Display* display = XOpenDisplay(display_name.c_str());
    ASSERT_NE(display, nullptr);
    Window window = (Window)(uintptr_t)vyr_editor::editor.app.window_data.native_window;
    for (bool press : {true, false}) {
        XEvent event = {};
        event.xkey.type = press ? KeyPress : KeyRelease;
        event.xkey.display = display;
        event.xkey.window = window;
        event.xkey.root = DefaultRootWindow(display);
        event.xkey.keycode = XKeysymToKeycode(display, symbol);
        event.xkey.same_screen = True;
        event.xkey.time = CurrentTime;
        XSendEvent(display, window, True, press ? KeyPressMask : KeyReleaseMask, &event);
    }
    XFlush(display);
    XCloseDisplay(display);
}

// Whether the editor lists a notification (read from another thread).
bool notifications_listed() {
    vyr_editor::Notifications& notifications = vyr_editor::editor.notifications;
    std::lock_guard<std::mutex> lock(notifications.notifications_lock);
    return notifications.notifications.size != 0;
}

constexpr double kQuietSeconds = 1.0;   // no frame for this long: the editor has come to rest
constexpr double kStartSeconds = 60.0;  // start-up and settling take at most this long
constexpr int kHandful = 2;             // frames a resting second may hold
constexpr double kWakeSeconds = 20.0;   // the first frame after a wake-up, on a loaded machine
constexpr int kMostAfterInput = 3 * vyr_editor::kSettleFrames;

// The resting editor's tests share one run in an 800 by 600 window, the editor left alone from its
// start: it comes to rest, a pointer's motion and then a notification from another thread wake it;
// then, resting again, it is woken by two quick taps of P.
struct RestingRun : SharedRun {
    bool came_to_rest = false, rested_after_input = false;
    int resting_frames = -1, frames_after_input = -1, frames_after_settling = -1, frames_after_post = -1;
    bool paused_after_tap = false, paused_after_second_tap = true;
};

const RestingRun& EditorWindow::RestingRuns() {
    static RestingRun runs;
    if (runs.ran) return runs;
    runs.ran = true;
    test_kit::watchdog guard(240, "the resting editor");
    temporary_folder folder;
    write_fixed_window_settings(folder, 800, 600);
    EditorRun& run = runs.whole;
    run.display = display->name;
    run.rests = true;
    // Each step waits for the frames it expects rather than for a fixed time: a loaded machine may
    // take longer than any fixed time to draw them, and would leave them to the next step's count.
    std::thread watcher([&] {
        const auto start = std::chrono::steady_clock::now();
        while (run.drawn.load() == 0 && seconds_since(start) < kStartSeconds) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        runs.came_to_rest = wait_for_rest(&run, kQuietSeconds, kStartSeconds - seconds_since(start));
        runs.resting_frames = frames_over(&run, 1.0);
        const int before_input = run.drawn.load();
        move_pointer(run.display);
        wait_for_frames_past(&run, before_input, kWakeSeconds);
        runs.rested_after_input = wait_for_rest(&run, kQuietSeconds, kStartSeconds);
        runs.frames_after_input = run.drawn.load() - before_input;
        runs.frames_after_settling = frames_over(&run, 1.0);
        const int before_post = run.drawn.load();
        vyr_editor::AddNotification(&vyr_editor::editor.notifications, nullptr, "Woken", "%s", "by another thread");
        wait_for_frames_past(&run, before_post, kWakeSeconds);
        runs.frames_after_post = run.drawn.load() - before_post;
        // The taps, once the notification has gone and the editor rests again.
        const auto posted = std::chrono::steady_clock::now();
        while (notifications_listed() && seconds_since(posted) < kStartSeconds) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        wait_for_rest(&run, kQuietSeconds, kStartSeconds);
        for (bool* paused : {&runs.paused_after_tap, &runs.paused_after_second_tap}) {
            const int before = run.drawn.load();
            send_key_tap(run.display, XK_p);
            wait_for_frames_past(&run, before, kWakeSeconds);
            wait_for_rest(&run, kQuietSeconds, kStartSeconds); // the editor's own thread is done with the keys
            *paused = vyr_editor::editor.preview.paused;
        }
        send_close_request(&run);
    });
    runs.code = run_editor(folder, &run, &runs.console);
    watcher.join();
    return runs;
}

TEST_F(EditorWindow, LeftAloneItRestsAndAnInputHasItDrawAFewFramesAgain) {
    const RestingRun& runs = RestingRuns();
    ExpectSharedRunClean(runs);
    EXPECT_TRUE(runs.came_to_rest) << "the editor kept drawing: " << runs.whole.drawn.load() << " frames";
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
    const RestingRun& runs = RestingRuns();
    ExpectSharedRunClean(runs);
    EXPECT_TRUE(runs.paused_after_tap) << "the tap of P was lost";
    EXPECT_FALSE(runs.paused_after_second_tap) << "the second tap of P was lost";
}

TEST_F(EditorWindow, ALibraryGivenAsTheArgumentIsOpenedAtStartUp) {
    test_kit::watchdog guard(120, "the editor's start with a library");
    temporary_folder folder;
    // A library with one effect, saved as a package.
    const std::string path = save_library(folder, "Sparks.vyr", [](vyr_library_s* library) {
        test_kit::NewDescriptor(library, nullptr, vyr_type_effect, "Spark");
    });
    ASSERT_FALSE(path.empty());

    WriteFile(user_config_path(folder, "config.cfg"), "first_run=0\nload_last_file=0\nshow_about_at_start=0\nwindow_maximised=0\n"
                                         "window_width=800\nwindow_height=600\nsync_refresh_rate=0\n");
    EditorRun run;
    run.display = display->name;
    std::string console;
    EXPECT_EQ(run_editor(folder, &run, &console, path.c_str()), vyr_editor::kExitOk) << console;
    // The open went through the file operation, which makes the library the last opened file.
    const std::string settings = read_text_file(user_config_path(folder, "config.cfg"));
    EXPECT_EQ(setting(settings, "load_last_file_path"), path);
    EXPECT_EQ(setting(settings, "recent1"), path);
}

// The pixels of a window's rectangle in a screenshot (RGBA, the window sitting 5 pixels down).
std::vector<uint32_t> window_pixels(const EditorRun& run, uint32_t* width, uint32_t* height) {
    const ImRect rect = run.properties_rect;
    const uint32_t left = (uint32_t)rect.Min.x, top = (uint32_t)rect.Min.y + 5; // the window sits at y = 5
    *width = (uint32_t)rect.GetWidth(), *height = (uint32_t)rect.GetHeight();
    std::vector<uint32_t> pixels;
    if (rect.GetWidth() < 100.0f || rect.GetHeight() < 100.0f || left + *width > run.shot.width || top + *height > run.shot.height) return pixels;
    for (uint32_t y = 0; y < *height; ++y) {
        for (uint32_t x = 0; x < *width; ++x) {
            const uint32_t rgb = run.shot.at(left + x, top + y);
            pixels.push_back((rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16 | 0xFF000000u);
        }
    }
    return pixels;
}

// Crops the shot window out of the run's screenshot and compares it with a reference; returns the pixels.
std::vector<uint32_t> expect_window_as_reference(const EditorRun& run, const char* reference_name, size_t allowance, uint32_t* width_out) {
    uint32_t width = 0, height = 0;
    const std::vector<uint32_t> pixels = window_pixels(run, &width, &height);
    *width_out = width;
    if (pixels.empty()) {
        ADD_FAILURE() << "the window is not inside the screenshot";
        return pixels;
    }
    const std::string reference_file = std::string(kReferenceFolder) + reference_name;
    const std::vector<uint32_t> reference = test_kit::reference_pixels(reference_file, pixels, width, height);
    EXPECT_EQ(reference.size(), pixels.size()) << "no usable reference at " << reference_file;
    if (reference.size() == pixels.size()) {
        EXPECT_LE(test_kit::pixels_off_kept(reference_file, pixels, reference, width, height, kReferenceTolerance, allowance), allowance);
    }
    return pixels;
}

// Once the sample library's shapes are in, the Shapes window comes forward and is shot ten frames later.
void shapes_script(EditorRun* run) {
    vyr_editor::Editor& editor = vyr_editor::editor;
    if (run->shot_frame == 0) {
        if (editor.shapes.library_shapes.size() >= 4 && editor.jobs.request_code.load() == vyr_editor::vyrRequest_None) {
            vyr_editor::FocusPaneWindow(&editor.panes, "Shapes");
            clear_notices();
            run->shot_frame = run->frames + 10;
        }
        return;
    }
    if (run->frames == run->shot_frame) {
        if (ImGuiWindow* window = ImGui::FindWindowByName("Shapes")) run->properties_rect = window->Rect();
        vesk_WaitForIdleDevice(editor.app.device);
        EXPECT_TRUE(test_kit::take_screenshot(run->display, std::string(testing::TempDir()) + "vyr_shapes.xwd", &run->shot));
    }
}

// The Shapes window of the sample library: "Load", the options button and the four shapes (the
// default shape and the samples' three PNG shapes) drawn from their images, the edited emitter's
// shape marked.
TEST_F(EditorWindow, TheShapesWindowOfTheSampleLibraryLooksAsItsReference) {
    const SamplesRun& samples = SamplesFirstRun();
    ExpectSharedRunClean(samples);
    const EditorRun& run = samples.shapes;
    ASSERT_NE(run.shot_frame, 0) << "the sample library's shapes never arrived";
    uint32_t width = 0;
    const std::vector<uint32_t> pixels = expect_window_as_reference(run, "shapes_window_samples.ppm", 200u, &width);
    // The shapes are drawn from their images: more than the window's few flat colours.
    std::vector<uint32_t> colours(pixels);
    std::sort(colours.begin(), colours.end());
    EXPECT_GT(std::unique(colours.begin(), colours.end()) - colours.begin(), 50);
}

TEST_F(EditorWindow, ThePropertiesWindowOfAParticleEmitterLooksAsItsReference) {
    test_kit::watchdog guard(120, "the editor's Properties screenshot run");
    temporary_folder folder;
    const std::string path = save_library(folder, "Fire.vyr", [](vyr_library_s* library) {
        test_kit::NewPointEmitter(test_kit::NewEffect(library, "Fire"), "Sparks", 30.0f);
    });
    ASSERT_FALSE(path.empty());

    EditorRun run;
    run.properties_shot = true;
    RunWindowShot(folder, path, &run);
    uint32_t width = 0;
    const std::vector<uint32_t> pixels = expect_window_as_reference(run, "properties_emitter.ppm", 200u, &width);
    ASSERT_FALSE(pixels.empty());
    // Something is drawn: the section headers and the rows' fields are not the background.
    size_t distinct_rows = 0;
    for (uint32_t y = 1; y < pixels.size() / width; ++y) distinct_rows += pixels[y * width + 40] != pixels[(y - 1) * width + 40];
    EXPECT_GT(distinct_rows, 20u);
}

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

TEST_F(EditorWindow, TheGradientEditorOfAnEmittersColourLooksAsItsReference) {
    test_kit::watchdog guard(120, "the editor's gradient editor screenshot run");
    EditorRun run;
    RunColourShot(&run, false);
    uint32_t width = 0;
    const std::vector<uint32_t> pixels = expect_window_as_reference(run, "properties_colour_gradient.ppm", 200u, &width);
    ASSERT_FALSE(pixels.empty());
    // The gradient bar shows the three stops' colours: some pixel is strongly orange, some magenta and
    // some blue.
    bool orange = false, magenta = false, blue = false;
    for (uint32_t p : pixels) {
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
    run.properties_rect = ImRect(ImVec2(bar.Max.x - kLeft, bar.Min.y - kAbove), ImVec2(bar.Max.x + kBox, bar.Max.y + kAbove));
    uint32_t crop_width = 0;
    // The crop allows what the whole window allows: under the sanitizers the box's soft edge came out
    // about 60 pixels off, while a missing or untinted shape is some 900.
    const std::vector<uint32_t> crop = expect_window_as_reference(run, "gradient_shape_preview.ppm", 200u, &crop_width);
    ASSERT_FALSE(crop.empty());
    int most_colour = 0;
    for (uint32_t y = (uint32_t)kAbove; y < (uint32_t)(kAbove + bar.GetHeight()); ++y) {
        for (uint32_t x = (uint32_t)kLeft; x < crop_width; ++x) {
            const uint32_t p = crop[y * crop_width + x];
            const int r = p & 0xFF, g = p >> 8 & 0xFF, b = p >> 16 & 0xFF;
            most_colour = std::max(most_colour, std::max({r, g, b}) - std::min({r, g, b}));
        }
    }
    EXPECT_GT(most_colour, 60) << "the shape is tinted by the gradient";
}

// A right click on a stop opens its popup: the colour picker (hue wheel and triangle) on the stop's colour
// beside the palette.
TEST_F(EditorWindow, TheColourPickerOfAGradientStopLooksAsItsReference) {
    test_kit::watchdog guard(120, "the editor's colour picker screenshot run");
    EditorRun run;
    RunColourShot(&run, true);
    const ImRect popup = run.properties_rect;
    // The stop's popup is tall (the no-stop popup is one row of buttons) and inside the 1280 by 800 window.
    ASSERT_GT(popup.GetHeight(), 100.0f) << "the stop's popup did not open: " << popup.Min.x << ", " << popup.Min.y;
    EXPECT_TRUE(popup.Max.x <= 1280.0f && popup.Max.y <= 800.0f) << popup.Max.x << ", " << popup.Max.y;
    uint32_t width = 0;
    const std::vector<uint32_t> pixels = expect_window_as_reference(run, "gradient_stop_picker.ppm", 200u, &width);
    ASSERT_FALSE(pixels.empty());
    // The wheel shows every hue, and the current-colour button the first stop's orange (1, 0.5, 0.1).
    bool red = false, green = false, blue = false, orange = false;
    for (uint32_t p : pixels) {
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

TEST_F(EditorWindow, TheLibraryWindowOfASmallLibraryLooksAsItsReference) {
    test_kit::watchdog guard(120, "the editor's Library screenshot run");
    temporary_folder folder;
    const std::string path = save_library(folder, "Small.vyr", [](vyr_library_s* library) {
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
    ASSERT_FALSE(path.empty());

    EditorRun run;
    run.properties_shot = true;
    run.library_shot = true;
    RunWindowShot(folder, path, &run);
    uint32_t width = 0;
    const std::vector<uint32_t> pixels = expect_window_as_reference(run, "library_window.ppm", 200u, &width);
    ASSERT_FALSE(pixels.empty());
    // Rows are drawn: the row texts and the selected row change the colour down the window.
    size_t distinct_rows = 0;
    for (uint32_t y = 1; y < pixels.size() / width; ++y) distinct_rows += pixels[y * width + 60] != pixels[(y - 1) * width + 60];
    EXPECT_GT(distinct_rows, 20u);
}

TEST_F(EditorWindow, TheGraphsWindowWithACurvedGraphLooksAsItsReference) {
    test_kit::watchdog guard(120, "the editor's Graphs screenshot run");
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

    EditorRun run;
    run.graph_shot = true;
    RunWindowShot(folder, path, &run);
    uint32_t width = 0, height = 0;
    const std::vector<uint32_t> pixels = window_pixels(run, &width, &height);
    ASSERT_FALSE(pixels.empty()) << "the Graphs window was not on the screenshot";
    const std::string reference_file = std::string(kReferenceFolder) + "graph_window_curved.ppm";
    const std::vector<uint32_t> reference = test_kit::reference_pixels(reference_file, pixels, width, height);
    ASSERT_EQ(reference.size(), pixels.size()) << "no usable reference at " << reference_file;
    EXPECT_LE(test_kit::pixels_off_kept(reference_file, pixels, reference, width, height, kReferenceTolerance, 200u), 200u);
    // The curve is drawn: pixels of the shown graph's red-pink curve colour.
    size_t curve_pixels = 0;
    for (uint32_t rgba : pixels) curve_pixels += (rgba & 0xFF) > 200 && (rgba >> 8 & 0xFF) > 100 && (rgba >> 8 & 0xFF) < 190 && (rgba >> 16 & 0xFF) < 190;
    EXPECT_GT(curve_pixels, 200u);
}

// No particles: the preview's instance source gives none, so the widgets' shot does not move.
void no_particles(void*, const void** instances, uint32_t* count) {
    *instances = nullptr;
    *count = 0;
}

constexpr int kWidgetsReadyFrame = 30;    // the sample library is open and its fire edited by then
constexpr int kWidgetsShotFrame = 60;     // the widgets have been drawn a while by then

// Gives the fire's first emitter what the viewport draws widgets for, hides the particles and
// shoots the window.
void widgets_script(EditorRun* run) {
    vyr_editor::Editor& editor = vyr_editor::editor;
    vyr_editor::Preview& preview = editor.preview;
    if (run->frames == kWidgetsReadyFrame) {
        vyr_effect_descriptor_s* effect = editor.selection.edited_effect;
        ASSERT_TRUE(effect && effect->children.size) << "the fire is edited";
        vyr_effect_descriptor_s* emitter = effect->children.data[0];
        vyr_editor::WaitForPreviewStage(&editor.preview);
        vyr_editor::SetCurrentEmitter(EditContextOf(&editor), emitter, effect);
        vyr_editor::DrainEditQueue(&editor); // the selection's restart, as its frame's end shows it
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
        vyr_editor::SetCurrentPathAttributes(&editor.selection, &editor.gizmos, emitter->common.path, VYR_NONE);
        preview.canvas.draw_outlines = true;
        preview.canvas.show_gizmo = true;
    }
    if (run->frames == kWidgetsShotFrame) {
        run->canvas[0] = preview.canvas.canvas_position[0], run->canvas[1] = preview.canvas.canvas_position[1];
        run->canvas[2] = preview.canvas.preview_size[0], run->canvas[3] = preview.canvas.preview_size[1];
        const vyr_editor::WidgetBuffers& widgets = preview.render.widgets;
        run->preview_playing = widgets.counts[widgets.frame].index_count > 0 && widgets.counts[widgets.frame].line_count > 0;
        vesk_WaitForIdleDevice(editor.app.device);
        EXPECT_TRUE(test_kit::take_screenshot(run->display, std::string(testing::TempDir()) + "vyr_widgets.xwd", &run->shot));
    }
}

// What the property rows ask of the viewport while the designer works on them, every frame.
void widget_requests(EditorRun* run) {
    if (run->frames < kWidgetsReadyFrame) return;
    vyr_editor::editor.gizmos.show_emission_direction_widget = true;
    vyr_editor::editor.gizmos.active_force_index = 0;
}

// The first run's own part: the window is shot once the fire has played a while.
void first_run_script(EditorRun* run) {
    if (run->frames == kFramesWithSamples - kNoticesClearedFrames) clear_notices();
    if (run->frames == kFramesWithSamples) shoot_window(run);
}

constexpr int kBackgroundChangeFrame = 10; // the particles hidden and the frame graph cached by then
constexpr int kBackgroundShotFrame = 30;
constexpr float kChangedBackground[4] = {0.8f, 0.3f, 0.1f, 1.0f};

// Hides the particles, changes the preview's "Background Color" once the frame graph is in the
// cache, shoots the window a few frames later and puts the colour and the particles back.
void background_script(EditorRun* run) {
    vyr_editor::Preview& preview = vyr_editor::editor.preview;
    if (run->frames == 1) preview.render.instance_source = no_particles;
    if (run->frames == kBackgroundChangeFrame) {
        run->graph_before = vyr_editor::MainFrameGraph(&vyr_editor::editor);
        memcpy(run->background_before, preview.canvas.background_color, sizeof(run->background_before));
        memcpy(preview.canvas.background_color, kChangedBackground, sizeof(kChangedBackground));
    }
    if (run->frames == kBackgroundShotFrame) {
        run->graph_after = vyr_editor::MainFrameGraph(&vyr_editor::editor);
        run->canvas[0] = preview.canvas.canvas_position[0], run->canvas[1] = preview.canvas.canvas_position[1];
        run->canvas[2] = preview.canvas.preview_size[0], run->canvas[3] = preview.canvas.preview_size[1];
        run->looked = preview.preview_visible;
        vesk_WaitForIdleDevice(vyr_editor::editor.app.device);
        EXPECT_TRUE(test_kit::take_screenshot(run->display, std::string(testing::TempDir()) + "vyr_background.xwd", &run->shot));
        memcpy(preview.canvas.background_color, run->background_before, sizeof(run->background_before));
        preview.render.instance_source = nullptr;
    }
}

// Where each part of the shared first run starts, each after the last has done what it does: the
// Shapes window's shot waits for the shapes and ten frames more, the widgets' and the look's
// scripts end by their last frames, and the resize comes last (the shots want the window's size).
constexpr int kSamplesShapesStart = kFramesWithSamples;
constexpr int kSamplesWidgetsStart = kSamplesShapesStart + 40;
constexpr int kSamplesLookStart = kSamplesWidgetsStart + kWidgetsShotFrame + 2;
constexpr int kSamplesBackgroundStart = kSamplesLookStart + 90;
constexpr int kSamplesBloomStart = kSamplesBackgroundStart + kBackgroundShotFrame + 2;
constexpr int kSamplesCloseFrame = kSamplesBloomStart + 90;

// The widgets' part: its script, and at its end the particles shown again for the look and the bloom.
void widgets_part_script(EditorRun* run) {
    widgets_script(run);
    if (run->frames == kSamplesLookStart - kSamplesWidgetsStart) vyr_editor::editor.preview.render.instance_source = nullptr;
}

const SamplesRun& EditorWindow::SamplesFirstRun() {
    static SamplesRun samples;
    if (samples.ran) return samples;
    test_kit::watchdog guard(420, "the editor's shared first run with the sample library");
    temporary_folder folder;
    write_first_run_settings(folder);
    samples.whole.display = display->name;
    samples.first_run.script = first_run_script;
    samples.shapes.script = shapes_script;
    samples.widgets.script = widgets_part_script;
    samples.widgets.interface_script = widget_requests;
    samples.look.script = look_script;
    samples.background.script = background_script;
    samples.bloom.script = resize_script;
    run_shared(&samples, folder,
               {{&samples.first_run, 0}, {&samples.shapes, kSamplesShapesStart}, {&samples.widgets, kSamplesWidgetsStart},
                {&samples.look, kSamplesLookStart}, {&samples.background, kSamplesBackgroundStart}, {&samples.bloom, kSamplesBloomStart}},
               kSamplesCloseFrame);
    return samples;
}

// The preview's "Background Color" changed while the frame graph stays the one in the cache: the
// canvas's top rows, above the ground, show the new colour.
TEST_F(EditorWindow, AChangedBackgroundColourReachesTheCachedGraphsClear) {
    const SamplesRun& samples = SamplesFirstRun();
    ExpectSharedRunClean(samples);
    const EditorRun& run = samples.background;
    EXPECT_TRUE(run.looked) << "the preview showed";
    ASSERT_NE(run.graph_before, nullptr);
    EXPECT_EQ(run.graph_after, run.graph_before) << "the change kept the graph in the cache";
    const uint32_t left = (uint32_t)run.canvas[0], top = (uint32_t)run.canvas[1] + 5;
    const uint32_t width = (uint32_t)run.canvas[2], height = (uint32_t)run.canvas[3];
    ASSERT_GT(width, 100u);
    ASSERT_GT(height, 100u);
    ASSERT_LE(left + width, run.shot.width);
    ASSERT_LE(top + height, run.shot.height);
    auto rgb_of = [](const float* c) {
        return (uint32_t)(c[0] * 255.0f + 0.5f) << 16 | (uint32_t)(c[1] * 255.0f + 0.5f) << 8 | (uint32_t)(c[2] * 255.0f + 0.5f);
    };
    const uint32_t changed = rgb_of(kChangedBackground), before = rgb_of(run.background_before);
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
    const SamplesRun& samples = SamplesFirstRun();
    ExpectSharedRunClean(samples);
    const EditorRun& run = samples.widgets;
    EXPECT_TRUE(run.preview_playing) << "the frame's widget buffers hold lines and triangles";
    ASSERT_GE(run.shot.height, 5 + kShotHeight);
    const uint32_t left = (uint32_t)run.canvas[0], top = (uint32_t)run.canvas[1] + 5;
    const uint32_t width = (uint32_t)run.canvas[2], height = (uint32_t)run.canvas[3];
    ASSERT_GT(width, 100u);
    ASSERT_GT(height, 100u);
    ASSERT_LE(left + width, run.shot.width);
    ASSERT_LE(top + height, run.shot.height);
    std::vector<uint32_t> pixels;
    size_t gizmo_red = 0, path_blue = 0, force_teal = 0;
    for (uint32_t y = top; y < top + height; ++y) {
        for (uint32_t x = left; x < left + width; ++x) {
            const uint32_t rgb = run.shot.at(x, y);
            const int r = rgb >> 16 & 0xFF, g = rgb >> 8 & 0xFF, b = rgb & 0xFF;
            gizmo_red += r > 190 && g < 90 && b < 90;              // the gizmo's X arrow
            path_blue += b > 170 && g > 120 && r < 140 && b > g;   // the path line
            force_teal += g > 150 && b > 120 && r < 110 && g > b;  // the force's spheres
            pixels.push_back((uint32_t)r | (uint32_t)g << 8 | (uint32_t)b << 16 | 0xFF000000u);
        }
    }
    EXPECT_GT(gizmo_red, 20u);
    EXPECT_GT(path_blue, 20u);
    EXPECT_GT(force_teal, 20u);
    const std::string reference_file = std::string(kReferenceFolder) + "preview_widgets.ppm";
    const std::vector<uint32_t> reference = test_kit::reference_pixels(reference_file, pixels, width, height);
    ASSERT_EQ(reference.size(), pixels.size()) << "no usable reference at " << reference_file;
    EXPECT_LE(test_kit::pixels_off_kept(reference_file, pixels, reference, width, height, kReferenceTolerance, 200u), 200u);
}

// With the Help window open on its first page (the introduction, its lists, links and headings drawn
// as Markdown) and the About window shown at start, a screenshot of the window matches its reference,
// tests/editor/app/gpu/help_and_about.ppm.
TEST_F(EditorWindow, ScreenshotOfTheHelpAndAboutWindowsMatchesItsReference) {
    test_kit::watchdog guard(120, "the help and About screenshot run");
    temporary_folder folder;
    WriteFile(user_config_path(folder, "config.cfg"), "first_run=0\nload_last_file=0\nshow_about_at_start=1\nwindow_maximised=0\nwindow_width=960\n"
                                       "window_height=540\nwindow_x=0\nwindow_y=0\nsync_refresh_rate=0\nshow_help_window=1\n");
    EditorRun run;
    run.display = display->name;
    run.take_shot = true;
    run.script = [](EditorRun* r) {
        if (r->frames == 3) vyr_editor::OpenHelpLink(&vyr_editor::editor.help, "help_introduction");
    };
    std::string console;
    EXPECT_EQ(run_editor(folder, &run, &console), vyr_editor::kExitOk) << console;
    EXPECT_TRUE(run.validation_on);
    EXPECT_EQ(run.validation_messages, 0u) << read_text_file(run.log_path);
    ASSERT_GE(run.shot.width, kShotWidth);
    ASSERT_GE(run.shot.height, 5 + kShotHeight);
    const std::vector<uint32_t> pixels = window_pixels(run.shot);
    const std::string reference_file = std::string(kReferenceFolder) + "help_and_about.ppm";
    const std::vector<uint32_t> reference = test_kit::reference_pixels(reference_file, pixels, kShotWidth, kShotHeight);
    ASSERT_EQ(reference.size(), pixels.size()) << "no usable reference at " << reference_file;
    EXPECT_LE(test_kit::pixels_off_kept(reference_file, pixels, reference, kShotWidth, kShotHeight, kReferenceTolerance, kReferenceAllowance), kReferenceAllowance);
}

constexpr int kExportShotDelay = 40;  // frames from focusing the Export window to the shot
constexpr int kExportCloseFrame = 200;
constexpr uint32_t kExportFrameSide = 192;
constexpr uint32_t kExportShownFrame = 24; // the recorded frame the canvas shows, counted from 1
constexpr int kExportLitDifference = 40;   // a frame pixel this far from the frame's corner shows particles

bool export_masked = false; // the Export window run has "Always Draw Masked" on

// The library the Export window runs record from: one fountain, saved as Fountain.vyr.
std::string save_fountain_library(const temporary_folder& folder) {
    return save_library(folder, "Fountain.vyr", [](vyr_library_s* library) {
        test_kit::Fountain(library, "Fountain", 1, 120.0f, 900.0f, 2.0f);
    });
}

// Makes the library's first effect the edited and exported one, with a sheet of 32 frames of `side`
// pixels (seed 7, the camera at (0, 1, 4) looking level) to record, stopped at frame 24.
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

// Once the fountain's library is open, exports it: records 32 frames of 192 pixels for the sheet,
// brings the Export window forward stopped at frame 24 and shoots it.
void export_script(EditorRun* run) {
    vyr_editor::Editor& editor = vyr_editor::editor;
    vyr_editor::SpriteExport& sprite_export = editor.sprite_export;
    if (run->shot_frame == 0) {
        vyr__add_data_value_bool(&editor.settings.config, vyr_editor::kMagentaMaskAlwaysSetting, export_masked);
        vyr_library_s* library = editor.document.library;
        if (!library || !library->effects.size || editor.jobs.request_code.load() != 0) return;
        ASSERT_TRUE(export_library_effect(library, kExportFrameSide));
        vyr_editor::FocusPaneWindow(&editor.panes, "Export");
        run->shot_frame = run->frames + kExportShotDelay;
        return;
    }
    if (run->frames == run->shot_frame) {
        if (ImGuiWindow* window = ImGui::FindWindowByName("Export")) run->properties_rect = window->Rect();
        const vyr_sprite_sheet_settings_s* sheet = vyr_editor::SpriteSheetSettingsOf(sprite_export.exported_effect);
        const vyr_editor::SheetCanvasPoint corner = vyr_editor::SheetFrameTopLeft(
            {sprite_export.canvas_position[0], sprite_export.canvas_position[1]}, {sprite_export.canvas_centre[0], sprite_export.canvas_centre[1]},
            sprite_export.sheet_zoom, sheet ? sheet->frame_width : 0.0f, sheet ? sheet->frame_height : 0.0f);
        run->canvas[0] = corner.x, run->canvas[1] = corner.y;
        run->canvas[2] = run->canvas[3] = (float)kExportFrameSide;
        run->preview_playing = sprite_export.frame_instances > 0 && sprite_export.shown_frame == kExportShownFrame - 1 &&
                               sprite_export.magenta_mask == export_masked;
        // The settings' default plays the frame with the playback compute (the mask draws through the CPU-fed rows).
        if (!export_masked) { EXPECT_LT(sprite_export.sheet_playback.drawn_slot, vyr_editor::kGPUInstanceFrames) << "the playback compute drew the frame"; }
        vesk_WaitForIdleDevice(editor.app.device);
        EXPECT_TRUE(test_kit::take_screenshot(run->display, std::string(testing::TempDir()) + "vyr_export.xwd", &run->shot));
    }
}

// The Export window's tests share one run over the fountain's library in a 1280 by 800 window: the
// frame is recorded and shot as the settings' default draws it, then recorded again and shot masked.
struct ExportRun : SharedRun {
    EditorRun plain;
    EditorRun masked;
};

constexpr int kExportMaskedStart = kExportCloseFrame; // the library may take a while to open
constexpr int kExportRunsCloseFrame = kExportMaskedStart + kExportShotDelay + 10;

void export_plain_script(EditorRun* run) {
    export_masked = false;
    export_script(run);
}

void export_masked_script(EditorRun* run) {
    export_masked = true;
    export_script(run);
}

const ExportRun& EditorWindow::ExportRuns() {
    static ExportRun runs;
    if (runs.ran) return runs;
    test_kit::watchdog guard(300, "the editor's Export window runs");
    temporary_folder folder;
    const std::string path = save_fountain_library(folder);
    EXPECT_FALSE(path.empty());
    write_fixed_window_settings(folder, 1280, 800);
    runs.whole.display = display->name;
    runs.plain.script = export_plain_script;
    runs.masked.script = export_masked_script;
    run_shared(&runs, folder, {{&runs.plain, 0}, {&runs.masked, kExportMaskedStart}}, kExportRunsCloseFrame, path.c_str());
    export_masked = false;
    return runs;
}

// The Export window with a recorded fountain: its canvas shows the recorded frame it is stopped at,
// played by the playback compute and drawn through the sheet camera into the frame's target and tone-mapped, centred in the canvas;
// the window matches its reference, tests/editor/app/gpu/export_window_fountain.ppm.
TEST_F(EditorWindow, TheExportWindowShowsTheRecordedFountainFrameAsItsReference) {
    const ExportRun& runs = ExportRuns();
    ExpectSharedRunClean(runs);
    const EditorRun& run = runs.plain;
    EXPECT_TRUE(run.preview_playing) << "the canvas's layer held the fountain's frame 24";
    // Particles in the frame: pixels that differ from the frame's corner.
    const uint32_t left = (uint32_t)run.canvas[0], top = (uint32_t)run.canvas[1] + 5;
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
    uint32_t width = 0;
    EXPECT_FALSE(expect_window_as_reference(run, "export_window_fountain.ppm", 200u, &width).empty());
}

constexpr int kBothWindowsReadyFrame = 30;
constexpr int kBothWindowsShotFrame = kBothWindowsReadyFrame + 60;
constexpr uint32_t kBothWindowsFrameSide = 128;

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

// Moves the Export window into an area of its own beside the Preview window's, records the
// fountain for a sheet stopped at frame 24, hides the preview's particles (the preview then shows
// its ground only, so the shot does not move) and shoots the whole window with both showing.
void both_windows_script(EditorRun* run) {
    vyr_editor::Editor& editor = vyr_editor::editor;
    vyr_editor::SpriteExport& sprite_export = editor.sprite_export;
    if (run->shot_frame == 0) {
        vyr_library_s* library = editor.document.library;
        if (run->frames < kBothWindowsReadyFrame || !library || !library->effects.size || editor.jobs.request_code.load() != 0) return;
        ASSERT_TRUE(export_library_effect(library, kBothWindowsFrameSide));
        editor.preview.render.instance_source = no_particles;
        vyr_editor::PaneTree* tree = &editor.panes.tree;
        const int32_t preview_window = vyr_editor::PaneFindWindow(tree, "Preview");
        ASSERT_NE(preview_window, vyr_editor::kPaneNone);
        const vyr_editor::PaneDropTarget beside = {tree->windows[preview_window].area, vyr_editor::PaneDrop_Right};
        EXPECT_TRUE(vyr_editor::PaneDockWindow(tree, "Export", beside));
        vyr_editor::FocusPaneWindow(&editor.panes, "Preview");
        run->shot_frame = kBothWindowsShotFrame;
        return;
    }
    if (run->frames == run->shot_frame) {
        const vyr_editor::Preview& preview = editor.preview;
        run->canvas[0] = preview.canvas.canvas_position[0], run->canvas[1] = preview.canvas.canvas_position[1];
        run->canvas[2] = preview.canvas.preview_size[0], run->canvas[3] = preview.canvas.preview_size[1];
        run->looked = preview.preview_visible && preview.animation_visible;
        run->preview_playing = sprite_export.frame_instances > 0 && sprite_export.shown_frame == kExportShownFrame - 1;
        const std::vector<std::string> names = frame_graph_pass_names();
        for (const char* pass : {"Upsampler Pass", "Sprite Sheet Upsampler Pass", "Tonemap Pass", "Sprite Sheet Tonemap Pass"}) {
            EXPECT_NE(std::find(names.begin(), names.end(), pass), names.end()) << pass;
        }
        // The tone mapping adds each chain's bloom itself: the composites nobody reads are culled.
        for (const char* pass : {"Final Render", "Sprite Sheet Final Render"}) {
            EXPECT_EQ(std::find(names.begin(), names.end(), pass), names.end()) << pass;
        }
        vesk_WaitForIdleDevice(editor.app.device);
        EXPECT_TRUE(test_kit::take_screenshot(run->display, std::string(testing::TempDir()) + "vyr_both.xwd", &run->shot));
    }
}

// The Preview and Export windows side by side: the frame graph has a bloom and tone-mapping chain
// for each (the tone mapping adding the bloom), the Export window shows the recorded frame and the Preview window its own picture (its
// ground under its own camera, not the sheet's picture); the whole window but the status bar's
// counters matches its reference, tests/editor/app/gpu/preview_and_export_windows.ppm.
TEST_F(EditorWindow, ThePreviewAndExportWindowsShowingTogetherEachShowTheirOwnPicture) {
    test_kit::watchdog guard(180, "the editor's Preview and Export windows together");
    temporary_folder folder;
    const std::string path = save_fountain_library(folder);
    ASSERT_FALSE(path.empty());
    write_fixed_window_settings(folder, kShotWidth, kShotHeight);
    EditorRun run;
    run.display = display->name;
    run.script = both_windows_script;
    run.close_frame = kBothWindowsShotFrame + 2;
    std::string console;
    EXPECT_EQ(run_editor(folder, &run, &console, path.c_str()), vyr_editor::kExitOk) << console;
    EXPECT_EQ(run.validation_messages, 0u) << read_text_file(run.log_path);
    EXPECT_TRUE(run.looked) << "both windows showed in the shot's frame";
    EXPECT_TRUE(run.preview_playing) << "the sheet's layer held the fountain's frame 24";
    ASSERT_GE(run.shot.width, kShotWidth);
    ASSERT_GE(run.shot.height, 5 + kShotHeight);
    std::vector<uint32_t> pixels = window_pixels(run.shot);
    // The status bar's counters (its right half: particles, ribbons, frame rate) change with the
    // machine's speed and shift as their digits do; the effect's name before them stays.
    for (uint32_t y = kShotHeight - kStatusBarRows; y < kShotHeight; ++y) {
        for (uint32_t x = kShotWidth / 2; x < kShotWidth; ++x) pixels[(size_t)y * kShotWidth + x] = 0xFF000000u;
    }
    const std::string reference_file = std::string(kReferenceFolder) + "preview_and_export_windows.ppm";
    const std::vector<uint32_t> reference = test_kit::reference_pixels(reference_file, pixels, kShotWidth, kShotHeight);
    ASSERT_EQ(reference.size(), pixels.size()) << "no usable reference at " << reference_file;
    EXPECT_LE(test_kit::pixels_off_kept(reference_file, pixels, reference, kShotWidth, kShotHeight, kReferenceTolerance, kReferenceAllowance), kReferenceAllowance);
}

// With "Always Draw Masked" the Export window's frame shows the particles' coverage in white over
// solid magenta (the floor and the background are not drawn behind it).
TEST_F(EditorWindow, TheExportWindowMasksTheFrameInMagentaWhenAskedTo) {
    const ExportRun& runs = ExportRuns();
    ExpectSharedRunClean(runs);
    const EditorRun& run = runs.masked;
    EXPECT_TRUE(run.preview_playing) << "the masked frame 24 was drawn";
    const uint32_t left = (uint32_t)run.canvas[0], top = (uint32_t)run.canvas[1] + 5;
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

} // namespace
