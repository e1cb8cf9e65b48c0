// The animation manager's buffer metrics and the queries through which a host reaches its arrays, their
// counts and their sizes in bytes. Plain reads: sizes come from the arrays as they stand.

#include <string.h>

#include "vyrelight.h"

// Hands a host the animation manager's arrays as pointers, counts and byte sizes, and keeps shape
// indices and sprite settings reachable. Most counts and sizes are read from the live arrays,
// while the draw totals and the metrics struct come from buffer_metrics, which is only as fresh as
// its last update. A null manager gives 0, null or false. The asserts stop the build if a ribbon
// row or segment changes size, since the byte sizes below are computed from these types.
static_assert(sizeof(vyr_ribbon_data_s) == 64, "ribbon rows are 64 bytes");
static_assert(sizeof(vyr_ribbon_segment_s) == 16, "ribbon segments are 16 bytes");

// Takes a snapshot of the offset and instance arrays, so it has to run again after they change. It
// leaves the sprite and ribbon draw totals in the same struct untouched.
void vyr_UpdateAnimationManagerBufferMetrics(vyr_animation_manager_s* manager) {
    if (!manager) return;
    vyr_animation_buffer_metrics_s* metrics = &manager->buffer_metrics;
    metrics->sprite_offsets_count = manager->sprite_offsets.size;
    metrics->instance_count = manager->visible_instances.size;
    // The cast widens the count before the multiplication, so the product is 64-bit even where
    // size_t is 32 bits.
    metrics->sprite_offsets_size = (uint64_t)manager->sprite_offsets.size * sizeof(uint32_t);
    metrics->instances_size = (uint64_t)manager->visible_instances.size * VYR_ANIMATION_INSTANCE_SIZE;
    metrics->ribbon_offsets_count = manager->ribbon_offsets.size;
    metrics->ribbon_offsets_size = manager->ribbon_offsets.size * (uint32_t)sizeof(uint32_t);
}

// Copies the stored metrics without refreshing them; call vyr_UpdateAnimationManagerBufferMetrics
// first if the arrays have changed. A null manager zeroes the output, and a null output is
// returned as null.
vyr_animation_buffer_metrics_s* vyr_GetAnimationBufferMetrics(vyr_animation_buffer_metrics_s* out, vyr_animation_manager_s* manager) {
    if (!out) return out;
    if (manager) *out = manager->buffer_metrics;
    else memset((void*)out, 0, sizeof(*out));
    return out;
}

uint32_t vyr_GetTotalSpritesThatNeedDrawing(vyr_animation_manager_s* manager) {
    return manager ? manager->buffer_metrics.total_sprites_to_draw : 0;
}

uint32_t vyr_GetTotalRibbonsThatNeedDrawing(vyr_animation_manager_s* manager) {
    return manager ? manager->buffer_metrics.total_ribbons_to_draw : 0;
}

// The low bit of current_list picks which of the two active lists is counted. This is a different
// count from the visible instances, which have their own array.
uint32_t vyr_GetTotalInstancesBeingUpdated(vyr_animation_manager_s* manager) {
    return manager ? manager->active_instances[manager->current_list & 1].size : 0;
}

uint32_t vyr_GetAnimationInstancesCount(vyr_animation_manager_s* manager) {
    return manager ? manager->visible_instances.size : 0;
}

// The pointer leads into the manager's own array, not to a copy, so read it together with the
// matching count or size.
void* vyr_GetAnimationInstancesBufferPointer(vyr_animation_manager_s* manager) {
    return manager ? (void*)manager->visible_instances.data : nullptr;
}

// Computed from the live array, so it can differ from instances_size in the metrics until those
// are updated.
uint64_t vyr_GetAnimationInstancesSizeInBytes(vyr_animation_manager_s* manager) {
    return manager ? vyr_CalculateAnimationInstanceBufferSize(manager->visible_instances.size) : 0;
}

void* vyr_GetOffsetsBufferPointer(vyr_animation_manager_s* manager) {
    return manager ? (void*)manager->sprite_offsets.data : nullptr;
}

uint64_t vyr_GetOffsetsSizeInBytes(vyr_animation_manager_s* manager) {
    return manager ? vyr_CalculateAnimationOffsetsBufferSize(manager->sprite_offsets.size) : 0;
}

void* vyr_GetRibbonOffsetsBufferPointer(vyr_animation_manager_s* manager) {
    return manager ? (void*)manager->ribbon_offsets.data : nullptr;
}

uint64_t vyr_GetRibbonOffsetsSizeInBytes(vyr_animation_manager_s* manager) {
    return manager ? vyr_CalculateAnimationOffsetsBufferSize(manager->ribbon_offsets.size) : 0;
}

