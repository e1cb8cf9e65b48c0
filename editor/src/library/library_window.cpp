// The library window: the open library as a tree of folders, effects and emitters under a filter
// box, with a context menu for adding folders and effects, a drop target over the whole window for
// effects and folders dragged from the Import Library window, and the drag auto-scroll. It also
// holds what the rows share: the filter, the navigation list that key navigation walks, the
// selection a click on a row makes, the rename fields' character rule and the drag payloads.
// Nothing here changes the tree's structure while it is drawn: drops only queue tree tasks.
#include "library/library.h"
#include "interface/interface.h"
#include "jobs/jobs.h"
#include "library/library_context.h"

#include <ctype.h>
#include <string.h>

#include <imgui.h>
#include <imgui_internal.h>

#include "interface/icons.h"
#include "library/main_menu.h"
#include "panes/dock_host.h"
#include "panes/pane_ids.h"
#include "curves/curve_context.h"
#include "properties/properties.h"

namespace vyr_editor {

constexpr uint32_t kFilterCopyBytes = 64; // names and filters are compared in copies of this size

static bool is_folder(const vyr_effect_descriptor_s* d) { return d->type == vyr_type_folder; }

// ---- The filter ----------------------------------------------------------------------------------------

static void lower_copy(const char* text, char out[kFilterCopyBytes]) {
    size_t i = 0;
    for (; text[i] && i + 1 < kFilterCopyBytes; i++) out[i] = (char)tolower((unsigned char)text[i]);
    out[i] = 0;
}

bool NameContainsFilter(const char* name, const char* filter) {
    char n[kFilterCopyBytes];
    char f[kFilterCopyBytes];
    lower_copy(name, n);
    lower_copy(filter, f);
    const size_t name_length = strlen(n);
    const size_t filter_length = strlen(f);
    if (name_length < filter_length) return false;
    for (size_t start = 0; start + filter_length <= name_length; start++)
        if (memcmp(n + start, f, filter_length) == 0) return true;
    return false;
}

void UnFilterEffects(vyr_library_s* library, History* history) {
    if (!library) return;
    for (uint32_t i = 0; i < library->effects.size; i++) {
        vyr_effect_descriptor_s* root = library->effects.data[i];
        if (EmitterData* data = GetEmitterData(history, root)) data->filtered_out = 0;
        if (!is_folder(root)) continue;
        for (vyr_effect_descriptor_s* child : root->children)
            if (EmitterData* data = GetEmitterData(history, child)) data->filtered_out = 0;
    }
}

void FilterEffects(vyr_library_s* library, History* history, const char* filter) {
    if (!library) return;
    if (strlen(filter) < kFilterMinimumLength) {
        UnFilterEffects(library, history);
        return;
    }
    for (uint32_t i = 0; i < library->effects.size; i++) {
        vyr_effect_descriptor_s* root = library->effects.data[i];
        EmitterData* data = GetEmitterData(history, root);
        if (!data) continue;
        if (!is_folder(root)) {
            data->filtered_out = NameContainsFilter(root->name.c_str(), filter) ? 0 : 1;
            continue;
        }
        data->filtered_out = 1; // an empty folder stays hidden
        for (vyr_effect_descriptor_s* child : root->children) {
            EmitterData* child_data = GetEmitterData(history, child);
            if (!child_data) continue;
            const bool match = NameContainsFilter(child->name.c_str(), filter);
            child_data->filtered_out = match ? 0 : 1;
            if (!match) continue;
            data->filtered_out = 0;
            data->open_request = 1;
        }
    }
}

// ---- Rename rules --------------------------------------------------------------------------------------

bool RenameCharacterAllowed(uint32_t c) {
    if (c < 32 || c == 127) return false;
    // Path separators and the characters file names cannot hold, and "=" and "," that would break the
    // undo line "name=..." and the library text's lists.
    static constexpr char kRefused[] = "\"*/:<>?\\|=,";
    return c > 127 || strchr(kRefused, (int)c) == nullptr;
}

bool RenameNameUsable(const char* name) {
    for (const char* c = name; *c; c++)
        if (!isspace((unsigned char)*c)) return true;
    return false;
}

// ---- Drag payloads -------------------------------------------------------------------------------------

TreeDragPayload MakeDragPayload(const vyr_effect_descriptor_s* descriptor) { return {descriptor->library, descriptor->path_hash}; }

vyr_effect_descriptor_s* ResolveDragPayload(LibraryContext& context, const TreeDragPayload* payload) {
    // The library is compared as a pointer only: one that is no longer the open or the import
    // library may have been freed.
    const Document& document = *context.edit.document;
    vyr_library_s* library = payload->library == document.library          ? document.library
                             : payload->library == document.import_library ? document.import_library
                                                                            : nullptr;
    if (!library || payload->key == 0) return nullptr;
    vyr_effect_descriptor_s* d = vyr_GetLibraryEffectByKey(library, payload->key);
    return DescriptorIsLive(d) && !vyr_IsDescriptorHidden(d) ? d : nullptr;
}

// ---- The navigation list -------------------------------------------------------------------------------

// Appends a node and, when it is open, its visible children, in the order the tree draws them.
static void append_visible(LibraryContext& context, vyr_effect_descriptor_s* d, bool filtered_level) {
    if (vyr_IsDescriptorHidden(d)) return;
    EmitterData* data = GetEmitterData(context.edit.history, d);
    if (filtered_level && data && data->filtered_out) return;
    context.pane->nav_tree.push_back(d);
    if (!data || !data->open || vyr_IsEmitter(d)) return; // emitter rows list nothing beneath them
    for (uint32_t i = 0; i < d->children.size; i++) append_visible(context, d->children.data[i], is_folder(d));
}

void RebuildNavTree(LibraryContext& context) {
    LibraryPane* pane = context.pane;
    pane->nav_tree.clear();
    vyr_library_s* library = context.edit.document->library;
    if (!library) return;
    for (uint32_t i = 0; i < library->effects.size; i++) append_visible(context, library->effects.data[i], true);
}

// After a delete, an undo or a redo the rows below moved up: the row now at the navigation index
// becomes the selection.
static void rebuild_navigation_after_delete(LibraryContext& context) {
    TreeEdits* edits = context.tree_edits;
    if (edits->tree_rebuilt_after_delete) return;
    edits->tree_rebuilt_after_delete = true;
    RebuildNavTree(context);
    if (context.pane->nav_tree.size) Navigate(context);
}

// ---- Selection by click ----------------------------------------------------------------------------------

// The effect owning the edited emitter or ribbon; null when neither is edited.
static vyr_effect_descriptor_s* current_effect(LibraryContext& context) {
    Selection* selection = context.edit.selection;
    vyr_effect_descriptor_s* effect = nullptr;
    if (EmitterIsBeingEdited(selection)) effect = selection->edited_emitter->parent;
    if (RibbonIsBeingEdited(selection)) effect = selection->edited_ribbon->parent;
    return effect;
}

// The current path attributes of an emitter row selected inside the edited effect.
static void select_paths_of(Selection* selection, vyr_effect_descriptor_s* node) {
    selection->current_path[0] = selection->current_path[1] = VYR_NONE;
    if (node->common.path == VYR_NONE) return;
    const vyr_shared_emitter_properties_s* shared = vyr_GetSharedProperties(node);
    if (node->type == vyr_type_emitter && !(shared && shared->emission_type == vyr_emission_path)) return;
    selection->current_path[0] = node->common.path;
    selection->current_path[1] = node->common.second_path;
}

bool HandleEffectListClick(LibraryContext& context, vyr_effect_descriptor_s* node) {
    Selection* selection = context.edit.selection;
    const LibraryPreviewSeams& preview = context.preview_seams;
    if (!DescriptorIsLive(node) || node == selection->selected_tree_node) return false;
    vyr_effect_descriptor_s* current = current_effect(context);
    context.properties->search_refresh = true;
    const bool emitter = vyr_IsEmitter(node);
    if (node == current) {
        // The effect owning the edited emitter: back to the whole effect, all its emitters playing.
        selection->selected_tree_node = node;
        selection->edited_emitter = nullptr;
        selection->edited_ribbon = nullptr;
        selection->edited_emitter_data = nullptr;
        if (*preview.only_selected_emitter) {
            vyr_DisableAllEmitters(node);
            EnableParentEmitters(context.edit.history, node);
            EnableSubEffectEmitters(node);
            vyr_EnableAllEmitters(node);
            QueueRestart(context.edit, *preview.time_ms);
        }
    } else if (node->type == vyr_type_effect) {
        *preview.time_ms = 0.0f;
        context.properties->restore_scroll = true;
        *preview.paused = false;
        EmitterData* data = GetEmitterData(context.edit.history, node);
        vyr_effect_descriptor_s* root = data && data->root ? data->root : node;
        SetCurrentEffect(context.edit, root);
        if (root != node) vyr_EnableAllEmitters(node);
        selection->selected_tree_node = node;
        selection->camera_settings_index = node->preview_camera_settings;
    } else if (emitter && EffectIsBeingEdited(selection) && node->parent == selection->edited_effect) {
        // An emitter of the edited effect: it becomes the edited one without leaving the effect.
        if (*preview.only_selected_emitter) {
            SetCurrentEmitter(context.edit, node, node->parent);
        } else {
            selection->edited_emitter = node->type == vyr_type_emitter ? node : nullptr;
            selection->edited_ribbon = node->type == vyr_type_ribbon_emitter ? node : nullptr;
            selection->selected_tree_node = node;
            selection->edited_emitter_data = GetEmitterData(context.edit.history, node);
            selection->node_name_text = node->name;
        }
        select_paths_of(selection, node);
    } else if (emitter) {
        *preview.paused = false;
        SetCurrentEmitter(context.edit, node, node->parent);
    } else {
        return true; // folders select themselves
    }
    if (emitter) {
        RenameBuffer* buffer = &context.pane->rename[Rename_Emitter];
        memcpy(buffer->text, node->name.text, sizeof buffer->text);
        buffer->length = node->name.length;
    }
    SetMostRecentGraph(context.curves, context.edit.tables, context.edit.history, node);
    return true;
}

// ---- The window ----------------------------------------------------------------------------------------

// The import window's effects and folders dropped on the empty part of the window become new roots.
static void window_drop_target(LibraryContext& context, ImVec2 size) {
    const ImGuiPayload* active = ImGui::GetDragDropPayload();
    if (!active || !(active->IsDataType(kPayloadImportEffect) || active->IsDataType(kPayloadImportFolder))) return;
    ImGui::InvisibleButton("library_window_drop_target", size);
    if (!ImGui::BeginDragDropTarget()) return;
    context.pane->drag_hint = vyr_str_t<64>(kDragHintPlain);
    const ImGuiPayload* payload = ImGui::AcceptDragDropPayload(kPayloadImportEffect);
    const uint32_t kind = payload ? TreeTask_ImportEffect : TreeTask_ImportFolder;
    if (!payload) payload = ImGui::AcceptDragDropPayload(kPayloadImportFolder);
    if (payload && payload->DataSize == (int)sizeof(TreeDragPayload)) {
        const TreeDragPayload* dragged = (const TreeDragPayload*)payload->Data;
        QueueTreeTask(context.tree_edits, kind, dragged->key, 0, 0);
    }
    ImGui::EndDragDropTarget();
}

void PushToolButtonStyle() {
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_BorderShadow, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 6));
}

