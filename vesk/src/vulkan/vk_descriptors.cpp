// The Vulkan side of descriptor set layouts, pools and sets: creating a layout (with the bindless
// binding flags), sizing and creating its pool, allocating the bindless set, writing one descriptor
// into one array slot, and destroying a layout's Vulkan objects.

#include "vulkan/vk_descriptors.h"

#include <string.h>

#include "context/context.h"
#include "device/device.h"
#include "resources/descriptors.h"
#include "resources/images.h"
#include "resources/samplers.h"
#include "buffers/buffers.h"
#include "vulkan/vk_backend.h"
#include "vulkan/vk_device.h"

// Fills the platform table with the Vulkan functions for descriptor set layouts, their pools, the
// bindless set and single descriptor writes. The order matters: creating a layout stores its
// bindings in the layout's record, creating the pool sums those bindings into pool sizes, and the
// bindless set is then allocated from that pool and remembered in the pool's record. The update
// functions each write one array element of such a set. Cleaning up a layout also tears down its
// pool and bindless set. Vulkan objects use the context's callbacks when a context is given,
// otherwise the device's.
void vesk__vk_fill_descriptor_operations(vesk_platform_t* table) {
    table->create_set_layout = vesk__vk_create_set_layout;
    table->create_set_pool = vesk__vk_create_set_pool;
    table->create_bindless_set = vesk__vk_create_bindless_set;
    table->update_bindless_image_descriptor = vesk__vk_update_bindless_image_descriptor;
    table->update_bindless_storage_buffer_descriptor = vesk__vk_update_bindless_storage_buffer_descriptor;
    table->update_bindless_uniform_buffer_descriptor = vesk__vk_update_bindless_uniform_buffer_descriptor;
    table->new_set_layout_backend = vesk__vk_new_set_layout_backend;
    table->new_descriptor_pool_backend = vesk__vk_new_descriptor_pool_backend;
    table->cleanup_set_layout_backend = vesk__vk_cleanup_set_layout_backend;
}

// The allocation callbacks and allocation tag of a call's scope: the context when there is one,
// else the device.
static const VkAllocationCallbacks* scope_callbacks(vesk_device_t* device, vesk_context_t* context) {
    // The choice depends only on whether context is null, so the same context must be given at
    // creation and be found in layout->context at cleanup; otherwise Vulkan would get mismatched
    // callbacks.
    return context ? vesk__vk_context_callbacks(context) : &vesk__vk_device_backend(device)->callbacks;
}
static void tag_scope(vesk_device_t* device, vesk_context_t* context, uint32_t command) {
    if (context) {
        vesk__set_allocation_tag(&context->memory, vesk__allocation_category(vesk_platform_memory_context_renderer, command));
    } else {
        vesk__vk_tag(device, vesk_platform_memory_context_device, command);
    }
}

static void* new_zeroed_record(yorp_allocator* allocator, uint64_t size) {
    void* record = vesk__allocate(allocator, size);
    // Zeroing makes the Vulkan handles and vectors in the record null, which the cleanup code
    // relies on to tell what was created.
    if (record) memset(record, 0, size);
    return record;
}

void* vesk__vk_new_set_layout_backend(yorp_allocator* allocator) {
    return new_zeroed_record(allocator, sizeof(vesk_vk_set_layout_backend_t));
}

void* vesk__vk_new_descriptor_pool_backend(yorp_allocator* allocator) {
    return new_zeroed_record(allocator, sizeof(vesk_vk_descriptor_pool_backend_t));
}

// ------------------------------------------------------------------------------------------------
// Layouts
// ------------------------------------------------------------------------------------------------

VkDescriptorSetLayout vesk__vk_set_layout(const vesk_set_layout_t* layout) {
    // A null layout, or one without a backend, gives VK_NULL_HANDLE instead of a crash.
    return layout && layout->backend ? ((const vesk_vk_set_layout_backend_t*)layout->backend)->layout : VK_NULL_HANDLE;
}

VkDescriptorSet vesk__vk_descriptor_set(const vesk_descriptor_set_t* set) {
    return set && set->backend ? ((const vesk_vk_descriptor_set_backend_t*)set->backend)->set : VK_NULL_HANDLE;
}

