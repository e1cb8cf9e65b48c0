// The shape refresh: new bytes for one shape of a library, from its package or folder or from the
// caller, keeping the shape's frame layout or re-laying a sprite sheet (the contract:
// vyr/library_refresh.h).
//
// Everything that can refuse the bytes is decided before anything changes: a refresh returns 0x10,
// 0x800, 0x1000 or 0x2000 with the library untouched, or carries the change through to the end.
// The dimensions and layer counts read from the bytes are bounded before they size anything, and
// no division is made by a column or row count that could be 0.

#include <limits.h>
#include <string.h>

#include "vyrelight.h"

namespace {

// A float field of a shape as a whole number in [0, limit]; NaN and negatives give 0.
uint32_t whole(float value, uint32_t limit) {
    if (!(value > 0.0f)) return 0;
    if (value >= (float)limit) return limit;
    return (uint32_t)value;
}

// The shape's record when `shape` is one of the library's shapes.
bool holds_shape(vyr_library_s* library, const vyr_image_data_s* shape) {
    const vyr_vector_t<vyr_image_data_s>& shapes = library->particle_shapes.data;
    if (!shape || !shapes.data) return false;
    const uintptr_t start = (uintptr_t)shapes.data, at = (uintptr_t)shape;
    return at >= start && at < start + (uintptr_t)shapes.size * sizeof(vyr_image_data_s) && (at - start) % sizeof(vyr_image_data_s) == 0;
}

// The sheet size recorded for a shape's file (0 when not recorded).
void recorded_sheet_size(vyr_library_s* library, uint64_t key, uint32_t* width, uint32_t* height) {
    *width = *height = 0;
    const uint32_t file = library->shape_files.GetIndex(key);
    if (file >= library->shape_files.data.size) return;
    *width = library->shape_files.data.data[file].width;
    *height = library->shape_files.data.data[file].height;
}

struct layout_s {
    uint32_t frames;        // T
    uint32_t width, height; // of one frame
};

// The frame size of a PNG sprite sheet of `width` x `height` holding `layout->frames` frames, from
// the shape's old layout (F0 frames of w0 x h0) and the sheet size recorded for its file. False when
// the image does not fit.
bool lay_out_sheet(vyr_library_s* library, uint64_t key, uint32_t old_frames, uint32_t w0, uint32_t h0, uint32_t width, uint32_t height,
                   layout_s* layout) {
    const uint32_t frames = layout->frames;
    uint32_t sheet_width, sheet_height;
    recorded_sheet_size(library, key, &sheet_width, &sheet_height);
    if (old_frames == 1) {
        if (!sheet_width) sheet_width = w0;
        if (!sheet_height) sheet_height = h0;
    }
    uint32_t columns, rows;
    if (frames == old_frames) {
        if (!w0 || !h0 || !sheet_width || !sheet_height) return false;
        columns = sheet_width / w0;
        rows = sheet_height / h0;
    } else {
        if (!w0 || !h0) return false;
        // The old frame size still holds every frame: the sheet only grew.
        if (width % w0 == 0 && height % h0 == 0 && (uint64_t)(width / w0) * (height / h0) >= frames) {
            layout->width = w0;
            layout->height = h0;
            return true;
        }
        if (!sheet_width || !sheet_height) return false;
        columns = sheet_width / w0;
        rows = (columns + frames - 1) / (columns > 1 ? columns : 1);
    }
    // Columns first: a sheet narrower than one frame has none, and nothing is divided by 0.
    if (columns == 0 || rows == 0) return false;
    if (width % columns != 0 || height % rows != 0) return false;
    if ((uint64_t)columns * rows < frames) return false; // a layout must hold every frame
    layout->width = width / columns;
    layout->height = height / rows;
    return true;
}

// The pair of `old_key` in a storage map takes `new_key`, keeping its value's place.
template <typename T>
void rekey(vyr_storage_map_t<T>* map, uint64_t old_key, uint64_t new_key) {
    vyr_vector_t<vyr_key_index_pair_s>& pairs = map->map;
    const uint32_t at = vyr__map_lower_bound(pairs, old_key);
    if (at >= pairs.size || pairs.data[at].key != old_key || map->GetIndex(new_key) != VYR_NONE) return;
    const uint32_t index = pairs.data[at].index;
    const uint32_t after = pairs.size - at - 1;
    if (after) memmove((void*)(pairs.data + at), (const void*)(pairs.data + at + 1), (size_t)after * sizeof(vyr_key_index_pair_s));
    pairs.size--;
    const vyr_key_index_pair_s pair = {new_key, index};
    pairs.insert(pairs.data + vyr__map_lower_bound(pairs, new_key), pair);
}

struct shape_users_s {
    vyr_library_s* library;
    uint64_t key;
};

void restart_shape_user(vyr_stage_s* stage, const vyr_stage_effect_ref_s* effect, void* user_data) {
    const shape_users_s* users = (const shape_users_s*)user_data;
    if (!effect || effect->library != users->library || !vyr__has_tag(effect->descriptor, VYR_EFFECT_DESCRIPTOR_TAG)) return;
    if (vyr__effect_uses_shape(effect->descriptor, users->key)) vyr__restart_stage_effect(stage, effect->effect_slot);
}

// The shape's new layout from the new bytes: a KTX2 file's own layers and size, a PNG's size (as
// a sheet of the shape's frames when it has more than one), or the old layout for bytes whose size
// cannot be read. Returns 0, or the refresh result that refuses the bytes.
uint32_t new_shape_layout(vyr_library_s* library, const vyr_image_data_s* shape, const void* data, uint32_t size, uint32_t frame_count,
                          uint32_t old_frames, layout_s* layout) {
    const uint64_t old_key = shape->image_hash;
    const uint32_t w0 = whole(shape->width, UINT32_MAX), h0 = whole(shape->height, UINT32_MAX);
    *layout = {frame_count ? frame_count : old_frames, w0, h0};
    uint32_t width = 0, height = 0, layers = 0;
    bool is_ktx = false;
    if (!vyr__read_image_dimensions(data, size, &width, &height, &layers, &is_ktx)) {
        if (frame_count && frame_count != old_frames) return VYR_SHAPE_REFRESH_LAYOUT_REFUSED;
        layout->frames = old_frames;
    } else if (width == 0 || height == 0) {
        return VYR_SHAPE_REFRESH_LAYOUT_REFUSED;
    } else if (width > VYR_MAX_READ_SHAPE_SIZE || height > VYR_MAX_READ_SHAPE_SIZE || layers > VYR_MAX_READ_SHAPE_FRAMES) {
        return VYR_SHAPE_REFRESH_BAD_BYTES; // no usable image is that large
    } else if (is_ktx) {
        layout->frames = layers;
        if (frame_count && frame_count != layers) return VYR_SHAPE_REFRESH_LAYOUT_REFUSED;
        layout->width = width;
        layout->height = height;
    } else if (layout->frames == 1) {
        layout->width = width;
        layout->height = height;
    } else if (!lay_out_sheet(library, old_key, old_frames, w0, h0, width, height, layout)) {
        return VYR_SHAPE_REFRESH_LAYOUT_REFUSED;
    }
    return 0;
}

// The record takes the new image under its new key: the host loads it and frees the old one, the
// shape maps and the shape file follow the key, and emitters name the new key and start within the
// frames there are.
void replace_shape_image(vyr_library_s* library, vyr_image_data_s* shape, const void* data, uint32_t size, uint64_t key, vyr_image_format format,
                         const layout_s& layout, bool frames_changed, vyr_shape_loader_callback shape_loader, vyr_shape_remover_callback shape_remover,
                         void* user_data) {
    const uint64_t old_key = shape->image_hash;
    vyr__wait_for_idle_stages();
    vyr_str_t<256> file_name = shape->name;
    const uint32_t file = library->shape_files.GetIndex(old_key);
    if (file < library->shape_files.data.size) file_name = library->shape_files.data.data[file].file_name;
    vyr_image_data_s old = *shape;
    shape->image_hash = key;
    shape->image = nullptr;
    shape->format = format;
    shape->width = (float)layout.width;
    shape->height = (float)layout.height;
    shape->frame_count = (float)layout.frames;
    if (shape_loader && size <= (uint32_t)INT_MAX) {
        shape_loader(shape->name.text, shape, data, (int)size, user_data);
        shape->image_hash = key; // the shape map keeps each shape under its own key
    }
    if (shape_remover && old.image) shape_remover(&old, user_data);
    if (key != old_key) {
        rekey(&library->particle_shapes, old_key, key);
        if (file < library->shape_files.data.size) library->shape_files.Remove(old_key);
    }
    vyr__record_library_shape_file(library, key, file_name.text, data, size);
    vyr_vector_t<vyr_shared_emitter_properties_s>& shared = library->shared_properties;
    const float last_frame = (float)layout.frames - 1.0f;
    for (uint32_t i = 0; i < shared.size; i++) {
        if (shared.data[i].image_hash == old_key) shared.data[i].image_hash = key;
        if (frames_changed && shared.data[i].image_hash == key && shared.data[i].image_start_frame > last_frame) shared.data[i].image_start_frame = last_frame;
    }
}

// What depends on the shape: its GPU rows; with new frames also the emitters' references, the image
// indexes and every running effect that uses it (restarted). Returns the refresh's result bits.
uint32_t update_shape_dependents(vyr_library_s* library, uint64_t key, bool frames_changed, bool size_changed) {
    uint32_t result = VYR_SHAPE_REFRESH_REPLACED;
    if (!frames_changed) {
        if (library->uv_lookup) {
            vyr_UpdateLibraryGPUImageData(library);
            result |= VYR_SHAPE_REFRESH_GPU_ROWS;
        }
        if (size_changed) result |= VYR_SHAPE_REFRESH_LAYOUT_CHANGED;
        return result;
    }
    vyr__update_library_particle_shape_references(library, key);
    if (library->uv_lookup) {
        vyr_UpdateLibraryGPUImageData(library);
        result |= VYR_SHAPE_REFRESH_GPU_ROWS;
    } else {
        vyr__update_library_image_indexes(library);
    }
    result |= VYR_SHAPE_REFRESH_FRAMES_CHANGED | VYR_SHAPE_REFRESH_LAYOUT_CHANGED;
    shape_users_s users = {library, key};
    vyr_vector_t<vyr_stage_s*>* stages = vyrCurrentContext ? &vyrCurrentContext->stages.data : nullptr;
    for (uint32_t i = 0; stages && i < stages->size; i++) vyr__stage_for_each_active_effect(stages->data[i], restart_shape_user, &users);
    return result;
}

} // namespace

