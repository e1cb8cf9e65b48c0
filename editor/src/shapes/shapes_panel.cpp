// The Shapes window, its modals and the shape import dialog. A shape that emitters of the library
// draw is deleted only after "Delete Shape?" is answered, so a stray click in the context menu does
// not silently switch emitters to the default shape. The import dialog refuses a frame side of 0
// (a halved side of 1 stays 1) and frame layouts whose frames do not all fit the image's grid.
#include "shapes/shapes_panel.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include <imgui.h>

#include "editor.h"
#include "interface/icons.h"
#include "shapes/shape_files.h"
#include "shapes/shape_formats.h"
#include "shapes/shape_names.h"
#include "shapes/shape_store.h"

namespace vyr_editor {

namespace {

constexpr float kShapeButtonSide = 64.0f;      // x the interface scale
constexpr float kButtonRoomPerFrame = 6.0f;    // item spacing between buttons
constexpr int kRenameCharacters = 62;          // "##NewNameShape" buffer size
constexpr float kGridColour[4] = {1.0f, 0.0f, 0.0f, 1.0f};

ParticleShape* FindShape(Shapes& shapes, uint64_t key) {
    const uint32_t index = shapes.library_shapes.GetIndex(key);
    return index < shapes.library_shapes.data.size ? &shapes.library_shapes.data[index] : nullptr;
}

// The edited particle emitter, else the edited ribbon emitter; null when neither.
vyr_effect_descriptor_s* EditedEmitter(Editor* editor) {
    Selection& selection = editor->selection;
    if (!selection.edited_effect) return nullptr;
    return selection.edited_emitter ? selection.edited_emitter : selection.edited_ribbon;
}

void DrawShapeTooltip(Editor* editor, ParticleShape& shape) {
    ImGui::BeginTooltip();
    ImGui::Text("%s (%ipx x %ipx)", shape.name.text, (int)shape.size[0], (int)shape.size[1]);
    if (shape.frame_count > 1) ImGui::Text("Frame: %i / %i", (int)shape.current_frame + 1, (int)shape.frame_count);
    ImGui::Text("Format: %s", ShapeFormatName(shape.format));
    ImGui::Text("%llu", (unsigned long long)shape.key);
    vyr_library_s* library = editor->document.library;
    if (!library || !ShapeInUse(shape.key, library->effects)) ImGui::TextUnformatted("This shape is not used");
    ImGui::EndTooltip();
}

void AskOrDelete(Editor* editor, const ParticleShape& shape) {
    vyr_library_s* library = editor->document.library;
    if (library && ShapeInUse(shape.key, library->effects)) {
        editor->shapes.panel.delete_key = shape.key;
        editor->shapes.panel.delete_open = 1;
        return;
    }
    editor->shapes.shapes_to_delete.push_back(shape.key);
}

void DrawShapeContextMenu(Editor* editor, ParticleShape& shape) {
    ShapePanel& panel = editor->shapes.panel;
    const bool is_default = shape.key == editor->shapes.default_shape_key;
    if (ImGui::MenuItem("Delete Shape", nullptr, false, !is_default)) AskOrDelete(editor, shape);
    if (ImGui::MenuItem("Rename##renameshape", nullptr, false, !is_default)) {
        panel.rename_buffer = shape.name;
        panel.rename_key = shape.key;
        panel.rename_open = 1;
    }
    // Only a library kept as a folder has shape files to reload; that belongs to the library files.
    ImGui::MenuItem("Reload from Disk##reloadshape", nullptr, false, false);
}

void DrawRenameModal(Editor* editor) {
    ShapePanel& panel = editor->shapes.panel;
    if (panel.rename_open && !ImGui::IsPopupOpen(kRenameShapeModal)) ImGui::OpenPopup(kRenameShapeModal);
    bool open = true;
    if (!ImGui::BeginPopupModal(kRenameShapeModal, &open, ImGuiWindowFlags_AlwaysAutoResize)) return;
    ParticleShape* shape = FindShape(editor->shapes, panel.rename_key);
    char text[kRenameCharacters] = {};
    snprintf(text, sizeof(text), "%s", panel.rename_buffer.text);
    const bool entered = ImGui::InputText("##NewNameShape", text, sizeof(text), ImGuiInputTextFlags_EnterReturnsTrue);
    panel.rename_buffer = vyr_str_t<256>(text);
    std::string message;
    const bool valid = shape && ShapeNameIsValid(editor->shapes, text, &message, shape->key);
    if (!valid) ImGui::TextUnformatted(message.c_str());
    if ((entered && valid) || !shape || !open) {
        if (entered && valid && RenameShape(editor, shape, text)) {
            AddNotification(&editor->notifications, kIconInformation, "Shape renamed", "%s", "");
            MakeDirty(editor);
        }
        panel.rename_open = 0;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

void DrawDeleteModal(Editor* editor) {
    ShapePanel& panel = editor->shapes.panel;
    if (panel.delete_open && !ImGui::IsPopupOpen(kDeleteShapeModal)) ImGui::OpenPopup(kDeleteShapeModal);
    if (!ImGui::BeginPopupModal(kDeleteShapeModal, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    const ParticleShape* shape = FindShape(editor->shapes, panel.delete_key);
    ImGui::Text("%s", shape ? shape->name.text : "");
    ImGui::TextUnformatted(kShapeInUseQuestion);
    bool close = !shape;
    if (ImGui::Button("Delete##deleteshape")) {
        editor->shapes.shapes_to_delete.push_back(panel.delete_key);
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

// One shape's button: the shape's image over an invisible button named by the shape.
bool ShapeButton(ParticleShape& shape, float side) {
    const ImVec2 corner = ImGui::GetCursorScreenPos();
    const bool pressed = ImGui::InvisibleButton(shape.name.characters() ? shape.name.text : "##unnamed", ImVec2(side, side));
    vesk_atlas_region_t* region = shape.frame_regions ? &shape.frame_regions[shape.current_frame % shape.frame_count] : shape.region;
    if (region && region->image_bindless_index) {
        ImGui::GetWindowDrawList()->AddImage((ImTextureID)region, corner, ImVec2(corner.x + side, corner.y + side));
    } else {
        ImGui::GetWindowDrawList()->AddRect(corner, ImVec2(corner.x + side, corner.y + side), ImGui::GetColorU32(ImGuiCol_Border));
    }
    return pressed;
}

} // namespace

ImportFrames FramesForSize(uint32_t image_width, uint32_t image_height, int32_t frame_width, int32_t frame_height) {
    ImportFrames frames = {frame_width < 1 ? 1 : frame_width, frame_height < 1 ? 1 : frame_height, 1};
    const uint64_t count = (uint64_t)image_width * image_height / ((uint64_t)frames.width * (uint64_t)frames.height);
    frames.count = count < 1 ? 1 : count > kImportMaxFrames ? kImportMaxFrames : (uint32_t)count;
    return frames;
}

bool FramesFitImage(uint32_t image_width, uint32_t image_height, const ImportFrames& frames) {
    if (frames.width < 1 || frames.height < 1 || frames.count < 1) return false;
    return (uint64_t)(image_width / (uint32_t)frames.width) * (image_height / (uint32_t)frames.height) >= frames.count;
}

void GiveShapeToEditedEmitter(Editor* editor, const ParticleShape& shape) {
    vyr_effect_descriptor_s* target = EditedEmitter(editor);
    vyr_shared_emitter_properties_s* shared = target ? vyr__get_shared_emitter_properties(target) : nullptr;
    if (!shared) return;
    AssignShapeToEmitter(editor, target, shape);
    shared->image_start_frame = 0.0f;
    target->common.image_end_frame = (float)(shape.frame_count ? shape.frame_count - 1 : 0);
    if (editor->selection.edited_emitter_data) {
        vyr_effect_change_t change = BeginPropertyChanges(editor, target);
        AddPropertyChange(target, &change, "image_hash");
        AddPropertyChange(target, &change, "image_start_frame");
        AddPropertyChange(target, &change, "image_end_frame");
        EndPropertyChanges(editor, target, &change, "image", "%s", shape.name.text);
    }
    MakeDirty(editor);
    vyr__update_emitter_states_of_effect(editor->selection.edited_effect);
}

void DrawShapes(Editor* editor, bool in_popup) {
    Shapes& shapes = editor->shapes;
    const float scale = editor->ui.ui_scale > 0.0f ? editor->ui.ui_scale : 1.0f;
    const float side = kShapeButtonSide * scale;
    const float row_width = ImGui::GetContentRegionAvail().x;
    const uint64_t current = EditedEmitter(editor) ? vyr__get_shared_emitter_properties(EditedEmitter(editor))->image_hash : 0;
    // A copy of the keys: a click may change the map (an import, a deletion queue).
    std::vector<uint64_t> keys;
    for (const ParticleShape& shape : shapes.library_shapes.data) keys.push_back(shape.key);
    float used = 0.0f;
    for (uint64_t key : keys) {
        ParticleShape* shape = FindShape(shapes, key);
        if (!shape) continue;
        if (used > 0.0f && used + side > row_width) used = 0.0f;
        else if (used > 0.0f) ImGui::SameLine();
        ImGui::PushID((const void*)(uintptr_t)key);
        const bool pressed = ShapeButton(*shape, side);
        if (ImGui::IsItemHovered()) {
            if (shape->frame_count > 1) {
                const float x = (ImGui::GetMousePos().x - ImGui::GetItemRectMin().x) / side;
                shape->current_frame = (uint32_t)(x * (float)shape->frame_count) % shape->frame_count;
            }
            DrawShapeTooltip(editor, *shape);
        }
        if (ImGui::BeginPopupContextItem("##shapemenu", ImGuiPopupFlags_MouseButtonRight)) {
            DrawShapeContextMenu(editor, *shape);
            ImGui::EndPopup();
        }
        if (key == current) {
            const ImVec2 max = ImGui::GetItemRectMax();
            ImGui::GetWindowDrawList()->AddCircleFilled(ImVec2(max.x - 6.0f * scale, max.y - 6.0f * scale), 4.0f * scale,
                                                        ImGui::GetColorU32(ImVec4(0.86f, 0.31f, 0.02f, 1.0f)));
        }
        ImGui::PopID();
        used += side + kButtonRoomPerFrame;
        if (pressed) {
            if (in_popup) ImGui::CloseCurrentPopup();
            GiveShapeToEditedEmitter(editor, *FindShape(shapes, key));
        }
    }
    ImGui::Dummy(ImVec2(0.0f, 0.0f));
    DrawRenameModal(editor);
    DrawDeleteModal(editor);
}

void DrawShapesTab(Editor* editor) {
    if (ImGui::Begin(kShapesWindow)) {
        if (editor->jobs.request_code.load() == 0) DrawShapes(editor, false);
    }
    ImGui::End();
}

void BeginShapeImport(Editor* editor, vesk_bitmap_t bitmap, const char* name, bool assign_to_emitter) {
    ShapePanel& panel = editor->shapes.panel;
    free(panel.import_bitmap.data);
    panel.import_bitmap = bitmap;
    panel.import_name = vyr_str_t<256>(name ? name : "");
    const ShapePixelAnalysis analysis = AnalyseShapePixels(&bitmap);
    panel.import_format = NarrowestLosslessShapeFormat(analysis);
    panel.import_frame_count = 1;
    panel.import_frame_width = (int32_t)bitmap.width;
    panel.import_frame_height = (int32_t)bitmap.height;
    panel.import_assign_to_emitter = assign_to_emitter;
    panel.import_dialog_open = 1;
}

void DrawImportShapeModal(Editor* editor) {
    ShapePanel& panel = editor->shapes.panel;
    if (panel.import_dialog_open && !ImGui::IsPopupOpen(kImportShapeModal)) ImGui::OpenPopup(kImportShapeModal);
    if (!ImGui::BeginPopupModal(kImportShapeModal, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    const uint32_t image_width = panel.import_bitmap.width, image_height = panel.import_bitmap.height;
    bool resized = false;
    if (ImGui::Button("-##halfwidthsize")) panel.import_frame_width /= 2, resized = true;
    ImGui::SameLine();
    if (ImGui::Button("+##doublewidthsize")) panel.import_frame_width *= 2, resized = true;
    ImGui::SameLine();
    resized |= ImGui::DragInt("Frame Width", &panel.import_frame_width, 1.0f, 2, (int)image_width);
    if (ImGui::Button("-##halfheightsize")) panel.import_frame_height /= 2, resized = true;
    ImGui::SameLine();
    if (ImGui::Button("+##doubleheightsize")) panel.import_frame_height *= 2, resized = true;
    ImGui::SameLine();
    resized |= ImGui::DragInt("Frame Height", &panel.import_frame_height, 1.0f, 2, (int)image_height);
    if (panel.import_frame_width > (int32_t)image_width) panel.import_frame_width = (int32_t)image_width;
    if (panel.import_frame_height > (int32_t)image_height) panel.import_frame_height = (int32_t)image_height;
    if (resized) {
        const ImportFrames frames = FramesForSize(image_width, image_height, panel.import_frame_width, panel.import_frame_height);
        panel.import_frame_width = frames.width;
        panel.import_frame_height = frames.height;
        panel.import_frame_count = frames.count;
    }
    if (ImGui::Button("-##halfframecount")) panel.import_frame_count /= 2;
    ImGui::SameLine();
    if (ImGui::Button("+##doubleframecount")) panel.import_frame_count *= 2;
    ImGui::SameLine();
    if (panel.import_frame_count > kImportMaxFrames) panel.import_frame_count = kImportMaxFrames;
    if (panel.import_frame_count == 0) panel.import_frame_count = 1;
    ImGui::DragScalar("Frame Count", ImGuiDataType_U32, &panel.import_frame_count, 1.0f, nullptr, nullptr);
    if (panel.import_frame_count > kImportMaxFrames) panel.import_frame_count = kImportMaxFrames;
    if (panel.import_frame_count == 0) panel.import_frame_count = 1;
    ImGui::TextDisabled("GPU memory: %.1f KB",
                        (double)ShapeFormatGpuBytes(panel.import_format, panel.import_frame_count, (uint32_t)panel.import_frame_width,
                                                    (uint32_t)panel.import_frame_height) / 1024.0);

    // The frame grid over the image's place, frames left to right, then top to bottom.
    const float longest = (float)(image_width > image_height ? image_width : image_height);
    const float shown = longest < 500.0f ? longest : 500.0f;
    const float aspect = image_height ? (float)image_width / (float)image_height : 1.0f;
    const ImVec2 size = aspect >= 1.0f ? ImVec2(shown, shown / aspect) : ImVec2(aspect * shown, shown);
    const ImVec2 corner = ImGui::GetCursorScreenPos();
    ImGui::Dummy(size);
    const float cell_x = image_width ? panel.import_frame_width * size.x / (float)image_width : 0.0f;
    const float cell_y = image_height ? panel.import_frame_height * size.y / (float)image_height : 0.0f;
    const uint32_t columns = panel.import_frame_width > 0 ? image_width / (uint32_t)panel.import_frame_width : 0;
    for (uint32_t i = 0; columns && i < panel.import_frame_count; ++i) {
        const float x = corner.x + cell_x * (float)(i % columns), y = corner.y + cell_y * (float)(i / columns);
        if (y - corner.y >= size.y) break;
        ImGui::GetWindowDrawList()->AddRect(ImVec2(x, y), ImVec2(x + cell_x, y + cell_y), ImGui::GetColorU32(ImVec4(kGridColour[0], kGridColour[1], kGridColour[2], kGridColour[3])), 0.0f, 0, 2.0f);
    }
    ImGui::Dummy(ImVec2(0.0f, 8.0f));
    const ImportFrames frames = {panel.import_frame_width, panel.import_frame_height, panel.import_frame_count};
    bool close = false;
    if (!FramesFitImage(image_width, image_height, frames)) {
        ImGui::TextUnformatted(kFramesDoNotFit);
    } else if (ImGui::Button("OK##importshape")) {
        AddShapeFromImport(editor);
        close = true;
    }
    if (FramesFitImage(image_width, image_height, frames)) ImGui::SameLine();
    if (ImGui::Button("Cancel##importshape")) close = true;
    if (close || !panel.import_dialog_open) {
        panel.import_dialog_open = 0;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

uint64_t AddShapeFromImport(Editor* editor) {
    ShapePanel& panel = editor->shapes.panel;
    Shapes& shapes = editor->shapes;
    vyr_library_s* library = editor->document.library;
    const ImportFrames frames = {panel.import_frame_width, panel.import_frame_height, panel.import_frame_count};
    if (!library || !panel.import_bitmap.data || !FramesFitImage(panel.import_bitmap.width, panel.import_bitmap.height, frames)) return 0;
    vyr_vector_t<uint8_t> file = {};
    vesk_bitmap_t pixels = {};
    bool ok = CopyShapePixels(&panel.import_bitmap, &pixels);
    if (ok) ConvertShapePixels(&pixels, panel.import_format);
    ok = ok && EncodeShapePixels(&pixels, panel.import_format, frames.count, (uint32_t)frames.width, (uint32_t)frames.height,
                                 SettingBool(editor->settings, "supercompress_block_shapes"), &file);
    if (!ok) {
        free(pixels.data);
        file.free();
        return 0;
    }
    vyr_hasher_s hasher;
    const uint64_t key = vyr_Hash(&hasher, file.data, file.size, 0);
    std::string name = ShapeNameForFormat(panel.import_name.text, panel.import_format);
    if (ShapeNameTaken(shapes, name.c_str(), key)) name = MakeUniqueShapeName(shapes, name.c_str());
    if (FindShape(shapes, key) == nullptr) {
        const float size[2] = {(float)frames.width, (float)frames.height};
        ShapeImage* image = AddShapeImage(&shapes.library_shape_images, &pixels, true, frames.count, (uint32_t)frames.width,
                                          (uint32_t)frames.height, panel.import_format);
        if (frames.count > 1) AddAnimationMemory(&shapes.library_shapes, image, name.c_str(), file.data, file.size, size, frames.count, key);
        else AddShapeMemory(&shapes.library_shapes, image, name.c_str(), file.data, file.size, size, key);
        ParticleShape* shape = FindShape(shapes, key);
        shape->format = panel.import_format;
        AttachShapeBlockLevels(image, &shape->file_bytes);
        vyr_image_data_s record;
        memset((void*)&record, 0, sizeof(record));
        record.name = vyr_str_t<256>(name.c_str());
        record.image_hash = key;
        record.width = size[0];
        record.height = size[1];
        record.frame_count = (float)frames.count;
        record.format = panel.import_format;
        record.image = image->regions;
        library->particle_shapes.SetIndex(key, record);
        vyr__record_library_shape_file(library, key, name.c_str(), file.data, file.size);
        UploadPendingShapeImages(&shapes.library_shape_images, &editor->preview.library_render_resources);
        UpdateGPUImageData(&editor->preview.library_render_resources, library);
        MakeDirty(editor);
    } else {
        free(pixels.data);
    }
    file.free();
    if (panel.import_assign_to_emitter) GiveShapeToEditedEmitter(editor, *FindShape(shapes, key));
    panel.import_assign_to_emitter = 0;
    panel.import_dialog_open = 0;
    return key;
}

} // namespace vyr_editor
