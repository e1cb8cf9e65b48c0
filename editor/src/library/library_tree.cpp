// The rows of the library tree: folders, effects and particle or ribbon emitters. Each row is a tree
// node that is a drag source, a drop target and a click target; the selected row owns a context menu
// with a rename field and the tree commands. Thin invisible strips between rows take reorders. Drops
// that change the tree's structure only queue a tree task for the next frame; property-group,
// graph and gradient drops, renames and the menu commands act at once, each as one undoable revision.
#include "library/library.h"
#include "curves/curves.h"
#include "help/help.h"
#include "interface/interface.h"
#include "jobs/jobs.h"
#include "library/library_context.h"

#include <string.h>

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "interface/icons.h"
#include "interface/labels.h"
#include "interface/tooltips.h"
#include "curves/curve_context.h"
#include "library/main_menu.h"
#include "preview/preview_listener.h"
#include "properties/properties.h"
#include "properties/property_rows.h"

namespace vyr_editor {

constexpr float kStripHeight = 4.0f;       // a drop strip, and how far it reaches up into the gap above, times the scale
constexpr float kThumbnailSide = 22.0f;    // an emitter row's shape thumbnail, times the scale
constexpr float kScrollMargin = 30.0f;     // a row nearer the top than this (times the scale) scrolls into view
static const ImVec4 kInsertionLineColor(0.858824f, 0.309804f, 0.0196078f, 1.0f);
constexpr uint32_t kLastGlobalGraphType = 16;
constexpr uint32_t kFirstTransformGraphType = 94;
constexpr uint32_t kLastTransformGraphType = 99;
constexpr uint32_t kLastEffectGroupGraphType = 101; // the force wave (100) and none (101) go with effect groups
constexpr uint32_t kSheetNeedsRecording = 4;        // an effect's sprite-sheet settings are out of date
constexpr const char* kEmitterLabelPad = "         "; // nine blanks: room for the shape thumbnail

static bool is_emitter(const vyr_effect_descriptor_s* d) { return vyr_IsEmitter(d); }
static bool is_global_graph(uint32_t type) { return type <= kLastGlobalGraphType; }
static bool is_transform_graph(uint32_t type) { return type >= kFirstTransformGraphType && type <= kLastTransformGraphType; }

// ---- What the active drag offers --------------------------------------------------------------------

// The payload being dragged this frame, or null.
static const ImGuiPayload* active_payload() {
    const ImGuiPayload* payload = ImGui::GetDragDropPayload();
    return payload && payload->Data ? payload : nullptr;
}

static vyr_effect_descriptor_s* dragged_node(LibraryContext& context, const ImGuiPayload* payload) {
    if (payload->DataSize != (int)sizeof(TreeDragPayload)) return nullptr;
    return ResolveDragPayload(context, (const TreeDragPayload*)payload->Data);
}

static bool is_tree_payload(const ImGuiPayload* p, const char* a, const char* b) { return p->IsDataType(a) || p->IsDataType(b); }

// Whether every row of the dragged property group fits a target of the kind (effects take global and
// transform graphs, emitters the rest).
static bool group_fits(const PropertyGroupPayload& group, bool effect_target) {
    if (!group.rows.size) return false;
    for (const vyr_property_t& row : group.rows) {
        const bool effect_row = row.graph_type <= kLastGlobalGraphType || (row.graph_type >= kFirstTransformGraphType && row.graph_type <= kLastEffectGroupGraphType);
        if (effect_target ? !effect_row : row.graph_type <= kLastGlobalGraphType) return false;
    }
    return true;
}

// The descriptor of the library that is `owner`, compared by address only (the owner may be gone).
static vyr_effect_descriptor_s* find_owner(vyr_library_s* library, const vyr_effect_descriptor_s* owner) {
    vyr_effect_descriptor_s* found = nullptr;
    if (!library || !owner) return nullptr;
    vyr_WalkDescriptors(library->effects.data, library->effects.size, [&](vyr_effect_descriptor_s* d) {
        if (d == owner) found = d;
        return found != nullptr;
    });
    return found;
}

static const OpenGraph* graph_payload(const ImGuiPayload* payload) {
    return payload->IsDataType(kPayloadGraph) && payload->DataSize == (int)sizeof(OpenGraph) ? (const OpenGraph*)payload->Data : nullptr;
}

// Whether the row takes the active payload (the drop-target rules of each kind of row).
static bool row_accepts(LibraryContext& context, vyr_effect_descriptor_s* row, const ImGuiPayload* p) {
    Selection* selection = context.edit.selection;
    if (row->type == vyr_type_folder) {
        if (!is_tree_payload(p, kPayloadEffect, kPayloadImportEffect)) return false;
        vyr_effect_descriptor_s* d = dragged_node(context, p);
        return d && d->path_hash != row->path_hash;
    }
    if (row->type == vyr_type_effect) {
        if (is_tree_payload(p, kPayloadEmitter, kPayloadImportEmitter)) return dragged_node(context, p) != nullptr;
        if (is_tree_payload(p, kPayloadRibbon, kPayloadImportRibbon)) return dragged_node(context, p) && vyr_IsRootEffect(row);
        if (is_tree_payload(p, kPayloadEffect, kPayloadImportEffect)) {
            vyr_effect_descriptor_s* d = dragged_node(context, p);
            return d && d->path_hash != row->path_hash;
        }
        const bool other_effect = EffectIsBeingEdited(selection) && selection->edited_effect != row;
        if (const OpenGraph* slot = graph_payload(p)) return other_effect && (is_global_graph(slot->graph_type) || is_transform_graph(slot->graph_type));
        if (p->IsDataType(kPayloadPropertyGroup)) {
            const PropertyGroupPayload& group = context.properties->drag_payload;
            return other_effect && group.source_kind == 0 && group_fits(group, true);
        }
        return false;
    }
    if (p->IsDataType(kPayloadEmitter)) {
        vyr_effect_descriptor_s* d = dragged_node(context, p);
        return d && d != row;
    }
    const bool emitter_edited = EmitterIsBeingEdited(selection);
    vyr_effect_descriptor_s* edited = emitter_edited ? selection->edited_emitter : RibbonIsBeingEdited(selection) ? selection->edited_ribbon : nullptr;
    if (const OpenGraph* slot = graph_payload(p)) {
        return edited && edited != row && edited->type == row->type && !is_global_graph(slot->graph_type) && slot->descriptor != row;
    }
    if (p->IsDataType(kPayloadGradient) && p->DataSize == (int)sizeof(uint64_t)) {
        const uint64_t key = *(const uint64_t*)p->Data;
        return context.edit.document->library && key && vyr_GetLibraryEffectByKey(context.edit.document->library, key) != nullptr;
    }
    if (p->IsDataType(kPayloadPropertyGroup)) {
        const PropertyGroupPayload& group = context.properties->drag_payload;
        const uint32_t kind = row->type == vyr_type_emitter ? 1 : 2;
        return group.source_kind == kind && edited && edited != row && edited->type == row->type && group_fits(group, false);
    }
    return false;
}

// ---- Graph and gradient copies ------------------------------------------------------------------------

// The node's graph of a type, through its kind's graph-type table.
static vyr_graph_s* graph_of(LibraryContext& context, vyr_effect_descriptor_s* node, uint32_t type) {
    return FindDescriptorGraph(context.edit.tables, node, type);
}

bool DropGraphOnNode(LibraryContext& context, const OpenGraph* slot, vyr_effect_descriptor_s* node) {
    vyr_library_s* library = context.edit.document->library;
    if (!slot || !DescriptorIsLive(node) || !library || slot->shown_id >= kOpenGraphIds) return false;
    vyr_graph_s* target = graph_of(context, node, slot->graph_type);
    vyr_graph_s* source = vyr_GetGraph(library, slot->graph_ids[slot->shown_id]);
    if (!target || !source || target == source) return false;
    // The drop's own batch records the copy; the door waits for the stage first, derives the node's
    // compute nodes and marks the library; the preview takes the graph lookups (and colour ramps) again.
    Edit edit = LibraryEdit(EditShow_None);
    edit.descriptor = node;
    edit.derive = EditDerive_ComputeNodes;
    ApplyLibraryEdit(context.edit, edit, [&] {
        const vyr_effect_descriptor_s* owner = find_owner(library, slot->descriptor);
        const char* owner_name = owner ? owner->name.c_str() : "dragged graph";
        const char* graph_name = slot->graph_name ? slot->graph_name : "";
        BeginDropChanges(context.edit, node);
        vyr_CopyGraph(source, target, false);
        AddDropGraphChange(context.edit.history, node, target);
        EndDropChanges(context.edit, node, "%s graph copied from %s", graph_name, owner_name);
        if (node->type == vyr_type_effect) {
            AddNotification(context.notifications, kIconNote, "Properties Copied", "%s was copied to %s", graph_name, node->name.c_str());
        } else {
            edit.gpu = EditGpu_GraphLookups | (slot->graph_type == vyr_graph_overtime_blendfactor ? EditGpu_ColorRamps : 0u);
            AddNotification(context.notifications, kIconNote, "Graph Copied", "%s graph was copied to %s", graph_name, node->name.c_str());
        }
        return true;
    });
    return true;
}

bool DropGradientOnNode(LibraryContext& context, uint64_t source_key, vyr_effect_descriptor_s* node) {
    vyr_library_s* library = context.edit.document->library;
    vyr_effect_descriptor_s* source = library && source_key ? vyr_GetLibraryEffectByKey(library, source_key) : nullptr;
    if (!DescriptorIsLive(source) || !DescriptorIsLive(node) || !is_emitter(node) || source == node) return false;
    static constexpr uint32_t kColorGraphs[] = {vyr_graph_overtime_red, vyr_graph_overtime_green, vyr_graph_overtime_blue};
    Edit edit = LibraryEdit(EditShow_None);
    edit.gpu = EditGpu_ColorRamps; // the copied colours' ramps
    ApplyLibraryEdit(context.edit, edit, [&] {
        BeginDropChanges(context.edit, node);
        for (uint32_t type : kColorGraphs) {
            vyr_graph_s* from = graph_of(context, source, type);
            vyr_graph_s* to = graph_of(context, node, type);
            if (!from || !to) continue;
            vyr_CopyGraph(from, to, false);
            AddDropGraphChange(context.edit.history, node, to);
        }
        EndDropChanges(context.edit, node, "color gradient copied from %s", source->name.c_str());
        UpdateDataColors(context.edit.history, node);
        AddNotification(context.notifications, kIconNote, "Colors Copied", " Color gradient was copied to %s", node->name.c_str());
        return true;
    });
    return true;
}

// ---- Drops on a row -------------------------------------------------------------------------------------

static void set_hint(LibraryContext& context, const char* hint) { context.pane->drag_hint = vyr_str_t<64>(hint); }

static void accept_row_drop(LibraryContext& context, vyr_effect_descriptor_s* row) {
    if (!ImGui::BeginDragDropTarget()) return;
    const ImGuiPayload* p = active_payload();
    if (!p) {
        ImGui::EndDragDropTarget();
        return;
    }
    const uint64_t key = row->path_hash;
    if (row->type == vyr_type_folder) {
        set_hint(context, kDragHintMove);
        const bool import = p->IsDataType(kPayloadImportEffect);
        if (const ImGuiPayload* got = ImGui::AcceptDragDropPayload(import ? kPayloadImportEffect : kPayloadEffect)) {
            if (vyr_effect_descriptor_s* d = dragged_node(context, got)) QueueTreeTask(context.tree_edits, import ? TreeTask_ImportIntoFolder : TreeTask_IntoFolder, d->path_hash, key, 0);
        }
    } else if (is_tree_payload(p, kPayloadEmitter, kPayloadImportEmitter) || is_tree_payload(p, kPayloadRibbon, kPayloadImportRibbon)) {
        if (row->type == vyr_type_effect) set_hint(context, kDragHintCopy);
        else set_hint(context, kDragHintPlain);
        const bool import = p->IsDataType(kPayloadImportEmitter) || p->IsDataType(kPayloadImportRibbon);
        const char* type = p->DataType;
        if (const ImGuiPayload* got = ImGui::AcceptDragDropPayload(type)) {
            vyr_effect_descriptor_s* d = dragged_node(context, got);
            if (d && row->type == vyr_type_effect) QueueTreeTask(context.tree_edits, import ? TreeTask_ImportEmitter : TreeTask_CopyEmitter, d->path_hash, key, 0);
        }
    } else if (is_tree_payload(p, kPayloadEffect, kPayloadImportEffect)) {
        set_hint(context, kDragHintPlain); // reorders go through the strips
        ImGui::AcceptDragDropPayload(p->DataType);
    } else if (const OpenGraph* slot = graph_payload(p)) {
        const OpenGraph copy = *slot;
        if (ImGui::AcceptDragDropPayload(kPayloadGraph)) DropGraphOnNode(context, &copy, row);
    } else if (p->IsDataType(kPayloadGradient)) {
        if (const ImGuiPayload* got = ImGui::AcceptDragDropPayload(kPayloadGradient)) DropGradientOnNode(context, *(const uint64_t*)got->Data, row);
    } else if (p->IsDataType(kPayloadPropertyGroup)) {
        if (ImGui::AcceptDragDropPayload(kPayloadPropertyGroup)) DropPropertyGroup(context.property_rows, row, nullptr);
    }
    ImGui::EndDragDropTarget();
}

// Whether a strip beside `row` takes the active payload: effects and folders move among their
// siblings (or from a folder to the roots), particle emitters among their own effect's.
static bool strip_accepts(LibraryContext& context, vyr_effect_descriptor_s* row, const ImGuiPayload* p) {
    if (is_emitter(row)) {
        if (!p->IsDataType(kPayloadEmitter)) return false;
        vyr_effect_descriptor_s* d = dragged_node(context, p);
        return d && d != row && d->parent == row->parent;
    }
    if (!is_tree_payload(p, kPayloadEffect, kPayloadImportEffect)) return false;
    vyr_effect_descriptor_s* d = dragged_node(context, p);
    if (!d || d->path_hash == row->path_hash) return false;
    if (p->IsDataType(kPayloadImportEffect)) return row->parent == nullptr; // imports go among the roots
    return row->type == vyr_type_folder || row->parent == nullptr || d->parent == row->parent;
}

// A strip above (position 0) or below (1) the row; `line_end` is where its insertion line ends.
static void drop_strip(LibraryContext& context, vyr_effect_descriptor_s* row, uint32_t position, float line_end) {
    const ImGuiPayload* p = active_payload();
    if (!p || !strip_accepts(context, row, p)) return;
    const float s = context.ui->ui_scale;
    const ImVec2 cursor = ImGui::GetCursorPos();
    ImGui::SetCursorPos(ImVec2(cursor.x, cursor.y - kStripHeight * s));
    const bool emitter = is_emitter(row);
    const std::string label = MakeLabel(emitter ? "emitter_drag_taget" : "effect_drag_target", row->library_index * 2 + position, "");
    ImGui::InvisibleButton(label.c_str(), ImVec2(-1.0f, kStripHeight));
    const ImVec2 start = ImGui::GetItemRectMin();
    const float right = line_end > 0.0f ? line_end : ImGui::GetItemRectMax().x;
    if (ImGui::BeginDragDropTarget()) {
        set_hint(context, kDragHintMove);
        ImGui::GetWindowDrawList()->AddLine(ImVec2(start.x, start.y), ImVec2(right, start.y), ImGui::GetColorU32(kInsertionLineColor), 4.0f);
        const bool import = p->IsDataType(kPayloadImportEffect);
        if (const ImGuiPayload* got = ImGui::AcceptDragDropPayload(p->DataType, ImGuiDragDropFlags_AcceptNoDrawDefaultRect)) {
            if (vyr_effect_descriptor_s* d = dragged_node(context, got)) QueueTreeTask(context.tree_edits, import ? TreeTask_ImportAmongRoots : TreeTask_Reorder, d->path_hash, row->path_hash, position);
        }
        ImGui::EndDragDropTarget();
    }
    ImGui::SetCursorPos(ImVec2(cursor.x, cursor.y));
}

// ---- Shared steps of a row ------------------------------------------------------------------------------

// The open and close requests of the record; true when a served close request counts as a click.
static bool serve_requests(EmitterData* data) {
    bool click = false;
    if (data->open_request) {
        ImGui::SetNextItemOpen(true, ImGuiCond_Always);
        data->open_request = 0;
    }
    if (data->close_request) {
        ImGui::SetNextItemOpen(false, ImGuiCond_Always);
        click = !data->quiet_close;
        data->close_request = 0;
        data->quiet_close = 0;
    }
    return click;
}

static ImGuiTreeNodeFlags row_flags(LibraryContext& context, const vyr_effect_descriptor_s* d, ImGuiTreeNodeFlags flags) {
    if (context.edit.selection->selected_tree_node == d) flags |= ImGuiTreeNodeFlags_Selected;
    bool children = false;
    for (const vyr_effect_descriptor_s* child : d->children) children |= !vyr_IsDescriptorHidden(child);
    if (!children) flags |= ImGuiTreeNodeFlags_Leaf;
    return flags;
}

static void store_row(EmitterData* data, bool open) {
    data->open = open ? 1 : 0;
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    data->row_rect[0] = min.x, data->row_rect[1] = min.y, data->row_rect[2] = max.x, data->row_rect[3] = max.y;
}

void TreeDragSource(LibraryContext& context, vyr_effect_descriptor_s* d, const char* type) {
    if (!ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceNoDisableHover | ImGuiDragDropFlags_SourceNoHoldToOpenOthers)) return;
    const vyr_str_t<64>& hint = context.pane->drag_hint;
    if (hint.characters()) ImGui::Text(hint.c_str(), d->name.c_str());
    const TreeDragPayload payload = MakeDragPayload(d);
    ImGui::SetDragDropPayload(type, &payload, sizeof payload, ImGuiCond_Once);
    ImGui::EndDragDropSource();
}

