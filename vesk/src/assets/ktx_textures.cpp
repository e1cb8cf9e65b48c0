// KTX textures: reading a KTX 1 file into a loaded-texture record (assets/ktx_textures.h) and
// uploading it into a GPU image with all its mip levels, faces and array layers through one staging
// buffer, one copy region per mip level.

#include "assets/ktx_textures.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "assets/ktx1_reader.h"
#include "device/device.h"
#include "resources/images.h"

namespace {

// Device local, sampled, transfer source and destination.
constexpr uint32_t kTextureImageFlags = vesk_image_flag_device_local | vesk_image_flag_sampled |
                                        vesk_image_flag_transfer_src | vesk_image_flag_transfer_dst;
static_assert(kTextureImageFlags == 0x189 && (kTextureImageFlags | vesk_image_flag_cubemap) == 0x589,
              "texture image flags");

// What the reader's callbacks reach: the device asked for and the open file.
struct ktx_file_t {
    vesk_device_t* device;
    FILE* file;
};

FILE* FileOf(void* user) { return ((ktx_file_t*)user)->file; }

void vesk__tinyktxCallbackError(void*, const char* message) { printf("Tiny_Ktx ERROR: %s\n", message); }
void* vesk__tinyktxCallbackAlloc(void*, size_t size) { return malloc(size); }
void vesk__tinyktxCallbackFree(void*, void* memory) { free(memory); }
size_t vesk__tinyktxCallbackRead(void* user, void* buffer, size_t size) { return fread(buffer, 1, size, FileOf(user)); }
bool vesk__tinyktxCallbackSeek(void* user, int64_t offset) { return fseeko(FileOf(user), (off_t)offset, SEEK_SET) == 0; }
int64_t vesk__tinyktxCallbackTell(void* user) { return (int64_t)ftello(FileOf(user)); }

constexpr vesk__ktx1_callbacks_t kCallbacks = {vesk__tinyktxCallbackError, vesk__tinyktxCallbackAlloc,
                                               vesk__tinyktxCallbackFree,  vesk__tinyktxCallbackRead,
                                               vesk__tinyktxCallbackSeek,  vesk__tinyktxCallbackTell};

uint32_t HalveExtent(uint32_t extent) { return extent > 1 ? extent / 2 : 1; }

// The format the header names, mapped to the renderer's; 0 (after a console line) when the renderer
// cannot upload it.
uint32_t UploadFormat(const vesk__ktx1_header_t* header, const char* path) {
    const uint32_t format = vesk__convert_tktx_format(vesk__ktx1_crack_format_from_gl(
        header->gl_type, header->gl_format, header->gl_internal_format, header->gl_base_internal_format));
    if (format == 0) {
        printf("KTX file %s: format not supported (glInternalFormat 0x%X, glFormat 0x%X, glType 0x%X)\n", path,
               header->gl_internal_format, header->gl_format, header->gl_type);
    }
    return format;
}

// Gathers every mip level of a checked file into one pixel buffer and describes it in `out`.
bool GatherLevels(vesk__ktx1_context* reader, const vesk__ktx1_header_t* header, uint32_t format,
                  vesk_image_collection_t* out) {
    const uint32_t levels = vesk__ktx1_mip_level_count(reader);
    auto* records = (vesk_bitmap_meta_t*)calloc(levels, sizeof(vesk_bitmap_meta_t));
    if (!records) return false;
    // The reader has checked every level against the file, so the sum is bounded by the file's size.
    uint64_t total = 0;
    uint32_t width = header->pixel_width;
    uint32_t height = header->pixel_height ? header->pixel_height : 1; // a 1D texture is one row high
    for (uint32_t level = 0; level < levels; level++) {
        records[level].width = width;
        records[level].height = height;
        records[level].size = vesk__ktx1_image_size(reader, level);
        records[level].offset = total;
        records[level].format = format;
        total += records[level].size;
        width = HalveExtent(width);
        height = HalveExtent(height);
    }
    auto* pixels = (uint8_t*)malloc(total ? total : 1);
    if (!pixels) {
        free(records);
        return false;
    }
    for (uint32_t level = 0; level < levels; level++) {
        if (!vesk__ktx1_read_image_into(reader, level, pixels + records[level].offset)) {
            free(pixels);
            free(records);
            return false;
        }
    }
    const bool cube = header->number_of_faces == vesk__ktx1_cube_faces;
    const bool array = header->number_of_array_elements > 1;
    out->format = format;
    out->bitmap_array.layer_count = levels;
    out->bitmap_array.layers = records;
    out->bitmap_array.total_size = total;
    out->bitmap_array.data = pixels;
    out->texture_layer_count = vesk__ktx_layer_count(header->number_of_array_elements, header->number_of_faces);
    out->flags = vesk_image_collection_loaded_texture | (cube ? vesk_image_collection_cube_map : 0u) |
                 (array ? vesk_image_collection_array : 0u);
    return true;
}

// Reads the file the reader is set on: header, format, levels.
bool ReadTexture(vesk__ktx1_context* reader, const char* path, vesk_image_collection_t* out) {
    if (!vesk__ktx1_read_header(reader)) return false;
    const vesk__ktx1_header_t* header = vesk__ktx1_header(reader);
    const uint32_t format = UploadFormat(header, path);
    if (format == 0) return false;
    // The upload copies one slice per layer: the slices of a 3D texture would be lost.
    if (header->pixel_depth > 1) {
        printf("KTX file %s: 3D textures are not supported\n", path);
        return false;
    }
    return GatherLevels(reader, header, format, out);
}

} // namespace

