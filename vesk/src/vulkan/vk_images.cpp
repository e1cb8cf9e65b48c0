// Images on Vulkan: the image and its memory (a block of the device's image memory pool, or memory
// of its own), views and per-mip view arrays, format support, layouts and debug names.

#include <string.h>

#include "buffers/buffer_allocators.h"
#include "device/device.h"
#include "resources/images.h"
#include "vulkan/vk_backend.h"
#include "vulkan/vk_device.h"
#include "vulkan/vk_image_backend.h"
#include "vulkan/vk_images.h"

// Creates, binds, views and destroys the Vulkan side of an image record, and answers questions
// about formats and layouts. An image starts with a zeroed backend record; vk_create_image then
// makes the VkImage, asks what memory it needs and binds either dedicated memory or a pool block.
// Views are built afterwards from the format, aspect and swizzle kept on the record. The backend
// record also holds the image's current layout, which later recording code reads and updates.
// Cleanup destroys the VkImage before it releases the dedicated memory beneath it. The static
// functions are reached through the platform table.
static vesk_image_backend_t* image_backend(const vesk_image_t* image) { return (vesk_image_backend_t*)image->backend; }

// ------------------------------------------------------------------------------------------------
// Flags to Vulkan
// ------------------------------------------------------------------------------------------------

// Each image flag and the usage or create bit it stands for.
struct flag_bit {
    uint32_t flag;
    uint32_t bit;
};
// A flag without a row here adds no usage, so callers can pass the whole flag word, memory bits
// and creation flags included.
static const flag_bit usage_bits[] = {
    {vesk_image_flag_sampled, VK_IMAGE_USAGE_SAMPLED_BIT},
    {vesk_image_flag_storage, VK_IMAGE_USAGE_STORAGE_BIT},
    {vesk_image_flag_color_attachment, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT},
    {vesk_image_flag_depth_attachment, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT},
    {vesk_image_flag_transfer_src, VK_IMAGE_USAGE_TRANSFER_SRC_BIT},
    {vesk_image_flag_transfer_dst, VK_IMAGE_USAGE_TRANSFER_DST_BIT},
    {vesk_image_flag_input_attachment, VK_IMAGE_USAGE_INPUT_ATTACHMENT_BIT},
};
static const flag_bit create_bits[] = {
    {vesk_image_flag_cubemap, VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT},
    {vesk_image_flag_mutable_format, VK_IMAGE_CREATE_MUTABLE_FORMAT_BIT},
    {vesk_image_flag_2d_array_compatible, VK_IMAGE_CREATE_2D_ARRAY_COMPATIBLE_BIT},
    {vesk_image_flag_disjoint, VK_IMAGE_CREATE_DISJOINT_BIT},
};

// Takes the table by array reference so its length comes from the type and a new row needs no
// count changed. Bits are ORed together: sampled and transfer destination give 4 | 2 = 6 as Vulkan
// usage.
template <size_t N>
static uint32_t translate(uint32_t flags, const flag_bit (&table)[N]) {
    uint32_t bits = 0;
    for (const flag_bit& entry : table) {
        if (flags & entry.flag) bits |= entry.bit;
    }
    return bits;
}

// Serves both image creation and the memory requests, so the usage that memory is chosen for
// matches the usage the image was created with.
uint32_t vesk__vk_image_usage(uint32_t image_flags) { return translate(image_flags, usage_bits); }

uint32_t vesk__vk_image_memory_properties(uint32_t image_flags) {
    // The masked flag bits are used unchanged as Vulkan property bits. Host visible and host
    // coherent (2 | 4) give 6, with device local not added; the fallback applies when the masked
    // bits are all zero.
    uint32_t properties = image_flags & VESK_IMAGE_MEMORY_FLAG_MASK;
    return properties ? properties : (uint32_t)VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
}

// ------------------------------------------------------------------------------------------------
// Records
// ------------------------------------------------------------------------------------------------

static void* vk_new_image_backend(vesk_device_t* device) {
    void* record = vesk__allocate(vesk__device_allocator(device), sizeof(vesk_image_backend_t));
    // Zeroing makes the image handle VK_NULL_HANDLE, which cleanup checks before destroying, so a
    // record whose image was not created can still be cleaned up.
    if (record) memset(record, 0, sizeof(vesk_image_backend_t));
    return record;
}

