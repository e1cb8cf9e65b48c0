// The editing interface's bookmarks, shapes, paths and sprite data.
#include "vyrelight_editing.h"

// Forwards each editing call to an internal function of the library, passing the arguments on in
// the same order and handing back whatever that function returns. Nothing is checked, converted,
// locked or stored on the way, so preconditions, failure results and ownership are those of the
// internal function. A change of behaviour therefore belongs there, while a change of signature
// has to be made on both sides.
uint32_t vyr_GetBookmarkCount(const vyr_effect_descriptor_s* descriptor) { return vyr__effect_bookmark_count(descriptor); }
uint32_t vyr_AddBookmark(vyr_effect_descriptor_s* descriptor, float time, const char* name) { return vyr__add_effect_bookmark(descriptor, time, name); }
void vyr_RemoveBookmark(vyr_effect_descriptor_s* descriptor, uint32_t index) { vyr__remove_effect_bookmark(descriptor, index); }
void vyr_SetBookmarkName(vyr_bookmark_s* bookmark, const char* name) { vyr__set_bookmark_name(bookmark, name); }
void vyr_SetBookmarkFlag(vyr_effect_descriptor_s* descriptor, uint32_t index, uint32_t flag, bool on) { vyr__set_effect_bookmark_flag(descriptor, index, flag, on); }
uint32_t vyr_SortBookmarks(vyr_effect_descriptor_s* descriptor, uint32_t index) { return vyr__sort_effect_bookmarks(descriptor, index); }
float vyr_GetPlayStartTime(const vyr_effect_descriptor_s* descriptor) { return vyr__effect_play_start_time(descriptor); }
bool vyr_LibraryShapeExists(vyr_library_s* library, uint64_t key) { return vyr__library_shape_exists(library, key); }
// `data` and `size` travel as a pair and are not compared here, so the caller must keep them in
// step.
void vyr_RecordShapeFile(vyr_library_s* library, uint64_t key, const char* file_name, const void* data, uint64_t size) { vyr__record_library_shape_file(library, key, file_name, data, size); }
bool vyr_RemoveLibraryShape(vyr_library_s* library, uint64_t key) { return vyr__remove_library_shape(library, key); }
// Neither callback is called at this level; both go down together with `user_data`, and the
// returned number comes back unchanged.
uint32_t vyr_RefreshLibraryShape(vyr_library_s* library, vyr_image_data_s* shape, const void* data, uint32_t size, uint32_t allow_resize, uint32_t frame_count, vyr_shape_loader_callback shape_loader, vyr_shape_remover_callback shape_remover, void* user_data) { return vyr__refresh_library_shape(library, shape, data, size, allow_resize, frame_count, shape_loader, shape_remover, user_data); }
bool vyr_IsSafeShapeFileName(const char* name) { return vyr__is_safe_shape_file_name(name); }
vyr_image_format vyr_DetectImageFormat(const void* data, uint64_t size) { return vyr__detect_image_format(data, size); }
vyr_image_format vyr_RefreshedImageFormat(const void* data, uint64_t size, vyr_image_format previous) { return vyr__refreshed_image_format(data, size, previous); }
// Besides the returned flag, results can come back only through the four pointers, which are
// handed on without a null test.
bool vyr_ReadImageDimensions(const void* data, uint64_t size, uint32_t* width, uint32_t* height, uint32_t* frames, bool* is_ktx) { return vyr__read_image_dimensions(data, size, width, height, frames, is_ktx); }
vyr_emitter_path_s* vyr_GetLibraryPath(vyr_library_s* library, uint32_t index) { return vyr__get_library_path(library, index); }
// The internal name speaks of emitter path attributes, so a search for the public name alone
// misses the code that does the work.
uint32_t vyr_AddLibraryPath(vyr_library_s* library) { return vyr__add_emitter_path_attributes(library); }
void vyr_CopyPath(const vyr_emitter_path_s* source, const char* label, vyr_emitter_path_s* destination) { vyr__copy_path(source, label, destination); }
void vyr_BuildPathNodes(vyr_emitter_path_s* path) { vyr__build_path_nodes(path); }
// `first` and `last` are signed and reach the internal function as given, with no clamping or
// swapping here.
void vyr_SpacePathNodesEvenly(vyr_emitter_path_s* path, int32_t first, int32_t last) { vyr__space_path_nodes_evenly(path, first, last); }
vyr_sprite_data_s* vyr_GetLibrarySpriteData(vyr_library_s* library, uint64_t path_hash, bool create) { return vyr__library_sprite_data(library, path_hash, create); }
// There is no return value, so a caller can learn of the outcome only through the objects and
// pointers it passes in.
void vyr_RecordSpriteData(vyr_stage_s* stage, vyr_effect_descriptor_s* descriptor, vyr_sprite_data_settings_s* settings, vyr_sprite_data_s* sprite_data, float frame_rate, const float* camera_position, int32_t* progress) { vyr__record_sprite_data(stage, descriptor, settings, sprite_data, frame_rate, camera_position, progress); }
void vyr_FreeSpriteData(vyr_sprite_data_s* sprite_data) { vyr__free_sprite_data(sprite_data); }
void vyr_BindSpriteData(vyr_sprite_data_s* sprite_data) { vyr__bind_sprite_data(sprite_data); }
