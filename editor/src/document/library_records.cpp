// The library's records of an effect that the effect names by slot: its sprite-sheet settings.
#include "document/history.h"

namespace vyr_editor {

vyr_sprite_sheet_settings_s* SpriteSheetSettingsOf(vyr_effect_descriptor_s* effect) {
    vyr_library_s* library = effect ? effect->library : nullptr;
    if (!library || effect->sprite_sheet_settings >= library->sprite_sheet_settings.size) return nullptr;
    return &library->sprite_sheet_settings.data[effect->sprite_sheet_settings];
}

} // namespace vyr_editor