uint32_t vyr__refresh_library_shape(vyr_library_s* library, vyr_image_data_s* shape, const void* data, uint32_t size, uint32_t allow_resize,
                                    uint32_t frame_count, vyr_shape_loader_callback shape_loader, vyr_shape_remover_callback shape_remover,
                                    void* user_data) {
    if (!vyr__has_tag(library, VYR_LIBRARY_TAG) || !holds_shape(library, shape)) return VYR_SHAPE_REFRESH_UNKNOWN_SHAPE;
    // Bytes that are a PNG or a KTX2 file, and not another shape's.
    if (!data || size == 0) return VYR_SHAPE_REFRESH_BAD_BYTES;
    const vyr_image_format format = vyr__refreshed_image_format(data, size, (vyr_image_format)shape->format);
    if (format == vyr_image_format_unknown) return VYR_SHAPE_REFRESH_BAD_BYTES;
    vyr_hasher_s hasher;
    const uint64_t key = vyr_Hash(&hasher, data, size, 0);
    const uint64_t old_key = shape->image_hash;
    if (key != old_key && vyr__library_shape_exists(library, key)) return VYR_SHAPE_REFRESH_DUPLICATE;

    if (frame_count > VYR_MAX_READ_SHAPE_FRAMES) return VYR_SHAPE_REFRESH_LAYOUT_REFUSED;
    const uint32_t old_frames = whole(shape->frame_count, VYR_MAX_READ_SHAPE_FRAMES) > 1 ? whole(shape->frame_count, VYR_MAX_READ_SHAPE_FRAMES) : 1;
    layout_s layout;
    const uint32_t refused = new_shape_layout(library, shape, data, size, frame_count, old_frames, &layout);
    if (refused) return refused;

    // Something to do, and permission to do it.
    const bool frames_changed = layout.frames != old_frames;
    const bool size_changed = layout.width != whole(shape->width, UINT32_MAX) || layout.height != whole(shape->height, UINT32_MAX);
    if (!frames_changed && !size_changed && key == old_key) return 0;
    if ((frames_changed || size_changed) && !(allow_resize & 1u) && frame_count == 0) return VYR_SHAPE_REFRESH_LAYOUT_REFUSED;

    replace_shape_image(library, shape, data, size, key, format, layout, frames_changed, shape_loader, shape_remover, user_data);
    return update_shape_dependents(library, key, frames_changed, size_changed);
}

