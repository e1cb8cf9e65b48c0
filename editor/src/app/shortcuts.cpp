// The editor's keyboard shortcuts: key chords running the same commands as the main menu. The
// lines are tested in order and the first that fires ends the frame's handling, so a Shift chord
// is tested before its plain form and Ctrl+Shift+S never also saves in place. Only the left Ctrl
// and left Shift keys count. Lines that would take keys from a text field (undo, the clipboard,
// pause) wait while one has the keyboard. A guarded command runs once per press: the command guard
// stays set while a listed chord is held and clears on the first frame in which none is.
#include <GLFW/glfw3.h>
#include <imgui.h>

#include "app/orchestrator_contexts.h"
#include "app/view_settings.h"
#include "library/library.h"
#include "preview/preview.h"
#include "library/library_context.h"
#include "library/main_menu.h"

namespace vyr_editor {

// The modifier keys a shortcut line needs held; the others are not tested.
enum ShortcutModifiers : uint32_t {
    Shortcut_AnyModifiers = 0,
    Shortcut_Ctrl = 1,
    Shortcut_Shift = 2,
    Shortcut_CtrlShift = Shortcut_Ctrl | Shortcut_Shift,
};

// When a shortcut line applies, by the enable flags the main menu computed this frame.
enum ShortcutCondition : uint32_t {
    ShortcutWhen_Always = 0,
    ShortcutWhen_NodeSelected = 1,  // a live tree node is selected
    ShortcutWhen_CanPaste = 2,
    ShortcutWhen_CanMoveUp = 3,
    ShortcutWhen_CanMoveDown = 4,
};

// One line of the shortcut table: the chord, whether it waits while a text field has the
// keyboard, when it applies, and its command.
struct ShortcutLine {
    int key;                         // a GLFW key code
    uint32_t modifiers;              // a ShortcutModifiers
    bool only_without_text_input;
    uint32_t condition;              // a ShortcutCondition
    void (*command)(const CommandContext&);
};

static bool condition_holds(uint32_t condition, const MainMenu& menu, const LibraryPane& pane) {
    switch (condition) {
    case ShortcutWhen_NodeSelected: return menu.node_selected;
    case ShortcutWhen_CanPaste: return pane.edit_can_paste;
    case ShortcutWhen_CanMoveUp: return pane.edit_can_move_up;
    case ShortcutWhen_CanMoveDown: return pane.edit_can_move_down;
    default: return true;
    }
}

template <int Step>
static void zoom_step(const CommandContext& context) {
    SetPreviewZoom(context.view, kZoomSteps[Step]);
}

// The lines after pause, the export checkboxes, New and the single step, in the order they are tested.
constexpr ShortcutLine kShortcutLines[] = {
    {GLFW_KEY_O, Shortcut_Ctrl, false, ShortcutWhen_Always, [](const CommandContext& c) { OpenLibrary(c.files, false); }},
    {GLFW_KEY_S, Shortcut_CtrlShift, false, ShortcutWhen_Always, [](const CommandContext& c) { MenuSaveAs(c.files); }},
    {GLFW_KEY_S, Shortcut_Ctrl, false, ShortcutWhen_Always, [](const CommandContext& c) { MenuSave(c.files); }},
    {GLFW_KEY_T, Shortcut_Ctrl, false, ShortcutWhen_Always, [](const CommandContext& c) { TrailMode(c.view); }},
    {GLFW_KEY_Z, Shortcut_CtrlShift, true, ShortcutWhen_Always, [](const CommandContext& c) { LibraryContext l = c.library; MenuRedo(l); }},
    {GLFW_KEY_Z, Shortcut_Ctrl, true, ShortcutWhen_Always, [](const CommandContext& c) { LibraryContext l = c.library; MenuUndo(l); }},
    {GLFW_KEY_C, Shortcut_CtrlShift, true, ShortcutWhen_NodeSelected, RunLibraryCommand<MenuClone>},
    {GLFW_KEY_X, Shortcut_Ctrl, true, ShortcutWhen_NodeSelected, RunLibraryCommand<MenuCut>},
    {GLFW_KEY_C, Shortcut_Ctrl, true, ShortcutWhen_NodeSelected, RunLibraryCommand<MenuCopy>},
    {GLFW_KEY_V, Shortcut_Ctrl, true, ShortcutWhen_CanPaste, RunLibraryCommand<MenuPaste>},
    {GLFW_KEY_D, Shortcut_Ctrl, true, ShortcutWhen_NodeSelected, RunLibraryCommand<MenuDelete>},
    {GLFW_KEY_UP, Shortcut_Ctrl, false, ShortcutWhen_CanMoveUp, RunLibraryCommand<MenuMoveUp>},
    {GLFW_KEY_DOWN, Shortcut_Ctrl, false, ShortcutWhen_CanMoveDown, RunLibraryCommand<MenuMoveDown>},
    {GLFW_KEY_F, Shortcut_CtrlShift, false, ShortcutWhen_Always, RunLibraryCommand<MenuAddFolder>},
    {GLFW_KEY_F1, Shortcut_AnyModifiers, false, ShortcutWhen_Always, zoom_step<0>},
    {GLFW_KEY_F2, Shortcut_AnyModifiers, false, ShortcutWhen_Always, zoom_step<1>},
    {GLFW_KEY_F3, Shortcut_AnyModifiers, false, ShortcutWhen_Always, zoom_step<2>},
    {GLFW_KEY_F4, Shortcut_AnyModifiers, false, ShortcutWhen_Always, zoom_step<3>},
    {GLFW_KEY_F5, Shortcut_AnyModifiers, false, ShortcutWhen_Always, zoom_step<4>},
    {GLFW_KEY_F6, Shortcut_AnyModifiers, false, ShortcutWhen_Always, zoom_step<5>},
    {GLFW_KEY_F7, Shortcut_AnyModifiers, false, ShortcutWhen_Always, zoom_step<6>},
    {GLFW_KEY_F8, Shortcut_AnyModifiers, false, ShortcutWhen_Always, zoom_step<7>},
    {GLFW_KEY_F9, Shortcut_AnyModifiers, false, ShortcutWhen_Always, zoom_step<8>},
};

static bool key_held(const ImGuiIO& io, int key) { return key >= 0 && key < IM_ARRAYSIZE(io.KeysDown) && io.KeysDown[key]; }

// Ctrl+N: New asks about unsaved changes first; once per press, so a held chord asks once.
static void new_library(const LibraryFilesContext& files) {
    if (BeginCommand(files.library_pane, *files.jobs, false)) AskNewLibrary(files);
}

void HandlekeyboardShortcuts(const CommandContext& context) {
    const ImGuiIO& io = ImGui::GetIO();
    const bool typing = io.WantTextInput;
    const bool ctrl = key_held(io, GLFW_KEY_LEFT_CONTROL);
    const bool shift = key_held(io, GLFW_KEY_LEFT_SHIFT);
    context.main_menu->show_export_checkboxes = false; // true only on frames on which Shift+E is held
    // P: pause or play the preview; pausing an empty preview says how to go on, once while listed.
    if (!typing && key_held(io, GLFW_KEY_P)) return MenuPause(context.view);
    if (!typing && shift && !ctrl && key_held(io, GLFW_KEY_E)) {
        context.main_menu->show_export_checkboxes = true;
        return;
    }
    if (ctrl && key_held(io, GLFW_KEY_N)) return new_library(context.files);
    if (ImGui::IsKeyReleased(GLFW_KEY_N)) context.preview->step_requested = true; // the handler goes on
    const uint32_t held = (ctrl ? Shortcut_Ctrl : 0u) | (shift ? Shortcut_Shift : 0u);
    for (const ShortcutLine& line : kShortcutLines) {
        if ((held & line.modifiers) != line.modifiers || !key_held(io, line.key)) continue;
        if (line.only_without_text_input && typing) continue;
        if (!condition_holds(line.condition, *context.main_menu, *context.library_pane)) continue;
        line.command(context);
        return;
    }
    context.library_pane->menu_command_done = false; // no chord held: the next press runs its command
}

} // namespace vyr_editor