VkImage vesk__vk_image(const vesk_image_t* image) {
    return image && image->backend ? image_backend(image)->image : VK_NULL_HANDLE;
}

// ------------------------------------------------------------------------------------------------
// The image and its memory
// ------------------------------------------------------------------------------------------------

// The Vulkan image of the record's settled info, without memory. The backend record receives the
// format, aspects, size and the undefined layout. False when vkCreateImage fails (its result kept).
bool vesk__vk_create_image_handle(vesk_device_t* device, vesk_image_t* image, uint32_t layer_count, uint32_t sample_count,
                                uint32_t flags) {
    // Size, format and mips come from the info, but layers, samples and flags come from the
    // arguments, so a caller must pass values that agree with the record.
    const vesk_image_info_t* info = &image->info;
    // A depth of 0 or 1 means a 2D image. Vulkan allows a 3D image one array layer, so the layer
    // count is ignored for volumes below.
    bool volume = info->depth > 1;
    VkImageCreateInfo create = {};
    create.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    create.flags = translate(flags, create_bits);
    create.imageType = volume ? VK_IMAGE_TYPE_3D : VK_IMAGE_TYPE_2D;
    create.format = (VkFormat)info->format;
    create.extent = {info->width, info->height, volume ? info->depth : 1u};
    create.mipLevels = info->mip_levels;
    create.arrayLayers = volume ? 1 : layer_count;
    // Vulkan's sample bits equal the counts they stand for (4 samples is bit 4), so the count can
    // be cast directly. It has to be a power of two; 0 becomes 1.
    create.samples = (VkSampleCountFlagBits)(sample_count ? sample_count : 1);
    // Linear tiling gives texels a row layout the CPU can address through mapped memory. The
    // format support check picks its tiling by the same flag, so the two must change together.
    create.tiling = (flags & vesk_image_flag_host_visible) ? VK_IMAGE_TILING_LINEAR : VK_IMAGE_TILING_OPTIMAL;
    create.usage = vesk__vk_image_usage(flags);
    create.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    create.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;

    vesk_image_backend_t* record = image_backend(image);
    record->format = create.format;
    // Two aspects are kept because barriers on a depth-stencil image generally name both aspects,
    // while a view meant for sampling may name just one.
    record->aspect = vesk__format_barrier_aspect(info->format);
    record->view_aspect = info->aspect_flags;
    record->width = info->width;
    record->height = info->height;
    // Taken from the create info and not from the record, so a depth of 0 is stored as 1.
    record->depth = create.extent.depth;
    record->layout = VK_IMAGE_LAYOUT_UNDEFINED;
    vesk__vk_tag(device, vesk_platform_memory_context_device, vesk_platform_command_image);
    return VESK__VK_CHECK(device, vkCreateImage(vesk__vk_device_backend(device)->device, &create, vesk__vk_callbacks(device), &record->image));
}

// Memory of the image's own: a dedicated memory record with its backend, the image bound at 0.
static bool bind_dedicated_memory(vesk_device_t* device, vesk_image_t* image, const VkMemoryRequirements& needs,
                                  uint32_t usage, uint32_t properties) {
    // The image record is changed only after memory has been allocated and bound, so a failure
    // here leaves no half-made memory on it.
    yorp_allocator* allocator = vesk__device_allocator(device);
    auto* memory = (vesk_dedicated_memory_t*)vesk__allocate(allocator, sizeof(vesk_dedicated_memory_t));
    if (!memory) return false;
    memset(memory, 0, sizeof(*memory));
    memory->device = device;
    memory->size = needs.size;
    memory->backend = device->platform->new_memory_backend(device);
    vesk_buffer_info_t request = {};
    request.image = usage;
    request.memory_properties = properties;
    request.alignment = needs.alignment;
    request.memory_type_bits = needs.memoryTypeBits;
    bool made = memory->backend &&
                device->platform->create_device_memory(device, needs.size, &request, needs.memoryTypeBits, memory->backend);
    if (made) {
        // Offset 0 suits any alignment, and the allocation has exactly the size this image asked
        // for.
        made = VESK__VK_CHECK(device, vkBindImageMemory(vesk__vk_device_backend(device)->device, image_backend(image)->image,
                                                        memory->backend->memory, 0));
    }
    if (!made) {
        // The backend itself may be what could not be allocated, hence the null check; the memory
        // record is freed in either case.
        if (memory->backend) device->platform->cleanup_memory_backend(memory->backend);
        yorp_Free(allocator, memory);
        return false;
    }
    // The flag and the pointer belong together: cleanup uses the flag to decide that image->memory
    // is a vesk_dedicated_memory_t, where a pooled image keeps a vesk_buffer_t in the same field.
    image->info.flags |= vesk_image_flag_dedicated_memory;
    image->memory = memory;
    device->dedicated_image_count++;
    device->dedicated_image_bytes += needs.size;
    return true;
}

