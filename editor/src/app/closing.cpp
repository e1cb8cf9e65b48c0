// Closing the main window: the close negotiation through the window's close flag, and the
// window's size callback.
#include <GLFW/glfw3.h>
#include <imgui.h>

#include "editor.h"
#include "app/program.h"
#include "shapes/shapes.h"

namespace vyr_editor {

constexpr const char* kUnsavedOnCloseQuestion = "There are unsaved changes, do you want to save them before closing?";
constexpr int kSettingsResetKey = GLFW_KEY_F10; // held while closing: every setting back to its default

static GLFWwindow* main_glfw_window(Editor* editor) {
    return editor->context ? (GLFWwindow*)vesk_Window((vesk_context_t*)editor->context) : nullptr;
}

void Editor::SetCloseFlag(bool close) {
    window_should_close = close;
    if (GLFWwindow* window = main_glfw_window(this)) glfwSetWindowShouldClose(window, close ? GLFW_TRUE : GLFW_FALSE);
}

bool Editor::CloseFlagSet() {
    GLFWwindow* window = main_glfw_window(this);
    return window_should_close || (window && glfwWindowShouldClose(window));
}

bool Editor::BackgroundWorkRunning() {
    return sprite_recording_thread.joinable() || file_op_thread.joinable() || ShapeEncodeCount() > 0;
}

// The window's geometry, maximised state and the outline switch go into the settings.
static void store_window_settings(Editor* editor, GLFWwindow* window) {
    vyr__add_data_value_bool(&editor->config, "draw_outlines", editor->draw_outlines);
    if (!window) return;
    vyr__add_data_value_int(&editor->config, "window_maximised", glfwGetWindowAttrib(window, GLFW_MAXIMIZED) ? 1 : 0);
    int width = 0, height = 0, x = 0, y = 0;
    glfwGetWindowSize(window, &width, &height);
    glfwGetWindowPos(window, &x, &y);
    // A minimised window reports no size: the size it had stays stored.
    if (width > 0 && height > 0) {
        vyr__add_data_value_int(&editor->config, "window_width", width);
        vyr__add_data_value_int(&editor->config, "window_height", height);
    }
    vyr__add_data_value_int(&editor->config, "window_x", x);
    vyr__add_data_value_int(&editor->config, "window_y", y);
}

static bool settings_reset_key_down() {
    return ImGui::GetCurrentContext() && ImGui::GetIO().KeysDown[kSettingsResetKey];
}

void Editor::RequestClose() {
    // Background work is never cut off: the close is remembered and carried out by the interface
    // frame once the work is over.
    if (BackgroundWorkRunning()) {
        quit_requested.exchange(true);
        SetCloseFlag(false);
        return;
    }
    close_popups_requested = true;
    name_already_exists = false;
    CancelPopups(); // outside a GUI frame there is no current popup, and nothing else happens
    GLFWwindow* window = main_glfw_window(this);
    store_window_settings(this, window);
    const bool unsaved = library && library->unsaved_changes;
    // The clean-quit mark is written only when this close is final: a close that asks about unsaved
    // changes may still be cancelled, and a crash after that must still find the recovery file.
    if (!unsaved) vyr__add_data_value_bool(&config, "try_autorecover", false);
    if (settings_reset_key_down()) InitConfig();
    SaveConfig();
    if (unsaved) {
        SetCloseFlag(false);
        confirm_save_requested = true;
        confirm_save_action = 0;
        confirm_save_message = kUnsavedOnCloseQuestion;
        return;
    }
    JoinRecoverySave();
    clean_quit_saved = true;
    SetCloseFlag(true);
}

void Editor::JoinBackgroundThreads() {
    StopShapeEncoder();
    JoinRecoverySave();
    // A close is refused while these run, so here they have finished or never started.
    if (file_op_thread.joinable()) file_op_thread.join();
    if (sprite_recording_thread.joinable()) sprite_recording_thread.join();
    if (spare_thread.joinable()) spare_thread.join();
}

void QuitIntercept(GLFWwindow*) { editor.RequestClose(); }

// The dock host re-lays the areas from their ratios and scales floating windows per axis from the
// last main window size every frame (a minimised window changes nothing), so a resize needs no
// work here.
void ResizeCallback(GLFWwindow*, int, int) {}

} // namespace vyr_editor
