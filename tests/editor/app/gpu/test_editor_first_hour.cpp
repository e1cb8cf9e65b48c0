// The editor as a new designer meets it in a first hour: run whole in this process on lavapipe under
// an Xvfb display of the suite's own, its window 1600 x 1000, the validation layer on and silent:
// - the first frame a restart presents already shows the interface: the menu bar's words are in the
//   first screenshot;
// - the first start's notice saying where the sample library was copied is drawn over the About and
//   Help windows: where it lies over them, the picture changes when the notice goes;
// - over a copy of the sample library: before an emitter is chosen the Properties panel asks to
//   "edit its properties"; with each of the library's emitters selected and every section and group
//   of the panel open, scrolled from top to bottom, no label, value or heading of the panel is drawn
//   cut; a value typed into the "Base Size" row (real key and pointer events) lists a History row
//   that names the graph as the row does; after a save, a sprite sheet exported through the Export
//   window's buttons (real pointer events) leaves the library saved: File > New then asks nothing.
// What the panels draw is read through the GUI test driver's item probe.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "editor.h"
#include "app/program.h"
#include "export/sprite_export.h"
#include "panes/dock_host.h"
#include "properties/row_widgets.h"
#include "support/gui/item_probe.h"
#include "support/editor/editor_fixture.h"
#include "support/vesk/screenshot.h"
#include "support/vesk/test_device.h"
#include "support/vesk/watchdog.h"
#include "support/editor/display_suite.h"
#include "support/editor/user_folders.h"
#include "support/vesk/xvfb_display.h"
#include "support/vyr/library_builder.h"

namespace {

using test_kit::read_text_file;
using test_kit::temporary_folder;
using test_kit::WriteFile;

constexpr int kWindowWidth = 1600;
constexpr int kWindowHeight = 1000;
constexpr uint32_t kWindowTop = 5;     // the lowest y the editor opens its window at
constexpr int kFrameLimit = 4000;      // a script not through by then has failed
constexpr int kSettleFrames = 4;       // frames for a selection, an opened section or a scroll to take effect

// One run of the editor, driven frame by frame by its script until the script says it is through.
struct FirstHourRun {
    std::string display;
    int frames = 0;
    bool done = false;
    std::function<void(FirstHourRun&)> script;           // after every rendered frame
    std::function<void(FirstHourRun&)> interface_script; // after each frame's interface, before it is drawn
    uint32_t validation_messages = 0;
    bool validation_on = false;
    std::string log_path;
};

void on_frame(void* user) {
    FirstHourRun& run = *(FirstHourRun*)user;
    run.frames += 1;
    if (!run.done && run.script) run.script(run);
    if (run.frames >= kFrameLimit && !run.done) {
        ADD_FAILURE() << "the script was not through after " << kFrameLimit << " frames";
        run.done = true;
    }
    // The window closes once no background work runs (a library may still be loading).
    if (run.done && !EditorWorkPending(vyr_editor::editor.jobs)) SetCloseFlag(&vyr_editor::editor.app, true);
}

// Runs the editor in `folder` (its settings there) until the run's script is through.
int run_editor(const temporary_folder& folder, FirstHourRun* run, std::string* console, const std::string& library = std::string()) {
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.path);
    std::string program = "vyr_editor", argument = library;
    char* argv[] = {program.data(), argument.data(), nullptr};
    vyr_editor::EditorLaunch launch;
    launch.argc = library.empty() ? 1 : 2;
    launch.argv = argv;
    launch.device_flags = vesk_device_flag_memory_budget | vesk_device_flag_validation | vesk_device_flag_synchronization_validation |
                          vesk_device_flag_log_to_memory;
    launch.executable_folder = std::filesystem::path(VYR_RESOURCE_PACKAGE_FILE).parent_path().string() + "/";
    launch.frame_hook = on_frame;
    launch.interface_hook = [](void* user) {
        FirstHourRun& run = *(FirstHourRun*)user;
        if (!run.done && run.interface_script) run.interface_script(run);
    };
    launch.before_shutdown = [](void* user) {
        FirstHourRun& run = *(FirstHourRun*)user;
        vesk_device_t* device = vyr_editor::editor.app.device;
        run.validation_messages = vesk_GetValidationErrorCount(device);
        run.validation_on = (device->flags & vesk_device_flag_validation) != 0;
    };
    launch.keep_drawing = true; // the frames are the script's clock
    launch.frame_hook_user = run;
    test_kit::user_folders folders(folder); // the settings, the log and a first run's copy of the samples
    testing::internal::CaptureStdout();
    const int code = vyr_editor::RunEditor(launch);
    *console = testing::internal::GetCapturedStdout();
    std::filesystem::current_path(previous);
    run->log_path = folders.state("vesk_log.txt");
    return code;
}