// A block of the device's image memory pool for these requirements, the image bound at its offset.
static bool bind_pool_memory(vesk_device_t* device, vesk_image_t* image, const VkMemoryRequirements& needs, uint32_t usage,
                             uint32_t properties) {
    vesk_buffer_info_t request = {};
    request.image = usage;
    request.memory_properties = properties;
    // Alignment and allowed memory types go into the request because the block's offset is passed
    // to vkBindImageMemory as it is, and Vulkan rejects an offset or a memory type outside the
    // image's requirements.
    request.alignment = needs.alignment;
    request.memory_type_bits = needs.memoryTypeBits;
    vesk_buffer_t* block = vesk_CreateBuffer(device, needs.size, &request);
    if (!block) return false;
    VkDeviceMemory memory = vesk__vk_pool_memory(block->pool);
    if (!VESK__VK_CHECK(device, vkBindImageMemory(vesk__vk_device_backend(device)->device, image_backend(image)->image, memory, block->offset))) {
        // No image was bound to this block and no GPU work refers to it, so it can go back to the
        // pool at once.
        vesk_FreeBufferNow(block);
        return false;
    }
    image->memory = block;
    return true;
}

static bool vk_create_image(vesk_device_t* device, vesk_image_t* image, uint32_t layer_count, uint32_t sample_count,
                            uint32_t flags) {
    // Needs a backend record made beforehand. On failure that record stays on the image, to be
    // freed by vk_cleanup_image_backend.
    if (!image->backend || !vesk__vk_create_image_handle(device, image, layer_count, sample_count, flags)) return false;
    VkDevice vk_device = vesk__vk_device_backend(device)->device;
    VkImage vk_image = image_backend(image)->image;

    VkMemoryDedicatedRequirements dedicated = {};
    dedicated.sType = VK_STRUCTURE_TYPE_MEMORY_DEDICATED_REQUIREMENTS;
    VkMemoryRequirements2 needs = {};
    needs.sType = VK_STRUCTURE_TYPE_MEMORY_REQUIREMENTS_2;
    // Chaining this struct lets the driver report, in the same query, whether it prefers or
    // requires memory of the image's own.
    needs.pNext = &dedicated;
    VkImageMemoryRequirementsInfo2 query = {};
    query.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_REQUIREMENTS_INFO_2;
    query.image = vk_image;
    vkGetImageMemoryRequirements2(vk_device, &query, &needs);

    uint32_t usage = vesk__vk_image_usage(flags);
    uint32_t properties = vesk__vk_image_memory_properties(flags);
    // One reason is enough for dedicated memory. The threshold is inclusive: with a threshold of
    // 16 MiB, an image of exactly 16 MiB gets its own memory, and a smaller one goes to the pool
    // unless the driver asks otherwise or it is host visible.
    bool own_memory = dedicated.prefersDedicatedAllocation || dedicated.requiresDedicatedAllocation ||
                      needs.memoryRequirements.size >= device->options.dedicated_image_threshold ||
                      (flags & vesk_image_flag_host_visible);
    bool bound = own_memory ? bind_dedicated_memory(device, image, needs.memoryRequirements, usage, properties)
                            : bind_pool_memory(device, image, needs.memoryRequirements, usage, properties);
    if (!bound) {
        vkDestroyImage(vk_device, vk_image, vesk__vk_callbacks(device));
        // Cleared so that the later cleanup of the backend does not destroy the same VkImage
        // again.
        image_backend(image)->image = VK_NULL_HANDLE;
        // Binding can fail without a failed Vulkan call, for instance when a CPU allocation
        // returns null. An error is noted then, so that the last result does not read as success
        // after a failed creation.
        if (vesk__vk_last_result(vesk__vk_device_backend(device)) == VK_SUCCESS)
            vesk__vk_note_result(vesk__vk_device_backend(device), VK_ERROR_OUT_OF_DEVICE_MEMORY);
        return false;
    }
    return true;
}

