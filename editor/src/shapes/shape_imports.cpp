// Adding a shape to the open library (an imported image, or a shape copied from the import
// library): its image in the library's store, the editor's record, the library's shape record and
// the record of its file, so a folder save writes it. Main thread, between frames.
#include <stdlib.h>
#include <string.h>

#include <string>

#include "interface/notifications.h"
#include "render/render_resources.h"
#include "shapes/shape_context.h"
#include "interface/icons.h"
#include "shape_files/shape_files.h"
#include "shapes/shape_names.h"
#include "shapes/shape_store.h"
#include "shapes/shapes_panel.h"

namespace vyr_editor {

ParticleShape* AddLibraryShape(ShapeContext& context, const NewLibraryShape& added, vesk_bitmap_t* pixels) {
    Shapes& shapes = *context.shapes;
    vyr_library_s* library = context.edit.document->library;
    if (!library) return nullptr;
    const uint32_t frames = added.frame_count > 1 ? added.frame_count : 1;
    const float size[2] = {(float)added.frame_width, (float)added.frame_height};
    ShapeImage* image = AddShapeImage(&shapes.library_shape_images, pixels, true, frames, added.frame_width, added.frame_height, added.format);
    if (!image) return nullptr;
    if (pixels) pixels->data = nullptr; // the image has them now
    if (frames > 1) AddAnimationMemory(&shapes.library_shapes, image, added.name, added.file, added.file_size, size, frames, added.key);
    else AddShapeMemory(&shapes.library_shapes, image, added.name, added.file, added.file_size, size, added.key);
    ParticleShape* shape = FindLibraryShape(shapes, added.key);
    if (!shape) return nullptr;
    shape->format = added.format;
    AttachShapeBlockLevels(image, &shape->file_bytes);
    vyr_image_data_s record;
    memset((void*)&record, 0, sizeof(record));
    record.name = vyr_str_t<256>(added.name);
    record.image_hash = added.key;
    record.width = size[0];
    record.height = size[1];
    record.frame_count = (float)frames;
    record.format = added.format;
    record.image = image->regions;
    library->particle_shapes.SetIndex(added.key, record);
    vyr_RecordShapeFile(library, added.key, added.name, added.file, added.file_size);
    return shape;
}

bool ImportShape(ShapeContext& context, const ParticleShape& source, bool* numbered) {
    Shapes& shapes = *context.shapes;
    if (numbered) *numbered = false;
    if (!context.edit.document->library || FindLibraryShape(shapes, source.key)) return false; // the same image is already in the library
    std::string name = source.name.c_str();
    if (ShapeExists(shapes, name.c_str())) {
        name = MakeUniqueShapeName(shapes, name.c_str());
        if (numbered) *numbered = true;
    }
    // The source lives in the import library's map, which this call does not change.
    const vyr_stream_s& file = source.file_bytes;
    vesk_bitmap_t pixels = {};
    const uint32_t width = source.size[0] > 0.0f ? (uint32_t)source.size[0] : 0, height = source.size[1] > 0.0f ? (uint32_t)source.size[1] : 0;
    if (!file.data || !DecodeShapePixels((const uint8_t*)file.data, (int64_t)file.size, source.format, width, height, &pixels)) {
        NoteUnreadableShape(source.name.c_str(), source.key);
        pixels = {};
    }
    NewLibraryShape added = {name.c_str(), source.key, source.format, source.frame_count, width, height, file.data, file.size};
    ParticleShape* shape = AddLibraryShape(context, added, &pixels);
    free(pixels.data);
    return shape != nullptr;
}

// The library's shapes gained images: the stage lets go of the shapes they move. The edit the caller
// hands the door (ShapesChangedEdit) links the emitters to them and has the preview upload them.
static void UploadAddedShapes(ShapeContext& context) {
    LetGoOfEditStage(context.edit); // the stage runs nothing of the shapes the upload moves
}

uint32_t ImportAllShapes(ShapeContext& context, const vyr_storage_map_t<ParticleShape>& map) {
    uint32_t added = 0, renamed = 0;
    // The keys first: each import adds to the library's map, never to `map`, but a copy keeps it plain.
    vyr_vector_t<uint64_t> keys = {};
    for (const ParticleShape& shape : map.data) keys.push_back(shape.key);
    for (uint64_t key : keys) {
        const uint32_t index = map.GetIndex(key);
        if (index >= map.data.size) continue;
        bool numbered = false;
        if (ImportShape(context, map.data[index], &numbered)) ++added;
        if (numbered) ++renamed;
    }
    keys.free();
    if (renamed)
        AddNotification(context.notifications, kIconShapesChanged, "Shapes renamed",
                        "%u imported shape(s) shared a name with one already in the library and were numbered", renamed);
    if (added) {
        UploadAddedShapes(context);
        ApplyLibraryEdit(context.edit, ShapesChangedEdit());
    }
    return added;
}

// Copies the shapes the emitters of a tree name that the library lacks and the import library has.
static bool import_shapes_of_tree(ShapeContext& context, vyr_effect_descriptor_s* descriptor, vyr_vector_t<uint64_t>* added_keys) {
    bool added = false;
    const vyr_storage_map_t<ParticleShape>& imported = context.shapes->import_shapes;
    const vyr_shared_emitter_properties_s* shared = vyr_IsEmitter(descriptor) ? vyr_GetSharedProperties(descriptor) : nullptr;
    if (shared && !FindLibraryShape(*context.shapes, shared->image_hash)) {
        const uint32_t index = imported.GetIndex(shared->image_hash);
        const bool copied = index < imported.data.size && ImportShape(context, imported.data[index], nullptr);
        if (copied && added_keys) added_keys->push_back(shared->image_hash);
        added |= copied;
    }
    for (vyr_effect_descriptor_s* child : descriptor->children) added |= import_shapes_of_tree(context, child, added_keys);
    return added;
}

bool ImportShapesOfTree(ShapeContext& context, vyr_effect_descriptor_s* descriptor, vyr_vector_t<uint64_t>* added_keys) {
    if (!descriptor || !context.edit.document->library || !import_shapes_of_tree(context, descriptor, added_keys)) return false;
    UploadAddedShapes(context);
    return true;
}

// Copies the shape of `key` from another library's map and uploads it; false when nothing was added.
static bool copy_one_shape(ShapeContext& context, const vyr_storage_map_t<ParticleShape>& map, uint64_t key) {
    const uint32_t index = map.GetIndex(key);
    if (index >= map.data.size || !ImportShape(context, map.data[index], nullptr)) return false;
    UploadAddedShapes(context);
    ApplyLibraryEdit(context.edit, ShapesChangedEdit());
    return true;
}

Edit ShapesChangedEdit(EditShow show) {
    Edit edit = LibraryEdit(show);
    edit.derive = EditDerive_ShapeRefs;
    edit.gpu = EditGpu_ShapeImages;
    return edit;
}

bool ImportOneShape(ShapeContext& context, uint64_t key) { return copy_one_shape(context, context.shapes->import_shapes, key); }

bool CopyPresetShape(ShapeContext& context, uint64_t key) { return copy_one_shape(context, context.shapes->preset_shapes, key); }

bool TakeOutLibraryShape(ShapeContext& context, uint64_t key, vyr_vector_t<ParticleShape>* kept) {
    Shapes& shapes = *context.shapes;
    vyr_library_s* library = context.edit.document->library;
    ParticleShape* shape = FindLibraryShape(shapes, key);
    if (!library || !shape || key == context.edit.document->default_shape_key || ShapeInUse(key, library->effects)) return false;
    // The kept record owns the file bytes; its image and regions go with the library's record.
    ParticleShape copy = *shape;
    copy.image = nullptr;
    copy.region = nullptr;
    copy.frame_regions = nullptr;
    kept->push_back(copy);
    shape->file_bytes = vyr_stream_s{};
    if (shape->image && shape->image->store == &shapes.library_shape_images) FreeShapeImage(shape->image);
    shapes.library_shapes.Remove(key);
    vyr_RemoveLibraryShape(library, key);
    // Emitters in the bin keep the shape's key and draw the default shape until it comes back (by the
    // caller's edit, ShapesChangedEdit).
    return true;
}

uint32_t PutBackLibraryShapes(ShapeContext& context, vyr_vector_t<ParticleShape>* kept) {
    uint32_t added = 0;
    for (const ParticleShape& shape : *kept) added += ImportShape(context, shape, nullptr) ? 1 : 0;
    ForgetKeptShapes(kept);
    if (added) UploadAddedShapes(context);
    return added;
}

void ForgetKeptShapes(vyr_vector_t<ParticleShape>* kept) {
    for (ParticleShape& shape : *kept) shape.file_bytes.Free();
    kept->clear();
}

} // namespace vyr_editor
