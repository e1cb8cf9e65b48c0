// Preset effects and emitters: the preset library the resource package carries
// ("preset_emitters.vyr", built from the folder library editor/presets), and the commands that copy
// one of its emitters into the open library, wrapped in a new effect or added to the edited one.
#include "library/library.h"
#include "curves/curves.h"
#include "library/library_context.h"

#include <imgui.h>

#include "shapes/shape_names.h"
#include "shapes/shape_store.h"
#include "shapes/shapes_panel.h"

namespace vyr_editor {

constexpr const char* kPresetEntry = "preset_emitters.vyr";
constexpr const char* kPresetLibraryName = "preset_effects.vyr";
constexpr const char* kNewEffectName = "New Effect";

bool LoadPresetLibrary(const LibraryContext& context, const void* bytes, uint32_t size) {
    Document* document = context.edit.document;
    const PresetPreviewHooks& preset_preview = context.preview_seams.preset_preview;
    if (preset_preview.forget) preset_preview.forget(preset_preview.user); // the previewed emitter goes with the old presets
    if (document->preset_library) vyr_FreeLibrary(document->preset_library);
    document->preset_library = nullptr;
    Shapes* shapes = context.shapes.shapes;
    ClearShapes(&shapes->preset_shapes, nullptr);
    FreeShapeImages(&shapes->preset_shape_images);
    if (!bytes || size == 0) return false;
    // The presets' shapes go to the preset map and store: a new or opened library leaves them.
    vyr_library_s* presets = vyr_LoadEffectLibraryFromMemory(bytes, size, PresetShapeLoader, EditorShapeUV, shapes);
    if (!presets) return false;
    // A damaged preset library is still what there is to offer, but it is said.
    if (presets->error_status) printf("The preset library loaded with error flags 0x%x.\n", presets->error_status);
    MigrateRibbonEmissionTypes(presets);
    vyr_ReindexLibrary(presets);
    vyr_UpdateLibraryEffectPaths(presets);
    presets->file_path.SetText(kPresetLibraryName);
    presets->name = vyr_str_t<256>(kPresetLibraryName);
    presets->unsaved_changes = 0;
    document->preset_library = presets;
    vyr_library_render_resources_s* resources = context.preview_seams.preset_resources;
    if (resources && resources->context) {
        UploadPendingShapeImages(&shapes->preset_shape_images, resources);
        PrepareColorRamps(presets, resources);
        UpdateGPUImageData(resources, presets);
    }
    return true;
}

bool LoadPresetEffects(const LibraryContext& context) {
    vyr_stream_s stream = {};
    const bool read = ReadResourceStream(kPresetEntry, kPresetEntry, &stream) && stream.size > 0;
    const bool loaded = LoadPresetLibrary(context, read ? stream.data : nullptr, read ? (uint32_t)stream.size : 0);
    stream.Free();
    return loaded;
}

// The shape a preset copy draws when no shape is given: the preset's own, copied from the preset
// library when the open library lacks it, else the built-in shape. Null when there is neither.
static const ParticleShape* preset_shape_of(LibraryContext& context, vyr_effect_descriptor_s* copy) {
    Shapes& shapes = *context.shapes.shapes;
    const vyr_shared_emitter_properties_s* shared = vyr_GetSharedProperties(copy);
    const uint64_t key = shared ? shared->image_hash : 0;
    if (key && !FindLibraryShape(shapes, key)) CopyPresetShape(context.shapes, key);
    const ParticleShape* shape = key ? FindLibraryShape(shapes, key) : nullptr;
    return shape ? shape : FindLibraryShape(shapes, context.edit.document->default_shape_key);
}

// The placed copy is linked to its shape record in the open library.
static void link_shape(LibraryContext& context, vyr_effect_descriptor_s* placed, const ParticleShape* shape) {
    if (!placed || !shape) return;
    AssignShapeToEmitter(context.shapes, placed, *shape);
}

// The copy's first and last shape frames: from the shape, or frame 0 of the built-in shape.
static void set_shape_frames(vyr_effect_descriptor_s* emitter, const ParticleShape* shape) {
    if (vyr_shared_emitter_properties_s* shared = vyr_GetSharedProperties(emitter)) {
        shared->image_start_frame = 0.0f;
        if (shape) shared->image_hash = shape->key;
    }
    emitter->common.image_end_frame = shape && shape->frame_count > 0 ? (float)(shape->frame_count - 1) : 0.0f;
}

static void finish_new_effect(LibraryContext& context) {
    vyr_ReindexLibrary(context.edit.document->library);
    ReIndexRootParent(context.edit.history, context.edit.document->library);
    // The door derives the new effect's paths and every compute node; the graph lookups go again.
    Edit edit = LibraryEdit(EditShow_None);
    edit.derive = EditDerive_EffectPaths | EditDerive_AllNodes;
    edit.gpu = EditGpu_GraphLookups;
    ApplyLibraryEdit(context.edit, edit);
}

// A new effect of the open library with its own records and default graphs, holding `emitter`.
static vyr_effect_descriptor_s* new_effect_around(vyr_library_s* library, vyr_effect_descriptor_s* emitter,
                                                  const vyr_vector_t<vyr_effect_descriptor_s*>& siblings) {
    const vyr_str_t<64> name = FindNewEffectName(siblings, vyr_str_t<64>(kNewEffectName));
    vyr_effect_descriptor_s* effect = vyr_CreateEffectDescriptor(vyr_type_effect);
    if (!effect) return nullptr;
    vyr_SetDescriptorName(effect, name.c_str());
    effect->library = library;
    effect->common.emitter_properties = vyr_AllocateParticleEmitterProperties(library);
    effect->common.shared_properties = vyr_AllocateSharedProperties(library);
    effect->common.graph_list = vyr_AddLibraryGraphs(library, vyr_type_effect);
    effect->common.transform_graph_list = vyr_AddLibraryTransformGraphs(library);
    vyr_AddSpriteSheetSettings(library, effect);
    vyr_AddSpriteDataSettings(library, effect);
    vyr_AddPreviewCameraSettings(library, effect);
    vyr_ResetEffectGraphs(effect, true);
    vyr_ResetTransformGraphs(effect, true);
    vyr_AddEmitterToEffect(effect, emitter, emitter->type);
    return effect;
}

vyr_effect_descriptor_s* CreateLibraryEffect(LibraryContext& context, vyr_effect_descriptor_s* emitter, const ParticleShape* shape) {
    vyr_library_s* library = context.edit.document->library;
    if (shape) set_shape_frames(emitter, shape);
    vyr_effect_descriptor_s* effect = new_effect_around(library, emitter, library->effects);
    if (!effect) return nullptr;
    effect->uid = ++library->uid;
    vyr_AddLibraryEffect(library, effect);
    context.pane->scroll_to_end = true;
    finish_new_effect(context);
    context.edit.selection->selected_tree_node = effect;
    SetCurrentEffect(context.edit, effect);
    context.edit.selection->edited_emitter = nullptr;
    UnSetCurrentGraph(context.curves);
    context.tree_edits->refresh_requested = true;
    return effect;
}

vyr_effect_descriptor_s* CreateEffectInFolder(LibraryContext& context, vyr_effect_descriptor_s* folder, vyr_effect_descriptor_s* emitter,
                                              const ParticleShape* shape) {
    vyr_library_s* library = context.edit.document->library;
    set_shape_frames(emitter, shape);
    vyr_effect_descriptor_s* effect = new_effect_around(library, emitter, folder->children);
    if (!effect) return nullptr;
    effect->uid = ++library->uid;
    vyr_AddEffectToEmitter(folder, effect);
    context.edit.selection->selected_tree_node = effect;
    finish_new_effect(context);
    return effect;
}

void MenuAddPresetEffect(LibraryContext& context, vyr_effect_descriptor_s* preset, bool into_folder, const ParticleShape* shape) {
    vyr_library_s* library = context.edit.document->library;
    if (!library || !preset || !vyr_IsEmitter(preset)) return;
    LetGoOfEditStage(context.edit); // the clone moves the library's records
    vyr_effect_descriptor_s* copy = vyr_CloneEmitter(preset, library, VYR_CLONE_EDITOR_FLAGS);
    if (!copy) return;
    copy->parent = nullptr;
    if (!shape) shape = preset_shape_of(context, copy);
    const uint64_t shape_key = shape ? shape->key : 0;
    set_shape_frames(copy, shape);
    vyr_effect_descriptor_s* folder = context.edit.selection->selected_tree_node;
    if (into_folder && folder && folder->type == vyr_type_folder) {
        RequestTreeRow(context.edit.history, GetEmitterData(context.edit.history, folder), true);
        vyr_effect_descriptor_s* effect = CreateEffectInFolder(context, folder, copy, shape);
        if (effect) {
            SetCurrentEffect(context.edit, effect);
        } else {
            vyr_FreeDescriptor(copy);
            copy = nullptr;
        }
    } else if (!CreateLibraryEffect(context, copy, shape)) {
        vyr_FreeDescriptor(copy);
        copy = nullptr;
    }
    if (!copy) return;
    link_shape(context, copy, FindLibraryShape(*context.shapes.shapes, shape_key));
    // The door derives the linked copy's image index; the preview takes the library's properties and
    // graph lookups to the GPU again.
    Edit edit = LibraryEdit(EditShow_None);
    edit.descriptor = copy;
    edit.derive = EditDerive_ImageIndex;
    edit.gpu = EditGpu_Properties | EditGpu_GraphLookups;
    ApplyLibraryEdit(context.edit, edit);
}

void MenuAddPresetEmitter(LibraryContext& context, vyr_effect_descriptor_s* preset, const ParticleShape* shape) {
    vyr_library_s* library = context.edit.document->library;
    if (!library || !preset || !vyr_IsEmitter(preset) || !EffectIsBeingEdited(context.edit.selection)) return;
    LetGoOfEditStage(context.edit); // the clone moves the library's records
    vyr_effect_descriptor_s* copy = vyr_CloneEmitter(preset, library, VYR_CLONE_EDITOR_FLAGS);
    if (!copy) return;
    copy->parent = nullptr;
    bool stays_inside = true;
    vyr_effect_descriptor_s* placed = PlaceCopy(context, copy, &stays_inside, nullptr);
    if (!placed) return;
    if (!shape) shape = preset_shape_of(context, placed);
    set_shape_frames(placed, shape);
    const bool linked = vyr_IsEmitter(placed) && shape;
    if (linked) link_shape(context, placed, shape);
    SettlePlacedCopy(context, placed, linked ? (uint32_t)EditDerive_ImageIndex : 0u);
    SetCurrentEmitter(context.edit, placed, placed->parent);
    context.edit.selection->selected_tree_node = placed;
    if (stays_inside) RecordAddedCopy(context, placed, "added");
}

// The items of one preset effect: its emitters.
static void preset_items(LibraryContext& context, vyr_effect_descriptor_s* effect, bool as_effect, bool into_folder, const ParticleShape* shape) {
    for (vyr_effect_descriptor_s* child : effect->children) {
        if (!vyr_IsEmitter(child) || vyr_IsDescriptorHidden(child)) continue;
        const bool chosen = ImGui::MenuItem(child->name.c_str());
        const PresetPreviewHooks& preview = context.preview_seams.preset_preview;
        if (ImGui::IsItemHovered() && preview.show) preview.show(preview.user, child);
        if (!chosen) continue;
        if (as_effect) MenuAddPresetEffect(context, child, into_folder, shape);
        else MenuAddPresetEmitter(context, child, shape);
    }
}

void PresetEmitterMenu(LibraryContext& context, const char* label, bool enabled, bool as_effect, bool into_folder, const ParticleShape* shape) {
    vyr_library_s* presets = context.edit.document->preset_library;
    if (!ImGui::BeginMenu(label, enabled && presets)) return;
    for (vyr_effect_descriptor_s* root : presets->effects) {
        if (!ImGui::BeginMenu(root->name.c_str())) continue;
        if (root->type == vyr_type_folder) {
            for (vyr_effect_descriptor_s* effect : root->children) {
                if (!ImGui::BeginMenu(effect->name.c_str())) continue;
                preset_items(context, effect, as_effect, into_folder, shape);
                ImGui::EndMenu();
            }
        } else {
            preset_items(context, root, as_effect, into_folder, shape);
        }
        ImGui::EndMenu();
    }
    ImGui::EndMenu();
}

} // namespace vyr_editor