// The settings of a 1600 x 1000 window at the screen's corner, and `more`.
void write_settings(const temporary_folder& folder, const std::string& more) {
    WriteFile(test_kit::user_config_path(folder, "config.cfg"), "window_maximised=0\nwindow_width=" + std::to_string(kWindowWidth) + "\nwindow_height=" +
                                           std::to_string(kWindowHeight) + "\nwindow_x=0\nwindow_y=0\nsync_refresh_rate=0\n" + more);
}

// The screen as it shows now, once the GPU has finished the frames asked for.
test_kit::screenshot shoot(const FirstHourRun& run, const char* name) {
    test_kit::screenshot shot;
    vesk_WaitForIdleDevice(vyr_editor::editor.app.device);
    EXPECT_TRUE(test_kit::take_screenshot(run.display, std::string(testing::TempDir()) + name, &shot));
    return shot;
}

int channel(uint32_t rgb, int shift) { return (int)(rgb >> shift & 0xFF); }
int colour_difference(uint32_t a, uint32_t b) {
    int most = 0;
    for (int shift : {0, 8, 16}) most = std::max(most, abs(channel(a, shift) - channel(b, shift)));
    return most;
}

// The pixels of `area` (window coordinates) that differ between two screenshots by more than a
// small tolerance.
size_t pixels_changed(const test_kit::screenshot& a, const test_kit::screenshot& b, const ImRect& area) {
    size_t changed = 0;
    for (uint32_t y = (uint32_t)area.Min.y; y < (uint32_t)area.Max.y; ++y)
        for (uint32_t x = (uint32_t)area.Min.x; x < (uint32_t)area.Max.x; ++x)
            if (colour_difference(a.at(x, y + kWindowTop), b.at(x, y + kWindowTop)) > 40) changed++;
    return changed;
}

ImRect window_rect(const char* name) {
    const ImGuiWindow* window = ImGui::FindWindowByName(name);
    return window && window->Active ? window->Rect() : ImRect();
}

ImRect overlap(ImRect a, const ImRect& b) {
    a.ClipWithFull(b);
    return a.GetWidth() > 0.0f && a.GetHeight() > 0.0f ? a : ImRect();
}

// The probe's record of the next frame's interface: started after a frame, stopped once the next
// frame's interface is built.
struct ProbedFrame {
    gui_probe_frame frame;
    bool recording = false;
    bool ready = false;
    void start() {
        gui_probe_clear(&frame);
        gui_probe_record_into(&frame);
        recording = true;
        ready = false;
    }
    void stop() {
        if (!recording) return;
        gui_probe_record_into(nullptr);
        recording = false;
        ready = true;
    }
};

bool in_window(const ImGuiWindow* window, const char* name) { return window && window->RootWindow && strcmp(window->RootWindow->Name, name) == 0; }

// The texts the probe saw drawn in the window `name` (its child windows too).
std::vector<std::string> texts_in(const gui_probe_frame& frame, const char* name) {
    std::vector<std::string> texts;
    for (const gui_probe_text& text : frame.texts)
        if (!text.hidden && in_window(text.window, name)) texts.push_back(gui_probe_string(&frame, text.offset));
    return texts;
}

