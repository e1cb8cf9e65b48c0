// The main menu bar along the top edge: the File, Edit, Settings and Help menus. Every item runs
// the same command as its tool-bar button or key chord; an item that cannot act in the present
// state is drawn disabled. The enable flags are computed once when the bar opens.
#include "app/main_menu.h"

#include <stdio.h>

#include <imgui.h>

#include "app/orchestrator_contexts.h"
#include "document/document.h"
#include "document/history.h"
#include "help/help.h"
#include "interface/interface.h"
#include "interface/labels.h"
#include "jobs/jobs.h"
#include "library/library.h"
#include "library/library_context.h"
#include "preview/preview.h"
#include "settings/settings.h"
#include "settings/window_layouts.h"
#include "shapes/shapes.h"
#include "shapes/shapes_panel.h"

namespace vyr_editor {

constexpr const char* kNoSpriteDataTip =
    "You currently don't have any effects marked to export sprite data. Hold Shift+E to reveal checkboxes next to each effect to "
    "export, or go to the sprite data tab and select Include in Export in the options.";
constexpr uint32_t kNoSpriteDataTipId = 532;
constexpr const char* kAboutPopup = "AboutVyrelight";

// ---- The enable flags ----------------------------------------------------------------------------------

static bool live_node(Selection* selection) {
    // The address of the field is taken so that a dead pointer is cleared in the selection itself,
    // not in a local copy. After a true result, callers may read selected_tree_node without
    // another null or liveness test.
    vyr_effect_descriptor_s** node = &selection->selected_tree_node;
    if (*node && !DescriptorIsLive(*node)) *node = nullptr;
    return *node != nullptr;
}

// The siblings a node moves among: its parent's children, or the library's roots.
static const vyr_vector_t<vyr_effect_descriptor_s*>* siblings_of(const Document& document, const vyr_effect_descriptor_s* node) {
    // A node without a parent is a root of the library. The result points at the vector in use,
    // not a copy, and is null when there is neither a parent nor a library.
    if (node->parent) return &node->parent->children;
    return document.library ? &document.library->effects : nullptr;
}

bool CanMoveSelected(Selection* selection, const Document& document, bool up) {
    // This must come before the node is read: it drops a pointer to a dead descriptor, so the type
    // and parent tests below work on a live, non-null node.
    if (!live_node(selection)) return false;
    const vyr_effect_descriptor_s* node = selection->selected_tree_node;
    if (node->type == vyr_type_ribbon_emitter) return false;
    // An emitter moves only inside the edited effect.
    if (node->type == vyr_type_emitter && !EffectIsBeingEdited(selection)) return false;
    const vyr_vector_t<vyr_effect_descriptor_s*>* siblings = siblings_of(document, node);
    if (!siblings) return false;
    // VYR_NONE marks "not found". A node missing from its own sibling list can't be moved either
    // way.
    uint32_t index = VYR_NONE;
    for (uint32_t i = 0; i < siblings->size; ++i)
        if (siblings->data[i] == node) index = i;
    if (index == VYR_NONE) return false;
    // With three siblings, index 0 gives false for up and true for down (1 < 3), while index 2
    // gives true for up and false for down (3 < 3 fails). A lone node can move in neither
    // direction.
    return up ? index != 0 : index + 1 < siblings->size;
}

void ComputeMenuFlags(const LibraryContext& context) {
    MainMenu* menu = context.main_menu;
    Selection* selection = context.edit.selection;
    const TreeEdits& edits = *context.tree_edits;
    // Taken first because it may clear a dead selection; the flags after it then see the cleaned
    // selection.
    menu->node_selected = live_node(selection);
    menu->can_undo = CanUndo(context);
    menu->can_redo = CanRedo(context);
    menu->effect_edited = EffectIsBeingEdited(selection);
    // The clipboard counts only when it has content and its descriptor is still live; otherwise
    // clip is null and pasting is disabled.
    const vyr_effect_descriptor_s* clip = edits.clipboard_has_content && DescriptorIsLive(edits.clipboard) ? edits.clipboard : nullptr;
    // An effect or a folder can be pasted with nothing selected, but other types need a selected
    // node. With an emitter on the clipboard and no selection, edit_can_paste is false; with a
    // folder there it is true.
    const bool clip_stands_alone = clip && (clip->type == vyr_type_effect || clip->type == vyr_type_folder);
    LibraryPane* pane = context.pane;
    pane->edit_has_selection = menu->node_selected;
    pane->edit_can_paste = clip && (menu->node_selected || clip_stands_alone);
    pane->edit_can_move_up = CanMoveSelected(selection, *context.edit.document, true);
    pane->edit_can_move_down = CanMoveSelected(selection, *context.edit.document, false);
}

// ---- The view commands the menu and the keys share ----------------------------------------------------

void FontScaleLabel(float scale, char* out, uint32_t size) { snprintf(out, size, "%d%%", (int)(scale * 100.0f)); }

void ShowSpriteDataToBeExported(const vyr_library_s* library, const Settings& settings) {
    // ImGui's IsItemHovered asks about the last item submitted, so no other widget may be drawn
    // between the menu item and this call. Returning here, before the style push, keeps the push
    // and pop balanced.
    if (!library || !SettingBool(settings, "show_tool_tips") || !ImGui::IsItemHovered()) return;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6.0f, 6.0f));
    ImGui::BeginTooltip();
    ImGui::TextUnformatted("The following effects will be exported: ");
    // Only the root list is walked. Names are passed as an argument to "%s", so a percent sign in
    // a name is printed as text.
    for (const vyr_effect_descriptor_s* root : library->effects)
        if (MarkedForSpriteData(root)) ImGui::Text("%s", root->name.c_str());
    ImGui::EndTooltip();
    ImGui::PopStyleVar();
}