uint32_t vesk__ktx_layer_count(uint32_t array_elements, uint32_t faces) {
    const bool cube = faces == vesk__ktx1_cube_faces;
    if (array_elements > 1) return cube ? array_elements * vesk__ktx1_cube_faces : array_elements;
    return cube ? vesk__ktx1_cube_faces : 1;
}

bool vesk__load_ktx(vesk_image_collection_t* out, vesk_device_t* device, const char* path) {
    *out = vesk_image_collection_t{};
    FILE* file = path ? fopen(path, "rb") : nullptr;
    if (!file) {
        printf("Failed to open KTX file: %s\n", path ? path : "(null)");
        return false;
    }
    const bool read = vesk__load_ktx_stream(out, device, file, path);
    fclose(file);
    return read;
}

bool vesk__load_ktx_stream(vesk_image_collection_t* out, vesk_device_t* device, FILE* file, const char* name) {
    *out = vesk_image_collection_t{};
    ktx_file_t user = {device, file};
    vesk__ktx1_context* reader = vesk__ktx1_create_context(&kCallbacks, &user);
    const bool read = reader && ReadTexture(reader, name, out);
    vesk__ktx1_destroy_context(reader);
    if (!read) vesk_FreeImageCollection(out);
    return read;
}

void vesk__ktx_copy_regions(const vesk_image_collection_t* texture, vesk_buffer_image_region_t* regions) {
    for (uint32_t level = 0; level < texture->bitmap_array.layer_count; level++) {
        const vesk_bitmap_meta_t& record = texture->bitmap_array.layers[level];
        vesk_buffer_image_region_t& region = regions[level];
        region = {};
        region.buffer_offset = record.offset;
        region.aspect_mask = vesk_image_aspect_color;
        region.mip_level = level;
        region.base_layer = 0;
        region.layer_count = texture->texture_layer_count;
        region.width = record.width;
        region.height = record.height;
        region.depth = 1;
    }
}

//-------------------------------------------------------------------------------------------------
// Uploading
//-------------------------------------------------------------------------------------------------