uint32_t vyr_GetTotalSpriteDataCount(vyr_animation_manager_s* manager) {
    return manager ? manager->sprite_rows.size : 0;
}

void* vyr_GetSpriteDataBufferPointer(vyr_animation_manager_s* manager) {
    return manager ? (void*)manager->sprite_rows.data : nullptr;
}

uint64_t vyr_GetSpriteDataSizeInBytes(vyr_animation_manager_s* manager) {
    return manager ? (uint64_t)manager->sprite_rows.size * sizeof(vyr_instance_s) : 0;
}

uint32_t vyr_GetAnimationEmitterPropertyCount(vyr_animation_manager_s* manager) {
    return manager ? manager->emitter_properties.size : 0;
}

void* vyr_GetAnimationEmitterPropertiesBufferPointer(vyr_animation_manager_s* manager) {
    return manager ? (void*)manager->emitter_properties.data : nullptr;
}

// The row size is a constant rather than a sizeof, so it has to stay in step with the element type
// of emitter_properties.
uint64_t vyr_GetAnimationEmitterPropertySizeInBytes(vyr_animation_manager_s* manager) {
    return manager ? (uint64_t)manager->emitter_properties.size * VYR_ANIMATION_EMITTER_ROW_SIZE : 0;
}

void* vyr_GetAnimationRibbonPropertiesBufferPointer(vyr_animation_manager_s* manager) {
    return manager ? (void*)manager->ribbon_properties.data : nullptr;
}

uint64_t vyr_GetAnimationRibbonPropertySizeInBytes(vyr_animation_manager_s* manager) {
    return manager ? (uint64_t)manager->ribbon_properties.size * VYR_ANIMATION_RIBBON_ROW_SIZE : 0;
}

void* vyr_GetAnimationRibbonSegmentsBufferPointer(vyr_animation_manager_s* manager) {
    return manager ? (void*)manager->ribbon_segments.data : nullptr;
}

uint64_t vyr_GetAnimationRibbonSegmentsSizeInBytes(vyr_animation_manager_s* manager) {
    return manager ? (uint64_t)manager->ribbon_segments.size * sizeof(vyr_ribbon_segment_s) : 0;
}

void* vyr_GetAnimationRibbonDataBufferPointer(vyr_animation_manager_s* manager) {
    return manager ? (void*)manager->ribbon_rows.data : nullptr;
}

// A second name for the same pointer; the matching byte size is
// vyr_GetAnimationRibbonDataSizeInBytes.
void* vyr_GetRibbonDataBufferPointer(vyr_animation_manager_s* manager) {
    return vyr_GetAnimationRibbonDataBufferPointer(manager);
}

uint64_t vyr_GetAnimationRibbonDataSizeInBytes(vyr_animation_manager_s* manager) {
    return manager ? (uint64_t)manager->ribbon_rows.size * sizeof(vyr_ribbon_data_s) : 0;
}

void* vyr_GetAnimationRibbonGroupsBufferPointer(vyr_animation_manager_s* manager) {
    return manager ? (void*)manager->ribbon_groups.data : nullptr;
}

uint32_t vyr_GetAnimationRibbonGroupCount(vyr_animation_manager_s* manager) {
    return manager ? manager->ribbon_groups.size : 0;
}

// Tests for stored ribbon rows, not for ribbons due to be drawn this frame, so it can be true
// while the draw total is 0.
bool vyr_AnimationManagerHasRibbons(vyr_animation_manager_s* manager) {
    return manager && manager->ribbon_rows.size != 0;
}

bool vyr_HasAnimatedShapes(vyr_animation_manager_s* manager) {
    return manager && (manager->flags & VYR_ANIMATION_MANAGER_ANIMATED_SHAPES);
}

// The count is optional and is written even for a null manager, as 0, so the caller can loop on it
// without testing the pointer.
vyr_image_data_s* vyr_GetParticleShapesAnimationManager(vyr_animation_manager_s* manager, uint32_t* count) {
    if (count) *count = manager ? manager->shapes.data.size : 0;
    return manager ? manager->shapes.data.data : nullptr;
}

uint32_t vyr_GetAnimationColorRampBitmapCount(vyr_animation_manager_s* manager) {
    return manager ? manager->color_ramps.color_ramp_bitmaps.size : 0;
}