class EditorFirstHour : public test_kit::DisplaySuite {
protected:
    // Runs the editor to the end of the script and checks that it shut down cleanly and silently.
    void Run(const temporary_folder& folder, FirstHourRun* run, const std::string& library = std::string()) {
        run->display = display->name;
        std::string console;
        EXPECT_EQ(run_editor(folder, run, &console, library), vyr_editor::kExitOk) << console;
        EXPECT_TRUE(run->validation_on);
        EXPECT_EQ(run->validation_messages, 0u) << read_text_file(run->log_path);
    }
};

// Saves a library of one fountain as `name` in the folder; its path, empty on failure.
std::string save_fountain_library(const temporary_folder& folder, const char* name) {
    if (!vyr_InitialiseVyrelightMemory(16 << 20, nullptr)) return std::string();
    vyr_library_s* library = vyr_CreateLibrary();
    std::string path = folder.at(name);
    if (library) test_kit::Fountain(library, "Fountain", 1, 120.0f, 900.0f, 2.0f);
    if (!library || !vyr_SaveEffectLibraryPackage(library, path.c_str(), nullptr)) path.clear();
    if (library) vyr_FreeLibrary(library);
    vyr__release_context_memory(false);
    return path;
}

// A restart that opens the last library: the very first frame it presents shows the menu bar's
// words (light text on the bar), not an empty frame of the window's background.
TEST_F(EditorFirstHour, TheFirstFrameOfARestartShowsTheInterface) {
    test_kit::watchdog guard(180, "a restart's first frame");
    temporary_folder folder;
    const std::string library = save_fountain_library(folder, "Fountain.vyr");
    ASSERT_FALSE(library.empty());
    write_settings(folder, "first_run=0\nload_last_file=1\nload_last_file_path=" + library + "\nshow_about_at_start=1\n");
    test_kit::screenshot first;
    float menu_bar_height = 0.0f;
    FirstHourRun run;
    run.script = [&](FirstHourRun& r) {
        first = shoot(r, "vyr_first_frame.xwd");
        menu_bar_height = vyr_editor::editor.ui.menu_bar_height;
        r.done = true;
    };
    Run(folder, &run);
    ASSERT_GE(first.width, (uint32_t)kWindowWidth);
    ASSERT_GT(menu_bar_height, 10.0f);
    size_t words = 0; // light pixels of the menu's words
    for (uint32_t y = kWindowTop; y < kWindowTop + (uint32_t)menu_bar_height; ++y)
        for (uint32_t x = 0; x < 400; ++x)
            if (channel(first.at(x, y), 0) > 160 && channel(first.at(x, y), 8) > 160 && channel(first.at(x, y), 16) > 160) words++;
    EXPECT_GT(words, 100u) << "the first frame shows no menu bar";
}

