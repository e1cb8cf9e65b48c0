// The global bindless set on lavapipe with the validation layer (synchronization validation
// included): the layout, pool, set and default pipeline layout a device is made with; samplers
// made from descriptions, written into binding 0 and destroyed; buffers and images written into
// their bindings (a buffer and an image made here directly, as the buffer and image modules would);
// a transient's index taken in a pass task; all with no validation message.

#include <gtest/gtest.h>

#include <string.h>

#include "device/device.h"
#include "graph/frame_graph.h"
#include "resources/descriptors.h"
#include "resources/images.h"
#include "resources/samplers.h"
#include "support/vesk/test_device.h"
#include "vesk/vesk.h"
#include "vulkan/vk_backend.h"
#include "vulkan/vk_device.h"

using test_kit::test_device;

namespace {

constexpr uint32_t kNone = VESK_NO_BINDLESS_INDEX;

VkDevice vulkan_device(vesk_device_t* device) { return vesk__vk_device_backend(device)->device; }

// Device memory that meets the requirements (lavapipe has one memory type, which meets them all).
VkDeviceMemory allocate_memory(vesk_device_t* device, const VkMemoryRequirements& needs) {
    const VkPhysicalDeviceMemoryProperties& memory = vesk__vk_device_backend(device)->memory_properties;
    uint32_t type = 0;
    while (type + 1 < memory.memoryTypeCount && !(needs.memoryTypeBits & (1u << type))) type++;
    VkMemoryAllocateInfo allocate = {VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO, nullptr, needs.size, type};
    VkDeviceMemory block = VK_NULL_HANDLE;
    EXPECT_EQ(vkAllocateMemory(vulkan_device(device), &allocate, nullptr, &block), VK_SUCCESS);
    return block;
}

// A storage and uniform buffer with its memory, and the renderer's buffer record of a range of it.
// The descriptor writes find the Vulkan buffer through the backend's buffer accessor, pointed at it.
VkBuffer g_buffer = VK_NULL_HANDLE;
void* test_buffer_ptr(vesk_buffer_t*) { return (void*)g_buffer; }

struct raw_buffer {
    vesk_device_t* device;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    vesk_buffer_t record = {256, 256, nullptr, 0x30};
    explicit raw_buffer(vesk_device_t* owner) : device(owner) {
        VkBufferCreateInfo info = {};
        info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
        info.size = 1024;
        info.usage = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
        EXPECT_EQ(vkCreateBuffer(vulkan_device(device), &info, nullptr, &g_buffer), VK_SUCCESS);
        VkMemoryRequirements needs;
        vkGetBufferMemoryRequirements(vulkan_device(device), g_buffer, &needs);
        memory = allocate_memory(device, needs);
        EXPECT_EQ(vkBindBufferMemory(vulkan_device(device), g_buffer, memory, 0), VK_SUCCESS);
        device->platform->get_buffer_ptr = test_buffer_ptr;
    }
    ~raw_buffer() {
        vkDestroyBuffer(vulkan_device(device), g_buffer, nullptr);
        vkFreeMemory(vulkan_device(device), memory, nullptr);
        g_buffer = VK_NULL_HANDLE;
    }
};

// A 4x4 sampled and storage image with its memory and view, and an image record naming the view as
// its default view, still in the undefined layout as a new image is.
struct raw_image {
    vesk_device_t* device;
    VkImage image = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
    vesk_image_t record = {};
    explicit raw_image(vesk_device_t* owner) : device(owner) {
        VkImageCreateInfo info = {};
        info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
        info.imageType = VK_IMAGE_TYPE_2D;
        info.format = VK_FORMAT_R8G8B8A8_UNORM;
        info.extent = {4, 4, 1};
        info.mipLevels = 1;
        info.arrayLayers = 1;
        info.samples = VK_SAMPLE_COUNT_1_BIT;
        info.tiling = VK_IMAGE_TILING_OPTIMAL;
        info.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT;
        EXPECT_EQ(vkCreateImage(vulkan_device(device), &info, nullptr, &image), VK_SUCCESS);
        VkMemoryRequirements needs;
        vkGetImageMemoryRequirements(vulkan_device(device), image, &needs);
        memory = allocate_memory(device, needs);
        EXPECT_EQ(vkBindImageMemory(vulkan_device(device), image, memory, 0), VK_SUCCESS);
        VkImageViewCreateInfo view_info = {};
        view_info.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
        view_info.image = image;
        view_info.viewType = VK_IMAGE_VIEW_TYPE_2D;
        view_info.format = VK_FORMAT_R8G8B8A8_UNORM;
        view_info.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        EXPECT_EQ(vkCreateImageView(vulkan_device(device), &view_info, nullptr, &view), VK_SUCCESS);

        record.header = vesk__object_word(vesk_struct_type_image);
        record.handle_value = 0x100000007ull;
        record.info.width = record.info.height = 4;
        record.info.mip_levels = record.info.layer_count = 1;
        record.info.format = VK_FORMAT_R8G8B8A8_UNORM;
        record.default_view.header = vesk__object_word(vesk_struct_type_image_view);
        record.default_view.image = &record;
        record.default_view.view = (void*)view;
        for (uint32_t& index : record.bindless_indexes) index = kNone;
    }
    ~raw_image() {
        vkDestroyImageView(vulkan_device(device), view, nullptr);
        vkDestroyImage(vulkan_device(device), image, nullptr);
        vkFreeMemory(vulkan_device(device), memory, nullptr);
    }
};

TEST(GpuBindless, TheDeviceMakesTheGlobalSetWithItsNineBindings) {
    test_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    vesk_set_layout_t* layout = vesk_GetBindlessLayout(gpu.device);
    ASSERT_NE(layout, nullptr);
    EXPECT_NE(vesk__vk_set_layout(layout), VK_NULL_HANDLE);
    EXPECT_NE(vesk__vk_descriptor_set(vesk_GetBindlessSet(gpu.device)), VK_NULL_HANDLE);
    EXPECT_NE(vesk__vk_pipeline_layout(vesk_GetDefaultPipelineLayout(gpu.device)), VK_NULL_HANDLE);
    ASSERT_EQ(vesk__vec_count(layout->index_pools), 9u);
    const uint32_t counts[9] = {64, 1024, 1024, 1024, 256, 1024, 1024, 64, 256};
    for (uint32_t b = 0; b < 9; ++b) EXPECT_EQ(layout->index_pools[b].capacity, counts[b]) << "lavapipe lowers nothing";
    // A reset makes them again.
    vesk_ResetDevice(gpu.device);
    EXPECT_NE(vesk__vk_descriptor_set(vesk_GetBindlessSet(gpu.device)), VK_NULL_HANDLE);
}

TEST(GpuBindless, SamplersAreMadeWrittenIntoBindingZeroAndDestroyed) {
    test_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    vesk_sampler_info_t infos[3];
    vesk_CreateSamplerInfo(&infos[0]);
    vesk_CreateSamplerInfoRepeat(&infos[1]);
    vesk_CreateSamplerInfoMirrorRepeat(&infos[2]);
    infos[2].compare_enable = 1;
    infos[2].compare_op = 3; // less or equal: a depth-comparison sampler
    vesk_sampler_handle handles[3];
    for (uint32_t i = 0; i < 3; ++i) {
        handles[i] = vesk_CreateSampler(gpu.device, &infos[i]);
        ASSERT_TRUE(vesk_IsValidHandle(handles[i])) << i;
        EXPECT_NE(vesk__vk_sampler(vesk_GetSampler(handles[i])), VK_NULL_HANDLE);
        EXPECT_EQ(vesk_AcquireSamplerIndex(gpu.device, handles[i]), i + test_kit::kDeviceSamplers);
    }
    EXPECT_EQ(vesk_GetDeviceResourceCount(gpu.device, vesk_device_store_samplers), 3u + test_kit::kDeviceSamplers);
    vesk_FreeSamplerNow(handles[0]);
    vesk_FreeSampler(handles[1]);
    vesk_UpdateDevice(gpu.device);
    vesk_UpdateDevice(gpu.device);
    EXPECT_EQ(vesk_GetSampler(handles[1]), nullptr);
    EXPECT_FALSE(vesk_IsBindlessIndexValid(gpu.device, 1 + test_kit::kDeviceSamplers, 0));
    EXPECT_EQ(vesk_GetDeviceResourceCount(gpu.device, vesk_device_store_samplers), 1u + test_kit::kDeviceSamplers);
    // The third goes with the device.
}

TEST(GpuBindless, BuffersAndImagesAreWrittenIntoTheirBindings) {
    test_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    {
        raw_buffer buffer(gpu.device);
        raw_image image(gpu.device);
        uint32_t storage = vesk_AcquireStorageBufferIndex(gpu.device, &buffer.record);
        uint32_t uniform = vesk_AcquireUniformBufferIndex(gpu.device, &buffer.record);
        EXPECT_EQ(storage, 0u);
        EXPECT_EQ(uniform, 0u);
        EXPECT_EQ(vesk_AcquireSampledImageIndex(gpu.device, &image.record, 1), 0u);
        EXPECT_EQ(vesk_AcquireSampledImageIndex(gpu.device, &image.record, 4), 0u);
        EXPECT_EQ(vesk_AcquireStorageImageIndex(gpu.device, &image.record, 6), 0u);
        EXPECT_EQ(vesk_GetValidationErrorCount(gpu.device), 0u) << gpu.collected_messages();

        // One view per mip (the image has one mip) on binding 3.
        vesk_image_view_array_t views = {};
        views.count = 1;
        views.views = &image.record.default_view;
        uint32_t* mips = vesk_AcquireImageMipIndexes(gpu.device, &image.record, &views, 3, vesk_descriptor_type_sampled_image);
        ASSERT_EQ(vesk__vec_count(mips), 1u);
        uint32_t mip_index = mips[0]; // after the font's index on binding 3

        vesk_ReleaseStorageBufferIndex(gpu.device, storage);
        vesk_ReleaseBindlessIndex(gpu.device, uniform, 7);
        vesk_ReleaseAllImageIndexes(gpu.device, &image.record);
        for (uint32_t b : {1u, 4u, 6u}) EXPECT_FALSE(vesk_IsBindlessIndexValid(gpu.device, 0, b)) << b;
        EXPECT_FALSE(vesk_IsBindlessIndexValid(gpu.device, mip_index, 3));
    }
}

// A pass task asks for the bindless index of a transient image and buffer. Without the frame cycle
// the task is called on a command list and graph record set up as execution sets them (the image
// and buffer placed by hand); the descriptors go into the device's real set.
TEST(GpuBindless, APassTaskTakesATransientsIndexOnTheRealSet) {
    test_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    {
        test_kit::mock_context owner(gpu.device);
        raw_buffer buffer(gpu.device);
        raw_image image(gpu.device);
        vesk_deferred_release_lists_t lists = {};
        vesk_frame_graph_t graph = {};
        graph.header = vesk__object_word(vesk_struct_type_frame_graph);
        graph.bindless_layout = gpu.device->bindless_layout;
        graph.bindless_set = gpu.device->bindless_set;
        graph.release_lists = &lists;
        vesk_command_list_t& list = graph.command_list;
        list.header = vesk__object_word(vesk_struct_type_command_list);
        list.context = owner.context;
        list.device = gpu.device;
        list.frame_graph = &graph;

        vesk_resource_node_t shadow = {};
        shadow.header = vesk__object_word(vesk_struct_type_resource_node);
        shadow.name = "Shadow";
        shadow.kind = vesk_resource_kind_image;
        shadow.image = image.record;
        shadow.image.layout = vesk_layout_undefined; // as placement leaves a transient
        shadow.image_view = &image.record.default_view;
        vesk_resource_node_t particles = {};
        particles.header = shadow.header;
        particles.name = "Particles";
        particles.kind = vesk_resource_kind_buffer;
        particles.buffer = &buffer.record;
        for (vesk_resource_node_t* node : {&shadow, &particles}) {
            for (uint32_t& index : node->bindless_indexes) index = kNone;
        }

        uint32_t sampled = vesk_GetTransientSampledImageBindlessIndex(&list, &shadow, 1);
        EXPECT_EQ(sampled, 0u);
        EXPECT_EQ(vesk_GetTransientSampledImageBindlessIndex(&list, &shadow, 1), sampled);
        EXPECT_EQ(vesk_GetTransientSampledImageBindlessIndex(&list, &shadow, 6), 0u);
        EXPECT_EQ(vesk_GetTransientBufferBindlessIndex(&list, &particles), 0u);
        auto* entries = (vesk_bindless_release_t*)lists.lists[0][vesk_release_list_bindless_indexes];
        EXPECT_EQ(vesk__vec_count(entries), 3u);
        EXPECT_EQ(vesk_GetValidationErrorCount(gpu.device), 0u) << gpu.collected_messages();
        vesk__release_bindless_entries(entries);
        EXPECT_FALSE(vesk_IsBindlessIndexValid(gpu.device, sampled, 1));
        vesk__vec_free(owner.allocator(), entries);
    }
}

} // namespace