static void vk_cleanup_image_backend(vesk_image_t* image) {
    vesk_image_backend_t* record = image_backend(image);
    // Cleanup sets the backend to null on both of its exits, so a second call ends here.
    if (!record) return;
    vesk_device_t* device = vesk__image_device(image);
    if (record->image != VK_NULL_HANDLE) vkDestroyImage(vesk__vk_device_backend(device)->device, record->image, vesk__vk_callbacks(device));
    record->image = VK_NULL_HANDLE;
    if (image->info.flags & vesk_image_flag_external_memory) {
        image->backend = nullptr; // its owner keeps the record and the memory
        return;
    }
    if ((image->info.flags & vesk_image_flag_dedicated_memory) && image->memory) {
        auto* memory = (vesk_dedicated_memory_t*)image->memory;
        // Runs after the VkImage is gone, so no live image is bound to memory being released. Only
        // the memory's backend goes here; the record in image->memory, or a pool block there, is
        // left in place.
        device->platform->cleanup_memory_backend(memory->backend);
        memory->backend = nullptr;
    }
    yorp_Free(vesk__device_allocator(device), record);
    image->backend = nullptr;
}

// ------------------------------------------------------------------------------------------------
// Views
// ------------------------------------------------------------------------------------------------

static VkComponentMapping component_mapping(const vesk_image_info_t* info) {
    // The info's swizzles are Vulkan values already. Zero is VK_COMPONENT_SWIZZLE_IDENTITY, so a
    // zeroed info leaves the channels unswapped.
    return {(VkComponentSwizzle)info->swizzle_r, (VkComponentSwizzle)info->swizzle_g, (VkComponentSwizzle)info->swizzle_b,
            (VkComponentSwizzle)info->swizzle_a};
}

// One Vulkan view of the image; false when Vulkan refuses it (its result kept).
static bool make_view(vesk_device_t* device, vesk_image_t* image, uint32_t view_type, uint32_t mip_count, uint32_t base_mip,
                      uint32_t base_layer, uint32_t layer_count, VkImageView* out) {
    VkImageViewCreateInfo create = {};
    create.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    create.image = image_backend(image)->image;
    create.viewType = (VkImageViewType)view_type;
    create.format = image_backend(image)->format;
    create.components = component_mapping(&image->info);
    create.subresourceRange = {image_backend(image)->view_aspect, base_mip, mip_count, base_layer, layer_count};
    vesk__vk_tag(device, vesk_platform_memory_context_device, vesk_platform_command_image_view);
    return VESK__VK_CHECK(device, vkCreateImageView(vesk__vk_device_backend(device)->device, &create, vesk__vk_callbacks(device), out));
}

static vesk_image_view_t* vk_create_image_view(vesk_device_t* device, vesk_image_t* image, uint32_t view_type, uint32_t mip_count,
                                               uint32_t base_mip, uint32_t base_layer, uint32_t layer_count,
                                               yorp_linear_allocator_t* linear) {
    if (!image || !image->backend) return nullptr;
    // The marker is taken before the allocation, so that a failed view can rewind the linear
    // allocator to where it stood. Without a linear allocator the view comes from the device
    // allocator and is freed there instead.
    uint64_t mark = linear ? yorp_GetMarker(linear) : 0;
    void* block = linear ? yorp_LinearAllocation(linear, sizeof(vesk_image_view_t))
                         : vesk__allocate(vesk__device_allocator(device), sizeof(vesk_image_view_t));
    if (!block) return nullptr;
    auto* view = (vesk_image_view_t*)block;
    memset(view, 0, sizeof(*view));
    view->image = image;
    VkImageView handle = VK_NULL_HANDLE;
    if (!make_view(device, image, view_type, mip_count, base_mip, base_layer, layer_count, &handle)) {
        if (linear) {
            yorp_ResetToMarker(linear, mark);
        } else {
            yorp_Free(vesk__device_allocator(device), view);
        }
        return nullptr;
    }
    view->view = (void*)handle;
    // The backend points into the view itself, so a view copied or moved elsewhere would still
    // point at the old place. Header and store stay zero here, and vk_cleanup_image_view_backend
    // skips a view until it has a store.
    view->backend = &view->view;
    return view;
}