// A new designer's first start: the notice saying where the sample library was copied rises at the
// lower right, where the About and Help windows of the first start lie. Where it lies over them,
// the screen changes when the notice goes: it was drawn over them, not hidden behind them.
TEST_F(EditorFirstHour, TheFirstStartsNoticeIsDrawnOverTheAboutAndHelpWindows) {
    test_kit::watchdog guard(240, "the first start's notice");
    temporary_folder folder;
    write_settings(folder, "first_run=1\n");
    test_kit::screenshot with_notice, without_notice;
    ImRect notice, about, help;
    std::string title;
    int cleared_frame = 0;
    FirstHourRun run;
    run.script = [&](FirstHourRun& r) {
        vyr_editor::Notifications& notifications = vyr_editor::editor.notifications;
        if (cleared_frame == 0) {
            std::lock_guard<std::mutex> lock(notifications.notifications_lock);
            if (notifications.notifications.empty() || !GImGui->OpenPopupStack.empty()) return; // the library's load modal is up
            const vyr_editor::Notification& first = notifications.notifications[0];
            if (first.frames_drawn < 30) return; // risen most of the way
            title = first.title.c_str();
            notice = window_rect(("notification##" + std::to_string(first.id)).c_str());
            about = window_rect("About Vyrelight");
            help = window_rect("Help");
            with_notice = shoot(r, "vyr_notice.xwd");
            for (vyr_editor::Notification& n : notifications.notifications) n.message.Free();
            notifications.notifications.clear();
            cleared_frame = r.frames;
        } else if (r.frames == cleared_frame + kSettleFrames) {
            without_notice = shoot(r, "vyr_no_notice.xwd");
            r.done = true;
        }
    };
    Run(folder, &run);
    EXPECT_EQ(title, "Sample library");
    ASSERT_GE(with_notice.width, (uint32_t)kWindowWidth);
    ASSERT_GE(without_notice.width, (uint32_t)kWindowWidth);
    for (const ImRect& window : {about, help}) {
        const ImRect under = overlap(notice, window);
        ASSERT_GT(under.GetArea(), 2000.0f) << "the notice does not lie over the start-up window";
        const size_t changed = pixels_changed(with_notice, without_notice, under);
        EXPECT_GT(changed, (size_t)(under.GetArea() / 50)) << "of " << under.GetArea() << ": the notice is hidden behind the window";
    }
}

// ---- The sample library, as a designer goes through it ----------------------------------------------

// Sends the editor's window one event as the X server sends it: `fill` writes its own fields over
// the window, root and time filled in; `move_to` first warps the pointer there (real motion events).
template <typename Fill>
void send_event(const std::string& display_name, long mask, Fill fill, const ImVec2* move_to = nullptr) {
    Display* display = XOpenDisplay(display_name.c_str());
    ASSERT_NE(display, nullptr);
    Window window = (Window)(uintptr_t)vyr_editor::editor.app.window_data.native_window;
    if (move_to) XWarpPointer(display, None, window, 0, 0, 0, 0, (int)move_to->x, (int)move_to->y);
    XEvent event = {};
    event.xany.display = display;
    event.xany.window = window;
    fill(display, &event);
    XSendEvent(display, window, True, mask, &event);
    XFlush(display);
    XCloseDisplay(display);
}

// The left pointer button pressed or released at (x, y) of the editor's window.
void send_button(const std::string& display_name, bool press, float x, float y) {
    const ImVec2 at(x, y);
    send_event(display_name, press ? ButtonPressMask : ButtonReleaseMask, [&](Display* display, XEvent* event) {
        event->xbutton.type = press ? ButtonPress : ButtonRelease;
        event->xbutton.root = DefaultRootWindow(display);
        event->xbutton.x = (int)x, event->xbutton.y = (int)y;
        event->xbutton.button = Button1;
        event->xbutton.same_screen = True;
        event->xbutton.time = CurrentTime;
    }, &at);
}

// A key pressed or released over the editor's window.
void send_key(const std::string& display_name, KeySym symbol, bool press) {
    send_event(display_name, press ? KeyPressMask : KeyReleaseMask, [&](Display* display, XEvent* event) {
        event->xkey.type = press ? KeyPress : KeyRelease;
        event->xkey.root = DefaultRootWindow(display);
        event->xkey.keycode = XKeysymToKeycode(display, symbol);
        event->xkey.same_screen = True;
        event->xkey.time = CurrentTime;
    });
}

// Moves the pointer over the editor's window to (x, y).
void move_pointer(const std::string& display_name, float x, float y) {
    Display* display = XOpenDisplay(display_name.c_str());
    ASSERT_NE(display, nullptr);
    XWarpPointer(display, None, (Window)(uintptr_t)vyr_editor::editor.app.window_data.native_window, 0, 0, 0, 0, (int)x, (int)y);
    XFlush(display);
    XCloseDisplay(display);
}

