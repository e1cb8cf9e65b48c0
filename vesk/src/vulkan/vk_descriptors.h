// The Vulkan side of descriptor set layouts, pools and sets: their backend records, and the two
// pure steps (binding flags, pool sizes) that tests check without a GPU.
#pragma once

#include <stdint.h>
#include <vulkan/vulkan.h>

#include "core/platform.h"

// Backend record of a set layout.
struct vesk_vk_set_layout_backend_t {
    VkDescriptorSetLayoutBinding* bindings; // renderer vector in the layout's allocator, kept for pool sizing
    VkDescriptorSetLayout layout;
};

// Backend record of a descriptor pool.
struct vesk_vk_descriptor_pool_backend_t {
    VkDescriptorPool pool;
    vesk_descriptor_set_t* bindless_set;    // the set allocated from a bindless pool, freed with the pool
};

// Backend record of a descriptor set.
struct vesk_vk_descriptor_set_backend_t {
    VkDescriptorSet set;
};

// The binding flags of a bindless layout's binding of a renderer descriptor type: partially bound,
// and update-after-bind except for uniform buffers on a device without uniform-buffer
// update-after-bind.
uint32_t vesk__vk_bindless_binding_flags(uint32_t descriptor_type, bool uniform_buffer_update_after_bind);
// The pool sizes of a layout's bindings, one per Vulkan descriptor type in ascending type order:
// each type's total count, times max_sets unless the pool is bindless. Sampler bindings with
// immutable samplers take no room. sizes has room for count entries; returns how many it holds.
uint32_t vesk__vk_descriptor_pool_sizes(const VkDescriptorSetLayoutBinding* bindings, uint32_t count, uint32_t max_sets,
                                        bool bindless, VkDescriptorPoolSize* sizes);

// Slots 50 to 55, 84, 85 and 106. Destroying a layout's backend (106) also destroys its pool and
// frees the bindless set allocated from it.
bool vesk__vk_create_set_layout(vesk_device_t* device, vesk_context_t* context, vesk_set_layout_builder_t* builder,
                                vesk_set_layout_t* layout, int bindless);
bool vesk__vk_create_set_pool(vesk_device_t* device, vesk_context_t* context, vesk_descriptor_pool_t* pool, vesk_set_layout_t* layout,
                              uint32_t max_sets, int bindless);
vesk_descriptor_set_t* vesk__vk_create_bindless_set(vesk_set_layout_t* layout);
void vesk__vk_update_bindless_image_descriptor(vesk_device_t* device, uint32_t binding, uint32_t array_index, uint32_t descriptor_type,
                                               vesk_image_t* image, vesk_image_view_t* view, vesk_sampler_t* sampler,
                                               uint32_t image_layout, vesk_descriptor_set_t* set);
void vesk__vk_update_bindless_storage_buffer_descriptor(vesk_device_t* device, uint32_t binding, uint32_t array_index,
                                                        vesk_buffer_t* buffer, vesk_descriptor_set_t* set);
void vesk__vk_update_bindless_uniform_buffer_descriptor(vesk_device_t* device, uint32_t binding, uint32_t array_index,
                                                        vesk_buffer_t* buffer, vesk_descriptor_set_t* set);
void* vesk__vk_new_set_layout_backend(yorp_allocator* allocator);
void* vesk__vk_new_descriptor_pool_backend(yorp_allocator* allocator);
void vesk__vk_cleanup_set_layout_backend(vesk_set_layout_t* layout);