static vesk_image_view_array_t* vk_create_image_views_per_mip(vesk_device_t* device, vesk_image_t* image, uint32_t view_type,
                                                              uint32_t base_layer, uint32_t layer_count,
                                                              yorp_linear_allocator_t* linear) {
    if (!image || !image->backend) return nullptr;
    uint32_t count = image->info.mip_levels;
    // One block holds the array record, then count views, then count handles, so one free or one
    // rewind releases everything. The count is widened to 64 bits before multiplying, which keeps
    // the product from wrapping.
    uint64_t bytes = sizeof(vesk_image_view_array_t) + (uint64_t)count * (sizeof(vesk_image_view_t) + sizeof(VkImageView));
    uint64_t mark = linear ? yorp_GetMarker(linear) : 0;
    void* block = linear ? yorp_LinearAllocation(linear, bytes) : vesk__allocate(vesk__device_allocator(device), bytes);
    if (!block) return nullptr;
    memset(block, 0, bytes);
    auto* views = (vesk_image_view_array_t*)block;
    views->count = count;
    views->views = (vesk_image_view_t*)(views + 1);
    auto* handles = (VkImageView*)(views->views + count);
    for (uint32_t mip = 0; mip < count; ++mip) {
        if (!make_view(device, image, view_type, 1, mip, base_layer, layer_count, &handles[mip])) {
            // Only the handles before the failed mip exist: a failure at mip 3 destroys 0, 1 and
            // 2. This must precede the release of the block, which holds the handles.
            for (uint32_t made = 0; made < mip; ++made) {
                vkDestroyImageView(vesk__vk_device_backend(device)->device, handles[made], vesk__vk_callbacks(device));
            }
            if (linear) {
                yorp_ResetToMarker(linear, mark);
            } else {
                yorp_Free(vesk__device_allocator(device), block);
            }
            return nullptr;
        }
        vesk_image_view_t* view = &views->views[mip];
        view->header = vesk__object_word(vesk_struct_type_image_view);
        view->image = image;
        // The store leads cleanup to the device, through its owner. These views share the store of
        // the image's default view.
        view->store = image->default_view.store;
        view->view = (void*)handles[mip];
        // Points into the handle array at the end of the block, so the view is valid only as long
        // as the whole block is.
        view->backend = &handles[mip];
    }
    return views;
}

static void vk_cleanup_image_view_backend(vesk_image_view_t* view) {
    if (!view || !view->view || !view->store) return;
    vesk_device_t* device = (vesk_device_t*)view->store->owner;
    vkDestroyImageView(vesk__vk_device_backend(device)->device, (VkImageView)view->view, vesk__vk_callbacks(device));
    view->view = nullptr;
    view->backend = nullptr;
}

static void vk_cleanup_image_view_array_backend(vesk_image_view_array_t* views) {
    // An array without a store has no path to its device, so nothing is destroyed. The block's
    // memory is not freed here either.
    if (!views || !views->store) return;
    vesk_device_t* device = (vesk_device_t*)views->store->owner;
    for (uint32_t mip = 0; mip < views->count; ++mip) {
        vesk_image_view_t* view = &views->views[mip];
        if (view->view) vkDestroyImageView(vesk__vk_device_backend(device)->device, (VkImageView)view->view, vesk__vk_callbacks(device));
        view->view = nullptr;
        vesk__clear_object_header(view);
    }
    vesk__clear_object_header(views);
}

// ------------------------------------------------------------------------------------------------
// Format support, layouts, names
// ------------------------------------------------------------------------------------------------

// The feature a block-compressed format needs, 0 for other formats.
static uint32_t compression_feature(uint32_t format) {
    // These range checks rely on the formats of each compression family having consecutive values,
    // in the order Vulkan gives them.
    if (format >= vesk_format_bc1_rgb_unorm_block && format <= vesk_format_bc7_srgb_block) return vesk_device_feature_texture_compression_bc;
    if (format >= vesk_format_etc2_r8g8b8_unorm_block && format <= vesk_format_eac_r11g11_snorm_block) {
        return vesk_device_feature_texture_compression_etc2;
    }
    if (format >= vesk_format_astc_4x4_unorm_block && format <= vesk_format_astc_12x12_srgb_block) {
        return vesk_device_feature_texture_compression_astc_ldr;
    }
    return 0;
}