static bool row_clicked() { return ImGui::IsItemClicked(ImGuiMouseButton_Left) || ImGui::IsItemClicked(ImGuiMouseButton_Right); }

// Keeps a row that changed, asked to scroll or that key navigation reached inside the window.
static void scroll_into_view(LibraryContext& context, bool changed, bool scroll_to, int32_t nav_position) {
    LibraryPane* pane = context.pane;
    const bool navigated = pane->nav_scroll_pending && nav_position == pane->nav_index;
    if (!changed && !scroll_to && !navigated) return;
    if (navigated) pane->nav_scroll_pending = false;
    const float y = ImGui::GetCursorScreenPos().y - ImGui::GetWindowPos().y + 20.0f;
    if (y >= ImGui::GetWindowHeight()) ImGui::SetScrollHereY(1.0f);
    else if (y < kScrollMargin * context.ui->ui_scale) ImGui::SetScrollHereY(0.0f);
}

// Whether a row is left out of this frame: it lies wholly outside the visible part of the window and
// nothing asks anything of it (an open or close request, a scroll, the selection with its menu, the
// row key navigation scrolls to). A left-out row takes its height only, so large trees cost the rows
// on screen; its open state is the one it had when last drawn.
static bool row_clipped(LibraryContext& context, const vyr_effect_descriptor_s* d, const EmitterData* data, bool scroll_to, int32_t nav_position) {
    if (scroll_to || data->open_request || data->close_request || context.edit.selection->selected_tree_node == d) return false;
    const LibraryPane* pane = context.pane;
    if (pane->nav_scroll_pending && nav_position == pane->nav_index) return false;
    return !ImGui::IsRectVisible(ImVec2(1.0f, ImGui::GetFrameHeight()));
}

