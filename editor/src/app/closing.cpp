// Closing the main window: the close negotiation through the window's close flag, and the
// window's size callback.
#include <GLFW/glfw3.h>
#include <imgui.h>

#include "app/app.h"
#include "app/program.h"
#include "app/orchestrator_contexts.h"
#include "document/document.h"
#include "interface/interface.h"
#include "jobs/jobs.h"
#include "settings/settings.h"
#include "shapes/shape_encoder.h"
#include "shapes/shapes.h"

namespace vyr_editor {

constexpr const char* kUnsavedOnCloseQuestion = "There are unsaved changes, do you want to save them before closing?";
constexpr int kSettingsResetKey = GLFW_KEY_F10; // held while closing: every setting back to its default

static GLFWwindow* main_glfw_window(const App& app) { return app.context ? (GLFWwindow*)vesk_Window(app.context) : nullptr; }

void SetCloseFlag(App* app, bool close) {
    app->window_should_close = close;
    if (GLFWwindow* window = main_glfw_window(*app)) glfwSetWindowShouldClose(window, close ? GLFW_TRUE : GLFW_FALSE);
}

bool CloseFlagSet(const App& app) {
    GLFWwindow* window = main_glfw_window(app);
    return app.window_should_close || (window && glfwWindowShouldClose(window));
}

// The window's geometry and maximised state go into the settings.
static void store_window_settings(vyr_storage_map_t<vyr_data_entry_s>* config, GLFWwindow* window) {
    if (!window) return;
    vyr_AddDataInt(config, "window_maximised", glfwGetWindowAttrib(window, GLFW_MAXIMIZED) ? 1 : 0);
    int width = 0, height = 0, x = 0, y = 0;
    glfwGetWindowSize(window, &width, &height);
    glfwGetWindowPos(window, &x, &y);
    // A minimised window reports no size: the size it had stays stored.
    if (width > 0 && height > 0) {
        vyr_AddDataInt(config, "window_width", width);
        vyr_AddDataInt(config, "window_height", height);
    }
    vyr_AddDataInt(config, "window_x", x);
    vyr_AddDataInt(config, "window_y", y);
}

static bool settings_reset_key_down() {
    return ImGui::GetCurrentContext() && ImGui::GetIO().KeysDown[kSettingsResetKey];
}

bool EditorWorkPending(const Jobs& jobs) { return BackgroundWorkPending(jobs) || ShapeEncodingBusy(); }

void JoinEditorThreads(Jobs* jobs) {
    StopShapeEncoder();
    JoinBackgroundThreads(jobs);
}

void RequestClose(const CloseContext& context) {
    App* app = context.app;
    Settings* settings = context.settings;
    // Background work is never cut off: the close is remembered and carried out by the interface
    // frame once the work is over.
    if (BackgroundWorkRunning(*context.jobs)) {
        context.jobs->quit_requested.exchange(true);
        SetCloseFlag(app, false);
        return;
    }
    context.ui->close_popups_requested = true;
    CancelPopups(context.ui); // outside a GUI frame there is no current popup, and nothing else happens
    store_window_settings(&settings->config, main_glfw_window(*app));
    const vyr_library_s* library = context.document->library;
    const bool unsaved = library && library->unsaved_changes;
    // The clean-quit mark is written only when this close is final: a close that asks about unsaved
    // changes may still be cancelled, and a crash after that must still find the recovery file.
    if (!unsaved) vyr_AddDataBool(&settings->config, "try_autorecover", false);
    if (settings_reset_key_down()) InitConfig(settings, app->base_folder);
    SaveConfig(settings);
    if (unsaved) {
        SetCloseFlag(app, false);
        context.ui->confirm_save_requested = true;
        context.ui->confirm_save_action = ConfirmSave_Close;
        context.ui->confirm_save_message = kUnsavedOnCloseQuestion;
        return;
    }
    JoinRecoverySave(context.jobs);
    app->clean_quit_saved = true;
    SetCloseFlag(app, true);
}

static void (*replaced_size_callback)(GLFWwindow*, int, int) = nullptr;

void KeepWindowSizeCallback(void (*replaced)(GLFWwindow*, int, int)) { replaced_size_callback = replaced; }

// The dock host re-lays the areas from their ratios and scales floating windows per axis from the
// last main window size every frame (a minimised window changes nothing), so a resize needs no
// work here.
void ResizeCallback(GLFWwindow* window, int width, int height) {
    if (replaced_size_callback) replaced_size_callback(window, width, height);
}

} // namespace vyr_editor
