// Shape names and use. Shape names become file names in a folder library's "shapes" folder, so a
// name with a path separator, ".." or a control character is refused as well.
#include "shapes/shape_names.h"

#include <ctype.h>
#include <string.h>

#include "shapes/shape_context.h"
#include "shapes/shape_store.h"

namespace vyr_editor {

namespace {

// Guards the calls to vyr_GetSharedProperties in the use checks below: both emitter types draw a
// shape, while any other descriptor is searched through its children alone.
bool IsEmitter(const vyr_effect_descriptor_s* descriptor) {
    return descriptor->type == vyr_type_emitter || descriptor->type == vyr_type_ribbon_emitter;
}

// Works on the name as plain text and touches no file. The ".." test matches anywhere, so "a..b"
// is refused as well as "../a".
bool IsFileNameSafe(const char* name) {
    if (strstr(name, "..")) return false;
    // Read as unsigned char so that bytes from 0x80 up, as in UTF-8 names, don't turn negative
    // where char is signed and fall under the 0x20 test.
    for (const unsigned char* c = (const unsigned char*)name; *c; ++c)
        if (*c == '/' || *c == '\\' || *c < 0x20 || *c == 0x7F) return false;
    return true;
}

// The first library shape record with the name, skipping `skip_key` (0 skips none).
const ParticleShape* FindByName(const Shapes& shapes, const char* name, uint64_t skip_key) {
    for (const ParticleShape& shape : shapes.library_shapes.data)
        if ((skip_key == 0 || shape.key != skip_key) && ShapeNamesEqual(shape.name.text, name)) return &shape;
    return nullptr;
}

// GetIndex answers a missing key with an index outside the array, so the bounds test is what turns
// "not found" into null. The pointer leads into the map's own array; look it up again after shapes
// were added or removed.
vyr_image_data_s* LibraryShape(vyr_library_s* library, uint64_t key) {
    if (!library) return nullptr;
    const uint32_t index = library->particle_shapes.GetIndex(key);
    return index < library->particle_shapes.data.size ? &library->particle_shapes.data[index] : nullptr;
}

// A hidden root ends the search at once, so a shape drawn by its children alone counts as unused.
bool RootUses(uint64_t key, vyr_effect_descriptor_s* root) {
    if (vyr_IsDescriptorHidden(root)) return false;
    if (IsEmitter(root)) {
        const vyr_shared_emitter_properties_s* shared = vyr_GetSharedProperties(root);
        if (shared && shared->image_hash == key) return true;
    }
    return ShapeInUse(key, root->children);
}

bool UsedByLibrary(vyr_library_s* library, uint64_t key) {
    if (!library) return false;
    for (vyr_effect_descriptor_s* root : library->effects)
        if (root && RootUses(key, root)) return true;
    return false;
}

} // namespace

// Ignores case, byte by byte through tolower. Two null names are equal, a null and a text are not.
bool ShapeNamesEqual(const char* a, const char* b) {
    if (!a || !b) return a == b;
    for (; *a && *b; ++a, ++b)
        if (tolower((unsigned char)*a) != tolower((unsigned char)*b)) return false;
    // The loop stops at the end of the shorter name, so equality needs both to end here: "fire"
    // against "Fire.png" compares the terminator with '.' and fails.
    return *a == *b;
}

// Tries numbers from 1 up until no library shape has the name: "smoke.png" gives "smoke_1.png", or
// "smoke_2.png" if that is taken. The name itself is not tested, so callers check ShapeExists
// first.
std::string MakeUniqueShapeName(const Shapes& shapes, const char* name) {
    const std::string whole = name ? name : "";
    std::string base = whole, extension;
    const size_t dot = whole.rfind('.');
    // A dot in first place is no extension: ".png" becomes ".png_1", not "_1.png".
    if (dot != std::string::npos && dot != 0) {
        base = whole.substr(0, dot);
        extension = whole.substr(dot);
    }
    for (uint32_t n = 1;; ++n) {
        const std::string candidate = base + "_" + std::to_string(n) + extension;
        if (!FindByName(shapes, candidate.c_str(), 0)) return candidate;
    }
}

// The first failing rule gives the message, and a valid name empties it. The null test has to stay
// first because strchr and strstr need a real string. The shape with `key` is left out of the
// duplicate test, so it may keep its own name; 0 leaves none out.
bool ShapeNameIsValid(const Shapes& shapes, const char* name, std::string* message, uint64_t key) {
    const char* reason = nullptr;
    if (!name || !name[0]) reason = kShapeNameEmpty;
    else if (strchr(name, ',')) reason = kShapeNameComma;
    else if (!IsFileNameSafe(name)) reason = kShapeNameNotAFileName;
    else if (FindByName(shapes, name, key)) reason = kShapeNameTaken;
    if (message) *message = reason ? reason : "";
    return reason == nullptr;
}

// key_out is written on a match and otherwise keeps the caller's value.
bool ShapeExists(const Shapes& shapes, const char* name, uint64_t* key_out) {
    const ParticleShape* shape = FindByName(shapes, name, 0);
    if (shape && key_out) *key_out = shape->key;
    return shape != nullptr;
}

bool ShapeNameTaken(const Shapes& shapes, const char* name, uint64_t key) { return FindByName(shapes, name, key) != nullptr; }

// The name is held in three places, the editor's shape, the library's shape record and the record
// of its file, and all three change together here. The key stays the same, so emitters keep their
// link.
bool RenameShape(ShapeContext& context, ParticleShape* shape, const char* name) {
    // The exact strcmp lets a change of case through: "Smoke.png" to "smoke.png" passes the
    // duplicate test because the shape's own key is skipped. An identical name returns false.
    if (!shape || !ShapeNameIsValid(*context.shapes, name, nullptr, shape->key) || strcmp(shape->name.text, name) == 0) return false;
    shape->name = vyr_str_t<256>(name);
    vyr_library_s* library = context.edit.document->library;
    if (vyr_image_data_s* record = LibraryShape(library, shape->key)) record->name = vyr_str_t<256>(name);
    // The library's record of the shape's file follows, or a folder library's reload and the
    // on-open check would look for the file under the old name.
    if (library) vyr_RecordShapeFile(library, shape->key, name, shape->file_bytes.data, shape->file_bytes.size);
    return true;
}

// Searches depth first and stops at the first emitter with the key. A hidden descriptor is skipped
// with everything below it.
bool ShapeInUse(uint64_t key, const vyr_vector_t<vyr_effect_descriptor_s*>& descriptors) {
    for (vyr_effect_descriptor_s* descriptor : descriptors) {
        if (!descriptor || vyr_IsDescriptorHidden(descriptor)) continue;
        if (IsEmitter(descriptor)) {
            const vyr_shared_emitter_properties_s* shared = vyr_GetSharedProperties(descriptor);
            if (shared && shared->image_hash == key) return true;
        }
        if (ShapeInUse(key, descriptor->children)) return true;
    }
    return false;
}

// Uses the same test as ClearUnusedShapes, so the number matches what that would queue. The
// default shape is left out even when no emitter draws it.
uint32_t CountUnusedShapes(ShapeContext& context) {
    uint32_t unused = 0;
    for (const ParticleShape& shape : context.shapes->library_shapes.data)
        if (shape.key != context.edit.document->default_shape_key && !UsedByLibrary(context.edit.document->library, shape.key)) ++unused;
    return unused;
}

// Queues keys and removes nothing, since removing here would change the array being walked.
// RemoveShapesMarkedForDeletion does the rest.
void ClearUnusedShapes(ShapeContext& context) {
    for (const ParticleShape& shape : context.shapes->library_shapes.data)
        if (shape.key != context.edit.document->default_shape_key && !UsedByLibrary(context.edit.document->library, shape.key))
            context.shapes->shapes_to_delete.push_back(shape.key);
}

// Empties the queue in one pass and applies one library edit for the whole batch. While a
// recording is busy it returns with the queue intact, so a later call picks it up.
void RemoveShapesMarkedForDeletion(ShapeContext& context) {
    Shapes& shapes = *context.shapes;
    // A sprite recording's thread reads the shape images: they wait in the queue until it is collected.
    if (shapes.shapes_to_delete.empty() || context.recording_busy->load()) return;
    vyr_library_s* library = context.edit.document->library;
    for (uint64_t key : shapes.shapes_to_delete) {
        // Emitters of removed shapes fall back to the default shape, so it stays even if its key
        // was queued.
        if (key == context.edit.document->default_shape_key) continue;
        // Looked up afresh for each key because Remove can move the remaining records. A key
        // queued twice finds no record the second time.
        const uint32_t index = shapes.library_shapes.GetIndex(key);
        if (index < shapes.library_shapes.data.size) {
            ParticleShape& shape = shapes.library_shapes.data[index];
            // File bytes and image are released before Remove, while the reference still names
            // this record.
            shape.file_bytes.Free();
            // Images of the preset store stay: the preset library still draws them.
            if (shape.image && shape.image->store == &shapes.library_shape_images) FreeShapeImage(shape.image);
            shapes.library_shapes.Remove(key);
        }
        if (library) vyr_RemoveLibraryShape(library, key);
    }
    shapes.shapes_to_delete.clear();
    if (!library) return;
    // The door links the emitters of a removed shape to the default shape; the preview takes the image rows again.
    Edit edit = LibraryEdit(EditShow_Restart);
    edit.derive = EditDerive_ShapeRefs;
    edit.gpu = EditGpu_ShapeImages;
    ApplyLibraryEdit(context.edit, edit);
    vyr_effect_descriptor_s* effect = context.edit.selection->edited_effect;
    if (effect && effect->sprite_sheet_settings < library->sprite_sheet_settings.size)
        library->sprite_sheet_settings[effect->sprite_sheet_settings].animation_flags |= VYR_SPRITE_SHEET_NEEDS_RECORDING;
}

// Walks the whole tree, children included, whether or not the descriptor itself was changed. The
// frame range goes back to 0 because it belonged to the missing shape.
void ReAssignMissingShapes(ShapeContext& context, vyr_effect_descriptor_s* descriptor) {
    if (!descriptor) return;
    vyr_library_s* library = context.edit.document->library;
    vyr_shared_emitter_properties_s* shared = IsEmitter(descriptor) ? vyr_GetSharedProperties(descriptor) : nullptr;
    if (shared && descriptor->common.image && !LibraryShape(library, descriptor->common.image->image_hash)) {
        descriptor->common.image = LibraryShape(library, context.edit.document->default_shape_key);
        shared->image_start_frame = 0.0f;
        descriptor->common.image_end_frame = 0.0f;
    }
    for (vyr_effect_descriptor_s* child : descriptor->children) ReAssignMissingShapes(context, child);
}

// Goes by the stored key, not by the old image pointer, and handles this one descriptor without
// its children. If the library has the key, the pointer is refreshed and the frame settings stay.
void RelinkOrResetEmitterImage(ShapeContext& context, vyr_effect_descriptor_s* descriptor) {
    vyr_shared_emitter_properties_s* shared = descriptor ? vyr_GetSharedProperties(descriptor) : nullptr;
    if (!shared) return;
    vyr_library_s* library = context.edit.document->library;
    if (vyr_image_data_s* record = LibraryShape(library, shared->image_hash)) {
        descriptor->common.image = record;
        return;
    }
    shared->image_start_frame = 0.0f;
    shared->image_hash = context.edit.document->default_shape_key;
    descriptor->common.image = LibraryShape(library, context.edit.document->default_shape_key);
    // Frames count from 0, so a default shape of 16 frames ends at 15 and a single image at 0.
    // With no default record the image is null and the end frame 0.
    descriptor->common.image_end_frame = descriptor->common.image ? descriptor->common.image->frame_count - 1.0f : 0.0f;
}

// Sets pointer and key together, so a later relink by key finds the same shape. Without a library
// record for the shape nothing is changed.
void AssignShapeToEmitter(ShapeContext& context, vyr_effect_descriptor_s* descriptor, const ParticleShape& shape) {
    vyr_shared_emitter_properties_s* shared = descriptor ? vyr_GetSharedProperties(descriptor) : nullptr;
    vyr_image_data_s* record = LibraryShape(context.edit.document->library, shape.key);
    if (!shared || !record) return;
    descriptor->common.image = record;
    shared->image_hash = shape.key;
    record->frame_count = (float)shape.frame_count;
}

} // namespace vyr_editor
