// The rows of the library tree: folders, effects and particle or ribbon emitters. Each row is a tree
// node that is a drag source, a drop target and a click target; the selected row owns a context menu
// with a rename field and the tree commands. Thin invisible strips between rows take reorders. Drops
// that change the tree's structure only queue a tree task for the next frame; property-group,
// graph and gradient drops, renames and the menu commands act at once, each as one undoable revision.
#include "library/library.h"

#include <string.h>

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "editor.h"
#include "history/preview_instances.h"
#include "interface/icons.h"
#include "interface/labels.h"
#include "interface/tooltips.h"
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

static vyr_effect_descriptor_s* dragged_node(Editor* editor, const ImGuiPayload* payload) {
    if (payload->DataSize != (int)sizeof(TreeDragPayload)) return nullptr;
    return ResolveDragPayload(editor, (const TreeDragPayload*)payload->Data);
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
static bool row_accepts(Editor* editor, vyr_effect_descriptor_s* row, const ImGuiPayload* p) {
    Selection* selection = &editor->selection;
    if (row->type == vyr_type_folder) {
        if (!is_tree_payload(p, kPayloadEffect, kPayloadImportEffect)) return false;
        vyr_effect_descriptor_s* d = dragged_node(editor, p);
        return d && d->path_hash != row->path_hash;
    }
    if (row->type == vyr_type_effect) {
        if (is_tree_payload(p, kPayloadEmitter, kPayloadImportEmitter)) return dragged_node(editor, p) != nullptr;
        if (is_tree_payload(p, kPayloadRibbon, kPayloadImportRibbon)) return dragged_node(editor, p) && vyr_IsRootEffect(row);
        if (is_tree_payload(p, kPayloadEffect, kPayloadImportEffect)) {
            vyr_effect_descriptor_s* d = dragged_node(editor, p);
            return d && d->path_hash != row->path_hash;
        }
        const bool other_effect = EffectIsBeingEdited(selection) && selection->edited_effect != row;
        if (const OpenGraph* slot = graph_payload(p)) return other_effect && (is_global_graph(slot->graph_type) || is_transform_graph(slot->graph_type));
        if (p->IsDataType(kPayloadPropertyGroup)) {
            const PropertyGroupPayload& group = editor->properties.drag_payload;
            return other_effect && group.source_kind == 0 && group_fits(group, true);
        }
        return false;
    }
    if (p->IsDataType(kPayloadEmitter)) {
        vyr_effect_descriptor_s* d = dragged_node(editor, p);
        return d && d != row;
    }
    const bool emitter_edited = EmitterIsBeingEdited(selection);
    vyr_effect_descriptor_s* edited = emitter_edited ? selection->edited_emitter : RibbonIsBeingEdited(selection) ? selection->edited_ribbon : nullptr;
    if (const OpenGraph* slot = graph_payload(p)) {
        return edited && edited != row && edited->type == row->type && !is_global_graph(slot->graph_type) && slot->descriptor != row;
    }
    if (p->IsDataType(kPayloadGradient) && p->DataSize == (int)sizeof(uint64_t)) {
        const uint64_t key = *(const uint64_t*)p->Data;
        return editor->document.library && key && vyr_GetLibraryEffectByKey(editor->document.library, key) != nullptr;
    }
    if (p->IsDataType(kPayloadPropertyGroup)) {
        const PropertyGroupPayload& group = editor->properties.drag_payload;
        const uint32_t kind = row->type == vyr_type_emitter ? 1 : 2;
        return group.source_kind == kind && edited && edited != row && edited->type == row->type && group_fits(group, false);
    }
    return false;
}

// ---- Graph and gradient copies ------------------------------------------------------------------------

// The node's graph of a type, through its kind's graph-type table.
static vyr_graph_s* graph_of(Editor* editor, vyr_effect_descriptor_s* node, uint32_t type) {
    return PropertyGraph(&editor->properties, node, type);
}

bool DropGraphOnNode(Editor* editor, const OpenGraph* slot, vyr_effect_descriptor_s* node) {
    vyr_library_s* library = editor->document.library;
    if (!slot || !DescriptorIsLive(node) || !library || slot->shown_id >= kOpenGraphIds) return false;
    vyr_graph_s* target = graph_of(editor, node, slot->graph_type);
    vyr_graph_s* source = vyr_GetGraph(library, slot->graph_ids[slot->shown_id]);
    if (!target || !source || target == source) return false;
    // The drop's own batch records the copy; the door waits for the stage first and marks the library.
    EditContext context = EditContextOf(editor);
    ApplyLibraryEdit(context, LibraryEdit(EditShow_None), [&] {
        const vyr_effect_descriptor_s* owner = find_owner(library, slot->descriptor);
        const char* owner_name = owner ? owner->name.c_str() : "dragged graph";
        const char* graph_name = slot->graph_name ? slot->graph_name : "";
        BeginDropChanges(editor, node);
        vyr_CopyGraph(source, target, false);
        AddDropGraphChange(editor, node, target);
        EndDropChanges(editor, node, "%s graph copied from %s", graph_name, owner_name);
        if (node->type == vyr_type_effect) {
            AddNotification(&editor->notifications, kIconNote, "Properties Copied", "%s was copied to %s", graph_name, node->name.c_str());
        } else {
            vesk_vyr_MarkGraphDataChanged(&editor->preview.render.graph_lookups);
            if (slot->graph_type == vyr_graph_overtime_blendfactor) RebuildLibraryColorRamps(editor);
            AddNotification(&editor->notifications, kIconNote, "Graph Copied", "%s graph was copied to %s", graph_name, node->name.c_str());
        }
        vyr_UpdateEmitterComputeNodes(node);
        return true;
    });
    return true;
}

bool DropGradientOnNode(Editor* editor, uint64_t source_key, vyr_effect_descriptor_s* node) {
    vyr_library_s* library = editor->document.library;
    vyr_effect_descriptor_s* source = library && source_key ? vyr_GetLibraryEffectByKey(library, source_key) : nullptr;
    if (!DescriptorIsLive(source) || !DescriptorIsLive(node) || !is_emitter(node) || source == node) return false;
    static constexpr uint32_t kColorGraphs[] = {vyr_graph_overtime_red, vyr_graph_overtime_green, vyr_graph_overtime_blue};
    EditContext context = EditContextOf(editor);
    ApplyLibraryEdit(context, LibraryEdit(EditShow_None), [&] {
        BeginDropChanges(editor, node);
        for (uint32_t type : kColorGraphs) {
            vyr_graph_s* from = graph_of(editor, source, type);
            vyr_graph_s* to = graph_of(editor, node, type);
            if (!from || !to) continue;
            vyr_CopyGraph(from, to, false);
            AddDropGraphChange(editor, node, to);
        }
        EndDropChanges(editor, node, "color gradient copied from %s", source->name.c_str());
        UpdateDataColors(&editor->history, node);
        RebuildLibraryColorRamps(editor);
        AddNotification(&editor->notifications, kIconNote, "Colors Copied", " Color gradient was copied to %s", node->name.c_str());
        return true;
    });
    return true;
}

// ---- Drops on a row -------------------------------------------------------------------------------------

static void set_hint(Editor* editor, const char* hint) { editor->library_pane.drag_hint = vyr_str_t<64>(hint); }

static void accept_row_drop(Editor* editor, vyr_effect_descriptor_s* row) {
    if (!ImGui::BeginDragDropTarget()) return;
    const ImGuiPayload* p = active_payload();
    if (!p) {
        ImGui::EndDragDropTarget();
        return;
    }
    const uint64_t key = row->path_hash;
    if (row->type == vyr_type_folder) {
        set_hint(editor, kDragHintMove);
        const bool import = p->IsDataType(kPayloadImportEffect);
        if (const ImGuiPayload* got = ImGui::AcceptDragDropPayload(import ? kPayloadImportEffect : kPayloadEffect)) {
            if (vyr_effect_descriptor_s* d = dragged_node(editor, got)) QueueTreeTask(editor, import ? TreeTask_ImportIntoFolder : TreeTask_IntoFolder, d->path_hash, key, 0);
        }
    } else if (is_tree_payload(p, kPayloadEmitter, kPayloadImportEmitter) || is_tree_payload(p, kPayloadRibbon, kPayloadImportRibbon)) {
        if (row->type == vyr_type_effect) set_hint(editor, kDragHintCopy);
        else set_hint(editor, kDragHintPlain);
        const bool import = p->IsDataType(kPayloadImportEmitter) || p->IsDataType(kPayloadImportRibbon);
        const char* type = p->DataType;
        if (const ImGuiPayload* got = ImGui::AcceptDragDropPayload(type)) {
            vyr_effect_descriptor_s* d = dragged_node(editor, got);
            if (d && row->type == vyr_type_effect) QueueTreeTask(editor, import ? TreeTask_ImportEmitter : TreeTask_CopyEmitter, d->path_hash, key, 0);
        }
    } else if (is_tree_payload(p, kPayloadEffect, kPayloadImportEffect)) {
        set_hint(editor, kDragHintPlain); // reorders go through the strips
        ImGui::AcceptDragDropPayload(p->DataType);
    } else if (const OpenGraph* slot = graph_payload(p)) {
        const OpenGraph copy = *slot;
        if (ImGui::AcceptDragDropPayload(kPayloadGraph)) DropGraphOnNode(editor, &copy, row);
    } else if (p->IsDataType(kPayloadGradient)) {
        if (const ImGuiPayload* got = ImGui::AcceptDragDropPayload(kPayloadGradient)) DropGradientOnNode(editor, *(const uint64_t*)got->Data, row);
    } else if (p->IsDataType(kPayloadPropertyGroup)) {
        if (ImGui::AcceptDragDropPayload(kPayloadPropertyGroup)) DropPropertyGroup(editor, row, nullptr);
    }
    ImGui::EndDragDropTarget();
}

// Whether a strip beside `row` takes the active payload: effects and folders move among their
// siblings (or from a folder to the roots), particle emitters among their own effect's.
static bool strip_accepts(Editor* editor, vyr_effect_descriptor_s* row, const ImGuiPayload* p) {
    if (is_emitter(row)) {
        if (!p->IsDataType(kPayloadEmitter)) return false;
        vyr_effect_descriptor_s* d = dragged_node(editor, p);
        return d && d != row && d->parent == row->parent;
    }
    if (!is_tree_payload(p, kPayloadEffect, kPayloadImportEffect)) return false;
    vyr_effect_descriptor_s* d = dragged_node(editor, p);
    if (!d || d->path_hash == row->path_hash) return false;
    if (p->IsDataType(kPayloadImportEffect)) return row->parent == nullptr; // imports go among the roots
    return row->type == vyr_type_folder || row->parent == nullptr || d->parent == row->parent;
}

// A strip above (position 0) or below (1) the row; `line_end` is where its insertion line ends.
static void drop_strip(Editor* editor, vyr_effect_descriptor_s* row, uint32_t position, float line_end) {
    const ImGuiPayload* p = active_payload();
    if (!p || !strip_accepts(editor, row, p)) return;
    const float s = editor->ui.ui_scale;
    const ImVec2 cursor = ImGui::GetCursorPos();
    ImGui::SetCursorPos(ImVec2(cursor.x, cursor.y - kStripHeight * s));
    const bool emitter = is_emitter(row);
    const std::string label = MakeLabel(emitter ? "emitter_drag_taget" : "effect_drag_target", row->library_index * 2 + position, "");
    ImGui::InvisibleButton(label.c_str(), ImVec2(-1.0f, kStripHeight));
    const ImVec2 start = ImGui::GetItemRectMin();
    const float right = line_end > 0.0f ? line_end : ImGui::GetItemRectMax().x;
    if (ImGui::BeginDragDropTarget()) {
        set_hint(editor, kDragHintMove);
        ImGui::GetWindowDrawList()->AddLine(ImVec2(start.x, start.y), ImVec2(right, start.y), ImGui::GetColorU32(kInsertionLineColor), 4.0f);
        const bool import = p->IsDataType(kPayloadImportEffect);
        if (const ImGuiPayload* got = ImGui::AcceptDragDropPayload(p->DataType, ImGuiDragDropFlags_AcceptNoDrawDefaultRect)) {
            if (vyr_effect_descriptor_s* d = dragged_node(editor, got)) QueueTreeTask(editor, import ? TreeTask_ImportAmongRoots : TreeTask_Reorder, d->path_hash, row->path_hash, position);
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

static ImGuiTreeNodeFlags row_flags(Editor* editor, const vyr_effect_descriptor_s* d, ImGuiTreeNodeFlags flags) {
    if (editor->selection.selected_tree_node == d) flags |= ImGuiTreeNodeFlags_Selected;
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

void TreeDragSource(Editor* editor, vyr_effect_descriptor_s* d, const char* type) {
    if (!ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceNoDisableHover | ImGuiDragDropFlags_SourceNoHoldToOpenOthers)) return;
    const vyr_str_t<64>& hint = editor->library_pane.drag_hint;
    if (hint.characters()) ImGui::Text(hint.c_str(), d->name.c_str());
    const TreeDragPayload payload = MakeDragPayload(d);
    ImGui::SetDragDropPayload(type, &payload, sizeof payload, ImGuiCond_Once);
    ImGui::EndDragDropSource();
}

static bool row_clicked() { return ImGui::IsItemClicked(ImGuiMouseButton_Left) || ImGui::IsItemClicked(ImGuiMouseButton_Right); }

// Keeps a row that changed, asked to scroll or that key navigation reached inside the window.
static void scroll_into_view(Editor* editor, bool changed, bool scroll_to, int32_t nav_position) {
    LibraryPane* pane = &editor->library_pane;
    const bool navigated = pane->nav_scroll_pending && nav_position == pane->nav_index;
    if (!changed && !scroll_to && !navigated) return;
    if (navigated) pane->nav_scroll_pending = false;
    const float y = ImGui::GetCursorScreenPos().y - ImGui::GetWindowPos().y + 20.0f;
    if (y >= ImGui::GetWindowHeight()) ImGui::SetScrollHereY(1.0f);
    else if (y < kScrollMargin * editor->ui.ui_scale) ImGui::SetScrollHereY(0.0f);
}

// Whether a row is left out of this frame: it lies wholly outside the visible part of the window and
// nothing asks anything of it (an open or close request, a scroll, the selection with its menu, the
// row key navigation scrolls to). A left-out row takes its height only, so large trees cost the rows
// on screen; its open state is the one it had when last drawn.
static bool row_clipped(Editor* editor, const vyr_effect_descriptor_s* d, const EmitterData* data, bool scroll_to, int32_t nav_position) {
    if (scroll_to || data->open_request || data->close_request || editor->selection.selected_tree_node == d) return false;
    const LibraryPane* pane = &editor->library_pane;
    if (pane->nav_scroll_pending && nav_position == pane->nav_index) return false;
    return !ImGui::IsRectVisible(ImVec2(1.0f, ImGui::GetFrameHeight()));
}

// The room of a left-out row: what a tree node with frame padding takes.
static void skip_row() { ImGui::ItemSize(ImVec2(0.0f, ImGui::GetFrameHeight()), ImGui::GetStyle().FramePadding.y); }

static int32_t add_to_navigation(Editor* editor, vyr_effect_descriptor_s* d) {
    LibraryPane* pane = &editor->library_pane;
    pane->nav_tree.push_back(d);
    return (int32_t)pane->nav_tree.size - 1;
}

static void load_rename_buffer(Editor* editor, RenameKind kind, const vyr_effect_descriptor_s* d) {
    RenameBuffer* buffer = &editor->library_pane.rename[kind];
    memcpy(buffer->text, d->name.text, sizeof buffer->text);
    buffer->length = d->name.length;
}

// ---- Rename ---------------------------------------------------------------------------------------------

static int rename_filter(ImGuiInputTextCallbackData* data) { return RenameCharacterAllowed(data->EventChar) ? 0 : 1; }

bool RenameTreeNode(Editor* editor, vyr_effect_descriptor_s* node, RenameKind kind) {
    RenameBuffer* buffer = &editor->library_pane.rename[kind];
    vyr_library_s* library = editor->document.library;
    if (!DescriptorIsLive(node) || !library) return false;
    if (is_emitter(node) && !EmitterIsBeingEdited(&editor->selection) && !RibbonIsBeingEdited(&editor->selection)) return false;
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
    EditContext context = EditContextOf(editor);
    const Edit edit = node->type == vyr_type_folder ? LibraryEdit(EditShow_None) : LibraryPropertyEdit(node, "name", "", nullptr, EditShow_None);
    return ApplyLibraryEdit(context, edit, [&] {
        vyr_vector_t<vyr_paired_emitter_s> pairs = {};
        StorePairedEmitters(is_emitter(node) ? node->parent : node, &pairs);
        const bool root_level = node->parent == nullptr;
        if (vyr_stage_s* stage = editor->preview.preview_stage) {
            if (root_level) vyr_FreeEffectListsMemory(stage, node);
            else vyr_FreeParticleListsMemory(stage, node);
        }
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
        editor->selection.selected_tree_node = node;
        if (node->type == vyr_type_folder) {
            vyr_ReindexLibrary(library);
            ReIndexRootParent(&editor->history, library);
        } else {
            UnSetCurrentGraph(&editor->curves);
            vyr_effect_descriptor_s* root = vyr_GetRootEffect(node);
            if (!root) root = node;
            if (node->type == vyr_type_effect) {
                ReIndexRootEffect(&editor->history, node, root);
                SetCurrentEffect(editor, root);
                editor->selection.selected_tree_node = node;
            } else {
                EmitterData* data = GetEmitterData(&editor->history, node);
                ReIndexRootEmitter(&editor->history, node, data && data->root ? data->root : root);
                SetCurrentEmitter(editor, node, node->parent);
            }
            SetMostRecentGraph(editor, node);
        }
        return true;
    }).applied;
}

// The rename field, its buttons and the refusal line at the top of a row's context menu; true when
// the menu should close.
static bool rename_rows(Editor* editor, vyr_effect_descriptor_s* node, RenameKind kind, const char* field, const char* ok) {
    RenameBuffer* buffer = &editor->library_pane.rename[kind];
    if (ImGui::IsWindowFocused() && !ImGui::IsAnyItemActive()) ImGui::SetKeyboardFocusHere();
    const bool entered = ImGui::InputText(field, buffer->text, sizeof buffer->text - 1,
                                          ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackCharFilter, rename_filter);
    bool close = false;
    if (ImGui::Button(ok) || entered) close = RenameTreeNode(editor, node, kind);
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
static void clipboard_items(Editor* editor) {
    const bool selected = editor->library_pane.edit_has_selection;
    auto run = [editor](void (*command)(Editor*)) {
        editor->library_pane.menu_command_done = false;
        command(editor);
    };
    if (ImGui::MenuItem("Cut", "CTRL+X", false, selected)) run(MenuCut);
    if (ImGui::MenuItem("Copy", "CTRL+C", false, selected)) run(MenuCopy);
    if (ImGui::MenuItem("Paste", "CTRL+V", false, editor->library_pane.edit_can_paste)) QueueTreeTask(editor, TreeTask_Paste, 0, 0, 0);
    if (ImGui::MenuItem("Clone", "CTRL+SHIFT+C", false, selected)) QueueTreeTask(editor, TreeTask_Clone, 0, 0, 0);
}

static void delete_item(Editor* editor) {
    if (!ImGui::MenuItem("Delete", "CTRL+D", false, editor->library_pane.edit_has_selection)) return;
    editor->library_pane.menu_command_done = false;
    MenuDelete(editor);
}

// The context menu of the selected row.
static void context_menu(Editor* editor, vyr_effect_descriptor_s* node, RenameKind kind) {
    static constexpr const char* kPopups[Rename_Count] = {"Effect Context", "###Emitter Context", "###Folder Context"};
    static constexpr const char* kFields[Rename_Count] = {"##NewName", "##NewNameEmitter", "##NewNameFolder"};
    static constexpr const char* kOk[Rename_Count] = {"OK##confirm_rename_effect", "OK##confirm_rename_emitter", "OK##confirm_rename_folder"};
    if (editor->selection.selected_tree_node != node) return;
    if (!ImGui::BeginPopupContextItem(kPopups[kind], ImGuiPopupFlags_MouseButtonRight)) {
        editor->library_pane.rename[kind].name_exists = false;
        return;
    }
    if (rename_rows(editor, node, kind, kFields[kind], kOk[kind])) ImGui::CloseCurrentPopup();
    if (kind != Rename_Effect) ImGui::Dummy(ImVec2(0, 1));
    ImGui::Separator();
    if (kind == Rename_Effect) {
        PresetEmitterMenu(editor, "Add Emitter", true, false, false);
        ImGui::Separator();
    }
    clipboard_items(editor);
    ImGui::Separator();
    if (kind == Rename_Emitter) {
        if (ImGui::MenuItem("Copy Properties", nullptr, false, editor->library_pane.edit_has_selection)) CopyEmitterPropertiesToClipboard(editor);
        if (ImGui::MenuItem("Paste Properties", nullptr, false, editor->history.emitter_properties_clipboard.emitter != nullptr))
            CopyClipboardToEmitterProperties(editor);
        ImGui::Separator();
    }
    if (kind != Rename_Folder && ImGui::MenuItem("Author Notes")) ShowAuthorNotes(editor, node);
    delete_item(editor);
    if (kind == Rename_Folder) {
        ImGui::Separator();
        PresetEmitterMenu(editor, "Add Effect", true, true, true);
    }
    CloseMenuOnEscape(editor);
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

static void thumbnail(Editor* editor, vyr_effect_descriptor_s* emitter) {
    const float s = editor->ui.ui_scale;
    const ImVec2 cursor = ImGui::GetCursorPos();
    if (cursor.y - ImGui::GetScrollY() + 5.0f * s > ImGui::GetWindowHeight()) return;
    const vyr_image_data_s* image = emitter->common.image;
    if (!image || editor->jobs.request_code.load() != vyrRequest_None) return;
    vyr_storage_map_t<ParticleShape>& shapes = emitter->library == editor->document.import_library ? editor->shapes.import_shapes : editor->shapes.library_shapes;
    const uint32_t index = shapes.GetIndex(image->image_hash);
    if (index == VYR_NONE) return;
    ParticleShape& shape = shapes.data[index];
    const vyr_shared_emitter_properties_s* shared = vyr_GetSharedProperties(emitter);
    const uint32_t frame = ThumbnailFrame(editor->app.frame_clock.animation_ticks, (float)shape.frame_count, shared ? shared->image_frame_rate : 0.0f,
                                          shared ? shared->image_start_frame : 0.0f, emitter->common.state_flags);
    vesk_atlas_region_t* region = shape.frame_regions ? &shape.frame_regions[frame % shape.frame_count] : shape.region;
    if (!region || !region->image_bindless_index) return;
    const ImVec2 corner = ImGui::GetCursorScreenPos();
    const ImVec2 at(corner.x + kThumbnailSide * s, corner.y);
    ImGui::GetWindowDrawList()->AddImage((ImTextureID)region, at, ImVec2(at.x + kThumbnailSide * s, at.y + kThumbnailSide * s));
}

// ---- The rows -------------------------------------------------------------------------------------------

static void click_folder(Editor* editor, vyr_effect_descriptor_s* folder, int32_t nav_position) {
    RemovePreviewEffect(editor);
    UnSetCurrentGraph(&editor->curves);
    editor->selection.edited_emitter = nullptr;
    editor->selection.selected_tree_node = folder;
    editor->selection.current_path[0] = editor->selection.current_path[1] = VYR_NONE;
    editor->library_pane.nav_index = nav_position;
    load_rename_buffer(editor, Rename_Folder, folder);
}

// A folder's or an effect's row: what both kinds of branch share. A clipped row keeps only its height
// (and its tree level while open); a drawn one takes drops, clicks, the context menu and scrolling.
// Returns whether the branch is open; its children are drawn by the caller, then `end_branch_row`.
struct TreeBranchRow {
    const char* label;
    ImGuiTreeNodeFlags flags;
    RenameKind rename;
    void (*click)(Editor*, vyr_effect_descriptor_s*, int32_t nav_position);
    void (*before_node)(Editor*, vyr_effect_descriptor_s*); // drawn on the row before its tree node, or null
};

struct TreeBranchState {
    bool open;
    bool changed;      // opened or closed this frame: the children scroll with it
    bool target;       // a drag over the tree can drop here
    float rect[4];     // the row's rectangle, as last drawn
};

static TreeBranchState branch_row(Editor* editor, vyr_effect_descriptor_s* d, EmitterData* data, int32_t nav_position, bool scroll_to, const TreeBranchRow& row) {
    TreeBranchState s = {};
    const bool clipped = row_clipped(editor, d, data, scroll_to, nav_position);
    const ImGuiPayload* p = clipped ? nullptr : active_payload();
    s.target = p && row_accepts(editor, d, p);
    s.open = data->open;
    if (clipped) {
        skip_row();
        if (s.open) ImGui::TreePush(row.label);
    } else {
        const bool click_by_request = serve_requests(data);
        if (s.target && d->library_index == 0) drop_strip(editor, d, TreeTask_Before, 0.0f);
        if (row.before_node) row.before_node(editor, d);
        const bool was_open = data->open;
        s.open = ImGui::TreeNodeEx(row.label, row_flags(editor, d, row.flags));
        store_row(data, s.open);
        TreeDragSource(editor, d, kPayloadEffect);
        if (s.target) accept_row_drop(editor, d);
        if (row_clicked() || click_by_request) row.click(editor, d, nav_position);
        context_menu(editor, d, row.rename);
        s.changed = was_open != s.open;
        scroll_into_view(editor, s.changed, scroll_to, nav_position);
    }
    memcpy(s.rect, data->row_rect, sizeof s.rect);
    return s;
}

static void end_branch_row(Editor* editor, vyr_effect_descriptor_s* d, const TreeBranchState& s) {
    if (s.open) ImGui::TreePop();
    if (s.target) drop_strip(editor, d, TreeTask_After, 0.0f);
}

void FolderTreeNode(Editor* editor, vyr_effect_descriptor_s* folder, bool scroll_to) {
    EmitterData* data = GetEmitterData(&editor->history, folder);
    if (!data || data->filtered_out) return;
    const int32_t nav_position = add_to_navigation(editor, folder);
    const vyr_str_t<64> label = MakeFolderLabel(folder->name.c_str(), folder->uid, "###folder");
    const TreeBranchRow row = {label.c_str(), ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_FramePadding, Rename_Folder, click_folder, nullptr};
    const TreeBranchState s = branch_row(editor, folder, data, nav_position, scroll_to, row);
    if (s.open) {
        for (uint32_t i = 0; i < folder->children.size; i++) {
            vyr_effect_descriptor_s* child = folder->children.data[i];
            if (!vyr_IsDescriptorHidden(child)) EffectTreeNode(editor, child, folder, s.rect, s.changed || scroll_to);
        }
    }
    end_branch_row(editor, folder, s);
}

static void click_effect(Editor* editor, vyr_effect_descriptor_s* effect, int32_t nav_position) {
    if (editor->selection.selected_tree_node != effect) HandleEffectListClick(editor, effect);
    editor->library_pane.nav_index = nav_position;
    load_rename_buffer(editor, Rename_Effect, effect);
    if (vyr_sprite_sheet_settings_s* sheet = vyr_LibraryRecord(effect->library, &vyr_library_s::sprite_sheet_settings, effect->sprite_sheet_settings))
        sheet->animation_flags |= kSheetNeedsRecording;
}

// While Shift+E is held, a root effect's row starts with the checkbox of its sprite-data export flag.
// The sprite-data export writes root effects only, so only their rows offer it.
static void export_checkbox(Editor* editor, vyr_effect_descriptor_s* effect) {
    if (!editor->main_menu.show_export_checkboxes || effect->parent) return;
    bool marked = (effect->effect_flags & VYR_EFFECT_INCLUDE_IN_SPRITE_DATA_EXPORT) != 0;
    if (ImGui::Checkbox(MakeIDLabel(effect->uid, "###effect_export_checkbox").c_str(), &marked)) {
        if (marked) effect->effect_flags |= VYR_EFFECT_INCLUDE_IN_SPRITE_DATA_EXPORT;
        else effect->effect_flags &= ~VYR_EFFECT_INCLUDE_IN_SPRITE_DATA_EXPORT;
        ApplyLibraryChange(editor); // the flag is saved with the library
    }
    ShowToolTip(editor, ToolTip_SpriteDataExportCheckbox);
    ImGui::SameLine();
}

void EffectTreeNode(Editor* editor, vyr_effect_descriptor_s* effect, vyr_effect_descriptor_s* parent, const float parent_rect[4], bool scroll_to) {
    (void)parent;
    (void)parent_rect;
    EmitterData* data = GetEmitterData(&editor->history, effect);
    if (!data || data->filtered_out) return;
    LibraryPane* pane = &editor->library_pane;
    const int32_t nav_position = add_to_navigation(editor, effect);
    if (MarkedForSpriteData(effect)) pane->sprite_data_export = true;
    const std::string label = MakeLabel(effect->name.c_str(), effect->uid, "###effect");
    const TreeBranchRow row = {label.c_str(), ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_FramePadding | ImGuiTreeNodeFlags_SpanAvailWidth,
                           Rename_Effect, click_effect, export_checkbox};
    const TreeBranchState s = branch_row(editor, effect, data, nav_position, scroll_to, row);
    if (s.open) {
        for (uint32_t i = 0; i < effect->children.size; i++) {
            vyr_effect_descriptor_s* child = effect->children.data[i];
            if (!vyr_IsDescriptorHidden(child) && is_emitter(child)) EmitterTreeNode(editor, child, effect, s.rect, s.changed || scroll_to);
        }
    }
    end_branch_row(editor, effect, s);
    pane->row_counters[1]++;
}

void EmitterTreeNode(Editor* editor, vyr_effect_descriptor_s* emitter, vyr_effect_descriptor_s* parent, const float parent_rect[4], bool scroll_to) {
    const int32_t nav_position = add_to_navigation(editor, emitter);
    EmitterData* data = GetEmitterData(&editor->history, emitter);
    if (!data) return;
    if (row_clipped(editor, emitter, data, scroll_to, nav_position)) {
        skip_row(); // an open emitter row lists nothing beneath it
        return;
    }
    const bool click_by_request = serve_requests(data);
    const ImGuiPayload* p = active_payload();
    const bool target = p && row_accepts(editor, emitter, p);
    const float line_end = parent_rect ? parent_rect[2] : 0.0f;
    if (target && emitter->library_index == 0) drop_strip(editor, emitter, TreeTask_Before, line_end);
    thumbnail(editor, emitter);
    vyr_str_t<256> label;
    label.Setf("%s%s##%i", kEmitterLabelPad, emitter->name.c_str(), (int)emitter->uid);
    const bool was_open = data->open;
    const ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_FramePadding | ImGuiTreeNodeFlags_SpanAvailWidth;
    const bool open = ImGui::TreeNodeEx(label.c_str(), row_flags(editor, emitter, flags));
    store_row(data, open);
    TreeDragSource(editor, emitter, emitter->type == vyr_type_ribbon_emitter ? kPayloadRibbon : kPayloadEmitter);
    if (target) accept_row_drop(editor, emitter);
    scroll_into_view(editor, was_open != open, scroll_to, nav_position);
    if (row_clicked() || click_by_request) {
        editor->properties.restore_scroll = true;
        editor->library_pane.nav_index = nav_position;
        if (editor->selection.selected_tree_node != emitter) HandleEffectListClick(editor, emitter);
        (void)parent;
    }
    context_menu(editor, emitter, Rename_Emitter);
    if (open) ImGui::TreePop(); // sub-effects are edited from their emitter's Properties, not listed here
    if (target) drop_strip(editor, emitter, TreeTask_After, line_end);
}

} // namespace vyr_editor
