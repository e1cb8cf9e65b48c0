// What a user of the renderer reads of the validation layer on lavapipe: whether it is really on
// (asking for it without the layer installed turns it off), and the texts of the messages it
// collected, not only their count.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

#include "support/vesk/test_device.h"
#include "vesk/vesk.h"
#include "vulkan/vk_device.h"

namespace {

using test_kit::test_device;

TEST(ValidationLayer, IsOnOnlyWhenTheLayerIsInstalled) {
    {
        test_device gpu;
        ASSERT_NE(gpu.device, nullptr);
        EXPECT_TRUE(vesk_ValidationEnabled(gpu.device));
    }
    // An empty layer folder in place of the system's: asked for, but not there.
    test_kit::temporary_folder layers;
    setenv("VK_LAYER_PATH", layers.path.c_str(), 1);
    test_device gpu;
    unsetenv("VK_LAYER_PATH");
    ASSERT_NE(gpu.device, nullptr);
    EXPECT_FALSE(vesk_ValidationEnabled(gpu.device));
}

// A semaphore described with the wrong structure type: the message's text is read back by index,
// in the order the messages came, until the collection is reset.
TEST(ValidationLayer, MessageTextsAreReadByIndex) {
    test_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    EXPECT_EQ(vesk_GetValidationMessage(gpu.device, 0), nullptr);
    vesk_device_backend_t* backend = vesk__vk_device_backend(gpu.device);
    VkSemaphoreCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    VkSemaphore semaphore = VK_NULL_HANDLE;
    vkCreateSemaphore(backend->device, &info, &backend->callbacks, &semaphore);
    vkDestroySemaphore(backend->device, semaphore, &backend->callbacks);

    ASSERT_EQ(vesk_GetValidationErrorCount(gpu.device), 1u);
    const char* text = vesk_GetValidationMessage(gpu.device, 0);
    ASSERT_NE(text, nullptr);
    EXPECT_NE(std::string(text).find("VUID-VkSemaphoreCreateInfo-sType-sType"), std::string::npos) << text;
    EXPECT_EQ(vesk_GetValidationMessage(gpu.device, 1), nullptr);
    vesk_ResetValidationErrors(gpu.device);
    EXPECT_EQ(vesk_GetValidationErrorCount(gpu.device), 0u);
    EXPECT_EQ(vesk_GetValidationMessage(gpu.device, 0), nullptr);
}

} // namespace