void PopToolButtonStyle() {
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(3);
}

static void filter_box(LibraryContext& context) {
    LibraryPane* pane = context.pane;
    if (ImGui::InputTextWithHint("##Filter Effects", "Filter Effects", pane->filter, kFilterCapacity)) FilterEffects(context.edit.document->library, context.edit.history, pane->filter);
    ImGui::SameLine();
    PushToolButtonStyle();
    char label[32];
    snprintf(label, sizeof label, "%s##clear_filter", kIconFailed);
    if (ImGui::Button(label)) {
        memset(pane->filter, 0, sizeof pane->filter);
        UnFilterEffects(context.edit.document->library, context.edit.history);
    }
    PopToolButtonStyle();
}

static void window_context_menu(LibraryContext& context) {
    if (!ImGui::BeginPopupContextWindow("library_window_context", ImGuiPopupFlags_MouseButtonRight | ImGuiPopupFlags_NoOpenOverItems)) return;
    if (ImGui::MenuItem("Add Folder")) {
        context.pane->menu_command_done = false;
        MenuAddFolder(context);
    }
    PresetEmitterMenu(context, "Add Effect", true, true, false);
    CloseMenuOnEscape(context.ui);
    ImGui::EndPopup();
}

// Roots get their record the first time they are drawn; a new effect also gets its first revision.
// The root's record, looked up once.
static EmitterData* prepare_root(LibraryContext& context, vyr_effect_descriptor_s* root) {
    History* history = context.edit.history;
    if (EmitterData* data = GetEmitterData(history, root)) return data;
    PrepareUserData(history, root, false);
    ReIndexRootEmitter(history, root, root);
    if (root->type == vyr_type_effect) InitialCommit(context.edit, root);
    return GetEmitterData(history, root);
}

