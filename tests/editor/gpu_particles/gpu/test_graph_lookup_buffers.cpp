// The graph-lookup copies on lavapipe with the validation layer on: each frame-in-flight slot is
// sent the particle library's lookup table before its frame (read back equal), again when a graph
// edit changed the table and only then, and grown past its first 48,000 bytes into a new buffer
// whose old storage index stays handed out until its slot comes round; the ribbon compute is given
// the staged slot's index.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "gpu_particles/gpu_particles.h"
#include "render/graph_lookups.h"
#include "render/ribbon_renderer.h"
#include "support/vesk/layer_frame.h"
#include "support/vesk/test_device.h"
#include "support/vyr/library_builder.h"
#include "support/vyr/library_fixture.h"

using namespace vyr_editor;

namespace {

class GraphLookupBuffers : public test_kit::StagesTest {
protected:
    void TearDown() override {
        vyr__free_graph_lookups();
        test_kit::StagesTest::TearDown();
    }
    void Rebuild() {
        vyr__update_all_library_graphs(library);
        vyr__update_library_compute_nodes();
    }
};

bool HoldsTheTable(vesk_device_t* device, vesk_buffer_t* buffer) {
    const uint32_t bytes = vyr_GetGPUGraphLookupsBufferSizeInBytes();
    std::vector<uint8_t> held(bytes);
    return bytes > 0 && CopyBufferToHostNow(device, buffer, bytes, held.data()) && memcmp(held.data(), vyr_GetGPUGraphLookupsBuffer(), bytes) == 0;
}

// Sends the table to `slot` as the frame of that slot would.
uint32_t Prepare(vesk_context_t* context, vyr_graph_lookup_buffers_s* buffers, uint32_t slot) {
    vesk_SetFrameInFlight(context, slot);
    const uint32_t index = vesk_vyr_PrepareGraphData(context, buffers);
    vesk_RestoreFrameInFlight(context);
    return index;
}

TEST_F(GraphLookupBuffers, EachSlotGetsTheTableAgainOnlyWhenItChanged) {
    test_kit::test_device device;
    ASSERT_NE(device.device, nullptr);
    vesk_context_t* context = test_kit::headless_context(device.device);
    ASSERT_NE(context, nullptr);
    vyr_effect_descriptor_s* effect = test_kit::Fountain(library, "Sparks", 2, 50.0f, 500.0f, 3.0f);
    Rebuild();

    vyr_graph_lookup_buffers_s buffers;
    ASSERT_TRUE(vesk_vyr_CreateGlobalBuffers(context, &buffers));
    EXPECT_NE(buffers.indexes[0], buffers.indexes[1]);
    EXPECT_EQ(vesk_GetBufferSize(buffers.buffers[0]) >= kGraphLookupInitialBytes, true);
    EXPECT_EQ(Prepare(context, &buffers, 0), buffers.indexes[0]);
    EXPECT_TRUE(HoldsTheTable(device.device, buffers.buffers[0]));
    EXPECT_EQ(buffers.dirty[0], 0);
    EXPECT_EQ(buffers.dirty[1], 1) << "the other slot waits for its own frame";

    // A velocity edit changes the emitter's row: slot 0 is sent the new table.
    test_kit::SetGraph(effect->children.data[0], vyr_graph_base_velocity, 9.5f);
    vyr__clear_graph_to_one(vyr__get_effect_graph_by_index(effect->children.data[0], vyr_emitter_graph_overtime_velocity), 0.5f);
    Rebuild();
    EXPECT_FALSE(HoldsTheTable(device.device, buffers.buffers[0]));
    Prepare(context, &buffers, 0);
    EXPECT_TRUE(HoldsTheTable(device.device, buffers.buffers[0]));
    // Unchanged, nothing is sent: a copy altered behind its back stays as it is.
    const uint8_t zeros[48] = {};
    vesk_buffer_t* staging = vesk_CreateDedicatedStagingBuffer(device.device, sizeof(zeros), zeros);
    vesk_queue_t* queue = vesk_imm_BeginCommandBuffer(device.device, vesk_queue_kind_graphics);
    vesk_imm_CopyBuffer(queue, staging, buffers.buffers[0], sizeof(zeros));
    ASSERT_TRUE(vesk_imm_EndCommandBuffer(queue));
    vesk_FreeBufferNow(staging);
    Prepare(context, &buffers, 0);
    EXPECT_FALSE(HoldsTheTable(device.device, buffers.buffers[0]));
    // Marked changed (a graph edit the editor reports), it is sent again.
    vesk_vyr_MarkGraphDataChanged(&buffers);
    Prepare(context, &buffers, 0);
    EXPECT_TRUE(HoldsTheTable(device.device, buffers.buffers[0]));

    // Thirty emitters more outgrow 48,000 bytes (38 rows each): slot 1 gets a new, larger buffer
    // and index; the old index is still handed out (a frame in flight may name it).
    test_kit::Fountain(library, "Crowd", 30, 10.0f, 500.0f, 1.0f);
    Rebuild();
    ASSERT_GT(vyr_GetGPUGraphLookupsBufferSizeInBytes(), kGraphLookupInitialBytes);
    const uint32_t old_index = buffers.indexes[1];
    const uint32_t index = Prepare(context, &buffers, 1);
    EXPECT_EQ(index, buffers.indexes[1]);
    EXPECT_NE(index, old_index);
    EXPECT_TRUE(vesk_IsBindlessIndexValid(device.device, old_index, 5));
    EXPECT_TRUE(HoldsTheTable(device.device, buffers.buffers[1]));

    // The ribbon compute names the staged slot's copy, or 0 without lookup buffers.
    vyr_ribbon_renderer_s renderer;
    vesk_vyr_CreateRibbonRenderer(context, &renderer, nullptr, &buffers);
    renderer.slot = 1;
    EXPECT_EQ(RibbonLookupIndex(&renderer), buffers.indexes[1]);
    renderer.slot = 0;
    EXPECT_EQ(RibbonLookupIndex(&renderer), buffers.indexes[0]);
    vesk_vyr_CreateRibbonRenderer(context, &renderer, nullptr, nullptr);
    EXPECT_EQ(RibbonLookupIndex(&renderer), 0u);

    vesk_vyr_FreeGlobalBuffers(context, &buffers);
    EXPECT_EQ(buffers.buffers[0], nullptr);
    EXPECT_EQ(vesk_vyr_GraphLookupIndex(&buffers, 0), 0xFFFFFFFFu);
    vesk_DestroyContext(context);
}

} // namespace