// The room of a left-out row: what a tree node with frame padding takes.
static void skip_row() { ImGui::ItemSize(ImVec2(0.0f, ImGui::GetFrameHeight()), ImGui::GetStyle().FramePadding.y); }

static int32_t add_to_navigation(LibraryContext& context, vyr_effect_descriptor_s* d) {
    LibraryPane* pane = context.pane;
    pane->nav_tree.push_back(d);
    return (int32_t)pane->nav_tree.size - 1;
}

static void load_rename_buffer(LibraryContext& context, RenameKind kind, const vyr_effect_descriptor_s* d) {
    RenameBuffer* buffer = &context.pane->rename[kind];
    memcpy(buffer->text, d->name.text, sizeof buffer->text);
    buffer->length = d->name.length;
}

// ---- Rename ---------------------------------------------------------------------------------------------

static int rename_filter(ImGuiInputTextCallbackData* data) { return RenameCharacterAllowed(data->EventChar) ? 0 : 1; }

bool RenameTreeNode(LibraryContext& context, vyr_effect_descriptor_s* node, RenameKind kind) {
    RenameBuffer* buffer = &context.pane->rename[kind];
    vyr_library_s* library = context.edit.document->library;
    if (!DescriptorIsLive(node) || !library) return false;
    if (is_emitter(node) && !EmitterIsBeingEdited(context.edit.selection) && !RibbonIsBeingEdited(context.edit.selection)) return false;
    buffer->text[sizeof buffer->text - 1] = 0;
    // Typed text is filtered as it arrives, but pasted text and the buffer itself are checked here.
    for (const char* c = buffer->text; *c; c++) {
        if (!RenameCharacterAllowed((unsigned char)*c)) {
            buffer->name_exists = true;
            return false;
        }
    }
    if (buffer->length <= 1 || !RenameNameUsable(buffer->text)) {
        buffer->name_exists = true;
        return false;
    }
    if (strcmp(buffer->text, node->name.c_str()) == 0) return true;
    // A folder's name has no history; an effect's or emitter's is a revision of its root, which the
    // door records once the rename is done.
    const Edit edit = node->type == vyr_type_folder ? LibraryEdit(EditShow_None) : LibraryPropertyEdit(node, "name", "", nullptr, EditShow_None);
    return ApplyLibraryEdit(context.edit, edit, [&] {
        vyr_vector_t<vyr_paired_emitter_s> pairs = {};
        StorePairedEmitters(is_emitter(node) ? node->parent : node, &pairs);
        const bool root_level = node->parent == nullptr;
        FreeRunningMemory(context.edit, node, root_level);
        const bool renamed = vyr_RenameDescriptor(library, node, buffer->text);
        if (!renamed) {
            buffer->name_exists = true;
            pairs.free();
            return false;
        }
        vyr_UpdateLibraryEffectPaths(library);
        for (const vyr_paired_emitter_s& pair : pairs)
            if (vyr_shared_emitter_properties_s* shared = vyr_GetSharedProperties(pair.emitter)) shared->paired_emitter_hash = pair.partner->path_hash;
        pairs.free();
        buffer->name_exists = false;
        context.edit.selection->selected_tree_node = node;
        if (node->type == vyr_type_folder) {
            vyr_ReindexLibrary(library);
            ReIndexRootParent(context.edit.history, library);
        } else {
            UnSetCurrentGraph(context.curves);
            vyr_effect_descriptor_s* root = vyr_GetRootEffect(node);
            if (!root) root = node;
            if (node->type == vyr_type_effect) {
                ReIndexRootEffect(context.edit.history, node, root);
                SetCurrentEffect(context.edit, root);
                context.edit.selection->selected_tree_node = node;
            } else {
                EmitterData* data = GetEmitterData(context.edit.history, node);
                ReIndexRootEmitter(context.edit.history, node, data && data->root ? data->root : root);
                SetCurrentEmitter(context.edit, node, node->parent);
            }
            SetMostRecentGraph(context.curves, context.edit.tables, context.edit.history, node);
        }
        return true;
    }).applied;
}

