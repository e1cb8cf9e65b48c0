// Rows of the Properties window dragged through the editor's real window, in this process, on
// lavapipe under an Xvfb display of the test's own, with the pointer moved by real X events as a
// test tool or a remote desktop moves it (to positions, not by motions) and a few pixels each frame:
// - Stretch, Size Overtime and Base Size move by their row's speed (0.01, 0.01 and 0.001) for every
//   pixel the pointer travelled, at 1, 3 and 10 pixels a frame, and back: the drag never jumps to the
//   top of its range;
// - a drag that reaches the window's edge goes on: a pointer moved to positions comes back where it
//   was after the editor put it back and is counted from there, and a pointer moved by motions (as a
//   mouse moves it) goes on from where it was put back, past the window's width.
// - the emitter's Hue slider dragged, then Ctrl+Z and Ctrl+Shift+Z (real key events): undo shows the
//   slider at 0 and the gradient as it was, redo the slider at the hue it was let go at and the
//   gradient bar and the slider drawn as they were after the drag.
// The editor runs once for all of it and exits cleanly with the validation layer silent.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <math.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "editor.h"
#include "app/program.h"
#include "panes/dock_host.h"
#include "properties/row_widgets.h"
#include "support/editor/editor_fixture.h"
#include "support/editor/user_folders.h"
#include "support/vesk/screenshot.h"
#include "support/vesk/test_device.h"
#include "support/vesk/watchdog.h"
#include "support/vesk/xvfb_display.h"
#include "support/vyr/library_builder.h"

namespace {

using test_kit::temporary_folder;

constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 1000;
constexpr int kMostFrames = 4000; // the run gives up and closes by then // the run gives up and closes by then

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
};

// The run: the display, the frame count, the steps still to take (one is tried each frame and is
// done when it answers true) and the drags.
struct DragRun {
    std::string display_name;
    Display* display = nullptr;
    int frames = 0;
    std::vector<std::function<bool()>> steps;
    size_t step = 0;
    bool closed = false;
    bool ran_out = false;
    uint32_t validation_messages = 0;
    bool validation_on = false;
    std::vector<Drag> drags;
    vyr_effect_descriptor_s* emitter = nullptr;
    std::chrono::steady_clock::time_point last_release; // of the left button
};

Window native_window() { return (Window)(uintptr_t)vyr_editor::editor.app.window_data.native_window; }

void warp_to(DragRun* run, int x, int y) {
    XWarpPointer(run->display, None, native_window(), 0, 0, 0, 0, x, y);
    XFlush(run->display);
}

void warp_by(DragRun* run, int dx) {
    XWarpPointer(run->display, None, None, 0, 0, 0, 0, dx, 0);
    XFlush(run->display);
}

void send_left_button(DragRun* run, bool press) {
    Window window = native_window();
    Window root = 0, child = 0;
    int root_x = 0, root_y = 0, x = 0, y = 0;
    unsigned int mask = 0;
    XQueryPointer(run->display, window, &root, &child, &root_x, &root_y, &x, &y, &mask);
    XEvent event = {};
    event.xbutton.type = press ? ButtonPress : ButtonRelease;
    event.xbutton.display = run->display;
    event.xbutton.window = window;
    event.xbutton.root = root;
    event.xbutton.x = x, event.xbutton.y = y;
    event.xbutton.x_root = root_x, event.xbutton.y_root = root_y;
    event.xbutton.button = Button1;
    event.xbutton.same_screen = True;
    event.xbutton.time = CurrentTime;
    XSendEvent(run->display, window, True, press ? ButtonPressMask : ButtonReleaseMask, &event);
    XFlush(run->display);
}

