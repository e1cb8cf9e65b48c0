// The editor's render tests on lavapipe: a validated device, a headless context and one library
// render-resource set, released in order at the end (the set, the context, the device's deferred
// frees, then the device's own end-of-test checks).
//
//   class RibbonsOnGpu : public test_kit::RenderSetTest {};   // MakeSet(shaders) in SetUp
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "render/preview_render.h"
#include "support/editor/library_memory.h"
#include "support/editor/ribbon_rows.h"
#include "support/vesk/layer_frame.h"
#include "support/vesk/raw_image.h"
#include "support/vesk/test_device.h"

namespace test_kit {

// Uploads the set's layer and draws it with the set's particle task in one graph (the draw reads
// the layer's buffer through its storage index as well as by vertex input, so this also holds the
// upload's barrier to every stage that reads it), into a target cleared opaque black, copied into the
// host-readable image; the graph's flush result.
inline uint32_t draw_set_layer(vesk_context_t* context, vyr_editor::vyr_library_render_resources_s* set, raw_image& readback) {
    vesk_BeginCommandGraph(context, "Particle", nullptr);
    vesk_resource_node_t* target = declare_upload_and_draw(vesk_GetLayer(set->layer), vyr_editor::vesk_vyr_DrawParticleLayer,
                                                           readback.image.info.width, readback.image.info.height,
                                                           vesk_image_resource_transfer_source, 0, set);
    vesk_SetResourceClearColor(target, 0.0f, 0.0f, 0.0f, 1.0f);
    declare_copy_to_readback(target, &readback.image);
    return vesk_FlushFrameGraphAndWait(vesk_EndFrameGraph());
}

class RenderSetTest : public LibraryMemoryTest {
protected:
    void SetUp() override {
        LibraryMemoryTest::SetUp();
        ASSERT_NE(gpu.device, nullptr);
        context = headless_context(gpu.device);
        ASSERT_NE(context, nullptr) << gpu.log_text();
    }
    // Makes the set with the five shaders in vyr_editor::RenderShader order (null: none).
    void MakeSet(const vesk_shader_handle* shaders = nullptr) {
        vesk_shader_handle none[vyr_editor::RenderShader_Count] = {};
        const vesk_shader_handle* s = shaders ? shaders : none;
        vyr_editor::vesk_vyr_InitVyrelightRenderResources(context, &resources, s[0], s[1], s[2], s[3], s[4]);
    }
    // Makes the five shaders from the resource package's entries, in vyr_editor::RenderShader order;
    // a fatal failure naming the entry when one cannot be made. The caller frees them.
    void LoadPackageShaders(vesk_shader_handle* shaders) {
        vyr_editor::SetResourcePackagePath(VYR_RESOURCE_PACKAGE_FILE);
        for (uint32_t i = 0; i < vyr_editor::RenderShader_Count; ++i) {
            const vyr_editor::RenderShaderEntry& entry = vyr_editor::kRenderShaderEntries[i];
            shaders[i] = vyr_editor::LoadShaderFromPackage(gpu.device, entry.name, entry.type);
            ASSERT_TRUE(vesk_IsValidHandle(shaders[i])) << entry.name << "\n" << gpu.log_text();
        }
    }
    // The first `bytes` of a device buffer, copied back through a staging buffer.
    std::vector<uint8_t> ReadBuffer(vesk_buffer_t* buffer, uint64_t bytes) {
        vesk_buffer_t* staging = vesk_CreateStagingBuffer(gpu.device, bytes, nullptr);
        vesk_queue_t* queue = vesk_imm_BeginCommandBuffer(gpu.device, vesk_queue_kind_graphics);
        vesk_imm_CopyBuffer(queue, buffer, staging, bytes);
        EXPECT_TRUE(vesk_imm_EndCommandBuffer(queue)) << gpu.log_text();
        const uint8_t* data = (const uint8_t*)vesk_BufferData(staging);
        std::vector<uint8_t> result(data, data + bytes);
        vesk_FreeBufferNow(staging);
        return result;
    }
    void TearDown() override {
        vyr_editor::vesk_vyr_FreeVyrelightRenderResources(&resources);
        vesk_DestroyContext(context);
        vesk_WaitForIdleDevice(gpu.device);
        vesk_UpdateDevice(gpu.device);
        vesk_UpdateDevice(gpu.device);
        gpu.destroy();
        LibraryMemoryTest::TearDown();
    }

    test_device gpu;
    vesk_context_t* context = nullptr;
    vyr_editor::vyr_library_render_resources_s resources = {};
};

} // namespace test_kit