// Partially bound lets array slots stay unwritten as long as shaders don't access them.
// Update-after-bind lets a slot be written after the set is bound, but for uniform buffers it
// needs a separate device feature. Without that feature a uniform buffer binding gets 0x4
// (partially bound only), while a storage buffer binding gets 0x4 | 0x1 = 0x5.
uint32_t vesk__vk_bindless_binding_flags(uint32_t descriptor_type, bool uniform_buffer_update_after_bind) {
    uint32_t flags = VK_DESCRIPTOR_BINDING_PARTIALLY_BOUND_BIT;
    if (descriptor_type != vesk_descriptor_type_uniform_buffer || uniform_buffer_update_after_bind) {
        flags |= VK_DESCRIPTOR_BINDING_UPDATE_AFTER_BIND_BIT;
    }
    return flags;
}

// The Vulkan bindings of a builder's list, in list order; false when memory runs out.
static bool make_layout_bindings(yorp_allocator* allocator, const vesk_set_layout_builder_t* builder,
                                 VkDescriptorSetLayoutBinding*& bindings) {
    uint32_t count = vesk__vec_count(builder->bindings);
    // An empty builder is not an error: the vector stays null and the layout is created with no
    // bindings.
    if (count == 0) return true;
    if (!vesk__vec_reserve_to(allocator, bindings, count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const vesk_descriptor_binding_t& source = builder->bindings[i];
        VkDescriptorSetLayoutBinding& binding = bindings[i];
        // The reserved storage is uninitialised; clearing it also leaves pImmutableSamplers null,
        // which Vulkan and vesk__vk_descriptor_pool_sizes both read.
        memset(&binding, 0, sizeof(binding));
        binding.binding = source.binding;
        binding.descriptorType = (VkDescriptorType)vesk__api_descriptor_type(source.descriptor_type);
        binding.descriptorCount = source.descriptor_count;
        binding.stageFlags = source.stage_mask;
    }
    vesk__vec_set_count(bindings, count);
    return true;
}

// Creates the layout into the record that layout->backend must already hold. On success the
// binding vector passes to the record, where vesk__vk_create_set_pool reads it later; on failure
// it is freed here and the record remains with a null layout for cleanup to release.
bool vesk__vk_create_set_layout(vesk_device_t* device, vesk_context_t* context, vesk_set_layout_builder_t* builder,
                                vesk_set_layout_t* layout, int bindless) {
    vesk_device_backend_t* device_backend = vesk__vk_device_backend(device);
    auto* record = (vesk_vk_set_layout_backend_t*)layout->backend;
    yorp_allocator* allocator = vesk__set_layout_allocator(layout);
    VkDescriptorSetLayoutBinding* bindings = nullptr;
    if (!make_layout_bindings(allocator, builder, bindings)) return false;
    uint32_t count = vesk__vec_count(bindings);

    VkDescriptorBindingFlags* flags = nullptr;
    // Declared outside the bindless branch because info.pNext points to it until
    // vkCreateDescriptorSetLayout has returned.
    VkDescriptorSetLayoutBindingFlagsCreateInfo flags_info = {};
    VkDescriptorSetLayoutCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    info.bindingCount = count;
    info.pBindings = bindings;
    if (bindless) {
        // Read from the device's Vulkan 1.2 features; it decides whether uniform buffer bindings
        // may be updated after binding.
        bool uniform_update_after_bind = device_backend->features_12.descriptorBindingUniformBufferUpdateAfterBind != 0;
        if (count > 0) {
            flags = (VkDescriptorBindingFlags*)vesk__allocate(allocator, count * sizeof(VkDescriptorBindingFlags));
            if (!flags) {
                vesk__vec_free(allocator, bindings);
                return false;
            }
            for (uint32_t i = 0; i < count; ++i) {
                // Vulkan matches flags to bindings by index. The builder's list can be read here
                // because make_layout_bindings keeps its order.
                flags[i] = vesk__vk_bindless_binding_flags(builder->bindings[i].descriptor_type, uniform_update_after_bind);
            }
        }
        flags_info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_BINDING_FLAGS_CREATE_INFO;
        flags_info.bindingCount = count;
        flags_info.pBindingFlags = flags;
        info.pNext = &flags_info;
        // Needed as soon as one binding has update-after-bind. A set with such a layout can only
        // come from a pool made with the matching flag, so the same bindless value must be passed
        // to vesk__vk_create_set_pool.
        info.flags = VK_DESCRIPTOR_SET_LAYOUT_CREATE_UPDATE_AFTER_BIND_POOL_BIT;
    }
    tag_scope(device, context, vesk_platform_command_descriptor_layout);
    VkResult result = vkCreateDescriptorSetLayout(device_backend->device, &info, scope_callbacks(device, context), &record->layout);
    vesk__vk_note_result(device_backend, result);
    // Vulkan doesn't keep pointers into the create info, so the flags can go as soon as the call
    // returns, whatever its result.
    if (flags) yorp_Free(allocator, flags);
    if (result != VK_SUCCESS) {
        record->layout = VK_NULL_HANDLE;
        vesk__vec_free(allocator, bindings);
        return false;
    }
    record->bindings = bindings;
    return true;
}

// Releases the layout's record and, if the layout has a pool with a record, the pool and its
// bindless set too. The vesk_set_layout_t and vesk_descriptor_pool_t objects themselves are not
// freed, only their backends. A second call returns early because the backend is then null. The
// GPU must be done with the sets.
void vesk__vk_cleanup_set_layout_backend(vesk_set_layout_t* layout) {
    auto* record = (vesk_vk_set_layout_backend_t*)layout->backend;
    if (!record) return;
    vesk_device_t* device = layout->device;
    VkDevice vk_device = vesk__vk_device_backend(device)->device;
    const VkAllocationCallbacks* callbacks = scope_callbacks(device, layout->context);
    yorp_allocator* allocator = vesk__set_layout_allocator(layout);
    vesk__vec_free(allocator, record->bindings);
    if (record->layout) vkDestroyDescriptorSetLayout(vk_device, record->layout, callbacks);
    yorp_Free(allocator, record);
    layout->backend = nullptr;
    vesk_descriptor_pool_t* pool = layout->pool;
    if (pool && pool->backend) {
        auto* pool_record = (vesk_vk_descriptor_pool_backend_t*)pool->backend;
        // Destroying the pool implicitly frees the sets allocated from it, so for the bindless set
        // only the host records remain to be released below.
        if (pool_record->pool) vkDestroyDescriptorPool(vk_device, pool_record->pool, callbacks);
        if (vesk_descriptor_set_t* set = pool_record->bindless_set) {
            // The bindless set and its record come from the device allocator, unlike the pool's
            // record, which goes back to the layout's allocator.
            yorp_allocator* device_allocator = vesk__device_allocator(device);
            yorp_Free(device_allocator, set->backend);
            vesk__clear_object_header(set);
            yorp_Free(device_allocator, set);
        }
        yorp_Free(allocator, pool_record);
        pool->backend = nullptr;
    }
}

// ------------------------------------------------------------------------------------------------
// Pools and the bindless set
// ------------------------------------------------------------------------------------------------

uint32_t vesk__vk_descriptor_pool_sizes(const VkDescriptorSetLayoutBinding* bindings, uint32_t count, uint32_t max_sets,
                                        bool bindless, VkDescriptorPoolSize* sizes) {
    // Merges the bindings into one entry per descriptor type, sorted by type value, and returns
    // the number of entries. sizes needs room for count entries, the case where no type repeats.
    // Example with max_sets 3: storage buffer (7) x3, sampled image (2) x5, storage buffer x4. The
    // first gives {7:3}, the second is inserted in front to give {2:5, 7:3}, the third adds up to
    // {2:5, 7:7}. Not bindless, this becomes {2:15, 7:21}; bindless, it stays as it is.
    uint32_t used = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const VkDescriptorSetLayoutBinding& binding = bindings[i];
        // Layouts built by make_layout_bindings have no immutable samplers, so their sampler
        // bindings are all counted.
        if (binding.descriptorType == VK_DESCRIPTOR_TYPE_SAMPLER && binding.pImmutableSamplers) continue;
        uint32_t at = 0;
        while (at < used && sizes[at].type < binding.descriptorType) at++;
        if (at == used || sizes[at].type != binding.descriptorType) {
            // Shifts the larger types up by one to keep the order. When the new type is the
            // largest, used - at is 0 and nothing moves.
            memmove(&sizes[at + 1], &sizes[at], (used - at) * sizeof(VkDescriptorPoolSize));
            sizes[at] = {binding.descriptorType, 0};
            used++;
        }
        sizes[at].descriptorCount += binding.descriptorCount;
    }
    if (!bindless) {
        // Pool sizes are totals for the whole pool, so each type is multiplied by the number of
        // sets. A bindless pool holds a single set and needs no scaling.
        for (uint32_t i = 0; i < used; ++i) sizes[i].descriptorCount *= max_sets;
    }
    return used;
}