// The rename field, its buttons and the refusal line at the top of a row's context menu; true when
// the menu should close.
static bool rename_rows(LibraryContext& context, vyr_effect_descriptor_s* node, RenameKind kind, const char* field, const char* ok) {
    RenameBuffer* buffer = &context.pane->rename[kind];
    if (ImGui::IsWindowFocused() && !ImGui::IsAnyItemActive()) ImGui::SetKeyboardFocusHere();
    const bool entered = ImGui::InputText(field, buffer->text, sizeof buffer->text - 1,
                                          ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackCharFilter, rename_filter);
    bool close = false;
    if (ImGui::Button(ok) || entered) close = RenameTreeNode(context, node, kind);
    ImGui::SameLine();
    // Escape cancels too: the field takes the keyboard, so the editor's own Escape never sees it.
    if (ImGui::Button("Cancel") || ImGui::IsKeyPressed(GLFW_KEY_ESCAPE, false)) {
        buffer->name_exists = false;
        close = true;
    }
    if (buffer->name_exists) ImGui::TextUnformatted("Name already Exists");
    return close;
}

// Cut, Copy, Paste and Clone of every context menu.
static void clipboard_items(LibraryContext& context) {
    const bool selected = context.pane->edit_has_selection;
    auto run = [&context](void (*command)(LibraryContext&)) {
        context.pane->menu_command_done = false;
        command(context);
    };
    if (ImGui::MenuItem("Cut", "CTRL+X", false, selected)) run(MenuCut);
    if (ImGui::MenuItem("Copy", "CTRL+C", false, selected)) run(MenuCopy);
    if (ImGui::MenuItem("Paste", "CTRL+V", false, context.pane->edit_can_paste)) QueueTreeTask(context.tree_edits, TreeTask_Paste, 0, 0, 0);
    if (ImGui::MenuItem("Clone", "CTRL+SHIFT+C", false, selected)) QueueTreeTask(context.tree_edits, TreeTask_Clone, 0, 0, 0);
}

