// Shaders compiled on a real device: the SPIR-V the compiler gives is accepted by the driver for each
// stage (a shader module made from it with the validation layer watching), and a compile error gives
// no shader and puts the compiler's message on the log.

#include <gtest/gtest.h>

#include <string>

#include "support/vesk/test_device.h"
#include "vesk/vesk.h"
#include "vulkan/vk_device.h"

using test_kit::test_device;

namespace {

// A shader module made by the driver from the shader's SPIR-V, then destroyed.
bool driver_accepts(vesk_device_t* device, const vesk_shader_t* shader) {
    VkDevice vk_device = ((vesk_device_backend_t*)device->backend)->device;
    VkShaderModuleCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    info.codeSize = (size_t)vesk_GetCompiledShaderSize(shader);
    info.pCode = (const uint32_t*)vesk_GetCompiledShader(shader);
    VkShaderModule module = VK_NULL_HANDLE;
    if (vkCreateShaderModule(vk_device, &info, nullptr, &module) != VK_SUCCESS) return false;
    vkDestroyShaderModule(vk_device, module, nullptr);
    return true;
}

TEST(GpuShaders, EveryStageCompilesToSpirvTheDriverAccepts) {
    test_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    struct stage_case {
        const char* name;
        uint32_t type;
        const char* source;
    };
    const stage_case stages[] = {
        {"corner", vesk_shader_type_vertex,
         "#version 450\nvoid main() { gl_Position = vec4(float(gl_VertexIndex & 1), float(gl_VertexIndex >> 1), 0.0, 1.0); }\n"},
        {"tint", vesk_shader_type_fragment,
         "#version 450\nlayout(location = 0) out vec4 colour;\nvoid main() { colour = vec4(1.0, 0.5, 0.25, 1.0); }\n"},
        {"fill", vesk_shader_type_compute,
         "#version 450\nlayout(local_size_x = 64) in;\nlayout(set = 0, binding = 0) buffer Values { uint values[]; };\n"
         "void main() { values[gl_GlobalInvocationID.x] = gl_GlobalInvocationID.x; }\n"},
    };
    for (const stage_case& c : stages) {
        SCOPED_TRACE(c.name);
        vesk_shader_handle handle = vesk_CreateShader(gpu.device, c.source, c.type, c.name, nullptr, 1);
        vesk_shader_t* shader = vesk_GetShader(handle);
        ASSERT_NE(shader, nullptr);
        ASSERT_GT(vesk_GetCompiledShaderSize(shader), 0u);
        EXPECT_STREQ(vesk_GetShaderLastError(handle), "");
        EXPECT_TRUE(driver_accepts(gpu.device, shader));
        vesk_FreeShader(handle);
    }
}

TEST(GpuShaders, ACompileErrorGivesNoShaderAndLogsWhy) {
    test_device gpu;
    ASSERT_NE(gpu.device, nullptr);
    testing::internal::CaptureStdout(); // the failure is printed as a warning too
    vesk_shader_handle handle =
        vesk_CreateShader(gpu.device, "#version 450\nvoid main() { undeclared_thing = 1; }\n", vesk_shader_type_fragment, "broken", nullptr, 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(vesk_GetShader(handle), nullptr);
    EXPECT_EQ(vesk_GetDeviceResourceCount(gpu.device, vesk_device_store_shaders), 0u);
    EXPECT_NE(gpu.log_text().find("Shader compilation failed: broken, "), std::string::npos) << gpu.log_text();
}

} // namespace
