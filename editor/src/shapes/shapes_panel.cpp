// The Shapes window, its modals, the Shape Viewer and the Import window's list of shapes. A shape
// that emitters of the library draw is deleted only after "Delete Shape?" is answered, so a stray
// click in the context menu does not silently switch emitters to the default shape.
#include "shapes/shapes_panel.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include <imgui.h>

#include "interface/interface.h"
#include "interface/notifications.h"
#include "jobs/jobs.h"
#include "settings/settings.h"
#include "shapes/shape_context.h"
#include "interface/icons.h"
#include "panes/dock_host.h"
#include "shapes/shape_conversion_menus.h"
#include "shapes/shape_encoder.h"
#include "shape_files/shape_files.h"
#include "shape_files/shape_formats.h"
#include "shapes/shape_names.h"
#include "shapes/shape_store.h"

namespace vyr_editor {

namespace {

constexpr float kShapeButtonSide = 64.0f;      // x the interface scale
constexpr float kButtonRoomPerFrame = 6.0f;    // item spacing between buttons
// Counts the terminating zero, so a new name holds at most 61 bytes. DrawRenameModal copies the
// text back into the panel each frame, which cuts a longer existing name to that length as soon as
// the modal shows.
constexpr int kRenameCharacters = 62;          // "##NewNameShape" buffer size
constexpr float kViewerSelectorWidth = 200.0f;
constexpr float kCurrentMarkColour[4] = {0.86f, 0.31f, 0.02f, 1.0f};

ParticleShape* FindShape(Shapes& shapes, uint64_t key) { return FindLibraryShape(shapes, key); }

// A scale of zero or less reads as 1, so button sides and the rows computed from them stay
// positive.
float UiScale(const ShapeContext& context) { return context.ui->ui_scale > 0.0f ? context.ui->ui_scale : 1.0f; }

// The edited particle emitter, else the edited ribbon emitter; null when neither.
vyr_effect_descriptor_s* EditedEmitter(ShapeContext& context) {
    Selection& selection = *context.edit.selection;
    // Without an edited effect the emitter pointers are not consulted at all.
    if (!selection.edited_effect) return nullptr;
    return selection.edited_emitter ? selection.edited_emitter : selection.edited_ribbon;
}

// Frames count from 0 in the record and from 1 on screen, so frame 0 of 8 reads "1 / 8". With no
// library open the shape is reported as not used.
void DrawShapeTooltip(ShapeContext& context, ParticleShape& shape) {
    ImGui::BeginTooltip();
    ImGui::Text("%s (%ipx x %ipx)", shape.name.text, (int)shape.size[0], (int)shape.size[1]);
    if (shape.frame_count > 1) ImGui::Text("Frame: %i / %i", (int)shape.current_frame + 1, (int)shape.frame_count);
    ImGui::Text("Format: %s", ShapeFormatName(shape.format));
    ImGui::Text("%llu", (unsigned long long)shape.key);
    vyr_library_s* library = context.edit.document->library;
    if (!library || !ShapeInUse(shape.key, library->effects)) ImGui::TextUnformatted("This shape is not used");
    ImGui::EndTooltip();
}

// Leaves the map alone either way: an unused shape goes on the deletion queue, and one in use is
// only remembered by key for DrawDeleteModal. The caller is still drawing from the record at this
// point, so erasing it here would leave its reference dangling.
void AskOrDelete(ShapeContext& context, const ParticleShape& shape) {
    vyr_library_s* library = context.edit.document->library;
    if (library && ShapeInUse(shape.key, library->effects)) {
        context.shapes->panel.delete_key = shape.key;
        context.shapes->panel.delete_open = 1;
        return;
    }
    context.shapes->shapes_to_delete.push_back(shape.key);
}

// Runs inside the right-click popup, so viewing, renaming and deleting only set flags and keys or
// queue work. A popup's ID depends on the window it is opened from, so the modals are opened by
// their own draw functions after the list, where they are also begun.
void DrawShapeContextMenu(ShapeContext& context, ParticleShape& shape) {
    ShapePanel& panel = context.shapes->panel;
    const bool is_default = shape.key == context.edit.document->default_shape_key;
    // A preset drawing this shape: as a new effect, or as an emitter joining the edited effect.
    const ShapePresetMenu& presets = context.preset_menu;
    // The preset entries are optional: without a callback the menu starts at "View Shape".
    if (presets.fn) {
        presets.fn(presets.user, "Add New Effect to Library", true, true, &shape);
        presets.fn(presets.user, "Add Emitter", EffectIsBeingEdited(context.edit.selection), false, &shape);
    }
    if (ImGui::MenuItem("View Shape")) {
        panel.viewer_requested = 1;
        panel.viewer_frame = 0;
        panel.viewer_key = shape.key;
    }
    if (ImGui::MenuItem("Delete Shape", nullptr, false, !is_default)) AskOrDelete(context, shape);
    ShowToolTipIfDisabled(context.ui, context.settings, ToolTip_DefaultShape, is_default);
    if (ImGui::MenuItem("Rename##renameshape", nullptr, false, !is_default)) {
        panel.rename_buffer = shape.name;
        panel.rename_key = shape.key;
        panel.rename_open = 1;
    }
    // The default shape can be neither deleted, renamed nor reloaded; reloading also requires a
    // library that lives in a folder.
    const bool reloadable = !is_default && LibraryLivesInAFolder(*context.edit.document);
    if (ImGui::MenuItem("Reload from Disk##reloadshape", nullptr, false, reloadable)) context.shapes->shapes_to_reload.push_back(shape.key);
    ShowToolTipIfDisabled(context.ui, context.settings, ToolTip_ReloadShape, !reloadable);
    DrawShapeFormatMenu(context, shape);
}

void DrawRenameModal(ShapeContext& context) {
    ShapePanel& panel = context.shapes->panel;
    // The request flag stays set for as long as the modal shows, so the check keeps OpenPopup from
    // being called again on each frame.
    if (panel.rename_open && !ImGui::IsPopupOpen(kRenameShapeModal)) ImGui::OpenPopup(kRenameShapeModal);
    // ImGui sets this to false when the modal's close box is clicked.
    bool open = true;
    if (!ImGui::BeginPopupModal(kRenameShapeModal, &open, ImGuiWindowFlags_AlwaysAutoResize)) return;
    // Looked up afresh every frame because only the key is kept. If the shape has gone since the
    // modal opened, the result is null and the modal closes itself below.
    ParticleShape* shape = FindShape(*context.shapes, panel.rename_key);
    char text[kRenameCharacters] = {};
    snprintf(text, sizeof(text), "%.*s", kRenameCharacters - 1, panel.rename_buffer.text);
    // With this flag the call returns true only on Enter, while the text itself follows the
    // typing, so the name is checked on every frame and not just when it is submitted.
    const bool entered = ImGui::InputText("##NewNameShape", text, sizeof(text), ImGuiInputTextFlags_EnterReturnsTrue);
    panel.rename_buffer = vyr_str_t<256>(text);
    std::string message;
    const bool valid = shape && ShapeNameIsValid(*context.shapes, text, &message, shape->key);
    if (!valid) ImGui::TextUnformatted(message.c_str());
    // Three things close the modal: Enter on a valid name, the shape having gone, or the close
    // box. Enter on an invalid name does nothing, so the message stays up and typing goes on. If
    // RenameShape returns false the modal still closes, but without the notification and the
    // library edit.
    if ((entered && valid) || !shape || !open) {
        if (entered && valid && RenameShape(context, shape, text)) {
            AddNotification(context.notifications, kIconInformation, "Shape renamed", "%s", "");
            ApplyLibraryEdit(context.edit, LibraryEdit(EditShow_None));
        }
        panel.rename_open = 0;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// Second half of AskOrDelete. The modal has no close box, and its request flag is cleared only
// when a button is pressed or the shape no longer exists.
void DrawDeleteModal(ShapeContext& context) {
    ShapePanel& panel = context.shapes->panel;
    if (panel.delete_open && !ImGui::IsPopupOpen(kDeleteShapeModal)) ImGui::OpenPopup(kDeleteShapeModal);
    if (!ImGui::BeginPopupModal(kDeleteShapeModal, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    const ParticleShape* shape = FindShape(*context.shapes, panel.delete_key);
    ImGui::Text("%s", shape ? shape->name.text : "");
    ImGui::TextUnformatted(kShapeInUseQuestion);
    bool close = !shape;
    if (ImGui::Button("Delete##deleteshape")) {
        // Queued like an unconfirmed deletion, since DrawShapeViewer may still look the shape up
        // and draw it later in this frame.
        context.shapes->shapes_to_delete.push_back(panel.delete_key);
        close = true;
    }
    ImGui::SameLine();
    if (ImGui::Button("Cancel##deleteshape")) close = true;
    if (close) {
        panel.delete_open = 0;
        panel.delete_key = 0;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// The region a shape's button or viewer shows: the frame for an animated shape.
vesk_atlas_region_t* ShapeRegion(const ParticleShape& shape, uint32_t frame) {
    // The remainder keeps an outdated frame number inside the array: frame 5 of a shape that now
    // has 4 frames shows frame 1. A still shape has no frame array and uses its single region.
    return shape.frame_regions && shape.frame_count ? &shape.frame_regions[frame % shape.frame_count] : shape.region;
}

// One shape's button: the shape's image over an invisible button named by the shape.
bool ShapeButton(ParticleShape& shape, float side) {
    // Taken before the button is submitted, because that moves the cursor on and the image has to
    // be drawn over the button's own rectangle.
    const ImVec2 corner = ImGui::GetCursorScreenPos();
    // ImGui does not accept an empty ID, hence the fallback for a nameless shape. Both lists push
    // the shape's key first, so equal or missing names do not collide.
    const bool pressed = ImGui::InvisibleButton(shape.name.characters() ? shape.name.text : "##unnamed", ImVec2(side, side));
    vesk_atlas_region_t* region = ShapeRegion(shape, shape.current_frame);
    // A region without a bindless index has no texture to draw, so the button shows as an outline
    // that can still be clicked and hovered.
    if (region && region->image_bindless_index) {
        // The texture ID is the region's address, and the draw list holds it until the frame is
        // rendered. The region therefore has to outlive this call, not just the list's loop.
        ImGui::GetWindowDrawList()->AddImage((ImTextureID)region, corner, ImVec2(corner.x + side, corner.y + side));
    } else {
        ImGui::GetWindowDrawList()->AddRect(corner, ImVec2(corner.x + side, corner.y + side), ImGui::GetColorU32(ImGuiCol_Border));
    }
    return pressed;
}

void DrawShapeViewer(ShapeContext& context) {
    ShapePanel& panel = context.shapes->panel;
    const ParticleShape* shape = FindShape(*context.shapes, panel.viewer_key);
    if (!shape) {
        panel.viewer_requested = 0;
        return;
    }
    if (panel.viewer_requested && !ImGui::IsPopupOpen(kShapeViewerPopup)) ImGui::OpenPopup(kShapeViewerPopup);
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(viewport->Pos.x + viewport->Size.x * 0.5f, viewport->Pos.y + viewport->Size.y * 0.5f), ImGuiCond_Appearing,
                            ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopup(kShapeViewerPopup, ImGuiWindowFlags_AlwaysAutoResize)) return;
    // Cleared as soon as the popup is up, unlike the rename and delete flags, so that closing the
    // viewer does not open it again on the next frame.
    panel.viewer_requested = 0;
    const int32_t frames = shape->frame_count > 1 ? (int32_t)shape->frame_count : 1;
    vesk_atlas_region_t* region = ShapeRegion(*shape, (uint32_t)panel.viewer_frame);
    // At least one pixel each way, so a shape with no size yet still gives the popup something to
    // lay out.
    const ImVec2 size(shape->size[0] > 1.0f ? shape->size[0] : 1.0f, shape->size[1] > 1.0f ? shape->size[1] : 1.0f);
    if (region && region->image_bindless_index) {
        ImGui::Image((ImTextureID)region, size, ImVec2(region->uv[0], region->uv[1]), ImVec2(region->uv[2], region->uv[3]));
    } else {
        ImGui::Dummy(size);
    }
    if (frames > 1) {
        // Centres the selector under a wide image: with 500 pixels available it moves right by
        // (500 - 200) / 2 = 150. In a narrower popup it stays at the left edge.
        if (ImGui::GetContentRegionAvail().x > kViewerSelectorWidth)
            ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (ImGui::GetContentRegionAvail().x - kViewerSelectorWidth) * 0.5f);
        ImGui::SetNextItemWidth(kViewerSelectorWidth);
        // Unbounded, so a drag past either end wraps around below.
        ImGui::DragInt("##Current Frame", &panel.viewer_frame, 0.1f, 0, 0, "%d");
        // A C++ remainder keeps the sign of the dividend, so the frame count is added before the
        // second remainder. With 8 frames, -1 becomes -1 + 8 = 7, and 8 becomes 0.
        panel.viewer_frame = ((panel.viewer_frame % frames) + frames) % frames;
    }
    CloseMenuOnEscape(context.ui);
    ImGui::EndPopup();
}

// "Load" and the options button, with the modals' button look.
void DrawLoadBar(ShapeContext& context, bool in_popup) {
    ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_BorderShadow, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6.0f, 16.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(14.0f, 10.0f));
    // The list's popup flag doubles as the assign flag: a shape loaded from the popup goes to the
    // edited emitter, one loaded from the pane only joins the library.
    if (ImGui::Button("Load")) LoadShape(context, in_popup, nullptr);
    ImGui::SameLine();
    char options[32];
    // ImGui takes the ID from the part after "###", so the button keeps its identity whatever icon
    // stands before it.
    snprintf(options, sizeof(options), "%s###shapeoptions", kIconChooseEmitter);
    if (ImGui::Button(options)) ImGui::OpenPopup(kShapeOptionsPopup);
    // Popped before the menu begins, so the button padding and hidden borders do not carry over
    // into it.
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor(2);
    if (ImGui::BeginPopup(kShapeOptionsPopup)) {
        DrawShapeOptionsMenu(context);
        CloseMenuOnEscape(context.ui);
        ImGui::EndPopup();
    }
}

// Buttons per row of a shape list; at least 1.
uint32_t ShapeColumns(float row_width, float side) {
    // A button and its gap take 70 pixels at scale 1, so a 300 pixel row gives 4.28, cut to 4. The
    // floor of 1 matters because DrawImportShapes divides by the result.
    const float columns = row_width / (side + kButtonRoomPerFrame);
    return columns >= 1.0f ? (uint32_t)columns : 1u;
}

} // namespace

// Divides the image's area by the frame's: 256 x 256 with 64 x 64 frames gives 16, and 1024 x 1024
// with 16 x 16 frames gives 4096, capped to 256. A frame larger than the image gives 0, raised to
// 1, which FramesFitImage then refuses.
ImportFrames FramesForSize(uint32_t image_width, uint32_t image_height, int32_t frame_width, int32_t frame_height) {
    ImportFrames frames = {frame_width < 1 ? 1 : frame_width, frame_height < 1 ? 1 : frame_height, 1};
    const uint64_t count = (uint64_t)image_width * image_height / ((uint64_t)frames.width * (uint64_t)frames.height);
    frames.count = count < 1 ? 1 : count > kImportMaxFrames ? kImportMaxFrames : (uint32_t)count;
    return frames;
}

// Counts whole cells per row and column: a 100 x 100 image with 30 x 30 frames has 3 x 3 = 9, so 9
// frames fit and 10 do not.
bool FramesFitImage(uint32_t image_width, uint32_t image_height, const ImportFrames& frames) {
    // Has to come first: a zero side would divide by zero, and a negative one would turn into a
    // huge unsigned number.
    if (frames.width < 1 || frames.height < 1 || frames.count < 1) return false;
    return (uint64_t)(image_width / (uint32_t)frames.width) * (image_height / (uint32_t)frames.height) >= frames.count;
}

void GiveShapeToEditedEmitter(ShapeContext& context, const ParticleShape& shape) {
    vyr_effect_descriptor_s* target = EditedEmitter(context);
    if (!target || !vyr_GetSharedProperties(target) || !context.edit.document->library) return;
    // The shape from its first frame to its last, one value the door writes: it links the emitter to
    // the shape and takes its image to the GPU, and the previewed effect restarts with it. One
    // revision of the emitter, when its effect keeps a history.
    static const char* const kShapeKeys[3] = {"image_hash", "image_start_frame", "image_end_frame"};
    char key[32], end_frame[32];
    snprintf(key, sizeof key, "%llu", (unsigned long long)shape.key);
    // Frames are numbered from 0, so 16 frames end at 15. The check keeps a count of 0 from
    // wrapping round to the largest unsigned value.
    snprintf(end_frame, sizeof end_frame, "%f", (double)(shape.frame_count ? shape.frame_count - 1 : 0));
    const char* const values[3] = {key, "0", end_frame};
    // The edit only points at the key and frame texts in this function's local buffers, so it must
    // not be kept beyond this call.
    Edit edit;
    edit.descriptor = target;
    edit.tier = vyr_change_tier_restart;
    edit.keys = kShapeKeys;
    edit.values = values;
    edit.key_count = 3;
    if (context.edit.selection->edited_emitter_data) {
        edit.record = EditRecord_Properties;
        edit.name = "image";
        edit.value_override = shape.name.text;
    }
    ApplyEdit(context.edit, edit);
}

void DrawShapes(ShapeContext& context, bool in_popup) {
    Shapes& shapes = *context.shapes;
    DrawLoadBar(context, in_popup);
    // While a request or file operation is under way the map is not read. The rename and delete
    // modals and the viewer, drawn at the end, are skipped with the list.
    if (context.jobs->request_code.load() != 0 || context.jobs->file_op_pending) return;
    const float scale = UiScale(context);
    const float side = kShapeButtonSide * scale;
    const float row_width = ImGui::GetContentRegionAvail().x;
    const uint64_t current = EditedEmitter(context) ? vyr_GetSharedProperties(EditedEmitter(context))->image_hash : 0;
    // A copy of the keys: a click may change the map (an import, a deletion queue).
    std::vector<uint64_t> keys;
    for (const ParticleShape& shape : shapes.library_shapes.data) keys.push_back(shape.key);
    float used = 0.0f;
    for (uint64_t key : keys) {
        ParticleShape* shape = FindShape(shapes, key);
        if (!shape) continue;
        // Not calling SameLine is what starts a new row. With a side of 64 in a 300 pixel row,
        // `used` is 280 after four buttons; a fifth would reach 344, so it goes to the next row.
        if (used > 0.0f && used + side > row_width) used = 0.0f;
        else if (used > 0.0f) ImGui::SameLine();
        ImGui::PushID((const void*)(uintptr_t)key);
        // A shape being converted can be neither given to an emitter nor changed until it lands.
        uint32_t target = 0;
        const bool busy = ShapeConversionInFlight(key, &target);
        ImGui::BeginDisabled(busy);
        const bool pressed = ShapeButton(*shape, side) && !busy;
        ImGui::EndDisabled();
        if (busy) {
            DrawShapeBusyOverlay(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), scale);
            // ImGui reports a disabled item as not hovered unless this flag is given, and the
            // tooltip is what tells the user why the button does not respond.
            if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
                ImGui::SetTooltip("%s\nConverting to %s...", shape->name.text, ShapeFormatName(target));
        } else {
            if (ImGui::IsItemHovered()) {
                if (shape->frame_count > 1) {
                    const float x = (ImGui::GetMousePos().x - ImGui::GetItemRectMin().x) / side;
                    // The pointer's position across the button picks the frame: 40 pixels into a
                    // 64 pixel button with 8 frames is 0.625 x 8 = 5. The remainder brings a
                    // position at the very right edge back to frame 0. The button is already
                    // drawn, so the new frame shows on the next one.
                    shape->current_frame = (uint32_t)(x * (float)shape->frame_count) % shape->frame_count;
                }
                DrawShapeTooltip(context, *shape);
            }
            if (ImGui::BeginPopupContextItem("##shapemenu", ImGuiPopupFlags_MouseButtonRight)) {
                DrawShapeContextMenu(context, *shape);
                ImGui::EndPopup();
            }
        }
        if (key == current) {
            const ImVec2 max = ImGui::GetItemRectMax();
            ImGui::GetWindowDrawList()->AddCircleFilled(ImVec2(max.x - 6.0f * scale, max.y - 6.0f * scale), 4.0f * scale,
                                                        ImGui::GetColorU32(ImVec4(kCurrentMarkColour[0], kCurrentMarkColour[1], kCurrentMarkColour[2], kCurrentMarkColour[3])));
        }
        ImGui::PopID();
        used += side + kButtonRoomPerFrame;
        if (pressed) {
            // Picking a shape ends the popup; in the pane the list stays open for another pick.
            if (in_popup) ImGui::CloseCurrentPopup();
            GiveShapeToEditedEmitter(context, *FindShape(shapes, key));
        }
    }
    // Imports on their way: a busy placeholder each until the shape lands.
    for (const ShapeImportInFlight& import : PendingShapeImports()) {
        if (used > 0.0f && used + side > row_width) used = 0.0f;
        else if (used > 0.0f) ImGui::SameLine();
        ImGui::PushID((int)import.job_id);
        ImGui::BeginDisabled();
        ImGui::Button(kImportingShapeButton, ImVec2(side + 2.0f, side + 2.0f));
        ImGui::EndDisabled();
        DrawShapeBusyOverlay(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), scale);
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
            ImGui::SetTooltip("%s\nImporting as %s...", import.name.c_str(), ShapeFormatName(import.format));
        ImGui::PopID();
        used += side + kButtonRoomPerFrame;
    }
    ImGui::Dummy(ImVec2(0.0f, 0.0f));
    // Drawn after the loop, outside the IDs pushed per shape, so that each popup is opened and
    // begun under the same ID whichever shape asked for it.
    DrawRenameModal(context);
    DrawDeleteModal(context);
    DrawShapeViewer(context);
}

// While a shape of the Import window is dragged the whole pane takes the drop: it queues the shape's
// import for the start of the next frame.
static void DrawDropTarget(ShapeContext& context) {
    // Only looks at the drag in progress. Without one the pane-wide button is not created, so it
    // cannot take the clicks meant for the shapes.
    const ImGuiPayload* payload = ImGui::GetDragDropPayload();
    if (!payload || !payload->IsDataType(kImportShapePayload)) return;
    const ImVec2 cursor = ImGui::GetCursorPos();
    ImVec2 room = ImGui::GetContentRegionAvail();
    // ImGui refuses an invisible button with a zero side, and a full or scrolled pane can leave no
    // room.
    if (room.x < 1.0f) room.x = 1.0f;
    if (room.y < 1.0f) room.y = 1.0f;
    ImGui::InvisibleButton("shape_window_drop_target", room);
    if (ImGui::BeginDragDropTarget()) {
        if (const ImGuiPayload* dropped = ImGui::AcceptDragDropPayload(kImportShapePayload)) {
            uint64_t key = 0;
            // The payload is raw bytes, so its size is checked before it is copied into the key.
            // On a mismatch the key stays 0, which queues nothing.
            if (dropped->DataSize == (int)sizeof(key)) memcpy(&key, dropped->Data, sizeof(key));
            if (key) QueueTreeTask(context.tree_edits, TreeTask_ImportShape, key, 0, 0);
        }
        ImGui::EndDragDropTarget();
    }
    // Puts the cursor back so that the shape list is laid out over the drop area instead of below
    // it.
    ImGui::SetCursorPos(cursor);
}

void DrawShapeModals(ShapeContext& context) {
    DrawReadImageModal(context);
    DrawShapeNameModal(context);
    DrawImportShapeModal(context);
    DrawConvertShapeModal(context);
    DrawConvertAllShapesModal(context);
}

bool DrawShapesTab(PaneLayer* panes, ShapeContext& context) {
    const bool shown = BeginPaneWindow(panes, kShapesWindow, nullptr, 0);
    if (shown && context.jobs->request_code.load() == vyrRequest_None) {
        DrawDropTarget(context);
        DrawShapes(context, false);
    }
    // ImGui needs an End for each window begun, even when the window is collapsed or hidden and
    // nothing was drawn in it.
    ImGui::End();
    return shown;
}

void DrawImportShapes(const ShapeContext& context, bool in_popup) {
    Shapes& shapes = *context.shapes;
    if (ImGui::Button("Import All Shapes")) QueueTreeTask(context.tree_edits, TreeTask_ImportAllShapes, 0, 0, 0);
    if (context.jobs->request_code.load() != 0 || context.jobs->file_op_pending) return;
    const float side = kShapeButtonSide * UiScale(context);
    // A popup sizes itself to its contents, so its available width can't decide the columns. Room
    // for 12 buttons is assumed instead: 12 x 70 = 840 pixels at scale 1.
    const float row_width = in_popup ? 12.0f * (side + kButtonRoomPerFrame) : ImGui::GetContentRegionAvail().x;
    const uint32_t columns = ShapeColumns(row_width, side);
    uint32_t drawn = 0;
    for (ParticleShape& shape : shapes.import_shapes.data) {
        // Skipped before `drawn` is advanced, so leaving out the default shape makes no gap in the
        // grid.
        if (shape.key == context.edit.document->import_default_shape_key) continue;
        if (drawn % columns != 0) ImGui::SameLine();
        ++drawn;
        ImGui::PushID((const void*)(uintptr_t)shape.key);
        // The result is ignored: a click does nothing here, and a shape is imported by dragging it
        // or with the button above.
        ShapeButton(shape, side);
        if (ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceNoDisableHover | ImGuiDragDropFlags_SourceNoHoldToOpenOthers)) {
            // ImGui copies the payload's bytes, so the drag does not depend on the record staying
            // where it is. DrawDropTarget expects exactly this size.
            ImGui::SetDragDropPayload(kImportShapePayload, &shape.key, sizeof(shape.key));
            ImGui::Text("%s %s", kIconShape, shape.name.text);
            ImGui::EndDragDropSource();
        } else if (ImGui::IsItemHovered()) {
            // Reached only when no drag has started from this button, since a drag shows its own
            // tooltip with the shape's name.
            if (shape.frame_count > 1) {
                const float x = (ImGui::GetMousePos().x - ImGui::GetItemRectMin().x) / side;
                shape.current_frame = (uint32_t)(x * (float)shape.frame_count) % shape.frame_count;
            }
            ImGui::BeginTooltip();
            if (SettingBool(*context.settings, "show_tool_tips")) ImGui::TextUnformatted(ToolTipTextOf(context.ui->tooltips, ToolTip_DragImportShape));
            ImGui::Text("%s (%ipx x %ipx)", shape.name.text, (int)shape.size[0], (int)shape.size[1]);
            if (shape.frame_count > 1) ImGui::Text("Frame: %i / %i", (int)shape.current_frame + 1, (int)shape.frame_count);
            ImGui::EndTooltip();
        }
        ImGui::PopID();
    }
    ImGui::Dummy(ImVec2(0.0f, 0.0f));
}

} // namespace vyr_editor