// An index at or past the count gives null; otherwise the pointer leads to the manager's own
// bitmap, not a copy.
vyr_bitmap_s* vyr_GetAnimationColorRampBitmap(vyr_animation_manager_s* manager, uint32_t i) {
    if (!manager || i >= manager->color_ramps.color_ramp_bitmaps.size) return nullptr;
    return &manager->color_ramps.color_ramp_bitmaps.data[i];
}

// Points a property row's shape index at the first row of the shape of `key`; a row without a shape,
// or with one the manager does not hold, keeps its index.
static void vyr__repoint_shape_index(const vyr_animation_manager_s* manager, uint64_t key, uint32_t* image_index) {
    // Key 0 means no shape and is never looked up. The one range test below rejects both that case
    // and a failed lookup, because VYR_NONE lies beyond any real index.
    const uint32_t index = key ? manager->shapes.GetIndex(key) : VYR_NONE;
    if (index < manager->shapes.data.size) *image_index = manager->shapes.data.data[index].image_index;
}

// The rows of each shape move when the list is rebuilt in the manager's own shape order, so the
// property rows that know their shape follow it.
void vyr_BuildAnimationManagerGPUShapeData(vyr_animation_manager_s* manager, vyr_gpu_shapes_s* list, vyr_uv_lookup_callback uv_lookup) {
    if (!manager || !list) return;
    // The list is built before the loops, so the image_index values they copy into the property
    // rows match the new order.
    vyr__build_gpu_shape_data(&manager->shapes.data, list, uv_lookup);
    // Row r belongs to key r. Stopping at the shorter array leaves rows without a recorded key as
    // they were.
    for (uint32_t r = 0; r < manager->emitter_properties.size && r < manager->emitter_shape_keys.size; r++) {
        vyr__repoint_shape_index(manager, manager->emitter_shape_keys.data[r], &manager->emitter_properties.data[r].start_frame_index);
    }
    // Ribbon rows follow the same pairing, but their shape index is held in image_index instead of
    // start_frame_index.
    for (uint32_t r = 0; r < manager->ribbon_properties.size && r < manager->ribbon_shape_keys.size; r++) {
        vyr__repoint_shape_index(manager, manager->ribbon_shape_keys.data[r], &manager->ribbon_properties.data[r].image_index);
    }
}

uint64_t vyr_CalculateAnimationInstanceBufferSize(uint64_t n) {
    return n * VYR_ANIMATION_INSTANCE_SIZE;
}

uint64_t vyr_CalculateAnimationOffsetsBufferSize(uint64_t n) {
    return n * sizeof(uint32_t);
}

// The instance pass packs each size as trunc(size x 511.984375) & 0xFFFF, width in the low half; this
// is its inverse.
#define VYR_SPRITE_SIZE_SCALE 511.984375f

// Truncation when packing makes the result slightly small: a width of 2 packs as 1023 and comes
// back as about 1.998. A null sprite gives zero for both axes.
vyr_vec2_t vyr_GetSpriteScale(const vyr_instance_s* sprite, vyr_vec2_t* out) {
    vyr_vec2_t scale = {0.0f, 0.0f};
    if (sprite) {
        scale.x = (float)(sprite->size & 0xFFFFu) / VYR_SPRITE_SIZE_SCALE;
        scale.y = (float)(sprite->size >> 16) / VYR_SPRITE_SIZE_SCALE;
    }
    // The result goes out both ways, so a caller using the return value can pass null here.
    if (out) *out = scale;
    return scale;
}

void* vyr_GetSpriteImagePointer(void) {
    return nullptr;
}

// The descriptor holds only a reference to its settings, which is resolved against the library's
// sprite_data_settings records.
vyr_sprite_data_settings_s* vyr_GetEffectSpriteDataSettings(vyr_library_s* library, vyr_effect_descriptor_s* descriptor) {
    if (!descriptor) return nullptr;
    return vyr__library_record(library, &vyr_library_s::sprite_data_settings, descriptor->sprite_data_settings);
}

// Finds the effect by a hash of the path's bytes without the terminator, so the spelling must
// match the registered path exactly, including case and separators.
vyr_sprite_data_settings_s* vyr_GetEffectSpriteDataSettingsByPath(vyr_library_s* library, const char* path) {
    if (!library || !path) return nullptr;
    vyr_hasher_s hasher;
    const uint64_t key = vyr_Hash(&hasher, path, strlen(path), 0);
    const uint32_t index = library->effect_paths.GetIndex(key);
    // An unknown path ends here with null; the second test keeps the index inside the array before
    // it is used.
    if (index == VYR_NONE || index >= library->effect_paths.data.size) return nullptr;
    return vyr_GetEffectSpriteDataSettings(library, library->effect_paths.data.data[index]);
}