// A key of the keyboard going down or up, as the X server sends it.
void send_key(DragRun* run, KeySym symbol, bool press) {
    XEvent event = {};
    event.xkey.type = press ? KeyPress : KeyRelease;
    event.xkey.display = run->display;
    event.xkey.window = native_window();
    event.xkey.root = DefaultRootWindow(run->display);
    event.xkey.keycode = XKeysymToKeycode(run->display, symbol);
    event.xkey.same_screen = True;
    event.xkey.time = CurrentTime;
    XSendEvent(run->display, native_window(), True, press ? KeyPressMask : KeyReleaseMask, &event);
    XFlush(run->display);
}

// Steps that press the keys in order, hold them a few frames and let them go in the reverse order,
// a key a frame, then leave the editor a few frames.
void key_chord_steps(DragRun* run, std::vector<KeySym> keys) {
    for (KeySym key : keys) run->steps.push_back([run, key] { return send_key(run, key, true), true; });
    auto held = std::make_shared<int>(0);
    run->steps.push_back([held] { return ++*held > 3; });
    for (size_t k = keys.size(); k-- > 0;) run->steps.push_back([run, key = keys[k]] { return send_key(run, key, false), true; });
    auto after = std::make_shared<int>(0);
    run->steps.push_back([after] { return ++*after > 6; });
}

float first_value(const DragRun& run, uint32_t type) {
    vyr_graph_s* graph = vyr_editor::FindDescriptorGraph(&vyr_editor::editor.graph_tables, run.emitter, type);
    return graph ? *vyr__link_graph_first_value(graph) : NAN;
}

// The id of the drag `label` in the Properties window's group `group` (its tree node, inside its
// section's id scope), and the section's place; 0 when no group has that name.
ImGuiID drag_id(const char* group, const char* label, uint32_t* section) {
    ImGuiWindow* window = ImGui::FindWindowByName("Properties");
    const vyr_editor::Properties& properties = vyr_editor::editor.properties;
    for (uint32_t s = 0; window && s < properties.sections.size; s++) {
        for (const vyr_editor::vyr_property_group_t& g : properties.sections.data[s].groups) {
            if (strcmp(g.name.c_str(), group) != 0) continue;
            const int id = (int)s;
            const ImGuiID scope = ImHashData(&id, sizeof id, window->ID);
            *section = s;
            return ImHashStr(label, 0, ImHashStr(group, 0, scope));
        }
    }
    return 0;
}

// Opens the section and its group (or closes the group), as clicks on their headers would.
void open_group(uint32_t section, const char* group, bool open = true) {
    ImGuiWindow* window = ImGui::FindWindowByName("Properties");
    const int id = (int)section;
    const ImGuiID scope = ImHashData(&id, sizeof id, window->ID);
    window->StateStorage.SetInt(ImHashStr(vyr_editor::editor.properties.sections.data[section].name.c_str(), 0, scope), 1);
    window->StateStorage.SetInt(ImHashStr(group, 0, scope), open ? 1 : 0);
}

// Steps that find where the drag `label` lies: the pointer goes down a column of the Properties
// window until the drag is the hovered item; its place goes to `at`.
void find_drag(DragRun* run, const char* group, const char* label, ImVec2* at) {
    struct Scan {
        ImGuiID id = 0;
        float y = 0.0f;
        int wait = 0;
    };
    auto scan = std::make_shared<Scan>();
    run->steps.push_back([run, group, label, at, scan] {
        ImGuiWindow* window = ImGui::FindWindowByName("Properties");
        if (!window) return false;
        if (!scan->id) {
            uint32_t section = 0;
            scan->id = drag_id(group, label, &section);
            if (!scan->id) return false;
            open_group(section, group);
            scan->y = window->Pos.y + 30.0f;
            scan->wait = 4;
            return false;
        }
        if (scan->wait-- > 0) return false;
        if (GImGui->HoveredId == scan->id) {
            *at = GImGui->IO.MousePos;
            return true;
        }
        scan->y += 8.0f;
        if (scan->y > window->Pos.y + window->Size.y) scan->y = window->Pos.y + 30.0f;
        warp_to(run, (int)(window->Pos.x + 90.0f), (int)scan->y);
        scan->wait = 1;
        return false;
    });
}

