// The editor's render tests on lavapipe: a validated device, a headless context and one library
// render-resource set, released in order at the end (the set, the context, the device's deferred
// frees, then the device's own end-of-test checks).
//
//   class RibbonsOnGpu : public test_kit::RenderSetTest {};   // MakeSet(shaders) in SetUp
#pragma once

#include <gtest/gtest.h>

#include "preview/preview.h"
#include "support/editor/library_memory.h"
#include "support/editor/ribbon_rows.h"
#include "support/vesk/layer_frame.h"
#include "support/vesk/test_device.h"

namespace test_kit {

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