static void delete_item(LibraryContext& context) {
    if (!ImGui::MenuItem("Delete", "CTRL+D", false, context.pane->edit_has_selection)) return;
    context.pane->menu_command_done = false;
    MenuDelete(context);
}

// The context menu of the selected row.
static void context_menu(LibraryContext& context, vyr_effect_descriptor_s* node, RenameKind kind) {
    static constexpr const char* kPopups[Rename_Count] = {"Effect Context", "###Emitter Context", "###Folder Context"};
    static constexpr const char* kFields[Rename_Count] = {"##NewName", "##NewNameEmitter", "##NewNameFolder"};
    static constexpr const char* kOk[Rename_Count] = {"OK##confirm_rename_effect", "OK##confirm_rename_emitter", "OK##confirm_rename_folder"};
    if (context.edit.selection->selected_tree_node != node) return;
    if (!ImGui::BeginPopupContextItem(kPopups[kind], ImGuiPopupFlags_MouseButtonRight)) {
        context.pane->rename[kind].name_exists = false;
        return;
    }
    if (rename_rows(context, node, kind, kFields[kind], kOk[kind])) ImGui::CloseCurrentPopup();
    if (kind != Rename_Effect) ImGui::Dummy(ImVec2(0, 1));
    ImGui::Separator();
    if (kind == Rename_Effect) {
        PresetEmitterMenu(context, "Add Emitter", true, false, false);
        ImGui::Separator();
    }
    clipboard_items(context);
    ImGui::Separator();
    if (kind == Rename_Emitter) {
        if (ImGui::MenuItem("Copy Properties", nullptr, false, context.pane->edit_has_selection))
            CopyEmitterPropertiesToClipboard(context.edit.selection, context.edit.history);
        if (ImGui::MenuItem("Paste Properties", nullptr, false, context.edit.history->emitter_properties_clipboard.emitter != nullptr))
            CopyClipboardToEmitterProperties(context.edit);
        ImGui::Separator();
    }
    if (kind != Rename_Folder && ImGui::MenuItem("Author Notes")) ShowAuthorNotes(context.edit.history, node);
    delete_item(context);
    if (kind == Rename_Folder) {
        ImGui::Separator();
        PresetEmitterMenu(context, "Add Effect", true, true, true);
    }
    CloseMenuOnEscape(context.ui);
    ImGui::EndPopup();
}

