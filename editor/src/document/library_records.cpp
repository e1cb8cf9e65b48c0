// The library's records as the document reads them: an effect's sprite-sheet settings by slot, whether
// a borrowed descriptor is still live, whether the library lives in a folder, an emitter's shape link.
#include "document/document.h"
#include "document/history.h"

namespace vyr_editor {

vyr_sprite_sheet_settings_s* SpriteSheetSettingsOf(vyr_effect_descriptor_s* effect) {
    vyr_library_s* library = effect ? effect->library : nullptr;
    if (!library || effect->sprite_sheet_settings >= library->sprite_sheet_settings.size) return nullptr;
    return &library->sprite_sheet_settings.data[effect->sprite_sheet_settings];
}

vyr_sprite_data_settings_s* SpriteDataSettingsOf(vyr_effect_descriptor_s* effect) {
    vyr_library_s* library = effect ? effect->library : nullptr;
    if (!library || effect->sprite_data_settings >= library->sprite_data_settings.size) return nullptr;
    return &library->sprite_data_settings.data[effect->sprite_data_settings];
}

bool DescriptorIsLive(const vyr_effect_descriptor_s* d) { return d && d->tag == VYR_EFFECT_DESCRIPTOR_TAG; }

bool LibraryLivesInAFolder(const Document& document) {
    const vyr_library_s* library = document.library;
    return library && library->file_path.data && vyr_PathIsFolder(library->file_path.data);
}

void RelinkEmitterImage(vyr_effect_descriptor_s* descriptor, uint64_t default_key) {
    const vyr_shared_emitter_properties_s* shared = descriptor ? vyr_GetSharedProperties(descriptor) : nullptr;
    if (!shared || !vyr_IsEmitter(descriptor)) return;
    vyr_storage_map_t<vyr_image_data_s>& shapes = descriptor->library->particle_shapes;
    uint32_t index = shapes.GetIndex(shared->image_hash);
    if (index == VYR_NONE || index >= shapes.data.size) index = shapes.GetIndex(default_key);
    descriptor->common.image = index != VYR_NONE && index < shapes.data.size ? &shapes.data.data[index] : nullptr;
    vyr_UpdateEmitterImageIndex(descriptor); // the particle properties' row names the shape's image
}

} // namespace vyr_editor
