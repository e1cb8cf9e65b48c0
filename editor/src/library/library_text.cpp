// The library text as the editor writes it: the particle library's writer over the open library,
// with the shape bytes of the editor's shape map. The writer would give four unset sprite-sheet
// settings their working values in the library itself; the main thread settles them first, so a
// writer running on the file or recovery thread only reads the library.
#include "library/library.h"

#include <string.h>

#include "jobs/jobs.h"
#include "library/library_files_context.h"

namespace vyr_editor {

constexpr float kDefaultSpriteFrameSize = 256.0f; // an unset sprite-sheet frame width or height
constexpr float kDefaultSpriteScale = 1.0f;       // an unset sprite-sheet zoom or scale

void SettleSpriteSheetSettings(vyr_library_s* library) {
    if (!library) return;
    for (uint32_t i = 0; i < library->sprite_sheet_settings.size; i++) {
        vyr_sprite_sheet_settings_s& sheet = library->sprite_sheet_settings.data[i];
        if (sheet.frame_width == 0.0f) sheet.frame_width = kDefaultSpriteFrameSize;
        if (sheet.frame_height == 0.0f) sheet.frame_height = kDefaultSpriteFrameSize;
        if (sheet.scale == 0.0f) sheet.scale = kDefaultSpriteScale;
        if (sheet.zoom == 0.0f) sheet.zoom = kDefaultSpriteScale;
    }
}

LibrarySaveSources GatherSaveSources(const Shapes& shapes, uint64_t default_shape_key) {
    LibrarySaveSources sources;
    const vyr_storage_map_t<ParticleShape>& map = shapes.library_shapes;
    sources.shapes.reserve(map.data.size);
    for (uint32_t i = 0; i < map.data.size; i++) {
        const ParticleShape& shape = map.data.data[i];
        sources.shapes.push_back({shape.key, shape.file_bytes.data, shape.file_bytes.size});
    }
    sources.default_shape_key = default_shape_key;
    return sources;
}

LibrarySaveSources GatherSaveSources(const Shapes& shapes, uint64_t default_shape_key, History* history, vyr_library_s* library) {
    LibrarySaveSources sources = GatherSaveSources(shapes, default_shape_key);
    if (!library || !history) return sources;
    // Every descriptor the library holds, the hidden ones (cut, or deleted and kept for undo) too.
    vyr_WalkLibrary(library, [&](vyr_effect_descriptor_s* descriptor) {
        const EmitterData* data = GetEmitterData(history, descriptor);
        if (data && data->author_notes.data && data->author_notes.size)
            sources.notes.push_back({descriptor->path_hash, data->author_notes.data, data->author_notes.size});
        return false;
    });
    return sources;
}

vyr_library_save_info_s SaveInfo(const LibrarySaveSources& sources, bool recovery) {
    vyr_library_save_info_s info = {};
    info.shapes = sources.shapes.data();
    info.shape_count = (uint32_t)sources.shapes.size();
    info.default_shape_key = sources.default_shape_key;
    info.notes = sources.notes.data();
    info.note_count = (uint32_t)sources.notes.size();
    info.known_keys = sources.known_shape_keys.data();
    info.known_key_count = (uint32_t)sources.known_shape_keys.size();
    info.recovery = recovery;
    return info;
}

vyr_stream_s* StreamLibraryData(vyr_library_s* library, const LibrarySaveSources& sources, bool folder_names) {
    if (!library) return nullptr;
    const vyr_library_save_info_s info = SaveInfo(sources, false);
    vyr_vector_t<vyr_package_entry_name_s> names;
    memset((void*)&names, 0, sizeof(names));
    if (folder_names) vyr_NameShapeFiles(library, &info, &names);
    else vyr_MakePackageEntryNames(library, &info, &names);
    vyr_stream_s* text = vyr_StreamLibraryData(library, names.data, names.size, &info);
    names.free();
    return text;
}

void PrepareLibrarySave(const LibraryFilesContext& context) {
    Document* document = context.document;
    SettleSpriteSheetSettings(document->library);
    LibrarySaveSources sources = GatherSaveSources(*context.shapes, document->default_shape_key, context.history, document->library);
    const KnownShapeFiles& known = context.staging->known_shape_files;
    sources.known_shape_keys.reserve(known.keys.map.size);
    for (uint32_t i = 0; i < known.keys.map.size; i++) sources.known_shape_keys.push_back(known.keys.map.data[i].key);
    sources.known_folder = known.folder.c_str();
    sources.stamps = context.staging->library_files;
    const vesk_vec3& camera = *context.camera_position;
    sources.camera_position[0] = camera.x;
    sources.camera_position[1] = camera.y;
    sources.camera_position[2] = camera.z;
    context.jobs->save_sources = std::move(sources);
    context.jobs->save_outcome = LibrarySaveOutcome();
}

} // namespace vyr_editor