// ---- Thumbnails -----------------------------------------------------------------------------------------

uint32_t ThumbnailFrame(uint64_t tick, float frame_count, float frame_rate, float start_frame, uint32_t property_flags) {
    const uint32_t frames = frame_count >= 1.0f ? (uint32_t)frame_count : 1;
    if (frames == 1) return 0;
    const bool animate = property_flags & VYR_STATE_IMAGE_ANIMATE;
    const bool reverse = property_flags & VYR_STATE_IMAGE_REVERSE_ANIMATION;
    const double rate = frame_rate > 0.0f ? frame_rate : 0.0;
    const uint32_t running = (uint32_t)((uint64_t)((double)tick * rate / 60.0) % frames);
    if (animate) return reverse ? frames - 1 - running : running;
    if (property_flags & VYR_STATE_IMAGE_RANDOM_START_FRAME) return (uint32_t)((tick / 10) % frames);
    // The start frame of the settings may exceed the shape's frames: it is kept to the last one.
    const uint32_t start = start_frame > 0.0f ? (uint32_t)start_frame : 0;
    return start < frames ? start : frames - 1;
}

static void thumbnail(LibraryContext& context, vyr_effect_descriptor_s* emitter) {
    const float s = context.ui->ui_scale;
    const ImVec2 cursor = ImGui::GetCursorPos();
    if (cursor.y - ImGui::GetScrollY() + 5.0f * s > ImGui::GetWindowHeight()) return;
    const vyr_image_data_s* image = emitter->common.image;
    if (!image || context.jobs->request_code.load() != vyrRequest_None) return;
    Shapes* all = context.shapes.shapes;
    vyr_storage_map_t<ParticleShape>& shapes = emitter->library == context.edit.document->import_library ? all->import_shapes : all->library_shapes;
    const uint32_t index = shapes.GetIndex(image->image_hash);
    if (index == VYR_NONE) return;
    ParticleShape& shape = shapes.data[index];
    const vyr_shared_emitter_properties_s* shared = vyr_GetSharedProperties(emitter);
    const uint32_t frame = ThumbnailFrame(*context.animation_ticks, (float)shape.frame_count, shared ? shared->image_frame_rate : 0.0f,
                                          shared ? shared->image_start_frame : 0.0f, emitter->common.state_flags);
    vesk_atlas_region_t* region = shape.frame_regions ? &shape.frame_regions[frame % shape.frame_count] : shape.region;
    if (!region || !region->image_bindless_index) return;
    const ImVec2 corner = ImGui::GetCursorScreenPos();
    const ImVec2 at(corner.x + kThumbnailSide * s, corner.y);
    ImGui::GetWindowDrawList()->AddImage((ImTextureID)region, at, ImVec2(at.x + kThumbnailSide * s, at.y + kThumbnailSide * s));
}