namespace {

// The image a loaded texture becomes.
vesk_image_info_t TextureImageInfo(const vesk_image_collection_t& texture) {
    vesk_image_info_t info = vesk_CreateImageInfo(texture.bitmap_array.layers[0].width, texture.bitmap_array.layers[0].height);
    info.mip_levels = texture.bitmap_array.layer_count;
    info.layer_count = texture.texture_layer_count;
    info.format = texture.format;
    info.flags = kTextureImageFlags | ((texture.flags & vesk_image_collection_cube_map) ? vesk_image_flag_cubemap : 0u);
    return info;
}

// True when the GPU can make the image: its format for sampling and transfers, its size and layers
// within the device's limits, cube arrays enabled when it is one. Else false after a console line.
bool DeviceTakes(vesk_device_t* device, const vesk_image_info_t& info, const char* path) {
    const bool cube = (info.flags & vesk_image_flag_cubemap) != 0;
    const uint32_t max_side = cube ? device->max_cube_image_size : device->max_image_size;
    const char* refusal = nullptr;
    if (!vesk_IsImageFormatSupported(device, info.format, info.flags)) refusal = "its format cannot be sampled on this GPU";
    else if (info.width > max_side || info.height > max_side) refusal = "it is larger than this GPU's images";
    else if (info.layer_count > device->max_image_layers) refusal = "it has more layers than this GPU's images";
    else if (cube && info.layer_count > vesk__ktx1_cube_faces &&
             !(device->enabled_features & vesk_device_feature_image_cube_array)) {
        refusal = "cube map arrays are not enabled on this device";
    }
    if (refusal) printf("KTX file %s: %s\n", path, refusal);
    return refusal == nullptr;
}

// Records the transitions and copies that fill every level and layer and leave the image ready for
// sampling; true when the GPU did it all.
bool Upload(vesk_device_t* device, vesk_image_t* image, const vesk_image_collection_t& texture, vesk_buffer_t* staging) {
    vesk_queue_t* queue = vesk_imm_BeginCommandBuffer(device, vesk_queue_kind_graphics);
    if (!queue) return false;
    const uint32_t mips = texture.bitmap_array.layer_count;
    const uint32_t layers = texture.texture_layer_count;
    bool recorded = vesk_imm_TransitionImage(queue, image, vesk_resource_state_transfer_destination, 0, mips, 0, layers) != 0;
    recorded = recorded && vesk_imm_CopyBufferRegionsToImage(queue, texture.copy_regions, mips, staging, image) != 0;
    recorded = recorded && vesk_imm_TransitionImage(queue, image, vesk_resource_state_shader_read, 0, mips, 0, layers) != 0;
    const bool done = vesk_imm_EndCommandBuffer(queue);
    return recorded && done;
}

// Makes the image of a loaded texture and fills it; the null handle when any step fails, with
// nothing left behind.
vesk_image_handle CreateTextureImage(vesk_device_t* device, vesk_image_collection_t* texture, const char* path) {
    const vesk_image_info_t info = TextureImageInfo(*texture);
    if (!DeviceTakes(device, info, path)) return vesk_image_handle{};
    texture->copy_regions =
        (vesk_buffer_image_region_t*)malloc(texture->bitmap_array.layer_count * sizeof(vesk_buffer_image_region_t));
    if (!texture->copy_regions) return vesk_image_handle{};
    vesk__ktx_copy_regions(texture, texture->copy_regions);

    vesk_buffer_t* staging =
        vesk_CreateDedicatedStagingBuffer(device, texture->bitmap_array.total_size, texture->bitmap_array.data);
    if (!staging) return vesk_image_handle{};
    const vesk_image_handle handle = vesk__create_image(device, &info);
    vesk_image_t* image = vesk__reserved_image(handle);
    const bool uploaded = image && Upload(device, image, *texture, staging);
    vesk_FreeBufferNow(staging);
    if (!uploaded) {
        // An image the upload did not fill is given to nobody.
        if (image) vesk__cleanup_image(image);
        return vesk_image_handle{};
    }
    vesk__mark_image_alive(handle);
    return handle;
}

} // namespace

vesk_image_handle vesk_LoadKTX(vesk_device_t* device, const char* path) {
    if (!device) return vesk_image_handle{};
    vesk_image_collection_t texture;
    if (!vesk__load_ktx(&texture, device, path)) return vesk_image_handle{};
    const vesk_image_handle handle = CreateTextureImage(device, &texture, path);
    vesk_FreeImageCollection(&texture);
    return handle;
}

uint32_t vesk__convert_tktx_format(uint32_t format) {
    switch (format) {
    case vesk_format_r8_uscaled: case vesk_format_r8_sscaled:
    case vesk_format_r8g8_uscaled: case vesk_format_r8g8_sscaled:
    case vesk_format_r8g8b8_uscaled: case vesk_format_r8g8b8_sscaled:
    case vesk_format_b8g8r8_uscaled: case vesk_format_b8g8r8_sscaled:
    case vesk_format_r8g8b8a8_uscaled: case vesk_format_r8g8b8a8_sscaled:
    case vesk_format_b8g8r8a8_uscaled: case vesk_format_b8g8r8a8_sscaled:
    case vesk_format_a8b8g8r8_uscaled_pack32: case vesk_format_a8b8g8r8_sscaled_pack32:
    case vesk_format_a2r10g10b10_uscaled_pack32: case vesk_format_a2r10g10b10_sscaled_pack32:
    case vesk_format_a2b10g10r10_uscaled_pack32: case vesk_format_a2b10g10r10_sscaled_pack32:
    case vesk_format_r16_uscaled: case vesk_format_r16_sscaled:
    case vesk_format_r16g16_uscaled: case vesk_format_r16g16_sscaled:
    case vesk_format_r16g16b16_uscaled: case vesk_format_r16g16b16_sscaled:
    case vesk_format_r16g16b16a16_uscaled: case vesk_format_r16g16b16a16_sscaled:
        return 0;
    default:
        return format >= 1 && format <= vesk_format_astc_12x12_srgb_block ? format : 0;
    }
}
