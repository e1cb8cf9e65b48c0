// Atlas images: an image collection packed into layers (assets/image_collections) and uploaded into
// one 2D-array image, every layer through a single staging buffer with one copy per layer.

#include "assets/image_collections.h"
#include "resources/images.h"

namespace {

// Device local, sampled, transfer source and destination, mip chain, array view.
constexpr uint32_t kDefaultAtlasFlags = vesk_image_flag_device_local | vesk_image_flag_sampled |
                                        vesk_image_flag_transfer_src | vesk_image_flag_transfer_dst |
                                        vesk_image_flag_generate_mipmaps | vesk_image_flag_array_view;

// Records the transitions and copies that fill every layer and leave the image ready for sampling.
void RecordUpload(vesk_queue_t* queue, vesk_image_t* image, const vesk_image_collection_t* collection,
                  vesk_buffer_t* staging) {
    const uint32_t layers = collection->bitmap_array.layer_count < image->info.layer_count
                                ? collection->bitmap_array.layer_count
                                : image->info.layer_count;
    const uint32_t mips = image->info.mip_levels;
    vesk_imm_TransitionImage(queue, image, vesk_resource_state_transfer_destination, 0, mips, 0, layers ? layers : 1);
    if (layers > 0) vesk_imm_CopyBufferRegionsToImage(queue, collection->copy_regions, layers, staging, image);
    if (mips < 2) {
        vesk_imm_TransitionImage(queue, image, vesk_resource_state_shader_read, 0, mips, 0, layers ? layers : 1);
    } else {
        vesk_imm_GenerateMipMaps(queue, image);
    }
}

} // namespace

vesk_image_handle vesk_CreateImageAtlas(vesk_context_t* context, vesk_image_collection_t* collection, uint32_t width,
                                        uint32_t height, uint32_t flags) {
    vesk_device_t* device = context ? vesk_GetContextDevice(context) : nullptr;
    if (!device || !vesk__pack_images(collection, width, height)) return vesk_image_handle{};

    vesk_image_info_t info = vesk_CreateImageInfo(width, height);
    info.layer_count = collection->bitmap_array.layer_count;
    info.format = collection->format;
    info.flags = flags ? flags | vesk_image_flag_array_view : kDefaultAtlasFlags;
    const vesk_image_handle handle = vesk_CreateImage(device, &info);
    vesk_image_t* image = vesk_GetImage(handle);
    if (!image) return vesk_image_handle{};

    vesk_buffer_t* staging = nullptr;
    if (collection->bitmap_array.total_size > 0) {
        staging = vesk_CreateDedicatedStagingBuffer(device, collection->bitmap_array.total_size,
                                                    collection->bitmap_array.data);
        if (!staging) {
            vesk_FreeImage(handle);
            return vesk_image_handle{};
        }
    }
    if (vesk_queue_t* queue = vesk_imm_BeginCommandBuffer(device, vesk_queue_kind_graphics)) {
        RecordUpload(queue, image, collection, staging);
        vesk_imm_EndCommandBuffer(queue);
    }
    if (staging) vesk_FreeBufferNow(staging);
    return handle;
}