// ---- The rows -------------------------------------------------------------------------------------------

static void click_folder(LibraryContext& context, vyr_effect_descriptor_s* folder, int32_t nav_position) {
    RemovePreviewEffect(context.edit);
    UnSetCurrentGraph(context.curves);
    context.edit.selection->edited_emitter = nullptr;
    context.edit.selection->selected_tree_node = folder;
    context.edit.selection->current_path[0] = context.edit.selection->current_path[1] = VYR_NONE;
    context.pane->nav_index = nav_position;
    load_rename_buffer(context, Rename_Folder, folder);
}

// A folder's or an effect's row: what both kinds of branch share. A clipped row keeps only its height
// (and its tree level while open); a drawn one takes drops, clicks, the context menu and scrolling.
// Returns whether the branch is open; its children are drawn by the caller, then `end_branch_row`.
struct TreeBranchRow {
    const char* label;
    ImGuiTreeNodeFlags flags;
    RenameKind rename;
    void (*click)(LibraryContext&, vyr_effect_descriptor_s*, int32_t nav_position);
    void (*before_node)(LibraryContext&, vyr_effect_descriptor_s*); // drawn on the row before its tree node, or null
};

struct TreeBranchState {
    bool open;
    bool changed;      // opened or closed this frame: the children scroll with it
    bool target;       // a drag over the tree can drop here
    float rect[4];     // the row's rectangle, as last drawn
};

static TreeBranchState branch_row(LibraryContext& context, vyr_effect_descriptor_s* d, EmitterData* data, int32_t nav_position, bool scroll_to, const TreeBranchRow& row) {
    TreeBranchState s = {};
    const bool clipped = row_clipped(context, d, data, scroll_to, nav_position);
    const ImGuiPayload* p = clipped ? nullptr : active_payload();
    s.target = p && row_accepts(context, d, p);
    s.open = data->open;
    if (clipped) {
        skip_row();
        if (s.open) ImGui::TreePush(row.label);
    } else {
        const bool click_by_request = serve_requests(data);
        if (s.target && d->library_index == 0) drop_strip(context, d, TreeTask_Before, 0.0f);
        if (row.before_node) row.before_node(context, d);
        const bool was_open = data->open;
        s.open = ImGui::TreeNodeEx(row.label, row_flags(context, d, row.flags));
        store_row(data, s.open);
        TreeDragSource(context, d, kPayloadEffect);
        if (s.target) accept_row_drop(context, d);
        if (row_clicked() || click_by_request) row.click(context, d, nav_position);
        context_menu(context, d, row.rename);
        s.changed = was_open != s.open;
        scroll_into_view(context, s.changed, scroll_to, nav_position);
    }
    memcpy(s.rect, data->row_rect, sizeof s.rect);
    return s;
}

static void end_branch_row(LibraryContext& context, vyr_effect_descriptor_s* d, const TreeBranchState& s) {
    if (s.open) ImGui::TreePop();
    if (s.target) drop_strip(context, d, TreeTask_After, 0.0f);
}

void FolderTreeNode(LibraryContext& context, vyr_effect_descriptor_s* folder, bool scroll_to) {
    EmitterData* data = GetEmitterData(context.edit.history, folder);
    if (!data || data->filtered_out) return;
    const int32_t nav_position = add_to_navigation(context, folder);
    const vyr_str_t<64> label = MakeFolderLabel(folder->name.c_str(), folder->uid, "###folder");
    const TreeBranchRow row = {label.c_str(), ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_FramePadding, Rename_Folder, click_folder, nullptr};
    const TreeBranchState s = branch_row(context, folder, data, nav_position, scroll_to, row);
    if (s.open) {
        for (uint32_t i = 0; i < folder->children.size; i++) {
            vyr_effect_descriptor_s* child = folder->children.data[i];
            if (!vyr_IsDescriptorHidden(child)) EffectTreeNode(context, child, folder, s.rect, s.changed || scroll_to);
        }
    }
    end_branch_row(context, folder, s);
}

static void click_effect(LibraryContext& context, vyr_effect_descriptor_s* effect, int32_t nav_position) {
    if (context.edit.selection->selected_tree_node != effect) HandleEffectListClick(context, effect);
    context.pane->nav_index = nav_position;
    load_rename_buffer(context, Rename_Effect, effect);
    if (vyr_sprite_sheet_settings_s* sheet = vyr_LibraryRecord(effect->library, &vyr_library_s::sprite_sheet_settings, effect->sprite_sheet_settings))
        sheet->animation_flags |= kSheetNeedsRecording;
}