// Creates the pool from the bindings saved in the layout's record, so vesk__vk_create_set_layout
// must have succeeded first. On failure it frees the pool's record and clears pool->backend, so
// the caller must not use or free that record afterwards.
bool vesk__vk_create_set_pool(vesk_device_t* device, vesk_context_t* context, vesk_descriptor_pool_t* pool, vesk_set_layout_t* layout,
                              uint32_t max_sets, int bindless) {
    vesk_device_backend_t* device_backend = vesk__vk_device_backend(device);
    auto* layout_record = (vesk_vk_set_layout_backend_t*)layout->backend;
    auto* record = (vesk_vk_descriptor_pool_backend_t*)pool->backend;
    yorp_allocator* allocator = vesk__set_layout_allocator(layout);
    uint32_t count = vesk__vec_count(layout_record->bindings);
    VkDescriptorPoolSize* sizes =
        count > 0 ? (VkDescriptorPoolSize*)vesk__allocate(allocator, count * sizeof(VkDescriptorPoolSize)) : nullptr;
    uint32_t size_count = sizes ? vesk__vk_descriptor_pool_sizes(layout_record->bindings, count, max_sets, bindless != 0, sizes) : 0;
    // This value stands if no pool is created, so a layout without bindings or a failed allocation
    // of sizes takes the same failure path as a Vulkan error.
    VkResult result = VK_ERROR_INITIALIZATION_FAILED;
    if (size_count > 0) {
        VkDescriptorPoolCreateInfo info = {};
        info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
        // The flags are exclusive here: sets of an ordinary pool can be freed one by one, while
        // the bindless set lives until its pool is destroyed.
        info.flags = bindless ? VK_DESCRIPTOR_POOL_CREATE_UPDATE_AFTER_BIND_BIT : VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT;
        // max_sets is ignored for a bindless pool.
        info.maxSets = bindless ? 1 : max_sets;
        info.poolSizeCount = size_count;
        info.pPoolSizes = sizes;
        tag_scope(device, context, vesk_platform_command_descriptor_pool);
        result = vkCreateDescriptorPool(device_backend->device, &info, scope_callbacks(device, context), &record->pool);
    }
    if (sizes) yorp_Free(allocator, sizes);
    if (!VESK__VK_CHECK(device, result)) {
        yorp_Free(allocator, record);
        pool->backend = nullptr;
        return false;
    }
    return true;
}

