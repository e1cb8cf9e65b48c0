// MSDF fonts on the GPU: the generated or read font's atlas made into an image with a bindless index,
// and the transform that maps the font's pixels onto the context's swapchain.
//
// A generated font's atlas always has a 2D-array view (atlases are array images), so it is bound in
// the 2D-array binding whatever its layer count; a read font's atlas is a plain 2D image in the 2D
// binding.

#include <string.h>

#include "assets/msdf_fonts.h"
#include "context/swapchain.h"
#include "resources/images.h"

namespace {

constexpr uint32_t kPlainBinding = 1;                 // bindless binding of 2D images
constexpr uint32_t kArrayBinding = 3;                 // bindless binding of 2D-array images
constexpr uint32_t kReadAtlasFlags = vesk_image_flag_device_local | vesk_image_flag_sampled |
                                     vesk_image_flag_transfer_dst;

// Gives the font the atlas image's bindless index in `binding` and every character with a bitmap
// the atlas and sampler indexes.
void BindAtlas(vesk_msdf_font_t* font, vesk_context_t* context, uint32_t binding, uint32_t sampler_index) {
    vesk_image_t* image = vesk_GetImage(font->atlas_image);
    const uint32_t index = image ? vesk_AcquireSampledImageIndex(vesk_GetContextDevice(context), image, binding)
                                 : VESK_NO_BINDLESS_INDEX;
    font->bindless_index = index;
    font->push_constants.image_index = index;
    font->push_constants.image_binding = binding;
    font->push_constants.sampler_index = sampler_index;
    for (vesk_font_character_t& character : font->characters) {
        if (character.region.width == 0 || character.region.height == 0) continue;
        character.region.image_bindless_index = index;
        character.region.sampler_bindless_index = sampler_index;
    }
    font->context = context;
    vesk_UpdateFontTransform(font);
}

} // namespace

vesk_msdf_font_t* vesk_CreateMSDF(vesk_msdf_font_t* out, vesk_context_t* context, const char* ttf_path,
                                  uint32_t sampler_index, float size, float range) {
    if (!vesk_GenerateMSDF(out, ttf_path, size, range) || !context) return out;
    const vesk_bitmap_meta_t& layer = out->collection.bitmap_array.layers[0];
    // Packing again into the same layer size places every glyph where the generation did.
    out->atlas_image = vesk_CreateImageAtlas(context, &out->collection, layer.width, layer.height, kReadAtlasFlags);
    BindAtlas(out, context, kArrayBinding, sampler_index);
    return out;
}

vesk_msdf_font_t* vesk_LoadMSDF(vesk_msdf_font_t* out, vesk_context_t* context, const char* path,
                                uint32_t sampler_index) {
    if (!vesk_ReadMSDF(out, path) || !context) return out;
    const vesk_bitmap_meta_t& layer = out->collection.bitmap_array.layers[0];
    vesk_image_info_t info = vesk_CreateImageInfo(layer.width, layer.height);
    info.flags = kReadAtlasFlags;
    out->atlas_image = vesk_CreateImageWithPixels(vesk_GetContextDevice(context), out->collection.bitmap_array.data,
                                                  layer.size, &info);
    BindAtlas(out, context, kPlainBinding, sampler_index);
    return out;
}

void vesk_UpdateFontTransform(vesk_msdf_font_t* font) {
    vesk_swapchain_t* swapchain = font->context ? vesk_GetSwapchain(font->context) : nullptr;
    // Without a swapchain (a headless context) the transform is left for the caller to set.
    if (!swapchain || swapchain->extent[0] == 0 || swapchain->extent[1] == 0) return;
    const float transform[4] = {2.0f / (float)swapchain->extent[0], 2.0f / (float)swapchain->extent[1], -1.0f, -1.0f};
    vesk_SetFontTransform(font, transform);
}