// While Shift+E is held, a root effect's row starts with the checkbox of its sprite-data export flag.
// The sprite-data export writes root effects only, so only their rows offer it.
static void export_checkbox(LibraryContext& context, vyr_effect_descriptor_s* effect) {
    if (!context.main_menu->show_export_checkboxes || effect->parent) return;
    bool marked = (effect->effect_flags & VYR_EFFECT_INCLUDE_IN_SPRITE_DATA_EXPORT) != 0;
    if (ImGui::Checkbox(MakeIDLabel(effect->uid, "###effect_export_checkbox").c_str(), &marked)) {
        if (marked) effect->effect_flags |= VYR_EFFECT_INCLUDE_IN_SPRITE_DATA_EXPORT;
        else effect->effect_flags &= ~VYR_EFFECT_INCLUDE_IN_SPRITE_DATA_EXPORT;
        ApplyLibraryEdit(context.edit, LibraryEdit(EditShow_None)); // the flag is saved with the library
    }
    ShowToolTip(context.ui, context.settings, ToolTip_SpriteDataExportCheckbox);
    ImGui::SameLine();
}

void EffectTreeNode(LibraryContext& context, vyr_effect_descriptor_s* effect, vyr_effect_descriptor_s* parent, const float parent_rect[4], bool scroll_to) {
    (void)parent;
    (void)parent_rect;
    EffectRow(context, effect, GetEmitterData(context.edit.history, effect), scroll_to);
}

void EffectRow(LibraryContext& context, vyr_effect_descriptor_s* effect, EmitterData* data, bool scroll_to) {
    if (!data || data->filtered_out) return;
    LibraryPane* pane = context.pane;
    const int32_t nav_position = add_to_navigation(context, effect);
    if (MarkedForSpriteData(effect)) pane->sprite_data_export = true;
    // A closed row out of sight takes its height only: no label, no tree node (as branch_row leaves it).
    if (!data->open && row_clipped(context, effect, data, scroll_to, nav_position)) {
        skip_row();
        pane->row_counters[1]++;
        return;
    }
    const std::string label = MakeLabel(effect->name.c_str(), effect->uid, "###effect");
    const TreeBranchRow row = {label.c_str(), ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_FramePadding | ImGuiTreeNodeFlags_SpanAvailWidth,
                           Rename_Effect, click_effect, export_checkbox};
    const TreeBranchState s = branch_row(context, effect, data, nav_position, scroll_to, row);
    if (s.open) {
        for (uint32_t i = 0; i < effect->children.size; i++) {
            vyr_effect_descriptor_s* child = effect->children.data[i];
            if (!vyr_IsDescriptorHidden(child) && is_emitter(child)) EmitterTreeNode(context, child, effect, s.rect, s.changed || scroll_to);
        }
    }
    end_branch_row(context, effect, s);
    pane->row_counters[1]++;
}

void EmitterTreeNode(LibraryContext& context, vyr_effect_descriptor_s* emitter, vyr_effect_descriptor_s* parent, const float parent_rect[4], bool scroll_to) {
    const int32_t nav_position = add_to_navigation(context, emitter);
    EmitterData* data = GetEmitterData(context.edit.history, emitter);
    if (!data) return;
    if (row_clipped(context, emitter, data, scroll_to, nav_position)) {
        skip_row(); // an open emitter row lists nothing beneath it
        return;
    }
    const bool click_by_request = serve_requests(data);
    const ImGuiPayload* p = active_payload();
    const bool target = p && row_accepts(context, emitter, p);
    const float line_end = parent_rect ? parent_rect[2] : 0.0f;
    if (target && emitter->library_index == 0) drop_strip(context, emitter, TreeTask_Before, line_end);
    thumbnail(context, emitter);
    vyr_str_t<256> label;
    label.Setf("%s%s##%i", kEmitterLabelPad, emitter->name.c_str(), (int)emitter->uid);
    const bool was_open = data->open;
    const ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_FramePadding | ImGuiTreeNodeFlags_SpanAvailWidth;
    const bool open = ImGui::TreeNodeEx(label.c_str(), row_flags(context, emitter, flags));
    store_row(data, open);
    TreeDragSource(context, emitter, emitter->type == vyr_type_ribbon_emitter ? kPayloadRibbon : kPayloadEmitter);
    if (target) accept_row_drop(context, emitter);
    scroll_into_view(context, was_open != open, scroll_to, nav_position);
    if (row_clicked() || click_by_request) {
        context.properties->restore_scroll = true;
        context.pane->nav_index = nav_position;
        if (context.edit.selection->selected_tree_node != emitter) HandleEffectListClick(context, emitter);
        (void)parent;
    }
    context_menu(context, emitter, Rename_Emitter);
    if (open) ImGui::TreePop(); // sub-effects are edited from their emitter's Properties, not listed here
    if (target) drop_strip(context, emitter, TreeTask_After, line_end);
}

} // namespace vyr_editor