// Allocates the one set of a bindless pool and returns null on failure with nothing left
// allocated. The pool's record keeps the returned pointer and vesk__vk_cleanup_set_layout_backend
// frees it, so the caller must not.
vesk_descriptor_set_t* vesk__vk_create_bindless_set(vesk_set_layout_t* layout) {
    vesk_device_t* device = layout->device;
    if (!layout->pool || !layout->pool->backend) return nullptr;
    yorp_allocator* allocator = vesk__device_allocator(device);
    auto* set = (vesk_descriptor_set_t*)new_zeroed_record(allocator, sizeof(vesk_descriptor_set_t));
    auto* record = set ? (vesk_vk_descriptor_set_backend_t*)new_zeroed_record(allocator, sizeof(vesk_vk_descriptor_set_backend_t)) : nullptr;
    // Covers both failures: record is also null when the set itself could not be allocated.
    if (!record) {
        if (set) yorp_Free(allocator, set);
        return nullptr;
    }
    set->header = vesk__object_word(vesk_struct_type_descriptor_set);
    set->backend = record;
    VkDescriptorSetLayout vk_layout = ((vesk_vk_set_layout_backend_t*)layout->backend)->layout;
    VkDescriptorSetAllocateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    info.descriptorPool = ((vesk_vk_descriptor_pool_backend_t*)layout->pool->backend)->pool;
    info.descriptorSetCount = 1;
    info.pSetLayouts = &vk_layout;
    if (!VESK__VK_CHECK(device, vkAllocateDescriptorSets(vesk__vk_device_backend(device)->device, &info, &record->set))) {
        yorp_Free(allocator, record);
        // The header is cleared before the memory is released, so the freed block no longer
        // carries the type word of a live descriptor set.
        vesk__clear_object_header(set);
        yorp_Free(allocator, set);
        return nullptr;
    }
    ((vesk_vk_descriptor_pool_backend_t*)layout->pool->backend)->bindless_set = set;
    return set;
}