// Input attachment has no row because Vulkan has no format feature bit for it; asking for that
// usage does not affect the answer.
static const flag_bit format_feature_bits[] = {
    {vesk_image_flag_sampled, VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT},
    {vesk_image_flag_storage, VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT},
    {vesk_image_flag_color_attachment, VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT},
    {vesk_image_flag_depth_attachment, VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT},
    {vesk_image_flag_transfer_src, VK_FORMAT_FEATURE_TRANSFER_SRC_BIT},
    {vesk_image_flag_transfer_dst, VK_FORMAT_FEATURE_TRANSFER_DST_BIT},
};

uint32_t vesk__vk_format_features(vesk_device_t* device, uint32_t format, bool linear_tiling) {
    VkFormatProperties properties = {};
    vkGetPhysicalDeviceFormatProperties(vesk__vk_device_backend(device)->physical_device, (VkFormat)format, &properties);
    return linear_tiling ? properties.linearTilingFeatures : properties.optimalTilingFeatures;
}

static bool vk_is_image_format_supported(vesk_device_t* device, uint32_t format, uint32_t flags) {
    uint32_t feature = compression_feature(format);
    // The physical device can report a compressed format as usable even when the logical device
    // was created without the feature, so the enabled features are checked first.
    if (feature && !(device->enabled_features & feature)) return false;
    uint32_t have = vesk__vk_format_features(device, format, (flags & vesk_image_flag_host_visible) != 0);
    uint32_t need = translate(flags, format_feature_bits);
    // Every needed bit must be present: sampled and storage need 1 | 2 = 3, so a format offering
    // just 1 is refused. Flags with no row need nothing and pass.
    return (have & need) == need;
}

static uint32_t vk_get_image_raw_layout(vesk_image_t* image) {
    return image && image->backend ? (uint32_t)image_backend(image)->layout : (uint32_t)VK_IMAGE_LAYOUT_UNDEFINED;
}

static bool vk_image_layout_is_valid_for_descriptor(vesk_image_t* image) {
    // Tests the layout recorded on the CPU, not the state on the GPU. An image without a backend
    // reads as undefined and so is not valid.
    switch (vk_get_image_raw_layout(image)) {
    case VK_IMAGE_LAYOUT_GENERAL:
    case VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL:
    case VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL:
    case VK_IMAGE_LAYOUT_DEPTH_READ_ONLY_STENCIL_ATTACHMENT_OPTIMAL:
    case VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_STENCIL_READ_ONLY_OPTIMAL:
    case VK_IMAGE_LAYOUT_DEPTH_READ_ONLY_OPTIMAL:
    case VK_IMAGE_LAYOUT_STENCIL_READ_ONLY_OPTIMAL:
    case VK_IMAGE_LAYOUT_READ_ONLY_OPTIMAL: return true;
    default: return false;
    }
}

static void vk_set_image_name(vesk_device_t* device, vesk_image_t* image, const char* name) {
    if (image && image->backend) vesk__vk_set_object_name(device, VK_OBJECT_TYPE_IMAGE, (uint64_t)image_backend(image)->image, name);
}

void vesk__vk_fill_image_operations(vesk_platform_t* table) {
    table->is_image_format_supported = vk_is_image_format_supported;
    table->create_image = vk_create_image;
    table->create_image_view = vk_create_image_view;
    table->create_image_views_per_mip = vk_create_image_views_per_mip;
    table->get_image_raw_layout = vk_get_image_raw_layout;
    table->image_layout_is_valid_for_desriptor = vk_image_layout_is_valid_for_descriptor;
    table->new_image_backend = vk_new_image_backend;
    table->cleanup_image_backend = vk_cleanup_image_backend;
    table->cleanup_image_view_backend = vk_cleanup_image_view_backend;
    table->cleanup_image_view_array_backend = vk_cleanup_image_view_array_backend;
    table->set_image_name = vk_set_image_name;
}