// The rectangle of the visible item whose label starts with `label` (its whole text before "##" or
// with it), in any window; empty when the probe saw none.
ImRect item_rect(const gui_probe_frame& frame, const char* label) {
    for (const gui_probe_item& item : frame.items) {
        const char* text = gui_probe_label(&frame, item.id);
        if (item.visible && strncmp(text, label, strlen(label)) == 0) return item.hit_rect;
    }
    return ImRect();
}

// Marks every section of the Properties window and every group in them open (with `open` false,
// closed), as clicks on their headers would.
void open_every_section(bool open) {
    ImGuiWindow* window = ImGui::FindWindowByName("Properties");
    if (!window) return;
    const vyr_vector_t<vyr_editor::vyr_property_section_t>& sections = vyr_editor::editor.properties.sections;
    for (uint32_t s = 0; s < sections.size; ++s) {
        const int id = (int)s;
        const ImGuiID scope = ImHashData(&id, sizeof id, window->ID);
        window->StateStorage.SetInt(ImHashStr(sections.data[s].name.c_str(), 0, scope), open ? 1 : 0);
        for (const vyr_editor::vyr_property_group_t& group : sections.data[s].groups) window->StateStorage.SetInt(ImHashStr(group.name.c_str(), 0, scope), open ? 1 : 0);
    }
}

// A text the Properties panel drew cut, as the probe measured it.
struct CutText {
    std::string emitter;
    std::string text;
    float width, room;
};

// What the run over the sample library saw.
struct SamplesResults {
    bool ran = false;
    int code = -1;
    bool clean = false;
    std::vector<std::string> prompts;         // the Properties panel's texts before an emitter is chosen
    size_t emitters = 0;                      // the library's particle and ribbon emitters
    std::vector<std::string> emitters_seen;   // the emitters whose panel was scrolled through
    std::vector<CutText> cut;                 // texts of the panel drawn cut
    std::vector<std::string> history;         // the History window's texts after the typed value
    float size_before = 0.0f, size_after = 0.0f; // the typed row's value
    bool exported = false;                    // the sheet's file was written
    bool unsaved_after_export = true;
    bool asked_after_export = true;           // File > New asked about unsaved changes
};

// The steps of the run, in order.
enum SamplesStep {
    Step_Open,        // wait for the library; then the prompt's frame
    Step_Prompt,
    Step_Select,      // the next emitter selected, every section open, scrolled to the top
    Step_Scroll,      // a frame recorded, then scrolled on (or the next emitter)
    Step_Type,        // Flames' "Base Size" row found and a value typed into it
    Step_History,     // the History window's texts recorded
    Step_Save,        // saved, for the export to start from a saved library
    Step_Export,      // the Export window's Save button, then its Export Animation button
    Step_Exported,    // the sheet written: the unsaved flag and File > New
};

struct SamplesScript {
    SamplesResults* results;
    std::string sheet_path;
    SamplesStep step = Step_Open;
    int wait_until = 0;
    ProbedFrame probe;
    std::vector<std::pair<vyr_effect_descriptor_s*, vyr_effect_descriptor_s*>> emitters; // (effect, emitter)
    size_t emitter = 0;
    float scroll = 0.0f;
    int clicks = 0;   // the export's clicks sent
    ImRect target;    // what the next pointer event goes to
};

SamplesScript* samples_script = nullptr;
std::string sheet_path_asked; // where the Export window's file dialog answers the sheet goes

bool answer_sheet_path(const char*, const char*, vyr_editor::FilePatterns, std::string* out) {
    *out = sheet_path_asked;
    return true;
}

bool library_idle(const vyr_editor::Editor& editor) {
    return editor.document.library && !editor.jobs.file_op_pending && editor.jobs.request_code.load() == 0 &&
           !EditorWorkPending(editor.jobs);
}

