// The GPU image stores of the particle shapes: their CPU-side memory, the editor's shape maps, and
// the main-thread end of a library load. Uploading to the GPU waits for the renderer to be wired
// into the editor: until then the uploads and colour ramps have nothing to do.
#include "editor.h"

namespace vyr_editor {

void FreeShapeImageMemory(ShapeImageStore* store) {
    if (!store) return;
    store->staging.free();
    store->image_ids.free();
}

void ClearShapes(vyr_storage_map_t<ParticleShape>* shapes, uint32_t* generation) {
    if (generation) __atomic_fetch_add(generation, 1u, __ATOMIC_SEQ_CST);
    if (!shapes) return;
    for (ParticleShape& shape : shapes->data) shape.file_bytes.Free();
    shapes->data.free();
    shapes->map.free();
}

void UploadPendingShapeImages(ShapeImageStore* store, vyr_library_render_resources_s* resources) {}

void PrepareColorRamps(vyr_library_s* library, vyr_library_render_resources_s* resources) {}

void Editor::FinishLoadingLibrary() {
    UploadPendingShapeImages(&library_shape_images, &library_render_resources);
    PrepareColorRamps(library, &library_render_resources);
    UpdateGPUImageData(&library_render_resources, library);
    if (preset_stage) vyr_ClearStage(preset_stage, false);
}

} // namespace vyr_editor
