// The shape files of a folder library on disk. A folder library keeps each shape as a file that an
// image editor may change while the editor runs: the keys of the shapes the editor had when it
// last opened or wrote the folder (the known shape files) tell its own files from edited ones. An
// edited file is adopted before the next folder save instead of being overwritten, and the shape
// library's reload command reads one shape's file again; a file the editor can't decode is never
// adopted, so the shape keeps what it drew. Everything here runs on the main thread.
#include "library/library.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "interface/notifications.h"
#include "render/render_resources.h"
#include "library/library_files_context.h"
#include "interface/icons.h"
#include "platform/file_paths.h"
#include "shapes/default_shape.h"
#include "shapes/shape_store.h"

namespace vyr_editor {

constexpr const char* kShapesFolder = "shapes"; // the folder library's folder of shape files

// ------------------------------------------------------------------------------------------------
// [SECTION] Known shape files
// ------------------------------------------------------------------------------------------------

void RecordKnownShapeFiles(KnownShapeFiles* known, const Shapes& editor_shapes, const char* folder) {
    known->keys.data.free();
    known->keys.map.free();
    known->folder = folder ? folder : "";
    const vyr_storage_map_t<ParticleShape>& shapes = editor_shapes.library_shapes;
    for (uint32_t i = 0; i < shapes.data.size; i++) known->keys.SetIndex(shapes.data.data[i].key, (uint8_t)1);
}

bool ShapeFileHasUnknownContents(const KnownShapeFiles& known, const char* path, uint64_t expected_key, vyr_stream_s* scratch, uint64_t* hash) {
    scratch->Free();
    vyr_ReadEntireFile(path, scratch, false);
    if (!scratch->data || scratch->size == 0) return false;
    vyr_hasher_s hasher;
    *hash = vyr_Hash(&hasher, scratch->data, scratch->size, 0);
    if (*hash == expected_key) return false;
    return known.keys.GetIndex(*hash) == VYR_NONE;
}

bool FoldersMatch(const char* a, const char* b) {
    if (!a || !b || !a[0] || !b[0]) return false;
    std::error_code error;
    return std::filesystem::equivalent(a, b, error) && !error;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Adopting a shape file
// ------------------------------------------------------------------------------------------------

// The library's record of the shape of `key`; null when it has none.
static vyr_image_data_s* library_shape(vyr_library_s* library, uint64_t key) {
    const uint32_t index = library ? library->particle_shapes.GetIndex(key) : VYR_NONE;
    return index == VYR_NONE ? nullptr : &library->particle_shapes.data.data[index];
}

// The editor's shape of `key` is dropped with its file bytes.
static void drop_editor_shape(vyr_storage_map_t<ParticleShape>* shapes, uint64_t key) {
    const uint32_t index = shapes->GetIndex(key);
    if (index == VYR_NONE) return;
    shapes->data.data[index].file_bytes.Free();
    shapes->Remove(key);
}

// The shape of `key` becomes the shape of `into`, whose file holds the same bytes: emitters take
// the other shape and this one leaves the library and the editor's shape map. Records after the
// removed one moved: the door links every emitter again (EditDerive_ShapeRefs).
static void merge_shape(Shapes* shapes, vyr_library_s* library, uint64_t key, uint64_t into) {
    vyr_WaitForIdleStages();
    for (vyr_shared_emitter_properties_s& shared : library->shared_properties)
        if (shared.image_hash == key) shared.image_hash = into;
    vyr_RemoveLibraryShape(library, key);
    drop_editor_shape(&shapes->library_shapes, key);
}

// The editor's shape of `key` now holds the new file under its new key.
static bool rekey_editor_shape(vyr_storage_map_t<ParticleShape>* shapes, uint64_t key, const vyr_image_data_s& shape, const void* bytes,
                               uint64_t size) {
    ParticleShape adopted = {};
    const uint32_t index = shapes->GetIndex(key);
    adopted.name = index != VYR_NONE ? shapes->data.data[index].name : shape.name;
    adopted.key = shape.image_hash;
    adopted.frame_count = shape.frame_count > 1.0f ? (uint32_t)shape.frame_count : 1u;
    adopted.format = shape.format;
    if (!vyr_WriteBytesToStream(&adopted.file_bytes, bytes, size)) {
        adopted.file_bytes.Free();
        return false;
    }
    drop_editor_shape(shapes, key);
    drop_editor_shape(shapes, adopted.key);
    shapes->SetIndex(adopted.key, adopted);
    return true;
}

// Decodes a file that is to replace a shape, as the format the library's refresh gives it: a KTX2
// file with its own frames, any other image as one sheet (laid out in the shape's frames once the
// refresh has given them). False when the editor can't draw it.
static bool decode_replacement(const vyr_image_data_s& shape, const void* bytes, uint64_t size, vesk_bitmap_t* pixels) {
    *pixels = {};
    vyr_image_data_s probe = shape;
    probe.format = vyr_RefreshedImageFormat(bytes, size, (vyr_image_format)shape.format);
    uint32_t width = 0, height = 0, frames = 1;
    bool ktx = false;
    if (probe.format == vyr_image_format_unknown || size > (uint64_t)INT32_MAX ||
        !vyr_ReadImageDimensions(bytes, size, &width, &height, &frames, &ktx))
        return false;
    probe.width = (float)width;
    probe.height = (float)height;
    probe.frame_count = ktx ? (float)frames : 1.0f;
    return DecodeRecordedShape(&probe, bytes, (int)size, pixels);
}

// Takes the decoded file `bytes` (its pixels `pixels`, given up here) as the image of `shape`, which
// moves from `key` to `hash`; fills `adoption`. False when the library kept the shape as it was.
static bool replace_shape_image(const LibraryFilesContext& context, vyr_image_data_s* shape, const void* bytes, uint64_t size, uint64_t hash,
                                uint64_t key, vesk_bitmap_t* pixels, ShapeAdoption* adoption) {
    vyr_library_s* library = context.document->library;
    Shapes* shapes = context.shapes;
    const uint32_t width = adoption->width, height = adoption->height;
    const uint32_t result = vyr_RefreshLibraryShape(library, shape, bytes, (uint32_t)size, 1u, 0u, nullptr, nullptr, nullptr);
    // The record kept its place in the map under the file's key.
    vyr_image_data_s* adopted = (result & VYR_SHAPE_REFRESH_REPLACED) ? library_shape(library, hash) : nullptr;
    if (!adopted || !rekey_editor_shape(&shapes->library_shapes, key, *adopted, bytes, size)) {
        free(pixels->data);
        return false;
    }
    // The new pixels: an image of the editor's store (the record under the new key gets it), which
    // the preview uploads with the GPU shape rows that point at it (the edit's EditGpu_ShapeImages).
    // The old image stays in the store until the library goes: other records may hold pointers into
    // the store's order.
    const uint32_t index = shapes->library_shapes.GetIndex(hash);
    const vyr_str_t<256> name = index != VYR_NONE ? shapes->library_shapes.data.data[index].name : adopted->name;
    AddDecodedShape(name.c_str(), adopted, pixels, bytes, (int)size, &shapes->library_shapes, &shapes->library_shape_images);
    adoption->adopted = true;
    adoption->width = (uint32_t)adopted->width;
    adoption->height = (uint32_t)adopted->height;
    adoption->size_changed = adoption->width != width || adoption->height != height;
    return true;
}

ShapeAdoption AdoptShapeFile(const LibraryFilesContext& context, uint64_t key, const void* bytes, uint64_t size, uint64_t hash) {
    ShapeAdoption adoption;
    vyr_library_s* library = context.document->library;
    Shapes* shapes = context.shapes;
    vyr_image_data_s* shape = library_shape(library, key);
    if (!shape || !bytes || size == 0 || size > UINT32_MAX || hash == 0) return adoption;
    const uint32_t width = (uint32_t)shape->width, height = (uint32_t)shape->height;
    adoption.width = width;
    adoption.height = height;
    if (hash == key) {
        adoption.adopted = true;
        return adoption;
    }
    // The adoption writes shape records the preview stage reads: it runs as the door's write, which
    // waits for the stage and marks the library unsaved when it took the file.
    if (hash != key && library_shape(library, hash)) {
        Edit merge = LibraryEdit(EditShow_None);
        merge.derive = EditDerive_ShapeRefs;
        ApplyLibraryEdit(context.edit, merge, [&] {
            merge_shape(shapes, library, key, hash);
            return true;
        });
        adoption.adopted = true;
        return adoption;
    }
    // A file the editor can't decode is not taken: the shape keeps its image and the library stays
    // as it was.
    vesk_bitmap_t pixels;
    if (!decode_replacement(*shape, bytes, size, &pixels)) return adoption;
    Edit replace = LibraryEdit(EditShow_None);
    replace.gpu = EditGpu_ShapeImages;
    ApplyLibraryEdit(context.edit, replace, [&] { return replace_shape_image(context, shape, bytes, size, hash, key, &pixels, &adoption); });
    return adoption;
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Edits made outside the editor
// ------------------------------------------------------------------------------------------------

// The folder of the open library when it lives in one; empty otherwise.
static std::string library_folder(const vyr_library_s* library) {
    if (!library || !library->has_file || !library->file_path.data || !library->file_path.data[0]) return std::string();
    return vyr_PathIsFolder(library->file_path.data) ? std::string(library->file_path.data) : std::string();
}

// "folder/shapes/name".
static std::string shape_file_path(const std::string& folder, const char* name) { return folder + "/" + kShapesFolder + "/" + name; }

// The file names the next folder save gives the library's shapes.
static vyr_vector_t<vyr_package_entry_name_s> next_shape_file_names(const Shapes& shapes, const Document& document) {
    vyr_library_s* library = document.library;
    const LibrarySaveSources sources = GatherSaveSources(shapes, document.default_shape_key);
    const vyr_library_save_info_s info = SaveInfo(sources, false);
    vyr_vector_t<vyr_package_entry_name_s> names = {};
    vyr_NameShapeFiles(library, &info, &names);
    return names;
}

// A shape file found edited outside the editor.
struct ShapeFileEdit {
    uint64_t key;
    vyr_str_t<256> name;
    vyr_stream_s bytes;
    uint64_t hash;
};

void AdoptExternalShapeEdits(const LibraryFilesContext& context) {
    vyr_library_s* library = context.document->library;
    const KnownShapeFiles& known = context.staging->known_shape_files;
    const std::string folder = library_folder(library);
    if (folder.empty() || !FoldersMatch(folder.c_str(), known.folder.c_str())) return;

    vyr_vector_t<vyr_package_entry_name_s> names = next_shape_file_names(*context.shapes, *context.document);
    vyr_vector_t<ShapeFileEdit> edits = {};
    vyr_stream_s scratch = {};
    for (const vyr_package_entry_name_s& name : names) {
        uint64_t hash = 0;
        if (!vyr_IsSafeShapeFileName(name.name.c_str())) continue;
        if (!ShapeFileHasUnknownContents(known, shape_file_path(folder, name.name.c_str()).c_str(), name.key, &scratch, &hash)) continue;
        const vyr_image_data_s* shape = library_shape(library, name.key);
        ShapeFileEdit edit = {name.key, shape ? shape->name : name.name, scratch, hash};
        scratch = {}; // the edit owns the bytes now
        edits.push_back(edit);
    }
    scratch.Free();
    names.free();

    uint32_t counted = 0;
    vyr_str_t<256> counted_name;
    Notifications* notifications = context.notifications;
    for (ShapeFileEdit& edit : edits) {
        const ShapeAdoption adoption = AdoptShapeFile(context, edit.key, edit.bytes.data, edit.bytes.size, edit.hash);
        if (!adoption.adopted) {
            AddNotification(notifications, kIconWarning, "Shape not saved",
                            "'%s' was edited outside the editor but can't be read or laid out in its frame grid, so the file on disk was kept. "
                            "Import it again to use it.",
                            edit.name.c_str());
        } else if (adoption.size_changed) {
            AddNotification(notifications, kIconInformation, "Shape updated from disk", "'%s' was edited outside the editor and is now %ipx x %ipx",
                            edit.name.c_str(), (int)adoption.width, (int)adoption.height);
        } else {
            counted++;
            counted_name = edit.name;
        }
        edit.bytes.Free();
    }
    edits.free();
    if (counted == 1)
        AddNotification(notifications, kIconInformation, "Shape updated from disk", "'%s' was edited outside the editor, so the library now uses the edited image",
                        counted_name.c_str());
    else if (counted > 1)
        AddNotification(notifications, kIconInformation, "Shapes updated from disk", "%u shapes were edited outside the editor, so the library now uses the edited images",
                        counted);
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Reloading one shape
// ------------------------------------------------------------------------------------------------

// Whether `path` is a regular file (a link is not followed: shape files are plain files).
static bool is_plain_file(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// The file of the shape of `key` in the folder: the name the next save gives it, or the name the
// library read it from when that one is not there; empty when neither is.
static std::string find_shape_file(const Shapes& shapes, const Document& document, const std::string& folder, uint64_t key) {
    vyr_library_s* library = document.library;
    std::string computed, recorded;
    vyr_vector_t<vyr_package_entry_name_s> names = next_shape_file_names(shapes, document);
    for (const vyr_package_entry_name_s& name : names)
        if (name.key == key && vyr_IsSafeShapeFileName(name.name.c_str())) computed = shape_file_path(folder, name.name.c_str());
    names.free();
    const uint32_t file = library->shape_files.GetIndex(key);
    if (file != VYR_NONE) {
        const char* name = library->shape_files.data.data[file].file_name.c_str();
        if (vyr_IsSafeShapeFileName(name)) recorded = shape_file_path(folder, name);
    }
    if (!computed.empty() && is_plain_file(computed)) return computed;
    if (!recorded.empty() && is_plain_file(recorded)) return recorded;
    return std::string();
}

void ReloadShapeFromDisk(const LibraryFilesContext& context, uint64_t key) {
    vyr_library_s* library = context.document->library;
    const std::string folder = library_folder(library);
    const vyr_storage_map_t<ParticleShape>& shapes = context.shapes->library_shapes;
    const uint32_t index = shapes.GetIndex(key);
    if (folder.empty() || index == VYR_NONE) return;
    const vyr_str_t<256> name = shapes.data.data[index].name;
    Notifications* notifications = context.notifications;

    const std::string path = find_shape_file(*context.shapes, *context.document, folder, key);
    if (path.empty()) {
        AddNotification(notifications, kIconWarning, "Shape not reloaded", "'%s' has no file in the library's shapes folder yet. Save the library first.", name.c_str());
        return;
    }
    vyr_stream_s bytes = {};
    vyr_ReadEntireFile(path.c_str(), &bytes, false);
    uint64_t hash = 0;
    if (bytes.data && bytes.size) {
        vyr_hasher_s hasher;
        hash = vyr_Hash(&hasher, bytes.data, bytes.size, 0);
    }
    if (hash == key && hash != 0) {
        AddNotification(notifications, kIconShapesChanged, "Shape unchanged", "'%s' is already the same as its file on disk", name.c_str());
        bytes.Free();
        return;
    }
    const bool merges = hash != 0 && shapes.GetIndex(hash) != VYR_NONE;
    const ShapeAdoption adoption = hash != 0 ? AdoptShapeFile(context, key, bytes.data, bytes.size, hash) : ShapeAdoption();
    bytes.Free();
    if (!adoption.adopted)
        AddNotification(notifications, kIconWarning, "Shape not reloaded", "'%s' on disk can't be read or laid out in its frame grid. Import it again to use it.", name.c_str());
    else if (merges)
        return; // it is now the shape whose file it matches
    else if (adoption.size_changed)
        AddNotification(notifications, kIconInformation, "Shape reloaded", "'%s' was reloaded from disk and is now %ipx x %ipx", name.c_str(), (int)adoption.width,
                        (int)adoption.height);
    else
        AddNotification(notifications, kIconInformation, "Shape reloaded", "'%s' was reloaded from disk", name.c_str());
}

void ReloadQueuedShapes(const LibraryFilesContext& context) {
    vyr_vector_t<uint64_t>* queue = &context.shapes->shapes_to_reload;
    // A reload never adds to the queue, so the keys are taken as they stand.
    for (uint32_t i = 0; i < queue->size; i++) ReloadShapeFromDisk(context, queue->data[i]);
    queue->free();
}

// ------------------------------------------------------------------------------------------------
// [SECTION] Where Save As Folder starts
// ------------------------------------------------------------------------------------------------

std::string SaveAsFolderStartFolder(const vyr_library_s* library, const std::string& default_folder) {
    const char* path = library && library->file_path.data ? library->file_path.data : "";
    if (!path[0]) return default_folder;
    std::string start;
    if (vyr_PathIsFolder(path)) {
        start = path;
    } else {
        // Beside the package, a folder named after it.
        const std::string text = path;
        const size_t separator = text.find_last_of("/\\");
        const std::string folder = separator == std::string::npos ? std::string() : text.substr(0, separator + 1);
        std::string stem = separator == std::string::npos ? text : text.substr(separator + 1);
        const size_t dot = stem.find_last_of('.');
        if (dot != std::string::npos) stem.resize(dot);
        vyr_str_t<256> safe;
        if (!stem.empty()) SanitizeFileName(stem.c_str(), &safe);
        start = folder + (stem.empty() ? std::string("library") : std::string(safe.c_str()));
    }
    return start; // also a folder that cannot be written: the designer sees where the library is
}

} // namespace vyr_editor