void select_emitter(vyr_effect_descriptor_s* effect, vyr_effect_descriptor_s* emitter) {
    vyr_editor::Editor& editor = vyr_editor::editor;
    vyr_editor::SetCurrentEffect(EditContextOf(&editor), effect);
    vyr_editor::SetCurrentEmitter(EditContextOf(&editor), emitter, effect);
    vyr_editor::FocusPaneWindow(&editor.panes, "Properties");
}

void note_cut_texts(SamplesScript* script) {
    const gui_probe_frame& frame = script->probe.frame;
    const std::string emitter = script->emitters[script->emitter].second->name.c_str();
    for (const gui_probe_text& text : frame.texts) {
        if (text.hidden || !in_window(text.window, "Properties") || !gui_probe_text_cut(text)) continue;
        const std::string words = gui_probe_string(&frame, text.offset);
        const bool known = std::any_of(script->results->cut.begin(), script->results->cut.end(),
                                       [&](const CutText& cut) { return cut.emitter == emitter && cut.text == words; });
        if (!known) script->results->cut.push_back({emitter, words, text.width, text.right_limit - text.left});
    }
}

void samples_frame(FirstHourRun& run) {
    SamplesScript* script = samples_script;
    vyr_editor::Editor& editor = vyr_editor::editor;
    if (run.frames < script->wait_until) return;
    vyr_library_s* library = editor.document.library;
    switch (script->step) {
    case Step_Open:
        if (!library || !library->has_file || library->effects.size < 4 || !library_idle(editor)) return;
        for (vyr_effect_descriptor_s* effect : library->effects)
            for (vyr_effect_descriptor_s* child : effect->children)
                if (child->type == vyr_type_emitter || child->type == vyr_type_ribbon_emitter) script->emitters.push_back({effect, child});
        script->results->emitters = script->emitters.size();
        vyr_editor::FocusPaneWindow(&editor.panes, "Properties");
        script->probe.start();
        script->step = Step_Prompt;
        return;
    case Step_Prompt:
        script->results->prompts = texts_in(script->probe.frame, "Properties");
        script->step = Step_Select;
        return;
    case Step_Select:
        select_emitter(script->emitters[script->emitter].first, script->emitters[script->emitter].second);
        open_every_section(true);
        script->scroll = 0.0f;
        if (ImGuiWindow* window = ImGui::FindWindowByName("Properties")) ImGui::SetScrollY(window, 0.0f);
        script->wait_until = run.frames + kSettleFrames;
        script->step = Step_Scroll;
        return;
    case Step_Scroll: {
        ImGuiWindow* window = ImGui::FindWindowByName("Properties");
        if (!window) return;
        if (!script->probe.ready) { // the panel as it settled here: recorded in the next frame
            script->probe.start();
            return;
        }
        note_cut_texts(script);
        script->probe.ready = false;
        if (script->scroll < window->ScrollMax.y) {
            script->scroll = std::min(window->ScrollMax.y, script->scroll + window->Size.y * 0.75f);
            ImGui::SetScrollY(window, script->scroll);
            script->wait_until = run.frames + kSettleFrames;
            return;
        }
        script->results->emitters_seen.push_back(script->emitters[script->emitter].second->name.c_str());
        if (++script->emitter < script->emitters.size()) {
            script->step = Step_Select;
            return;
        }
        // Flames, its "Particle Size" group alone open, at the top.
        select_emitter(script->emitters[0].first, script->emitters[0].second);
        open_every_section(false);
        const int id = 10; // "Particle Behaviour Overtime"
        const ImGuiID scope = ImHashData(&id, sizeof id, window->ID);
        window->StateStorage.SetInt(ImHashStr(editor.properties.sections.data[10].name.c_str(), 0, scope), 1);
        window->StateStorage.SetInt(ImHashStr("Particle Size##treenode", 0, scope), 1);
        ImGui::SetScrollY(window, 0.0f);
        script->wait_until = run.frames + kSettleFrames;
        script->step = Step_Type;
        script->target = ImRect();
        return;
    }
    case Step_Type: {
        // The row's value typed: Ctrl held over a click on it opens its field, "2" and Enter set it.
        vyr_graph_s* width = vyr_editor::FindDescriptorGraph(&editor.properties, script->emitters[0].second, vyr_graph_base_width);
        const ImVec2 at = script->target.GetCenter();
        switch (script->clicks) {
        case 0:
            if (!script->probe.ready) return script->probe.start();
            script->target = item_rect(script->probe.frame, "Base Size##base");
            script->probe.ready = false;
            if (script->target.GetArea() <= 0.0f) {
                ADD_FAILURE() << "the Base Size row is not shown";
                run.done = true;
                return;
            }
            script->results->size_before = width ? vyr_GraphNode(width, 0)->value : 0.0f;
            send_key(run.display, XK_Control_L, true);
            send_button(run.display, true, script->target.GetCenter().x, script->target.GetCenter().y);
            break;
        case 1: send_button(run.display, false, at.x, at.y); break;
        case 2:
            send_key(run.display, XK_Control_L, false);
            send_key(run.display, XK_2, true);
            send_key(run.display, XK_2, false);
            break;
        case 3: send_key(run.display, XK_Return, true); break;
        case 4: send_key(run.display, XK_Return, false); break;
        default:
            script->results->size_after = width ? vyr_GraphNode(width, 0)->value : 0.0f;
            vyr_editor::FocusPaneWindow(&editor.panes, "History");
            script->wait_until = run.frames + kSettleFrames;
            script->step = Step_History;
            return;
        }
        script->clicks += 1;
        script->wait_until = run.frames + 2;
        return;
    }
    case Step_History:
        if (!script->probe.ready) return script->probe.start();
        script->results->history = texts_in(script->probe.frame, "History");
        script->probe.ready = false;
        vyr_editor::MenuSave(vyr_editor::LibraryFilesContextOf(&editor));
        script->step = Step_Save;
        script->wait_until = run.frames + 2;
        return;
    case Step_Save: {
        if (!library_idle(editor) || library->unsaved_changes) return;
        // The Fire effect in the Export window; its file dialog answers the sheet's path.
        vyr_effect_descriptor_s* fire = script->emitters[0].first;
        vyr_editor::SetCurrentEffect(EditContextOf(&editor), fire);
        sheet_path_asked = script->sheet_path;
        editor.app.dialogs.save_file = answer_sheet_path;
        vyr_editor::FocusPaneWindow(&editor.panes, "Export");
        move_pointer(run.display, 10.0f, 10.0f);
        script->clicks = 0;
        script->step = Step_Export;
        script->wait_until = run.frames + 2 * kSettleFrames;
        return;
    }
    case Step_Export: {
        // Two clicks, each a press and a release frames apart: the toolbar's Save, then the popup's button.
        static const char* const kButtons[2] = {"Save##save_animation", "Export Animation"};
        if (script->clicks % 2 == 0) {
            if (!script->probe.ready) return script->probe.start();
            script->target = item_rect(script->probe.frame, kButtons[script->clicks / 2]);
            script->probe.ready = false;
            if (script->target.GetArea() <= 0.0f) {
                ADD_FAILURE() << "the Export window shows no " << kButtons[script->clicks / 2];
                run.done = true;
                return;
            }
        }
        send_button(run.display, script->clicks % 2 == 0, script->target.GetCenter().x, script->target.GetCenter().y);
        script->wait_until = run.frames + 2;
        if (++script->clicks == 4) script->step = Step_Exported;
        return;
    }
    case Step_Exported: {
        const vyr_sprite_sheet_settings_s* sheet = vyr_editor::SpriteSheetSettingsOf(vyr_editor::ExportedEffect(&editor.sprite_export));
        if (!sheet || sheet->export_state == vyr_editor::SheetExport_Requested || sheet->export_state == vyr_editor::SheetExport_Idle) return;
        script->results->exported = std::filesystem::exists(script->sheet_path);
        script->results->unsaved_after_export = library->unsaved_changes != 0;
        vyr_editor::AskNewLibrary(vyr_editor::LibraryFilesContextOf(&editor));
        script->results->asked_after_export = editor.ui.confirm_save_requested;
        editor.ui.confirm_save_requested = false;
        run.done = true;
        return;
    }
    }
}

