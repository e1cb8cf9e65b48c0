// The Vulkan side of samplers and pipeline layouts: their backend records, creating each from its
// record, and destroying them.

#include <string.h>

#include "device/device.h"
#include "resources/pipeline_layouts.h"
#include "resources/samplers.h"
#include "vulkan/vk_backend.h"
#include "vulkan/vk_device.h"

// Backend record of a sampler.
struct vesk_vk_sampler_backend_t {
    // Null until vesk__vk_create_sampler succeeds, which is how cleanup knows whether there is
    // anything to destroy.
    VkSampler sampler;
};

// Backend record of a pipeline layout.
struct vesk_vk_pipeline_layout_backend_t {
    VkPipelineLayout layout;
};

// The table splits each object's life into three steps: new record, create into it, cleanup. The
// create functions write through the record without checking it, so the record must be in place
// first.
void vesk__vk_fill_sampler_operations(vesk_platform_t* table) {
    table->create_sampler = vesk__vk_create_sampler;
    table->new_sampler_backend = vesk__vk_new_sampler_backend;
    table->cleanup_sampler_backend = vesk__vk_cleanup_sampler_backend;
    table->build_pipeline_layout = vesk__vk_build_pipeline_layout;
    table->new_pipeline_layout_backend = vesk__vk_new_pipeline_layout_backend;
    table->cleanup_pipeline_layout_backend = vesk__vk_cleanup_pipeline_layout_backend;
}

// Zeroing gives the handle inside the record its null value, so a record whose create step failed
// or never ran can still be cleaned up. Returns null when the allocation fails.
static void* new_zeroed_record(vesk_device_t* device, uint64_t size) {
    void* record = vesk__allocate(vesk__device_allocator(device), size);
    if (record) memset(record, 0, size);
    return record;
}

// ------------------------------------------------------------------------------------------------
// Samplers
// ------------------------------------------------------------------------------------------------

static vesk_device_t* sampler_device(const vesk_sampler_t* sampler) { return (vesk_device_t*)sampler->store->owner; }

// Null when the sampler has no record, and also when its record has not yet been filled.
VkSampler vesk__vk_sampler(const vesk_sampler_t* sampler) {
    return sampler->backend ? ((const vesk_vk_sampler_backend_t*)sampler->backend)->sampler : VK_NULL_HANDLE;
}

void* vesk__vk_new_sampler_backend(vesk_device_t* device) { return new_zeroed_record(device, sizeof(vesk_vk_sampler_backend_t)); }

// Requires sampler->backend to be set already. A false result leaves the record in place, to be
// released by vesk__vk_cleanup_sampler_backend.
bool vesk__vk_create_sampler(vesk_sampler_t* sampler) {
    vesk_device_t* device = sampler_device(sampler);
    vesk_device_backend_t* backend = vesk__vk_device_backend(device);
    const vesk_sampler_info_t& from = sampler->info;
    VkSamplerCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    // The record's filter, mipmap, address, compare and border values are cast unchanged, so they
    // must already hold the numeric values of the Vulkan enums.
    info.magFilter = (VkFilter)from.mag_filter;
    info.minFilter = (VkFilter)from.min_filter;
    info.mipmapMode = (VkSamplerMipmapMode)from.mipmap_mode;
    info.addressModeU = (VkSamplerAddressMode)from.address_mode_u;
    info.addressModeV = (VkSamplerAddressMode)from.address_mode_v;
    info.addressModeW = (VkSamplerAddressMode)from.address_mode_w;
    info.mipLodBias = from.mip_lod_bias;
    info.anisotropyEnable = from.anisotropy_enable;
    info.maxAnisotropy = from.max_anisotropy;
    info.compareEnable = from.compare_enable;
    info.compareOp = (VkCompareOp)from.compare_op;
    // The lower bound is fixed at the most detailed level; only the upper bound comes from the
    // record.
    info.minLod = 0.0f;
    info.maxLod = from.max_lod;
    info.borderColor = (VkBorderColor)from.border_color;
    info.unnormalizedCoordinates = VK_FALSE;
    vesk__vk_tag(device, vesk_platform_memory_context_device, vesk_platform_command_sampler);
    VkResult result = vkCreateSampler(backend->device, &info, &backend->callbacks,
                                      &((vesk_vk_sampler_backend_t*)sampler->backend)->sampler);
    // The result is noted on the device backend whether it succeeded or not, before being reduced
    // to a bool.
    vesk__vk_note_result(backend, result);
    return result == VK_SUCCESS;
}

