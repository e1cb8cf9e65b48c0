// The "History" window: the revisions of the edited effect, oldest first. A click on a revision
// moves the effect to it (undo or redo); its three buttons show the revision in the preview without
// changing the effect, add it to the library as a new effect, and select what it changed. Rows
// older than the current revision are dimmed a little, undone ones a lot; the revision the library
// was last saved at says so.
#include "curves/curves.h"
#include "history/history_tab.h"
#include "history/history_tab_context.h"

#include <float.h>
#include <stdio.h>
#include <string.h>

#include <imgui.h>

#include "interface/tooltips.h"
#include "interface/icons.h"
#include "interface/labels.h"
#include "library/library.h"
#include "panes/dock_host.h"

namespace vyr_editor {

constexpr const char* kHistoryWindow = "History";
constexpr const char* kNoEffectText = "Select an emitter in the effects list to see a list of recent changes here.";
constexpr const char* kNoChangesText = "No changes made to this effect in this session yet.";
constexpr const char* kSavedMark = "  (saved)";
constexpr const char* kDeleteHistory = "Delete History";
static const ImVec4 kClear = {0.0f, 0.0f, 0.0f, 0.0f};
static const ImVec4 kOlderText = {1.0f, 1.0f, 1.0f, 0.75f};
static const ImVec4 kOlderButton = {0.27f, 0.27f, 0.27f, 0.15f};
static const ImVec4 kUndoneText = {1.0f, 1.0f, 1.0f, 0.15f};
static const ImVec4 kUndoneButton = {0.27f, 0.27f, 0.27f, 0.0f};

// ---- What the rows do -----------------------------------------------------------------------------------

// The move restarts the effect and takes the library's colour ramps to the GPU (its one event).
void JumpToRevision(HistoryTabContext& context, vyr_effect_descriptor_s* effect, uint32_t revision) {
    RevertChanges(context.edit, effect, revision);
}

// The colour ramps of every emitter and ribbon emitter under `descriptor`, plotted on rows of their
// own, and the ramp and image words of its particle emitters' GPU rows.
static void update_gpu_rows(vyr_effect_descriptor_s* descriptor) {
    if (vyr_IsEmitter(descriptor)) vyr_UpdateLibraryColorGraphs(descriptor->library, descriptor->common.graph_list);
    if (descriptor->type == vyr_type_emitter) vyr_UpdateEmitterGPUProperties(descriptor);
    for (vyr_effect_descriptor_s* child : descriptor->children) update_gpu_rows(child);
}

// A detached copy of the effect at `revision`; the effect itself goes back to where it was.
static vyr_effect_descriptor_s* copy_at_revision(HistoryTabContext& context, vyr_effect_descriptor_s* effect, EmitterData* data,
                                                 uint32_t revision) {
    const int32_t current = data->current_revision;
    vyr_library_s* library = context.edit.document->library;
    const uint8_t unsaved = library ? library->unsaved_changes : 0; // the effect ends where it was: as saved as before
    if (current < 0 || !RevertChanges(context.edit, effect, revision)) return nullptr;
    vyr_effect_descriptor_s* copy = vyr_CloneEffectIntoLibrary(effect, library, VYR_CLONE_EDITOR_FLAGS);
    RevertChanges(context.edit, effect, (uint32_t)current);
    // The copy's lists are new: their colours go on rows of their own, which its GPU rows name.
    if (copy) update_gpu_rows(copy);
    if (library) library->unsaved_changes = unsaved;
    UpdateLibraryLabel(context.edit.document, context.edit.history);
    QueueGpu(context.edit, EditGpu_ColorRamps); // the copy's ramp rows, and the effect's again, on the GPU at the frame's end
    return copy;
}

void PreviewRevision(HistoryTabContext& context, vyr_effect_descriptor_s* effect, uint32_t revision) {
    EmitterData* data = GetEmitterData(context.edit.history, effect);
    if (!data || revision >= data->revisions.size || !context.preview_runs) return;
    const vyr_str_t<512> description = data->revisions.data[revision].description;
    UnsetAllDescriptors(context.edit.selection);
    LetGoOfEditStage(context.edit); // the stage may run the copy that goes
    History* history = context.edit.history;
    vyr_effect_descriptor_s** snapshot = &history->history_snapshot;
    if (*snapshot && DescriptorIsLive(*snapshot)) vyr_FreeDescriptor(*snapshot);
    *snapshot = copy_at_revision(context, effect, data, revision);
    if (!*snapshot) return;
    // The status bar names the revision, without the hash signs that end its description.
    char text[512];
    snprintf(text, sizeof(text), "%s", description.c_str());
    for (size_t n = strlen(text); n > 0 && text[n - 1] == '#';) text[--n] = 0;
    history->history_snapshot_name = vyr_str_t<512>(text);
    QueueShow(context.edit, EditShow_PlaySnapshot); // the frame's end runs the copy, placed in view
    context.tab->snapshot_previewed = true;
    context.tab->autoplay_reset_requested = true;
}

vyr_effect_descriptor_s* AddRevisionAsEffect(HistoryTabContext& context, vyr_effect_descriptor_s* effect, uint32_t revision) {
    vyr_library_s* library = context.edit.document->library;
    EmitterData* data = GetEmitterData(context.edit.history, effect);
    if (!library || !data || revision >= data->revisions.size) return nullptr;
    vyr_effect_descriptor_s* copy = copy_at_revision(context, effect, data, revision);
    if (!copy) return nullptr;
    copy->name = FindNewEffectName(library->effects, copy->name);
    vyr_effect_descriptor_s* added = vyr_AddLibraryEffect(library, copy);
    if (!added) {
        vyr_FreeDescriptor(copy);
        return nullptr;
    }
    ReIndexRootParent(context.edit.history, library);
    UnSetCurrentGraph(context.curves);
    // The added effect's emitters get compute nodes of their own (a copy's start names its source's
    // rows) and its paths in the tree.
    Edit edit = LibraryEdit(EditShow_None);
    edit.derive = EditDerive_AllNodes | EditDerive_EffectPaths;
    ApplyLibraryEdit(context.edit, edit);
    SetCurrentEffect(context.edit, added);
    context.edit.selection->selected_tree_node = added;
    context.library_pane->scroll_to_end = true;
    QueueGpu(context.edit, EditGpu_Properties); // the added effect's particle properties
    return added;
}

void SelectRevisionTarget(HistoryTabContext& context, const vyr_effect_change_t& change) {
    vyr_effect_descriptor_s* target = change.descriptor;
    if (!DescriptorIsLive(target) || vyr_IsDescriptorHidden(target)) return;
    if (target->type == vyr_type_emitter || target->type == vyr_type_ribbon_emitter) {
        EmitterData* data = GetEmitterData(context.edit.history, target);
        SetCurrentEmitter(context.edit, target, data && data->parent ? data->parent : target->parent);
    } else {
        context.edit.selection->selected_tree_node = target;
        context.edit.selection->edited_emitter = nullptr;
        SetCurrentEffect(context.edit, target);
    }
    if (change.graph_index >= 0)
        SetCurrentGraph(context.curves, context.edit.tables, target, change.graph_type, (uint32_t)change.graph_index, false);
}

// ---- The window --------------------------------------------------------------------------------------------

static void message_panel(const char* text) {
    ImGui::Dummy(ImVec2(0.0f, 1.0f));
    ImGui::TextUnformatted(kIconUnavailable);
    ImGui::SameLine();
    ImGui::TextWrapped("%s", text);
    ImGui::Dummy(ImVec2(0.0f, 1.0f));
}

// The three icon buttons of a row; each acts after the row is drawn, through `action`.
enum RowAction : int32_t { RowAction_None, RowAction_Preview, RowAction_NewEffect, RowAction_Select, RowAction_Jump };

static void push_clear_buttons() {
    ImGui::PushStyleColor(ImGuiCol_Button, kClear);
    ImGui::PushStyleColor(ImGuiCol_Border, kClear);
    ImGui::PushStyleColor(ImGuiCol_BorderShadow, kClear);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
}

static void pop_clear_buttons() {
    ImGui::PopStyleColor(3);
    ImGui::PopStyleVar();
}

static RowAction icon_buttons(const HistoryTabContext& context, uint32_t index) {
    RowAction action = RowAction_None;
    push_clear_buttons();
    if (ImGui::Button(MakeLabel(kIconPreviewRevision, index, "##").c_str())) action = RowAction_Preview;
    ShowToolTip(context.ui, context.settings, ToolTip_PreviewRevision);
    ImGui::SameLine();
    if (ImGui::Button(MakeLabel(kIconNewFromRevision, index, "##").c_str())) action = RowAction_NewEffect;
    ShowToolTip(context.ui, context.settings, ToolTip_NewEffectFromRevision);
    ImGui::SameLine();
    if (ImGui::Button(MakeLabel(kIconSelectChanged, index, "##").c_str())) action = RowAction_Select;
    ShowToolTip(context.ui, context.settings, ToolTip_SelectChangedNode);
    pop_clear_buttons();
    return action;
}

// The revision's description button, in the look of its place against the current revision.
static bool revision_button(const vyr_effect_change_t& change, uint32_t index, int32_t current, bool saved) {
    const bool older = (int32_t)index < current;
    const bool undone = (int32_t)index > current;
    if (older || undone) {
        ImGui::PushStyleColor(ImGuiCol_Border, kClear);
        ImGui::PushStyleColor(ImGuiCol_Text, older ? kOlderText : kUndoneText);
        ImGui::PushStyleColor(ImGuiCol_Button, older ? kOlderButton : kUndoneButton);
        ImGui::PushStyleColor(ImGuiCol_BorderShadow, kClear);
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
    }
    ImGui::PushStyleVar(ImGuiStyleVar_ButtonTextAlign, ImVec2(0.0f, 0.5f));
    // The description ends in "###": what follows names the button by its index alone.
    std::string text = change.description.c_str();
    if (saved) text.insert(text.size() >= 3 && text.compare(text.size() - 3, 3, "###") == 0 ? text.size() - 3 : text.size(), kSavedMark);
    const bool pressed = ImGui::Button(MakeLabel(text.c_str(), index, "snapshot").c_str(), ImVec2(-FLT_MIN, 0.0f));
    ImGui::PopStyleVar();
    if (older || undone) {
        ImGui::PopStyleColor(4);
        ImGui::PopStyleVar();
    }
    return pressed;
}

bool DrawHistoryTab(HistoryTabContext& context) {
    HistoryTab* tab = context.tab;
    if (!BeginPaneWindow(context.panes, kHistoryWindow, nullptr, 0)) {
        ImGui::End();
        tab->scrolled = false;
        return false;
    }
    Selection* selection = context.edit.selection;
    if (!EffectIsBeingEdited(selection)) {
        message_panel(kNoEffectText);
        ImGui::End();
        return true;
    }
    vyr_effect_descriptor_s* effect = selection->edited_effect;
    EmitterData* data = GetEmitterData(context.edit.history, effect);
    if (!data || data->revisions.size == 0) {
        message_panel(kNoChangesText);
        ImGui::End();
        return true;
    }
    RowAction action = RowAction_None;
    uint32_t acted_on = 0;
    if (ImGui::BeginTable("##history", 2, ImGuiTableFlags_SizingStretchProp)) {
        ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed | ImGuiTableColumnFlags_NoResize);
        ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthStretch);
        ImGuiListClipper clipper;
        clipper.Begin((int)data->revisions.size);
        while (clipper.Step()) {
            for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
                const vyr_effect_change_t& change = data->revisions.data[row];
                ImGui::TableNextRow();
                ImGui::TableSetColumnIndex(0);
                const RowAction pressed = icon_buttons(context, change.revision_index);
                ImGui::TableSetColumnIndex(1);
                const bool saved = data->saved_revision_known && change.state_hash == data->saved_state_hash;
                const bool jump = revision_button(change, change.revision_index, data->current_revision, saved);
                if (pressed != RowAction_None || jump) {
                    action = jump ? RowAction_Jump : pressed;
                    acted_on = (uint32_t)row;
                }
            }
        }
        if (!tab->scrolled) {
            tab->scrolled = true;
            ImGui::SetScrollHereY(1.0f); // the newest revisions show each time the window reappears
        }
        ImGui::EndTable();
    }
    push_clear_buttons();
    const bool delete_history = ImGui::Button(kDeleteHistory);
    pop_clear_buttons();
    ImGui::End();
    // The actions run after the list, which reads the revisions they change.
    if (action == RowAction_Jump) JumpToRevision(context, effect, acted_on);
    if (action == RowAction_Preview) PreviewRevision(context, effect, acted_on);
    if (action == RowAction_NewEffect) AddRevisionAsEffect(context, effect, acted_on);
    if (action == RowAction_Select) SelectRevisionTarget(context, data->revisions.data[acted_on]);
    if (delete_history) DeleteHistory(context.edit.history, effect);
    return true;
}

} // namespace vyr_editor