// The run over a copy of the sample library, made by the first test that asks.
const SamplesResults& SamplesRun(const std::string& display) {
    static SamplesResults results;
    if (results.ran) return results;
    results.ran = true;
    test_kit::watchdog guard(600, "the sample library's run");
    temporary_folder folder;
    const std::string library = folder.at("Sample Effects");
    std::error_code error;
    std::filesystem::copy(VYR_SAMPLES_FOLDER "/Sample Effects", library, std::filesystem::copy_options::recursive, error);
    EXPECT_FALSE(error) << error.message();
    write_settings(folder, "first_run=0\nload_last_file=0\nshow_about_at_start=0\nshow_help_window=0\n");
    SamplesScript script;
    script.results = &results;
    script.sheet_path = folder.at("fire_sheet.png");
    samples_script = &script;
    FirstHourRun run;
    run.display = display;
    run.script = samples_frame;
    run.interface_script = [](FirstHourRun&) { samples_script->probe.stop(); };
    std::string console;
    results.code = run_editor(folder, &run, &console, library);
    samples_script = nullptr;
    results.clean = run.validation_on && run.validation_messages == 0;
    EXPECT_EQ(results.code, vyr_editor::kExitOk) << console;
    EXPECT_TRUE(results.clean) << read_text_file(run.log_path);
    return results;
}