uint32_t vyr_RefreshShapeFromMemory(vyr_library_s* library, const char* name, const void* data, uint32_t size, uint32_t allow_resize,
                                    uint32_t frame_count, vyr_shape_loader_callback shape_loader, vyr_shape_remover_callback shape_remover,
                                    void* user_data) {
    if (!vyr__has_tag(library, VYR_LIBRARY_TAG)) return VYR_SHAPE_REFRESH_UNKNOWN_SHAPE;
    vyr_image_data_s* shape = vyr__find_library_shape(library, name);
    if (!shape) return VYR_SHAPE_REFRESH_UNKNOWN_SHAPE;
    return vyr__refresh_library_shape(library, shape, data, size, allow_resize, frame_count, shape_loader, shape_remover, user_data);
}

uint32_t vyr_RefreshShape(vyr_library_s* library, const char* name, uint32_t allow_resize, uint32_t frame_count, vyr_shape_loader_callback shape_loader,
                          vyr_shape_remover_callback shape_remover, void* user_data) {
    if (!vyr__has_tag(library, VYR_LIBRARY_TAG)) return VYR_SHAPE_REFRESH_UNKNOWN_SHAPE;
    vyr_image_data_s* shape = vyr__find_library_shape(library, name);
    if (!shape) return VYR_SHAPE_REFRESH_UNKNOWN_SHAPE;
    const char* path = vyr__library_file_path(library);
    if (!path) return VYR_SHAPE_REFRESH_BAD_BYTES;
    vyr_str_t<256> file_name = shape->name;
    const uint32_t file = library->shape_files.GetIndex(shape->image_hash);
    if (file < library->shape_files.data.size) file_name = library->shape_files.data.data[file].file_name;

    vyr_stream_s bytes;
    memset((void*)&bytes, 0, sizeof(bytes));
    uint32_t result = VYR_SHAPE_REFRESH_BAD_BYTES;
    if (vyr__read_library_shape_file(path, file_name.text, &bytes) && bytes.size <= UINT32_MAX) {
        result = vyr__refresh_library_shape(library, shape, bytes.data, (uint32_t)bytes.size, allow_resize, frame_count, shape_loader, shape_remover,
                                            user_data);
    }
    bytes.Free();
    return result;
}
