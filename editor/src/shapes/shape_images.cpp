// The GPU image stores of the particle shapes: their CPU-side memory, the editor's shape maps, and
// the main-thread end of a library load. The uploads go to the render-resource set's own store;
// a set that was never created on a device has nothing to upload.
#include "shapes/shapes.h"

#include "editor.h"

namespace vyr_editor {

void FreeShapeImageMemory(ShapeImageStore* store) {
    if (!store) return;
    store->staging.free();
    store->image_ids.free();
}

void FreeLibraryImages(ShapeImageStore* store, vyr_library_render_resources_s* resources) {
    FreeShapeImageMemory(store);
    if (resources && resources->device) vesk_vyr_FreeLibraryImages(resources);
    FreeColorRampImages(resources);
}

void ClearShapes(vyr_storage_map_t<ParticleShape>* shapes, uint32_t* generation) {
    if (generation) __atomic_fetch_add(generation, 1u, __ATOMIC_SEQ_CST);
    if (!shapes) return;
    for (ParticleShape& shape : shapes->data) shape.file_bytes.Free();
    shapes->data.free();
    shapes->map.free();
}

void UploadPendingShapeImages(ShapeImageStore* store, vyr_library_render_resources_s* resources) {
    vesk__vyr_upload_pending_shapes(resources);
}

void PrepareColorRamps(vyr_library_s* library, vyr_library_render_resources_s* resources) {
    vesk__vyr_build_color_ramps_texture(resources, library);
}

// Every shape of the open library whose file the load kept becomes a render image of the set (the
// shape record points at it), pending upload. Nothing for a set without a device.
static void decode_library_shapes(Editor* editor, vyr_library_render_resources_s* resources) {
    vyr_library_s* library = editor->document.library;
    if (!library || !resources->device) return;
    vyr_SetLibraryUVLookup(library, vesk_vyr_GetUV); // the GPU shape rows take each render image's index and UVs
    vyr_storage_map_t<ParticleShape>& files = editor->shapes.library_shapes;
    for (vyr_image_data_s& image : library->particle_shapes.data) {
        const uint32_t index = files.GetIndex(image.image_hash);
        if (index == VYR_NONE) continue;
        const vyr_stream_s& bytes = files.data.data[index].file_bytes;
        vesk_vyr_ShapeLoader(image.name.text, &image, bytes.data, (int)bytes.size, resources);
    }
}

void UpdateLibraryColorRamps(vyr_library_s* library, vyr_library_render_resources_s* resources) {
    if (!library) return;
    vyr__rebuild_library_color_ramps(library);
    if (resources && resources->device) PrepareColorRamps(library, resources);
}

void RelinkEmitterImage(vyr_effect_descriptor_s* descriptor, uint64_t default_key) {
    const vyr_shared_emitter_properties_s* shared = descriptor ? vyr__get_shared_emitter_properties(descriptor) : nullptr;
    if (!shared || !vyr__is_emitter_type(descriptor)) return;
    vyr_storage_map_t<vyr_image_data_s>& shapes = descriptor->library->particle_shapes;
    uint32_t index = shapes.GetIndex(shared->image_hash);
    if (index == VYR_NONE || index >= shapes.data.size) index = shapes.GetIndex(default_key);
    descriptor->common.image = index != VYR_NONE && index < shapes.data.size ? &shapes.data.data[index] : nullptr;
}

void FinishLoadingLibrary(Editor* editor) {
    Preview& preview = editor->preview;
    decode_library_shapes(editor, &preview.library_render_resources);
    UploadPendingShapeImages(&editor->shapes.library_shape_images, &preview.library_render_resources);
    PrepareColorRamps(editor->document.library, &preview.library_render_resources);
    UpdateGPUImageData(&preview.library_render_resources, editor->document.library);
    if (preview.preset_stage) vyr_ClearStage(preview.preset_stage, false);
}

void ReleaseShapes(Shapes* shapes) {
    ClearShapes(&shapes->library_shapes, nullptr);
    ClearShapes(&shapes->import_shapes, nullptr);
    FreeShapeImageMemory(&shapes->library_shape_images);
    FreeShapeImageMemory(&shapes->import_shape_images);
}

} // namespace vyr_editor