// Handles every stage of a sampler's life: no record returns at once, an empty record is only
// freed, and a filled one has its Vulkan sampler destroyed first. Clearing the pointer makes a
// repeated call harmless.
void vesk__vk_cleanup_sampler_backend(vesk_sampler_t* sampler) {
    auto* record = (vesk_vk_sampler_backend_t*)sampler->backend;
    if (!record) return;
    vesk_device_t* device = sampler_device(sampler);
    vesk_device_backend_t* backend = vesk__vk_device_backend(device);
    if (record->sampler) vkDestroySampler(backend->device, record->sampler, &backend->callbacks);
    yorp_Free(vesk__device_allocator(device), record);
    sampler->backend = nullptr;
}

// ------------------------------------------------------------------------------------------------
// Pipeline layouts
// ------------------------------------------------------------------------------------------------

void* vesk__vk_new_pipeline_layout_backend(vesk_device_t* device) {
    // The record comes back with a null layout handle, ready for vesk__vk_build_pipeline_layout to
    // fill.
    return new_zeroed_record(device, sizeof(vesk_vk_pipeline_layout_backend_t));
}

// Requires layout->backend to be set already. The handle array lives in the device's scratch
// memory, which is reset before returning, so a caller must not keep scratch data of its own
// across this call.
bool vesk__vk_build_pipeline_layout(vesk_device_t* device, vesk_pipeline_layout_t* layout, const vesk_pipeline_layout_info_t* info) {
    vesk_device_backend_t* backend = vesk__vk_device_backend(device);
    uint32_t set_count = vesk__vec_count(info->set_layouts);
    auto* set_layouts = set_count > 0 ? (VkDescriptorSetLayout*)yorp_LinearAllocation(&device->scratch, set_count * sizeof(VkDescriptorSetLayout))
                                      : nullptr;
    // A null array is a failure only when there are sets to hold; a layout with no sets is valid
    // and continues with a null pointer.
    if (set_count > 0 && !set_layouts) return false;
    // Order is kept, because position i in the array becomes descriptor set number i in shaders.
    for (uint32_t i = 0; i < set_count; ++i) set_layouts[i] = vesk__vk_set_layout(info->set_layouts[i]);
    VkPushConstantRange range = {info->push_constant_stages, info->push_constant_offset, info->push_constant_size};
    VkPipelineLayoutCreateInfo create = {};
    create.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    create.setLayoutCount = set_count;
    create.pSetLayouts = set_layouts;
    // Vulkan does not allow a push constant range of size 0, so a size of 0 means no range at all
    // and the one built above is ignored.
    create.pushConstantRangeCount = info->push_constant_size != 0 ? 1 : 0;
    create.pPushConstantRanges = info->push_constant_size != 0 ? &range : nullptr;
    vesk__vk_tag(device, vesk_platform_memory_context_device, vesk_platform_command_pipeline_layout);
    VkResult result = vkCreatePipelineLayout(backend->device, &create, &backend->callbacks,
                                             &((vesk_vk_pipeline_layout_backend_t*)layout->backend)->layout);
    // Vulkan has finished reading the array once the create call returns, so it can go on success
    // and failure alike. Nothing was taken from scratch when there were no sets, so nothing is
    // reset.
    if (set_layouts) yorp_ResetLinearAllocator(&device->scratch);
    return VESK__VK_CHECK(device, result);
}

// Follows the same steps as the sampler cleanup, but reaches the device through the layout's own
// pointer, which must still be valid here.
void vesk__vk_cleanup_pipeline_layout_backend(vesk_pipeline_layout_t* layout) {
    auto* record = (vesk_vk_pipeline_layout_backend_t*)layout->backend;
    if (!record) return;
    vesk_device_backend_t* backend = vesk__vk_device_backend(layout->device);
    if (record->layout) vkDestroyPipelineLayout(backend->device, record->layout, &backend->callbacks);
    yorp_Free(vesk__device_allocator(layout->device), record);
    layout->backend = nullptr;
}

// Unlike vesk__vk_sampler, this also accepts a null object and answers with a null handle.
VkPipelineLayout vesk__vk_pipeline_layout(const vesk_pipeline_layout_t* layout) {
    return layout && layout->backend ? ((const vesk_vk_pipeline_layout_backend_t*)layout->backend)->layout : VK_NULL_HANDLE;
}