// Steps of one drag: the pointer to the drag, the button down, the moves, the button up.
void drag_steps(DragRun* run, size_t index, const ImVec2* at) {
    auto moved = std::make_shared<int>(0);
    auto wait = std::make_shared<int>(0);
    run->steps.push_back([run, index, at, wait] {
        if ((*wait)++ == 0) {
            warp_to(run, (int)at->x, (int)at->y);
            return false;
        }
        // Longer than a double click's time after the last press there: a double click types instead.
        if (*wait < 4 || std::chrono::steady_clock::now() - run->last_release < std::chrono::milliseconds(600)) return false;
        run->drags[index].before = first_value(*run, run->drags[index].graph_type);
        send_left_button(run, true);
        return true;
    });
    run->steps.push_back([] { return GImGui->IO.MouseDown[ImGuiMouseButton_Left]; });
    for (bool back : {false, true}) {
        run->steps.push_back([run, index, at, moved, back] {
            const Drag& drag = run->drags[index];
            // A motion sent while the editor's put-back is still on its way may be undone by it, as a
            // mouse's may: the motions wait a frame after a put-back.
            if (drag.by_motion && vyr_editor::editor.preview.canvas.cursor_lock.drag_put_back) return false;
            const int target = back ? drag.pixels + drag.back : drag.pixels;
            const int sign = target < *moved ? -1 : 1;
            const int step = abs(target - *moved) < drag.per_frame ? target - *moved : sign * drag.per_frame;
            *moved += step;
            if (step && drag.by_motion) warp_by(run, step);
            else if (step) warp_to(run, (int)at->x + *moved, (int)at->y);
            return *moved == target;
        });
    }
    auto settle = std::make_shared<int>(0);
    run->steps.push_back([run, settle] {
        if ((*settle)++ < 3) return false;
        send_left_button(run, false);
        run->last_release = std::chrono::steady_clock::now();
        return true;
    });
    run->steps.push_back([run, index] {
        if (GImGui->IO.MouseDown[ImGuiMouseButton_Left]) return false;
        run->drags[index].after = first_value(*run, run->drags[index].graph_type);
        return true;
    });
}

void on_frame(void* user) {
    DragRun* run = (DragRun*)user;
    run->frames += 1;
    if (run->closed) return;
    while (run->step < run->steps.size() && run->steps[run->step]()) run->step += 1;
    if (run->step == run->steps.size() || run->frames >= kMostFrames) {
        run->ran_out = run->step != run->steps.size();
        run->closed = true;
        vyr_editor::SetCloseFlag(&vyr_editor::editor.app, true);
    }
}

void before_shutdown(void* user) {
    DragRun* run = (DragRun*)user;
    vesk_device_t* device = vyr_editor::editor.app.device;
    run->validation_messages = vesk_GetValidationErrorCount(device);
    run->validation_on = (device->flags & vesk_device_flag_validation) != 0;
}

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

// Runs the editor in the folder on the library, taking the run's steps; its exit code.
int run_editor(const temporary_folder& folder, const std::string& library, DragRun* run) {
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.path);
    test_kit::user_folders folders(folder); // the settings, the log: the run's own
    test_kit::WriteFile(folders.config("config.cfg"), "first_run=0\nload_last_file=0\nshow_about_at_start=0\nwindow_maximised=0\nwindow_width=" +
                                                 std::to_string(kWindowWidth) + "\nwindow_height=" + std::to_string(kWindowHeight) +
                                                 "\nwindow_x=0\nwindow_y=0\nsync_refresh_rate=0\nshow_help_window=0\n");
    std::string program = "vyr_editor";
    std::string argument = library;
    char* argv[] = {program.data(), argument.data(), nullptr};
    vyr_editor::EditorLaunch launch;
    launch.argc = 2;
    launch.argv = argv;
    launch.device_flags = vesk_device_flag_memory_budget | vesk_device_flag_validation | vesk_device_flag_log_to_memory;
    launch.executable_folder = std::filesystem::path(VYR_RESOURCE_PACKAGE_FILE).parent_path().string() + "/";
    launch.frame_hook = on_frame;
    launch.keep_drawing = true;
    launch.before_shutdown = before_shutdown;
    launch.frame_hook_user = run;
    testing::internal::CaptureStdout();
    const int code = vyr_editor::RunEditor(launch);
    testing::internal::GetCapturedStdout();
    std::filesystem::current_path(previous);
    return code;
}