// ------------------------------------------------------------------------------------------------
// Writing one descriptor
// ------------------------------------------------------------------------------------------------

static void write_one(vesk_device_t* device, uint32_t binding, uint32_t array_index, VkDescriptorType type,
                      const VkDescriptorImageInfo* image, const VkDescriptorBufferInfo* buffer, vesk_descriptor_set_t* set) {
    // Writes a single array element. Vulkan reads pImageInfo or pBufferInfo according to the type,
    // so callers fill the matching one and pass null for the other. The call returns no result, so
    // an invalid write is not reported here.
    VkWriteDescriptorSet write = {};
    write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    write.dstSet = vesk__vk_descriptor_set(set);
    write.dstBinding = binding;
    write.dstArrayElement = array_index;
    write.descriptorCount = 1;
    write.descriptorType = type;
    write.pImageInfo = image;
    write.pBufferInfo = buffer;
    vkUpdateDescriptorSets(vesk__vk_device_backend(device)->device, 1, &write, 0, nullptr);
}

void vesk__vk_update_bindless_image_descriptor(vesk_device_t* device, uint32_t binding, uint32_t array_index, uint32_t descriptor_type,
                                               vesk_image_t* image, vesk_image_view_t* view, vesk_sampler_t* sampler,
                                               uint32_t image_layout, vesk_descriptor_set_t* set) {
    VkDescriptorImageInfo info = {};
    // Sampler, view and image are each optional, so one function serves samplers, sampled images
    // and storage images. Only the presence of image is used, to decide whether image_layout
    // applies; the descriptor itself refers to the view.
    info.sampler = sampler && sampler->backend ? vesk__vk_sampler(sampler) : VK_NULL_HANDLE;
    info.imageView = view ? (VkImageView)view->view : VK_NULL_HANDLE;
    info.imageLayout = image ? (VkImageLayout)image_layout : VK_IMAGE_LAYOUT_UNDEFINED;
    write_one(device, binding, array_index, (VkDescriptorType)vesk__api_descriptor_type(descriptor_type), &info, nullptr, set);
}

// The buffer's range in the Vulkan buffer of its memory pool.
static VkDescriptorBufferInfo buffer_range(vesk_device_t* device, vesk_buffer_t* buffer) {
    VkDescriptorBufferInfo info = {};
    info.buffer = device->platform->get_buffer_ptr ? (VkBuffer)device->platform->get_buffer_ptr(buffer) : VK_NULL_HANDLE;
    // The offset counts from the start of the shared Vulkan buffer, not of this allocation: offset
    // 256 with size 64 exposes bytes 256 to 319. Vulkan requires the offset to be a multiple of
    // the device's minimum alignment for the descriptor type.
    info.offset = buffer->offset;
    info.range = buffer->size;
    return info;
}

// The buffer must not be null, because buffer_range reads its offset and size. The binding must
// have been declared as a storage buffer in the set's layout, since the type is fixed here.
void vesk__vk_update_bindless_storage_buffer_descriptor(vesk_device_t* device, uint32_t binding, uint32_t array_index,
                                                        vesk_buffer_t* buffer, vesk_descriptor_set_t* set) {
    VkDescriptorBufferInfo info = buffer_range(device, buffer);
    write_one(device, binding, array_index, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, nullptr, &info, set);
}

// Whether this may be called after the set is bound depends on the flag chosen in
// vesk__vk_bindless_binding_flags: without the uniform buffer feature the write has to happen
// before the set is bound in a command buffer.
void vesk__vk_update_bindless_uniform_buffer_descriptor(vesk_device_t* device, uint32_t binding, uint32_t array_index,
                                                        vesk_buffer_t* buffer, vesk_descriptor_set_t* set) {
    VkDescriptorBufferInfo info = buffer_range(device, buffer);
    write_one(device, binding, array_index, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, nullptr, &info, set);
}
