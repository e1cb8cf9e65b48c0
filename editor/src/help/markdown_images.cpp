// The images of the editor's Markdown: an image link names an entry of the resource package, which
// is decoded and uploaded once into a GPU image of its own and kept for the rest of the run under the
// hash of the link. The first draw that meets an image only loads it; it shows from the next frame.
#include "help/help.h"

#include <stdlib.h>
#include <string.h>

#include <stb/stb_image.h>

#include "platform/resource_package.h"
#include "render/render_resources.h"

namespace vyr_editor {

namespace {

// Device local, sampled, a transfer destination and with a 2D-array view, as the GUI samples it.
constexpr uint32_t kMarkdownImageFlags =
    vesk_image_flag_device_local | vesk_image_flag_sampled | vesk_image_flag_transfer_dst | vesk_image_flag_array_view;
// The longest image link looked up; a longer one is never an entry of the package.
constexpr uint32_t kMarkdownImageLinkMax = 255;

uint64_t markdown_image_key(const char* link, uint32_t length) {
    vyr_hasher_s hasher;
    return vyr_Hash(&hasher, link, length, 0);
}

// Reads and decodes the entry, uploads it and binds a region to it; false (nothing kept) when any
// step fails, so a later draw tries again.
bool load_markdown_image(MarkdownImageCache* cache, vesk_device_t* device, uint32_t sampler_index, const char* link, uint32_t length,
                         uint64_t key) {
    if (!device || length == 0 || length > kMarkdownImageLinkMax) return false;
    char name[kMarkdownImageLinkMax + 1];
    memcpy(name, link, length);
    name[length] = 0;
    vyr_stream_s bytes = {};
    if (!ReadResourceStream(name, nullptr, &bytes) || bytes.size == 0 || bytes.size > 0x7FFFFFFF) {
        bytes.Free();
        return false;
    }
    int width = 0, height = 0, channels = 0;
    uint8_t* pixels = stbi_load_from_memory((const uint8_t*)bytes.data, (int)bytes.size, &width, &height, &channels, 4);
    bytes.Free();
    if (!pixels || width <= 0 || height <= 0) {
        if (pixels) stbi_image_free(pixels);
        return false;
    }
    vesk_image_info_t info = vesk_CreateImageInfo((uint32_t)width, (uint32_t)height);
    info.flags = kMarkdownImageFlags;
    const vesk_image_handle handle = vesk_CreateImageWithPixels(device, pixels, (uint64_t)width * (uint64_t)height * 4u, &info);
    stbi_image_free(pixels);
    vesk_image_t* image = vesk_GetImage(handle);
    if (!image) return false;
    if (vesk_AcquireSampledImageIndex(device, image, kSampledArrayBinding) == VESK_NO_BINDLESS_INDEX) {
        vesk_FreeImage(handle);
        return false;
    }
    vesk_atlas_region_t* region = (vesk_atlas_region_t*)vyrAllocateAligned(sizeof(vesk_atlas_region_t), 16);
    if (!region) {
        vesk_FreeImage(handle);
        return false;
    }
    vesk_NewAtlasRegion(region);
    region->width = (uint32_t)width;
    region->height = (uint32_t)height;
    vesk_BindAtlasRegionToImage(region, sampler_index, image, kSampledArrayBinding);
    MarkdownImageEntry entry;
    entry.region = region;
    entry.image = handle;
    const uint32_t old = cache->entries.GetIndex(key);
    if (old != VYR_NONE) vyr_Free(vyrGetAllocator(), cache->entries.data[old].region);
    cache->entries.SetIndex(key, entry);
    return true;
}

} // namespace

MarkdownImage CachedMarkdownImage(MarkdownImageCache* cache, vesk_device_t* device, uint32_t sampler_index, const char* link, uint32_t length) {
    MarkdownImage result;
    if (!cache || !link) return result;
    const uint64_t key = markdown_image_key(link, length);
    const uint32_t index = cache->entries.GetIndex(key);
    if (index == VYR_NONE) {
        load_markdown_image(cache, device, sampler_index, link, length, key);
        return result; // a new image shows from the next frame on
    }
    vesk_atlas_region_t* region = cache->entries.data[index].region;
    result.valid = true;
    result.texture = (ImTextureID)region;
    result.size = ImVec2((float)region->width, (float)region->height);
    result.uv0 = ImVec2(region->uv[0], region->uv[1]);
    result.uv1 = ImVec2(region->uv[2], region->uv[3]);
    return result;
}

void ReleaseMarkdownImages(MarkdownImageCache* cache, bool free_gpu_images) {
    for (MarkdownImageEntry& entry : cache->entries.data) {
        if (free_gpu_images && vesk_IsValidHandle(entry.image)) vesk_FreeImage(entry.image);
        vyr_Free(vyrGetAllocator(), entry.region);
    }
    cache->entries.free();
}

} // namespace vyr_editor