class EditorWindowDrags : public testing::Test {
protected:
    static void SetUpTestSuite() { test_kit::keep_validation_layer_loaded(); }
};

TEST_F(EditorWindowDrags, ARowMovesByItsSpeedForEveryPixelThePointerTravelled) {
    test_kit::watchdog guard(600, "the editor's row drags");
    test_kit::xvfb_display display("1920x1080x24");
    ASSERT_TRUE(display.ready());
    temporary_folder folder;
    const std::string library = save_drag_library(folder);
    ASSERT_FALSE(library.empty());

    DragRun run;
    run.display_name = display.name;
    run.display = XOpenDisplay(display.name.c_str());
    ASSERT_NE(run.display, nullptr);
    struct Row {
        const char* label;
        uint32_t graph_type;
        float speed;
    };
    const Row rows[] = {{"Stretch##overtime", vyr_graph_overtime_stretch, 0.01f},
                        {"Size Overtime##overtime", vyr_graph_overtime_width, 0.01f},
                        {"Base Size##base", vyr_graph_base_width, 0.001f}};
    for (const Row& row : rows) {
        for (int per_frame : {1, 3, 10}) run.drags.push_back({row.label, row.graph_type, row.speed, 30, per_frame, false});
        run.drags.push_back({row.label, row.graph_type, row.speed, -12, 1, false});
    }
    // Past the window's right edge: to positions (3 pixels short of the edge, where the editor puts
    // the pointer back, then 20 back from there), then by motions.
    const size_t to_edge = run.drags.size();
    run.drags.push_back({"Stretch##overtime", vyr_graph_overtime_stretch, 0.01f, 0, 7, false, -20});
    run.drags.push_back({"Stretch##overtime", vyr_graph_overtime_stretch, 0.01f, kWindowWidth, 9, true});
    std::vector<ImVec2> at(3);

    run.steps.push_back([&run] {
        vyr_library_s* opened = vyr_editor::editor.document.library;
        if (!opened || !opened->effects.size || !opened->effects.data[0]->children.size) return false;
        vyr_effect_descriptor_s* effect = opened->effects.data[0];
        run.emitter = effect->children.data[0];
        vyr_editor::SetCurrentEffect(vyr_editor::EditContextOf(&vyr_editor::editor), effect); // as a click in the library tree does
        vyr_editor::SetCurrentEmitter(vyr_editor::EditContextOf(&vyr_editor::editor), run.emitter, effect);
        vyr_editor::FocusPaneWindow(&vyr_editor::editor.panes, "Properties");
        XSetInputFocus(run.display, native_window(), RevertToParent, CurrentTime); // no window manager gives it the focus
        return true;
    });
    for (size_t r = 0; r < 3; r++) find_drag(&run, "Particle Size##treenode", rows[r].label, &at[r]);
    for (size_t i = 0; i < to_edge; i++) drag_steps(&run, i, &at[i / 4]);
    run.steps.push_back([&run, &at, to_edge] {
        run.drags[to_edge].pixels = kWindowWidth - 3 - (int)at[0].x;
        return true;
    });
    drag_steps(&run, to_edge, &at[0]);
    drag_steps(&run, to_edge + 1, &at[0]);

    // The Hue slider dragged 40 pixels, the bar and the slider shot; undone, shot; redone, shot.
    struct HueState {
        float hue = NAN;
        float red = NAN;
        test_kit::screenshot shot;
        ImRect bar;
    };
    HueState dragged, undone, redone;
    ImVec2 hue_at;
    run.steps.push_back([] { // the size group closed, so the colour group shows without scrolling
        uint32_t section = 0;
        if (drag_id("Particle Size##treenode", "", &section)) open_group(section, "Particle Size##treenode", false);
        return true;
    });
    find_drag(&run, "Color and Blending##treenode", "Hue##Emitter", &hue_at);
    const size_t hue_drag = run.drags.size();
    run.drags.push_back({"Hue##Emitter", vyr_graph_none, 0.0f, -10, 2, false});
    drag_steps(&run, hue_drag, &hue_at);
    run.steps.push_back([&run] { return warp_to(&run, kWindowWidth / 2, kWindowHeight / 3), true; }); // over the preview, no tooltip
    auto note = [&run, &folder](HueState* state) {
        auto wait = std::make_shared<int>(0);
        run.steps.push_back([&run, &folder, state, wait] {
            if ((*wait)++ < 8) return false;
            vyr_editor::EmitterData* data = vyr_editor::GetEmitterData(&vyr_editor::editor.history, run.emitter);
            state->hue = data ? data->hue : NAN;
            state->red = first_value(run, vyr_graph_overtime_red);
            state->bar = vyr_editor::editor.colours.last_bar;
            vesk_WaitForIdleDevice(vyr_editor::editor.app.device);
            EXPECT_TRUE(test_kit::take_screenshot(run.display_name, folder.at("hue.xwd"), &state->shot));
            return true;
        });
    };
    note(&dragged);
    key_chord_steps(&run, {XK_Control_L, XK_z});
    note(&undone);
    key_chord_steps(&run, {XK_Control_L, XK_Shift_L, XK_z});
    note(&redone);

    EXPECT_EQ(run_editor(folder, library, &run), vyr_editor::kExitOk);
    XCloseDisplay(run.display);
    EXPECT_FALSE(run.ran_out) << "the steps were not all taken in " << kMostFrames << " frames (step " << run.step << ")";
    EXPECT_TRUE(run.validation_on);
    EXPECT_EQ(run.validation_messages, 0u);
    // The hue: undo to none, redo to the hue it was let go at, drawn as it was.
    EXPECT_GT(dragged.hue, 0.0f);
    EXPECT_LT(dragged.hue, 360.0f) << "a hue that turns the colours";
    EXPECT_EQ(undone.hue, 0.0f);
    EXPECT_EQ(redone.hue, dragged.hue) << "redo gives the slider its hue back";
    EXPECT_NE(undone.red, dragged.red);
    EXPECT_EQ(redone.red, dragged.red);
    // The gradient bar (the window sits at the screen's corner) and the slider, pixel for pixel.
    const ImRect slider(hue_at.x - 40.0f, hue_at.y - 6.0f, hue_at.x + 60.0f, hue_at.y + 6.0f);
    for (const ImRect& rect : {dragged.bar, slider}) {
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
    for (const Drag& drag : run.drags) {
        if (drag.graph_type == vyr_graph_none) continue;
        SCOPED_TRACE(std::string(drag.label) + ", " + std::to_string(drag.pixels) + " px at " + std::to_string(drag.per_frame) + " px a frame" +
                     (drag.by_motion ? " by motions" : " to positions"));
        ASSERT_FALSE(isnan(drag.after)) << "the drag was not made";
        // The row moves in its format's steps: within half a step of speed times pixels.
        EXPECT_NEAR(drag.after, drag.before + drag.speed * (float)(drag.pixels + drag.back), 0.5f * drag.speed + 1e-4f);
    }
}

} // namespace