// While something is dragged with the pointer outside the window, the tree scrolls towards it by
// half the distance beyond the visible part, every frame.
static void drag_auto_scroll() {
    if (!ImGui::GetDragDropPayload() || ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows)) return;
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const float y = ImGui::GetIO().MousePos.y;
    const float top = window->InnerRect.Min.y;
    const float bottom = window->InnerRect.Max.y;
    if (y > bottom) ImGui::SetScrollY(window, window->Scroll.y + (y - bottom) * 0.5f);
    else if (y < top) ImGui::SetScrollY(window, window->Scroll.y + (y - top) * 0.5f);
}

bool EffectLibraries(LibraryContext& context) {
    LibraryPane* pane = context.pane;
    vyr_library_s* library = context.edit.document->library;
    const vyr_str_t<256>& tab = context.edit.history->library_tab_label;
    const char* label = tab.characters() ? tab.c_str() : kPaneTitles[Pane_Library];
    const bool unsaved = library && library->unsaved_changes;
    const bool began = BeginPaneWindow(context.panes, label, nullptr, unsaved ? ImGuiWindowFlags_UnsavedDocument : 0);
    const bool busy = context.jobs->library_loading.load() || context.jobs->request_code.load() != vyrRequest_None;
    if (!began || busy || !library) {
        ImGui::End();
        return false;
    }
    if (ImGui::IsItemHovered() && library->file_path.size && library->file_path.data) {
        const int length = (int)strnlen((const char*)library->file_path.data, library->file_path.size);
        if (unsaved) ImGui::SetTooltip("*Changes unsaved* - %.*s", length, (const char*)library->file_path.data);
        else ImGui::SetTooltip("%.*s", length, (const char*)library->file_path.data);
    }
    const ImVec2 cursor = ImGui::GetCursorPos();
    ImVec2 size = ImGui::GetContentRegionAvail();
    size.x += ImMax(ImGui::GetScrollMaxX(), 1.0f);
    size.y += ImMax(ImGui::GetScrollMaxY(), 1.0f);
    window_drop_target(context, size);
    ImGui::SetCursorPos(cursor);

    pane->row_counters[0] = pane->row_counters[1] = 0;
    pane->sprite_data_export = false;
    rebuild_navigation_after_delete(context);
    pane->nav_tree.clear();
    if (library->effects.size) filter_box(context);
    window_context_menu(context);

    // Rows may run commands that add roots (the context menus): the list is read afresh each turn.
    for (uint32_t i = 0; i < library->effects.size; i++) {
        vyr_effect_descriptor_s* root = library->effects.data[i];
        if (vyr_IsDescriptorHidden(root)) continue;
        EmitterData* data = prepare_root(context, root);
        if (data) data->last_root = root->library_index + 1 == library->effects.size;
        if (is_folder(root)) FolderTreeNode(context, root, false);
        else EffectRow(context, root, data, false);
    }
    // Effects the tree does not draw (closed folders, the filter) count as well as the rows drawn.
    pane->sprite_data_export = pane->sprite_data_export || AnyMarkedForSpriteData(library);
    context.main_menu->sprite_data_export_possible = pane->sprite_data_export;
    if (pane->scroll_to_end) {
        ImGui::SetScrollY(ImGui::GetScrollMaxY() + 100.0f);
        pane->scroll_to_end = false;
    }
    if (pane->library_highlight_active) DrawLibraryHighlightedRect(context);
    drag_auto_scroll();
    ImGui::End();
    return true;
}

bool MarkedForSpriteData(const vyr_effect_descriptor_s* d) {
    return DescriptorIsLive(d) && d->type == vyr_type_effect && !d->parent && !vyr_IsDescriptorHidden(d) &&
           (d->effect_flags & VYR_EFFECT_INCLUDE_IN_SPRITE_DATA_EXPORT);
}

bool AnyMarkedForSpriteData(const vyr_library_s* library) {
    if (!library) return false;
    for (const vyr_effect_descriptor_s* root : library->effects)
        if (MarkedForSpriteData(root)) return true;
    return false;
}

bool DrawLibraryWindow(LibraryContext& context) {
    return EffectLibraries(context);
}

void ReleaseLibraryPane(LibraryPane* pane) {
    pane->nav_tree.free();
    pane->highlight_key = 0;
    pane->library_highlight_active = false;
}

} // namespace vyr_editor