// Before an emitter is chosen, the Properties panel asks for one in words spelled correctly.
TEST_F(EditorFirstHour, ThePropertiesPanelAsksInWordsSpelledCorrectly) {
    const SamplesResults& results = SamplesRun(display->name);
    const std::vector<std::string> expected = {"Select an effect in the effects list to edit its properties here",
                                               "Select a particle or ribbon emitter in the effects list to edit its properties here"};
    for (const std::string& prompt : expected)
        EXPECT_NE(std::find(results.prompts.begin(), results.prompts.end(), prompt), results.prompts.end()) << prompt;
}

// At 1600 x 1000 in the default layout, every label, value and heading the Properties panel draws for
// each of the sample library's emitters, every section and group open, is drawn whole.
TEST_F(EditorFirstHour, ThePropertiesPanelDrawsEveryLabelAndValueWhole) {
    const SamplesResults& results = SamplesRun(display->name);
    EXPECT_GE(results.emitters, 4u);
    EXPECT_EQ(results.emitters_seen.size(), results.emitters);
    for (const CutText& cut : results.cut)
        ADD_FAILURE() << cut.emitter << ": \"" << cut.text << "\" needs " << cut.width << " px and has " << cut.room;
}

// A value typed into the "Base Size" row lists a History row naming the graph as the row shows it.
TEST_F(EditorFirstHour, AHistoryRowNamesTheGraphAsItsRowDoes) {
    const SamplesResults& results = SamplesRun(display->name);
    EXPECT_NE(results.size_after, results.size_before) << "the typed value did not reach the row";
    const auto named = std::find_if(results.history.begin(), results.history.end(),
                                    [](const std::string& row) { return row.find("graph node changed") != std::string::npos; });
    ASSERT_NE(named, results.history.end());
    EXPECT_EQ(named->rfind("Flames (particle emitter): Base Size graph node changed to ", 0), 0u) << *named;
}

// A sprite sheet exported through the Export window's buttons leaves the saved library saved.
TEST_F(EditorFirstHour, AnExportLeavesTheLibrarySaved) {
    const SamplesResults& results = SamplesRun(display->name);
    EXPECT_TRUE(results.exported);
    EXPECT_FALSE(results.unsaved_after_export);
    EXPECT_FALSE(results.asked_after_export) << "File > New asked about unsaved changes";
}

}  // namespace
