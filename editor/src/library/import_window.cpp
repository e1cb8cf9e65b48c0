// The Import Library window: a second library shown as a read-only tree from which effects,
// emitters, ribbon emitters and whole folders are dragged into the open library, or imported with
// their shapes by a button or a context-menu item. Pressing an effect previews it. Nothing here
// changes the open library: every import is a tree task carried out at the start of the next frame.
#include "library/library.h"
#include "interface/interface.h"
#include "jobs/jobs.h"
#include "library/library_context.h"

#include <string.h>

#include <imgui.h>
#include <imgui_internal.h>

#include "interface/icons.h"
#include "interface/labels.h"
#include "interface/tooltips.h"
#include "panes/dock_host.h"
#include "panes/pane_ids.h"
#include "preview/preview.h"
#include "preview/preview_camera.h"
#include "preview/preview_listener.h"
#include "properties/properties.h"
#include "shapes/shape_context.h"
#include "shapes/shapes_panel.h"

namespace vyr_editor {

constexpr uint32_t kLibraryTag = 0x71F8;   // the first word of a live library
constexpr float kDividerGap = 10.0f;       // space each side of a tool-bar divider, times the scale
constexpr const char* kImportEmitterLabelPad = "         ";


// Whether the filter shows a node of this name: a filter under three characters shows everything.
static bool shown_by_filter(const char* filter, const vyr_effect_descriptor_s* d) {
    return strlen(filter) < kFilterMinimumLength || NameContainsFilter(d->name.c_str(), filter);
}

static bool has_children(const vyr_effect_descriptor_s* d) { return d->children.size != 0; }

// ---- Previewing an import effect ------------------------------------------------------------------------

// The effect chosen in the Import Library window plays alone in the preview from the frame's end.
static void preview_import_effect(LibraryContext& context, vyr_effect_descriptor_s* effect) {
    Selection* selection = context.edit.selection;
    UnsetAllDescriptors(selection);
    WaitForEditStage(context.edit); // the stage's thread reads the emitters' switches
    vyr_EnableAllEmitters(effect);
    selection->import_effect = effect;
    selection->camera_settings_index = effect->preview_camera_settings;
    QueueShow(context.edit, EditShow_PlayImport);
}

// ---- Rows -------------------------------------------------------------------------------------------------

static void effect_import_node(LibraryContext& context, vyr_effect_descriptor_s* effect);

static void emitter_import_node(LibraryContext& context, vyr_effect_descriptor_s* emitter) {
    vyr_str_t<256> name;
    name.Setf("%s%s##%i", kImportEmitterLabelPad, emitter->name.c_str(), (int)emitter->uid);
    const std::string label = MakeLabel(name.c_str(), emitter->uid, "###import_emitter");
    ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_FramePadding | ImGuiTreeNodeFlags_SpanAvailWidth;
    if (!has_children(emitter)) flags |= ImGuiTreeNodeFlags_Leaf;
    const bool open = ImGui::TreeNodeEx(label.c_str(), flags);
    // An emitter with sub-effects is dragged only while its row is open.
    if (open) TreeDragSource(context, emitter, emitter->type == vyr_type_ribbon_emitter ? kPayloadImportRibbon : kPayloadImportEmitter);
    if (!open) return;
    for (uint32_t i = 0; i < emitter->children.size; i++) effect_import_node(context, emitter->children.data[i]);
    ImGui::TreePop();
}

static void effect_import_node(LibraryContext& context, vyr_effect_descriptor_s* effect) {
    const std::string label = MakeLabel(effect->name.c_str(), effect->uid, "###import_effect");
    ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_FramePadding;
    if (!has_children(effect)) flags |= ImGuiTreeNodeFlags_Leaf;
    const bool open = ImGui::TreeNodeEx(label.c_str(), flags);
    TreeDragSource(context, effect, kPayloadImportEffect);
    if (ImGui::IsItemActivated()) preview_import_effect(context, effect);
    if (ImGui::BeginPopupContextItem("import_effect_context", ImGuiPopupFlags_MouseButtonRight)) {
        if (ImGui::MenuItem("Import Effect to Library with Shapes")) QueueTreeTask(context.tree_edits, TreeTask_ImportEffect, effect->path_hash, effect->path_hash, 0);
        CloseMenuOnEscape(context.ui);
        ImGui::EndPopup();
    }
    if (!open) return;
    for (uint32_t i = 0; i < effect->children.size; i++) emitter_import_node(context, effect->children.data[i]);
    ImGui::TreePop();
}

static void folder_import_node(LibraryContext& context, vyr_effect_descriptor_s* folder) {
    const char* filter = context.pane->import_filter;
    const bool filtering = strlen(filter) >= kFilterMinimumLength;
    if (filtering) {
        bool match = false;
        for (const vyr_effect_descriptor_s* child : folder->children) match |= NameContainsFilter(child->name.c_str(), filter);
        if (!match) return; // an empty folder has no match either
        ImGui::SetNextItemOpen(true, ImGuiCond_Always);
    }
    const vyr_str_t<64> label = MakeFolderLabel(folder->name.c_str(), folder->uid, "###import_folder");
    ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_FramePadding | ImGuiTreeNodeFlags_SpanAvailWidth;
    if (!has_children(folder)) flags |= ImGuiTreeNodeFlags_Leaf;
    const bool open = ImGui::TreeNodeEx(label.c_str(), flags);
    TreeDragSource(context, folder, kPayloadImportFolder);
    if (!open) return;
    for (uint32_t i = 0; i < folder->children.size; i++) {
        vyr_effect_descriptor_s* child = folder->children.data[i];
        if (shown_by_filter(filter, child)) effect_import_node(context, child);
    }
    ImGui::TreePop();
}

// ---- The window ---------------------------------------------------------------------------------------------

static void divider(float s) {
    ImGui::SameLine();
    ImGui::Dummy(ImVec2(kDividerGap * s, 5.0f));
    ImGui::SameLine();
    ImGui::TextColored(ImVec4(1.0f, 1.0f, 1.0f, 0.1f), "%s", kIconSeparator);
    ImGui::SameLine();
    ImGui::Dummy(ImVec2(kDividerGap * s, 5.0f));
    ImGui::SameLine();
}

static bool icon_button(const char* icon, const char* id) {
    char label[48];
    snprintf(label, sizeof label, "%s%s", icon, id);
    return ImGui::Button(label);
}

// The tool bar; false when the finish button ended the import.
static bool tool_bar(LibraryContext& context) {
    const float s = context.ui->ui_scale;
    PushToolButtonStyle();
    if (icon_button(kIconImportAll, "##import_all")) QueueTreeTask(context.tree_edits, TreeTask_ImportAll, 0, 0, 0);
    ShowToolTip(context.ui, context.settings, ToolTip_ImportAllEffects);
    divider(s);
    if (icon_button(kIconImportShapes, "##import_shapes")) ImGui::OpenPopup("available_shapes");
    ShowToolTip(context.ui, context.settings, ToolTip_ImportShapes);
    divider(s);
    const bool finish = icon_button(kIconDone, "##finish_import");
    ShowToolTip(context.ui, context.settings, ToolTip_CloseImportWindow);
    PopToolButtonStyle();
    if (finish) {
        FinishImport(context);
        return false;
    }
    if (ImGui::BeginPopup("available_shapes")) {
        DrawImportShapes(context.shapes, true);
        CloseMenuOnEscape(context.ui);
        ImGui::EndPopup();
    }
    return true;
}

void FinishImport(LibraryContext& context) {
    Document* document = context.edit.document;
    vyr_library_s** drawn = context.preview_seams.drawn_library;
    LetGoOfEditStage(context.edit); // the stage may run an effect of the import library that goes
    // The preview drew with the import library's resources while an import effect ran.
    if (*drawn == document->import_library) *drawn = document->library;
    if (document->import_library) vyr_FreeLibrary(document->import_library);
    document->import_library = nullptr;
    context.edit.selection->import_effect = nullptr;
    context.pane->import_window_open = false;
    // The shapes' images and GPU data go on the main thread's next frames, through the request.
    RequestResetImportLibrary(context.jobs);
}

void DrawImportWindow(LibraryContext& context) {
    vyr_library_s* import = context.edit.document->import_library;
    if (!import || import->tag != kLibraryTag || !import->effects.size || !context.pane->import_window_open) return;
    if (!BeginPaneWindow(context.panes, kPaneTitles[Pane_Import], nullptr, 0)) {
        ImGui::End();
        return;
    }
    *context.preview_seams.loop_counter = 0;
    if (!tool_bar(context)) {
        ImGui::End();
        return;
    }
    LibraryPane* pane = context.pane;
    ImGui::InputTextWithHint("##Filter Effects", "Filter Effects", pane->import_filter, kFilterCapacity);
    ImGui::SameLine();
    PushToolButtonStyle();
    if (icon_button(kIconFailed, "##clear_import_filter")) memset(pane->import_filter, 0, sizeof pane->import_filter);
    PopToolButtonStyle();
    ImGui::Separator();
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    ImGui::BeginChild("importtreelist");
    for (uint32_t i = 0; i < import->effects.size; i++) {
        vyr_effect_descriptor_s* root = import->effects.data[i];
        if (!DescriptorIsLive(root)) continue;
        if (root->type == vyr_type_folder) folder_import_node(context, root);
        else if (shown_by_filter(pane->import_filter, root)) effect_import_node(context, root);
    }
    ImGui::EndChild();
    ImGui::PopStyleColor();
    ImGui::End();
}

bool DrawImportLibraryWindow(LibraryContext& context) {
    DrawImportWindow(context);
    return context.pane->import_window_open;
}

} // namespace vyr_editor