// ---- File -------------------------------------------------------------------------------------------------

// Quit: the close asks about unsaved changes itself, and waits for background work.
static void menu_quit(const CommandContext& context) {
    // The close is requested only if BeginCommand returns true; otherwise the click does nothing
    // further here.
    if (BeginCommand(context.library_pane, *context.jobs, false)) RequestClose(context.close);
}

static void file_menu_items(const CommandContext& context) {
    const LibraryFilesContext& files = context.files;
    // ImGui only draws the shortcut text and binds no key to it, so a changed key chord must be
    // changed in these strings as well.
    if (ImGui::MenuItem("New", "CTRL+N")) AskNewLibrary(files);
    if (ImGui::MenuItem("Open Library", "CTRL+O")) OpenLibrary(files, false);
    if (ImGui::MenuItem("Open Library Folder")) OpenLibrary(files, true);
    if (ImGui::BeginMenu("Open Recent")) {
        for (uint32_t i = 0; i < sizeof(kRecentKeys) / sizeof(kRecentKeys[0]); ++i) {
            const char* path = SettingText(*context.settings, kRecentKeys[i]);
            // Empty slots are skipped, but i still counts them: if slot 0 is empty, the path in
            // slot 1 is still labelled with the number 2.
            if (!path || !path[0]) continue;
            if (ImGui::MenuItem(MakeLabel(path, i + 1, "###recent").c_str())) OpenRecentLibrary(files, path);
        }
        ImGui::EndMenu();
    }
    if (ImGui::MenuItem("Import Library")) MenuImportLibrary(files);
    if (ImGui::MenuItem("Load Particle Shape")) {
        ShapeContext shapes = context.library.shapes;
        LoadShape(shapes, false, nullptr);
    }
    ImGui::Separator();
    if (ImGui::MenuItem("Save", "CTRL+S")) MenuSave(files);
    if (ImGui::MenuItem("Save As..", "CTRL+SHIFT+S")) MenuSaveAs(files);
    // The braces tie the else to the folder test. Without them it would pair with the inner
    // MenuItem, and a folder library would be offered the conversion too.
    if (LibraryLivesInAFolder(*context.document)) {
        if (ImGui::MenuItem("Export .vyr Package..")) MenuExportPackage(files);
    } else if (ImGui::MenuItem("Convert to Folder Library..")) {
        MenuConvertToFolder(files);
    }
    ImGui::Separator();
    // ComputeMenuFlags doesn't set this flag; it is read as it stands in the menu record. One read
    // serves both the item and the choice of its tooltip.
    const bool can_export = context.main_menu->sprite_data_export_possible;
    if (ImGui::MenuItem("Export Sprite Data", "CTRL+B", false, can_export)) MenuExportSpriteData(files, vyrFileOp_ExportSpriteData);
    // Both tooltips refer to the export item just drawn. ImGui doesn't report a disabled item as
    // hovered by default, hence the AllowWhenDisabled flag in the other branch.
    if (can_export) ShowSpriteDataToBeExported(context.document->library, *context.settings);
    else if (SettingBool(*context.settings, "show_tool_tips") && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", kNoSpriteDataTip);
    ImGui::Separator();
    // MenuItem flips this local copy when clicked, and the settings map is written only on that
    // click.
    bool load_last = SettingBool(*context.settings, "load_last_file");
    if (ImGui::MenuItem("Load Most Recent on Startup", nullptr, &load_last))
        vyr_AddDataBool(&context.settings->config, "load_last_file", load_last);
    ImGui::Separator();
    if (ImGui::MenuItem("Quit", "ALT+F4")) menu_quit(context);
}

// ---- Edit -------------------------------------------------------------------------------------------------

static void restore_menu(LibraryContext& library) {
    History* history = library.edit.history;
    if (!ImGui::BeginMenu("Restore Deleted Effects", history->bin.size != 0)) return;
    vyr_effect_descriptor_s* chosen = nullptr;
    for (uint32_t i = 0; i < history->bin.size; ++i) {
        vyr_effect_descriptor_s* d = history->bin.data[i];
        if (!DescriptorIsLive(d)) continue;
        // ImGui derives an item's id from its label, so two deleted effects of the same name would
        // clash; the bin index keeps them apart.
        ImGui::PushID((int)i);
        if (ImGui::MenuItem(d->name.c_str())) chosen = d;
        ImGui::PopID();
    }
    ImGui::EndMenu();
    if (chosen) RestoreDeletedEffect(library, chosen); // after the loop: restoring changes the bin
}

static void edit_menu_items(const CommandContext& context) {
    const MainMenu& menu = *context.main_menu;
    const LibraryPane& pane = *context.library_pane;
    // restore_menu takes a non-const reference, which the const command context can't supply, so
    // the record is copied. The history, selection and pane are reached through its pointers and
    // remain shared.
    LibraryContext library = context.library;
    if (ImGui::MenuItem("Undo", "CTRL+Z", false, menu.can_undo)) MenuUndo(library);
    if (ImGui::MenuItem("Redo", "CTRL+SHIFT+Z", false, menu.can_redo)) MenuRedo(library);
    restore_menu(library);
    ImGui::Separator();
    if (ImGui::MenuItem("Cut", "CTRL+X", false, menu.node_selected)) MenuCut(library);
    if (ImGui::MenuItem("Copy", "CTRL+C", false, menu.node_selected)) MenuCopy(library);
    if (ImGui::MenuItem("Paste", "CTRL+V", false, pane.edit_can_paste)) MenuPaste(library);
    if (ImGui::MenuItem("Clone", "CTRL+SHIFT+C", false, menu.node_selected)) MenuClone(library);
    if (ImGui::MenuItem("Move Up", "CTRL+UP", false, pane.edit_can_move_up)) MenuMoveUp(library);
    if (ImGui::MenuItem("Move Down", "CTRL+DOWN", false, pane.edit_can_move_down)) MenuMoveDown(library);
    ImGui::Separator();
    if (ImGui::MenuItem("Add Folder", "CTRL+SHIFT+F")) MenuAddFolder(library);
    PresetEmitterMenu(library, "Add New Effect to Library", true, true, false);
    PresetEmitterMenu(library, "Add Emitter", menu.effect_edited, false, false);
    ImGui::Separator();
    if (ImGui::MenuItem("Delete", "CTRL+D", false, menu.node_selected)) MenuDelete(library);
}

// ---- Help -------------------------------------------------------------------------------------------------

static void help_menu_items(Help* help, Settings* settings) {
    // The click only raises a flag; the popup is not opened from inside the menu.
    if (ImGui::MenuItem("About") && !ImGui::IsPopupOpen(kAboutPopup)) help->show_about_window = true;
    bool help_window = SettingBool(*settings, "show_help_window");
    if (ImGui::MenuItem("Help", nullptr, &help_window)) vyr_AddDataBool(&settings->config, "show_help_window", help_window);
    // MenuItem toggles the flag in place, so its result is not needed. Unlike the Help window's
    // flag above, this one is not put in the settings map here.
    ImGui::MenuItem("Insights", nullptr, &help->show_insights_window);
}

// ---- The bar ------------------------------------------------------------------------------------------------

void MainMenuBar(const CommandContext& context) {
    RequestFirstRunLayout(context.window_layouts); // honoured whether or not the bar draws
    if (!ImGui::BeginMainMenuBar()) return;
    // Must run before the menus are drawn, since their items read these flags. It runs on each
    // frame the bar is drawn, whether or not a menu is open; if BeginMainMenuBar returns false,
    // the flags keep their earlier values.
    ComputeMenuFlags(context.library);
    // Reset before the menus are drawn, so that a true value from an earlier frame doesn't linger.
    context.preview->preset_preview_shown = false;
    // Escape closes the open menu (and its submenus) as it closes every other popup.
    if (ImGui::BeginMenu("File")) {
        file_menu_items(context);
        // Called between BeginMenu and EndMenu, while this menu is still ImGui's current window;
        // the other menus follow the same order.
        CloseMenuOnEscape(context.ui);
        ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("Edit")) {
        edit_menu_items(context);
        CloseMenuOnEscape(context.ui);
        ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("Settings")) {
        SettingsMenuItems(context);
        CloseMenuOnEscape(context.ui);
        ImGui::EndMenu();
    }
    if (ImGui::BeginMenu("Help")) {
        help_menu_items(context.help, context.settings);
        CloseMenuOnEscape(context.ui);
        ImGui::EndMenu();
    }
    // GetWindowSize reports the current window, so the height has to be read before
    // EndMainMenuBar, while that window is still the bar.
    context.ui->menu_bar_height = ImGui::GetWindowSize().y;
    ImGui::EndMainMenuBar();
}

} // namespace vyr_editor
